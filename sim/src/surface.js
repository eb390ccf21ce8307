// Airport surfaces generated from the runway table: a parallel taxiway per runway, connectors with
// hold bars at the ends (and along long runways), a row of stands on a taxilane, links joining the
// taxiway systems, and the taxi graph aircraft follow on the ground.
//
// Exports (pure; answers are plain objects, the core stringifies them):
//   surfaceMap(airport) → SurfaceMapData {icao, center, aprons, hangars, terminals, taxiways,
//       taxilanes, standLines, runways, holdBars, spots, stands, labels}
//   surfaceLayout(airport) → {icao, runways, ends, stands, nodes, edges}  (cached per airport; the
//       airport's runway table is treated as immutable)
//       ends[normIdent] = {ident, ref, threshold, hdgTrue, hold, entry, lengthFt}
//       stands = [{ref, at, hdgTrue (parked nose heading), node}]
//   taxiRoute(airport, fromStand, toRunway) → [[lat, lon], …] from the stand to the hold bar of
//       that runway end ([] when either is unknown)
//   pushPoint(airport, standRef) → [lat, lon] where a pushback from that stand ends, or null
//   taxiPlan(airport, from, to) → {points, taxiways, crossings} or null
//       from = {stand} | {at:[lat,lon], hdgDeg?}; to = {runway} | {stand}; from a point the route
//       first runs along the pavement there (a runway to its next exit ahead, a taxiway to a junction);
//       crossings = [{runway: ident of the crossed runway's lower end, ref, at:[lat,lon]}]
//   surfaceFrame(airport, aircraft, towerSeat, selectedCallsign, opts?) → SurfaceFrameInfo
//       {runways:{ref: "occupied"|"arrival"|"departure"}, summary, traffic:[…], selectedPath:[…]}
//       towerSeat: 6 for a tower seat (airborne traffic within that many nm is shown), 0 ground.
//       opts.pathFor(ac) may answer the aircraft's own route as [[lat, lon]…].
// `airport` is the dataset's airport: {icao, lat, lon, elevFt, runways:[{ident, lat, lon, hdgTrue,
// lengthFt, widthFt, displacedFt}], flows?:{arrivals, departures}}.

import { FT_PER_NM, distNm } from './geo.js';
import { runwayKey, atRunway, linedUp, reciprocalIdent } from './runways.js';

const RAD = Math.PI / 180;
const TAXIWAY_OFFSET_FT = 600;
const HOLD_OFFSET_FT = 250;
const TAXILANE_OFFSET_FT = 850;
const STAND_OFFSET_FT = 1100;
const STAND_SPACING_FT = 230;
const STANDS_PER_ROW = 8;
const SPINE_LETTERS = 'ABCDEFGH';
const LINK_LETTERS = 'KLMNPQRSTUVWXYZ';

const round6 = (v) => Math.round(v * 1e6) / 1e6;

function frame(airport) {
  const lat0 = Number(airport.lat);
  const lon0 = Number(airport.lon);
  const k = 60 * FT_PER_NM;
  const cos0 = Math.cos(lat0 * RAD);
  return {
    xy: (lat, lon) => [(lon - lon0) * k * cos0, (lat - lat0) * k],
    ll: (x, y) => [round6(lat0 + y / k), round6(lon0 + x / (k * cos0))],
  };
}

const add = (p, v, s = 1) => [p[0] + v[0] * s, p[1] + v[1] * s];
const sub = (a, b) => [a[0] - b[0], a[1] - b[1]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1];
const len = (v) => Math.hypot(v[0], v[1]);


// Pairs runway ends into runways, the lower-numbered end first.
function pairEnds(ends) {
  const used = new Set();
  const out = [];
  ends.forEach((e, i) => {
    if (used.has(i)) return;
    const want = reciprocalIdent(e.ident);
    let j = ends.findIndex((o, k) => k !== i && !used.has(k) && runwayKey(o.ident) === want);
    if (j < 0) {
      j = ends.findIndex((o, k) => k !== i && !used.has(k) &&
        Math.abs(((o.hdgTrue - e.hdgTrue + 540) % 360) - 180) > 170);
    }
    used.add(i);
    if (j >= 0) used.add(j);
    const other = j >= 0 ? ends[j] : null;
    const num = (x) => parseInt(runwayKey(x.ident), 10) || 0;
    out.push(!other || num(e) <= num(other) ? [e, other] : [other, e]);
  });
  return out;
}

function segIntersect(p1, p2, q1, q2) {
  const d = (p2[0] - p1[0]) * (q2[1] - q1[1]) - (p2[1] - p1[1]) * (q2[0] - q1[0]);
  if (Math.abs(d) < 1e-9) return null;
  const t = ((q1[0] - p1[0]) * (q2[1] - q1[1]) - (q1[1] - p1[1]) * (q2[0] - q1[0])) / d;
  const u = ((q1[0] - p1[0]) * (p2[1] - p1[1]) - (q1[1] - p1[1]) * (p2[0] - p1[0])) / d;
  if (t <= 1e-6 || t >= 1 - 1e-6 || u < 0 || u > 1) return null;
  return add(p1, sub(p2, p1), t);
}

function distToSegment(p, a, b) {
  const ab = sub(b, a);
  const t = Math.max(0, Math.min(1, dot(sub(p, a), ab) / (dot(ab, ab) || 1)));
  return len(sub(p, add(a, ab, t)));
}

const cache = new Map();

function cacheKey(airport) {
  return `${airport.icao}|${airport.lat}|${airport.lon}|` +
    (airport.runways || []).map((r) => `${r.ident}:${r.lat}:${r.lon}`).join(',');
}

// The world asks for the layout every step: the same airport object answers without
// rebuilding its key.
const byObject = new WeakMap();

export function surfaceLayout(airport) {
  if (!airport || !Array.isArray(airport.runways)) return null;
  const seen = byObject.get(airport);
  if (seen && seen.runways === airport.runways && seen.count === airport.runways.length) return seen.layout;
  const key = cacheKey(airport);
  let layout = cache.get(key);
  if (!layout) {
    layout = buildLayout(airport);
    cache.set(key, layout);
  }
  byObject.set(airport, { runways: airport.runways, count: airport.runways.length, layout });
  return layout;
}

function buildLayout(airport) {
  const f = frame(airport);
  const ends = airport.runways.filter((r) => r && typeof r.ident === 'string' && Number.isFinite(+r.lat) && Number.isFinite(+r.lon));
  // Runways in the local feet frame.
  const rws = pairEnds(ends).map(([ea, eb]) => {
    const A = f.xy(+ea.lat, +ea.lon);
    let B;
    if (eb) B = f.xy(+eb.lat, +eb.lon);
    else {
      const L = +ea.lengthFt || 6000;
      B = add(A, [Math.sin(ea.hdgTrue * RAD), Math.cos(ea.hdgTrue * RAD)], L);
    }
    const v = sub(B, A);
    const L = len(v) || 1;
    const dir = [v[0] / L, v[1] / L];
    return {
      a: ea, b: eb || { ident: reciprocalIdent(ea.ident), hdgTrue: (ea.hdgTrue + 180) % 360 },
      ref: `${ea.ident}/${eb ? eb.ident : reciprocalIdent(ea.ident)}`,
      A, B, dir, nrm: [-dir[1], dir[0]], L,
      widthFt: Number(ea.widthFt) > 0 ? Number(ea.widthFt) : 150,
      mid: add(A, v, 0.5),
    };
  });

  // Which side of each runway its parallel taxiway lies on.
  rws.forEach((r, i) => {
    const others = rws.filter((_, k) => k !== i);
    const close = others.find((o) => Math.abs(dot(o.dir, r.nrm)) < 0.17 &&
      Math.abs(dot(sub(o.mid, r.mid), r.nrm)) < 2500);
    let side;
    if (close) side = dot(sub(close.mid, r.mid), r.nrm) > 0 ? -1 : 1;
    else {
      const c = others.length ? others.reduce((s, o) => add(s, o.mid, 1 / others.length), [0, 0]) : [0, 0];
      const d = dot(sub(c, r.mid), r.nrm);
      side = Math.abs(d) < 100 ? 1 : Math.sign(d);
    }
    r.side = side;
    r.off = [r.nrm[0] * side, r.nrm[1] * side];
  });

  const nodes = [];
  const edges = [];
  const draw = { taxiways: [], taxilanes: [], standLines: [], aprons: [], terminals: [], hangars: [],
    holdBars: [], spots: [], stands: [], labels: [] };
  const addNode = (p, kind, extra = {}) => { nodes.push({ id: nodes.length, p, kind, ...extra }); return nodes.length - 1; };
  const addEdge = (a, b, name, layer) => {
    edges.push({ a, b, name, ft: len(sub(nodes[a].p, nodes[b].p)) });
    if (layer) draw[layer].push([...f.ll(...nodes[a].p), ...f.ll(...nodes[b].p)]);
  };
  const endsOut = {};
  const standsOut = [];
  const spines = [];

  rws.forEach((r, i) => {
    const letter = SPINE_LETTERS[i] || `T${i + 1}`;
    const along = []; // nodes on the parallel taxiway, with their position along the runway
    const onSpine = (t) => add(add(r.A, r.dir, t), r.off, TAXIWAY_OFFSET_FT);
    // Connectors at both ends and along long runways.
    const cuts = [0, r.L];
    if (r.L > 7000) cuts.splice(1, 0, r.L / 3, (2 * r.L) / 3);
    cuts.forEach((t, ci) => {
      const E = add(r.A, r.dir, t);
      const H = add(E, r.off, HOLD_OFFSET_FT);
      const J = onSpine(t);
      const name = `${letter}${ci + 1}`;
      const nJ = addNode(J, 'taxiway');
      const nH = addNode(H, 'hold', { runway: r.ref });
      const nE = addNode(E, 'entry', { runway: r.ref });
      addEdge(nJ, nH, name, 'taxiways');
      addEdge(nH, nE, name, 'taxiways');
      along.push({ t, n: nJ });
      draw.holdBars.push({ at: f.ll(...H), toward: f.ll(...E) });
      draw.labels.push({ name, tier: 'connector', at: f.ll(...add(E, r.off, TAXIWAY_OFFSET_FT / 2)), primary: false });
      const endInfo = (end, hdg) => ({
        ident: end.ident, ref: r.ref, threshold: f.ll(...E), hdgTrue: hdg, hold: f.ll(...H), entry: f.ll(...E),
        lengthFt: Math.round(r.L), holdNode: nH, entryNode: nE,
      });
      if (ci === 0) endsOut[runwayKey(r.a.ident)] = endInfo(r.a, (Math.atan2(r.dir[0], r.dir[1]) / RAD + 360) % 360);
      if (ci === cuts.length - 1) endsOut[runwayKey(r.b.ident)] = endInfo(r.b, (Math.atan2(-r.dir[0], -r.dir[1]) / RAD + 360) % 360);
    });

    spines.push({ r, letter, along, onSpine });
  });

  // A row of stands on a taxilane beyond each taxiway, placed along the runway where the apron
  // clears every other runway and taxiway; an airport where no row fits gets its first row anyway.
  const rowSpan = (STANDS_PER_ROW - 1) * STAND_SPACING_FT + 520;
  const apronAt = (sp, tc) => {
    const r = sp.r;
    const t0 = tc - ((STANDS_PER_ROW - 1) / 2) * STAND_SPACING_FT;
    const ts = Array.from({ length: STANDS_PER_ROW }, (_, k) => t0 + k * STAND_SPACING_FT);
    const corner = (t, o) => add(add(r.A, r.dir, t), r.off, o);
    const lane0 = ts[0] - 200;
    const lane1 = ts[ts.length - 1] + 200;
    const box = [corner(lane0 - 60, TAXIWAY_OFFSET_FT + 120), corner(lane1 + 460, TAXIWAY_OFFSET_FT + 120),
      corner(lane1 + 460, STAND_OFFSET_FT + 430), corner(lane0 - 60, STAND_OFFSET_FT + 430)];
    return { ts, corner, lane0, lane1, box };
  };
  const boxClear = (box, own) => spines.every((o) => {
    if (o === own) return true;
    const lines = [[o.r.A, o.r.B, o.r.widthFt / 2 + 300], [o.onSpine(0), o.onSpine(o.r.L), 150]];
    return lines.every(([a, b, room]) => box.every((p) => distToSegment(p, a, b) > room) &&
      box.every((p, k) => !segIntersect(p, box[(k + 1) % box.length], a, b)));
  });
  const rows = [];
  for (const sp of spines) {
    if (sp.r.L < rowSpan) continue;
    const tries = [0.5, 0.35, 0.65, 0.25, 0.75].map((q) => q * sp.r.L)
      .filter((tc) => tc - rowSpan / 2 > 0 && tc + rowSpan / 2 + 460 < sp.r.L);
    const tc = tries.find((t) => boxClear(apronAt(sp, t).box, sp));
    if (tc != null) rows.push({ sp, tc });
  }
  if (!rows.length && spines.length) rows.push({ sp: spines[0], tc: spines[0].r.L / 2 });

  rows.forEach(({ sp, tc }, row) => {
    const { r, letter, along, onSpine } = sp;
    const { ts, corner, lane0, lane1 } = apronAt(sp, tc);
    draw.aprons.push([corner(lane0 - 60, TAXIWAY_OFFSET_FT + 120), corner(lane1 + 60, TAXIWAY_OFFSET_FT + 120),
      corner(lane1 + 60, STAND_OFFSET_FT + 150), corner(lane0 - 60, STAND_OFFSET_FT + 150)].map((p) => f.ll(...p)));
    draw.terminals.push([corner(lane0, STAND_OFFSET_FT + 170), corner(lane1, STAND_OFFSET_FT + 170),
      corner(lane1, STAND_OFFSET_FT + 420), corner(lane0, STAND_OFFSET_FT + 420)].map((p) => f.ll(...p)));
    if (!draw.hangars.length) {
      draw.hangars.push([corner(lane1 + 150, TAXILANE_OFFSET_FT), corner(lane1 + 450, TAXILANE_OFFSET_FT),
        corner(lane1 + 450, STAND_OFFSET_FT + 100), corner(lane1 + 150, STAND_OFFSET_FT + 100)].map((p) => f.ll(...p)));
    }
    const laneStart = addNode(corner(lane0, TAXILANE_OFFSET_FT), 'taxilane');
    const laneEnd = addNode(corner(lane1, TAXILANE_OFFSET_FT), 'taxilane');
    const spineStart = addNode(onSpine(lane0), 'taxiway');
    const spineEnd = addNode(onSpine(lane1), 'taxiway');
    along.push({ t: lane0, n: spineStart }, { t: lane1, n: spineEnd });
    const laneName = `${letter}L`;
    addEdge(spineStart, laneStart, laneName, 'taxilanes');
    addEdge(spineEnd, laneEnd, laneName, 'taxilanes');
    let prev = laneStart;
    // Parked nose in, facing the terminal: a pushback takes it tail first out onto the taxilane.
    const standHdg = (Math.atan2(r.off[0], r.off[1]) / RAD + 360) % 360;
    ts.forEach((t, k) => {
      const onLane = addNode(corner(t, TAXILANE_OFFSET_FT), 'taxilane');
      addEdge(prev, onLane, laneName, 'taxilanes');
      prev = onLane;
      const ref = String(row * STANDS_PER_ROW + k + 1);
      const sp2 = corner(t, STAND_OFFSET_FT);
      const ns = addNode(sp2, 'stand', { stand: ref });
      addEdge(onLane, ns, `stand ${ref}`, 'standLines');
      draw.stands.push({ ref, at: f.ll(...sp2) });
      standsOut.push({ ref, at: f.ll(...sp2), hdgTrue: round6(standHdg), node: ns });
    });
    addEdge(prev, laneEnd, laneName, 'taxilanes');
    draw.spots.push({ ref: `S${row + 1}`, at: f.ll(...corner(lane0, (TAXIWAY_OFFSET_FT + TAXILANE_OFFSET_FT) / 2)) });
  });

  // Taxiways that cross meet in a shared junction.
  const group = spines.map((_, i) => i);
  const find = (i) => (group[i] === i ? i : (group[i] = find(group[i])));
  for (let i = 0; i < spines.length; i++) {
    for (let j = i + 1; j < spines.length; j++) {
      const a = spines[i];
      const b = spines[j];
      const x = segIntersect(a.onSpine(0), a.onSpine(a.r.L), b.onSpine(0), b.onSpine(b.r.L));
      if (!x) continue;
      const n = addNode(x, 'taxiway');
      a.along.push({ t: dot(sub(x, a.r.A), a.r.dir), n });
      b.along.push({ t: dot(sub(x, b.r.A), b.r.dir), n });
      group[find(i)] = find(j);
    }
  }
  for (const { r, letter, along, onSpine } of spines) {
    along.sort((p, q) => p.t - q.t);
    for (let k = 1; k < along.length; k++) addEdge(along[k - 1].n, along[k].n, letter, 'taxiways');
    draw.labels.push({ name: letter, tier: 'spine', at: f.ll(...onSpine(r.L * 0.2)), primary: true });
  }

  // Join the remaining taxiway systems: repeatedly link the nearest pair of junctions of two systems.
  let links = 0;
  for (;;) {
    let best = null;
    for (let i = 0; i < spines.length; i++) {
      for (let j = i + 1; j < spines.length; j++) {
        if (find(i) === find(j)) continue;
        for (const { n: a } of spines[i].along) {
          for (const { n: b } of spines[j].along) {
            const d = len(sub(nodes[a].p, nodes[b].p));
            if (!best || d < best.d) best = { i, j, a, b, d };
          }
        }
      }
    }
    if (!best) break;
    group[find(best.i)] = find(best.j);
    const name = LINK_LETTERS[links++] || `Z${links}`;
    addEdge(best.a, best.b, name, 'taxiways');
    const m = add(nodes[best.a].p, sub(nodes[best.b].p, nodes[best.a].p), 0.5);
    draw.labels.push({ name, tier: 'link', at: f.ll(...m), primary: false });
  }

  // Runways each edge crosses (connectors end on their own runway and cross nothing there).
  for (const e of edges) {
    e.crosses = [];
    for (const r of rws) {
      const at = segIntersect(nodes[e.a].p, nodes[e.b].p, r.A, r.B);
      if (at) e.crosses.push({ runway: r.a.ident, ref: r.ref, at: f.ll(...at) });
    }
  }

  const adj = nodes.map(() => []);
  edges.forEach((e, k) => { adj[e.a].push(k); adj[e.b].push(k); });

  return {
    icao: airport.icao,
    center: [round6(+airport.lat), round6(+airport.lon)],
    frame: f,
    runways: rws.map((r) => ({ ref: r.ref, ends: [r.a.ident, r.b.ident], a: f.ll(...r.A), b: f.ll(...r.B),
      widthFt: r.widthFt, A: r.A, B: r.B, dir: r.dir, nrm: r.nrm, L: r.L })),
    ends: endsOut,
    stands: standsOut,
    nodes: nodes.map((n) => ({ id: n.id, at: f.ll(...n.p), p: n.p, kind: n.kind, runway: n.runway, stand: n.stand })),
    edges,
    adj,
    draw,
  };
}

export function surfaceMap(airport) {
  const L = surfaceLayout(airport);
  if (!L) return null;
  const d = L.draw;
  return {
    icao: L.icao,
    center: L.center,
    aprons: d.aprons,
    hangars: d.hangars,
    terminals: d.terminals,
    taxiways: d.taxiways,
    taxilanes: d.taxilanes,
    standLines: d.standLines,
    runways: L.runways.map((r) => ({ ref: r.ref, ends: r.ends, a: r.a, b: r.b, widthFt: r.widthFt })),
    holdBars: d.holdBars,
    spots: d.spots,
    stands: d.stands,
    labels: d.labels,
  };
}

// Shortest path over the taxi graph (Dijkstra; the graphs have a few hundred nodes at most).
// Runway entry nodes are never passed through, so routes don't taxi down a runway.
function shortest(L, from, to) {
  const n = L.nodes.length;
  const dist = new Float64Array(n).fill(Infinity);
  const prev = new Int32Array(n).fill(-1);
  const prevEdge = new Int32Array(n).fill(-1);
  const done = new Uint8Array(n);
  dist[from] = 0;
  for (;;) {
    let u = -1;
    for (let i = 0; i < n; i++) if (!done[i] && dist[i] < Infinity && (u < 0 || dist[i] < dist[u])) u = i;
    if (u < 0 || u === to) break;
    done[u] = 1;
    if (u !== from && L.nodes[u].kind === 'entry') continue;
    for (const k of L.adj[u]) {
      const e = L.edges[k];
      const v = e.a === u ? e.b : e.a;
      const nd = dist[u] + e.ft;
      if (nd < dist[v]) { dist[v] = nd; prev[v] = u; prevEdge[v] = k; }
    }
  }
  if (dist[to] === Infinity) return null;
  const path = [to];
  const via = [];
  for (let v = to; prev[v] >= 0; v = prev[v]) { path.unshift(prev[v]); via.unshift(prevEdge[v]); }
  return { path, via, ft: dist[to] };
}

// Where a pushback from `standRef` ends: the stand's point on its taxilane ([lat, lon]), or null.
export function pushPoint(airport, standRef) {
  const L = surfaceLayout(airport);
  const s = L && L.stands.find((x) => x.ref === String(standRef));
  if (!s) return null;
  const e = L.edges.find((x) => x.name === `stand ${s.ref}` && (x.a === s.node || x.b === s.node));
  if (!e) return null;
  return L.nodes[e.a === s.node ? e.b : e.a].at.slice();
}

// Where a taxi from a point joins the taxi graph, on the pavement it stands on: on a runway, at
// the next exit ahead along `hdgDeg` (the nearest exit when no heading is known or none is
// ahead); elsewhere at either end of the taxiway, lane or stand line it is on. Node ids.
function joinNodes(L, at, hdgDeg) {
  const p = L.frame.xy(at[0], at[1]);
  const rw = L.runways.find((r) => {
    const t = dot(sub(p, r.A), r.dir);
    return t >= -r.widthFt && t <= r.L + r.widthFt && Math.abs(dot(sub(p, r.A), r.nrm)) <= r.widthFt / 2;
  });
  if (rw) {
    const exits = L.nodes.filter((n) => n.kind === 'entry' && n.runway === rw.ref);
    const ahead = Number.isFinite(hdgDeg)
      ? exits.filter((n) => dot(sub(n.p, p), [Math.sin(hdgDeg * RAD), Math.cos(hdgDeg * RAD)]) >= 0) : [];
    const pool = ahead.length ? ahead : exits;
    const near = pool.reduce((b, n) => (!b || len(sub(n.p, p)) < len(sub(b.p, p)) ? n : b), null);
    if (near) return [near.id];
  }
  let best = null;
  let bd = Infinity;
  for (const e of L.edges) {
    const d = distToSegment(p, L.nodes[e.a].p, L.nodes[e.b].p);
    if (d < bd) { bd = d; best = e; }
  }
  return best ? [best.a, best.b] : [];
}

export function taxiPlan(airport, from, to) {
  const L = surfaceLayout(airport);
  if (!L || !from || !to) return null;
  let starts;
  let lead = null;
  if (from.stand != null) {
    const s = L.stands.find((x) => x.ref === String(from.stand));
    if (!s) return null;
    starts = [s.node];
  } else if (Array.isArray(from.at)) {
    starts = joinNodes(L, from.at, Number(from.hdgDeg));
    lead = [round6(from.at[0]), round6(from.at[1])];
  } else return null;
  let goal;
  if (to.runway != null) {
    const end = L.ends[runwayKey(to.runway)];
    if (!end) return null;
    goal = end.holdNode;
  } else if (to.stand != null) {
    const s = L.stands.find((x) => x.ref === String(to.stand));
    if (!s) return null;
    goal = s.node;
  } else return null;
  // From the join that makes the shorter way, counting the roll onto it.
  const here = lead ? L.frame.xy(lead[0], lead[1]) : null;
  let r = null;
  let cost = Infinity;
  for (const start of starts) {
    const way = shortest(L, start, goal);
    const ft = way ? way.ft + (here ? len(sub(L.nodes[start].p, here)) : 0) : Infinity;
    if (ft < cost) { cost = ft; r = way; }
  }
  if (!r) return null;
  const points = r.path.map((i) => L.nodes[i].at);
  if (lead && (lead[0] !== points[0][0] || lead[1] !== points[0][1])) points.unshift(lead);
  const taxiways = [];
  const crossings = [];
  for (const k of r.via) {
    const e = L.edges[k];
    if (!e.name.startsWith('stand ') && taxiways[taxiways.length - 1] !== e.name) taxiways.push(e.name);
    for (const c of e.crosses) crossings.push(c);
  }
  return { points, taxiways, crossings };
}

export function taxiRoute(airport, fromStand, toRunway) {
  const p = taxiPlan(airport, { stand: fromStand }, { runway: toRunway });
  return p ? p.points : [];
}

// ---------- per-second frame ----------

function endsOf(L, ident) {
  if (!ident) return null;
  const e = L.ends[runwayKey(ident)];
  return e ? e.ref : null;
}

function onRunway(L, ac) {
  const p = L.frame.xy(+ac.lat, +ac.lon);
  for (const r of L.runways) {
    const v = sub(p, r.A);
    const t = dot(v, r.dir);
    const lat = Math.abs(dot(v, r.nrm));
    if (t > -300 && t < r.L + 300 && lat < r.widthFt / 2 + 60) return r.ref;
  }
  return null;
}

function statusLine(ac) {
  if (ac.phaseLabel) return ac.phaseLabel;
  switch (ac.phase) {
    case 'parked': return ac.stopReason || (ac.stand ? `stand ${ac.stand}` : 'parked');
    case 'pushback': return 'pushing back';
    case 'taxi': return ac.stopReason || (ac.runway ? `taxi ${ac.runway}` : 'taxi to stand');
    case 'takeoff': return 'rolling';
    case 'touchdown': return 'landing';
    case 'landed': return 'vacating';
    default: return `${String(Math.round((+ac.altFt || 0) / 100)).padStart(3, '0')} ${Math.round(+ac.iasKts || 0)}`;
  }
}

function flatPath(points) {
  const out = [];
  for (const p of points || []) if (Array.isArray(p) && p.length >= 2) out.push(round6(+p[0]), round6(+p[1]));
  return out;
}

export function surfaceFrame(airport, aircraft, towerSeat, selectedCallsign, opts = {}) {
  const L = surfaceLayout(airport);
  const empty = { runways: {}, summary: '', traffic: [], selectedPath: [] };
  if (!L) return empty;
  const icao = L.icao;
  const radius = Number(towerSeat) > 0 ? Number(towerSeat) : 0;
  const elev = Number(airport.elevFt) || 0;
  const list = (Array.isArray(aircraft) ? aircraft : []).filter((a) => a && typeof a.callsign === 'string');
  const near = (a, nm) => distNm(+airport.lat, +airport.lon, +a.lat, +a.lon) <= nm;
  const mine = (a) => a.origin === icao || a.destination === icao;

  const surface = list.filter((a) => a.phase && near(a, 4) && (mine(a) || near(a, 2)));
  const airborne = radius > 0
    ? list.filter((a) => !a.phase && near(a, radius) && (+a.altFt || 0) - elev < 5000)
    : [];

  const runways = {};
  for (const a of surface) {
    if (a.phase === 'parked') continue;
    const ref = (a.phase === 'takeoff' || a.phase === 'touchdown' || linedUp(a)) ? (endsOf(L, a.runway) || onRunway(L, a)) : onRunway(L, a);
    if (ref) runways[ref] = 'occupied';
  }
  for (const a of list) {
    if (a.phase || a.destination !== icao || !a.approachRunway || !near(a, 15)) continue;
    const ref = endsOf(L, a.approachRunway);
    if (ref && !runways[ref]) runways[ref] = 'arrival';
  }
  for (const a of surface) {
    if (a.phase !== 'taxi' || !a.runway || a.destination === icao && a.origin !== icao) continue;
    const ref = endsOf(L, a.runway);
    if (ref && !runways[ref]) runways[ref] = 'departure';
  }

  const isArrival = (a) => a.destination === icao && a.origin !== icao;
  const traffic = surface.concat(airborne).map((a) => ({
    callsign: a.callsign,
    lines: [a.callsign, [a.type, a.runway || a.approachRunway || (a.stand ? `stand ${a.stand}` : '')].filter(Boolean).join(' '),
      statusLine(a)].filter(Boolean),
    arrival: isArrival(a),
    readyPush: a.phase === 'parked' && a.stopReason === 'ready to push',
    parked: a.phase === 'parked',
    onSurface: !!a.phase,
  }));

  const flows = airport.flows || {};
  const land = (flows.arrivals || []).join(', ');
  const dep = (flows.departures || []).join(', ');
  const inbound = list.filter((a) => !a.phase && a.destination === icao && near(a, 40)).length;
  const taxiing = surface.filter((a) => a.phase === 'taxi' || a.phase === 'pushback').length;
  const ready = surface.filter((a) => a.phase === 'parked' && a.stopReason === 'ready to push').length;
  const summary = [icao, land ? `landing ${land}` : '', dep ? `departing ${dep}` : '',
    `${inbound} inbound · ${taxiing} taxiing · ${ready} ready to push`].filter(Boolean).join(' · ');

  let selectedPath = [];
  const sel = selectedCallsign ? list.find((a) => a.callsign === selectedCallsign) : null;
  if (sel) {
    const own = typeof opts.pathFor === 'function' ? opts.pathFor(sel) : null;
    if (Array.isArray(own) && own.length) selectedPath = flatPath(own);
    else if (sel.phase && sel.phase !== 'takeoff' && sel.phase !== 'touchdown' && !atRunway(sel)) {
      let plan = null;
      if (isArrival(sel)) {
        const stand = sel.stand || (L.stands[0] && L.stands[0].ref);
        if (stand) plan = taxiPlan(airport, { at: [+sel.lat, +sel.lon], hdgDeg: +sel.hdgDeg }, { stand });
      } else {
        const rwy = sel.runway || (flows.departures || [])[0];
        if (rwy) {
          plan = sel.phase === 'parked' && sel.stand
            ? taxiPlan(airport, { stand: sel.stand }, { runway: rwy })
            : taxiPlan(airport, { at: [+sel.lat, +sel.lon] }, { runway: rwy });
        }
      }
      if (plan) selectedPath = flatPath(plan.points);
    }
  }
  return { runways, summary, traffic, selectedPath };
}
