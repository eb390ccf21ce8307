// Scope answers computed from the world mirror: conflict and low-altitude alerts, seat marks and the
// focus ring.
import { dataset } from './dataset.js';
import { distNm } from './geo.js';

const SEP_NM = 3;
const SEP_FT = 1000;
const LOOKAHEAD_SEC = 120;
const MSAW_AGL_FT = 2000;
const MSAW_FIELD_NM = 8;

function parseIds(json) {
  try {
    const v = JSON.parse(String(json));
    return Array.isArray(v) ? v.filter((x) => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

// Flat-plane state of one airborne aircraft, in nm and nm/s.
function kin(ac) {
  const cos = Math.cos((ac.lat * Math.PI) / 180);
  const gs = (ac.iasKts * (1 + 0.02 * (ac.altFt / 1000))) / 3600;
  const h = (ac.hdgDeg * Math.PI) / 180;
  return { x: ac.lon * 60 * cos, y: ac.lat * 60, vx: Math.sin(h) * gs, vy: Math.cos(h) * gs, alt: ac.altFt, vs: (ac.vsFpm || 0) / 60, ac };
}

// Conflicts involving the player's aircraft: now (no inSec) or predicted within two minutes.
export function alerts(aircraft, mySectorIdsJson) {
  const mine = new Set(parseIds(mySectorIdsJson));
  const list = (aircraft || []).filter((a) => a && a.phase === '' && typeof a.callsign === 'string');
  const k = list.map(kin);
  const conflicts = [];
  for (let i = 0; i < k.length; i++) {
    const A = k[i];
    const aMine = mine.has(A.ac.ownerSectorId);
    for (let j = i + 1; j < k.length; j++) {
      const B = k[j];
      if (!aMine && !mine.has(B.ac.ownerSectorId)) continue;
      const dx = B.x - A.x;
      const dy = B.y - A.y;
      // 2 minutes at 500 kt closure is about 33 nm: anything farther can't conflict in time.
      if (Math.abs(dx) > 36 || Math.abs(dy) > 36) continue;
      const dAlt = B.alt - A.alt;
      if (Math.hypot(dx, dy) < SEP_NM && Math.abs(dAlt) < SEP_FT) {
        conflicts.push({ a: A.ac.callsign, b: B.ac.callsign });
        continue;
      }
      const dvx = B.vx - A.vx;
      const dvy = B.vy - A.vy;
      const dvs = B.vs - A.vs;
      // First time within both limits, sampled every 5 s (cheap and good enough for an alert).
      const v2 = dvx * dvx + dvy * dvy;
      const tCpa = v2 > 1e-9 ? -(dx * dvx + dy * dvy) / v2 : 0;
      if (tCpa <= 0 && Math.hypot(dx, dy) >= SEP_NM) continue;
      for (let t = 5; t <= LOOKAHEAD_SEC; t += 5) {
        const px = dx + dvx * t;
        const py = dy + dvy * t;
        const pa = dAlt + dvs * t;
        if (Math.hypot(px, py) < SEP_NM && Math.abs(pa) < SEP_FT) {
          conflicts.push({ a: A.ac.callsign, b: B.ac.callsign, inSec: t });
          break;
        }
      }
    }
  }
  const fields = dataset().airports;
  const msaw = [];
  for (const ac of list) {
    if (!mine.has(ac.ownerSectorId) || ac.approachRunway) continue;
    let near = null;
    let nd = Infinity;
    for (const f of fields) {
      const d = distNm(ac.lat, ac.lon, f.lat, f.lon);
      if (d < nd) { nd = d; near = f; }
    }
    if (near && nd > MSAW_FIELD_NM && ac.altFt - near.elevFt < MSAW_AGL_FT) msaw.push(ac.callsign);
  }
  return { conflicts, msaw };
}

function parsePositions(json) {
  try {
    const v = JSON.parse(String(json));
    return Array.isArray(v) ? v.filter((p) => p && typeof p === 'object' && typeof p.id === 'string') : [];
  } catch {
    return [];
  }
}

function bandText(sh) {
  const f = (ft) => (ft === 0 ? 'SFC' : String(Math.round(ft / 100)).padStart(3, '0'));
  return `${f(sh.floorFt)}-${f(sh.ceilingFt)}`;
}

// Labels for the listed positions, and the outlines of the neighbours' airspace bands.
export function seatMarks(mySectorIdsJson, positionsJson) {
  const mine = new Set(parseIds(mySectorIdsJson));
  const d = dataset();
  const labels = [];
  for (const p of parsePositions(positionsJson)) {
    const ids = Array.isArray(p.sectorIds) ? p.sectorIds : [];
    const sec = d.sectors.find((s) => s.id === ids[0]);
    if (!sec) continue;
    const label = { pos: sec.labelAt, text: typeof p.label === 'string' ? p.label : sec.label, mine: ids.some((id) => mine.has(id)) };
    if (typeof p.freq === 'string' && p.freq) label.sub = p.freq;
    labels.push(label);
  }
  const volumes = [];
  if (mine.size) {
    const box = focusBox([...mine]);
    for (const s of d.sectors) {
      if (mine.has(s.id) || s.cat === 'ground') continue;
      for (const sh of s.shapes) {
        if (!box || !sh.pts.some((p) => p[0] > box.latMin - 0.5 && p[0] < box.latMax + 0.5 && p[1] > box.lonMin - 0.6 && p[1] < box.lonMax + 0.6)) continue;
        volumes.push({ pts: sh.pts, band: `${s.label} ${bandText(sh)}`, inner: sh.pts.map(() => true) });
      }
    }
  }
  return { labels, volumes };
}

function focusBox(ids) {
  const pts = dataset().sectors.filter((s) => ids.includes(s.id)).flatMap((s) => s.shapes.flatMap((sh) => sh.pts));
  if (!pts.length) return null;
  return {
    latMin: Math.min(...pts.map((p) => p[0])), latMax: Math.max(...pts.map((p) => p[0])),
    lonMin: Math.min(...pts.map((p) => p[1])), lonMax: Math.max(...pts.map((p) => p[1])),
  };
}

// A circle around the sectors' outline, or null when none of the ids is known.
export function focusRing(sectorIdsJson) {
  const ids = parseIds(sectorIdsJson);
  const b = focusBox(ids);
  if (!b) return null;
  const lat = (b.latMin + b.latMax) / 2;
  const lon = (b.lonMin + b.lonMax) / 2;
  const pts = dataset().sectors.filter((s) => ids.includes(s.id)).flatMap((s) => s.shapes.flatMap((sh) => sh.pts));
  const r = Math.max(...pts.map((p) => distNm(lat, lon, p[0], p[1])));
  return { lat: Math.round(lat * 1e5) / 1e5, lon: Math.round(lon * 1e5) / 1e5, radiusNm: Math.round(Math.max(3, r) * 10) / 10 };
}
