// The parts of the 3D tower page that need no browser: the local plane, the light of the hour,
// the camera of each mode and the reading of the app's messages.

export const MODES = ['tower', 'spotter', 'ramp', 'orbit', 'follow'];
const M_PER_NM = 1852;
const M_PER_FT = 0.3048;

// Metres east (x), up (y) and south (z) of the field's reference point.
export function toLocal(field, lat, lon, altFt = 0) {
  const x = (lon - field.lon) * 60 * M_PER_NM * Math.cos((field.lat * Math.PI) / 180);
  const z = -(lat - field.lat) * 60 * M_PER_NM;
  return { x, y: Math.max(0, altFt - (field.elevFt || 0)) * M_PER_FT, z };
}

// One runway as a flat box: centre, length, width (metres) and its heading turned into the
// plane's rotation about the vertical.
export function runwayBox(field, rwy) {
  const a = toLocal(field, rwy.lat, rwy.lon);
  const lengthM = rwy.lengthFt * M_PER_FT;
  const h = (rwy.hdgTrue * Math.PI) / 180;
  const cx = a.x + (Math.sin(h) * lengthM) / 2;
  const cz = a.z - (Math.cos(h) * lengthM) / 2;
  return { x: cx, z: cz, length: lengthM, width: (rwy.widthFt || 150) * M_PER_FT, rotY: -h };
}

// The lights of one runway, as a tower sees them at night: white edge lights every `spacingM`
// down both sides, green across the threshold, red across the far end. Each is { x, z, color }.
export const LIGHT = { edge: 0xfff1d0, threshold: 0x43e08a, end: 0xff4d5e };
export function runwayLights(field, rwy, spacingM = 60) {
  const box = runwayBox(field, rwy);
  const h = (rwy.hdgTrue * Math.PI) / 180;
  const along = { x: Math.sin(h), z: -Math.cos(h) };
  const across = { x: Math.cos(h), z: Math.sin(h) };
  const start = { x: box.x - (along.x * box.length) / 2, z: box.z - (along.z * box.length) / 2 };
  const at = (d, side) => ({
    x: start.x + along.x * d + across.x * side,
    z: start.z + along.z * d + across.z * side,
  });
  const lights = [];
  const half = box.width / 2;
  const n = Math.max(1, Math.round(box.length / spacingM));
  for (let i = 0; i <= n; i++) {
    const d = (box.length * i) / n;
    for (const side of [-half, half]) lights.push({ ...at(d, side), color: LIGHT.edge });
  }
  for (let i = 1; i < 6; i++) {
    const side = -half + (box.width * i) / 6;
    lights.push({ ...at(0, side), color: LIGHT.threshold });
    lights.push({ ...at(box.length, side), color: LIGHT.end });
  }
  return lights;
}

// The sun and sky for an hour of the day (0 up to 24, anything else wrapped into it).
export function lightForHour(hour) {
  let h = Number(hour);
  if (!Number.isFinite(h)) h = 12;
  h = ((h % 24) + 24) % 24;
  // The sun rises at 6 and sets at 18, highest at noon.
  const elevation = Math.sin(((h - 6) / 12) * Math.PI) * 70;
  const day = Math.max(0, Math.min(1, (elevation + 6) / 20));
  const mix = (a, b) => Math.round(a + (b - a) * day);
  return {
    hour: h,
    sunElevationDeg: elevation,
    sunIntensity: 0.05 + 2.2 * day,
    ambient: 0.15 + 0.45 * day,
    sky: (mix(6, 120) << 16) | (mix(10, 170) << 8) | mix(22, 225),
  };
}

// What the player's hands have done to each camera: where the eye turned and how far it zoomed.
// The cab, the final and the ramp are eyes that turn in place and zoom like binoculars; the
// orbit and the follow camera turn round their point and come nearer or go further.
export const LIMITS = {
  fovMaxDeg: 60,
  fovMinDeg: 4,
  pitchMinDeg: -60,
  pitchMaxDeg: 35,
  elevMinDeg: 3,
  elevMaxDeg: 80,
  orbitMinM: 800,
  orbitMaxM: 12000,
  followMinM: 60,
  followMaxM: 3000,
};
const EYES = ['tower', 'spotter', 'ramp'];
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const wrap180 = (d) => ((((d + 180) % 360) + 360) % 360) - 180;

export function createLook() {
  return {
    yawDeg: 0,
    pitchDeg: 0,
    fovDeg: 55,
    orbitDeg: 0,
    orbitElevDeg: 20,
    orbitM: 4300,
    orbitHeld: false,
    followDeg: 0,
    followElevDeg: 17,
    followM: 260,
  };
}

// A drag of (dx, dy) pixels over a view `heightPx` tall. The eye cameras move the scene with the
// pointer: a degree for every pixel's worth of the field of view, so the binoculars turn finely.
export function dragLook(look, mode, dx, dy, heightPx) {
  if (!Number.isFinite(dx) || !Number.isFinite(dy)) return look;
  if (EYES.includes(mode)) {
    const perPx = look.fovDeg / Math.max(1, Number(heightPx) || 600);
    look.yawDeg = wrap180(look.yawDeg - dx * perPx);
    look.pitchDeg = clamp(look.pitchDeg + dy * perPx, LIMITS.pitchMinDeg, LIMITS.pitchMaxDeg);
  } else if (mode === 'orbit') {
    look.orbitHeld = true;
    look.orbitDeg = wrap180(look.orbitDeg - dx * 0.3);
    look.orbitElevDeg = clamp(look.orbitElevDeg + dy * 0.2, LIMITS.elevMinDeg, LIMITS.elevMaxDeg);
  } else if (mode === 'follow') {
    look.followDeg = wrap180(look.followDeg - dx * 0.3);
    look.followElevDeg = clamp(look.followElevDeg + dy * 0.2, LIMITS.elevMinDeg, LIMITS.elevMaxDeg);
  }
  return look;
}

// Zoom by `factor` (above 1: nearer). The eyes narrow their field of view, the others come nearer;
// always within the limits.
export function zoomLook(look, mode, factor) {
  if (!Number.isFinite(factor) || factor <= 0) return look;
  if (EYES.includes(mode)) look.fovDeg = clamp(look.fovDeg / factor, LIMITS.fovMinDeg, LIMITS.fovMaxDeg);
  else if (mode === 'orbit') look.orbitM = clamp(look.orbitM / factor, LIMITS.orbitMinM, LIMITS.orbitMaxM);
  else if (mode === 'follow') look.followM = clamp(look.followM / factor, LIMITS.followMinM, LIMITS.followMaxM);
  return look;
}

// The zoom factor of one wheel event: scrolling up (negative deltaY) zooms in. Lines and pages are
// turned into pixels first.
export function wheelFactor(deltaY, deltaMode = 0) {
  const px = Number(deltaY) * (deltaMode === 1 ? 33 : deltaMode === 2 ? 600 : 1);
  if (!Number.isFinite(px)) return 1;
  return Math.exp(-clamp(px, -600, 600) * 0.0015);
}

// A point at `dist` from `from`, on a heading (degrees from north, clockwise) and a pitch (up).
function along(from, headingDeg, pitchDeg, dist) {
  const h = (headingDeg * Math.PI) / 180;
  const p = (pitchDeg * Math.PI) / 180;
  return {
    x: from.x + Math.sin(h) * Math.cos(p) * dist,
    y: from.y + Math.sin(p) * dist,
    z: from.z - Math.cos(h) * Math.cos(p) * dist,
  };
}

// The heading and pitch from one point to another.
function aim(from, to) {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const dz = to.z - from.z;
  return {
    headingDeg: (Math.atan2(dx, -dz) * 180) / Math.PI,
    pitchDeg: (Math.atan2(dy, Math.hypot(dx, dz)) * 180) / Math.PI,
  };
}

function eye(position, base, look) {
  const headingDeg = base.headingDeg + look.yawDeg;
  const pitchDeg = clamp(base.pitchDeg + look.pitchDeg, -89, 89);
  return { position, lookAt: along(position, headingDeg, pitchDeg, 1000), fovDeg: look.fovDeg, headingDeg, pitchDeg };
}

// Where each camera stands and looks, in local metres, with its field of view.
export function cameraFor(mode, ctx) {
  const { cab, runways, target } = ctx;
  const look = ctx.look || createLook();
  switch (mode) {
    case 'spotter': {
      const r = runways.find((w) => w.ident === '27') || runways[0];
      if (!r) break;
      const h = (r.hdgTrue * Math.PI) / 180;
      // 2 nm out on the approach, at 700 ft, looking along the runway.
      const position = { x: r.x0 - Math.sin(h) * 3700, y: 213, z: r.z0 + Math.cos(h) * 3700 };
      return eye(position, aim(position, { x: r.x0, y: 0, z: r.z0 }), look);
    }
    case 'ramp': {
      const position = { x: cab.x - 300, y: 40, z: cab.z + 350 };
      return eye(position, aim(position, { x: cab.x + 200, y: 0, z: cab.z - 100 }), look);
    }
    case 'orbit': {
      const e = (look.orbitElevDeg * Math.PI) / 180;
      const a = (look.orbitDeg * Math.PI) / 180;
      const d = look.orbitM;
      const position = { x: Math.sin(a) * Math.cos(e) * d, y: Math.sin(e) * d, z: Math.cos(a) * Math.cos(e) * d };
      const lookAt = { x: 0, y: 0, z: 0 };
      return { position, lookAt, fovDeg: 55, ...aim(position, lookAt) };
    }
    case 'follow':
      if (target) {
        // Behind the aircraft and above it, turned round it as the player dragged.
        const headingDeg = (target.hdgDeg || 0) + look.followDeg;
        const at = { x: target.x, y: target.y, z: target.z };
        const position = along(at, headingDeg + 180, look.followElevDeg, look.followM);
        return { position, lookAt: at, fovDeg: 55, ...aim(position, at) };
      }
      break;
    default:
      break;
  }
  // The cab: its eye point, looking along its heading a little down onto the field.
  const position = { x: cab.x, y: cab.y, z: cab.z };
  return eye(position, { headingDeg: cab.headingDeg || 0, pitchDeg: -4 }, look);
}

// What the page knows from the app: traffic, selection, hour and camera. Returns what changed.
export function createState() {
  const looks = {};
  for (const m of MODES) looks[m] = createLook();
  return { traffic: [], selected: null, hour: 12, mode: 'tower', looks };
}

export function applyMessage(state, msg) {
  if (!msg || typeof msg !== 'object' || typeof msg.type !== 'string') return null;
  switch (msg.type) {
    case 'traffic':
      state.traffic = Array.isArray(msg.items) ? msg.items.filter((i) => i && typeof i.callsign === 'string') : [];
      return 'traffic';
    case 'select':
      state.selected = typeof msg.callsign === 'string' ? msg.callsign : null;
      return 'select';
    case 'hour':
      if (typeof msg.hour !== 'number' || !Number.isFinite(msg.hour)) return null;
      state.hour = lightForHour(msg.hour).hour;
      return 'hour';
    case 'view':
      if (!MODES.includes(msg.mode)) return null;
      state.mode = msg.mode;
      return 'view';
    default:
      return null;
  }
}

// The one message the view shows, the most basic first: a field without a scene, then a
// computer without WebGL 2 (nothing is drawn, so nothing in the picture can be asked for),
// then a follow camera with nobody near enough to follow. Null: the picture says it all.
export function viewMessage({ icao, hasField, webgl, mode, selected, following }) {
  if (!hasField) return { where: 'note', text: `No 3D scene for ${icao}.` };
  if (!webgl) return { where: 'note', text: '3D needs WebGL 2, which this computer does not offer.' };
  if (mode === 'follow' && !following) {
    return { where: 'hint', text: selected ? `${selected} is too far out to follow yet` : 'Click an aircraft to follow it' };
  }
  return null;
}
