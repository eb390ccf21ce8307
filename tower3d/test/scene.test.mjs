import test from 'node:test';
import assert from 'node:assert/strict';
import { toLocal, runwayBox, lightForHour, cameraFor, createState, applyMessage, MODES } from '../src/scene.js';

const field = { lat: 32.733564, lon: -117.189664, elevFt: 17 };

test('the local plane: east is +x, north is -z, height above the field', () => {
  const east = toLocal(field, field.lat, field.lon + 1 / 60 / Math.cos((field.lat * Math.PI) / 180));
  assert.ok(Math.abs(east.x - 1852) < 1e-6 && Math.abs(east.z) < 1e-9);
  const north = toLocal(field, field.lat + 1 / 60, field.lon, 1017);
  assert.ok(Math.abs(north.z + 1852) < 1e-6);
  assert.ok(Math.abs(north.y - 1000 * 0.3048) < 1e-9);
  assert.equal(toLocal(field, field.lat, field.lon, -50).y, 0, 'never under the ground');
});

test('a runway box runs from its threshold along its heading', () => {
  const box = runwayBox(field, { lat: field.lat, lon: field.lon, hdgTrue: 90, lengthFt: 10000, widthFt: 200 });
  assert.ok(Math.abs(box.x - 1524) < 1e-6 && Math.abs(box.z) < 1e-6);
  assert.ok(Math.abs(box.width - 60.96) < 1e-9);
});

test('the light follows the hour and stays within the day', () => {
  assert.ok(lightForHour(12).sunElevationDeg > 60);
  assert.ok(lightForHour(0).sunElevationDeg < -60);
  assert.ok(lightForHour(12).sunIntensity > lightForHour(21).sunIntensity);
  for (const [given, wrapped] of [[25, 1], [-1, 23], [24, 0], [NaN, 12]]) assert.equal(lightForHour(given).hour, wrapped);
});

test('every camera mode gives a place and a point to look at; follow without a target is the cab', () => {
  const cab = { x: 100, y: 61, z: -200, headingDeg: 200 };
  const runways = [{ ident: '27', hdgTrue: 286, x0: 1000, z0: 0 }];
  for (const mode of MODES) {
    const c = cameraFor(mode, { cab, runways, target: { x: 5, y: 10, z: 5, hdgDeg: 90 } });
    for (const v of [c.position, c.lookAt]) for (const k of ['x', 'y', 'z']) assert.ok(Number.isFinite(v[k]), `${mode}.${k}`);
  }
  assert.deepEqual(cameraFor('follow', { cab, runways }).position, { x: 100, y: 61, z: -200 });
  assert.deepEqual(cameraFor('tower', { cab, runways }).position, { x: 100, y: 61, z: -200 });
});

test('messages: traffic, select, hour and view are taken; anything else changes nothing', () => {
  const s = createState();
  assert.equal(applyMessage(s, { type: 'traffic', items: [{ callsign: 'SWA1' }, { nope: 1 }, null] }), 'traffic');
  assert.deepEqual(s.traffic.map((t) => t.callsign), ['SWA1']);
  assert.equal(applyMessage(s, { type: 'select', callsign: 'SWA1' }), 'select');
  assert.equal(s.selected, 'SWA1');
  assert.equal(applyMessage(s, { type: 'select', callsign: null }), 'select');
  assert.equal(s.selected, null);
  assert.equal(applyMessage(s, { type: 'hour', hour: 13.5 }), 'hour');
  assert.equal(s.hour, 13.5);
  for (const bad of [null, 'x', {}, { type: 4 }, { type: 'hour', hour: 'noon' }, { type: 'view', mode: 'cockpit' }, { type: 'other' }])
    assert.equal(applyMessage(s, bad), null);
  assert.equal(s.mode, 'tower');
  assert.equal(applyMessage(s, { type: 'view', mode: 'orbit' }), 'view');
  assert.equal(s.mode, 'orbit');
});
