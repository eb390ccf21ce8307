// Traffic the computer works keeps its separation; what it hands the player is separated; the
// player answers only for losses they could have prevented.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dataset } from '../src/dataset.js';
import { movePoint, norm360 } from '../src/geo.js';
import { applyInstruction } from '../src/instructions.js';
import { emptySky, quietSeat, session } from './helpers.mjs';
import { acceptingHour } from './separation-kit.mjs';

const fieldOf = (icao) => dataset().airports.find((x) => x.icao === icao);


// Two arrivals to KLAX meeting head-on `gapNm` apart at one level, east of the field.
function headOn(w, owner, gapNm, alt = 9000) {
  const a = fieldOf('KLAX');
  const [lat, lon] = movePoint(a.lat, a.lon, 90, 15);
  const make = (cs, brg) => {
    const [la, lo] = movePoint(lat, lon, brg, gapNm / 2);
    const hdg = norm360(brg + 180);
    const ac = w.newAircraft({
      callsign: cs, lat: la, lon: lo, altFt: alt, hdgDeg: hdg, iasKts: 250, origin: 'KSFO', destination: 'KLAX', _arrival: true, _field: 'KLAX',
      _mode: 'heading', _plannedRunway: fieldOf('KLAX').flows.arrivals[0],
    });
    Object.assign(ac, { _hdgTarget: hdg, _altTarget: alt, _spdTarget: 250, ownerSectorId: owner });
    return ac;
  };
  return [make('TSTA', 0), make('TSTB', 180)];
}

// The player at LAX Final for an hour of the day, taking what is handed to them and nothing
// else: the controllers around them (and the one they relieved) keep their own traffic apart,
// and never hand over a pair about to lose separation.
test('an hour at LAX Final: computer-worked traffic keeps its separation and is handed over separated', () => {
  const r = acceptingHour({ positionId: 'SCT_LAXF', seed: 1 });
  assert.ok(r.computerPairs.length <= 12, `${r.computerPairs.length} losses between computer-worked aircraft: ${JSON.stringify(r.computerPairs.slice(0, 5))}`);
  assert.deepEqual(r.offeredInConflict, [], 'offered already bound to lose separation');
});

// The relieved controller keeps two aircraft apart on the player's frequency, out loud.
test('during the relief the relieved controller separates a converging pair, heard on the frequency', () => {
  const { s, w } = quietSeat('SCT_LAXF', { live: false });
  const [a, b] = headOn(w, 'SCT_LAXF', 12);
  let closest = Infinity;
  for (let i = 0; i < 80; i++) {
    s.run(1000);
    const d = Math.hypot((a.lat - b.lat) * 60, (a.lon - b.lon) * 60 * Math.cos(a.lat * Math.PI / 180));
    if (d < 3) closest = Math.min(closest, Math.abs(a.altFt - b.altFt));
  }
  assert.ok(closest >= 1000, `passed within 3 nm only ${Math.round(closest)} ft apart`);
  const said = s.take('transmission').filter((t) => t.speaker === 'controller' && ['TSTA', 'TSTB'].includes(t.callsign));
  assert.ok(said.some((t) => /maintain|descend|climb/.test(t.text)), JSON.stringify(said));
});

// Scoring: a loss counts against the player only on traffic they worked before it was bound for it.
for (const [name, how, scored] of [
  ['taken from the relieved controller already head-on', 'take', 0],
  ['worked by the player from the start', 'own', 1],
]) {
  test(`a loss between two aircraft ${name} ${scored ? 'is' : "isn't"} scored`, () => {
    const { s, w } = quietSeat('SCT_LAXF');
    const [a, b] = headOn(w, 'SCT_LAXF', 3.4);
    if (how === 'take') {
      a.inheritedBy = b.inheritedBy = 'computer';
      a._lossAt = b._lossAt = w.timeSec;
      let seq = 1;
      for (const ac of [a, b]) s.send({ coordinate: { seq: seq++, json: JSON.stringify({ takeAircraft: ac.callsign }) } });
      assert.deepEqual(s.take('commandResult').map((r) => r.ok), [true, true]);
    }
    s.run(10000);
    const losses = s.take('notice').filter((n) => n.kind === 'score_event' && /Separation lost/.test(JSON.parse(n.text).event.reason));
    assert.equal(losses.length, scored);
  });
}

// An arrival the player took off its approach and climbed is owed to the airspace it flies into,
// not to the tower: the tower's hand-off comes due again only once it is cleared once more.
test('SCT_LAXF: an arrival taken off its approach and climbed over the field is never due for the tower', () => {
  const { s, w } = quietSeat('SCT_LAXF');
  const a = fieldOf('KLAX');
  const rwy = a.runways.find((r) => r.ident === a.flows.arrivals[0]);
  const [lat, lon] = movePoint(rwy.threshold[0], rwy.threshold[1], norm360(rwy.hdgTrue + 180), 14);
  const ac = w.newAircraft({
    callsign: 'TST1', lat, lon, altFt: 4000, hdgDeg: rwy.hdgTrue, iasKts: 190, origin: 'KSFO', destination: 'KLAX', _arrival: true, _field: 'KLAX',
    _mode: 'heading', staRunway: rwy.ident, _plannedRunway: rwy.ident,
  });
  Object.assign(ac, { _hdgTarget: rwy.hdgTrue, _altTarget: 4000, _spdTarget: 190, ownerSectorId: 'SCT_LAXF', assignedAltFt: 4000 });
  applyInstruction(w, ac, [{ kind: 'approach', runway: rwy.ident, callsign: 'TST1' }], { dryRun: false });
  s.run(20000);
  assert.equal(ac.nextSectorId, 'LAX_TWR', 'cleared, it goes to the tower');
  applyInstruction(w, ac, [{ kind: 'altitude', feet: 7000, callsign: 'TST1' }], { dryRun: false });
  assert.equal(ac.approachRunway, '', 'the climb cancelled the approach clearance');
  let due = '';
  for (let i = 0; i < 280 && !ac.overdueSec; i++) {
    s.run(1000);
    if (ac.handoffDue && !due) due = ac.nextSectorId;
    assert.ok(!(ac.nextSectorId === 'LAX_TWR' && ac.handoffDue), `due for the tower at ${Math.round(ac.altFt)} ft without a clearance`);
  }
  assert.equal(due, 'SCT_LAXD', 'due for the departure airspace it flies into');
  assert.ok(ac.overdueSec > 0, 'it flew out of the airspace');
  assert.equal(ac.nextSectorId, 'SCT_LAXD', 'the overdue hand-off names where it is');
});

// Two aircraft hovering about 1,000 ft apart drop out of the alert and back in: one loss, not one
// per flicker; clear for longer, a new loss counts again.
test('a loss that flickers at the 1,000 ft line is scored once; a new one after a clear spell again', () => {
  const { s, w } = quietSeat('SCT_LAXF');
  const [a, b] = headOn(w, 'SCT_LAXF', 0.5);
  for (const ac of [a, b]) Object.assign(ac, { iasKts: 0, _spdTarget: 0, hdgDeg: 0, _hdgTarget: 0 });
  const losses = () => s.take('notice').filter((n) => n.kind === 'score_event' && /Separation lost/.test(JSON.parse(n.text).event.reason)).length;
  const set = (alt) => { Object.assign(b, { altFt: alt, _altTarget: alt }); s.run(4000); };
  for (const alt of [9000, 10000, 9100, 10000, 9100]) set(alt);
  assert.equal(losses(), 1, 'flickering');
  set(10000);
  s.run(40000);
  set(9100);
  assert.equal(losses(), 2, 'after 40 s clear');
});

// The position taken back at once after its engine died: its traffic is the player's from then,
// as a hand-off's is, and a loss already under way among it is not put down to them.
test('a position taken back after its engine died: a loss already under way in its traffic is not the player\'s', () => {
  const seats = { load: () => [{ positionId: 'SCT_LAXF', live: true, token: '', atMs: 1765000000000 }], save: () => {} };
  const s = session({ seats, warmupMin: 0 });
  s.hello();
  headOn(emptySky(s), 'SCT_LAXF', 0.5);
  s.run(2000);
  s.clear();
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  assert.equal(s.server.holderOf('SCT_LAXF').seat.live, true, 'back on it at once');
  s.run(6000);
  const losses = s.take('notice').filter((n) => n.kind === 'score_event' && /Separation lost/.test(JSON.parse(n.text).event.reason));
  assert.equal(losses.length, 0, JSON.stringify(losses));
});

// In trail down one final: the computer's arrival behind is slowed, and broken off when that
// can't keep the final's minimum; they never come within it.
test('two computer-worked arrivals closing down one final keep 2.5 nm or the one behind is broken off', () => {
  const { s, w } = quietSeat('SCT_SAN');
  const a = fieldOf('KLAX');
  const rwy = a.runways.find((r) => r.ident === a.flows.arrivals[0]);
  const onFinal = (cs, along, kts) => {
    const [lat, lon] = movePoint(rwy.threshold[0], rwy.threshold[1], norm360(rwy.hdgTrue + 180), along);
    const alt = a.elevFt + along * 318;
    const ac = w.newAircraft({
      callsign: cs, lat, lon, altFt: alt, hdgDeg: rwy.hdgTrue, iasKts: kts, origin: 'KSFO', destination: 'KLAX', _arrival: true, _field: 'KLAX',
      _mode: 'heading', _plannedRunway: rwy.ident,
    });
    Object.assign(ac, { _hdgTarget: rwy.hdgTrue, _altTarget: alt, _spdTarget: kts, ownerSectorId: 'SCT_LAXF' });
    applyInstruction(w, ac, [{ kind: 'approach', runway: rwy.ident, callsign: cs }], { dryRun: false });
    return ac;
  };
  const lead = onFinal('TSTL', 8, 140);
  const trail = onFinal('TSTT', 11.2, 210);
  let closest = Infinity;
  let brokenOff = false;
  let slowed = false;
  for (let i = 0; i < 240 && lead.phase === ''; i++) {
    s.run(1000);
    brokenOff ||= !trail._app;
    slowed ||= !!trail._sepKts;
    if (trail._loc) closest = Math.min(closest, Math.hypot((lead.lat - trail.lat) * 60, (lead.lon - trail.lon) * 60 * Math.cos(lead.lat * Math.PI / 180)));
  }
  assert.ok(closest >= 2.5, `down to ${closest.toFixed(2)} nm on the final`);
  assert.notEqual(lead.phase, '', 'the one ahead landed');
  assert.ok(brokenOff || slowed, 'slowed or broken off');
});
