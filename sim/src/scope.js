// Scope answers computed from the world mirror: conflict and low-altitude alerts, seat marks and the
// focus ring.
import { dataset, runway } from './dataset.js';
import { distNm, angleDiff } from './geo.js';

const SEP_NM = 3;
// In trail on the same final the minimum is reduced to 2.5 nm.
const FINAL_SEP_NM = 2.5;
const FINAL_NM = 20;
// Near a field, low traffic is the tower's to separate by sight: no radar conflict alerts there.
const TOWER_NM = 5;
const TOWER_AGL_FT = 1500;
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

// Interval of t >= 0 where |p + v t| < limit (1-D), or null.
function window1(p, v, limit) {
  if (Math.abs(v) < 1e-12) return Math.abs(p) < limit ? [0, Infinity] : null;
  const a = (-limit - p) / v;
  const b = (limit - p) / v;
  return [Math.min(a, b), Math.max(a, b)];
}

// First time (s) at which both the lateral and the vertical limits are broken, or null.
export function firstLoss(dx, dy, dAlt, dvx, dvy, dvs, sepNm) {
  // Lateral: |d + v t| < sepNm  ->  (v.v) t^2 + 2 (d.v) t + (d.d - r^2) < 0.
  const a = dvx * dvx + dvy * dvy;
  const b = dx * dvx + dy * dvy;
  const c = dx * dx + dy * dy - sepNm * sepNm;
  let lat;
  if (a < 1e-12) lat = c < 0 ? [0, Infinity] : null;
  else {
    const disc = b * b - a * c;
    if (disc <= 0) return null;
    const r = Math.sqrt(disc);
    lat = [(-b - r) / a, (-b + r) / a];
  }
  if (!lat) return null;
  const ver = window1(dAlt, dvs, SEP_FT);
  if (!ver) return null;
  const from = Math.max(0, lat[0], ver[0]);
  const to = Math.min(lat[1], ver[1]);
  return from < to ? from : null;
}

// The final an aircraft cleared for an approach is established on ("KLAX 24R"), or "": within
// 20 nm of the threshold, 1 nm of the centreline and 30 degrees of the course.
const runwayCache = new Map();
export function finalOf(ac) {
  if (!ac.approachRunway || !ac.destination) return '';
  const rk = `${ac.destination} ${ac.approachRunway}`;
  if (!runwayCache.has(rk)) runwayCache.set(rk, runway(ac.destination, ac.approachRunway));
  const r = runwayCache.get(rk);
  if (!r) return '';
  const cos = Math.cos((r.threshold[0] * Math.PI) / 180);
  const dy = (ac.lat - r.threshold[0]) * 60;
  const dx = (ac.lon - r.threshold[1]) * 60 * cos;
  const c = (r.hdgTrue * Math.PI) / 180;
  const along = -(dx * Math.sin(c) + dy * Math.cos(c));
  const cross = dx * Math.cos(c) - dy * Math.sin(c);
  if (along < -0.5 || along > FINAL_NM || Math.abs(cross) > 1 || Math.abs(angleDiff(ac.hdgDeg, r.hdgTrue)) > 30) return '';
  return `${ac.destination} ${r.ident}`;
}

// Low and close to a field: the tower's business.
export function nearField(ac) {
  for (const f of dataset().airports) {
    if (ac.altFt - f.elevFt >= TOWER_AGL_FT || Math.abs(ac.lat - f.lat) > TOWER_NM / 60) continue;
    if (distNm(ac.lat, ac.lon, f.lat, f.lon) < TOWER_NM) return true;
  }
  return false;
}

// Conflicts involving the player's aircraft: now (no inSec) or predicted within two minutes.
export function alerts(aircraft, mySectorIdsJson) {
  const mine = new Set(parseIds(mySectorIdsJson));
  const list = (aircraft || []).filter((a) => a && a.phase === '' && typeof a.callsign === 'string');
  // Sorted west to east, so each aircraft is paired only with those within reach of it:
  // 2 minutes at 500 kt closure is about 33 nm, anything farther can't conflict in time.
  const k = list.filter((a) => !nearField(a)).map(kin).sort((p, q) => p.x - q.x);
  for (const e of k) e.fin = finalOf(e.ac);
  const conflicts = [];
  for (let i = 0; i < k.length; i++) {
    const A = k[i];
    const aMine = mine.has(A.ac.ownerSectorId);
    for (let j = i + 1; j < k.length; j++) {
      const B = k[j];
      const dx = B.x - A.x;
      if (dx > 36) break;
      if (!aMine && !mine.has(B.ac.ownerSectorId)) continue;
      const dy = B.y - A.y;
      if (Math.abs(dy) > 36) continue;
      // Established on parallel finals of one field, each keeps to its own localizer.
      let sep = SEP_NM;
      if (A.fin && B.fin) {
        if (A.fin !== B.fin && A.fin.slice(0, 4) === B.fin.slice(0, 4)) continue;
        if (A.fin === B.fin) sep = FINAL_SEP_NM;
      }
      const dAlt = B.alt - A.alt;
      if (Math.hypot(dx, dy) < sep && Math.abs(dAlt) < SEP_FT) {
        conflicts.push({ a: A.ac.callsign, b: B.ac.callsign });
        continue;
      }
      const t = firstLoss(dx, dy, dAlt, B.vx - A.vx, B.vy - A.vy, B.vs - A.vs, sep);
      if (t !== null && t <= LOOKAHEAD_SEC) conflicts.push({ a: A.ac.callsign, b: B.ac.callsign, inSec: Math.max(1, Math.ceil(t)) });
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
