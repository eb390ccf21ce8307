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

// Where each camera stands and looks, in local metres.
export function cameraFor(mode, ctx) {
  const { cab, runways, target, orbitAngle = 0 } = ctx;
  switch (mode) {
    case 'spotter': {
      const r = runways.find((w) => w.ident === '27') || runways[0];
      if (!r) break;
      const h = (r.hdgTrue * Math.PI) / 180;
      // 2 nm out on the approach, at 700 ft, looking along the runway.
      return {
        position: { x: r.x0 - Math.sin(h) * 3700, y: 213, z: r.z0 + Math.cos(h) * 3700 },
        lookAt: { x: r.x0, y: 0, z: r.z0 },
      };
    }
    case 'ramp':
      return { position: { x: cab.x - 300, y: 40, z: cab.z + 350 }, lookAt: { x: cab.x + 200, y: 0, z: cab.z - 100 } };
    case 'orbit':
      return {
        position: { x: Math.sin(orbitAngle) * 4000, y: 1500, z: Math.cos(orbitAngle) * 4000 },
        lookAt: { x: 0, y: 0, z: 0 },
      };
    case 'follow':
      if (target) {
        const h = ((target.hdgDeg || 0) * Math.PI) / 180;
        return {
          position: { x: target.x - Math.sin(h) * 250, y: target.y + 80, z: target.z + Math.cos(h) * 250 },
          lookAt: { x: target.x, y: target.y, z: target.z },
        };
      }
      break;
    default:
      break;
  }
  // The cab: its eye point, looking along its heading.
  const h = ((cab.headingDeg || 0) * Math.PI) / 180;
  return {
    position: { x: cab.x, y: cab.y, z: cab.z },
    lookAt: { x: cab.x + Math.sin(h) * 1000, y: 0, z: cab.z - Math.cos(h) * 1000 },
  };
}

// What the page knows from the app: traffic, selection, hour and camera. Returns what changed.
export function createState() {
  return { traffic: [], selected: null, hour: 12, mode: 'tower' };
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
