import { test } from 'node:test';
import assert from 'node:assert/strict';
import { surfaceMap, surfaceLayout, surfaceFrame, taxiRoute, taxiPlan } from '../src/surface.js';

// Runway ends as published (thresholds, true headings, lengths); widths where known.
const end = (ident, lat, lon, hdgTrue, lengthFt, widthFt = null) => ({ ident, lat, lon, hdgTrue, lengthFt, widthFt, displacedFt: null });
const AIRPORTS = {
  KLAX: { icao: 'KLAX', lat: 33.942536, lon: -118.408075, elevFt: 128, magvar: 12,
    flows: { arrivals: ['24R', '25L'], departures: ['24L', '25R'] },
    runways: [end('6L', 33.949167, -118.431167, 82.9, 8894), end('24R', 33.952167, -118.402, 262.9, 8894),
      end('6R', 33.946833, -118.434667, 82.9, 10876), end('24L', 33.9505, -118.399, 262.9, 10876),
      end('7L', 33.9355, -118.422, 82.9, 12860), end('25R', 33.939833, -118.379833, 263.0, 12860),
      end('7R', 33.933667, -118.419, 83.1, 11078), end('25L', 33.937333, -118.382667, 263.1, 11078)] },
  KSAN: { icao: 'KSAN', lat: 32.734, lon: -117.19, elevFt: 17, magvar: 11,
    runways: [end('09', 32.7370986938, -117.2040023804, 106.1, 9384, 200), end('27', 32.7299995422, -117.1750030518, 286.1, 9384, 200)] },
  KLAS: { icao: 'KLAS', lat: 36.080056, lon: -115.15225, elevFt: 2181, magvar: 11,
    runways: [end('1L', 36.0753, -115.17, 24.9, 8983), end('19R', 36.0977, -115.158, 204.9, 8983),
      end('1R', 36.074167, -115.1675, 24.9, 9790), end('19L', 36.0985, -115.1535, 204.9, 9790),
      end('8L', 36.076333, -115.171333, 90, 14448), end('26R', 36.076333, -115.121, 270, 14448),
      end('8R', 36.0736, -115.161, 90, 10517), end('26L', 36.0737, -115.126, 270, 10517)] },
  KBUR: { icao: 'KBUR', lat: 34.202834, lon: -118.35805, elevFt: 778, magvar: 12,
    runways: [end('08', 34.19789886, -118.3690033, 90.9, 5802, 150), end('26', 34.19760132, -118.3499985, 270.9, 5802, 150),
      end('15', 34.2122993469, -118.3600006, 167.1, 6886, 150), end('33', 34.193901062, -118.3550034, 347.1, 6886, 150)] },
};

// The program's strict decoder: every key present with its JSON type; positions are number arrays.
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const isPos = (v) => Array.isArray(v) && v.length === 2 && v.every(isNum);
function checkSurfaceMap(m, icao) {
  const keys = ['icao', 'center', 'aprons', 'hangars', 'terminals', 'taxiways', 'taxilanes', 'standLines',
    'runways', 'holdBars', 'spots', 'stands', 'labels'];
  assert.deepEqual(Object.keys(m).sort(), [...keys].sort());
  assert.equal(m.icao, icao);
  assert.ok(isPos(m.center));
  for (const k of ['aprons', 'hangars', 'terminals']) {
    assert.ok(Array.isArray(m[k]), k);
    for (const poly of m[k]) { assert.ok(poly.length >= 3, `${k} polygon`); poly.forEach((p) => assert.ok(isPos(p), k)); }
  }
  for (const k of ['taxiways', 'taxilanes', 'standLines']) {
    assert.ok(Array.isArray(m[k]) && m[k].length > 0, k);
    for (const s of m[k]) assert.ok(Array.isArray(s) && s.length === 4 && s.every(isNum), `${k} segment`);
  }
  for (const r of m.runways) {
    assert.equal(typeof r.ref, 'string');
    assert.ok(Array.isArray(r.ends) && r.ends.length === 2 && r.ends.every((e) => typeof e === 'string'));
    assert.ok(isPos(r.a) && isPos(r.b) && isNum(r.widthFt));
  }
  for (const h of m.holdBars) { assert.ok(isPos(h.at) && isPos(h.toward)); }
  for (const k of ['spots', 'stands']) for (const n of m[k]) { assert.equal(typeof n.ref, 'string'); assert.ok(isPos(n.at)); }
  for (const l of m.labels) {
    assert.equal(typeof l.name, 'string'); assert.equal(typeof l.tier, 'string');
    assert.ok(isPos(l.at)); assert.equal(typeof l.primary, 'boolean');
  }
  // Round trip through JSON text, as the core answers it.
  assert.deepEqual(JSON.parse(JSON.stringify(m)), m);
}

const FT_PER_DEG = 60 * 6076.12;
function ftBetween(a, b) {
  const k = Math.cos(((a[0] + b[0]) / 2) * Math.PI / 180);
  return Math.hypot((b[0] - a[0]) * FT_PER_DEG, (b[1] - a[1]) * FT_PER_DEG * k);
}
// Distance in feet from p to the segment a-b (flat, near the airport).
function ftToSegment(p, a, b) {
  const k = Math.cos(p[0] * Math.PI / 180);
  const P = [0, 0];
  const A = [(a[1] - p[1]) * k * FT_PER_DEG, (a[0] - p[0]) * FT_PER_DEG];
  const B = [(b[1] - p[1]) * k * FT_PER_DEG, (b[0] - p[0]) * FT_PER_DEG];
  const ab = [B[0] - A[0], B[1] - A[1]];
  const t = Math.max(0, Math.min(1, ((P[0] - A[0]) * ab[0] + (P[1] - A[1]) * ab[1]) / (ab[0] ** 2 + ab[1] ** 2)));
  return Math.hypot(A[0] + ab[0] * t, A[1] + ab[1] * t);
}
function segmentsCross(p1, p2, q1, q2) {
  const o = (a, b, c) => Math.sign((b[1] - a[1]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[1] - a[1]));
  return o(p1, p2, q1) * o(p1, p2, q2) < 0 && o(q1, q2, p1) * o(q1, q2, p2) < 0;
}

test('every field gets a surface the strict decoder accepts', () => {
  for (const [icao, apt] of Object.entries(AIRPORTS)) {
    const m = surfaceMap(apt);
    checkSurfaceMap(m, icao);
    assert.equal(m.runways.length, apt.runways.length / 2, icao);
    assert.ok(m.stands.length >= 8, `${icao} has stands`);
    assert.ok(m.labels.some((l) => l.tier === 'spine'), `${icao} has a main taxiway label`);
    assert.equal(new Set(m.stands.map((s) => s.ref)).size, m.stands.length, `${icao} stand names are unique`);
  }
});

test('runway ends pair up by number and keep their published positions', () => {
  const bur = surfaceMap(AIRPORTS.KBUR);
  assert.deepEqual(bur.runways.map((r) => r.ends), [['08', '26'], ['15', '33']]);
  assert.deepEqual(bur.runways[0].a, [34.197899, -118.369003]);
  assert.deepEqual(bur.runways[1].b, [34.193901, -118.355003]);
  const lax = surfaceMap(AIRPORTS.KLAX);
  assert.deepEqual(lax.runways.map((r) => r.ref), ['6L/24R', '6R/24L', '7L/25R', '7R/25L']);
  assert.equal(surfaceMap(AIRPORTS.KSAN).runways[0].widthFt, 200);
  assert.equal(lax.runways[0].widthFt, 150, 'unknown width defaults to 150 ft');
});

test('hold bars stand clear of their runway and face it', () => {
  for (const apt of Object.values(AIRPORTS)) {
    const m = surfaceMap(apt);
    assert.ok(m.holdBars.length >= 2 * m.runways.length);
    for (const h of m.holdBars) {
      const own = m.runways.map((r) => ftToSegment(h.toward, r.a, r.b));
      assert.ok(Math.min(...own) < 1, `${apt.icao}: toward lies on a runway centreline`);
      const d = ftBetween(h.at, h.toward);
      assert.ok(d > 200 && d < 300, `${apt.icao}: hold bar ${d.toFixed(0)} ft from the centreline`);
    }
    // Stands never sit on a runway.
    for (const s of m.stands) {
      for (const r of m.runways) assert.ok(ftToSegment(s.at, r.a, r.b) > 300, `${apt.icao} stand ${s.ref} is off runway ${r.ref}`);
    }
  }
});

test('every stand reaches every runway end, never along a runway, with each crossing reported', () => {
  for (const apt of Object.values(AIRPORTS)) {
    const L = surfaceLayout(apt);
    const runways = surfaceMap(apt).runways;
    for (const stand of L.stands) {
      for (const e of Object.values(L.ends)) {
        const plan = taxiPlan(apt, { stand: stand.ref }, { runway: e.ident });
        assert.ok(plan, `${apt.icao}: stand ${stand.ref} → ${e.ident}`);
        assert.deepEqual(plan.points[0], stand.at);
        assert.deepEqual(plan.points[plan.points.length - 1], e.hold);
        // Count runway crossings independently from the route's own segments.
        let crossings = 0;
        for (let i = 1; i < plan.points.length; i++) {
          for (const r of runways) if (segmentsCross(plan.points[i - 1], plan.points[i], r.a, r.b)) crossings++;
          // No leg runs along a runway: its midpoint is never on a centreline.
          const mid = [(plan.points[i - 1][0] + plan.points[i][0]) / 2, (plan.points[i - 1][1] + plan.points[i][1]) / 2];
          for (const r of runways) assert.ok(ftToSegment(mid, r.a, r.b) > 60, `${apt.icao}: leg on runway ${r.ref}`);
        }
        assert.equal(plan.crossings.length, crossings, `${apt.icao} ${stand.ref} → ${e.ident}`);
        assert.ok(plan.taxiways.length > 0);
      }
    }
  }
  // Burbank's stands sit on one side of runway 08/26: some route has to cross it.
  const bur = surfaceLayout(AIRPORTS.KBUR);
  const crossed = Object.values(bur.ends).flatMap((e) => taxiPlan(AIRPORTS.KBUR, { stand: '1' }, { runway: e.ident }).crossings);
  assert.ok(crossed.some((c) => c.ref === '08/26'));
});

test('taxi routes from a position and to a stand; unknown stands or runways give nothing', () => {
  const lax = AIRPORTS.KLAX;
  const L = surfaceLayout(lax);
  const e24r = L.ends['24R'];
  const toStand = taxiPlan(lax, { at: e24r.entry }, { stand: '5' });
  assert.ok(toStand);
  assert.deepEqual(toStand.points[toStand.points.length - 1], L.stands.find((s) => s.ref === '5').at);
  assert.deepEqual(taxiRoute(lax, '1', '06R').slice(-1)[0], L.ends['6R'].hold, 'a leading zero finds the same end');
  assert.deepEqual(taxiRoute(lax, '999', '24R'), []);
  assert.deepEqual(taxiRoute(lax, '1', '33'), []);
  assert.equal(taxiPlan(lax, {}, { runway: '24R' }), null);
  assert.equal(surfaceMap(null), null);
});

test('layouts are cached per runway table', () => {
  assert.equal(surfaceLayout(AIRPORTS.KSAN), surfaceLayout({ ...AIRPORTS.KSAN }));
  const moved = { ...AIRPORTS.KSAN, runways: AIRPORTS.KSAN.runways.map((r) => ({ ...r, lat: r.lat + 0.01 })) };
  assert.notEqual(surfaceLayout(moved), surfaceLayout(AIRPORTS.KSAN));
});

function checkFrame(f) {
  assert.deepEqual(Object.keys(f).sort(), ['runways', 'selectedPath', 'summary', 'traffic']);
  assert.equal(typeof f.runways, 'object');
  assert.ok(!Array.isArray(f.runways));
  for (const v of Object.values(f.runways)) assert.equal(typeof v, 'string');
  assert.equal(typeof f.summary, 'string');
  assert.ok(Array.isArray(f.selectedPath) && f.selectedPath.every(isNum) && f.selectedPath.length % 2 === 0);
  for (const t of f.traffic) {
    assert.deepEqual(Object.keys(t).sort(), ['arrival', 'callsign', 'lines', 'onSurface', 'parked', 'readyPush']);
    assert.equal(typeof t.callsign, 'string');
    assert.ok(Array.isArray(t.lines) && t.lines.every((l) => typeof l === 'string'));
    for (const k of ['arrival', 'readyPush', 'parked', 'onSurface']) assert.equal(typeof t[k], 'boolean');
  }
}

test('the surface frame shows the field traffic and runway states', () => {
  const lax = AIRPORTS.KLAX;
  const L = surfaceLayout(lax);
  const stand3 = L.stands.find((s) => s.ref === '3');
  const e25r = L.ends['25R'];
  const e24r = L.ends['24R'];
  const base = { type: 'B738', altFt: 128, iasKts: 0, vsFpm: 0, phase: '', runway: '', approachRunway: '', stand: '', stopReason: '', phaseLabel: '' };
  const aircraft = [
    { ...base, callsign: 'UAL12', origin: 'KLAX', destination: 'KLAS', phase: 'parked', stand: '3', stopReason: 'ready to push', lat: stand3.at[0], lon: stand3.at[1] },
    { ...base, callsign: 'DAL7', origin: 'KLAX', destination: 'KSFO', phase: 'taxi', runway: '25R', lat: e25r.hold[0], lon: e25r.hold[1] },
    { ...base, callsign: 'SWA3', origin: 'KLAX', destination: 'KOAK', phase: 'takeoff', runway: '24L', lat: L.ends['24L'].entry[0], lon: L.ends['24L'].entry[1] },
    // On a 4 nm final to 24R and far out on the ILS to 25L.
    { ...base, callsign: 'AAL1960', origin: 'KLAS', destination: 'KLAX', altFt: 1400, iasKts: 150, approachRunway: '24R', lat: e24r.entry[0] + 0.01, lon: e24r.entry[1] + 0.065 },
    { ...base, callsign: 'ASA9', origin: 'KSEA', destination: 'KLAX', altFt: 9000, iasKts: 250, approachRunway: '25L', lat: 33.95, lon: -117.6 },
    // Parked at another field.
    { ...base, callsign: 'SKW1', origin: 'KSAN', destination: 'KLAX', phase: 'parked', lat: 32.73, lon: -117.19 },
  ];
  const tower = surfaceFrame(lax, aircraft, 6, 'UAL12');
  checkFrame(tower);
  assert.deepEqual(tower.traffic.map((t) => t.callsign), ['UAL12', 'DAL7', 'SWA3', 'AAL1960']);
  assert.deepEqual(tower.runways, { '6R/24L': 'occupied', '6L/24R': 'arrival', '7L/25R': 'departure' });
  const ual = tower.traffic[0];
  assert.deepEqual([ual.readyPush, ual.parked, ual.onSurface, ual.arrival], [true, true, true, false]);
  assert.equal(ual.lines[0], 'UAL12');
  const aal = tower.traffic[3];
  assert.deepEqual([aal.onSurface, aal.arrival], [false, true]);
  assert.match(tower.summary, /landing 24R, 25L/);
  // The selected departure's path runs from its stand to the hold bar of its departure runway.
  assert.deepEqual(tower.selectedPath.slice(0, 2), stand3.at);
  assert.deepEqual(tower.selectedPath.slice(-2), L.ends['24L'].hold);

  const ground = surfaceFrame(lax, aircraft, 0, '');
  checkFrame(ground);
  assert.deepEqual(ground.traffic.map((t) => t.callsign), ['UAL12', 'DAL7', 'SWA3']);
  assert.deepEqual(ground.selectedPath, []);
  // A path the world already follows wins over a computed one.
  const own = surfaceFrame(lax, aircraft, 0, 'DAL7', { pathFor: () => [[33.9, -118.4], [33.91, -118.41]] });
  assert.deepEqual(own.selectedPath, [33.9, -118.4, 33.91, -118.41]);
  checkFrame(surfaceFrame(null, aircraft, 6, ''));
  checkFrame(surfaceFrame(lax, 'not a list', 6, 'X'));
});
