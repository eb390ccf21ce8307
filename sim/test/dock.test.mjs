// The "dock" answer's inbound flag: the dock reads it as "arrival" where the catalogue lists no
// fields (a centre seat), so it must mean an aircraft flying to a field of the simulation that
// is already nearer it than its origin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dock, chipText, surfaceDock } from '../src/dock.js';
import { airport } from '../src/dataset.js';

const plane = (fields) => ({
  callsign: 'TST1', type: 'B738', phase: '', lat: 34.5, lon: -117.0, altFt: 24000, vsFpm: 0,
  origin: 'KLAS', destination: 'KLAX', handoffState: '', handoffTo: '', procedureLabel: '', approachRunway: '', ...fields,
});

const inbound = (fields, seat = { sectorIds: ['ZLA_CTR'] }) => {
  const mirror = { seat, aircraft: [plane(fields)] };
  return JSON.parse(JSON.stringify(dock('TST1', '{}', mirror))).inbound;
};

test('inbound: airborne, bound for a simulated field, nearer it than the origin', () => {
  const cases = [
    ['Las Vegas to Los Angeles, past halfway', { lat: 34.3, lon: -117.6 }, true],
    ['Las Vegas to Los Angeles, just out of Las Vegas', { lat: 35.9, lon: -115.4 }, false],
    ['from a field outside the simulation', { origin: 'KDFW', lat: 35.9, lon: -115.4 }, true],
    ['from nowhere given', { origin: '', lat: 35.9, lon: -115.4 }, true],
    ['bound for a field outside the simulation', { destination: 'KSFO', lat: 34.0, lon: -118.3 }, false],
    ['no destination', { destination: '' }, false],
    ['still on the ground at its destination', { phase: 'landed', lat: 33.94, lon: -118.40 }, false],
    ['Los Angeles to San Diego, leaving Los Angeles', { origin: 'KLAX', destination: 'KSAN', lat: 33.8, lon: -118.3 }, false],
  ];
  for (const [name, fields, expected] of cases) assert.equal(inbound(fields), expected, name);
});

test('inbound no longer means offered to me', () => {
  const seat = { sectorIds: ['SCT_LAXF'] };
  assert.equal(inbound({ handoffState: 'offered', handoffTo: 'SCT_LAXF', lat: 35.9, lon: -115.4 }, seat), false);
  assert.equal(inbound({ handoffState: '', lat: 34.1, lon: -118.0 }, seat), true);
});

test('a training step\'s coach moves come first; malformed ones are left out', () => {
  const mirror = { seat: { sectorIds: ['SCT_LAXF'] }, aircraft: [plane({ lat: 33.98, lon: -118.2, altFt: 9000 })] };
  const coach = [{ kind: 'approach', label: 'Clear the approach', why: 'The step', item: { kind: 'approach', runway: '24R', type: 'ILS' } }, { label: 'no kind' }, 3];
  const moves = dock('TST1', JSON.stringify({ coach }), mirror).moves;
  assert.equal(moves[0].label, 'Clear the approach');
  assert.ok(moves.length > 1, 'its own moves follow');
  assert.ok(moves.every((m) => typeof m.kind === 'string'));
  assert.equal(dock('TST1', JSON.stringify({ coach: 'x' }), mirror).moves[0].label === 'Clear the approach', false);
});

test('the approach descent is offered until the aircraft has been given that level or lower', () => {
  const near = { lat: 33.98, lon: -118.2, altFt: 8000 };
  const descent = (fields) => dock('TST1', '{}', { seat: { sectorIds: ['SCT_LAXF'] }, aircraft: [plane({ ...near, ...fields })] })
    .moves.filter((m) => m.kind === 'altitude').map((m) => m.label);
  const cases = [
    ['no altitude given yet', { assignedAltFt: 0 }, ['Descend to 3,000']],
    ['told to stay high', { assignedAltFt: 7000 }, ['Descend to 3,000']],
    ['already cleared to 3,000, still descending', { assignedAltFt: 3000 }, []],
    ['cleared lower still', { assignedAltFt: 2000 }, []],
  ];
  for (const [name, fields, expected] of cases) assert.deepEqual(descent(fields), expected, name);
});

// The dock's chips name every staged move in words, ground and tower moves too (never the
// move's internal kind).
test('chips for surface moves', () => {
  const cases = [
    [{ kind: 'pushback' }, 'Push back'],
    [{ kind: 'taxi' }, 'Taxi'],
    [{ kind: 'taxi', runway: '25R' }, 'Taxi 25R'],
    [{ kind: 'holdPosition' }, 'Hold position'],
    [{ kind: 'crossRunway', runway: '06L' }, 'Cross 06L'],
    [{ kind: 'lineUp' }, 'Line up'],
    [{ kind: 'lineUp', runway: '27' }, 'Line up 27'],
    [{ kind: 'takeoff', runway: '27' }, 'Take-off 27'],
    [{ kind: 'land', runway: '24R' }, 'Land 24R'],
  ];
  for (const [move, chip] of cases) assert.equal(chipText(move), chip, JSON.stringify(move));
});

// The staged line's wind is the wind the clearance goes out with.
test('a staged take-off or landing clearance names the field\'s wind', () => {
  const cases = [
    ['departure at San Diego', { phase: 'taxi', lat: 32.733, lon: -117.19, altFt: 0, origin: 'KSAN', destination: 'KJFK', runway: '27' }, { kind: 'takeoff' }, 'KSAN'],
    ['arrival at Los Angeles', { lat: 33.95, lon: -118.3, altFt: 2000, origin: 'KSFO', destination: 'KLAX', approachRunway: '24R' }, { kind: 'land' }, 'KLAX'],
    ['on the ground at Las Vegas, its destination', { phase: 'taxi', lat: 36.08, lon: -115.15, altFt: 0, origin: 'KLAX', destination: 'KLAS', runway: '26L' }, { kind: 'takeoff' }, 'KLAS'],
  ];
  for (const [name, fields, move, icao] of cases) {
    const mirror = { seat: { sectorIds: [] }, aircraft: [plane(fields)] };
    const d = dock('TST1', JSON.stringify({ staged: [move] }), mirror);
    // As the header shows it: magnetic, to the nearest ten degrees, with any gusts.
    const a = airport(icao);
    const dir = String(Math.round((a.wind.fromDeg - a.magvar) / 10) * 10).padStart(3, '0');
    const gust = a.wind.gustKts > a.wind.kts ? ` gusts ${a.wind.gustKts}` : '';
    assert.match(d.spoken, new RegExp(`wind ${dir} at ${a.wind.kts}${gust},`), name);
  }
});

test('the approach offered is the runway the arrival expects, when that runway is in use', () => {
  const near = { lat: 33.98, lon: -118.2, altFt: 8000 };
  const offered = (fields) => dock('TST1', '{}', { seat: { sectorIds: ['SCT_LAXF'] }, aircraft: [plane({ ...near, ...fields })] })
    .moves.filter((m) => m.kind === 'approach').map((m) => m.item.runway);
  const cases = [
    ['nothing expected', { staRunway: '' }, ['24R']],
    ['expects 25L', { staRunway: '25L' }, ['25L']],
    ['expects a runway not in use', { staRunway: '7R' }, ['24R']],
  ];
  for (const [name, fields, expected] of cases) assert.deepEqual(offered(fields), expected, name);
});

// The surface line's check mark says what is in effect now, and its staged mark what the dock
// holds: a finished push-back and a taxi not yet given are neither.
test('the surface line marks what is in effect and what is staged', () => {
  const stand = { lat: 33.942, lon: -118.405, altFt: 0, origin: 'KLAX', destination: 'KSFO', runway: '24L' };
  const final = { lat: 33.95, lon: -118.3, altFt: 2000, origin: 'KSFO', destination: 'KLAX', approachRunway: '24R' };
  const taxiingIn = { lat: 33.944, lon: -118.41, altFt: 0, origin: 'KSFO', destination: 'KLAX', runway: '', phase: 'taxi', phaseLabel: 'Taxi to stand' };
  const cases = [
    ['pushing back', { ...stand, phase: 'pushback', stopReason: '' }, [], 'tower', [['Pushing back', 'cur']]],
    ['pushed back, waiting for its taxi', { ...stand, phase: 'pushback', stopReason: 'ready to taxi' }, [], 'ground',
      [['Taxi 24L', 'go'], ['Taxi 25R', '']]],
    ['a taxi staged', { ...stand, phase: 'pushback', stopReason: 'ready to taxi' }, [{ kind: 'taxi', runway: '25R' }], 'ground',
      [['Taxi 24L', 'go'], ['Taxi 25R', 'staged']]],
    ['on final, not cleared', { ...final, phaseLabel: 'ILS 24R' }, [], 'tower', [['Cleared to land 24R', 'go']]],
    ['on final, cleared to land', { ...final, phaseLabel: 'ILS 24R, cleared to land' }, [], 'tower', [['Cleared to land 24R', 'go cur']]],
    // An aircraft taxiing on its own that calls ground is answered with its taxi again.
    ['an arrival taxiing in calls ground', { ...taxiingIn }, [], 'ground', [['Taxi to stand', 'go'], ['Hold position', '']], true],
    ['an arrival taxiing in, answered', { ...taxiingIn }, [], 'ground', [['Taxi to stand', ''], ['Hold position', '']]],
    ['a departure taxiing out calls ground', { ...stand, phase: 'taxi', phaseLabel: 'Taxi to 24L' }, [], 'ground',
      [['Taxi 24L', 'go'], ['Hold position', '']], true],
    ['an arrival taxiing in, at the tower', { ...taxiingIn }, [], 'tower', [['Hold position', '']], true],
  ];
  const marks = (i) => ['go', 'cur', 'staged'].filter((k) => i[k] === true).join(' ');
  for (const [name, fields, staged, kind, expected, checkedIn = false] of cases) {
    const line = surfaceDock('TST1', 'KLAX', JSON.stringify({ kind, staged, releaseNeeded: false, checkedIn }), { aircraft: [plane(fields)] });
    const shown = line.items.filter((i) => !i.slot).map((i) => [i.text, marks(i)]);
    assert.deepEqual(shown, expected, name);
  }
});

// The coach card asked for a line-up while the surface line suggested the take-off.
test('a training step\'s move is the surface line\'s suggested one', () => {
  const holding = { lat: 33.95, lon: -118.40, altFt: 125, origin: 'KLAX', destination: 'KSFO', runway: '24L', phase: 'taxi', phaseLabel: 'Holding short 24L' };
  const cases = [
    ['no training step: the take-off', [], { 'Line up and wait 24L': '', 'Cleared for take-off 24L': 'go' }],
    ['the step lines it up', [{ kind: 'lineUp', label: 'Line up', item: { kind: 'lineUp' } }], { 'Line up and wait 24L': 'go', 'Cleared for take-off 24L': '' }],
    ['the step clears it', [{ kind: 'takeoff', label: 'Cleared for take-off', item: { kind: 'takeoff' } }], { 'Line up and wait 24L': '', 'Cleared for take-off 24L': 'go' }],
    ['a step for a move the line has not', [{ kind: 'requestRelease', label: 'Ask for a release' }], { 'Line up and wait 24L': '', 'Cleared for take-off 24L': '' }],
  ];
  for (const [name, coach, expected] of cases) {
    const line = surfaceDock('TST1', 'KLAX', JSON.stringify({ kind: 'tower', staged: [], releaseNeeded: false, coach }), { aircraft: [plane(holding)] });
    const shown = Object.fromEntries(line.items.filter((i) => !i.slot).map((i) => [i.text, i.go === true ? 'go' : '']));
    assert.deepEqual(shown, expected, name);
  }
});

test('the staged line of a cleared arrival is the line that is sent, cancellation and all', async () => {
  const { World } = await import('../src/world.js');
  const { applyInstruction } = await import('../src/instructions.js');
  const rows = [
    // name, aircraft fields, staged
    ['an altitude before the final', { altFt: 6000, assignedAltFt: 6000, phaseLabel: '' }, [{ kind: 'altitude', feet: 5000 }]],
    ['an altitude on the localizer', { altFt: 2400, assignedAltFt: 0, phaseLabel: 'ILS 24R' }, [{ kind: 'altitude', feet: 3000 }]],
    ['a vector on the localizer', { altFt: 2400, assignedAltFt: 0, phaseLabel: 'ILS 24R' }, [{ kind: 'heading', degrees: 270, turn: 'right' }]],
    ['a speed keeps the approach', { altFt: 6000, assignedAltFt: 6000, phaseLabel: '' }, [{ kind: 'speed', knots: 180 }]],
  ];
  for (const [name, fields, staged] of rows) {
    const w = new World({ seed: 5, generate: false, startMinuteOfDay: 720 });
    w.playerSectors = new Set(['SCT_LAXF']);
    const ac = w.newAircraft({ callsign: 'AAL183', type: 'A321', lat: 33.99, lon: -118.1, hdgDeg: 263, iasKts: 180, origin: 'KDFW', destination: 'KLAX', _arrival: true, _field: 'KLAX', _mode: 'heading', ownerSectorId: 'SCT_LAXF', ...fields });
    Object.assign(ac, { _hdgTarget: 263, _altTarget: ac.altFt, _spdTarget: 180 });
    w.clearApproach(ac, '24R');
    if (fields.phaseLabel) { ac._loc = true; ac.phaseLabel = fields.phaseLabel; }
    const d = dock('AAL183', JSON.stringify({ staged }), { seat: { sectorIds: ['SCT_LAXF'] }, aircraft: [w.snapshotAircraft(ac)] });
    assert.equal(d.approachCleared, '24R', name);
    const sent = applyInstruction(w, ac, staged.map((i) => ({ ...i, callsign: 'AAL183' })), { dryRun: false });
    assert.equal(d.spoken, sent.controller, name);
    assert.equal(/approach clearance cancelled/.test(d.spoken), staged[0].kind !== 'speed', name);
    assert.equal(d.chips[0].endsWith('cancels approach'), staged[0].kind !== 'speed', name);
  }
});

test('a staged hand-off names the controller as the line sent does, whatever short name the app passed', async () => {
  const { session } = await import('./helpers.mjs');
  const s = session({ warmupMin: 0 });
  s.seated('SCT_LAXF');
  const w = s.server.world;
  w.generate = false;
  for (const a of w.aircraft) a._remove = true;
  w.step(0.5);
  const ac = w.newAircraft({ callsign: 'QFA2584', type: 'A359', lat: 33.99, lon: -118.2, altFt: 3000, hdgDeg: 263, iasKts: 180, origin: 'KMSP', destination: 'KLAX', _arrival: true, _field: 'KLAX', _mode: 'heading', ownerSectorId: 'SCT_LAXF', _plannedRunway: '24R' });
  Object.assign(ac, { _hdgTarget: 263, _altTarget: 3000, _spdTarget: 180 });
  w.clearApproach(ac, '24R');
  const ho = (seq) => s.send({ command: { seq, json: JSON.stringify([{ kind: 'handoff', to: 'next', callsign: 'QFA2584' }]) } });
  s.run(2000);
  ho(1);
  s.run(10000);
  assert.equal(ac.handoffState, 'accepted');
  const d = dock('QFA2584', JSON.stringify({ staged: [{ kind: 'handoff', to: 'next' }], next: { name: 'LA Tower', freq: '133.900' } }), { seat: { sectorIds: ['SCT_LAXF'] }, aircraft: [w.snapshotAircraft(ac)] });
  s.clear();
  ho(2);
  s.run(1000);
  const line = s.take('transmission').find((t) => t.speaker === 'controller');
  assert.equal(d.spoken, line.text);
});

test('a tower seat\'s hand-off control stands where a hand-off can go', () => {
  const near = { lat: 33.94, lon: -118.30, altFt: 1500, origin: 'KSFO', destination: 'KLAX', ownerSectorId: 'LAX_TWR', nextSectorId: '' };
  const slots = (fields, kind = 'tower') => surfaceDock('TST1', 'KLAX', JSON.stringify({ kind, staged: [], releaseNeeded: false }),
    { aircraft: [plane({ ...near, ...fields })] }).items.filter((i) => i.slot === 'handoff').length;
  const cases = [
    ['on its approach, nobody next: it lands here', { approachRunway: '24R', phaseLabel: 'ILS 24R' }, 0],
    ['cleared to land', { approachRunway: '24R', phaseLabel: 'ILS 24R, cleared to land' }, 0],
    ['on its approach with a controller named next', { approachRunway: '24R', nextSectorId: 'SCT_LAXF' }, 1],
    ['offered on already', { approachRunway: '24R', handoffState: 'offered', handoffTo: 'SCT_LAXD' }, 1],
    ['gone round, departure named next', { approachRunway: '', phaseLabel: 'Go-around', nextSectorId: 'SCT_LAXD' }, 1],
    ['a departure climbing out', { origin: 'KLAX', destination: 'KSFO', altFt: 3000, nextSectorId: 'SCT_LAXD' }, 1],
    ['a departure climbing out, nobody named yet', { origin: 'KLAX', destination: 'KSFO', altFt: 3000 }, 0],
    ['landed: to ground', { phase: 'landed', approachRunway: '', altFt: 125, nextSectorId: 'LAX_GND' }, 1],
  ];
  for (const [name, fields, expected] of cases) assert.equal(slots(fields), expected, name);
});
