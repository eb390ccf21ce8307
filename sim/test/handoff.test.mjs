// Hand-offs reach the controller who works the aircraft next, and what was handed on stays handed on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dataset } from '../src/dataset.js';
import { movePoint, norm360 } from '../src/geo.js';
import { applyInstruction } from '../src/instructions.js';
import { sectorAt } from '../src/world.js';
import { surfaceDock } from '../src/dock.js';
import { checkInLine } from '../src/speech.js';
import { quietSeat } from './helpers.mjs';

// Where the player works each field's arrivals and departures.
const SEATS = { KLAX: ['SCT_LAXF', 'SCT_LAXD'], KBUR: ['SCT_BUR', 'SCT_BUR'], KSAN: ['SCT_SAN', 'SCT_SAN'], KLAS: ['L30', 'L30'] };


const fieldOf = (icao) => dataset().airports.find((x) => x.icao === icao);
const sectorOf = (id) => dataset().sectors.find((x) => x.id === id);

// An arrival `along` nm out on its runway's extended centreline, `side` nm right of it, heading
// `off` degrees left of the final course.
function arrival(w, icao, owner, { along, side, off, above, clear }) {
  const a = fieldOf(icao);
  const rwy = a.runways.find((r) => r.ident === a.flows.arrivals[0]);
  let [lat, lon] = movePoint(rwy.threshold[0], rwy.threshold[1], norm360(rwy.hdgTrue + 180), along);
  [lat, lon] = movePoint(lat, lon, rwy.hdgTrue + 90, side);
  const hdg = norm360(rwy.hdgTrue - off);
  const alt = a.elevFt + above;
  const ac = w.newAircraft({
    callsign: 'TST1', type: 'B738', lat, lon, altFt: alt, hdgDeg: hdg, iasKts: 190, destination: icao, origin: 'KSFO',
    _arrival: true, _field: icao, _mode: 'heading', staRunway: rwy.ident, _plannedRunway: rwy.ident,
  });
  Object.assign(ac, { _hdgTarget: hdg, _altTarget: alt, _spdTarget: 190, ownerSectorId: owner, assignedAltFt: Math.round(alt / 100) * 100 });
  if (clear) applyInstruction(w, ac, [{ kind: 'approach', runway: rwy.ident, callsign: 'TST1' }], { dryRun: false });
  return ac;
}

// A departure a few miles off its runway, climbing on its SID or on runway heading.
function departure(w, icao, owner, onSid) {
  const a = fieldOf(icao);
  const d = w.spawnDeparture(a);
  const rwy = a.runways.find((r) => r.ident === d.runway);
  w.byCallsign.delete(d.callsign);
  const [lat, lon] = movePoint(rwy.threshold[0], rwy.threshold[1], rwy.hdgTrue, rwy.lengthFt / 6076 + 4);
  Object.assign(d, {
    callsign: 'TST2', lat, lon, altFt: a.elevFt + 3000, hdgDeg: rwy.hdgTrue, iasKts: 230, phase: '', phaseLabel: '', runway: '',
    _mode: 'heading', _hdgTarget: rwy.hdgTrue, _altTarget: d._climbTo || 10000, _spdTarget: 250, _airborneAt: w.timeSec, ownerSectorId: owner, stand: '',
  });
  w.byCallsign.set('TST2', d);
  if (onSid) w.resumeRoute(d);
  else d.assignedHdgDeg = rwy.hdgTrue;
  return d;
}

const KINDS = [
  ['ILS-cleared arrival', (w, icao, seats) => arrival(w, icao, seats[0], { along: 12, side: 0, off: 0, above: 3500, clear: true })],
  ['arrival on vectors to the final', (w, icao, seats) => arrival(w, icao, seats[0], { along: 16, side: 4, off: 30, above: 4000, clear: false })],
  ['arrival on a downwind', (w, icao, seats) => arrival(w, icao, seats[0], { along: -1, side: 5, off: 180, above: 5000, clear: false })],
  ['departure on its SID', (w, icao, seats) => departure(w, icao, seats[1], true)],
  ['departure on a heading', (w, icao, seats) => departure(w, icao, seats[1], false)],
];

for (const icao of Object.keys(SEATS)) {
  for (const [kind, make] of KINDS) {
    test(`${icao}, ${kind}: "ho" goes to the controller that accepts it, and it stays there`, () => {
      const seats = SEATS[icao];
      const seat = kind.startsWith('departure') ? seats[1] : seats[0];
      const { s, w } = quietSeat(seat);
      const ac = make(w, icao, seats);
      const cs = ac.callsign;
      s.run(2000);
      const named = ac.nextSectorId;
      assert.ok(named, 'a next controller is named');
      assert.ok(!w.playerSectors.has(named), 'never the player\'s own airspace');
      if (ac._arrival) assert.equal(sectorOf(named).kind, 'tower', 'arrivals go to the tower');
      else assert.ok(['departure', 'combined', 'enroute'].includes(sectorOf(named).kind) && sectorOf(named).airportIcao !== icao || sectorOf(named).kind === 'enroute', `departures climb into departure or centre airspace, got ${named}`);
      const send = (seq) => s.send({ command: { seq, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: cs }]) } });
      send(1);
      assert.equal(s.last('commandResult').ok, true, s.last('commandResult').reason);
      assert.equal(ac.handoffTo, named, 'offered to the controller the dock named');
      s.run(10000);
      assert.equal(ac.handoffState, 'accepted', `${named} accepts it`);
      send(2);
      assert.equal(s.last('commandResult').ok, true, s.last('commandResult').reason);
      assert.equal(ac.ownerSectorId, named, 'the accepting controller has it');
      s.run(1000);
      const label = sectorOf(named).label;
      const lines = s.take('transmission').filter((t) => t.callsign === cs);
      assert.ok(lines.some((t) => t.speaker === 'controller' && t.text.includes(`contact ${label}`)), 'the controller names it');
      assert.ok(lines.some((t) => t.speaker === 'pilot' && t.text.includes(`Over to ${label}`)), 'the pilot reads it back');
      const scored = s.take('notice').filter((n) => n.kind === 'score_event' && n.callsign === cs).map((n) => JSON.parse(n.text).event.reason);
      assert.deepEqual(scored, [`${cs} handed off on time to ${label}`], 'the score names it');
      s.clear();
      // Ten minutes on: it never calls the player again, nor is it offered back.
      for (let i = 0; i < 60 && w.find(cs); i++) {
        s.run(10000);
        assert.ok(!w.playerSectors.has(ac.ownerSectorId), `back with the player at ${Math.round(ac.altFt)} ft`);
        assert.ok(!(ac.handoffState === 'offered' && w.playerSectors.has(ac.handoffTo)), `offered back at ${Math.round(ac.altFt)} ft`);
        assert.ok(!w.playerSectors.has(ac.nextSectorId), `shown as coming back at ${Math.round(ac.altFt)} ft`);
      }
      assert.deepEqual(s.take('transmission').filter((t) => t.callsign === cs), [], 'no call on the player\'s frequency');
    });
  }
}

// A tower's departure goes up to the departure controller, never across to the field's other tower.
for (const [icao, towerSeat, expected] of [['KLAX', 'LAX_TWR', 'SCT_LAXD'], ['KLAS', 'LAS_TWR_W', 'L30'], ['KSAN', 'SAN_TWR', 'SCT_SAN']]) {
  test(`${towerSeat}: a departure just airborne is handed to ${expected}`, () => {
    const { s, w } = quietSeat(towerSeat);
    const d = departure(w, icao, towerSeat, true);
    d.altFt = fieldOf(icao).elevFt + 1200;
    s.run(2000);
    assert.equal(d.nextSectorId, expected);
    s.send({ command: { seq: 1, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: d.callsign }]) } });
    assert.equal(s.last('commandResult').ok, true, s.last('commandResult').reason);
    assert.equal(d.handoffTo, expected);
  });
}

// A departure that crosses the player's approach airspace from the centre goes back to that centre,
// and its hand-off comes due before it leaves.
test('SCT_BUR: a departure crossing from the centre is handed back to the centre before it leaves', () => {
  const { s, w } = quietSeat('SCT_BUR');
  const d = departure(w, 'KLAX', 'SCT_BUR', false);
  Object.assign(d, { lat: 34.2, lon: -118.645, altFt: 8000, _altTarget: 8000, hdgDeg: 355, _hdgTarget: 355, assignedHdgDeg: 355, _pendingRoute: false, _left: ['LAX_TWR', 'SCT_LAXD', 'ZLA_W'] });
  let due = false;
  for (let i = 0; i < 40 && sectorAt(d.lat, d.lon, d.altFt) === 'SCT_BUR'; i++) {
    s.run(1000);
    due ||= d.handoffDue;
  }
  assert.ok(due, 'due before it left');
  assert.equal(d.nextSectorId, 'ZLA_W');
  s.send({ command: { seq: 1, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: d.callsign }]) } });
  assert.equal(d.handoffTo, 'ZLA_W');
});

// What the receiving controller says to a departure offered on its way up.
test('a departure climbing on its own through an approach is taken; one held above it is refused with the reason', () => {
  const { w } = quietSeat('SCT_LAXF');
  const d = departure(w, 'KLAX', 'SCT_LAXF', true);
  const rows = [
    [{ altFt: 10500, _altTarget: 23000, assignedAltFt: 0 }, ''],
    [{ altFt: 10500, _altTarget: 23000, assignedAltFt: 23000 }, 'Unable TST2, level 23,000 is above my airspace'],
    [{ altFt: 16000, _altTarget: 23000, assignedAltFt: 0 }, 'Unable TST2, level 16,000 is above my airspace'],
  ];
  for (const [state, why] of rows) {
    Object.assign(d, state);
    assert.equal(w.refusal(d, 'SCT_BUR'), why, JSON.stringify(state));
  }
  // Sent on up: the centre takes a departure held at a flight level the approach refuses.
  Object.assign(d, rows[1][0]);
  for (let i = 0; i < 8; i++) w.step(0.5);
  assert.equal(sectorOf(d.nextSectorId)?.kind, 'enroute', `next ${d.nextSectorId}`);
  assert.equal(w.refusal(d, d.nextSectorId), '');
});

// The tower sends a go-around to departure; it comes back to that tower to land.
test('LAX_TWR: a go-around handed to departure is brought back to the tower on its final', () => {
  const { s, w } = quietSeat('LAX_TWR');
  const ac = arrival(w, 'KLAX', 'LAX_TWR', { along: 3, side: 0, off: 0, above: 900, clear: true });
  const cs = ac.callsign;
  for (let i = 0; i < 120 && ac.phaseLabel !== 'Go-around'; i++) s.run(1000);
  assert.equal(ac.phaseLabel, 'Go-around');
  const send = (seq) => s.send({ command: { seq, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: cs }]) } });
  for (let i = 0; i < 60 && ac.handoffState !== 'accepted'; i++) {
    if (!ac.handoffState && ac.nextSectorId) send(100 + i);
    s.run(1000);
  }
  send(1);
  assert.ok(!w.playerSectors.has(ac.ownerSectorId), 'sent on');
  let back = false;
  for (let i = 0; i < 150 && ac.phase === '' && !back; i++) {
    s.run(10000);
    back = ac.handoffState === 'offered' && ac.handoffTo === 'LAX_TWR';
  }
  assert.ok(back, `offered back to the tower before it lands (owner ${ac.ownerSectorId}, phase ${ac.phase})`);
});

// Left unhanded, a go-around climbs out of the tower's airspace: while it is overdue its card and
// dock still name whom it is owed to.
test('LAX_TWR: a go-around out of the tower airspace and overdue still names departure as next', () => {
  const { s, w } = quietSeat('LAX_TWR');
  const ac = arrival(w, 'KLAX', 'LAX_TWR', { along: 3, side: 0, off: 0, above: 900, clear: true });
  for (let i = 0; i < 120 && ac.phaseLabel !== 'Go-around'; i++) s.run(1000);
  assert.equal(ac.phaseLabel, 'Go-around');
  let overdue = 0;
  for (let i = 0; i < 90 && ac.ownerSectorId === 'LAX_TWR'; i++) {
    s.run(1000);
    if (ac.overdueSec > 0) {
      overdue++;
      assert.equal(ac.nextSectorId, 'SCT_LAXD', `overdue ${ac.overdueSec} s at ${Math.round(ac.altFt)} ft`);
    }
  }
  assert.ok(overdue > 5, 'was overdue for a while');
});

// Once the receiver has accepted, only the frequency change is owed: no countdown, no late score.
test('SCT_LAXF: an accepted hand-off left on the frequency runs no countdown and goes over without a late score', () => {
  const { s, w } = quietSeat('SCT_LAXF');
  const ac = arrival(w, 'KLAX', 'SCT_LAXF', { along: 9, side: 0, off: 0, above: 2800, clear: true });
  s.run(2000);
  s.send({ command: { seq: 1, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: ac.callsign }]) } });
  for (let i = 0; i < 20 && ac.handoffState !== 'accepted'; i++) s.run(1000);
  assert.equal(ac.handoffState, 'accepted');
  let overdue = 0;
  for (let i = 0; i < 240 && w.playerSectors.has(ac.ownerSectorId); i++) {
    s.run(1000);
    overdue = Math.max(overdue, ac.overdueSec);
  }
  assert.equal(ac.ownerSectorId, 'LAX_TWR', 'the tower has it');
  assert.equal(overdue, 0, 'no countdown after the acceptance');
  const reasons = s.take('notice').filter((n) => n.kind === 'score_event').map((n) => JSON.parse(n.text).event.reason);
  assert.deepEqual(reasons.filter((r) => /without a hand-off/.test(r)), []);
});

// An arrival placed `nm` out from the threshold of `rwyIdent` on bearing `brg`, flying `hdg`.
function laxArrival(w, owner, { rwyIdent, brg, nm, hdg, altFt, clear, left = [] }) {
  const a = fieldOf('KLAX');
  const rwy = a.runways.find((r) => r.ident === rwyIdent);
  const [lat, lon] = movePoint(rwy.threshold[0], rwy.threshold[1], brg, nm);
  const ac = w.newAircraft({
    callsign: 'TST3', type: 'B738', lat, lon, altFt: altFt, hdgDeg: hdg, iasKts: 210, destination: 'KLAX', origin: 'KJFK',
    _arrival: true, _field: 'KLAX', _mode: 'heading', staRunway: rwyIdent, _plannedRunway: rwyIdent,
  });
  Object.assign(ac, { _hdgTarget: hdg, _altTarget: altFt, _spdTarget: 210, ownerSectorId: owner, assignedAltFt: altFt, assignedHdgDeg: hdg, _left: left, _entered: true });
  if (clear) applyInstruction(w, ac, [{ kind: 'approach', runway: rwyIdent, callsign: 'TST3' }], { dryRun: false });
  return ac;
}

// Vectored or cleared arrivals at Los Angeles, wherever their heading points now: at the final's
// seat they go to the tower; at the departure seat to the final's controller, never back to the
// centre they came from nor to a neighbour their vector happens to aim at.
const LAX_ROWS = [
  ['cleared, on a downwind east of the field (north side)', 'SCT_LAXF', { rwyIdent: '25L', brg: 75, nm: 9, hdg: 91, altFt: 6000, clear: true }, 'LAX_TWR'],
  ['on vectors, downwind east of the field (south side)', 'SCT_LAXF', { rwyIdent: '25R', brg: 95, nm: 12, hdg: 71, altFt: 6000, clear: false }, 'LAX_TWR'],
  ['on vectors, a base toward the final from the north', 'SCT_LAXF', { rwyIdent: '24R', brg: 60, nm: 10, hdg: 160, altFt: 5000, clear: false }, 'LAX_TWR'],
  ['cleared, turned out west toward the centre it came from', 'SCT_LAXD', { rwyIdent: '25L', brg: 295, nm: 14, hdg: 290, altFt: 9000, clear: true, left: ['ZLA_W'] }, 'SCT_LAXF'],
  ['on vectors toward Burbank\'s airspace', 'SCT_LAXD', { rwyIdent: '24R', brg: 290, nm: 17, hdg: 45, altFt: 10000, clear: false, left: ['ZLA_W'] }, 'SCT_LAXF'],
];

for (const [what, seat, where, expected] of LAX_ROWS) {
  test(`${seat}, KLAX arrival ${what}: handed to ${expected}, who keeps it`, () => {
    const { s, w } = quietSeat(seat);
    const ac = laxArrival(w, seat, where);
    assert.equal(sectorAt(ac.lat, ac.lon, ac.altFt), seat, 'placed in the seat\'s airspace');
    s.run(2000);
    assert.equal(ac.nextSectorId, expected);
    s.send({ command: { seq: 1, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: 'TST3' }]) } });
    assert.equal(s.last('commandResult').ok, true, s.last('commandResult').reason);
    assert.equal(ac.handoffTo, expected);
    s.run(10000);
    assert.equal(ac.handoffState, 'accepted', s.take('notice').map((n) => n.text).join(' | '));
    s.send({ command: { seq: 2, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: 'TST3' }]) } });
    assert.equal(ac.ownerSectorId, expected);
    s.run(1000);
    const label = sectorOf(expected).label;
    assert.ok(s.take('transmission').some((t) => t.callsign === 'TST3' && t.speaker === 'pilot' && t.text.includes(`Over to ${label}`)), 'the pilot reads back the controller named');
    s.clear();
    for (let i = 0; i < 60 && w.find('TST3'); i++) {
      s.run(10000);
      assert.ok(!w.playerSectors.has(ac.ownerSectorId) && !w.playerSectors.has(ac.handoffTo) && !w.playerSectors.has(ac.nextSectorId), `back with the player at ${Math.round(ac.altFt)} ft`);
    }
    assert.deepEqual(s.take('transmission').filter((t) => t.callsign === 'TST3'), [], 'no call on the player\'s frequency');
  });
}

// A tower lands its arrivals: nobody takes one on its approach, so its dock offers no hand-off and
// "ho" says why; once down it goes to ground.
test('LAX_TWR: an arrival on its approach lands with the tower; landed, it is handed to ground', () => {
  const { s, w } = quietSeat('LAX_TWR');
  const ac = arrival(w, 'KLAX', 'LAX_TWR', { along: 6, side: 0, off: 0, above: 1900, clear: true });
  const cs = ac.callsign;
  const line = () => surfaceDock(cs, 'KLAX', JSON.stringify({ kind: 'tower', staged: [], releaseNeeded: false }), { aircraft: w.snapshot().aircraft });
  const handOffSlots = () => line().items.filter((i) => i.slot === 'handoff').length;
  const ho = (seq) => s.send({ command: { seq, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: cs }]) } });
  s.run(2000);
  assert.equal(handOffSlots(), 0, 'no hand-off control on the approach');
  assert.ok(line().items.some((i) => i.cmd === 'ctl'), 'the landing clearance is offered');
  ho(1);
  assert.equal(s.last('commandResult').ok, false);
  assert.match(s.last('commandResult').reason, /^TST1 lands with you: hand it to ground once it has landed\.$/);
  assert.equal(ac.handoffState, '');
  s.send({ command: { seq: 2, json: JSON.stringify([{ kind: 'land', runway: ac.approachRunway, callsign: cs }]) } });
  assert.equal(s.last('commandResult').ok, true, s.last('commandResult').reason);
  for (let i = 0; i < 240 && ac.phase === ''; i++) {
    s.run(1000);
    if (ac.phase !== '') break;
    assert.equal(ac.nextSectorId, '', `nobody named next at ${Math.round(ac.altFt)} ft`);
    assert.equal(ac.handoffDue, false);
  }
  assert.ok(['touchdown', 'landed'].includes(ac.phase), `landed (${ac.phase} ${ac.phaseLabel})`);
  assert.equal(handOffSlots(), 1, 'the hand-off control to ground once down');
  ho(3);
  assert.equal(s.last('commandResult').ok, true, s.last('commandResult').reason);
  assert.equal(sectorOf(ac.handoffTo)?.kind, 'ground');
});

// The snapshot tells the level a departure climbs to on its clearance, as its pilot says it; inside
// the world a level counts as given only when a controller gave one (the hand-offs read it so).
test('SCT_LAXD: a departure on its SID shows the level it climbs to; a given level replaces it', () => {
  const { s, w } = quietSeat('SCT_LAXD');
  const d = departure(w, 'KLAX', 'SCT_LAXD', true);
  const waiting = w.spawnDeparture(fieldOf('KLAX'));
  const shown = (cs = 'TST2') => s.last('snapshot').aircraft.find((a) => a.callsign === cs);
  s.run(2000);
  const top = Math.round(d._altTarget / 100) * 100;
  assert.ok(top > shown().altFt + 1000, `climbing to ${top} from ${shown().altFt}`);
  assert.equal(shown().assignedAltFt, top);
  assert.match(checkInLine(d, { positionLabel: 'SoCal Departure' }), new RegExp(`for ${top.toLocaleString('en-US')}$`));
  assert.equal(d.assignedAltFt, 0, 'no level given by a controller');
  assert.equal(shown(waiting.callsign).assignedAltFt, 0, 'nothing shown on the ground');
  const send = (seq, items) => {
    s.send({ command: { seq, json: JSON.stringify(items.map((i) => ({ ...i, callsign: 'TST2' }))) } });
    assert.equal(s.last('commandResult').ok, true, s.last('commandResult').reason);
    s.run(500);
  };
  send(1, [{ kind: 'altitude', feet: 7000 }]);
  assert.equal(shown().assignedAltFt, 7000);
  send(2, [{ kind: 'climbVia' }]);
  assert.equal(shown().assignedAltFt, top, 'climbing via its SID again');
  assert.equal(d.assignedAltFt, 0);
});

// At a field with two towers an arrival for the other tower's runway goes to that tower.
test('LAS_TWR_W: an arrival on its approach to the east tower\'s runway is handed to that tower', () => {
  const { s, w } = quietSeat('LAS_TWR_W');
  const ac = arrival(w, 'KLAS', 'LAS_TWR_W', { along: 6, side: 0, off: 0, above: 1800, clear: true });
  s.run(2000);
  assert.equal(ac.nextSectorId, 'LAS_TWR');
  s.send({ command: { seq: 1, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: ac.callsign }]) } });
  assert.equal(s.last('commandResult').ok, true, s.last('commandResult').reason);
  assert.equal(ac.handoffTo, 'LAS_TWR');
});

// Anything airborne, placed where a test wants it and owned by `owner`, flying `hdg` (true) at a level.
function flying(w, owner, { lat, lon, altFt, hdg, to = '', from = 'KSFO', kts = 250 }) {
  const ac = w.newAircraft({
    callsign: 'TST4', type: 'B738', lat, lon, altFt, hdgDeg: hdg, iasKts: kts, destination: to, origin: from,
    _arrival: !!to, _field: to || from, _mode: 'heading',
  });
  Object.assign(ac, { _hdgTarget: hdg, _altTarget: altFt, _spdTarget: kts, ownerSectorId: owner, assignedAltFt: altFt, assignedHdgDeg: hdg, _entered: true });
  return ac;
}

// A departure of `icao` `nm` past its runway's end, `above` the field, turned `off` degrees from runway heading.
function climbing(w, icao, owner, { nm, above, off }) {
  const d = departure(w, icao, owner, false);
  const a = fieldOf(icao);
  const rwy = a.runways.find((r) => r.ident === d.runway) || a.runways[0];
  const [lat, lon] = movePoint(rwy.threshold[0], rwy.threshold[1], rwy.hdgTrue, rwy.lengthFt / 6076 + nm);
  const hdg = norm360(rwy.hdgTrue + off);
  Object.assign(d, { lat, lon, altFt: a.elevFt + above, hdgDeg: hdg, _hdgTarget: hdg, assignedHdgDeg: hdg, _pendingRoute: false });
  return d;
}

// Left alone, a hand-off's countdown runs while the aircraft flies on, and the controller the game
// named (dock, list and tag read the same two fields) is the one that takes it at zero: the pilot
// says so on the player's frequency and the score names the same controller.
const RUN_OUT = [
  ['SCT_LAXF', 'an arrival on vectors out of the side of the airspace', (w) => laxArrival(w, 'SCT_LAXF', { rwyIdent: '24R', brg: 40, nm: 14, hdg: 20, altFt: 3000, clear: false }), 'SCT_BUR'],
  ['SCT_LAXF', 'an arrival cleared for the ILS but flown east out of the airspace', (w) => laxArrival(w, 'SCT_LAXF', { rwyIdent: '25L', brg: 75, nm: 9, hdg: 91, altFt: 3000, clear: true }), 'LAX_TWR'],
  ['SCT_LAXF', 'an arrival cleared for the ILS but flown north toward Burbank\'s airspace', (w) => laxArrival(w, 'SCT_LAXF', { rwyIdent: '24R', brg: 60, nm: 10, hdg: 20, altFt: 3000, clear: true }), 'LAX_TWR'],
  ['SCT_LAXF', 'an arrival on the ILS', (w) => arrival(w, 'KLAX', 'SCT_LAXF', { along: 12, side: 0, off: 0, above: 3500, clear: true }), 'LAX_TWR'],
  ['SCT_LAXF', 'a go-around never handed to the tower', (w) => {
    const ac = arrival(w, 'KLAX', 'SCT_LAXF', { along: 2, side: 0, off: 0, above: 600, clear: true });
    w.goAround(ac);
    return ac;
  }, 'LAX_TWR'],
  ['SCT_LAXD', 'a departure turned north toward Burbank', (w) => climbing(w, 'KLAX', 'SCT_LAXD', { nm: 6, above: 5000, off: 90 }), 'ZLA_W'],
  ['ZLA_W', 'an overflight eastbound into the next centre', (w) => flying(w, 'ZLA_W', { lat: 34.5, lon: -116.8, altFt: 31000, hdg: 90, to: '', kts: 280 }), 'ZLA_E'],
  ['LAX_TWR', 'a departure just airborne', (w) => climbing(w, 'KLAX', 'LAX_TWR', { nm: 1, above: 800, off: 0 }), 'ZLA_W'],
  ['LAX_GND', 'a departure that left the ground on ground\'s frequency', (w) => climbing(w, 'KLAX', 'LAX_GND', { nm: 0.5, above: 400, off: 0 }), 'LAX_TWR'],
  ['LAS_TWR_W', 'a departure just airborne', (w) => climbing(w, 'KLAS', 'LAS_TWR_W', { nm: 1, above: 800, off: 0 }), 'L30'],
  ['LAS_TWR_W', 'a departure taken from the relieved controller over the other tower', (w) => {
    const d = climbing(w, 'KLAS', 'LAS_TWR_W', { nm: 2, above: 1900, off: 0 });
    d.inheritedBy = 'computer';
    for (let i = 0; i < 11; i++) w.step(0.5);
    d.inheritedBy = '';
    w.takenNow(d);
    return d;
  }, 'L30'],
];

for (const [seat, what, make, expected] of RUN_OUT) {
  test(`${seat}, ${what}: a countdown left to run out goes to the controller it named, and is heard`, () => {
    const { s, w } = quietSeat(seat);
    const ac = make(w);
    const cs = ac.callsign;
    let named = '';
    let last = 0;
    for (let i = 0; i < 900 && w.find(cs) && w.playerSectors.has(ac.ownerSectorId); i++) {
      s.run(1000);
      if (!w.playerSectors.has(ac.ownerSectorId)) break;
      const shown = ac.handoffTo || ac.nextSectorId;
      if (ac.overdueSec > 0) {
        named ||= shown;
        assert.equal(shown, named, `the named controller holds through the countdown (${Math.round(ac.overdueSec)} s)`);
        assert.ok(ac.overdueSec > last, `the countdown moves (${last} → ${ac.overdueSec})`);
      }
      last = ac.overdueSec;
    }
    assert.equal(named, expected, 'the controller it is owed to');
    assert.ok(!w.playerSectors.has(named));
    assert.equal(ac.ownerSectorId, named, 'the named controller has it');
    const label = sectorOf(named).label;
    const heard = s.take('transmission').filter((t) => t.callsign === cs && w.playerSectors.has(t.sectorId));
    assert.ok(heard.some((t) => t.speaker === 'pilot' && t.text.includes(label)), `heard on the frequency: ${JSON.stringify(heard.map((t) => t.text))}`);
    const scored = s.take('notice').filter((n) => n.kind === 'score_event' && n.callsign === cs).map((n) => JSON.parse(n.text).event.reason);
    assert.deepEqual(scored.filter((r) => /hand-off/.test(r)), [`${cs} left your airspace without a hand-off; ${label} took it`]);
  });
}

// Where nobody is named to take an aircraft, "ho" is refused with the reason and nothing is heard:
// "contact next frequency" to nobody never goes out.
const NOBODY_NEXT = [
  ['ZLA_W', 'an overflight leaving the simulated airspace westbound', (w) => flying(w, 'ZLA_W', { lat: 34, lon: -119.3, altFt: 33000, hdg: 270 }), /has no next sector yet/],
  ['LAX_TWR', 'an arrival on its approach', (w) => arrival(w, 'KLAX', 'LAX_TWR', { along: 6, side: 0, off: 0, above: 1900, clear: true }), /lands with you/],
];

for (const [seat, what, make, why] of NOBODY_NEXT) {
  test(`${seat}, ${what}: nobody is named, and "ho" is refused with the reason`, () => {
    const { s, w } = quietSeat(seat);
    const ac = make(w);
    s.run(2000);
    assert.equal(ac.handoffTo || ac.nextSectorId, '', 'nobody named');
    s.send({ command: { seq: 1, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: ac.callsign }]) } });
    assert.equal(s.last('commandResult').ok, false);
    assert.match(s.last('commandResult').reason, why);
    s.run(2000);
    assert.deepEqual(s.take('transmission').filter((t) => t.callsign === ac.callsign), []);
  });
}

// The surface dock's hand-off control stands only beside a named controller, at every surface seat.
test('the surface dock offers a hand-off only where a controller is named', () => {
  const base = { id: 'a1', callsign: 'TST5', type: 'B738', lat: 33.94, lon: -118.40, altFt: 125, ownerSectorId: '', handoffState: '', handoffTo: '', nextSectorId: '', runway: '24L', phaseLabel: '' };
  const rows = [
    ['ground, a departure taxiing', 'ground', { ownerSectorId: 'LAX_GND', origin: 'KLAX', destination: 'KSFO', phase: 'taxi' }, 'LAX_TWR'],
    ['tower, an arrival landed', 'tower', { ownerSectorId: 'LAX_TWR', origin: 'KSFO', destination: 'KLAX', phase: 'landed' }, 'LAX_GND'],
    ['tower, a departure airborne', 'tower', { ownerSectorId: 'LAX_TWR', origin: 'KLAX', destination: 'KSFO', phase: '', altFt: 900 }, 'SCT_LAXD'],
    ['ground, a departure airborne on its frequency', 'ground', { ownerSectorId: 'LAX_GND', origin: 'KLAX', destination: 'KSFO', phase: '', altFt: 600 }, 'LAX_TWR'],
  ];
  for (const [what, kind, fields, next] of rows) {
    const slots = (extra) => surfaceDock('TST5', 'KLAX', JSON.stringify({ kind, staged: [], releaseNeeded: false }), { aircraft: [{ ...base, ...fields, ...extra }] })
      .items.filter((i) => i.slot === 'handoff').length;
    assert.equal(slots({}), 0, `${what}: nobody named`);
    assert.equal(slots({ nextSectorId: next }), 1, `${what}: ${next} named`);
    assert.equal(slots({ handoffState: 'offered', handoffTo: next }), 1, `${what}: offered to ${next}`);
  }
});

// A go-around at the final's seat, turned where the player wants it: the controller named for it
// settles once, from the tower it was going to land with to the one ahead of its new heading, and
// never flips back while it turns.
test('SCT_LAXF: a go-around turned out names its next controller once, without flipping', () => {
  for (const [nm, turnTo] of [[6, 263], [6, 170], [6, 330], [4, 20], [8, 160]]) {
    const { s, w } = quietSeat('SCT_LAXF');
    const ac = laxArrival(w, 'SCT_LAXF', { rwyIdent: '24R', brg: 83, nm, hdg: 263, altFt: 3000, clear: false });
    Object.assign(ac, { phaseLabel: 'Go-around', _hdgTarget: turnTo, assignedHdgDeg: turnTo });
    const named = [];
    for (let i = 0; i < 400 && w.playerSectors.has(ac.ownerSectorId); i++) {
      s.run(1000);
      const now = ac.handoffTo || ac.nextSectorId;
      if (now && w.playerSectors.has(ac.ownerSectorId) && named.at(-1) !== now) named.push(now);
    }
    assert.ok(named.length >= 1 && named.length <= 2, `${nm} nm out, turned to ${turnTo}: ${named.join(' → ')}`);
    assert.equal(ac.ownerSectorId, named.at(-1), `${nm} nm out, turned to ${turnTo}: taken by the last one named`);
  }
});

// Taken from the relieved controller already outside the simulated airspace with nobody beyond:
// it leaves, with no countdown to a controller nobody could name and no late hand-off.
test('ZLA_W: an aircraft taken on its way out of the simulated airspace leaves without a countdown', () => {
  const { s, w } = quietSeat('ZLA_W');
  const ac = flying(w, 'ZLA_W', { lat: 34.3, lon: -119.55, altFt: 24000, hdg: 290 });
  assert.equal(sectorAt(ac.lat, ac.lon, ac.altFt), '', 'outside every airspace');
  ac.inheritedBy = 'computer';
  s.run(2000);
  ac.inheritedBy = '';
  w.takenNow(ac);
  let overdue = 0;
  for (let i = 0; i < 90 && w.find(ac.callsign); i++) {
    s.run(1000);
    overdue = Math.max(overdue, ac.overdueSec);
  }
  assert.equal(overdue, 0, 'no countdown');
  assert.equal(w.find(ac.callsign), null, 'gone from the simulation');
  const reasons = s.take('notice').filter((n) => n.kind === 'score_event').map((n) => JSON.parse(n.text).event.reason);
  assert.deepEqual(reasons, []);
});
