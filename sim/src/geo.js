// Flat-earth helpers on lat/lon degrees: good enough within a few hundred nautical miles.
export const FT_PER_NM = 6076.12;
const RAD = Math.PI / 180;

export function norm360(deg) {
  const d = deg % 360;
  return d < 0 ? d + 360 : d;
}

// Signed smallest difference b - a in degrees, in (-180, 180].
export function angleDiff(a, b) {
  let d = norm360(b - a);
  if (d > 180) d -= 360;
  return d;
}

export function distNm(lat1, lon1, lat2, lon2) {
  const dy = (lat2 - lat1) * 60;
  const dx = (lon2 - lon1) * 60 * Math.cos(((lat1 + lat2) / 2) * RAD);
  return Math.hypot(dx, dy);
}

export function bearingDeg(lat1, lon1, lat2, lon2) {
  const dy = (lat2 - lat1) * 60;
  const dx = (lon2 - lon1) * 60 * Math.cos(((lat1 + lat2) / 2) * RAD);
  return norm360(Math.atan2(dx, dy) / RAD);
}

// The point `nm` along true heading `hdg` from (lat, lon).
export function movePoint(lat, lon, hdg, nm) {
  const h = hdg * RAD;
  const nlat = lat + (Math.cos(h) * nm) / 60;
  const nlon = lon + (Math.sin(h) * nm) / (60 * Math.cos(((lat + nlat) / 2) * RAD));
  return [nlat, nlon];
}

// Even-odd point-in-polygon on [lat, lon] vertices.
export function inPolygon(lat, lon, pts) {
  let inside = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const [yi, xi] = pts[i];
    const [yj, xj] = pts[j];
    if ((yi > lat) !== (yj > lat) && lon < ((xj - xi) * (lat - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export function circle(lat, lon, radiusNm, n = 24) {
  const pts = [];
  for (let i = 0; i < n; i++) pts.push(movePoint(lat, lon, (360 * i) / n, radiusNm).map(round5));
  return pts;
}

export function box(latMin, latMax, lonMin, lonMax) {
  return [[latMin, lonMin], [latMax, lonMin], [latMax, lonMax], [latMin, lonMax]];
}

export function round5(v) {
  return Math.round(v * 1e5) / 1e5;
}

// Rough polygon area in square nautical miles (for "the smallest sector containing a point").
export function areaNm2(pts) {
  if (pts.length < 3) return 0;
  const lat0 = pts[0][0];
  const k = 60 * Math.cos(lat0 * RAD);
  let a = 0;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    a += (pts[j][1] * k) * (pts[i][0] * 60) - (pts[i][1] * k) * (pts[j][0] * 60);
  }
  return Math.abs(a / 2);
}

// 12500 -> "12,500" (no Intl in the core host).
export function thousands(n) {
  const s = String(Math.round(Math.abs(n)));
  return (n < 0 ? '-' : '') + s.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}
