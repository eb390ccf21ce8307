// The 3D tower page: the field, its runways and the traffic the app pushes, seen from one of
// five cameras. Talks to the app through the "quillfield3d" message handler.
import * as THREE from 'three';
import {
  MODES,
  toLocal,
  runwayBox,
  runwayLights,
  lightForHour,
  cameraFor,
  createState,
  applyMessage,
  createLook,
  dragLook,
  zoomLook,
  wheelFactor,
  viewMessage,
} from './scene.js';

/* global __QF_FIELDS__ */
const FIELDS = __QF_FIELDS__;

const post = (body) => {
  try {
    window.webkit.messageHandlers.quillfield3d.postMessage(body);
  } catch (e) {
    /* no app around: nothing to tell */
  }
};
const log = (s) => post({ type: 'log', text: String(s) });

const params = new URLSearchParams(location.search);
const icao = params.get('icao') || 'KSAN';
const field = FIELDS[icao] || null;
const state = createState();

function hasWebGL2() {
  try {
    return !!document.createElement('canvas').getContext('webgl2');
  } catch (e) {
    return false;
  }
}

const stage = document.getElementById('stage');
const note = document.getElementById('note');
const hint = document.getElementById('hint');
const size = () => ({ w: window.innerWidth || 800, h: window.innerHeight || 600 });

const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(55, size().w / size().h, 1, 60000);
const sun = new THREE.DirectionalLight(0xffffff, 1);
const ambient = new THREE.AmbientLight(0xffffff, 0.5);
scene.add(sun, ambient);

let renderer = null;
if (hasWebGL2()) {
  renderer = new THREE.WebGLRenderer({ antialias: true, alpha: false });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setSize(size().w, size().h);
  stage.appendChild(renderer.domElement);
}
// Without a picture, plain words where it would be (see showMessage); the page still follows
// the app.

const runways = [];
let cab = { x: 0, y: 60, z: 0, headingDeg: 0 };
if (field) {
  const ground = new THREE.Mesh(new THREE.PlaneGeometry(20000, 20000), new THREE.MeshLambertMaterial({ color: 0x2d3a2a }));
  ground.rotation.x = -Math.PI / 2;
  scene.add(ground);
  const asphalt = new THREE.MeshLambertMaterial({ color: 0x3b3f45 });
  for (const r of field.runways) {
    const box = runwayBox(field, r);
    const mesh = new THREE.Mesh(new THREE.BoxGeometry(box.width, 0.5, box.length), asphalt);
    mesh.position.set(box.x, 0.25, box.z);
    mesh.rotation.y = box.rotY;
    scene.add(mesh);
    const t = toLocal(field, r.lat, r.lon);
    runways.push({ ident: r.ident, hdgTrue: r.hdgTrue, x0: t.x, z0: t.z });
  }
  // Lights a few pixels wide whatever the distance, so the field reads at night and through
  // the binoculars alike.
  const lights = field.runways.flatMap((r) => runwayLights(field, r));
  const positions = new Float32Array(lights.length * 3);
  const colors = new Float32Array(lights.length * 3);
  lights.forEach((l, i) => {
    positions.set([l.x, 1.2, l.z], i * 3);
    const c = new THREE.Color(l.color);
    colors.set([c.r, c.g, c.b], i * 3);
  });
  const lit = new THREE.BufferGeometry();
  lit.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  lit.setAttribute('color', new THREE.BufferAttribute(colors, 3));
  scene.add(new THREE.Points(lit, new THREE.PointsMaterial({ size: 3, sizeAttenuation: false, vertexColors: true })));
  const c = toLocal(field, field.cab.lat, field.cab.lon);
  cab = { x: c.x, y: field.cab.eyeHeightFt * 0.3048, z: c.z, headingDeg: field.cab.headingDeg };
  // Right under the cab's eye and its top well below it: the cab's view of the field in front
  // is not cut by its own roof; looking down shows the tower.
  const shaft = Math.max(1, cab.y - 8);
  const tower = new THREE.Mesh(new THREE.CylinderGeometry(4, 8, shaft, 12), new THREE.MeshLambertMaterial({ color: 0xb9c1c9 }));
  tower.position.set(cab.x, shaft / 2, cab.z);
  scene.add(tower);
}

// One mesh per callsign, kept across frames.
const planes = new Map();
const planeGeometry = new THREE.ConeGeometry(12, 40, 8).rotateX(Math.PI / 2);
const plain = new THREE.MeshLambertMaterial({ color: 0xe8eef6 });
const picked = new THREE.MeshLambertMaterial({ color: 0x5ee6ff, emissive: 0x0b4050 });
// A click needs no pixel-exact aim: each aircraft carries a wider, unseen target for the ray.
const targetGeometry = new THREE.SphereGeometry(60, 8, 6);
const targetMaterial = new THREE.MeshBasicMaterial({ visible: false });
const targets = [];
// Each aircraft also shows as a light of a fixed size, so it can be found however far it is.
const beaconGeometry = new THREE.BufferGeometry().setAttribute('position', new THREE.Float32BufferAttribute([0, 0, 0], 3));
const beacon = new THREE.PointsMaterial({ color: 0xfff3c4, size: 5, sizeAttenuation: false });
const pickedBeacon = new THREE.PointsMaterial({ color: 0x5ee6ff, size: 8, sizeAttenuation: false });

function syncTraffic() {
  if (!field) return;
  const seen = new Set();
  for (const item of state.traffic) {
    seen.add(item.callsign);
    let mesh = planes.get(item.callsign);
    if (!mesh) {
      mesh = new THREE.Mesh(planeGeometry, plain);
      mesh.userData.callsign = item.callsign;
      const target = new THREE.Mesh(targetGeometry, targetMaterial);
      target.userData.callsign = item.callsign;
      mesh.add(target);
      mesh.add(new THREE.Points(beaconGeometry, beacon));
      targets.push(target);
      planes.set(item.callsign, mesh);
      scene.add(mesh);
    }
    const p = toLocal(field, Number(item.lat) || 0, Number(item.lon) || 0, Number(item.altFt) || 0);
    mesh.position.set(p.x, p.y + 6, p.z);
    mesh.rotation.y = -((Number(item.hdgDeg) || 0) * Math.PI) / 180 + Math.PI;
    mesh.userData.hdgDeg = Number(item.hdgDeg) || 0;
  }
  for (const [cs, mesh] of planes) {
    if (!seen.has(cs)) {
      scene.remove(mesh);
      targets.splice(targets.indexOf(mesh.children[0]), 1);
      planes.delete(cs);
    }
  }
  syncSelection();
}

function syncSelection() {
  for (const [cs, mesh] of planes) {
    mesh.material = cs === state.selected ? picked : plain;
    mesh.children[1].material = cs === state.selected ? pickedBeacon : beacon;
  }
}

function syncLight() {
  const l = lightForHour(state.hour);
  const e = (l.sunElevationDeg * Math.PI) / 180;
  sun.position.set(Math.cos(e) * 5000, Math.sin(e) * 5000, 2000);
  sun.intensity = l.sunIntensity;
  ambient.intensity = l.ambient;
  scene.background = new THREE.Color(l.sky);
}

// The camera as last placed, for the page's own checks and for tests.
let placed = null;
function placeCamera() {
  const sel = state.selected && planes.get(state.selected);
  const target = sel ? { x: sel.position.x, y: sel.position.y, z: sel.position.z, hdgDeg: sel.userData.hdgDeg } : null;
  const c = cameraFor(state.mode, { cab, runways, target, look: state.looks[state.mode] });
  camera.position.set(c.position.x, c.position.y, c.position.z);
  camera.lookAt(c.lookAt.x, c.lookAt.y, c.lookAt.z);
  if (camera.fov !== c.fovDeg) {
    camera.fov = c.fovDeg;
    camera.updateProjectionMatrix();
  }
  camera.updateMatrixWorld();
  placed = c;
  // The follow camera needs someone to follow: one picked here or on the scope that is near
  // enough to be in the picture.
  showMessage(!!target);
}

// One message at a time, in the place its kind has.
function showMessage(following) {
  const m = viewMessage({ icao, hasField: !!field, webgl: !!renderer, mode: state.mode, selected: state.selected, following });
  for (const [el, where] of [[note, 'note'], [hint, 'hint']]) {
    const text = m && m.where === where ? m.text : '';
    if (el.textContent !== text) el.textContent = text;
    if (el.hidden !== !text) el.hidden = !text;
  }
}

function setMode(mode, tell) {
  if (!MODES.includes(mode) || mode === state.mode) return;
  state.mode = mode;
  placeCamera();
  if (tell) post({ type: 'view', mode });
}

// The aircraft under a point of the page, by a ray from the camera.
const raycaster = new THREE.Raycaster();
function pickAt(clientX, clientY) {
  placeCamera();
  const { w, h } = size();
  raycaster.setFromCamera(new THREE.Vector2((clientX / w) * 2 - 1, -(clientY / h) * 2 + 1), camera);
  scene.updateMatrixWorld();
  const hits = raycaster.intersectObjects(targets, false);
  return hits.length ? hits[0].object.userData.callsign : null;
}

function screenPointOf(callsign) {
  const mesh = planes.get(callsign);
  if (!mesh) return null;
  placeCamera();
  const v = mesh.position.clone().project(camera);
  const { w, h } = size();
  return { x: ((v.x + 1) / 2) * w, y: ((1 - v.y) / 2) * h };
}

// Drag to look (or to turn round the orbit and the followed aircraft), two fingers or the wheel
// to zoom. A press that moved is a drag, not a pick.
const pointers = new Map();
let travelled = 0;
stage.addEventListener('pointerdown', (e) => {
  pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
  if (pointers.size === 1) travelled = 0;
  try {
    stage.setPointerCapture(e.pointerId);
  } catch (err) {
    /* a synthetic pointer cannot be captured */
  }
});
stage.addEventListener('pointermove', (e) => {
  const was = pointers.get(e.pointerId);
  if (!was) return;
  const now = { x: e.clientX, y: e.clientY };
  const look = state.looks[state.mode];
  if (pointers.size === 1) {
    dragLook(look, state.mode, now.x - was.x, now.y - was.y, size().h);
  } else if (pointers.size === 2) {
    const other = [...pointers.entries()].find(([id]) => id !== e.pointerId)[1];
    const before = Math.hypot(was.x - other.x, was.y - other.y);
    const after = Math.hypot(now.x - other.x, now.y - other.y);
    if (before > 0 && after > 0) zoomLook(look, state.mode, after / before);
  }
  travelled += Math.abs(now.x - was.x) + Math.abs(now.y - was.y);
  pointers.set(e.pointerId, now);
  placeCamera();
});
const lift = (e) => pointers.delete(e.pointerId);
stage.addEventListener('pointerup', lift);
stage.addEventListener('pointercancel', lift);
// A trackpad pinch arrives as a wheel with the control key: the same zoom.
stage.addEventListener(
  'wheel',
  (e) => {
    e.preventDefault();
    zoomLook(state.looks[state.mode], state.mode, wheelFactor(e.deltaY, e.deltaMode));
    placeCamera();
  },
  { passive: false },
);
// A double click puts the camera back as it was.
stage.addEventListener('dblclick', () => {
  state.looks[state.mode] = createLook();
  placeCamera();
});

stage.addEventListener('click', (e) => {
  if (travelled > 4) return;
  const cs = pickAt(e.clientX, e.clientY);
  if (cs === null) return;
  state.selected = cs;
  syncSelection();
  post({ type: 'selected', callsign: cs });
});
window.addEventListener('keydown', (e) => {
  const i = Number(e.key) - 1;
  if (i >= 0 && i < MODES.length) setMode(MODES[i], true);
});
window.addEventListener('resize', () => {
  const { w, h } = size();
  camera.aspect = w / h;
  camera.updateProjectionMatrix();
  if (renderer) renderer.setSize(w, h);
});

window.quillfield3D = {
  receive(msg) {
    const what = applyMessage(state, msg);
    if (what === 'traffic') syncTraffic();
    else if (what === 'select') syncSelection();
    else if (what === 'hour') syncLight();
    // Also where nothing draws frames (no WebGL): the camera and its hint follow every change.
    if (what) placeCamera();
  },
  state,
  pickAt,
  screenPointOf,
  setMode: (mode) => setMode(mode, true),
  // Where the camera stands, where it looks and how wide, as last placed.
  camera: () => {
    placeCamera();
    return { ...placed, position: { ...placed.position } };
  },
  webgl: !!renderer,
};

syncLight();
placeCamera();
function frame() {
  if (renderer) {
    const o = state.looks.orbit;
    if (state.mode === 'orbit' && !o.orbitHeld) o.orbitDeg = ((o.orbitDeg + 180.115) % 360) - 180;
    placeCamera();
    renderer.render(scene, camera);
  }
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
log(`tower3d ${icao}: ${renderer ? 'WebGL 2' : 'no WebGL 2'}`);
post({ type: 'ready' });
