import { test } from 'node:test';
import assert from 'node:assert/strict';
import { World, sectorAt } from '../src/world.js';
import { dataset, airport, runway } from '../src/dataset.js';
import { movePoint, angleDiff, distNm } from '../src/geo.js';
import { applyInstruction } from '../src/instructions.js';
import { alerts } from '../src/scope.js';
import { session, quietSeat } from './helpers.mjs';

function emptyWorld() {
  return new World({ seed: 5, generate: false, startMinuteOfDay: 720 });
}

// A world whose airspace around Los Angeles is all the player's: what it is told, it flies.
function playerWorld() {
  const w = emptyWorld();
  w.playerSectors = new Set(['SCT_LAXF', 'SCT_LAXD', 'SCT_BUR', 'ZLA_W']);
  return w;
}

// An airborne aircraft at a point, flying a true heading on a vector.
function place(w, fields) {
  const ac = w.newAircraft({ callsign: 'TST1', type: 'B738', altFt: 6000, iasKts: 220, destination: 'KLAX', origin: 'KSFO', _arrival: true, _field: 'KLAX', _mode: 'heading', ...fields });
  ac._hdgTarget = ac.hdgDeg;
  ac._altTarget = ac.altFt;
  ac._spdTarget = ac.iasKts;
  ac.ownerSectorId = fields.ownerSectorId || 'SCT_LAXF';
  return ac;
}


test('a turn goes the asked way and settles on the heading (magnetic in, true out)', () => {
  const cases = [
    // [from true, command, expected true heading, direction of the first change]
    [90, { degrees: 360, turn: 'right' }, 12, +1],
    [90, { degrees: 360, turn: 'left' }, 12, -1],
    [90, { degrees: 120 }, 132, +1],
    [90, { degrees: 20 }, 32, -1],
  ];
  for (const [from, cmd, expected, dir] of cases) {
    const w = playerWorld();
    const [lat, lon] = movePoint(33.94, -118.1, 0, 0);
    const ac = place(w, { lat, lon, hdgDeg: from });
    const r = applyInstruction(w, ac, [{ kind: 'heading', ...cmd, callsign: 'TST1' }], { dryRun: false });
    assert.ok(r.controller && r.pilot, 'read back');
    assert.equal(ac.assignedHdgDeg, expected, 'assigned heading is true');
    w.advance(2);
    assert.equal(Math.sign(angleDiff(from, ac.hdgDeg)), dir, `${JSON.stringify(cmd)} turns the asked way`);
    w.advance(180);
    assert.ok(Math.abs(angleDiff(ac.hdgDeg, expected)) < 0.5, `settles on ${expected}, got ${ac.hdgDeg}`);
  }
});

test('climbs, descents and speed changes head for the assignment at sensible rates', () => {
  const w = playerWorld();
  const ac = place(w, { lat: 33.9, lon: -118.1, hdgDeg: 270, altFt: 8000, iasKts: 250 });
  applyInstruction(w, ac, [{ kind: 'altitude', feet: 4000 }, { kind: 'speed', knots: 200 }], { dryRun: false });
  w.advance(60);
  assert.ok(ac.altFt < 8000 && ac.altFt > 4000, 'descending at about 1,800 fpm');
  assert.ok(Math.abs(ac.altFt - (8000 - 1800)) < 100);
  assert.equal(ac.iasKts, 200);
  w.advance(120);
  assert.equal(ac.altFt, 4000);
  assert.equal(ac.assignedAltFt, 4000);
});

test('an ILS clearance captures the final and lands on the runway', () => {
  // runway, speed assigned before the clearance (0 = none)
  const cases = [['24R', 0], ['25L', 0], ['24R', 230]];
  for (const [rwy, kts] of cases) {
    const w = emptyWorld();
    const r = runway('KLAX', rwy);
    // 14 nm out, 2 nm left of the final, on a 30 degree intercept.
    const [la, lo] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, 14);
    const [lat, lon] = movePoint(la, lo, r.hdgTrue - 90, 2);
    const ac = place(w, { lat, lon, hdgDeg: r.hdgTrue + 30, altFt: 4000, iasKts: 190 });
    if (kts) applyInstruction(w, ac, [{ kind: 'speed', knots: kts }], { dryRun: false });
    applyInstruction(w, ac, [{ kind: 'approach', runway: rwy, type: 'ILS' }], { dryRun: false });
    assert.equal(ac.approachRunway, rwy);
    let landed = null;
    for (let t = 0; t < 1200 && !landed; t++) {
      w.step(0.5);
      landed = w.events.find((e) => e.type === 'landed');
      w.events.length = 0;
    }
    assert.ok(landed, `landed on ${rwy}`);
    assert.ok(ac.iasKts <= 150, `touches down at landing speed, not ${ac.iasKts} kt`);
    assert.equal(ac.runway, rwy);
    assert.ok(distNm(ac.lat, ac.lon, r.threshold[0], r.threshold[1]) < 0.1);
    w.advance(120);
    assert.ok(['landed', 'taxi', 'parked'].includes(ac.phase), ac.phase);
  }
});

test('a departure pushes, taxis, takes off and climbs out on its SID', () => {
  const w = emptyWorld();
  const ac = w.spawnDeparture(airport('KLAX'), { runway: '25R' });
  assert.equal(ac.phase, 'parked');
  assert.equal(ac.stopReason, 'ready to push');
  assert.ok(ac.procedureLabel, 'has a SID');
  let took = false;
  for (let t = 0; t < 4000 && !took; t++) {
    w.step(0.5);
    took = w.events.some((e) => e.type === 'takeoff');
    w.events.length = 0;
  }
  assert.ok(took, 'took off');
  assert.equal(ac.phase, '');
  const alt0 = ac.altFt;
  w.advance(240);
  assert.ok(ac.altFt > alt0 + 5000, 'climbing');
  assert.ok(ac._routeIdx > 0, 'flying the SID');
});

test('instructions are refused for someone else\'s aircraft, unknown fixes and during the relief', () => {
  const s = session({ warmupMin: 10 });
  s.hello();
  s.run(1000);
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  const w = s.server.world;
  const mine = place(w, { callsign: 'MINE1', lat: 33.95, lon: -118.2, hdgDeg: 263, ownerSectorId: 'SCT_LAXF' });
  const theirs = place(w, { callsign: 'THEM1', lat: 34.3, lon: -118.4, hdgDeg: 90, ownerSectorId: 'SCT_BUR' });
  void theirs;
  const cmd = (seq, list) => s.send({ command: { seq, json: JSON.stringify(list) } });
  cmd(1, [{ kind: 'altitude', feet: 5000, callsign: 'MINE1' }]);
  assert.deepEqual(s.last('commandResult'), { seq: 1, ok: false, reason: 'You are still in the relief briefing.' });
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  mine.inheritedBy = '';
  const cases = [
    [2, [{ kind: 'altitude', feet: 5000, callsign: 'THEM1' }], /isn't yours/],
    [3, [{ kind: 'direct', fix: 'NOSUCH', callsign: 'MINE1' }], /Unknown fix/],
    [4, [{ kind: 'warp', callsign: 'MINE1' }], /Can't do/],
    [5, [{ kind: 'altitude', feet: 5000, callsign: 'GHOST9' }], /No aircraft/],
    // 0 in the assigned-altitude field means none: never a level to descend to.
    [51, [{ kind: 'altitude', feet: 0, callsign: 'MINE1' }], /out of range/],
    [52, [{ kind: 'heading', degrees: 90, turn: 'up', callsign: 'MINE1' }], /left or right/],
    [53, [{ kind: 'approach', runway: '09', callsign: 'MINE1' }], /No runway 09/],
  ];
  for (const [seq, list, re] of cases) {
    cmd(seq, list);
    const r = s.last('commandResult');
    assert.equal(r.seq, seq);
    assert.equal(r.ok, false);
    assert.match(r.reason, re);
  }
  s.clear();
  cmd(6, [{ kind: 'heading', degrees: 180, turn: 'left', callsign: 'MINE1' }, { kind: 'altitude', feet: 5000, callsign: 'MINE1' }]);
  assert.deepEqual(s.last('commandResult'), { seq: 6, ok: true, reason: '' });
  const tx = s.take('transmission');
  assert.deepEqual(tx.map((t) => t.speaker), ['controller', 'pilot']);
  assert.ok(tx.every((t) => t.sectorId === 'SCT_LAXF' && t.callsign === 'MINE1' && t.durationSec > 0));
  assert.match(tx[0].text, /turn left heading 180/);
  assert.equal(mine.assignedAltFt, 5000);
});

test('hand-off cycle: offer, accept, check-in; then the player hands off, it is accepted, contact moves it on', () => {
  const s = session({ warmupMin: 0 });
  s.seated('SCT_LAXF');
  const w = s.server.world;
  // A westbound arrival in the centre sector, short of the final sector's east edge.
  const ac = place(w, { callsign: 'INB1', lat: 33.98, lon: -117.80, hdgDeg: 263, altFt: 9000, ownerSectorId: 'ZLA_W' });
  let offered = false;
  for (let t = 0; t < 600 && !offered; t++) { s.run(500); offered = ac.handoffState === 'offered'; }
  assert.ok(offered, 'offered to the player before the boundary');
  assert.equal(ac.handoffTo, 'SCT_LAXF');
  s.clear();
  s.send({ coordinate: { seq: 10, json: JSON.stringify({ acceptHandoff: 'INB1' }) } });
  assert.equal(s.last('commandResult').ok, true);
  s.run(600);
  assert.equal(ac.ownerSectorId, 'SCT_LAXF');
  const checkIn = s.take('transmission').find((t) => t.speaker === 'pilot' && t.callsign === 'INB1');
  assert.ok(checkIn, 'pilot checks in');
  assert.equal(checkIn.sectorId, 'SCT_LAXF');
  // Fly it toward the tower and hand it off there.
  // South of the final: a 27 degree intercept.
  applyInstruction(w, ac, [{ kind: 'heading', degrees: 278 }, { kind: 'approach', runway: '24R', type: 'ILS' }, { kind: 'altitude', feet: 4000 }], { dryRun: false });
  let due = false;
  for (let t = 0; t < 3000 && !due; t++) { s.run(200); due = ac.nextSectorId === 'LAX_TWR'; }
  assert.ok(due, 'the next sector shows up');
  s.clear();
  s.send({ command: { seq: 11, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: 'INB1' }]) } });
  assert.equal(s.last('commandResult').ok, true);
  assert.equal(ac.handoffState, 'offered');
  assert.equal(ac.handoffTo, 'LAX_TWR');
  s.run(9000);
  assert.equal(ac.handoffState, 'accepted', 'the computer tower accepts within 4 to 8 s');
  s.clear();
  s.send({ command: { seq: 12, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: 'INB1' }]) } });
  s.run(600);
  assert.equal(ac.ownerSectorId, 'LAX_TWR');
  const lines = s.take('transmission').map((t) => t.text);
  assert.ok(lines.some((l) => /contact Los Angeles Tower/.test(l)), lines.join(' | '));
  const ev = s.take('notice').find((n) => n.kind === 'score_event');
  assert.ok(ev && JSON.parse(ev.text).event.delta > 0, 'on-time hand-off scores');
});

test('a release request is answered on the landline', () => {
  const s = session({ warmupMin: 0 });
  s.seated('LAX_TWR');
  const ac = s.server.world.spawnDeparture(airport('KLAX'), { runway: '24L' });
  s.clear();
  s.send({ coordinate: { seq: 20, json: JSON.stringify({ requestRelease: ac.callsign }) } });
  assert.equal(s.last('commandResult').ok, true);
  assert.equal(ac.releaseState, 'requested');
  s.run(7000);
  const lines = s.take('landline');
  assert.equal(lines[0].outcome, 'call');
  assert.equal(lines[0].tag, 'REL');
  assert.equal(lines.at(-1).seq, lines[0].seq, 'the answer ties to the request');
  assert.equal(lines.at(-1).outcome, 'answered');
  assert.equal(ac.releaseState, 'released');
});

test('a conflict is seen before it happens and scored with its reason when it does', () => {
  const { s, w } = quietSeat('SCT_LAXF');
  const [la, lo] = [33.95, -118.15];
  const a = place(w, { callsign: 'AAA1', lat: la, lon: lo - 0.12, hdgDeg: 90, altFt: 7000, iasKts: 250 });
  const b = place(w, { callsign: 'BBB2', lat: la, lon: lo + 0.12, hdgDeg: 270, altFt: 7000, iasKts: 250 });
  a.inheritedBy = b.inheritedBy = '';
  const before = alerts(w.aircraft.map((x) => w.snapshotAircraft(x)), '["SCT_LAXF"]');
  assert.equal(before.conflicts.length, 1);
  assert.ok(before.conflicts[0].inSec > 0 && before.conflicts[0].inSec <= 60, 'predicted, with time to go');
  assert.deepEqual(alerts(w.aircraft.map((x) => w.snapshotAircraft(x)), '["SCT_BUR"]').conflicts, [], 'only the player\'s traffic');
  s.clear();
  s.run(90000);
  const ev = s.take('notice').filter((n) => n.kind === 'score_event').map((n) => JSON.parse(n.text).event);
  const loss = ev.find((e) => /Separation lost/.test(e.reason));
  assert.ok(loss, JSON.stringify(ev));
  assert.equal(loss.delta, -10);
  assert.equal(ev.filter((e) => /Separation lost/.test(e.reason)).length, 1, 'scored once per episode');
});

test('ground and tower moves: push, taxi holding short of crossed runways, cross, hand to tower, line up, take off', () => {
  const s = session({ warmupMin: 0 });
  s.seated('LAX_GND');
  const w = s.server.world;
  w.generate = false;
  // A departure whose taxi route to 25R crosses the other complex's runways, if the layout has one.
  let ac = null;
  for (let k = 0; k < 12 && !ac; k++) {
    const cand = w.spawnDeparture(airport('KLAX'), { runway: '25R' });
    if (cand && cand.stand) ac = cand;
  }
  assert.ok(ac);
  assert.equal(ac.ownerSectorId, 'LAX_GND');
  let seq = 100;
  const cmd = (list) => { s.send({ command: { seq: ++seq, json: JSON.stringify(list.map((x) => ({ ...x, callsign: ac.callsign }))) } }); return s.last('commandResult'); };
  s.run(5000);
  assert.equal(ac.phase, 'parked', 'a player\'s departure waits for pushback');
  assert.equal(cmd([{ kind: 'taxi', runway: '25R' }]).ok, false, 'no taxi before the push');
  assert.equal(cmd([{ kind: 'pushback' }]).ok, true);
  s.run(35000);
  assert.equal(ac.stopReason, 'ready to taxi');
  assert.match(cmd([{ kind: 'taxi', runway: '31' }]).reason, /No runway 31 at KLAX/);
  assert.equal(cmd([{ kind: 'taxi', runway: '25R' }]).ok, true);
  const crossings = ac._ground.crossings.length;
  for (let t = 0; t < 600 && ac.phase === 'taxi'; t++) {
    s.run(1000);
    if (ac.crossRunway) {
      const held = [ac.lat, ac.lon];
      s.run(5000);
      assert.deepEqual([ac.lat, ac.lon], held, 'holds short until cleared');
      // A runway in use is the tower's: ground asks it on the landline, then clears the crossing.
      const first = cmd([{ kind: 'crossRunway', runway: ac.crossRunway }]);
      if (!first.ok) {
        assert.match(first.reason, /in use: only Los Angeles Tower clears/);
        s.send({ coordinate: { seq: ++seq, json: JSON.stringify({ landline: 'crossRunway', to: 'LAX_TWR', callsign: ac.callsign, text: `Request ${ac.callsign} cross runway ${ac.crossRunway}`, crossRunway: ac.crossRunway }) } });
        s.run(4000);
        assert.equal(cmd([{ kind: 'crossRunway', runway: ac.crossRunway }]).ok, true);
      }
      assert.equal(ac.crossRunway, '');
    }
    if (ac.phaseLabel === 'Holding short 25R') break;
  }
  // Ground's departure stops at the hold bar and calls; only the tower puts it on the runway.
  assert.equal(ac.phase, 'taxi', `held short of the runway (${crossings} crossings on the way)`);
  assert.equal(ac.phaseLabel, 'Holding short 25R');
  assert.ok(s.take('transmission').some((t) => t.callsign === ac.callsign && t.speaker === 'pilot' && /holding short runway 25R/.test(t.text)));
  assert.match(cmd([{ kind: 'takeoff', runway: '25R' }]).reason, /^Only Los Angeles Tower clears/);
  assert.equal(cmd([{ kind: 'handoff', to: 'next' }]).ok, true);
  assert.equal(ac.handoffTo, 'LAX_TWR');
  s.run(9000);
  assert.equal(ac.handoffState, 'accepted');
  cmd([{ kind: 'handoff', to: 'next' }]);
  s.run(1000);
  assert.equal(ac.ownerSectorId, 'LAX_TWR');
  // The computer tower now launches it.
  for (let t = 0; t < 120 && ac.phase !== ''; t++) s.run(1000);
  assert.equal(ac.phase, '', 'airborne');
});

test('a neighbour\'s point-out waits for the answer, is answered by seq, or lapses', () => {
  for (const answer of ['approve', 'lapse']) {
    const s = session({ warmupMin: 0 });
    s.seated('SCT_LAXF');
    const w = s.server.world;
    w.generate = false;
    s.run(110000); // neighbours don't call in the first two minutes of a shift
    assert.equal(s.take('landline').length, 0);
    place(w, { callsign: 'NBR1', lat: 33.99, lon: -117.68, hdgDeg: 263, altFt: 9000, ownerSectorId: 'ZLA_W' });
    s.clear();
    let req = null;
    for (let t = 0; t < 60 && !req; t++) {
      s.run(1000);
      req = s.take('landline').find((l) => l.outcome === 'request');
    }
    assert.ok(req, 'a request came');
    assert.equal(req.tag, 'PO');
    assert.equal(req.toSectorId, 'SCT_LAXF');
    assert.equal(w.find(req.callsign).pointOutTo, 'SCT_LAXF');
    s.clear();
    if (answer === 'approve') {
      s.send({ coordinate: { seq: 50, json: JSON.stringify({ answer: req.seq + 1000, approve: true }) } });
      assert.equal(s.last('commandResult').ok, false, 'a wrong seq answers nothing');
      s.send({ coordinate: { seq: 51, json: JSON.stringify({ answer: null, approve: true }) } });
      assert.equal(s.last('commandResult').ok, true);
      const a = s.last('landline');
      assert.equal(a.seq, req.seq);
      assert.equal(a.outcome, 'answered');
      assert.match(a.text, /approved/);
    } else {
      s.run(62000);
      const lapsed = s.take('landline').find((l) => l.seq === req.seq);
      assert.equal(lapsed.outcome, 'lapsed');
    }
    assert.equal(w.find(req.callsign).pointOutTo, '');
  }
});

test('a tower seat: departures call in at the runway, landed arrivals go to ground, hand-offs with nowhere to go are refused', () => {
  const { s, w } = quietSeat('LAX_TWR');
  let seq = 300;
  const cmd = (ac, list) => {
    s.send({ command: { seq: ++seq, json: JSON.stringify(list.map((x) => ({ ...x, callsign: ac.callsign }))) } });
    return s.last('commandResult');
  };
  // The computer's ground taxis a departure out and passes it on at the runway.
  const dep = w.spawnDeparture(airport('KLAX'), { runway: '25R' });
  s.clear();
  for (let t = 0; t < 900 && dep.phase !== 'takeoff'; t++) s.run(1000);
  assert.equal(dep.phase, 'takeoff');
  assert.equal(dep.ownerSectorId, 'LAX_TWR');
  const call = s.take('transmission').find((x) => x.callsign === dep.callsign && x.speaker === 'pilot');
  assert.ok(call, 'the departure calls the tower');
  assert.equal(call.sectorId, 'LAX_TWR');
  assert.match(call.text, /holding short runway 25R, ready for departure/);
  const early = cmd(dep, [{ kind: 'handoff', to: 'next' }]);
  assert.equal(early.ok, false, 'no hand-off from the runway');
  assert.match(early.reason, /airborne/);
  assert.equal(dep.handoffState, '');

  // An arrival on the final has nothing ahead of it but the runway: no hand-off due to ground.
  const r = runway('KLAX', '24R');
  const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, 4);
  const arr = place(w, { callsign: 'ARR1', lat, lon, hdgDeg: r.hdgTrue, altFt: 125 + 4 * 318, iasKts: 150, ownerSectorId: 'LAX_TWR' });
  applyInstruction(w, arr, [{ kind: 'approach', runway: '24R', type: 'ILS' }, { kind: 'land' }], { dryRun: false });
  s.run(1000);
  assert.equal(arr.phaseLabel, 'ILS 24R, cleared to land', 'the clearance shows in the snapshot');
  let sawNext = '';
  for (let t = 0; t < 300 && arr.phase === ''; t++) { s.run(500); if (arr.phase === '') sawNext = sawNext || arr.nextSectorId; }
  assert.equal(sawNext, '', 'no next sector on the final');
  assert.equal(arr.handoffDue, false);
  for (let t = 0; t < 120 && arr.phase !== 'landed'; t++) s.run(1000);
  assert.equal(arr.phase, 'landed');
  assert.equal(arr.ownerSectorId, 'LAX_TWR', 'the tower keeps its landed traffic until it hands it over');
  assert.equal(arr.nextSectorId, 'LAX_GND', 'ground is next');
  assert.equal(cmd(arr, [{ kind: 'handoff', to: 'next' }]).ok, true);
  assert.equal(arr.handoffTo, 'LAX_GND');
  s.run(9000);
  assert.equal(arr.handoffState, 'accepted');
  s.clear();
  cmd(arr, [{ kind: 'handoff', to: 'next' }]);
  s.run(1000);
  assert.equal(arr.ownerSectorId, 'LAX_GND');
  assert.ok(s.take('transmission').some((x) => /contact Los Angeles Ground/.test(x.text)));
  for (let t = 0; t < 60 && arr.phase === 'landed'; t++) s.run(1000);
  assert.equal(arr.phase, 'taxi', 'the computer\'s ground taxis it in');
});

test('an arrival whose route passes the field on a downwind stays high until it turns back in', () => {
  const w = emptyWorld();
  const a = airport('KLAX');
  const r = runway('KLAX', '24R');
  // From 15 nm west of the field, over it, to a point 18 nm out on the 24R final, then onto the final.
  const [la, lo] = movePoint(a.lat, a.lon, 270, 15);
  const [fa, fo] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, 18);
  const ac = place(w, { callsign: 'DWN1', lat: la, lon: lo, hdgDeg: 90, altFt: 10000, iasKts: 250, ownerSectorId: 'ZLA_W' });
  Object.assign(ac, { _mode: 'route', _route: [{ name: '', lat: a.lat, lon: a.lon, alt: 0, spd: 0 }, { name: '', lat: fa, lon: fo, alt: 0, spd: 0 }], _routeIdx: 0, _plannedRunway: '24R' });
  ac._altTarget = 10000;
  let overhead = null;
  for (let t = 0; t < 1200 && overhead === null; t++) {
    w.step(0.5);
    if (distNm(ac.lat, ac.lon, a.lat, a.lon) < 1) overhead = ac.altFt;
  }
  assert.ok(overhead !== null, 'flew over the field');
  assert.ok(overhead > 8000, `still high over the field with 35 nm to fly: ${overhead}`);
});

test('separation losses between aircraft the relieved controller is finishing are not the player\'s', () => {
  for (const inherited of [true, false]) {
    const { s, w } = quietSeat('SCT_LAXF');
    const a = place(w, { callsign: 'AAA1', lat: 33.95, lon: -118.15, hdgDeg: 90, altFt: 7000, iasKts: 250 });
    const b = place(w, { callsign: 'BBB2', lat: 33.95, lon: -118.12, hdgDeg: 90, altFt: 7300, iasKts: 250 });
    a.inheritedBy = b.inheritedBy = inherited ? 'computer' : '';
    s.clear();
    s.run(5000);
    const losses = s.take('notice').filter((n) => n.kind === 'score_event' && /Separation lost/.test(n.text));
    assert.equal(losses.length, inherited ? 0 : 1, inherited ? 'inherited pair' : 'the player\'s pair');
  }
});

test('a rejected offer stands for a minute before the neighbour offers the aircraft again', () => {
  const s = session({ warmupMin: 0 });
  s.seated('SCT_LAXF');
  const w = s.server.world;
  w.generate = false;
  const ac = place(w, { callsign: 'INB2', lat: 33.98, lon: -117.70, hdgDeg: 263, altFt: 9000, iasKts: 220, ownerSectorId: 'ZLA_W' });
  for (let t = 0; t < 120 && ac.handoffState !== 'offered'; t++) s.run(1000);
  assert.equal(ac.handoffState, 'offered');
  s.send({ coordinate: { seq: 70, json: JSON.stringify({ rejectHandoff: 'INB2' }) } });
  assert.equal(s.last('commandResult').ok, true);
  s.run(30000);
  assert.equal(ac.handoffState, 'rejected', 'still rejected half a minute later');
  assert.equal(ac.ownerSectorId, 'ZLA_W');
  s.run(32000);
  assert.equal(ac.handoffState, 'offered', 'offered again');
  assert.equal(ac.handoffTo, 'SCT_LAXF');
});

test('arrival routes never fly a named point twice', () => {
  const w = emptyWorld();
  for (const a of dataset().airports) {
    for (const ident of a.flows.arrivals) {
      for (let k = 0; k < 20; k++) {
        const names = w.arrivalRoute(a, ident).route.map((p) => p.name).filter(Boolean);
        assert.equal(new Set(names).size, names.length, `${a.icao} ${ident}: ${names.join(',')}`);
      }
    }
  }
});

test('the player\'s landline calls are logged, answered on the same seq, and agreements show on the aircraft', () => {
  const s = session({ warmupMin: 0 });
  s.seated('SCT_LAXF');
  const w = s.server.world;
  w.generate = false;
  const ac = place(w, { callsign: 'PNT1', lat: 33.95, lon: -118.2, hdgDeg: 263 });
  ac.inheritedBy = '';
  const rows = [
    // body, outcome of the answer, tag of the call, coordination it leaves
    [{ landline: 'pointOut', to: 'SCT_LAXD', callsign: 'PNT1', text: 'Point out PNT1' }, 'approved', 'PO', 'Point-out approved'],
    [{ landline: 'requestControl', to: 'SCT_LAXD', callsign: 'PNT1', text: 'Request control for PNT1' }, 'approved', 'CTL', 'Control approved'],
    [{ landline: 'message', to: 'SCT_LAXD', callsign: '', text: 'Busy over here' }, 'message', '', ''],
  ];
  let seq = 80;
  for (const [body, outcome, tag, coordination] of rows) {
    ac.coordination = ac.coordinationWith = '';
    s.clear();
    s.send({ coordinate: { seq: ++seq, json: JSON.stringify(body) } });
    assert.equal(s.last('commandResult').ok, true);
    const call = s.last('landline');
    assert.deepEqual([call.outcome, call.tag, call.fromSectorId, call.toSectorId], ['call', tag, 'SCT_LAXF', 'SCT_LAXD'], body.landline);
    s.run(4000);
    const answer = s.last('landline');
    assert.equal(answer.seq, call.seq, 'the answer ties to the call');
    assert.equal(answer.outcome, outcome);
    assert.equal(ac.coordination, coordination);
    if (coordination) assert.equal(ac.coordinationWith, 'SCT_LAXD');
  }
  s.send({ coordinate: { seq: ++seq, json: JSON.stringify({ landline: 'message', to: 'NOWHERE', callsign: '', text: 'hi' }) } });
  assert.equal(s.last('commandResult').ok, false, 'an unknown position is refused');
  // A change of hands clears the agreement.
  ac.coordination = 'Point-out approved';
  w.transfer(ac, 'LAX_TWR', 'computer');
  assert.equal(ac.coordination, '');
});

test('"descend via" takes the player\'s arrival down to each restriction ahead, never up', () => {
  const w = emptyWorld();
  w.playerSectors = new Set(['SCT_LAXF']);
  // Inside the final sector, so it stays the player's.
  const [p1, p2, p3] = [[33.95, -118.1], [33.95, -118.2], [33.95, -118.3]];
  const route = [{ name: 'ONE', lat: p1[0], lon: p1[1], alt: 9000, spd: 0 }, { name: 'TWO', lat: p2[0], lon: p2[1], alt: 0, spd: 0 },
    { name: 'THR', lat: p3[0], lon: p3[1], alt: 6000, spd: 0 }];
  const ac = place(w, { callsign: 'VIA1', lat: 33.95, lon: -117.97, hdgDeg: 270, altFt: 11000, iasKts: 250 });
  Object.assign(ac, { _mode: 'route', _route: route, _routeIdx: 0 });
  ac.inheritedBy = '';
  applyInstruction(w, ac, [{ kind: 'altitude', feet: 11000 }], { dryRun: false });
  applyInstruction(w, ac, [{ kind: 'descendVia' }], { dryRun: false });
  assert.equal(ac.assignedAltFt, 0);
  assert.equal(ac._altTarget, 9000, 'down to the first restriction');
  for (let t = 0; t < 600 && ac._routeIdx < 1; t++) w.step(0.5);
  assert.equal(ac._altTarget, 6000, 'then the next one');
  // A restriction above the aircraft doesn't climb it.
  const up = place(w, { callsign: 'VIA2', lat: 33.95, lon: -117.97, hdgDeg: 270, altFt: 5000, iasKts: 250 });
  Object.assign(up, { _mode: 'route', _route: route.map((p) => ({ ...p })), _routeIdx: 0 });
  applyInstruction(w, up, [{ kind: 'descendVia' }], { dryRun: false });
  assert.equal(up._altTarget, 5000);
});

test('a computer receiver refuses an aircraft headed far outside its airspace, not one coming down the final', () => {
  const rows = [
    // name, assigned altitude, altitude now, cleared for the approach, miles out, answer
    ['assigned far above the tower', 9000, 9000, false, 8, 'rejected'],
    ['assigned within reach', 3000, 3000, false, 8, 'accepted'],
    ['cleared for the approach, low enough', 9000, 3500, true, 8, 'accepted'],
    ['cleared for the approach, still far above', 9000, 8000, true, 8, 'rejected'],
    ['cleared for the approach, on the glide path far out', 5000, 5000, true, 15, 'accepted'],
    ['cleared for the approach, far above the glide path far out', 9000, 8000, true, 15, 'rejected'],
  ];
  const r = runway('KLAX', '24R');
  for (const [name, assigned, alt, cleared, out, answer] of rows) {
    const w = emptyWorld();
    w.playerSectors = new Set(['SCT_LAXF']);
    const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, out);
    const ac = place(w, { callsign: 'HND1', lat, lon, hdgDeg: r.hdgTrue, altFt: alt, iasKts: 170 });
    ac.inheritedBy = '';
    ac.assignedAltFt = assigned;
    if (cleared) w.clearApproach(ac, '24R');
    ac.nextSectorId = 'LAX_TWR';
    assert.equal(w.handoff(ac).to, 'LAX_TWR', name);
    w.advance(9);
    assert.equal(ac.handoffState, answer, name);
  }
});

test('an arrival an approach player never handed to the tower lands as a missed hand-off, not as the player\'s landing', () => {
  const { s, w } = quietSeat('SCT_LAXF');
  const r = runway('KLAX', '24R');
  const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, 2);
  const ac = place(w, { callsign: 'LATE1', lat, lon, hdgDeg: r.hdgTrue, altFt: 125 + 2 * 318, iasKts: 150 });
  ac.inheritedBy = '';
  w.clearApproach(ac, '24R');
  s.clear();
  for (let t = 0; t < 120 && ac.phase === ''; t++) s.run(1000);
  assert.equal(ac.phase !== '', true, 'landed');
  assert.equal(ac.ownerSectorId, 'LAX_TWR');
  const events = s.take('notice').filter((n) => n.kind === 'score_event').map((n) => JSON.parse(n.text).event);
  assert.deepEqual(events.map((e) => e.delta), [-5], JSON.stringify(events));
  assert.match(events[0].reason, /without a hand-off/);
});

test('at a field without a ground controller the tower\'s landed traffic taxis in by itself', () => {
  const { s, w } = quietSeat('LAS_TWR');
  const r = runway('KLAS', '26L');
  const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, 2);
  const ac = place(w, { callsign: 'VGS1', lat, lon, hdgDeg: r.hdgTrue, altFt: 2181 + 2 * 318, iasKts: 150, destination: 'KLAS', _field: 'KLAS', ownerSectorId: 'LAS_TWR' });
  ac.inheritedBy = '';
  applyInstruction(w, ac, [{ kind: 'approach', runway: '26L', type: 'ILS' }, { kind: 'land' }], { dryRun: false });
  for (let t = 0; t < 120 && ac.phase !== 'landed'; t++) s.run(1000);
  assert.equal(ac.phase, 'landed');
  s.send({ command: { seq: 90, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: 'VGS1' }]) } });
  assert.match(s.last('commandResult').reason, /No ground controller at KLAS/);
  for (let t = 0; t < 30 && ac.phase === 'landed'; t++) s.run(1000);
  assert.equal(ac.phase, 'taxi');
  assert.equal(ac.approachRunway, '', 'down and taxiing in, it no longer shows an approach clearance');
});

test('a centre player\'s departure flies on to the edge of the airspace and leaves there owing no hand-off', () => {
  const { s, w } = quietSeat('ZLA_W');
  // Northbound 40 nm out of Los Angeles; the centre sector's north edge is 75 nm out.
  const [lat, lon] = movePoint(33.94, -118.41, 0, 40);
  const ac = place(w, { callsign: 'OUT1', lat, lon, hdgDeg: 0, altFt: 24000, iasKts: 300, origin: 'KLAX', destination: 'PHNL', _arrival: false, _field: 'KLAX', ownerSectorId: 'ZLA_W' });
  ac.inheritedBy = '';
  s.clear();
  let farthest = 0;
  for (let t = 0; t < 600 && w.find('OUT1'); t++) {
    s.run(1000);
    if (w.find('OUT1')) farthest = Math.max(farthest, distNm(33.94, -118.41, ac.lat, ac.lon));
  }
  assert.equal(w.find('OUT1'), null, 'gone once out of the airspace');
  assert.ok(farthest > 72, `still on the scope past the local traffic radius: ${farthest}`);
  assert.equal(ac.overdueSec, 0);
  assert.deepEqual(s.take('notice').filter((n) => n.kind === 'score_event'), []);
});

test('an arrival too high or too fast on a short final goes around, cleared to land or not', () => {
  const r = runway('KLAS', '26L');
  const elev = airport('KLAS').elevFt;
  const cases = [
    // [why, owner, miles out, feet above the glide path, knots, expected go-around reason ('' lands)]
    ['8,000 ft at 3 nm, cleared by the player', 'LAS_TWR', 3, 8000 - elev - 3 * 318, 250, 'high'],
    ['on the path but 250 kt at 2.5 nm, cleared by the player', 'LAS_TWR', 2.5, 0, 250, 'fast'],
    ['8,000 ft at 3 nm, the approach controller\'s', 'L30', 3, 8000 - elev - 3 * 318, 250, 'high'],
    ['a little high and fast at 6 nm: settles in time', 'LAS_TWR', 6, 600, 210, ''],
    ['on the path at 150 kt', 'LAS_TWR', 4, 0, 150, ''],
  ];
  for (const [why, owner, out, above, kts, expected] of cases) {
    const { s, w } = quietSeat('LAS_TWR');
    const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, out);
    const ac = place(w, { callsign: 'HIGH1', lat, lon, hdgDeg: r.hdgTrue, altFt: elev + out * 318 + above, iasKts: kts,
      destination: 'KLAS', _field: 'KLAS', _plannedRunway: '26L', ownerSectorId: owner });
    applyInstruction(w, ac, [{ kind: 'approach', runway: '26L', type: 'ILS' }, ...(owner === 'LAS_TWR' ? [{ kind: 'land' }] : [])], { dryRun: false });
    // The server takes the world's events each tick: watch them as they are raised.
    const seen = [];
    const raise = w.events.push;
    w.events.push = function (...events) {
      seen.push(...events.filter((e) => e.ac === ac && (e.type === 'goAround' || e.type === 'landed')));
      return raise.apply(this, events);
    };
    let lowest = Infinity;
    for (let t = 0; t < 600 && !seen.length; t++) {
      s.run(500);
      if (ac.phase === '') lowest = Math.min(lowest, ac.altFt);
    }
    const reasons = s.take('notice').filter((n) => n.kind === 'score_event').map((n) => JSON.parse(n.text).event.reason);
    if (!expected) {
      assert.equal(seen[0]?.type, 'landed', why);
      continue;
    }
    assert.deepEqual(seen.map((e) => [e.type, e.why]), [['goAround', expected]], why);
    assert.equal(ac.phase, '', `${why}: still flying`);
    assert.ok(lowest > elev + 500, `${why}: never came down to the runway (lowest ${Math.round(lowest)} ft)`);
    assert.equal(ac._landCleared, false, `${why}: the landing clearance went with the approach`);
    assert.equal(ac.phaseLabel, 'Go-around', why);
    assert.ok(ac.assignedAltFt >= elev + 3000, `${why}: climbs or holds, never dives (${ac.assignedAltFt})`);
    const text = { high: 'too high on the final', fast: 'too fast on the final' }[expected];
    assert.deepEqual(reasons, owner === 'LAS_TWR' ? [`HIGH1 went around: ${text}`] : [], `${why}: scored to the player who worked it`);
  }
});

test('a missed approach handed back to a computer controller comes round again and lands', () => {
  const w = emptyWorld();
  w.playerSectors = new Set(['LAX_TWR']);
  const r = runway('KLAX', '24R');
  const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, 3);
  const ac = place(w, { callsign: 'GA1', lat, lon, hdgDeg: r.hdgTrue, altFt: 125 + 3 * 318, iasKts: 150, ownerSectorId: 'LAX_TWR', _plannedRunway: '24R' });
  w.clearApproach(ac, '24R');
  const seen = [];
  for (let t = 0; t < 7200 && !seen.includes('landed'); t++) {
    w.step(0.5);
    for (const e of w.events) seen.push(e.type);
    w.events.length = 0;
    // The tower (the player) never clears it; after the go-around the approach takes it back.
    if (seen.includes('goAround') && ac.ownerSectorId === 'LAX_TWR' && ac.phase === '') w.transfer(ac, 'SCT_LAXF', 'late');
  }
  assert.ok(seen.includes('goAround'), 'went around without a landing clearance');
  assert.ok(seen.includes('landed'), `came round and landed: ${seen.join(',')}`);
});

test('departures wait in a bounded queue for a tower that launches nobody', () => {
  const w = new World({ seed: 5, startMinuteOfDay: 720, customSchedule: { id: 'x', airport: 'KLAX', hourly: Array(24).fill(120), arrivalShare: 0 } });
  w.playerSectors = new Set(['LAX_TWR']);
  w.advance(3600);
  const waiting = w.aircraft.filter((a) => a.origin === 'KLAX' && !a._arrival && a.phase !== '');
  assert.ok(waiting.length >= 10, `a queue builds: ${waiting.length}`);
  assert.ok(waiting.length <= 14, `but not without end: ${waiting.length}`);
});

test('an aircraft taken over short of the boundary is not handed back to the sector it is still in', () => {
  const w = emptyWorld();
  w.playerSectors = new Set(['ZLA_W']);
  const [lat, lon] = movePoint(34.2028, -118.358, 20, 3);
  // Climbing out of Burbank's airspace towards the centre's, already accepted by the centre.
  const ac = place(w, { callsign: 'DEP1', lat, lon, hdgDeg: 20, altFt: 9000, iasKts: 250, origin: 'KBUR', destination: 'KIAH', _arrival: false, ownerSectorId: 'ZLA_W' });
  ac._entered = false;
  ac.nextSectorId = '';
  assert.equal(w.handoffTarget(ac).to, undefined, 'no hand-off back to where it came from');
  assert.match(w.handoffTarget(ac).error, /has no next sector yet/);
  // Once it has been in the centre's airspace and strayed out, it goes to where it is.
  ac._entered = true;
  assert.equal(w.handoffTarget(ac).to, 'SCT_BUR');
});

test('an arrival born outside every sector belongs to the first one on its route, and is not late leaving it', () => {
  const w = emptyWorld();
  w.playerSectors = new Set(['ZLA_W']);
  const outside = [];
  for (let k = 0; k < 60; k++) {
    const ac = w.spawnArrival(airport('KLAS'));
    if (ac && !sectorAt(ac.lat, ac.lon, ac.altFt)) outside.push(ac);
  }
  assert.ok(outside.length > 0, 'some Las Vegas arrivals start beyond the airspace');
  for (const ac of outside) {
    const first = ac._route.slice(ac._routeIdx).map((p) => sectorAt(p.lat, p.lon, p.alt || ac.altFt)).find(Boolean);
    assert.equal(ac.ownerSectorId, first, `${ac.callsign} belongs to the sector it flies into`);
    assert.notEqual(ac.ownerSectorId, 'ZLA_W');
  }
  // The player's own, still on its way in: no hand-off is owed yet.
  const mine = outside[0];
  mine.ownerSectorId = 'ZLA_W';
  for (let t = 0; t < 40; t++) w.step(0.5);
  assert.equal(mine.overdueSec, 0, 'not overdue before it has been in the airspace');
});

test('the next sector of an aircraft on its route is where the route goes, not where its nose points', () => {
  const w = playerWorld();
  const lax = airport('KLAX');
  // Over the field in the final's airspace, pointing east, with a route that turns back west and
  // out over the sea.
  const [lat, lon] = movePoint(lax.lat, lax.lon, 90, 4);
  const ac = place(w, { lat, lon, hdgDeg: 90, altFt: 7000 });
  const west = movePoint(lat, lon, 270, 6);
  const sea = movePoint(west[0], west[1], 250, 40);
  Object.assign(ac, { _mode: 'route', _route: [{ name: '', lat: west[0], lon: west[1], alt: 0, spd: 0 }, { name: '', lat: sea[0], lon: sea[1], alt: 0, spd: 0 }], _routeIdx: 0 });
  ac._altTarget = 7000;
  const owner = sectorAt(lat, lon, 7000);
  assert.ok(owner, 'starts inside an approach sector');
  ac.ownerSectorId = owner;
  // The first other sector along a path sampled finely: along the route, and straight ahead.
  const firstOther = (at) => {
    for (let nm = 0.5; nm <= 40; nm += 0.5) {
      const s = sectorAt(...at(nm), 7000);
      if (s && s !== owner) return s;
    }
    return '';
  };
  const legA = distNm(lat, lon, west[0], west[1]);
  const alongRoute = firstOther((nm) => (nm <= legA ? movePoint(lat, lon, 270, nm) : movePoint(west[0], west[1], 250, nm - legA)));
  const straight = firstOther((nm) => movePoint(lat, lon, 90, nm));
  assert.notEqual(alongRoute, straight, 'the route and the nose lead to different sectors here');
  w.lookAheadAlong(ac);
  assert.equal(ac.nextSectorId, alongRoute);
});

test('an arrival cleared for its approach is handed to the tower that lands it, not to the sector ahead of its nose', () => {
  const w = emptyWorld();
  w.playerSectors = new Set(['SCT_LAXF']);
  // North of the final for 24R on an intercept heading whose line crosses the departure
  // sector's airspace before it meets the final near the field.
  const ac = place(w, { callsign: 'AAL1960', lat: 34.085, lon: -118.16, hdgDeg: 242, altFt: 3000, iasKts: 210 });
  ac._entered = true;
  w.lookAheadAlong(ac);
  assert.equal(ac.nextSectorId, 'SCT_LAXD', 'on a plain vector the airspace ahead is the departure sector\'s');
  w.lookAhead(ac);
  assert.equal(w.handoffTarget(ac).to, 'LAX_TWR', 'but its hand-off goes to the tower all the same');
  w.clearApproach(ac, '24R');
  assert.equal(w.intercepting(ac), true);
  // Straight after the clearance, before the next look-ahead.
  assert.equal(w.handoffTarget(ac).to, 'LAX_TWR');
  // Established on the localizer while still turning onto its course.
  const r = runway('KLAX', '24R');
  const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, 12);
  Object.assign(ac, { lat, lon, hdgDeg: r.hdgTrue - 25, _loc: true, _mode: 'route' });
  w.lookAhead(ac);
  assert.equal(ac.nextSectorId, 'LAX_TWR');
  assert.ok(ac.nextInNm > 5 && ac.nextInNm < 12, `${ac.nextInNm} nm to the tower's airspace`);
});

test('the centre puts a departure handed to it on a heading back on its route only where that doesn\'t lead back through the player\'s airspace', () => {
  const rows = [
    // name, where, true heading, mode after two minutes, heading it keeps or null
    ['vectored out east with its route behind, across the player', [34.33, -118.09], 82, 'heading', 82],
    ['out west with its route ahead', [34.30, -118.70], 290, 'route', null],
  ];
  for (const [name, [lat, lon], hdg, mode, keeps] of rows) {
    const { s, w } = quietSeat('SCT_BUR');
    const { route } = w.departureRoute(airport('KBUR'), '08');
    const ac = place(w, { callsign: 'DEP1', type: 'C56X', lat, lon, hdgDeg: hdg, altFt: 10000, iasKts: 250, origin: 'KBUR', destination: 'KORD', _arrival: false, _field: 'KBUR', ownerSectorId: 'ZLA_W', _route: route, _routeIdx: 1 });
    Object.assign(ac, { inheritedBy: '', assignedAltFt: 10000, assignedHdgDeg: hdg });
    const offered = [];
    for (let t = 0; t < 120; t++) {
      s.run(1000);
      if (ac.handoffState) offered.push(ac.handoffTo);
    }
    assert.deepEqual(offered, [], `${name}: never offered back`);
    assert.equal(ac._mode, mode, name);
    if (keeps !== null) assert.ok(Math.abs(angleDiff(ac.hdgDeg, keeps)) < 1, `${name}: heading ${ac.hdgDeg}`);
  }
});

test('a computer-run arrival comes down its arrival and never climbs to a restriction above it', () => {
  for (const [icao, runwayIdent] of [['KSAN', '27'], ['KBUR', '08'], ['KLAX', '24R'], ['KLAS', '26L']]) {
    const w = emptyWorld();
    const a = airport(icao);
    for (let k = 0; k < 6; k++) {
      const ac = w.spawnArrival(w.airportBy.get(icao), { runway: runwayIdent });
      assert.ok(ac, `${icao}: an arrival`);
      let lowest = ac.altFt;
      let climbed = 0;
      for (let t = 0; t < 3600 && ac.phase === '' && !ac._remove; t++) {
        w.step(0.5);
        lowest = Math.min(lowest, ac.altFt);
        climbed = Math.max(climbed, ac.altFt - lowest);
      }
      assert.ok(climbed < 50, `${icao} ${ac.procedureLabel}: climbed ${Math.round(climbed)} ft on the way down to ${a.icao}`);
      ac._remove = true;
      w.step(0.5);
    }
  }
});

test('an arrival whose way in leaves its approach\'s airspace and comes back stays with that approach', () => {
  const rows = [
    // seat, owner, field, runway, start, altitude, route still to fly (a fix beyond the boundary)
    ['ZLA_W', 'SCT_BUR', 'KBUR', '08', [34.30, -118.45], 6000, ['QIRKO', 'QIBAN']],
    ['ZLA_W', 'SCT_SAN', 'KSAN', '27', [33.17, -116.90], 9000, ['JLI', 'QOMBI', 'QOLAN']],
    ['SCT_BUR', 'SCT_BUR', 'KBUR', '08', [34.30, -118.45], 6000, ['QIRKO', 'QIBAN']],
  ];
  const fixes = dataset().fixes;
  for (const [seat, owner, field, rwy, [lat, lon], altFt, names] of rows) {
    const name = `${owner} via ${names.join(' ')} with ${seat} seated`;
    const { s, w } = quietSeat(seat);
    const p0 = fixes[names[0]];
    const ac = place(w, { callsign: 'HOME1', lat, lon, hdgDeg: Math.round(Math.atan2((p0[1] - lon) * Math.cos(lat * Math.PI / 180), p0[0] - lat) * 180 / Math.PI + 360) % 360, altFt, iasKts: 210, destination: field, _field: field, _plannedRunway: rwy, staRunway: rwy, ownerSectorId: owner, _mode: 'route', _descendVia: false });
    Object.assign(ac, { inheritedBy: '', _entered: true, _wasInside: true, _routeIdx: 0, _route: names.map((n) => ({ name: n, lat: fixes[n][0], lon: fixes[n][1], alt: 0, spd: 0 })) });
    const owners = new Set();
    const offers = new Set();
    let overdue = 0;
    for (let t = 0; t < 1500 && ac.phase === '' && ac._routeIdx < ac._route.length; t++) {
      s.run(1000);
      owners.add(ac.ownerSectorId);
      if (ac.handoffState) offers.add(ac.handoffTo);
      overdue = Math.max(overdue, ac.overdueSec);
    }
    assert.ok(ac._routeIdx >= ac._route.length || ac.phase !== '', `${name}: flew its way in`);
    assert.deepEqual([...owners], [owner], `${name}: owners`);
    assert.deepEqual([...offers].filter((x) => x === 'ZLA_W'), [], `${name}: offered to the centre`);
    assert.equal(overdue, 0, `${name}: never late leaving`);
  }
});
