// Answers to the core's static-data calls. Every one is JSON text the program decodes strictly.
import { dataset, airport } from './dataset.js';
import { runwayKey } from './runways.js';
import { MISSIONS, MISTAKE_LABELS } from './missions.js';
import { thousands } from './geo.js';

export const TRAFFIC_LEVELS = [
  { id: 'light', label: 'Light', detail: 'Every field, about a third of the day\u2019s flights.', factor: 0.33 },
  { id: 'normal', label: 'Moderate', detail: 'Every field, about 60% of the real day\u2019s flights.', factor: 0.6 },
  { id: 'real', label: 'Real', detail: 'Every flight that flew that day.', factor: 1.0 },
];
export const DEFAULT_LEVEL = 'real';

export function levelFactor(id) {
  const l = TRAFFIC_LEVELS.find((x) => x.id === id);
  return l ? l.factor : 1.0;
}

export function mapData() {
  const d = dataset();
  const used = mapFixNames(d);
  return JSON.stringify({
    airports: d.airports.map((a) => ({ icao: a.icao, name: a.name, pos: [a.lat, a.lon], elevFt: a.elevFt, magvar: a.magvar })),
    runways: d.airports.flatMap((a) => a.runways.map((r) => ({ icao: a.icao, ident: r.ident, threshold: r.threshold, hdgTrue: r.hdgTrue, lengthFt: r.lengthFt }))),
    rings: d.rings.map((r) => ({ name: r.name, cls: r.cls, floorFt: r.floorFt, ceilingFt: r.ceilingFt, pts: r.pts })),
    fixes: used.map((name) => ({ name, pos: d.fixes[name] })),
    sectors: d.sectors.map((s) => {
      const o = { id: s.id, label: s.label, freq: s.freq, kind: s.kind };
      if (s.airportIcao) o.airportIcao = s.airportIcao;
      o.labelAt = s.labelAt;
      o.shapes = s.shapes;
      return o;
    }),
  });
}

// The fixes worth drawing: navaids, the fixes of the procedures in use, and the final approach fixes.
function mapFixNames(d) {
  const names = new Set();
  for (const name of Object.keys(d.fixes)) if (name.length === 3) names.add(name);
  const legs = (list) => { for (const l of list || []) if (l.fix && d.fixes[l.fix]) names.add(l.fix); };
  for (const a of d.airports) {
    const arr = new Set(a.flows.arrivals.map(runwayKey));
    const dep = new Set(a.flows.departures.map(runwayKey));
    for (const p of d.stars[a.icao] || []) {
      if (!Object.keys(p.runways).some((r) => arr.has(runwayKey(r)))) continue;
      legs(p.body);
      for (const t of Object.values(p.transitions)) legs(t);
    }
    for (const p of d.sids[a.icao] || []) {
      const rw = Object.entries(p.runways).filter(([r]) => dep.has(runwayKey(r)));
      if (!rw.length) continue;
      legs(p.body);
      for (const [, l] of rw) legs(l);
    }
  }
  for (const n of d.invented.fixes) names.add(n);
  return [...names].sort();
}

export function catalog() {
  const d = dataset();
  const sectors = {};
  for (const s of d.sectors) sectors[s.id] = { cat: s.cat, area: s.area, facility: s.facility, fields: s.fields, role: s.role };
  return JSON.stringify({
    center: d.center,
    facilities: d.facilities,
    sectors,
    priority: d.priority,
    featured: d.featured,
  });
}

export function ratings() {
  return JSON.stringify([
    { code: 'OBS', title: 'Observer', minPoints: 0, badgeColor: '#9AA8BB', endorsements: [] },
    { code: 'S1', title: 'Ground Controller', minPoints: 250, badgeColor: '#4FA3E0', endorsements: ['Ground'] },
    { code: 'S2', title: 'Tower Controller', minPoints: 1000, badgeColor: '#3CC48D', endorsements: ['Ground', 'Tower'] },
    { code: 'S3', title: 'Approach Controller', minPoints: 3000, badgeColor: '#E0B23C', endorsements: ['Ground', 'Tower', 'Approach'] },
    { code: 'C1', title: 'Enroute Controller', minPoints: 7500, badgeColor: '#E0703C', endorsements: ['Ground', 'Tower', 'Approach', 'Center'] },
    { code: 'C3', title: 'Senior Controller', minPoints: 15000, badgeColor: '#C04FE0', endorsements: ['Ground', 'Tower', 'Approach', 'Center', 'Instructor'] },
  ]);
}

export function trafficLevels() {
  return JSON.stringify({ levels: TRAFFIC_LEVELS.map(({ id, label, detail }) => ({ id, label, detail })), defaultLevel: DEFAULT_LEVEL });
}

function flightsPerDay(a) {
  return a.baseline.arrivals.reduce((x, y) => x + y, 0) + a.baseline.departures.reduce((x, y) => x + y, 0);
}

export function scheduleAirports() {
  return JSON.stringify(dataset().airports.map((a) => ({ icao: a.icao, name: a.name, airspaceClass: a.airspaceClass, flightsPerDay: flightsPerDay(a) })));
}

// Null (no answer) for an airport we don't simulate.
export function scheduleBaseline(icao) {
  const a = airport(String(icao || '').toUpperCase());
  if (!a) return null;
  const total = flightsPerDay(a);
  const mix = {};
  for (const [k, pct] of Object.entries(a.mix)) mix[k] = Math.round((total * pct) / 100);
  return JSON.stringify({
    airport: a.icao, arrivals: a.baseline.arrivals, departures: a.baseline.departures, mix,
    capacityPerHour: a.capacityPerHour, maxPerHour: a.maxPerHour,
  });
}

export function missions() {
  return JSON.stringify({ missions: MISSIONS.map(publicMission), mistakeLabels: MISTAKE_LABELS });
}

// What the engine keeps to itself stays out: the scenario and which aircraft a step is about.
function publicMission(m) {
  const { scenario, ...rest } = m;
  return { ...rest, steps: rest.steps.map(({ callsign, ...step }) => step) };
}

// The briefing for the sectors of one position (JSON text of their ids). Unknown or no sectors: a
// general briefing, so the sheet still shows something sensible.
export function briefing(sectorIdsJson) {
  let ids = [];
  try {
    const v = JSON.parse(String(sectorIdsJson));
    if (Array.isArray(v)) ids = v.filter((x) => typeof x === 'string');
  } catch { /* treated as no sectors */ }
  const d = dataset();
  const secs = ids.map((id) => d.sectors.find((s) => s.id === id)).filter(Boolean);
  const fields = [...new Set(secs.flatMap((s) => s.fields))];
  const kind = secs.length ? secs[0].cat : 'approach';
  const label = secs.length ? secs[0].label : 'Southern California';
  const apts = fields.map((f) => airport(f)).filter(Boolean);
  const pieces = piecesFor(kind, secs);
  const runways = apts.map((a) => ({ field: a.icao, runways: [...new Set([...a.flows.arrivals, ...a.flows.departures])] }));
  const arrivals = kind === 'ground' ? [] : apts.flatMap((a) => arrivalFlows(a));
  const departures = apts.flatMap((a) => departureSops(a));
  const out = {
    kind,
    summary: summaryFor(kind, label, apts),
    pieces,
    runways,
    arrivals,
    departures,
    where: whereFor(secs),
    notes: notesFor(kind),
  };
  return JSON.stringify(out);
}

function piecesFor(kind, secs) {
  switch (kind) {
    case 'ground':
      return [
        { label: 'Pushback', job: 'Approve pushback when the departure is ready and the apron is clear.' },
        { label: 'Taxi', job: 'Taxi departures to the runway in use, holding short of every runway they cross.' },
        { label: 'Arrivals', job: 'Take landed traffic off the runway and taxi it to its stand.' },
      ];
    case 'tower':
      return [
        { label: 'Departures', job: 'Line up and clear for take-off; request a release when the departure sector needs one.' },
        { label: 'Arrivals', job: 'Clear arrivals to land once the runway will be free.' },
        { label: 'Crossings', job: 'Cross taxiing traffic between landings and take-offs.' },
      ];
    case 'center':
      return [
        { label: 'Enroute', job: 'Keep high traffic separated and moving toward its destination.' },
        { label: 'Feeding', job: 'Descend arrivals and hand them to approach before the boundary.' },
      ];
    default: {
      const role = secs.length ? secs[0].role : 'combined';
      const list = [];
      if (role !== 'departure') list.push({ label: 'Arrivals', job: 'Descend and vector arrivals onto the final and clear them for the approach.' });
      if (role !== 'arrival') list.push({ label: 'Departures', job: 'Radar-identify departures and climb them on their procedure.' });
      list.push({ label: 'Hand-offs', job: 'Hand every aircraft to the next sector before it reaches the boundary.' });
      return list;
    }
  }
}

function summaryFor(kind, label, apts) {
  const names = apts.map((a) => a.icao).join(', ');
  switch (kind) {
    case 'ground': return `${label}: the taxiways and aprons of ${names}.`;
    case 'tower': return `${label}: the runways of ${names} and the air within a few miles.`;
    case 'center': return `${label}: high-altitude traffic between Southern California and Las Vegas.`;
    default: return `${label}: arrivals and departures of ${names || 'its fields'}.`;
  }
}

function arrivalFlows(a) {
  const d = dataset();
  const arr = a.flows.arrivals;
  const keys = new Set(arr.map(runwayKey));
  const stars = (d.stars[a.icao] || []).filter((p) => Object.keys(p.runways).some((r) => keys.has(runwayKey(r)))).map((p) => p.id);
  const finals = arr.map((r) => {
    const names = d.finalFixes[`${a.icao} ${r}`] || [];
    return { runway: r, final: names.length ? `ILS ${r} via ${names[1]} and ${names[0]}` : `ILS ${r}` };
  });
  const feeders = [...new Set(arr.map((r) => (d.finalFixes[`${a.icao} ${r}`] || [])[1]).filter(Boolean))];
  return [{ flow: `${a.icao.slice(1)} ${a.flows.arrivals.join('/')}`, stars: stars.slice(0, 8), feeder: feeders.join(', ') || a.icao, runways: finals }];
}

function departureSops(a) {
  const d = dataset();
  const keys = new Set(a.flows.departures.map(runwayKey));
  return (d.sids[a.icao] || [])
    .filter((p) => Object.keys(p.runways).some((r) => keys.has(runwayKey(r))))
    .slice(0, 6)
    .map((p) => ({
      field: a.icao, sid: p.id,
      climbTo: p.initialAltFt ? `${thousands(p.initialAltFt)} ft` : '5,000 ft',
      then: [...p.body.filter((l) => l.fix).map((l) => l.fix), ...Object.keys(p.transitions).slice(0, 1)].join(' ') || 'Radar vectors',
    }));
}

function whereFor(secs) {
  if (!secs.length) return 'No sector chosen.';
  return secs.map((s) => {
    const sh = s.shapes[0];
    return `${s.label} (${s.freq}): from ${sh.floorFt === 0 ? 'the surface' : sh.floorFt + ' ft'} to ${thousands(sh.ceilingFt)} ft.`;
  }).join(' ');
}

function notesFor(kind) {
  if (kind === 'ground') {
    return [{ title: 'Commands', text: 'Type the callsign, then a command.', keys: ['push  approve pushback', 'taxi 24L  taxi to the runway', 'hold  hold position', 'x24L  cross a runway'] }];
  }
  if (kind === 'tower') {
    return [{ title: 'Commands', text: 'Type the callsign, then a command.', keys: ['luaw  line up and wait', 'cto  cleared for take-off', 'ctl  cleared to land', 'ho  contact the next sector'] }];
  }
  return [{
    title: 'Commands', text: 'Type the callsign, then one or more commands.',
    keys: ['l180 / r270 / h045  heading', 'a50  altitude (hundreds of feet)', 's210  speed', 'dSLI  direct to a fix', 'c24R  cleared ILS approach', 'ho  hand off or contact next'],
  }];
}
