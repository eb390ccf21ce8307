// The airspace of the simulation: airports, runways, fixes, procedures, sectors and positions.
// Built once on first use (the core host blocks until top-level evaluation ends, so nothing runs at import).
import procedures from './data/procedures.js';
import { movePoint, circle, box, round5, FT_PER_NM } from './geo.js';
import { runwayKey } from './runways.js';

// Runway ends as published (lat/lon of the runway end, true heading, length x width, displaced threshold).
const AIRPORTS = [
  {
    icao: 'KLAX', name: 'Los Angeles International Airport', lat: 33.942501, lon: -118.407997, elevFt: 125, magvar: 12,
    airspaceClass: 'B', wind: { fromDeg: 250, kts: 10, gustKts: 0 },
    runways: [
      ['06L', 33.94910049, -118.4309998, 83, 8926, 150, 0], ['24R', 33.95209885, -118.4020004, 263, 8926, 150, 0],
      ['06R', 33.94670105, -118.4349976, 83, 10885, 150, 331], ['24L', 33.95019913, -118.4020004, 263, 10885, 150, 0],
      ['07L', 33.93579865, -118.4189987, 83, 12923, 150, 0], ['25R', 33.93989944, -118.3799973, 263, 12923, 150, 0],
      ['07R', 33.93379974, -118.4189987, 83, 11095, 200, 0], ['25L', 33.9375, -118.3830032, 263, 11095, 200, 0],
    ],
    flows: { arrivals: ['24R', '25L'], departures: ['24L', '25R'] },
    // Arrivals/departures per local hour on a typical day, and the fleet mix in percent.
    peak: [30, 32], mix: { airline: 62, regional: 18, heavy: 12, cargo: 5, ga: 3 },
  },
  {
    icao: 'KBUR', name: 'Hollywood Burbank Airport', lat: 34.202834, lon: -118.35805, elevFt: 778, magvar: 12,
    airspaceClass: 'C', wind: { fromDeg: 260, kts: 6, gustKts: 0 },
    runways: [
      ['08', 34.19789886, -118.3690033, 90.9, 5802, 150, 0], ['26', 34.19760132, -118.3499985, 270.9, 5802, 150, 0],
      ['15', 34.2122993469, -118.3600006, 167.1, 6886, 150, 909], ['33', 34.1939010620, -118.3550034, 347.1, 6886, 150, 350],
    ],
    flows: { arrivals: ['08'], departures: ['08'] },
    peak: [6, 6], mix: { airline: 70, regional: 15, ga: 12, cargo: 3 },
  },
  {
    icao: 'KSAN', name: 'San Diego International Airport', lat: 32.733601, lon: -117.190002, elevFt: 17, magvar: 11,
    airspaceClass: 'B', wind: { fromDeg: 280, kts: 9, gustKts: 0 },
    runways: [
      ['09', 32.7370986938, -117.2040023804, 106, 9401, 200, 700], ['27', 32.7299995422, -117.1750030518, 286, 9401, 200, 1810],
    ],
    flows: { arrivals: ['27'], departures: ['27'] },
    peak: [12, 12], mix: { airline: 75, regional: 15, cargo: 4, ga: 6 },
  },
  {
    icao: 'KLAS', name: 'Harry Reid International Airport', lat: 36.083361, lon: -115.151817, elevFt: 2181, magvar: 11,
    airspaceClass: 'B', wind: { fromDeg: 240, kts: 12, gustKts: 18 },
    runways: [
      ['01L', 36.07529831, -115.1699982, 25, 9770, 150, 587], ['19R', 36.09769821, -115.1579971, 205, 9770, 150, 0],
      ['01R', 36.074167, -115.1675, 25, 9769, 150, 491], ['19L', 36.0985, -115.1535, 205, 9769, 150, 0],
      ['08L', 36.076333, -115.171333, 90, 14835, 150, 2139], ['26R', 36.076333, -115.121, 270, 14835, 150, 0],
      ['08R', 36.073600769, -115.161003113, 90, 10526, 150, 0], ['26L', 36.0736999512, -115.125999451, 270, 10526, 150, 0],
    ],
    flows: { arrivals: ['26L', '26R'], departures: ['01R', '01L'] },
    peak: [22, 22], mix: { airline: 78, regional: 8, heavy: 6, cargo: 3, ga: 5 },
  },
];

// Stand-in final approach fixes (10 and 18 nm out on each arrival runway's centreline). Not real fixes.
const FINAL_FIXES = {
  'KLAX 24R': ['QABEL', 'QAMON'], 'KLAX 25L': ['QEDRA', 'QELMO'], 'KBUR 08': ['QIBAN', 'QIRKO'],
  'KSAN 27': ['QOLAN', 'QOMBI'], 'KLAS 26L': ['QUDAN', 'QUFOR'], 'KLAS 26R': ['QUMBA', 'QUNDO'],
};

// Stand-in procedures where the source has none (KBUR; KSAN arrivals). Not real procedures.
const INVENTED_STARS = {
  KBUR: [
    { id: 'QBURW1', name: 'Burbank West One', transitions: { VTU: [{ fix: 'VTU' }], FIM: [{ fix: 'FIM' }] }, body: [{ fix: 'QIRKO', alt: 'A060' }, { fix: 'QIBAN', alt: 'A040' }], runways: { '08': [] } },
    { id: 'QBURN1', name: 'Burbank North One', transitions: { PMD: [{ fix: 'PMD' }], LHS: [{ fix: 'LHS' }] }, body: [{ fix: 'QIRKO', alt: 'A060' }, { fix: 'QIBAN', alt: 'A040' }], runways: { '08': [] } },
  ],
  KSAN: [
    { id: 'QSANN1', name: 'San Diego North One', transitions: { OCN: [{ fix: 'OCN' }] }, body: [{ fix: 'JLI', alt: 'A100' }, { fix: 'QOMBI', alt: 'A060' }, { fix: 'QOLAN', alt: 'A040' }], runways: { '27': [] } },
    { id: 'QSANE1', name: 'San Diego East One', transitions: { IPL: [{ fix: 'IPL' }] }, body: [{ fix: 'QOMBI', alt: 'A060' }, { fix: 'QOLAN', alt: 'A040' }], runways: { '27': [] } },
  ],
};
const INVENTED_SIDS = {
  KBUR: [
    { id: 'QBURE1', name: 'Burbank East One', initialAltFt: 10000, runways: { '08': [] }, body: [{ fix: 'PMD' }], transitions: { HEC: [{ fix: 'HEC' }] } },
    { id: 'QBURV1', name: 'Burbank Valley One', initialAltFt: 10000, runways: { '08': [] }, body: [{ fix: 'VNY' }, { fix: 'FIM' }], transitions: { VTU: [{ fix: 'VTU' }] } },
  ],
};

// Sectors and the positions that work them (one sector per position). Frequencies and shapes are stand-ins.
const SECTORS = [
  { id: 'LAX_GND', label: 'Los Angeles Ground', freq: '121.650', kind: 'ground', cat: 'ground', facility: 'LAX', fields: ['KLAX'], airportIcao: 'KLAX', ground: 1.5, floorFt: 0, ceilingFt: 600 },
  { id: 'LAX_TWR', label: 'Los Angeles Tower', freq: '133.900', kind: 'tower', cat: 'tower', facility: 'LAX', fields: ['KLAX'], airportIcao: 'KLAX', radius: 5, floorFt: 0, ceilingFt: 2500 },
  { id: 'BUR_TWR', label: 'Burbank Tower', freq: '119.700', kind: 'tower', cat: 'tower', facility: 'BUR', fields: ['KBUR'], airportIcao: 'KBUR', radius: 4, floorFt: 0, ceilingFt: 2500 },
  { id: 'SAN_TWR', label: 'San Diego Tower', freq: '118.300', kind: 'tower', cat: 'tower', facility: 'SAN', fields: ['KSAN'], airportIcao: 'KSAN', radius: 4, floorFt: 0, ceilingFt: 2500 },
  { id: 'LAS_TWR', label: 'Las Vegas Tower', freq: '119.900', kind: 'tower', cat: 'tower', facility: 'LAS', fields: ['KLAS'], airportIcao: 'KLAS', radius: 5, floorFt: 0, ceilingFt: 5000 },
  // The same airspace as LAS_TWR (listed after it, so the air belongs to LAS_TWR): the west tower works the 01s' departures.
  { id: 'LAS_TWR_W', label: 'Las Vegas Tower West', freq: '120.750', kind: 'tower', cat: 'tower', facility: 'LAS', fields: ['KLAS'], airportIcao: 'KLAS', radius: 5, floorFt: 0, ceilingFt: 5000 },
  { id: 'SCT_LAXF', label: 'SoCal Approach LAX Final', freq: '124.500', kind: 'arrival', cat: 'approach', facility: 'SCT', area: 'LAX', fields: ['KLAX'], airportIcao: 'KLAX', rect: [33.80, 34.10, -118.40, -117.95], floorFt: 0, ceilingFt: 13000, role: 'arrival' },
  { id: 'SCT_LAXD', label: 'SoCal Departure LAX West', freq: '125.200', kind: 'departure', cat: 'approach', facility: 'SCT', area: 'LAX', fields: ['KLAX'], airportIcao: 'KLAX', rect: [33.70, 34.10, -118.85, -118.40], floorFt: 0, ceilingFt: 13000, role: 'departure' },
  { id: 'SCT_BUR', label: 'SoCal Approach Burbank', freq: '134.200', kind: 'combined', cat: 'approach', facility: 'SCT', area: 'LAX', fields: ['KBUR'], airportIcao: 'KBUR', rect: [34.10, 34.45, -118.65, -118.10], floorFt: 0, ceilingFt: 13000, role: 'combined' },
  { id: 'SCT_SAN', label: 'SoCal Approach San Diego', freq: '119.600', kind: 'combined', cat: 'approach', facility: 'SCT', area: 'SAN', fields: ['KSAN'], airportIcao: 'KSAN', rect: [32.50, 33.30, -117.60, -116.80], floorFt: 0, ceilingFt: 13000, role: 'combined' },
  { id: 'L30', label: 'Las Vegas Approach', freq: '125.900', kind: 'combined', cat: 'approach', facility: 'L30', fields: ['KLAS'], airportIcao: 'KLAS', rect: [35.75, 36.45, -115.55, -114.75], floorFt: 0, ceilingFt: 17000, role: 'combined' },
  { id: 'ZLA_W', label: 'Los Angeles Center Sector 5', freq: '132.450', kind: 'enroute', cat: 'center', facility: 'ZLA', fields: [], rect: [32.3, 35.2, -119.5, -116.5], floorFt: 0, ceilingFt: 60000, role: 'enroute' },
  { id: 'ZLA_E', label: 'Los Angeles Center Sector 17', freq: '128.150', kind: 'enroute', cat: 'center', facility: 'ZLA', fields: [], rect: [33.5, 37.0, -116.5, -114.3], floorFt: 0, ceilingFt: 60000, role: 'enroute' },
];

// Fields with two towers whose runways cross: each tower's runways. A departure
// from a tower's crossing runways crosses the other tower's runways and needs the crossing gap.
// Each tower goes by its position's label.
const CROSSINGS = [
  {
    icao: 'KLAS',
    towers: [
      { sectorId: 'LAS_TWR', runways: ['26L', '26R'], crossing: [] },
      { sectorId: 'LAS_TWR_W', runways: ['01L', '01R'], crossing: ['01L', '01R'] },
    ],
    crossed: ['08L', '26R'],
  },
];

const FACILITIES = [
  { id: 'SCT', name: 'SoCal Approach', areas: [{ id: 'LAX', name: 'Los Angeles Area' }, { id: 'SAN', name: 'San Diego Area' }] },
  { id: 'L30', name: 'Las Vegas Approach', areas: [{ id: 'L30', name: 'Las Vegas' }] },
  { id: 'ZLA', name: 'Los Angeles Center', areas: [{ id: 'ZLA', name: 'Los Angeles Center' }] },
  { id: 'LAX', name: 'Los Angeles', areas: [{ id: 'LAX', name: 'Los Angeles' }] },
  { id: 'BUR', name: 'Burbank', areas: [{ id: 'BUR', name: 'Burbank' }] },
  { id: 'SAN', name: 'San Diego', areas: [{ id: 'SAN', name: 'San Diego' }] },
  { id: 'LAS', name: 'Las Vegas', areas: [{ id: 'LAS', name: 'Las Vegas' }] },
];

// Spoken names of the radio navaids, for "proceed direct Seal Beach" (only those present in the fixes are kept).
const NAVAID_NAMES = {
  SLI: 'Seal Beach', LAX: 'Los Angeles', SMO: 'Santa Monica', VNY: 'Van Nuys', FIM: 'Fillmore', VTU: 'Ventura',
  PMD: 'Palmdale', LHS: 'Lake Hughes', GMN: 'Gorman', POM: 'Pomona', PDZ: 'Paradise', SXC: 'Santa Catalina',
  OCN: 'Oceanside', MZB: 'Mission Bay', JLI: 'Julian', IPL: 'Imperial', TRM: 'Thermal', HEC: 'Hector', DAG: 'Daggett',
  TNP: 'Twentynine Palms', EED: 'Needles', GFS: 'Goffs', LAS: 'Las Vegas', BLD: 'Boulder City', PGS: 'Peach Springs',
  BTY: 'Beatty', GVO: 'Gaviota',
};

// Fraction of the peak hour flown in each local hour (0 = midnight). The night still carries
// red-eyes, cargo and long-haul flights: never less than a fifth of the peak.
const DAY_SHAPE = [0.34, 0.28, 0.24, 0.22, 0.26, 0.4, 0.6, 0.85, 0.95, 0.9, 0.85, 0.9, 0.95, 0.9, 0.85, 0.9, 1.0, 1.0, 0.95, 0.9, 0.8, 0.65, 0.5, 0.4];

// Flights per local hour on the day's shape; rounding never takes an hour below a fifth of the busiest.
function dayOf(peak) {
  const hours = DAY_SHAPE.map((f) => Math.round(peak * f));
  const floor = Math.ceil(Math.max(...hours) / 5);
  return hours.map((n) => Math.max(n, floor));
}


let cached = null;

export function dataset() {
  if (!cached) cached = build();
  return cached;
}

function build() {
  const fixes = { ...procedures.fixes };
  const invented = { fixes: [], stars: [], sids: [], note: 'Items listed here are stand-ins, not real aeronautical data.' };

  const airports = AIRPORTS.map((a) => {
    const runways = a.runways.map(([ident, lat, lon, hdgTrue, lengthFt, widthFt, displacedFt]) => {
      const [tlat, tlon] = displacedFt > 0 ? movePoint(lat, lon, hdgTrue, displacedFt / FT_PER_NM) : [lat, lon];
      return { ident, lat, lon, hdgTrue, lengthFt, widthFt, displacedFt, threshold: [round5(tlat), round5(tlon)] };
    });
    const arrivals = a.peak[0];
    const departures = a.peak[1];
    const baseline = { arrivals: dayOf(arrivals), departures: dayOf(departures) };
    return {
      icao: a.icao, name: a.name, lat: a.lat, lon: a.lon, elevFt: a.elevFt, magvar: a.magvar,
      airspaceClass: a.airspaceClass, wind: a.wind, runways, flows: a.flows, baseline, mix: a.mix,
      // Flights an hour, arrivals and departures together (the schedule's own unit): the busiest
      // real hour fits with room to spare; the most the field takes at all is twice that hour.
      capacityPerHour: Math.ceil((arrivals + departures) * 1.25), maxPerHour: Math.round((arrivals + departures) * 2),
    };
  });

  // Final approach fixes on the extended centrelines.
  for (const [key, names] of Object.entries(FINAL_FIXES)) {
    const [icao, ident] = key.split(' ');
    const rwy = airports.find((a) => a.icao === icao).runways.find((r) => r.ident === ident);
    [10, 18].forEach((nm, i) => {
      fixes[names[i]] = movePoint(rwy.threshold[0], rwy.threshold[1], rwy.hdgTrue + 180, nm).map(round5);
      invented.fixes.push(names[i]);
    });
  }

  const stars = {};
  const sids = {};
  for (const a of airports) {
    stars[a.icao] = [...(procedures.stars[a.icao] || []), ...((INVENTED_STARS[a.icao] || []).map((p) => ({ ...p, invented: true })))];
    sids[a.icao] = [...(procedures.sids[a.icao] || []), ...((INVENTED_SIDS[a.icao] || []).map((p) => ({ ...p, invented: true })))];
    invented.stars.push(...(INVENTED_STARS[a.icao] || []).map((p) => p.id));
    invented.sids.push(...(INVENTED_SIDS[a.icao] || []).map((p) => p.id));
  }

  const airportBy = Object.fromEntries(airports.map((a) => [a.icao, a]));
  const sectors = SECTORS.map((s) => {
    const apt = s.airportIcao ? airportBy[s.airportIcao] : null;
    let pts;
    if (s.rect) pts = box(...s.rect);
    else if (s.radius) pts = circle(apt.lat, apt.lon, s.radius);
    else pts = box(apt.lat - s.ground / 60, apt.lat + s.ground / 60,
      apt.lon - s.ground / (60 * Math.cos(apt.lat * Math.PI / 180)), apt.lon + s.ground / (60 * Math.cos(apt.lat * Math.PI / 180)));
    const labelAt = s.rect ? [round5((s.rect[0] + s.rect[1]) / 2), round5((s.rect[2] + s.rect[3]) / 2)]
      : [round5(apt.lat + (s.radius || s.ground) / 60 * 0.8), round5(apt.lon)];
    return {
      id: s.id, label: s.label, freq: s.freq, kind: s.kind, cat: s.cat, facility: s.facility, area: s.area || s.facility,
      fields: s.fields, role: s.role || s.kind, airportIcao: s.airportIcao, labelAt, invented: true,
      shapes: [{ floorFt: s.floorFt, ceilingFt: s.ceilingFt, pts: pts.map((p) => p.map(round5)) }],
    };
  });
  const positions = sectors.map((s) => ({ id: s.id, label: s.label, freq: s.freq, sectorIds: [s.id], workedBy: 'computer' }));

  // Airspace rings: the class B shells of the source, and 5 nm class C/D circles where it has none.
  const rings = procedures.airspace.map((r, i) => ({
    name: `${r.icao} Class ${r.class} ${i + 1}`, cls: r.class, floorFt: r.floorFt, ceilingFt: r.ceilingFt, pts: r.poly.map((p) => p.map(round5)),
  }));
  for (const a of airports) {
    if (!procedures.airspace.some((r) => r.icao === a.icao)) {
      rings.push({ name: `${a.icao} Class ${a.airspaceClass}`, cls: a.airspaceClass, floorFt: 0, ceilingFt: a.elevFt + 4000, pts: circle(a.lat, a.lon, 5), invented: true });
    }
  }

  const navaidNames = Object.fromEntries(Object.entries(NAVAID_NAMES).filter(([id]) => fixes[id]));

  return {
    airports, fixes, sids, stars, sectors, positions, rings, facilities: FACILITIES, invented, navaidNames,
    center: { id: 'ZLA', name: 'Los Angeles Center', covers: 'Southern California and Las Vegas' },
    priority: { ground: seatOrder(sectors, 'ground', ['LAX_GND']), tower: seatOrder(sectors, 'tower', ['LAX_TWR', 'SAN_TWR']) },
    featured: 'SCT_LAXF',
    finalFixes: FINAL_FIXES,
    crossings: CROSSINGS,
  };
}

// Every ground or tower position in the lobby's fixed order (live counts never re-sort them):
// `first`, then the rest in the order of the sectors, so a field's main tower precedes its
// second one.
function seatOrder(sectors, cat, first) {
  return [...first, ...sectors.filter((s) => s.cat === cat && !first.includes(s.id)).map((s) => s.id)];
}

// Convenience look-ups shared by the simulation and the answers.
export function airport(icao) {
  return dataset().airports.find((a) => a.icao === icao) || null;
}

export function runway(icao, ident) {
  const a = airport(icao);
  if (!a) return null;
  const k = runwayKey(ident);
  return a.runways.find((r) => runwayKey(r.ident) === k) || null;
}

export function sector(id) {
  return dataset().sectors.find((s) => s.id === id) || null;
}

export function position(id) {
  return dataset().positions.find((p) => p.id === id) || null;
}

export function fixPos(name) {
  const p = dataset().fixes[String(name).toUpperCase()];
  return p ? p : null;
}

// The crossing of a field with two towers, or null.
export function crossingAt(icao) {
  return dataset().crossings.find((c) => c.icao === icao) || null;
}

// The tower of a field that works `runway`: at a field with two towers the one whose runways
// include it, else the field's first tower; null without a tower.
export function towerFor(icao, runwayIdent = '') {
  const towers = dataset().sectors.filter((s) => s.airportIcao === icao && s.kind === 'tower');
  const c = crossingAt(icao);
  const k = runwayIdent ? runwayKey(runwayIdent) : '';
  const t = c && k ? c.towers.find((x) => x.runways.some((r) => runwayKey(r) === k)) : null;
  return (t && towers.find((s) => s.id === t.sectorId)) || towers[0] || null;
}
