// Side-panel answers from the dataset and the world mirror: charts and their overlays, the tower's
// final-approach picture and the relief briefing.
import { dataset, airport } from './dataset.js';
import { runwayKey, unstableOnFinal } from './runways.js';
import { distNm, FT_PER_NM } from './geo.js';

// Chart kinds as the charts panel lists them, with the id part each is asked for by.
const COLORS = { SID: '#4FA3E0', STAR: '#E0B23C', APP: '#3CC48D' };
const KIND = { sid: 'SID', star: 'STAR', approach: 'APP' };

function parseJson(text, fallback) {
  try {
    const v = JSON.parse(String(text));
    return v === null || v === undefined ? fallback : v;
  } catch {
    return fallback;
  }
}

function inUse(p, idents) {
  const keys = new Set(idents.map(runwayKey));
  return Object.keys(p.runways).some((r) => keys.has(runwayKey(r)));
}

function chartList(icao) {
  const d = dataset();
  const a = airport(icao);
  if (!a) return [];
  const out = [];
  for (const p of d.stars[icao] || []) if (inUse(p, a.flows.arrivals)) out.push({ id: `${icao}:star:${p.id}`, kind: 'STAR', icao, name: `${p.id} ${p.name}`.trim() });
  for (const p of d.sids[icao] || []) if (inUse(p, a.flows.departures)) out.push({ id: `${icao}:sid:${p.id}`, kind: 'SID', icao, name: `${p.id} ${p.name}`.trim() });
  for (const r of a.flows.arrivals) out.push({ id: `${icao}:approach:${r}`, kind: 'APP', icao, name: `ILS ${r}` });
  return out;
}

export function charts(icaosJson) {
  const list = parseJson(icaosJson, []);
  const icaos = Array.isArray(list) ? list.filter((x) => typeof x === 'string') : [];
  return { colors: COLORS, charts: icaos.flatMap(chartList) };
}

// Altitude windows as a chart prints them: "A240+|A300-" reads "24000+ 30000-".
function altText(alt) {
  return String(alt).replace(/A(\d+)/g, (_, h) => String(Number(h) * 100)).replace('|', ' ');
}

function legPoints(legs) {
  const fixes = dataset().fixes;
  const pts = [];
  for (const l of legs || []) {
    if (!l.fix) continue;
    const p = l.lat !== undefined ? [l.lat, l.lon] : fixes[l.fix];
    if (p) pts.push({ name: l.fix.startsWith('_') ? '' : l.fix, at: p, alt: l.alt || '', spd: Number(l.spd) || 0 });
  }
  return pts;
}

const procedure = (kind, icao, id) => ((kind === 'sid' ? dataset().sids : dataset().stars)[icao] || []).find((p) => p.id === id);
const arrivalRunway = (a, name) => a.runways.find((x) => runwayKey(x.ident) === runwayKey(name));

// One chart's overlay by its id ("KLAX:star:ANJLL4", "KLAX:approach:24R"); `type` names an
// approach's kind in its title.
function overlayFor(id, type = 'ILS') {
  const [icao, kind, name] = String(id).split(':');
  const d = dataset();
  const a = airport(icao);
  if (!a || !kind || !name) return null;
  const lines = [];
  const labels = new Map();
  const addLine = (pts) => {
    if (pts.length < 2) return;
    lines.push(pts.map((p) => p.at));
    for (const p of pts) {
      if (!p.name) continue;
      const seen = labels.get(p.name);
      // A fix shared by several transitions keeps the first restriction found for it.
      if (!seen) labels.set(p.name, { ...p });
      else {
        if (!seen.alt && p.alt) seen.alt = p.alt;
        if (!seen.spd && p.spd) seen.spd = p.spd;
      }
    }
  };
  let title = `${icao.slice(1)} ${name}`;
  if (kind === 'approach') {
    const r = arrivalRunway(a, name);
    if (!r) return null;
    const names = d.finalFixes[`${icao} ${r.ident}`] || [];
    // Outermost fix first; the one nearest the runway is the final approach fix.
    addLine([...names.slice().reverse().map((n, i, all) => ({ name: n, at: d.fixes[n], alt: '', spd: 0, strong: i === all.length - 1 })),
      { name: '', at: r.threshold, alt: '', spd: 0 }]);
    title = `${icao.slice(1)} ${type} ${r.ident}`;
  } else {
    const proc = procedure(kind, icao, name);
    if (!proc) return null;
    const flows = kind === 'sid' ? a.flows.departures : a.flows.arrivals;
    const rwLegs = Object.entries(proc.runways).filter(([r]) => flows.map(runwayKey).includes(runwayKey(r))).map(([, l]) => l);
    const body = legPoints(proc.body);
    for (const t of Object.values(proc.transitions)) {
      const tp = legPoints(t);
      if (kind === 'sid') addLine([...legPoints(rwLegs[0] || []), ...body, ...tp]);
      else addLine([...tp, ...body]);
    }
    if (!Object.keys(proc.transitions).length) addLine(kind === 'sid' ? [...legPoints(rwLegs[0] || []), ...body] : body);
  }
  return {
    kind: KIND[kind], color: COLORS[KIND[kind]] || '#9AA8BB', width: kind === 'approach' ? 1.5 : 1, dash: kind === 'sid' ? [6, 4] : [],
    lines,
    labels: [...labels.values()].map((p) => {
      const l = { at: p.at, name: p.name, strong: !!p.strong };
      if (p.alt) l.alt = altText(p.alt);
      if (p.spd) l.note = `${p.spd} KT`;
      return l;
    }),
    title,
  };
}

// The charts to draw: the ticked ones; for a selected callsign the procedure it flies (by its
// procedure label) and, for an arrival, its final; for an approach looked at, that runway's.
export function overlays(tickedJson, selected, lookingAtJson, aircraft = []) {
  const ticked = parseJson(tickedJson, []);
  const wanted = [];
  const add = (id, type) => {
    if (!wanted.some((w) => w.id === id)) wanted.push({ id, type });
  };
  const ids = (Array.isArray(ticked) ? ticked : []).filter((x) => typeof x === 'string');
  for (const id of ids) add(id);

  const callsign = typeof selected === 'string' ? selected : '';
  const ac = callsign ? (aircraft || []).find((x) => x && x.callsign === callsign) : null;
  const dest = ac ? airport(String(ac.destination || '')) : null;
  if (ac && ac.procedureLabel) {
    if (dest && procedure('star', dest.icao, ac.procedureLabel)) add(`${dest.icao}:star:${ac.procedureLabel}`);
    else if (airport(String(ac.origin || '')) && procedure('sid', ac.origin, ac.procedureLabel)) add(`${ac.origin}:sid:${ac.procedureLabel}`);
  }
  if (dest) {
    const withFinal = (r) => {
      const x = r ? arrivalRunway(dest, r) : null;
      return x && dataset().finalFixes[`${dest.icao} ${x.ident}`] ? x : null;
    };
    const rwy = [ac.approachRunway, ac.staRunway, ac.runway, ...dest.flows.arrivals].map(withFinal).find(Boolean);
    if (rwy) add(`${dest.icao}:approach:${rwy.ident}`);
  }

  const look = parseJson(lookingAtJson, null);
  if (look && typeof look === 'object' && typeof look.runway === 'string') {
    // The looked-at runway at the selected aircraft's field, else at a ticked chart's field.
    const fields = [dest && dest.icao, ...ids.map((id) => id.split(':')[0])].filter(Boolean);
    const at = fields.map((f) => airport(f)).find((a) => a && arrivalRunway(a, look.runway));
    if (at) add(`${at.icao}:approach:${arrivalRunway(at, look.runway).ident}`, typeof look.type === 'string' && look.type ? look.type : 'ILS');
  }
  return wanted.map((w) => overlayFor(w.id, w.type)).filter(Boolean);
}

// An aircraft against one runway: miles from the nearest point of its pavement (on
// the final, from the threshold; climbing out, from the far end) and miles to its threshold along
// its final course (negative past it).
function fromRunway(r, ac) {
  const cosLat = Math.cos((r.threshold[0] * Math.PI) / 180);
  const dx = (ac.lon - r.threshold[1]) * 60 * cosLat;
  const dy = (ac.lat - r.threshold[0]) * 60;
  const h = (r.hdgTrue * Math.PI) / 180;
  const ahead = dx * Math.sin(h) + dy * Math.cos(h);
  const across = dx * Math.cos(h) - dy * Math.sin(h);
  const on = Math.min(Math.max(ahead, 0), r.lengthFt / FT_PER_NM);
  return { nm: Math.hypot(ahead - on, across), along: -ahead };
}

// The final-approach picture of one field (its icao, or a sector id of the field): arrivals
// within 20 nm, and departures rolling or climbing out within 10 nm, each with its distance from
// its runway (an arrival's approach runway, a departure's own; else the nearest). An arrival
// shows its landing clearance only while it can still land: one too high or too fast to be
// settled on the glide path by the short final goes around.
export function towerFinal(fieldOrSector, aircraft, clearedToLand) {
  let a = airport(String(fieldOrSector || '').toUpperCase());
  if (!a) {
    const s = dataset().sectors.find((x) => x.id === fieldOrSector);
    a = s && s.airportIcao ? airport(s.airportIcao) : null;
  }
  if (!a) return null;
  const traffic = [];
  const own = (ident) => (ident ? a.runways.find((r) => runwayKey(r.ident) === runwayKey(ident)) : null);
  const measure = (ac, ident) => {
    const r = own(ident);
    if (r) return { r, ...fromRunway(r, ac) };
    // A field without runways measures from its reference point.
    if (!a.runways.length) return { r: null, nm: distNm(a.lat, a.lon, ac.lat, ac.lon), along: NaN };
    return a.runways.map((x) => ({ r: null, ...fromRunway(x, ac) })).reduce((x, y) => (y.nm < x.nm ? y : x));
  };
  for (const ac of aircraft || []) {
    if (!ac) continue;
    const nm = distNm(a.lat, a.lon, ac.lat, ac.lon);
    if (ac.phase === '' && ac.destination === a.icao && nm <= 20) {
      const m = measure(ac, ac.approachRunway || ac.staRunway);
      const onFinal = m.r && runwayKey(m.r.ident) === runwayKey(ac.approachRunway);
      const unable = onFinal && Number.isFinite(ac.altFt) && unstableOnFinal(ac.altFt, Number(ac.iasKts) || 0, m.along, a.elevFt);
      traffic.push({ callsign: ac.callsign, arrival: true, clearedToLand: !!clearedToLand(ac) && !unable, nmOut: Math.round(m.nm * 10) / 10 });
    } else if (ac.origin === a.icao && ac.destination !== a.icao && nm <= 10 && (ac.phase === 'takeoff' || ac.phase === '')) {
      traffic.push({ callsign: ac.callsign, arrival: false, clearedToLand: false, nmOut: Math.round(measure(ac, ac.runway).nm * 10) / 10 });
    }
  }
  traffic.sort((x, y) => x.nmOut - y.nmOut);
  // The runways landed on come first: the picture looks along the first one's final.
  const landing = (r) => (a.flows.arrivals.includes(r.ident) ? 0 : 1);
  return {
    icao: a.icao, airport: [a.lat, a.lon],
    runways: [...a.runways].sort((x, y) => landing(x) - landing(y)).map((r) => ({ ident: r.ident, threshold: r.threshold, hdgTrue: r.hdgTrue, lengthNm: Math.round((r.lengthFt / FT_PER_NM) * 100) / 100 })),
    traffic,
  };
}

// Item texts carry a little markup: callsigns in <b>…</b>, everything else as entities.
function escapeText(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
const bold = (callsign) => `<b>${escapeText(callsign)}</b>`;

// What the relieved controller tells the player during the relief briefing.
export function relief(inputJson, aircraft) {
  const input = parseJson(inputJson, {});
  const mine = new Set(Array.isArray(input.mine) ? input.mine : []);
  const fields = Array.isArray(input.fields) ? input.fields.filter((f) => typeof f === 'string') : [];
  const labels = input.labels && typeof input.labels === 'object' ? input.labels : {};
  const own = (aircraft || []).filter((ac) => ac && mine.has(ac.callsign));
  // An aircraft flying from one of the fields to another is counted once, as an arrival.
  const arriving = own.filter((ac) => fields.includes(ac.destination)).length;
  const departing = own.filter((ac) => fields.includes(ac.origin) && !fields.includes(ac.destination)).length;
  const label = (id, fallback) => escapeText(labels[id] || id || fallback);
  const items = [];
  for (const c of Array.isArray(input.conflicts) ? input.conflicts : []) {
    if (c && typeof c.a === 'string' && typeof c.b === 'string') {
      const when = typeof c.inSec === 'number' ? ` will be in conflict in ${Math.round(c.inSec)} s` : ' are in conflict';
      items.push({ cls: 'bad', text: `${bold(c.a)} and ${bold(c.b)}${when}` });
    }
  }
  for (const ac of own) {
    if (ac.handoffDue) items.push({ cls: 'warn', text: `${bold(ac.callsign)} is due for a hand-off to ${label(ac.nextSectorId, 'the next sector')}` });
    if (ac.handoffState === 'offered' && ac.handoffTo) items.push({ cls: 'info', text: `${bold(ac.callsign)} is offered to ${label(ac.handoffTo)}` });
    if (ac.releaseState === 'requested') items.push({ cls: 'info', text: `Release requested for ${bold(ac.callsign)}` });
  }
  return {
    arriving, departing, passing: own.length - arriving - departing, onFrequency: own.length,
    inbound: (Array.isArray(input.inbound) ? input.inbound : []).filter((x) => typeof x === 'string'),
    runways: fields.map((f) => airport(f)).filter(Boolean).map((a) => ({ field: a.icao, runways: [...new Set([...a.flows.arrivals, ...a.flows.departures])] })),
    items,
    cleared: own.filter((ac) => ac.approachRunway).map((ac) => ac.callsign),
  };
}
