import test from 'node:test';
import assert from 'node:assert/strict';
import {
  toLocal,
  runwayBox,
  runwayLights,
  LIGHT,
  lightForHour,
  cameraFor,
  createState,
  applyMessage,
  MODES,
  LIMITS,
  createLook,
  dragLook,
  zoomLook,
  wheelFactor,
  viewMessage,
} from '../src/scene.js';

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

test('runway lights line both edges, green across the threshold and red across the far end', () => {
  // 10,000 ft east from the reference point, 200 ft wide.
  const rwy = { lat: field.lat, lon: field.lon, hdgTrue: 90, lengthFt: 10000, widthFt: 200 };
  const lights = runwayLights(field, rwy, 60);
  const edge = lights.filter((l) => l.color === LIGHT.edge);
  const green = lights.filter((l) => l.color === LIGHT.threshold);
  const red = lights.filter((l) => l.color === LIGHT.end);
  assert.equal(edge.length, 2 * (Math.round(3048 / 60) + 1));
  for (const l of edge) {
    assert.ok(Math.abs(Math.abs(l.z) - 30.48) < 1e-6, 'on an edge');
    assert.ok(l.x > -1e-6 && l.x < 3048 + 1e-6, 'along the runway');
  }
  assert.equal(green.length, 5);
  assert.equal(red.length, 5);
  for (const l of green) assert.ok(Math.abs(l.x) < 1e-6 && Math.abs(l.z) < 30.48);
  for (const l of red) assert.ok(Math.abs(l.x - 3048) < 1e-6 && Math.abs(l.z) < 30.48);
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

const cab = { x: 100, y: 61, z: -200, headingDeg: 200 };
const runways = [{ ident: '27', hdgTrue: 286, x0: 1000, z0: 0 }];
const near = (a, b, eps = 1e-6) => Math.abs(a - b) < eps;

test('a drag in the cab turns the eye in place: right moves the scene right, the view turns left', () => {
  const look = createLook();
  const before = cameraFor('tower', { cab, runways, look });
  dragLook(look, 'tower', 120, 0, 600);
  const after = cameraFor('tower', { cab, runways, look });
  assert.deepEqual(after.position, before.position, 'the eye stays in the cab');
  // 120 px of a 600 px view at 55° is 11°.
  assert.ok(near(after.headingDeg, before.headingDeg - 11), `${before.headingDeg} -> ${after.headingDeg}`);
  assert.ok(near(after.pitchDeg, before.pitchDeg));
  dragLook(look, 'tower', 0, 60, 600);
  assert.ok(cameraFor('tower', { cab, runways, look }).pitchDeg > after.pitchDeg, 'dragging down looks up');
  // Far drags stop at the limits; a drag all the way round comes back.
  dragLook(look, 'tower', 0, 1e6, 600);
  assert.equal(look.pitchDeg, LIMITS.pitchMaxDeg);
  dragLook(look, 'tower', 0, -1e6, 600);
  assert.equal(look.pitchDeg, LIMITS.pitchMinDeg);
  const round = createLook();
  dragLook(round, 'tower', (360 / 55) * 600, 0, 600);
  assert.ok(Math.abs(round.yawDeg) < 1e-6 || Math.abs(Math.abs(round.yawDeg) - 360) < 1e-6);
  for (const bad of [NaN, Infinity]) {
    const l = createLook();
    dragLook(l, 'tower', bad, 3, 600);
    assert.deepEqual(l, createLook(), 'a broken event changes nothing');
  }
});

test('the wheel zooms the cab like binoculars, within its limits', () => {
  assert.ok(wheelFactor(-120) > 1, 'scrolling up zooms in');
  assert.ok(wheelFactor(120) < 1);
  assert.ok(near(wheelFactor(-3, 1), wheelFactor(-99)), 'lines count as pixels');
  assert.equal(wheelFactor(NaN), 1);
  const look = createLook();
  zoomLook(look, 'tower', wheelFactor(-240));
  assert.ok(look.fovDeg < 55 && look.fovDeg > LIMITS.fovMinDeg);
  assert.equal(cameraFor('tower', { cab, runways, look }).fovDeg, look.fovDeg);
  for (let i = 0; i < 100; i++) zoomLook(look, 'tower', wheelFactor(-600));
  assert.equal(look.fovDeg, LIMITS.fovMinDeg);
  // Zoomed in, the same drag turns the view less: the glasses follow the hand.
  dragLook(look, 'tower', 120, 0, 600);
  assert.ok(near(look.yawDeg, -(120 * LIMITS.fovMinDeg) / 600));
  for (let i = 0; i < 100; i++) zoomLook(look, 'tower', wheelFactor(600));
  assert.equal(look.fovDeg, LIMITS.fovMaxDeg);
  for (const bad of [0, -2, NaN]) zoomLook(look, 'tower', bad);
  assert.equal(look.fovDeg, LIMITS.fovMaxDeg);
});

test('the other cameras: final and ramp are eyes too; orbit and follow turn round their point and keep their distance within limits', () => {
  for (const mode of ['spotter', 'ramp']) {
    const look = createLook();
    const before = cameraFor(mode, { cab, runways, look });
    dragLook(look, mode, 60, 0, 600);
    zoomLook(look, mode, 2);
    const after = cameraFor(mode, { cab, runways, look });
    assert.deepEqual(after.position, before.position, mode);
    assert.ok(after.headingDeg < before.headingDeg, mode);
    assert.ok(near(after.fovDeg, 27.5), mode);
  }
  const look = createLook();
  const dist = (c, at) => Math.hypot(c.position.x - at.x, c.position.y - at.y, c.position.z - at.z);
  const o1 = cameraFor('orbit', { cab, runways, look });
  assert.ok(near(dist(o1, { x: 0, y: 0, z: 0 }), look.orbitM, 1e-6));
  assert.equal(look.orbitHeld, false);
  dragLook(look, 'orbit', 100, 0, 600);
  assert.equal(look.orbitHeld, true, 'a dragged orbit stops turning by itself');
  assert.ok(!near(cameraFor('orbit', { cab, runways, look }).position.x, o1.position.x));
  for (let i = 0; i < 50; i++) zoomLook(look, 'orbit', 2);
  assert.equal(look.orbitM, LIMITS.orbitMinM);
  const target = { x: 500, y: 300, z: 500, hdgDeg: 90 };
  const f1 = cameraFor('follow', { cab, runways, target, look });
  assert.ok(near(dist(f1, target), look.followM, 1e-6));
  assert.ok(f1.position.x < target.x, 'behind an aircraft heading east is west of it');
  for (let i = 0; i < 50; i++) zoomLook(look, 'follow', 0.5);
  assert.equal(look.followM, LIMITS.followMaxM);
  dragLook(look, 'follow', 0, 1e6, 600);
  assert.equal(look.followElevDeg, LIMITS.elevMaxDeg);
});

test('each camera keeps its own look', () => {
  const s = createState();
  dragLook(s.looks.tower, 'tower', 100, 0, 600);
  assert.equal(s.looks.spotter.yawDeg, 0);
  assert.ok(s.looks.tower.yawDeg !== 0);
});

test('the view says one thing at a time, the one its state needs', () => {
  const noWebGL = '3D needs WebGL 2, which this computer does not offer.';
  const rows = [];
  for (const mode of MODES) {
    for (const webgl of [false, true]) {
      for (const selected of [null, 'SWA1']) {
        for (const following of [false, true]) {
          let want = null;
          if (!webgl) want = { where: 'note', text: noWebGL };
          else if (mode === 'follow' && !following) {
            want = { where: 'hint', text: selected ? 'SWA1 is too far out to follow yet' : 'Click an aircraft to follow it' };
          }
          rows.push({ mode, webgl, selected, following, want });
        }
      }
    }
  }
  for (const { mode, webgl, selected, following, want } of rows) {
    const got = viewMessage({ icao: 'KSAN', hasField: true, webgl, mode, selected, following });
    assert.deepEqual(got, want, JSON.stringify({ mode, webgl, selected, following }));
  }
  // A field without a scene says so before anything else, at every camera.
  for (const mode of MODES) {
    assert.deepEqual(viewMessage({ icao: 'KXYZ', hasField: false, webgl: false, mode, selected: null, following: false }), {
      where: 'note',
      text: 'No 3D scene for KXYZ.',
    });
  }
});
