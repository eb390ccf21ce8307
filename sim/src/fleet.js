// Airlines, types and origins the traffic generator draws from.
export const GROUPS = {
  airline: { types: ['B738', 'A320', 'A321', 'B739', 'A319', 'B38M'], ops: ['AAL', 'UAL', 'SWA', 'DAL', 'ASA', 'JBU', 'NKS'], kts: 250 },
  regional: { types: ['E175', 'CRJ9', 'E75L'], ops: ['SKW', 'ASH', 'QXE'], kts: 240 },
  heavy: { types: ['B763', 'B77W', 'A359', 'B789'], ops: ['AAL', 'UAL', 'DAL', 'QFA', 'BAW'], kts: 250 },
  cargo: { types: ['B763', 'B752', 'A306'], ops: ['FDX', 'UPS'], kts: 250 },
  ga: { types: ['C56X', 'C68A', 'BE20', 'PC12'], ops: ['N'], kts: 200 },
};

// The highest level each type flies (its service ceiling, to the level below); a type not listed
// is taken as an airliner's.
const CEILING_FT = {
  B738: 41000, B739: 41000, B38M: 41000, A319: 39000, A320: 39000, A321: 39000,
  E175: 41000, E75L: 41000, CRJ9: 41000,
  B763: 43000, B77W: 43000, A359: 43000, B789: 43000, B752: 42000, A306: 40000,
  C56X: 45000, C68A: 45000, BE20: 35000, PC12: 30000,
};

export function ceilingFor(type) {
  return CEILING_FT[String(type || '').toUpperCase()] || 41000;
}

// The speeds each kind of type can be asked to fly, in knots: light singles and twins,
// turboprops, and everything else as a jet.
const LIGHT = new Set(['C150', 'C152', 'C172', 'C182', 'C206', 'C210', 'P28A', 'P28R', 'PA28', 'PA32', 'PA34', 'PA44',
  'SR20', 'SR22', 'DA40', 'DA42', 'BE33', 'BE35', 'BE36', 'BE58', 'M20P', 'M20T', 'C310', 'C340']);
const TURBOPROP = new Set(['C208', 'PC12', 'B350', 'BE20', 'BE9L', 'DH8A', 'DH8B', 'DH8C', 'DH8D', 'AT72', 'AT76', 'AT43',
  'AT45', 'SF34', 'E120', 'SW4', 'TBM9', 'TBM8', 'TBM7', 'C441']);

export function speedRangeFor(type) {
  const t = String(type || '').toUpperCase();
  if (LIGHT.has(t)) return { leastKts: 60, mostKts: 180 };
  if (TURBOPROP.has(t)) return { leastKts: 110, mostKts: 290 };
  return { leastKts: 140, mostKts: 350 };
}

export const CITY_PAIRS = ['KSFO', 'KDEN', 'KPHX', 'KSEA', 'KDFW', 'KORD', 'KJFK', 'KSLC', 'KOAK', 'KSJC', 'KATL', 'KBOS', 'KIAH', 'KMSP', 'KPDX', 'KSMF'];

// What flies at night: red-eyes to and from the east, cargo between the hubs, long-haul across the
// Pacific. Local hours from 22:00 to 05:59.
export const NIGHT = {
  hours: new Set([22, 23, 0, 1, 2, 3, 4, 5]),
  weight: { airline: 1, regional: 0.3, heavy: 2.5, cargo: 5, ga: 0.5 },
  redEye: ['KJFK', 'KBOS', 'KATL', 'KEWR', 'KIAD', 'KMIA', 'KCLT', 'KPHL', 'KORD', 'KDTW'],
  cargo: ['KMEM', 'KSDF', 'KIND', 'KONT', 'PANC', 'KOAK', 'KCVG', 'KRFD'],
  longHaul: ['RJTT', 'RJAA', 'RKSI', 'RCTP', 'VHHH', 'ZSPD', 'RPLL', 'YSSY', 'NZAA', 'PHNL'],
};

export function pickGroup(mix, r) {
  const entries = Object.entries(mix).filter(([k, v]) => GROUPS[k] && v > 0);
  const total = entries.reduce((s, [, v]) => s + v, 0);
  if (!total) return 'airline';
  let x = r * total;
  for (const [k, v] of entries) {
    if ((x -= v) < 0) return k;
  }
  return entries[entries.length - 1][0];
}

export function makeCallsign(group, rand, taken) {
  const g = GROUPS[group] || GROUPS.airline;
  for (let i = 0; i < 50; i++) {
    const op = g.ops[Math.floor(rand() * g.ops.length)];
    let cs;
    if (op === 'N') {
      const letters = 'ABCDEFGHJKLMNPQRSTUVWXYZ';
      cs = 'N' + (100 + Math.floor(rand() * 900)) + letters[Math.floor(rand() * letters.length)] + letters[Math.floor(rand() * letters.length)];
    } else {
      cs = op + (1 + Math.floor(rand() * 2999));
    }
    if (!taken.has(cs)) return cs;
  }
  return 'QFX' + (taken.size + 1);
}
