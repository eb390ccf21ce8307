// What a seat may tell an aircraft, however the instruction arrives: only the tower that owns a
// runway puts an aircraft on it, takes it off it or sends it across it in use; a level is given
// only inside the seat's airspace and no higher than the type flies. And what the world keeps to
// on its own: ground's departures wait at the hold bar, a push ends at its push point, and an
// aircraft the player took flies the player's level at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { session, quietSeat } from './helpers.mjs';
import { airport, runway, dataset } from '../src/dataset.js';
import { parseCommand, parseVoice } from '../src/parse.js';
import { dock, surfaceDock } from '../src/dock.js';
import { movePoint, distNm, FT_PER_NM } from '../src/geo.js';
import { pushPoint, surfaceLayout, surfaceMap } from '../src/surface.js';
import { applyInstruction } from '../src/instructions.js';

const LAX = airport('KLAX');

// Sends one instruction as the player would: typed in the short syntax, staged in the dock or
// picked from the menu (both send the instruction dictionaries as they are), or spoken.
function instruct(s, ac, way, line) {
  const w = s.server.world;
  const ctx = { aircraft: w.aircraft.map((x) => w.snapshotAircraft(x)), dataset: dataset() };
  let list;
  if (way === 'typed') {
    const r = parseCommand(line, ac.callsign, ac.destination, ctx);
    assert.ok(r.ok, `${line}: ${r.error}`);
    list = r.commands;
  } else if (way === 'spoken') {
    const voice = { candidates: [{ callsign: ac.callsign, type: ac.type, isArrival: !!ac._arrival }], selectedCallsign: ac.callsign, field: 'KLAX', seatField: 'KLAX', seat: 'radar', position: '' };
    const r = parseVoice(line, JSON.stringify(voice), ctx);
    assert.ok(r.ok && r.commands.length, `${line}: ${r.error}`);
    list = r.commands;
  } else {
    list = line.map((i) => ({ ...i, callsign: ac.callsign }));
  }
  s.clear();
  s.send({ command: { seq: 1000 + s.out.length + Math.floor(s.wall), json: JSON.stringify(list) } });
  return s.last('commandResult');
}

function airborne(w, fields) {
  const ac = w.newAircraft({ callsign: 'TST1', type: 'B738', altFt: 6000, iasKts: 230, destination: 'KLAX', origin: 'KSFO', _arrival: true, _field: 'KLAX', _mode: 'heading', hdgDeg: 263, ...fields });
  ac._hdgTarget = ac.hdgDeg;
  ac._altTarget = ac.altFt;
  ac._spdTarget = ac.iasKts;
  ac.ownerSectorId = fields.ownerSectorId;
  return ac;
}

// A departure of the player's ground seat taxied out to 25R, crossing what it meets with the
// tower's word, until it stops at the runway.
function groundDeparture(s, w) {
  const ac = w.spawnDeparture(LAX, { runway: '25R' });
  w.startPushback(ac);
  for (let i = 0; i < 120 && ac.stopReason !== 'ready to taxi'; i++) s.run(1000);
  w.startTaxiOut(ac);
  for (let i = 0; i < 900 && ac.phaseLabel !== 'Holding short 25R'; i++) {
    if (ac.crossRunway) {
      w.approveCrossing(ac, ac.crossRunway, 'LAX_TWR');
      assert.equal(instruct(s, ac, 'dock', [{ kind: 'crossRunway', runway: ac.crossRunway }]).ok, true);
    }
    s.run(1000);
  }
  assert.equal(ac.phaseLabel, 'Holding short 25R');
  return ac;
}

test('only the tower clears an aircraft onto, off or across a runway in use, however it is told', async (t) => {
  const cases = [
    // [seat, what is said, how, line, refusal (null: cleared)]
    ['LAX_GND', 'line up', 'typed', 'luaw', /^Only Los Angeles Tower clears \w+ onto runway 25R: hand it off to the tower\.$/],
    ['LAX_GND', 'take-off', 'typed', 'cto', /^Only Los Angeles Tower clears/],
    ['LAX_GND', 'take-off', 'dock', [{ kind: 'takeoff', runway: '25R' }], /^Only Los Angeles Tower clears/],
    ['LAX_GND', 'take-off', 'spoken', 'runway two five right cleared for takeoff', /^Only Los Angeles Tower clears/],
    ['LAX_GND', 'landing', 'typed', 'ctl 25R', /isn't landing/],
    ['LAX_TWR', 'line up', 'typed', 'luaw', null],
    ['LAX_TWR', 'take-off', 'spoken', 'runway two five right cleared for takeoff', null],
  ];
  for (const [seat, what, way, line, refusal] of cases) {
    await t.test(`${seat} ${what} ${way}`, () => {
      const { s, w } = quietSeat(seat);
      const ac = seat === 'LAX_GND' ? groundDeparture(s, w) : (() => {
        // The computer's ground taxis it out and passes it to the player's tower at the runway.
        const d = w.spawnDeparture(LAX, { runway: '25R' });
        w.startPushback(d);
        for (let i = 0; i < 900 && d.ownerSectorId !== 'LAX_TWR'; i++) s.run(1000);
        return d;
      })();
      // What the seat's surface line offers at the hold bar: the tower its runway moves, ground
      // the hand-off to the tower in their place.
      const kind = seat === 'LAX_GND' ? 'ground' : 'tower';
      const items = surfaceDock(ac.callsign, 'KLAX', JSON.stringify({ kind }), { aircraft: [w.snapshotAircraft(ac)] }).items;
      const cmds = items.map((i) => i.cmd).filter(Boolean);
      if (kind === 'ground') {
        assert.ok(!cmds.includes('luaw') && !cmds.includes('cto'), cmds.join(' '));
        assert.ok(items.some((i) => i.slot === 'handoff'), 'the hand-off to the tower is offered');
        assert.equal(ac.nextSectorId, 'LAX_TWR');
      } else assert.ok(cmds.includes('luaw') && cmds.includes('cto'), cmds.join(' '));
      const r = instruct(s, ac, way, line);
      if (!refusal) {
        assert.equal(r.ok, true, r.reason);
        for (let i = 0; i < 120 && ac.phase !== ''; i++) s.run(1000);
        if (what === 'take-off') assert.equal(ac.phase, '', 'airborne');
        return;
      }
      assert.equal(r.ok, false);
      assert.match(r.reason, refusal);
      // Nothing of it was flown: ten minutes on, it still waits at the hold bar, Ground's.
      s.run(600000);
      assert.equal(ac.phase, 'taxi');
      assert.equal(ac.phaseLabel, 'Holding short 25R');
      assert.equal(ac.ownerSectorId, 'LAX_GND');
      assert.equal(ac.iasKts, 0);
      const R = runway('KLAX', '25R');
      const offCentre = Math.abs(distNm(ac.lat, ac.lon, R.lat, R.lon) * Math.sin(((R.hdgTrue - bearing(R, ac)) * Math.PI) / 180)) * FT_PER_NM;
      assert.ok(offCentre > R.widthFt / 2 + 50, `short of the runway edge (${Math.round(offCentre)} ft from the centreline)`);
    });
  }
});

test("ground's departure at the hold bar asks for the hand-off to the tower, and the hand-off answers it", async (t) => {
  const ways = [['typed', 'ho'], ['dock', [{ kind: 'handoff', to: 'next' }]], ['spoken', 'contact tower']];
  for (const [way, line] of ways) {
    await t.test(way, () => {
      const { s, w } = quietSeat('LAX_GND');
      const ac = w.spawnDeparture(LAX, { runway: '25R' });
      w.startPushback(ac);
      for (let i = 0; i < 120 && ac.stopReason !== 'ready to taxi'; i++) s.run(1000);
      w.startTaxiOut(ac);
      let dueOnTheWay = false;
      for (let i = 0; i < 900 && ac.phaseLabel !== 'Holding short 25R'; i++) {
        if (ac.crossRunway) {
          w.approveCrossing(ac, ac.crossRunway, 'LAX_TWR');
          assert.equal(instruct(s, ac, 'dock', [{ kind: 'crossRunway', runway: ac.crossRunway }]).ok, true);
        }
        s.run(1000);
        dueOnTheWay ||= ac.phaseLabel !== 'Holding short 25R' && ac.handoffDue;
      }
      assert.equal(dueOnTheWay, false, 'nothing is due while it taxis');
      s.run(2000);
      // What the player sees of it: due for the tower, and the dock's next move says why.
      const snap = w.snapshotAircraft(ac);
      assert.equal(snap.handoffDue, true);
      assert.equal(snap.nextSectorId, 'LAX_TWR');
      const moves = dock(ac.callsign, JSON.stringify({ handoff: { to: 'LA Tower' } }), { aircraft: [snap] }).moves;
      assert.deepEqual(moves.filter((m) => m.kind === 'handoff').map((m) => `${m.label} (${m.why})`), ['Hand off to LA Tower (Holding short 25R)']);
      // Offered, it still waits for the tower; accepted, the second word switches it over.
      assert.equal(instruct(s, ac, way, line).ok, true);
      s.run(1000);
      assert.deepEqual([ac.handoffState, ac.handoffTo, ac.handoffDue], ['offered', 'LAX_TWR', true]);
      for (let i = 0; i < 30 && ac.handoffState === 'offered'; i++) s.run(1000);
      assert.equal(ac.handoffState, 'accepted');
      assert.equal(instruct(s, ac, way, line).ok, true);
      s.run(1000);
      assert.equal(ac.ownerSectorId, 'LAX_TWR');
      assert.equal(w.snapshotAircraft(ac).handoffDue, false);
    });
  }
});

function bearing(R, ac) {
  const y = Math.sin(((ac.lon - R.lon) * Math.PI) / 180) * Math.cos((ac.lat * Math.PI) / 180);
  const x = Math.cos((R.lat * Math.PI) / 180) * Math.sin((ac.lat * Math.PI) / 180) -
    Math.sin((R.lat * Math.PI) / 180) * Math.cos((ac.lat * Math.PI) / 180) * Math.cos(((ac.lon - R.lon) * Math.PI) / 180);
  return (Math.atan2(y, x) * 180) / Math.PI;
}

test('a landing clearance comes from the tower alone', async (t) => {
  const cases = [
    ['SCT_LAXF', 'typed', 'ctl 24R', /^Only Los Angeles Tower clears TST1 to land: hand it off to the tower\.$/],
    ['SCT_LAXF', 'spoken', 'runway two four right cleared to land', /^Only Los Angeles Tower clears/],
    ['LAX_TWR', 'typed', 'ctl 24R', null],
  ];
  for (const [seat, way, line, refusal] of cases) {
    await t.test(`${seat} ${way}`, () => {
      const { s, w } = quietSeat(seat);
      const R = runway('KLAX', '24R');
      const [lat, lon] = movePoint(R.threshold[0], R.threshold[1], R.hdgTrue + 180, 6);
      const ac = airborne(w, { lat, lon, hdgDeg: R.hdgTrue, altFt: LAX.elevFt + 6 * 318, iasKts: 170, ownerSectorId: seat, _plannedRunway: '24R' });
      w.clearApproach(ac, '24R');
      const r = instruct(s, ac, way, line);
      if (refusal) {
        assert.equal(r.ok, false);
        assert.match(r.reason, refusal);
        assert.equal(!!ac._landCleared, false);
      } else assert.equal(r.ok, true, r.reason);
    });
  }
});

test("a crossing of a runway in use waits for its tower's word at a ground seat", () => {
  const { s, w } = quietSeat('LAX_GND');
  const ac = w.spawnDeparture(LAX, { runway: '24R' });
  w.startPushback(ac);
  for (let i = 0; i < 120 && ac.stopReason !== 'ready to taxi'; i++) s.run(1000);
  assert.equal(instruct(s, ac, 'typed', 'taxi 24R').ok, true);
  for (let i = 0; i < 900 && !ac.crossRunway; i++) s.run(1000);
  const rwy = ac.crossRunway;
  assert.ok(rwy, 'its way crosses a runway');
  const refused = instruct(s, ac, 'typed', `cross ${rwy}`);
  assert.equal(refused.ok, false);
  assert.match(refused.reason, new RegExp(`^Runway ${rwy} is in use: only Los Angeles Tower clears ${ac.callsign} across it`));
  const at = [ac.lat, ac.lon];
  s.run(60000);
  assert.deepEqual([ac.lat, ac.lon], at, 'still short of it');
  // Asked on the landline, the tower lets it go; ground's crossing then stands.
  s.send({ coordinate: { seq: 1, json: JSON.stringify({ landline: 'crossRunway', to: 'LAX_TWR', callsign: ac.callsign, text: `Request ${ac.callsign} cross runway ${rwy}`, crossRunway: rwy }) } });
  s.run(4000);
  assert.equal(instruct(s, ac, 'typed', `${ac.callsign} cross ${rwy}`).ok, true);
  s.run(10000);
  assert.notDeepEqual([ac.lat, ac.lon], at);
});

test("a ground seat's departures never take off while ground has them, worked or left alone", async (t) => {
  for (const [name, live] of [['after the relief', true], ['during the relief', false]]) {
    await t.test(name, () => {
      const s = session({ warmupMin: 10, startMinuteOfDay: 960 });
      s.hello();
      s.send({ claim: { sectorId: 'LAX_GND' } });
      if (live) s.send({ claim: { sectorId: 'LAX_GND' } });
      const w = s.server.world;
      const wrong = new Set();
      const held = new Set();
      for (let t2 = 0; t2 < 25 * 60; t2++) {
        s.run(1000);
        for (const ac of w.aircraft) {
          if (ac.origin !== 'KLAX') continue;
          if ((ac.phase === '' || ac.phase === 'takeoff') && ac.ownerSectorId === 'LAX_GND') wrong.add(`${ac.callsign} ${ac.phase || 'airborne'}`);
          if (ac.phaseLabel === `Holding short ${ac.runway}` && ac.phase === 'taxi') held.add(ac.callsign);
        }
      }
      assert.deepEqual([...wrong], []);
      if (live) {
        const calls = s.take('transmission').filter((x) => x.speaker === 'pilot' && /holding short runway/.test(x.text));
        for (const cs of held) {
          if (w.find(cs) && w.find(cs).ownerSectorId === 'LAX_GND' && !w.find(cs).inheritedBy) assert.ok(calls.some((x) => x.callsign === cs), `${cs} called`);
        }
      }
    });
  }
});

test("a level is given only inside the seat's airspace and no higher than the type flies", async (t) => {
  const cases = [
    // [seat, type, from, line, refusal (null: flown)]
    ['LAX_TWR', 'B738', 1500, 'a20', null],
    ['LAX_TWR', 'B738', 1500, 'a50', /^5,000 is above your airspace: you can give TST1 up to 2,500\.$/],
    ['SCT_LAXF', 'B38M', 7000, 'a110', null],
    ['SCT_LAXF', 'B38M', 7000, 'a170', /^17,000 is above your airspace: you can give TST1 up to 13,000\.$/],
    ['SCT_LAXF', 'B38M', 7000, 'a600', /^TST1 can't fly FL600: a B38M goes no higher than FL410\.$/],
    ['ZLA_W', 'B738', 24000, 'a350', null],
    ['ZLA_W', 'A320', 24000, 'a410', /^TST1 can't fly FL410: an A320 goes no higher than FL390\.$/],
    ['ZLA_W', 'E175', 24000, 'a430', /^TST1 can't fly FL430: an E175 goes no higher than FL410\.$/],
    ['SCT_LAXF', 'E175', 7000, 'climb and maintain flight level four three zero', /^TST1 can't fly FL430: an E175 goes no higher than FL410\.$/],
    ['ZLA_W', 'PC12', 20000, 'climb and maintain flight level three four zero', /^TST1 can't fly FL340: a PC12 goes no higher than FL300\.$/],
  ];
  for (const [seat, type, from, line, refusal] of cases) {
    await t.test(`${seat} ${type} ${line}`, () => {
      const { s, w } = quietSeat(seat);
      const at = seat === 'ZLA_W' ? [34.5, -118.9] : seat === 'LAX_TWR' ? movePoint(LAX.lat, LAX.lon, 90, 3) : [33.95, -118.1];
      const ac = airborne(w, { type, lat: at[0], lon: at[1], altFt: from, ownerSectorId: seat });
      const r = instruct(s, ac, /^a\d/.test(line) ? 'typed' : 'spoken', line);
      // The dock offers the same band the world keeps to.
      const band = dock(ac.callsign, '{}', { aircraft: [w.snapshotAircraft(ac)] }).levels;
      if (refusal) {
        assert.equal(r.ok, false);
        assert.match(r.reason, refusal);
        assert.equal(ac.assignedAltFt, 0, 'nothing assigned');
        const feet = +line.replace(/\D/g, '') * 100 || 34000;
        assert.ok(feet > band.highFt, `${feet} outside ${JSON.stringify(band)}`);
        return;
      }
      assert.equal(r.ok, true, r.reason);
      const feet = +line.slice(1) * 100;
      assert.ok(feet <= band.highFt && feet >= band.lowFt);
      s.run(20000);
      assert.ok(Math.abs(ac.altFt - from) > 200, 'on its way');
    });
  }
});

test('a speed is given only inside what the type flies, however the line is given, at every seat', async (t) => {
  const cases = [
    // [seat, type, line, refusal (null: flown)]
    ['LAX_TWR', 'B738', 's180', null],
    ['SCT_LAXF', 'B738', 's120', /^TST1 can't fly 120 knots: a B738 flies 140 to 350\.$/],
    ['SCT_LAXF', 'B738', 'reduce speed to one two zero', /^TST1 can't fly 120 knots: a B738 flies 140 to 350\.$/],
    ['SCT_LAXF', 'PC12', 's300', /^TST1 can't fly 300 knots: a PC12 flies 110 to 290\.$/],
    ['ZLA_W', 'E175', 'increase speed to three eight zero', /^TST1 can't fly 380 knots: an E175 flies 140 to 350\.$/],
    ['ZLA_W', 'B738', [{ kind: 'speed', knots: 360 }], /^TST1 can't fly 360 knots: a B738 flies 140 to 350\.$/],
    ['ZLA_W', 'B738', [{ kind: 'speed', knots: 300 }], null],
  ];
  for (const [seat, type, line, refusal] of cases) {
    await t.test(`${seat} ${type} ${JSON.stringify(line)}`, () => {
      const { s, w } = quietSeat(seat);
      const at = seat === 'ZLA_W' ? [34.5, -118.9] : seat === 'LAX_TWR' ? movePoint(LAX.lat, LAX.lon, 90, 3) : [33.95, -118.1];
      const ac = airborne(w, { type, lat: at[0], lon: at[1], altFt: seat === 'ZLA_W' ? 24000 : seat === 'LAX_TWR' ? 1500 : 7000, ownerSectorId: seat });
      const way = Array.isArray(line) ? 'dock' : /^s\d/.test(line) ? 'typed' : 'spoken';
      const r = instruct(s, ac, way, line);
      if (refusal) {
        assert.equal(r.ok, false);
        assert.match(r.reason, refusal);
        assert.equal(ac.assignedKts, 0, 'nothing assigned');
      } else {
        assert.equal(r.ok, true, r.reason);
      }
    });
  }
});

test('a ground seat gives no levels: its aircraft are on the ground', () => {
  const { s, w } = quietSeat('LAX_GND');
  const ac = w.spawnDeparture(LAX, { runway: '25R' });
  const r = instruct(s, ac, 'typed', 'a50');
  assert.equal(r.ok, false);
  assert.equal(r.reason, `${ac.callsign} is on the ground.`);
});

test('an aircraft the player takes while a computer controller restricts it flies what it is told at once', async (t) => {
  // The computer holds it up at 10,000 (or slows it to 210 kt) on its way down to 9,000.
  const restrictions = [['level floor', { lo: 10000 }], ['speed cap', { kts: 210 }]];
  const takes = ['accepted hand-off', 'taken from the relieved controller'];
  for (const [rname, r] of restrictions) {
    for (const how of takes) {
      await t.test(`${rname}, ${how}`, () => {
        const { s, w } = quietSeat('SCT_LAXF');
        const ac = airborne(w, { lat: 33.95, lon: -118.1, altFt: 10000, iasKts: 250, ownerSectorId: how === 'accepted hand-off' ? 'ZLA_W' : 'SCT_LAXF' });
        ac._altTarget = 9000;
        ac._spdTarget = 250;
        if (how === 'accepted hand-off') {
          ac.handoffState = 'offered';
          ac.handoffTo = 'SCT_LAXF';
        } else ac.inheritedBy = 'computer';
        w.restrict(ac, r);
        s.send({ coordinate: { seq: 1, json: JSON.stringify(how === 'accepted hand-off' ? { acceptHandoff: ac.callsign } : { takeAircraft: ac.callsign }) } });
        s.run(1000);
        assert.equal(ac.ownerSectorId, 'SCT_LAXF');
        assert.equal(ac.inheritedBy, '');
        assert.equal(instruct(s, ac, 'typed', 'a60 s250').ok, true);
        const alt0 = ac.altFt;
        s.run(10000);
        assert.ok(ac.altFt < alt0 - 200, `descending at once (${Math.round(alt0)} → ${Math.round(ac.altFt)})`);
        assert.ok(ac.iasKts >= 245, `at the speed it was given (${Math.round(ac.iasKts)} kt)`);
        // Long after any restriction would have lapsed, the player's level and speed stand.
        s.run(180000);
        assert.equal(ac.assignedAltFt, 6000);
        assert.equal(ac.assignedKts, 250);
        assert.ok(Math.abs(ac.altFt - 6000) < 50);
        assert.ok(ac.iasKts > 240);
      });
    }
  }
});

test('a pushback ends at its push point on the taxilane and stays there for its taxi', async (t) => {
  for (const [seat, icao] of [['LAX_GND', 'KLAX'], ['BUR_TWR', 'KBUR'], ['LAS_TWR_W', 'KLAS']]) {
    await t.test(`${seat}`, () => {
      const { s, w } = quietSeat(seat);
      const a = airport(icao);
      const ac = w.spawnDeparture(a, {});
      w.playerSectors = new Set([seat, ac.ownerSectorId]);
      const stand = [ac.lat, ac.lon];
      assert.equal(instruct(s, ac, 'typed', 'push').ok, true);
      const to = pushPoint(a, ac.stand);
      assert.ok(to, 'the stand has a push point');
      // The push point is a point of the taxi network: a taxi from it runs on taxiways only.
      assert.ok(surfaceLayout(a).nodes.some((n) => n.at[0] === to[0] && n.at[1] === to[1]));
      let far = 0;
      for (let i = 0; i < 600; i++) {
        s.run(1000);
        far = Math.max(far, distNm(ac.lat, ac.lon, stand[0], stand[1]));
      }
      const off = distNm(ac.lat, ac.lon, to[0], to[1]) * FT_PER_NM * 0.3048;
      assert.ok(off < 3, `${Math.round(off)} m from its push point after ten minutes`);
      assert.ok(far * FT_PER_NM <= distNm(to[0], to[1], stand[0], stand[1]) * FT_PER_NM + 10, 'never beyond it');
      assert.equal(ac.stopReason, 'ready to taxi');
      assert.equal(ac.iasKts, 0);
    });
  }
});

// How far a point lies off the field's pavement, in feet: 0 on a runway or an apron, else its
// distance beyond the half width of the nearest taxiway, taxilane or stand line.
function offPavementFt(map, lat, lon) {
  const k = 60 * FT_PER_NM;
  const cos0 = Math.cos(map.center[0] * Math.PI / 180);
  const xy = (la, lo) => [(lo - map.center[1]) * k * cos0, (la - map.center[0]) * k];
  const p = xy(lat, lon);
  const toSegment = (a, b) => {
    const ab = [b[0] - a[0], b[1] - a[1]];
    const t = Math.max(0, Math.min(1, ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1]) / ((ab[0] ** 2 + ab[1] ** 2) || 1)));
    return Math.hypot(p[0] - a[0] - ab[0] * t, p[1] - a[1] - ab[1] * t);
  };
  const inside = (poly) => {
    let c = false;
    for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
      const [yi, xi] = [poly[i][0], poly[i][1]];
      const [yj, xj] = [poly[j][0], poly[j][1]];
      if ((yi > lat) !== (yj > lat) && lon < ((xj - xi) * (lat - yi)) / (yj - yi) + xi) c = !c;
    }
    return c;
  };
  if (map.runways.some((r) => toSegment(xy(...r.a), xy(...r.b)) <= r.widthFt / 2)) return 0;
  if (map.aprons.some(inside)) return 0;
  let best = Infinity;
  for (const seg of [...map.taxiways, ...map.taxilanes, ...map.standLines]) {
    best = Math.min(best, toSegment(xy(seg[0], seg[1]), xy(seg[2], seg[3])) - 40);
  }
  return Math.max(0, best);
}

test('a landed arrival leaves its runway by an exit and taxis to its stand on the pavement', async (t) => {
  const rows = [['KLAX', '24R', 'LAX_TWR'], ['KLAX', '25L', 'LAX_TWR'], ['KLAS', '26L', 'LAS_TWR'], ['KLAS', '26R', 'LAS_TWR'],
    ['KBUR', '08', 'BUR_TWR'], ['KSAN', '27', 'SAN_TWR']];
  for (const [icao, ident, tower] of rows) {
    await t.test(`${icao} ${ident}`, () => {
      const { s, w } = quietSeat('ZLA_W');
      const a = airport(icao);
      const r = runway(icao, ident);
      const map = surfaceMap(a);
      const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, 4);
      const ac = airborne(w, { lat, lon, hdgDeg: r.hdgTrue, altFt: a.elevFt + 4 * 318, iasKts: 150, destination: icao, _field: icao, ownerSectorId: tower });
      assert.equal(applyInstruction(w, ac, [{ kind: 'approach', runway: ident, type: 'ILS' }, { kind: 'land' }], { dryRun: false }).error, undefined);
      let worst = { ft: 0 };
      let taxied = false;
      for (let i = 0; i < 1800 && ac.phase !== 'parked' && !ac._remove; i++) {
        s.run(1000);
        if (ac.phase === '') continue;
        taxied ||= ac.phase === 'taxi';
        const ft = offPavementFt(map, ac.lat, ac.lon);
        if (ft > worst.ft) worst = { ft, phase: ac.phase, at: [ac.lat, ac.lon] };
      }
      assert.ok(taxied, 'it taxied in');
      assert.equal(ac.phase, 'parked');
      assert.ok(worst.ft < 1, `${Math.round(worst.ft)} ft off the pavement while ${worst.phase} at ${worst.at}`);
    });
  }
});
