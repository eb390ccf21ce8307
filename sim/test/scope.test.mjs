import { test } from 'node:test';
import assert from 'node:assert/strict';
import { alerts, seatMarks, focusRing } from '../src/scope.js';
import { movePoint } from '../src/geo.js';
import { runway } from '../src/dataset.js';

const base = { phase: '', iasKts: 250, vsFpm: 0, ownerSectorId: 'SCT_LAXF', approachRunway: '' };
// Two aircraft `nm` apart east-west at 33.95 N, with the given headings, altitudes and climb rates.
function pair(nm, hdgA, hdgB, altA, altB, vsA = 0, vsB = 0, ownerB = 'SCT_LAXF') {
  const [la, lo] = movePoint(33.95, -118.1, 270, nm / 2);
  const [lb, lob] = movePoint(33.95, -118.1, 90, nm / 2);
  return [
    { ...base, callsign: 'AAA1', lat: la, lon: lo, hdgDeg: hdgA, altFt: altA, vsFpm: vsA },
    { ...base, callsign: 'BBB2', lat: lb, lon: lob, hdgDeg: hdgB, altFt: altB, vsFpm: vsB, ownerSectorId: ownerB },
  ];
}

test('conflicts: now, predicted with time to go, or none', () => {
  const cases = [
    // name, traffic, expected: null = none, 0 = now, [lo, hi] = inSec range
    ['head-on, same level', pair(12, 90, 270, 7000, 7000), [45, 65]],
    ['head-on, 2,000 ft apart', pair(12, 90, 270, 7000, 9000), null],
    ['diverging', pair(12, 270, 90, 7000, 7000), null],
    ['too far to matter in two minutes', pair(60, 90, 270, 7000, 7000), null],
    ['already within 3 nm and 1,000 ft', pair(2, 0, 0, 7000, 7500), 0],
    ['one climbing into the other\'s level', pair(12, 90, 270, 5000, 7000, 1500, 0), [40, 80]],
    ['neither is the player\'s', pair(12, 90, 270, 7000, 7000).map((a) => ({ ...a, ownerSectorId: 'SCT_BUR' })), null],
  ];
  for (const [name, traffic, expected] of cases) {
    const { conflicts } = alerts(traffic, '["SCT_LAXF"]');
    if (expected === null) assert.equal(conflicts.length, 0, name);
    else {
      assert.equal(conflicts.length, 1, name);
      if (expected === 0) assert.equal(conflicts[0].inSec, undefined, name);
      else assert.ok(conflicts[0].inSec >= expected[0] && conflicts[0].inSec <= expected[1], `${name}: ${conflicts[0].inSec}`);
    }
  }
});

// An arrival `nm` out on the final of a KLAX runway, on the glide path, cleared for it.
function onFinal(callsign, ident, nm, fields = {}) {
  const r = runway('KLAX', ident);
  const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, nm);
  return { ...base, callsign, lat, lon, hdgDeg: r.hdgTrue, altFt: 125 + nm * 318, iasKts: 170, vsFpm: -900, destination: 'KLAX', approachRunway: ident, ...fields };
}

test('conflicts on finals and near a field: parallels apart, in trail at 2.5 nm, the tower area left to the tower', () => {
  const cases = [
    // name, traffic, expected: null = none, 0 = now
    ['side by side on parallel finals', [onFinal('AAA1', '24R', 9), onFinal('BBB2', '25L', 9)], null],
    ['2.8 nm in trail on one final', [onFinal('AAA1', '24R', 9), onFinal('BBB2', '24R', 11.8, { altFt: 125 + 9 * 318 + 800 })], null],
    ['2 nm in trail on one final', [onFinal('AAA1', '24R', 9), onFinal('BBB2', '24R', 11, { altFt: 125 + 9 * 318 + 500 })], 0],
    ['cleared but not yet on the final', [onFinal('AAA1', '24R', 9), onFinal('BBB2', '25L', 9, { hdgDeg: 173 })], 0],
    ['parallel finals at different fields are not parallels', [onFinal('AAA1', '24R', 9), onFinal('BBB2', '25L', 9, { destination: 'KLAS' })], 0],
    ['low over the field', [onFinal('AAA1', '24R', 2), onFinal('BBB2', '25L', 2.3, { hdgDeg: 200, approachRunway: '' })], null],
  ];
  for (const [name, traffic, expected] of cases) {
    const now = alerts(traffic, '["SCT_LAXF"]').conflicts.filter((c) => c.inSec === undefined);
    if (expected === null) assert.equal(now.length, 0, name);
    else assert.equal(now.length, 1, name);
  }
});

test('low-altitude warnings only away from the fields and off the approach', () => {
  const low = { ...base, callsign: 'LOW1', lat: 33.6, lon: -117.7, hdgDeg: 90, altFt: 1200 };
  assert.deepEqual(alerts([low], '["SCT_LAXF"]').msaw, ['LOW1']);
  assert.deepEqual(alerts([{ ...low, approachRunway: '24R' }], '["SCT_LAXF"]').msaw, []);
  assert.deepEqual(alerts([{ ...low, lat: 33.95, lon: -118.35 }], '["SCT_LAXF"]').msaw, [], 'near LAX');
  assert.deepEqual(alerts([low], '["SCT_SAN"]').msaw, [], 'not the player\'s');
  assert.deepEqual(alerts([low], 'garbage'), { conflicts: [], msaw: [] });
});

test('seat marks and focus ring', () => {
  const marks = seatMarks('["SCT_LAXF"]', JSON.stringify([
    { id: 'SCT_LAXF', label: 'SoCal Approach LAX Final', freq: '124.500', sectorIds: ['SCT_LAXF'] },
    { id: 'SCT_LAXD', label: 'SoCal Departure LAX West', freq: '125.200', sectorIds: ['SCT_LAXD'] },
    { id: 'GONE', label: 'Nowhere', freq: '', sectorIds: ['NOPE'] },
  ]));
  assert.deepEqual(marks.labels.map((l) => [l.text, l.mine]), [['SoCal Approach LAX Final', true], ['SoCal Departure LAX West', false]]);
  assert.ok(marks.volumes.length > 0);
  for (const v of marks.volumes) assert.equal(v.inner.length, v.pts.length);
  assert.deepEqual(seatMarks('[]', '[]'), { labels: [], volumes: [] });
  const ring = focusRing('["SCT_LAXF"]');
  assert.ok(ring.radiusNm > 10 && ring.radiusNm < 20);
  assert.equal(focusRing('["NOPE"]'), null);
});
