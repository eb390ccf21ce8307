import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeCore } from '../src/core.js';
import { encodeFrame } from '../src/framing.js';
import { airport, runway } from '../src/dataset.js';
import { movePoint } from '../src/geo.js';

const native = () => ({ now: () => 0, post() {}, progress() {} });

// A core whose mirror learned `aircraft` from a snapshot passed through, as on a socket endpoint.
function coreSeeing(aircraft) {
  const { core } = makeCore(native());
  core.decodeServer(encodeFrame(JSON.stringify({ snapshot: { worldTimeSec: 1, airports: [], aircraft } })));
  return core;
}

const arrival = { callsign: 'AAL1960', phase: '', lat: 34.1, lon: -117.5, altFt: 12000, origin: 'KDFW', destination: 'KLAX', procedureLabel: 'ANJLL4', staRunway: '25L', approachRunway: '' };
const departure = { callsign: 'UAL512', phase: '', lat: 33.9, lon: -118.6, altFt: 6000, origin: 'KLAX', destination: 'KSFO', procedureLabel: 'LAXX1' };
const titles = (text) => JSON.parse(text).map((o) => o.title);

test('a selected arrival brings its arrival procedure and its final; ticks come first and nothing twice', () => {
  const core = coreSeeing([arrival, departure]);
  assert.deepEqual(titles(core.overlays('[]', 'AAL1960', 'null')), ['LAX ANJLL4', 'LAX ILS 25L']);
  assert.deepEqual(titles(core.overlays('["KLAX:approach:25L","KLAX:sid:DOTSS2"]', 'AAL1960', 'null')), ['LAX ILS 25L', 'LAX DOTSS2', 'LAX ANJLL4'],
    'the ticked final is not drawn a second time');
  // A departure's procedure is a departure of its origin.
  const sid = JSON.parse(core.overlays('[]', 'UAL512', 'null'));
  assert.deepEqual(sid.map((o) => [o.kind, o.title]), [['SID', 'LAX LAXX1']]);
  assert.deepEqual(sid[0].dash, [6, 4]);
  // Unknown callsigns and empty selections add nothing.
  assert.equal(core.overlays('[]', 'NOBODY', 'null'), '[]');
  assert.equal(core.overlays('[]', '', 'null'), '[]');
});

test('labels carry the altitude window, the speed as a note, and a strong final approach fix', () => {
  const core = coreSeeing([arrival]);
  const [star, final] = JSON.parse(core.overlays('[]', 'AAL1960', 'null'));
  const glesn = star.labels.find((l) => l.name === 'GLESN');
  assert.deepEqual(glesn, { at: glesn.at, name: 'GLESN', strong: false, alt: '24000+ 30000-', note: '280 KT' });
  const plain = star.labels.find((l) => l.name === 'SLLRS');
  assert.ok(!('alt' in plain) && !('note' in plain), 'no restriction: no members');
  assert.deepEqual(final.labels.map((l) => [l.name, l.strong]), [['QELMO', false], ['QEDRA', true]]);
  const threshold = JSON.parse(core.towerFinal('KLAX')).runways.find((r) => r.ident === '25L').threshold;
  assert.deepEqual(final.lines[0].at(-1), threshold, 'the final ends at the threshold');
  for (const o of [star, final])
    for (const l of o.labels) assert.ok(Array.isArray(l.at) && l.at.length === 2 && typeof l.name === 'string' && typeof l.strong === 'boolean');
});

test('an approach looked at is drawn at the selected aircraft’s field, else at a ticked chart’s field', () => {
  const core = coreSeeing([arrival]);
  const look = (runway, type) => JSON.stringify({ runway, type });
  assert.deepEqual(titles(core.overlays('[]', 'AAL1960', look('24R', 'RNAV'))), ['LAX ANJLL4', 'LAX ILS 25L', 'LAX RNAV 24R']);
  assert.deepEqual(titles(core.overlays('["KSAN:approach:27"]', '', look('27', 'ILS'))), ['SAN ILS 27'], 'the same runway once');
  assert.deepEqual(titles(core.overlays('["KLAX:star:ANJLL4"]', '', look('24R', 'ILS'))), ['LAX ANJLL4', 'LAX ILS 24R']);
  assert.deepEqual(titles(core.overlays('["KLAX:star:ANJLL4"]', '', look('99', 'ILS'))), ['LAX ANJLL4'], 'no such runway');
  assert.deepEqual(titles(core.overlays('["KLAX:star:ANJLL4"]', '', 'not json')), ['LAX ANJLL4']);
});

test('the final-approach picture lists arrivals and the departures rolling or climbing out close in', () => {
  const near = (dx) => [33.9425, -118.408 + dx];
  const ac = (callsign, phase, origin, destination, [lat, lon]) => ({ callsign, phase, origin, destination, lat, lon, altFt: 1500, ownerSectorId: 'SCT_LAXF' });
  const core = coreSeeing([
    { ...ac('ARR1', '', 'KSFO', 'KLAX', near(0.1)), approachRunway: '25L', phaseLabel: 'ILS 25L' },
    ac('ROLL', 'takeoff', 'KLAX', 'KSFO', near(0)),
    ac('CLMB', '', 'KLAX', 'KSFO', near(-0.1)),
    ac('FAR', '', 'KLAX', 'KSFO', near(-0.3)),
    ac('TAXI', 'taxi', 'KLAX', 'KSFO', near(0)),
    ac('BUR1', '', 'KBUR', 'KSFO', near(-0.1)),
  ]);
  for (const field of ['KLAX', 'LAX_TWR']) {
    const final = JSON.parse(core.towerFinal(field));
    assert.equal(final.icao, 'KLAX');
    assert.deepEqual(final.traffic.map((t) => [t.callsign, t.arrival, t.clearedToLand]),
      [['ROLL', false, false], ['CLMB', false, false], ['ARR1', true, true]], field);
    assert.ok(final.traffic.every((t) => t.nmOut <= 10));
  }
  assert.equal(core.towerFinal('KXXX'), undefined);
});

test('the final-approach picture shows a landing clearance only on the final and while the aircraft can still land', () => {
  const r = runway('KLAS', '26L');
  const elev = airport('KLAS').elevFt;
  // [why, miles out on the 26L final, altitude, knots, phase label, owner, expected clearedToLand]
  const cases = [
    ['the approach\'s, established, on the path', 4, elev + 4 * 318, 160, 'ILS 26L', 'L30', true],
    ['the player\'s, cleared, on the path', 2, elev + 2 * 318, 145, 'ILS 26L, cleared to land', 'LAS_TWR', true],
    ['the player\'s, not yet cleared', 2, elev + 2 * 318, 145, 'ILS 26L', 'LAS_TWR', false],
    ['the approach\'s, passing the field on its way round', 1.4, 8000, 250, '', 'L30', false],
    ['cleared, but 8,000 ft on a short final', 1.4, 8000, 250, 'ILS 26L, cleared to land', 'LAS_TWR', false],
    ['the approach\'s, established at 8,000 ft 3 nm out', 3, 8000, 180, 'ILS 26L', 'L30', false],
    ['cleared, on the path but 250 kt at 2.5 nm', 2.5, elev + 2.5 * 318, 250, 'ILS 26L, cleared to land', 'LAS_TWR', false],
    ['cleared, a little high and fast at 8 nm: settles in time', 8, elev + 8 * 318 + 800, 220, 'ILS 26L, cleared to land', 'LAS_TWR', true],
  ];
  for (const [why, out, altFt, iasKts, phaseLabel, ownerSectorId, expected] of cases) {
    const { core } = makeCore(native());
    const feed = (msg) => core.decodeServer(encodeFrame(JSON.stringify(msg)));
    feed({ seat: { sectorIds: ['LAS_TWR'], reliefUntilSec: 0, vfrTraffic: true } });
    const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, out);
    const ac = { callsign: 'ARR1', phase: '', lat, lon, altFt, iasKts, origin: 'KDEN', destination: 'KLAS', approachRunway: phaseLabel ? '26L' : '', staRunway: '26L', phaseLabel, ownerSectorId };
    feed({ snapshot: { worldTimeSec: 1, airports: [], aircraft: [ac] } });
    const [t] = JSON.parse(core.towerFinal('LAS_TWR')).traffic;
    assert.equal(t.clearedToLand, expected, why);
    assert.equal(t.nmOut, out, `${why}: miles from the threshold`);
  }
});

test('the final-approach picture measures each aircraft from its runway', () => {
  const a = airport('KLAS');
  const r26l = runway('KLAS', '26L');
  const r01r = runway('KLAS', '01R');
  const end01r = movePoint(r01r.threshold[0], r01r.threshold[1], r01r.hdgTrue, r01r.lengthFt / 6076.12);
  const at = ([lat, lon]) => ({ lat, lon });
  const cases = [
    // [why, aircraft, expected nmOut]
    ['an arrival 5 nm out on its final', { phase: '', destination: 'KLAS', origin: 'KDEN', approachRunway: '26L', ...at(movePoint(r26l.threshold[0], r26l.threshold[1], r26l.hdgTrue + 180, 5)) }, 5],
    ['a departure 3 nm past the far end of its runway', { phase: '', destination: 'KDEN', origin: 'KLAS', runway: '01R', ...at(movePoint(end01r[0], end01r[1], r01r.hdgTrue, 3)) }, 3],
    ['a departure rolling on its runway', { phase: 'takeoff', destination: 'KDEN', origin: 'KLAS', runway: '01R', ...at(movePoint(r01r.threshold[0], r01r.threshold[1], r01r.hdgTrue, 0.3)) }, 0],
    ['an arrival straight over the field, off any final', { phase: '', destination: 'KLAS', origin: 'KDEN', approachRunway: '', ...at([a.lat, a.lon]) }, null],
  ];
  for (const [why, ac, expected] of cases) {
    const [t] = JSON.parse(coreSeeing([{ callsign: 'AC1', altFt: 5000, iasKts: 180, ...ac }]).towerFinal('KLAS')).traffic;
    // Over the field it is near some runway's pavement: well under the miles to the reference point.
    if (expected === null) assert.ok(t.nmOut < 0.6, `${why}: ${t.nmOut}`);
    else assert.equal(t.nmOut, expected, why);
  }
});

test('the final-approach picture lists the runways landed on first, then the rest', () => {
  const core = coreSeeing([]);
  const cases = [
    ['KSAN', ['27', '09']],
    ['KLAX', ['24R', '25L', '06L', '06R', '24L', '07L', '25R', '07R']],
    ['KBUR', ['08', '26', '15', '33']],
    ['LAS_TWR', ['26R', '26L', '01L', '19R', '01R', '19L', '08L', '08R']],
  ];
  for (const [field, idents] of cases) {
    assert.deepEqual(JSON.parse(core.towerFinal(field)).runways.map((r) => r.ident), idents, field);
  }
});
