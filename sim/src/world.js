// The simulated world: traffic generation, kinematics, sector ownership and hand-offs.
// No I/O and no timers: the owner calls step() with a fixed world step and reads `events` afterwards.
import { dataset, towerFor } from './dataset.js';
import { runwayKey, crossingApproval, GLIDE_FT_PER_NM, STABLE_GATE_NM, unstableOnFinal } from './runways.js';
import { distNm, bearingDeg, movePoint, inPolygon, areaNm2, angleDiff, norm360, FT_PER_NM } from './geo.js';
import { rng } from './clock.js';
import { GROUPS, CITY_PAIRS, NIGHT, pickGroup, makeCallsign } from './fleet.js';
import { levelFactor } from './answers.js';
import { surfaceLayout, taxiPlan, pushPoint } from './surface.js';
import { firstLoss, finalOf, nearField } from './scope.js';

export const STEP_SEC = 0.5;
const TURN_RATE = 3; // deg/s
const ACCEL = 2; // kt/s
const NEXT_LOOKAHEAD_NM = 40;
const OFFER_NM = 8;
const DUE_NM = 5;
const OVERDUE_TAKE_SEC = 60;
const REOFFER_SEC = 60;
const MAX_DEPARTURES_ON_GROUND = 14;
const SPAWN_RADIUS_NM = 45;
const REMOVE_RADIUS_NM = 70;
// Airliners crossing between the east and the Pacific, high over the approaches, every hour of the day.
const OVERFLIGHTS_PER_HOUR = 6;
const OVERFLIGHT_EDGES = { eastLon: -114.35, eastLat: [34.0, 35.0], westLon: -119.45, westLat: [33.0, 35.0] };
// Computer controllers keep their traffic apart: they look this far ahead, with this much room
// over the radar minimum, and a restriction they gave lapses this long after it was last needed.
const SEP_PROBE_SEC = 150;
const SEP_BUFFER_NM = 1;
const SEP_KEEP_SEC = 20;
// A new arrival enters no nearer than this to other traffic at its level, and a computer tower
// rolls a departure no sooner than this after the field's last one (its runways share the climb-out).
const SPAWN_CLEAR_NM = 8;
const DEPARTURE_GAP_SEC = 60;
const PUSH_KTS = 5;
const HOLD_SHORT_CALL_SEC = 120;

let sectorIndexCache = null;
function sectorIndex() {
  if (sectorIndexCache) return sectorIndexCache;
  const list = [];
  for (const s of dataset().sectors) {
    // Ground sectors own traffic on the surface only; an aircraft in the air is never theirs.
    if (s.kind === 'ground') continue;
    for (const sh of s.shapes) {
      const lats = sh.pts.map((p) => p[0]);
      const lons = sh.pts.map((p) => p[1]);
      list.push({
        id: s.id, floor: sh.floorFt, ceiling: sh.ceilingFt, pts: sh.pts, area: areaNm2(sh.pts),
        latMin: Math.min(...lats), latMax: Math.max(...lats), lonMin: Math.min(...lons), lonMax: Math.max(...lons),
      });
    }
  }
  list.sort((a, b) => a.area - b.area);
  sectorIndexCache = list;
  return list;
}

// The smallest airborne sector volume containing the point, or "" outside them all.
export function sectorAt(lat, lon, altFt) {
  for (const s of sectorIndex()) {
    if (lat < s.latMin || lat > s.latMax || lon < s.lonMin || lon > s.lonMax) continue;
    if (altFt < s.floor || altFt > s.ceiling) continue;
    if (inPolygon(lat, lon, s.pts)) return s.id;
  }
  return '';
}

// Route legs with positions, from procedure legs ({fix}, or construction points carrying lat/lon).
function legsToPoints(legs, stopAtHeading) {
  const fixes = dataset().fixes;
  const out = [];
  for (const l of legs || []) {
    if (l.hdg !== undefined) {
      if (stopAtHeading) break;
      continue;
    }
    const pos = l.lat !== undefined ? [l.lat, l.lon] : fixes[l.fix];
    if (!pos) continue;
    out.push({ name: l.fix && !l.fix.startsWith('_') ? l.fix : '', lat: pos[0], lon: pos[1], alt: parseAlt(l.alt), spd: l.spd || 0 });
  }
  return out;
}

// "A240+|A300-" -> the lower bound in feet (what a descending arrival aims for), "" -> 0.
function parseAlt(text) {
  if (!text) return 0;
  const m = /A(\d+)/.exec(text);
  return m ? Number(m[1]) * 100 : 0;
}

function headingTrueFromMagnetic(deg, magvar) {
  return norm360(deg + magvar);
}

// A schedule's weight for a kind of traffic: absent means as real, and none may ask for more
// than four times the real share.
function mixWeight(w) {
  return typeof w === 'number' && !Number.isNaN(w) ? Math.min(4, Math.max(0, w)) : 1;
}

export class World {
  constructor(opts = {}) {
    this.rand = rng(opts.seed ?? 1);
    // Overflights draw from their own stream, so they leave the airports' traffic as it was.
    this.overRand = rng(((opts.seed ?? 1) ^ 0x5bd1e995) >>> 0);
    this.overAcc = this.overRand();
    // A day resumed where an engine before this one left it starts later on its clock.
    this.timeSec = Number.isFinite(opts.startTimeSec) ? opts.startTimeSec : 0;
    this.startMinuteOfDay = opts.startMinuteOfDay ?? 720;
    this.trafficLevel = opts.trafficLevel || 'real';
    this.customSchedule = opts.customSchedule || null;
    this.generate = opts.generate !== false;
    this.aircraft = [];
    this.byCallsign = new Map();
    this.events = [];
    this.playerSectors = new Set();
    // Sectors of seats still in their relief briefing: the relieved controller works them.
    this.reliefSectors = new Set();
    this.spawnAcc = {};
    this.nextId = 1;
    this.stepCount = 0;
    this.altimeter = {};
    this.lastRoll = {};
    this.airportBy = new Map(dataset().airports.map((a) => [a.icao, a]));
    for (const a of dataset().airports) {
      this.spawnAcc[a.icao] = { arr: this.rand() * 0.8, dep: this.rand() * 0.8 };
      this.altimeter[a.icao] = 29.92 + (this.rand() - 0.5) * 0.2;
    }
  }

  localHour() {
    const m = (this.startMinuteOfDay + this.timeSec / 60) % 1440;
    return Math.floor((m < 0 ? m + 1440 : m) / 60) % 24;
  }

  // Flights per hour at an airport now: the day's baseline (or the custom schedule) times the level.
  ratesNow(a) {
    const h = this.localHour();
    const cs = this.customSchedule;
    if (cs && cs.airport === a.icao && Array.isArray(cs.hourly)) {
      // The hours already carry the schedule's scale: they are flights per hour as flown, but
      // never more than the field can take, whatever the settings file or the environment says.
      const asked = Number(cs.hourly[h]);
      const total = Number.isNaN(asked) ? 0 : Math.min(a.maxPerHour, Math.max(0, asked));
      const shareAsked = Number(cs.arrivalShare ?? 0.5);
      const share = Number.isFinite(shareAsked) ? Math.min(1, Math.max(0, shareAsked)) : 0.5;
      return { arr: total * share, dep: total * (1 - share) };
    }
    const f = levelFactor(this.trafficLevel);
    return { arr: a.baseline.arrivals[h] * f, dep: a.baseline.departures[h] * f };
  }

  // The real day's fleet leans to cargo and long-haul at night; a custom schedule keeps its own mix.
  mixFor(a) {
    const cs = this.customSchedule;
    if (cs && cs.airport === a.icao) {
      if (!cs.mix || typeof cs.mix !== 'object') return a.mix;
      const m = {};
      for (const [k, v] of Object.entries(a.mix)) m[k] = v * mixWeight(cs.mix[k]);
      return m;
    }
    if (!this.realNight(a)) return a.mix;
    const m = {};
    for (const [k, v] of Object.entries(a.mix)) m[k] = v * (NIGHT.weight[k] ?? 1);
    return m;
  }

  realNight(a) {
    const cs = this.customSchedule;
    return !(cs && cs.airport === a.icao) && NIGHT.hours.has(this.localHour());
  }

  step(dt = STEP_SEC) {
    this.timeSec += dt;
    this.stepCount++;
    if (this.generate) this.spawnTraffic(dt);
    const list = this.aircraft;
    for (let i = 0; i < list.length; i++) this.moveAircraft(list[i], dt);
    for (let i = 0; i < list.length; i++) this.updateOwnership(list[i], dt, i);
    if ((this.stepCount & 3) === 0) this.keepApart();
    if (list.some((ac) => ac._remove)) {
      this.aircraft = list.filter((ac) => {
        if (ac._remove) this.byCallsign.delete(ac.callsign);
        return !ac._remove;
      });
    }
  }

  advance(seconds) {
    const n = Math.floor(seconds / STEP_SEC + 1e-9);
    for (let i = 0; i < n; i++) this.step(STEP_SEC);
  }

  // ---- traffic ----------------------------------------------------------------------------

  spawnTraffic(dt) {
    if (!this.customSchedule) {
      this.overAcc += (OVERFLIGHTS_PER_HOUR * levelFactor(this.trafficLevel) * dt) / 3600;
      if (this.overAcc >= 1) {
        this.overAcc -= 1;
        this.spawnOverflight();
      }
    }
    for (const a of dataset().airports) {
      const r = this.ratesNow(a);
      const acc = this.spawnAcc[a.icao];
      acc.arr += (r.arr * dt) / 3600;
      acc.dep += (r.dep * dt) / 3600;
      // An arrival whose way in is busy waits for a gap (a few at most are owed at once).
      if (acc.arr >= 1 && this.spawnArrival(a, { spaced: true })) acc.arr -= 1;
      acc.arr = Math.min(acc.arr, 3);
      if (acc.dep >= 1) {
        acc.dep -= 1;
        // No more than 8 at the stands and 14 on the ground at all: a tower that launches nobody
        // gets a queue, not an endless one.
        let parked = 0;
        let onGround = 0;
        for (const x of this.aircraft) {
          if (x.origin !== a.icao || x._arrival || x.phase === '') continue;
          onGround++;
          if (x.phase === 'parked') parked++;
        }
        if (parked < 8 && onGround < MAX_DEPARTURES_ON_GROUND) this.spawnDeparture(a);
      }
    }
  }

  newAircraft(fields) {
    const ac = {
      id: 'T' + this.nextId++, callsign: '', type: 'B738', lat: 0, lon: 0, altFt: 0, hdgDeg: 0, iasKts: 0, vsFpm: 0,
      origin: '', destination: '', squawk: 0, ownerSectorId: '', assignedAltFt: 0, procedureLabel: '', phase: '',
      phaseLabel: '', nextSectorId: '', handoffDue: false, overdueSec: 0, sopNote: '', pointOutTo: '', handoffState: '',
      handoffTo: '', flightRules: 'IFR', ident: false, nextInNm: 0, inheritedBy: '', stand: '', assignedHdgDeg: 0,
      assignedKts: 0, approachRunway: '', staSec: 0, staRunway: '', coordination: '', coordinationWith: '', runway: '',
      releaseState: '', releaseTo: '', stopReason: '', crossRunway: '',
      // Internal navigation state (never sent).
      _mode: 'route', _route: [], _routeIdx: 0, _hdgTarget: 0, _turn: '', _altTarget: 0, _spdTarget: 0,
      _app: null, _loc: false, _ground: null, _timer: 0, _arrival: false, _field: '', _remove: false,
      _offerAt: 0, _acceptAt: 0, _contacted: false, _insideSec: 0, _climbVia: false, _descendVia: true, _radarContact: true,
      // Separation kept by its computer controller: the restriction given (until when), when it was
      // last seen bound to lose separation, an offer held back since, when the player took it.
      _sepUntil: 0, _sepLo: 0, _sepHi: 0, _sepKts: 0, _sepTold: false, _lossAt: -1e9, _offerHeldAt: -1, _takenAt: -1e9,
      _takenInConflict: false, _brokenOutUntil: 0,
      ...fields,
    };
    if (!ac.squawk) ac.squawk = this.newSquawk();
    ac._entered = true;
    this.aircraft.push(ac);
    this.byCallsign.set(ac.callsign, ac);
    return ac;
  }

  newSquawk(rand = this.rand) {
    for (;;) {
      let s = 0;
      for (let i = 0; i < 4; i++) s = s * 10 + Math.floor(rand() * 8);
      if (s >= 1000 && !this.aircraft.some((a) => a.squawk === s)) return s;
    }
  }

  pickFlight(a) {
    const group = pickGroup(this.mixFor(a), this.rand());
    const g = GROUPS[group];
    let places = CITY_PAIRS;
    if (this.realNight(a)) places = group === 'heavy' ? NIGHT.longHaul : group === 'cargo' ? NIGHT.cargo : NIGHT.redEye;
    return {
      group, type: g.types[Math.floor(this.rand() * g.types.length)],
      callsign: makeCallsign(group, this.rand, this.byCallsign), kts: g.kts,
      other: places[Math.floor(this.rand() * places.length)],
    };
  }

  arrivalRoute(a, runwayIdent) {
    const d = dataset();
    const key = runwayKey(runwayIdent);
    const stars = (d.stars[a.icao] || []).filter((p) => Object.keys(p.runways).some((r) => runwayKey(r) === key));
    const finals = (d.finalFixes[`${a.icao} ${runwayIdent}`] || []).slice().reverse();
    let route = [];
    let label = '';
    if (stars.length) {
      const star = stars[Math.floor(this.rand() * stars.length)];
      const trans = Object.values(star.transitions);
      const t = trans.length ? trans[Math.floor(this.rand() * trans.length)] : [];
      route = [...legsToPoints(t, true), ...legsToPoints(star.body, true)];
      label = star.id;
    }
    // Drop STAR points beyond the far final fix's side of the field so the route doesn't double back.
    const finalPts = finals.map((n) => ({ name: n, lat: d.fixes[n][0], lon: d.fixes[n][1], alt: 0, spd: 0 }));
    route = route.filter((p, i, arr) => i === 0 || !arr.slice(0, i).some((q) => q.name && q.name === p.name));
    // A procedure that already ends on the final fixes doesn't fly them twice.
    const tail = finalPts.filter((f) => !route.some((p) => p.name === f.name));
    return { route: [...route, ...tail], label };
  }

  spawnArrival(a, override = {}) {
    const f = this.pickFlight(a);
    const runwayIdent = override.runway || a.flows.arrivals[Math.floor(this.rand() * a.flows.arrivals.length)];
    const { route, label } = this.arrivalRoute(a, runwayIdent);
    if (!route.length) return null;
    // Enter at the first route point inside the spawn radius (backed off along the inbound course).
    let i = route.findIndex((p) => distNm(p.lat, p.lon, a.lat, a.lon) <= SPAWN_RADIUS_NM);
    if (i < 0) i = route.length - 1;
    const p = route[i];
    const prev = i > 0 ? route[i - 1] : null;
    const inbound = prev ? bearingDeg(prev.lat, prev.lon, p.lat, p.lon) : bearingDeg(p.lat, p.lon, a.lat, a.lon);
    const [lat, lon] = prev ? movePoint(p.lat, p.lon, inbound + 180, Math.min(5, distNm(prev.lat, prev.lon, p.lat, p.lon))) : [p.lat, p.lon];
    const dist = distNm(lat, lon, a.lat, a.lon);
    const alt = Math.round(Math.min(a.icao === 'KLAS' ? 16000 : 12000, Math.max(6000, a.elevFt + dist * 280)) / 1000) * 1000;
    if (override.spaced && !this.clearToEnter(lat, lon, alt, inbound)) return null;
    const ac = this.newAircraft({
      callsign: f.callsign, type: f.type, lat, lon, altFt: alt, hdgDeg: inbound, iasKts: 250, origin: f.other, destination: a.icao,
      procedureLabel: label, assignedAltFt: 0, _altTarget: alt, _spdTarget: 250, _route: route, _routeIdx: i, _arrival: true,
      _field: a.icao, staRunway: runwayIdent, _plannedRunway: runwayIdent, ...override.fields,
    });
    // Born outside every sector: it belongs to the first one its route enters, and hasn't been
    // in that airspace yet (so it isn't late leaving it).
    const here = sectorAt(ac.lat, ac.lon, ac.altFt);
    const ahead = here || route.slice(i).map((q) => sectorAt(q.lat, q.lon, q.alt || ac.altFt)).find(Boolean);
    ac.ownerSectorId = ahead || 'ZLA_W';
    if (!here) ac._entered = false;
    this.events.push({ type: 'spawn', ac });
    return ac;
  }

  departureRoute(a, runwayIdent) {
    const d = dataset();
    const key = runwayKey(runwayIdent);
    const sids = (d.sids[a.icao] || []).filter((p) => Object.entries(p.runways).some(([r]) => runwayKey(r) === key));
    if (!sids.length) return { route: [], label: '', climb: 10000 };
    const sid = sids[Math.floor(this.rand() * sids.length)];
    const rwLegs = Object.entries(sid.runways).find(([r]) => runwayKey(r) === key)[1];
    const trans = Object.values(sid.transitions);
    const t = trans.length ? trans[Math.floor(this.rand() * trans.length)] : [];
    return { route: [...legsToPoints(rwLegs, false), ...legsToPoints(sid.body, false), ...legsToPoints(t, false)], label: sid.id, climb: sid.initialAltFt || 10000 };
  }

  // Straight across the centre's airspace at a cruising level (westbound even, eastbound odd).
  spawnOverflight() {
    const r = this.overRand;
    const E = OVERFLIGHT_EDGES;
    const east = { name: '', lat: E.eastLat[0] + r() * (E.eastLat[1] - E.eastLat[0]), lon: E.eastLon, alt: 0, spd: 0 };
    const west = { name: '', lat: E.westLat[0] + r() * (E.westLat[1] - E.westLat[0]), lon: E.westLon, alt: 0, spd: 0 };
    const westbound = r() < 0.5;
    const [from, to] = westbound ? [east, west] : [west, east];
    const levels = westbound ? [32000, 34000, 36000, 38000] : [33000, 35000, 37000, 39000];
    const altFt = levels[Math.floor(r() * levels.length)];
    const group = r() < 0.5 ? 'heavy' : 'cargo';
    const g = GROUPS[group];
    const far = NIGHT.longHaul[Math.floor(r() * NIGHT.longHaul.length)];
    const near = (group === 'cargo' ? NIGHT.cargo : NIGHT.redEye)[Math.floor(r() * 8)];
    const ac = this.newAircraft({
      callsign: makeCallsign(group, r, this.byCallsign), type: g.types[Math.floor(r() * g.types.length)], squawk: this.newSquawk(r),
      lat: from.lat, lon: from.lon, altFt, hdgDeg: bearingDeg(from.lat, from.lon, to.lat, to.lon), iasKts: 280,
      origin: westbound ? near : far, destination: westbound ? far : near,
      _route: [to], _routeIdx: 0, _altTarget: altFt, _spdTarget: 280, _airborneAt: this.timeSec, _descendVia: false,
    });
    ac.ownerSectorId = sectorAt(ac.lat, ac.lon, ac.altFt);
    this.events.push({ type: 'spawn', ac });
    return ac;
  }

  // Stand `ref` of the generated surface layout (stand-in fallback: a row north of the field).
  standPoint(a, ref) {
    const L = surfaceLayout(a);
    const st = L && L.stands.find((x) => x.ref === ref);
    if (st) return [st.at[0], st.at[1], st.hdgTrue];
    const n = Number(String(ref).replace(/\D/g, '')) || 1;
    const [lat, lon] = movePoint(a.lat, a.lon, 0, 0.35);
    return [...movePoint(lat, lon, 90, (n - 4) * 0.08), 180];
  }

  freeStand(a) {
    const L = surfaceLayout(a);
    const refs = L && L.stands.length ? L.stands.map((x) => x.ref) : ['S1', 'S2', 'S3', 'S4', 'S5', 'S6', 'S7', 'S8'];
    const used = new Set(this.aircraft.filter((x) => x.stand && (x.origin === a.icao || x.destination === a.icao)).map((x) => x.stand));
    const free = refs.filter((r) => !used.has(r));
    return free.length ? free[Math.floor(this.rand() * free.length)] : '';
  }

  spawnDeparture(a, override = {}) {
    const f = this.pickFlight(a);
    const runwayIdent = override.runway || a.flows.departures[Math.floor(this.rand() * a.flows.departures.length)];
    const { route, label, climb } = this.departureRoute(a, runwayIdent);
    const stand = override.stand || this.freeStand(a);
    if (!stand) return null;
    const [lat, lon, hdg] = this.standPoint(a, stand);
    const ac = this.newAircraft({
      callsign: f.callsign, type: f.type, lat, lon, altFt: a.elevFt, hdgDeg: hdg, iasKts: 0, origin: a.icao, destination: f.other,
      procedureLabel: label, phase: 'parked', phaseLabel: 'Parked', stopReason: 'ready to push', stand, runway: runwayIdent,
      _route: route, _routeIdx: 0, _field: a.icao, _mode: 'ground', _timer: 60 + this.rand() * 180, _climbTo: climb, _cruiseKts: f.kts,
      ...override.fields,
    });
    ac.ownerSectorId = this.groundOwner(a.icao, ac.phase, runwayIdent);
    this.events.push({ type: 'spawn', ac });
    return ac;
  }

  groundSector(icao) {
    return dataset().sectors.find((s) => s.airportIcao === icao && s.kind === 'ground') || null;
  }

  // `runway`: at a field with two towers, the tower that works it.
  groundOwner(icao, phase, runwayIdent = '') {
    const gnd = dataset().sectors.find((s) => s.airportIcao === icao && s.kind === 'ground');
    if ((phase === 'parked' || phase === 'pushback' || phase === 'taxi') && gnd) return gnd.id;
    const twr = towerFor(icao, runwayIdent);
    return twr ? twr.id : '';
  }

  // ---- kinematics -------------------------------------------------------------------------

  isCenter(sectorId) {
    const s = dataset().sectors.find((x) => x.id === sectorId);
    return !!s && s.cat === 'center';
  }

  computerRuns(ac) {
    return !this.playerSectors.has(ac.ownerSectorId) || ac.inheritedBy !== '' || this.reliefSectors.has(ac.ownerSectorId);
  }

  moveAircraft(ac, dt) {
    if (ac.phase === '') this.fly(ac, dt);
    else this.ground(ac, dt);
  }

  fly(ac, dt) {
    const a = this.airportBy.get(ac._field);
    // Lateral target.
    let target = ac.hdgDeg;
    if (ac._app && ac._loc) {
      target = this.locSteer(ac);
    } else if (ac._mode === 'heading') {
      target = ac._hdgTarget;
      if (ac._app) this.tryCapture(ac);
    } else if (ac._mode === 'hold') {
      target = this.holdSteer(ac, dt);
    } else if (ac._mode === 'route') {
      const p = ac._route[ac._routeIdx];
      if (p) {
        const dist = distNm(ac.lat, ac.lon, p.lat, p.lon);
        target = bearingDeg(ac.lat, ac.lon, p.lat, p.lon);
        if (dist < Math.max(0.8, (ac.iasKts / 3600) * 20)) {
          ac._routeIdx++;
          if (p.name && p.name === ac._captureAfter) ac._captureAfter = '';
          if (p.name && p.name === ac._holdAt) target = this.enterHold(ac, p, target);
          else if (p.alt && ac._descendVia && ac._arrival && this.computerRuns(ac)) ac._altTarget = Math.min(ac._altTarget || ac.altFt, p.alt);
          // Cleared to descend via the arrival: on to the next restriction ahead.
          else if (ac._viaCleared && ac._arrival) this.descendVia(ac);
        }
      } else if (ac._app) {
        this.tryCapture(ac, true);
        target = ac._loc ? this.locSteer(ac) : ac.hdgDeg;
      } else if (ac._arrival && a && this.computerRuns(ac)) {
        this.computerClears(ac, ac._plannedRunway || a.flows.arrivals[0]);
      }
      if (ac._app && !ac._loc && !ac._captureAfter && ac._mode === 'route') this.tryCapture(ac);
    }
    // A computer controller brings round an arrival left on a heading or in a hold (a missed
    // approach, or one the player vectored and handed on): out to the far final fix, then the
    // approach (the route logic below clears it there). Its departures go back on their route.
    if (this.computerRuns(ac) && (ac._mode === 'heading' || ac._mode === 'hold') && (this.stepCount & 7) === 0) {
      if (ac._arrival && a && !this.intercepting(ac) && !(this.timeSec < ac._brokenOutUntil)) this.resequence(ac, a);
      else if (!ac._arrival && !ac._pendingRoute && ac._routeIdx < ac._route.length) this.rejoinRoute(ac);
    }
    // Computer-run traffic keeps a sensible vertical profile: arrivals come down about 300 ft per
    // mile from the field (never below 2,500 ft above it before the final), departures climb on
    // to cruise once the centre has them.
    if (this.computerRuns(ac) && (!ac.assignedAltFt || ac._toldAlt) && (this.stepCount & 7) === 0) {
      if (ac._arrival && a && !ac._loc) {
        const profile = Math.max(a.elevFt + 2500, Math.round((a.elevFt + this.trackNmToGo(ac, a) * 300) / 500) * 500);
        if (profile < ac._altTarget && (this.reliefSectors.has(ac.ownerSectorId) || ac._toldAlt)) {
          // The controller being relieved talks on the frequency the player listens to: it gives
          // its descents in steps, out loud, and the tag shows the level it gave.
          const floor = Math.ceil((a.elevFt + 2500) / 1000) * 1000;
          const level = Math.max(floor, Math.floor((profile - 2000) / 1000) * 1000);
          if (level < ac._altTarget && level < ac.altFt - 500) {
            ac._altTarget = level;
            ac.assignedAltFt = level;
            ac._toldAlt = true;
            if (this.reliefSectors.has(ac.ownerSectorId)) this.events.push({ type: 'computerLine', ac, items: [{ kind: 'altitude', feet: level }] });
          }
        } else if (profile < ac._altTarget) ac._altTarget = profile;
      } else if (!ac._arrival && ac._altTarget < 24000 && ac.altFt >= ac._altTarget - 100 && this.isCenter(ac.ownerSectorId)) {
        ac._altTarget = 24000;
      }
    }
    // A departure the player handed up to the centre climbs on at once, out of the airspace that
    // handed it on, whatever level the player had left it at.
    if (!ac._arrival && ac.phase === '' && this.computerRuns(ac) && ac._altTarget < 24000 && (this.stepCount & 7) === 0 &&
        this.isCenter(ac.ownerSectorId) && (ac._left || []).some((x) => this.playerSectors.has(x))) {
      ac._altTarget = 24000;
      ac.assignedAltFt = ac.assignedAltFt ? 24000 : 0;
    }
    // Computer-run arrivals are cleared once they are on the final fixes.
    if (ac._arrival && !ac._app && a && this.computerRuns(ac) && ac._mode === 'route') {
      const finals = dataset().finalFixes[`${a.icao} ${ac._plannedRunway}`] || [];
      const cur = ac._route[ac._routeIdx];
      if (cur && finals.includes(cur.name)) this.computerClears(ac, ac._plannedRunway);
    }
    // Turn.
    const diff = angleDiff(ac.hdgDeg, target);
    const maxTurn = TURN_RATE * dt;
    if (Math.abs(diff) > 0.01) {
      let dir = Math.sign(diff);
      if (ac._turn && Math.abs(diff) > 2 * maxTurn && (ac._mode === 'heading' || ac._mode === 'hold')) dir = ac._turn === 'left' ? -1 : 1;
      const turn = Math.min(maxTurn, Math.abs(diff) > 2 * maxTurn && ac._turn ? maxTurn : Math.abs(diff));
      ac.hdgDeg = norm360(ac.hdgDeg + dir * turn);
      if (Math.abs(angleDiff(ac.hdgDeg, target)) <= maxTurn) ac._turn = '';
    }
    // Vertical. On the localizer the glide path rules: hold level below it, follow it once met.
    let altTarget = ac._altTarget;
    let rate = 0;
    let shortFinal = false;
    if (ac._app && ac._loc) {
      const along = this.alongNm(ac);
      // Too high or too fast this close in, it can't land: it goes around, cleared or not.
      const unstable = along <= STABLE_GATE_NM ? unstableOnFinal(ac.altFt, ac.iasKts, along, ac._app.elev) : '';
      if (unstable) return this.goAround(ac, unstable);
      if (along <= 0.5 && !ac._landCleared && this.playerSectors.has(ac.ownerSectorId) && !ac.inheritedBy && !this.reliefSectors.has(ac.ownerSectorId) &&
          dataset().sectors.some((x) => x.id === ac.ownerSectorId && x.kind === 'tower')) return this.goAround(ac);
      if (along <= 0.05) return this.touchdown(ac);
      const glide = ac._app.elev + along * GLIDE_FT_PER_NM;
      ac._spdTarget = along < 5 ? 140 : along < 12 ? 170 : Math.min(ac._spdTarget || 210, 210);
      // An assigned speed holds to 5 nm out; then the aircraft slows to land.
      shortFinal = along < 5;
      if (ac.altFt > glide) {
        altTarget = glide;
        // Down the glide path: the level it held until established is behind it now.
        if (ac.assignedAltFt) ac.assignedAltFt = 0;
        const gsNmMin = (ac.iasKts * (1 + 0.02 * (ac.altFt / 1000))) / 60;
        rate = Math.min(3000, gsNmMin * GLIDE_FT_PER_NM + (ac.altFt - glide) * 2);
      } else {
        altTarget = ac.altFt;
      }
    }
    // A level its controller holds it at (or above, or below) to keep it clear of other traffic.
    if (ac._sepUntil && !(ac._app && ac._loc)) {
      if (ac._sepLo) altTarget = Math.max(altTarget, ac._sepLo);
      if (ac._sepHi) altTarget = Math.min(altTarget, ac._sepHi);
    }
    const dAlt = altTarget - ac.altFt;
    let vs = 0;
    if (Math.abs(dAlt) > 1) {
      if (!rate) rate = dAlt > 0 ? (ac.altFt < 10000 ? 2000 : 1500) : 1800;
      vs = Math.sign(dAlt) * rate;
      const change = (vs / 60) * dt;
      if (Math.abs(change) >= Math.abs(dAlt)) ac.altFt = altTarget;
      else ac.altFt += change;
    }
    ac.vsFpm = vs;
    // Speed.
    let spdTarget = (shortFinal ? 0 : ac.assignedKts) || ac._spdTarget || 250;
    if (ac.altFt < 10000 && spdTarget > 250 && !ac.assignedKts) spdTarget = 250;
    if (ac._sepUntil && ac._sepKts && !shortFinal) spdTarget = Math.min(spdTarget, ac._sepKts);
    const dS = spdTarget - ac.iasKts;
    if (Math.abs(dS) > 0.01) ac.iasKts += Math.sign(dS) * Math.min(Math.abs(dS), ACCEL * dt);
    // Move.
    const gs = ac.iasKts * (1 + 0.02 * (ac.altFt / 1000));
    const [lat, lon] = movePoint(ac.lat, ac.lon, ac.hdgDeg, (gs * dt) / 3600);
    ac.lat = lat;
    ac.lon = lon;
    // Departures that flew out of our airspace, and anything far away, leave the simulation.
    const home = this.airportBy.get(ac._arrival ? ac.destination : ac.origin);
    if (home && !this.playerSectors.has(ac.ownerSectorId) && distNm(ac.lat, ac.lon, home.lat, home.lon) > (ac._arrival ? 2 * REMOVE_RADIUS_NM : REMOVE_RADIUS_NM)) ac._remove = true;
    if (!ac._arrival && ac._routeIdx >= ac._route.length && ac._mode === 'route' && ac.altFt > 9000 && !this.playerSectors.has(ac.ownerSectorId)) ac._remove = ac._remove || this.timeSec - (ac._airborneAt || 0) > 600;
  }

  // The final approach fixes of the runway an arrival plans to land on, farthest first.
  finalsRoute(ac, a) {
    const ident = ac._plannedRunway || a.flows.arrivals[0];
    const fixes = dataset().fixes;
    return (dataset().finalFixes[`${a.icao} ${ident}`] || []).slice().reverse()
      .map((n) => ({ name: n, lat: fixes[n][0], lon: fixes[n][1], alt: 0, spd: 0 }));
  }

  // Own navigation again: the route from the point still ahead; an arrival past the end of its route
  // heads for the final.
  resumeOwnNav(ac) {
    const a = this.airportBy.get(ac._field);
    if (ac._arrival && a && ac._routeIdx >= ac._route.length) {
      ac._route = this.finalsRoute(ac, a);
      ac._routeIdx = 0;
    }
    this.resumeRoute(ac);
  }

  resequence(ac, a) {
    const route = this.finalsRoute(ac, a);
    if (!route.length) return;
    ac._route = [...this.downwind(ac, a, route[0]), ...route];
    ac._routeIdx = 0;
    ac._mode = 'route';
    ac._hold = null;
    ac._holdAt = '';
    ac.assignedAltFt = 0;
    ac.assignedHdgDeg = 0;
    ac._altTarget = Math.max(ac._altTarget, a.elevFt + 3000);
    ac.phaseLabel = '';
  }

  // The way round to the far final fix for an aircraft brought round again: a downwind 4 nm off
  // the final, on the side away from the field's other runways (not back up the final against
  // the traffic coming down it), from abeam the threshold unless it is already out past it.
  downwind(ac, a, far) {
    const f = this.runwayFor(a.icao, ac._plannedRunway || a.flows.arrivals[0]);
    if (!f) return [];
    const [tl, to] = f.r.threshold;
    const c = (f.r.hdgTrue * Math.PI) / 180;
    const cos = Math.cos((tl * Math.PI) / 180);
    const rel = (lat, lon) => {
      const dy = (lat - tl) * 60;
      const dx = (lon - to) * 60 * cos;
      return { along: -(dx * Math.sin(c) + dy * Math.cos(c)), cross: dx * Math.cos(c) - dy * Math.sin(c) };
    };
    const side = rel(a.lat, a.lon).cross > 0 ? -1 : 1;
    const farAlong = rel(far.lat, far.lon).along;
    const abeam = (along) => {
      const [lat, lon] = movePoint(...movePoint(tl, to, f.r.hdgTrue + 180, along), f.r.hdgTrue + 90 * side, 4);
      return { name: '', lat, lon, alt: 0, spd: 0 };
    };
    const pts = [abeam(0), abeam(farAlong + 3)];
    return rel(ac.lat, ac.lon).along > farAlong / 2 ? pts.slice(1) : pts;
  }

  // Cleared for an approach and on a heading that meets its final course ahead.
  intercepting(ac) {
    if (!ac._app || ac._mode !== 'heading') return false;
    const cross = this.crossNm(ac);
    const d = angleDiff(ac._app.course, ac._hdgTarget);
    return this.alongNm(ac) > 2 && Math.abs(d) < 90 && (Math.abs(cross) < 0.2 || cross * d < 0);
  }

  // A departure its computer controller finds on a heading goes back on its route at the first point
  // it reaches without leaving that controller's airspace once in it (one handed over short of the
  // boundary may first finish crossing the airspace it is in); with none, it keeps its heading (a
  // route behind it would turn it back through the airspace that just handed it on).
  rejoinRoute(ac) {
    const owner = ac.ownerSectorId;
    const here = sectorAt(ac.lat, ac.lon, ac.altFt);
    const reachable = (p) => {
      const d = distNm(ac.lat, ac.lon, p.lat, p.lon);
      const brg = bearingDeg(ac.lat, ac.lon, p.lat, p.lon);
      let inside = here === owner;
      for (let nm = 1; nm < d + 2; nm += 2) {
        const [lat, lon] = movePoint(ac.lat, ac.lon, brg, Math.min(nm, d));
        const s = sectorAt(lat, lon, ac.altFt);
        if (s === owner) inside = true;
        else if (inside || s !== here) return false;
      }
      return true;
    };
    for (let i = ac._routeIdx; i < ac._route.length; i++) {
      if (!reachable(ac._route[i])) continue;
      ac._routeIdx = i;
      this.resumeRoute(ac);
      return;
    }
  }

  // Back on the route: to the first point still ahead.
  resumeRoute(ac) {
    let best = ac._routeIdx;
    let bd = Infinity;
    for (let i = ac._routeIdx; i < ac._route.length; i++) {
      const p = ac._route[i];
      const d = distNm(ac.lat, ac.lon, p.lat, p.lon);
      if (d < bd) { bd = d; best = i; }
    }
    const p = ac._route[best];
    const next = ac._route[best + 1];
    // Past the nearest point already when the next one is closer to it than to that point.
    if (next && distNm(ac.lat, ac.lon, next.lat, next.lon) < distNm(p.lat, p.lon, next.lat, next.lon)) best++;
    ac._routeIdx = best;
    ac._mode = 'route';
    ac._hold = null;
    ac._holdAt = '';
    ac._turn = '';
    ac.assignedHdgDeg = 0;
  }

  // A hold as published, simplified: right turns, one-minute legs, the inbound leg on the course it
  // arrived on.
  enterHold(ac, p, inbound) {
    ac._mode = 'hold';
    ac._holdAt = '';
    ac._hold = { lat: p.lat, lon: p.lon, inbound: norm360(inbound), leg: 'out', sec: 0 };
    ac._turn = 'right';
    return this.holdSteer(ac, 0);
  }

  holdSteer(ac, dt) {
    const h = ac._hold;
    if (!h) return ac.hdgDeg;
    if (h.leg === 'out') {
      const out = norm360(h.inbound + 180);
      if (Math.abs(angleDiff(ac.hdgDeg, out)) < 5) h.sec += dt;
      if (h.sec < 60) return out;
      h.leg = 'in';
      ac._turn = 'right';
    }
    if (distNm(ac.lat, ac.lon, h.lat, h.lon) < 0.5) {
      h.leg = 'out';
      h.sec = 0;
      ac._turn = 'right';
      return norm360(h.inbound + 180);
    }
    return bearingDeg(ac.lat, ac.lon, h.lat, h.lon);
  }

  // Descending via the arrival: down to the next restricted point's altitude still ahead (never up).
  descendVia(ac) {
    for (let i = ac._routeIdx; i < ac._route.length; i++) {
      const alt = ac._route[i].alt;
      if (alt) {
        ac._altTarget = Math.min(ac._altTarget || ac.altFt, alt);
        return;
      }
    }
  }

  // Distance still to fly along the route to the runway (or the field), so an arrival whose
  // route passes the field on a downwind stays high until it has turned back in.
  trackNmToGo(ac, a) {
    let nm = 0;
    let lat = ac.lat;
    let lon = ac.lon;
    if (ac._mode === 'route') {
      for (let i = ac._routeIdx; i < ac._route.length; i++) {
        const p = ac._route[i];
        nm += distNm(lat, lon, p.lat, p.lon);
        lat = p.lat;
        lon = p.lon;
      }
    }
    const f = ac._plannedRunway ? this.runwayFor(a.icao, ac._plannedRunway) : null;
    return nm + (f ? distNm(lat, lon, f.r.threshold[0], f.r.threshold[1]) : distNm(lat, lon, a.lat, a.lon));
  }

  runwayFor(icao, ident) {
    const a = dataset().airports.find((x) => x.icao === icao);
    if (!a) return null;
    const key = runwayKey(ident);
    const r = a.runways.find((x) => runwayKey(x.ident) === key);
    return r ? { a, r } : null;
  }

  // A computer controller clears its arrival for the approach; on a frequency the player listens
  // to during the relief, that is heard.
  computerClears(ac, ident) {
    if (!this.clearApproach(ac, ident)) return;
    if (this.reliefSectors.has(ac.ownerSectorId)) this.events.push({ type: 'computerLine', ac, items: [{ kind: 'approach', runway: ac._app.ident, type: 'ILS' }] });
  }

  clearApproach(ac, ident, type = 'ILS') {
    const icao = ac.destination;
    const f = this.runwayFor(icao, ident);
    if (!f) return false;
    // Cleared again for the final it is established on, it stays established; for another, its
    // approach label goes until it is on that one.
    const same = !!ac._app && ac._loc && ac._app.ident === f.r.ident;
    ac._app = { icao, ident: f.r.ident, lat: f.r.threshold[0], lon: f.r.threshold[1], course: f.r.hdgTrue, elev: f.a.elevFt, type };
    ac.approachRunway = f.r.ident;
    ac._loc = same;
    ac._landCleared = false;
    if (ac.phase === '' && (same || /^(ILS|Visual) /.test(ac.phaseLabel || ''))) ac.phaseLabel = same ? this.approachLabel(ac) : '';
    // Its way ahead now ends on the final: a hand-off straight after goes to the tower.
    if (ac.phase === '') this.lookAhead(ac);
    return true;
  }

  // The approach clearance is cancelled: the aircraft stays on whatever it is given with it.
  cancelApproach(ac) {
    if (ac._loc) this.leaveLocalizer(ac);
    ac._app = null;
    ac._landCleared = false;
    ac._captureAfter = '';
    ac.approachRunway = '';
    if (ac.phase === '') ac.phaseLabel = '';
    // Slowed for the final; back to a speed for vectors.
    ac._spdTarget = Math.max(ac._spdTarget || 0, 180);
  }

  leaveLocalizer(ac) {
    ac._loc = false;
    if (ac.phase === '') ac.phaseLabel = '';
  }

  // Along-track distance to the threshold (positive before it) and cross-track (positive right of course).
  alongNm(ac) {
    const app = ac._app;
    const dy = (ac.lat - app.lat) * 60;
    const dx = (ac.lon - app.lon) * 60 * Math.cos(app.lat * Math.PI / 180);
    const c = app.course * Math.PI / 180;
    return -(dx * Math.sin(c) + dy * Math.cos(c));
  }

  // Cross-track of a point from an approach's final course (positive right of it).
  crossOf(app, lat, lon) {
    const dy = (lat - app.lat) * 60;
    const dx = (lon - app.lon) * 60 * Math.cos(app.lat * Math.PI / 180);
    const c = app.course * Math.PI / 180;
    return dx * Math.cos(c) - dy * Math.sin(c);
  }

  crossNm(ac) {
    const app = ac._app;
    const dy = (ac.lat - app.lat) * 60;
    const dx = (ac.lon - app.lon) * 60 * Math.cos(app.lat * Math.PI / 180);
    const c = app.course * Math.PI / 180;
    return dx * Math.cos(c) - dy * Math.sin(c);
  }

  tryCapture(ac, direct = false) {
    const along = this.alongNm(ac);
    const cross = this.crossNm(ac);
    if (along < 1 || along > 30) return;
    const hd = Math.abs(angleDiff(ac.hdgDeg, ac._app.course));
    if ((Math.abs(cross) < 1.5 && hd < 60) || (direct && Math.abs(cross) < 4)) {
      ac._loc = true;
      ac._mode = 'route';
      ac._routeIdx = ac._route.length;
      ac.assignedHdgDeg = 0;
      ac.phaseLabel = this.approachLabel(ac);
    }
  }

  // "ILS 24R", and once the tower has cleared it, "ILS 24R, cleared to land" (the snapshot's only
  // sign of a landing clearance, read by the final-approach picture on every endpoint).
  approachLabel(ac) {
    return `${ac._app.type} ${ac._app.ident}${ac._landCleared ? ', cleared to land' : ''}`;
  }

  locSteer(ac) {
    const cross = this.crossNm(ac);
    return norm360(ac._app.course - Math.max(-30, Math.min(30, cross * 40)));
  }

  // Broken off the final for spacing: a turn off the course and a climb, then round again.
  breakOut(ac) {
    const app = ac._app;
    ac._app = null;
    ac._loc = false;
    ac._landCleared = false;
    ac.approachRunway = '';
    ac._mode = 'heading';
    // Away from the field's other runways (their finals run beside this one).
    const a = this.airportBy.get(app.icao);
    const side = a && this.crossOf(app, a.lat, a.lon) > 0 ? -1 : 1;
    ac._hdgTarget = norm360(app.course + 40 * side);
    ac._turn = '';
    ac._altTarget = Math.max(Math.ceil(ac.altFt / 1000) * 1000, Math.ceil((app.elev + 3000) / 1000) * 1000);
    ac._spdTarget = 200;
    ac.phaseLabel = '';
    // Clear of the final first, then round again.
    ac._brokenOutUntil = this.timeSec + 60;
    const items = [{ kind: 'heading', degrees: Math.round(norm360(ac._hdgTarget - (a?.magvar || 0))) || 360, turn: side > 0 ? 'right' : 'left' }];
    if (this.reliefSectors.has(ac.ownerSectorId)) this.events.push({ type: 'computerLine', ac, items });
  }

  // Not cleared to land by the tower that works it, or too high or too fast on a short final
  // (`why`: 'high', 'fast'): climb out on runway heading and come again. A landing clearance
  // ends with the approach it was given on.
  goAround(ac, why = '') {
    const app = ac._app;
    ac._app = null;
    ac._loc = false;
    ac._landCleared = false;
    ac.approachRunway = '';
    ac._mode = 'heading';
    ac._hdgTarget = app.course;
    // One still high levels off where it is rather than diving for the missed approach altitude.
    ac._altTarget = Math.max(app.elev + 3000, Math.ceil(ac.altFt / 100) * 100);
    ac.assignedAltFt = Math.round(ac._altTarget / 100) * 100;
    ac._spdTarget = 200;
    ac.phaseLabel = 'Go-around';
    this.events.push({ type: 'goAround', ac, why });
  }

  touchdown(ac) {
    const app = ac._app;
    ac.lat = app.lat;
    ac.lon = app.lon;
    ac.altFt = app.elev;
    ac.hdgDeg = app.course;
    ac.vsFpm = 0;
    ac.phase = 'touchdown';
    ac.phaseLabel = 'Landing';
    ac.runway = app.ident;
    ac._mode = 'ground';
    if (!this.playerSectors.has(ac.ownerSectorId)) this.reassign(ac, this.groundOwner(app.icao, 'touchdown'));
    else {
      // A player's radar sector that never handed its arrival to the tower: the tower has it now,
      // and the hand-off counts as missed.
      const own = dataset().sectors.find((x) => x.id === ac.ownerSectorId);
      const twr = this.groundOwner(app.icao, 'touchdown');
      if (own && own.kind !== 'tower' && own.kind !== 'ground' && twr && twr !== ac.ownerSectorId) this.transfer(ac, twr, 'late');
    }
    this.events.push({ type: 'landed', ac });
  }

  ground(ac, dt) {
    const a = this.airportBy.get(ac._field);
    switch (ac.phase) {
      case 'touchdown': {
        ac.iasKts = Math.max(20, ac.iasKts - 5 * dt);
        this.roll(ac, dt);
        if (ac.iasKts <= 20) { ac.phase = 'landed'; ac.phaseLabel = 'Landed'; ac._timer = 10; }
        break;
      }
      case 'landed': {
        ac._timer -= dt;
        // Where no ground controller works the field, the tower's traffic vacates and taxis in itself.
        if (ac._timer <= 0 && (this.computerRuns(ac) || !this.groundSector(ac.destination))) this.taxiIn(ac);
        break;
      }
      case 'parked': {
        if (ac._arrival) {
          ac._timer -= dt;
          if (ac._timer <= 0) ac._remove = true;
          break;
        }
        if (this.computerRuns(ac)) {
          ac._timer -= dt;
          if (ac._timer <= 0) this.startPushback(ac);
        }
        break;
      }
      case 'pushback': {
        if (ac._holding) break; // told to hold position: the tug stops where it is
        // Pushed back, it stands at its push point until it is told to taxi.
        if (ac.stopReason === 'ready to taxi') {
          if (this.computerRuns(ac)) this.startTaxiOut(ac);
          break;
        }
        const to = ac._pushTo || [ac.lat, ac.lon];
        const left = distNm(ac.lat, ac.lon, to[0], to[1]);
        const stepNm = (PUSH_KTS * dt) / 3600;
        if (left > stepNm) {
          const [lat, lon] = movePoint(ac.lat, ac.lon, bearingDeg(ac.lat, ac.lon, to[0], to[1]), stepNm);
          ac.lat = lat;
          ac.lon = lon;
          break;
        }
        ac.lat = to[0];
        ac.lon = to[1];
        ac.iasKts = 0;
        ac.stopReason = 'ready to taxi';
        ac.phaseLabel = 'Ready to taxi';
        if (this.computerRuns(ac)) this.startTaxiOut(ac);
        break;
      }
      case 'taxi': {
        if (ac._ground && !ac._holding) this.taxi(ac, dt);
        break;
      }
      case 'takeoff': {
        if (ac._lineUp && !ac._cleared) {
          if (!this.computerRuns(ac)) break;
          ac._cleared = true; // a computer tower clears what it is handed
          ac.phaseLabel = `Take-off ${ac.runway}`;
        }
        // A computer tower spaces its departures off one runway.
        if (ac.iasKts < 1 && this.computerRuns(ac) && this.timeSec - (this.lastRoll[ac.origin] ?? -1e9) < DEPARTURE_GAP_SEC) {
          ac.phaseLabel = `Holding short ${ac.runway}`;
          break;
        }
        // A departure across the other tower's runway starts its roll only in its tower's gap.
        if (ac.iasKts < 1 && this.crossingGate && !this.crossingGate(ac)) {
          ac.phaseLabel = `Holding short ${ac.runway}`;
          break;
        }
        if (ac.iasKts < 1) {
          ac.phaseLabel = `Take-off ${ac.runway}`;
          this.lastRoll[ac.origin] = this.timeSec;
        }
        ac.iasKts = Math.min(160, ac.iasKts + 4 * dt);
        this.roll(ac, dt);
        if (ac.iasKts >= 150) this.liftoff(ac);
        break;
      }
      default:
        break;
    }
  }

  roll(ac, dt) {
    const [lat, lon] = movePoint(ac.lat, ac.lon, ac.hdgDeg, (ac.iasKts * dt) / 3600);
    ac.lat = lat;
    ac.lon = lon;
  }

  startPushback(ac) {
    ac.phase = 'pushback';
    ac.phaseLabel = 'Pushback';
    ac.stopReason = '';
    const a = this.airportBy.get(ac._field) || this.airportBy.get(ac.origin);
    // Tail first out of the stand onto its taxilane; without a known stand, a short push straight back.
    ac._pushTo = (a && ac.stand && pushPoint(a, ac.stand)) || movePoint(ac.lat, ac.lon, ac.hdgDeg + 180, 250 / FT_PER_NM);
    ac.iasKts = PUSH_KTS;
  }

  startTaxiOut(ac) {
    const f = this.runwayFor(ac.origin, ac.runway);
    if (!f) return;
    const plan = taxiPlan(f.a, { at: [ac.lat, ac.lon] }, { runway: f.r.ident });
    const path = plan && plan.points.length ? plan.points.slice() : [movePoint(f.r.lat, f.r.lon, f.r.hdgTrue - 90, 0.1)];
    path.push([f.r.lat, f.r.lon]);
    ac.phase = 'taxi';
    ac.phaseLabel = `Taxi to ${f.r.ident}`;
    ac.stopReason = '';
    ac.stand = '';
    ac._ground = { path, idx: 0, then: 'runway', taxiways: plan ? plan.taxiways : [], crossings: plan ? plan.crossings.slice() : [] };
    ac.iasKts = 15;
  }

  taxiIn(ac) {
    const a = this.airportBy.get(ac._field);
    // Taxiing in again: to the stand it was already going to.
    const stand = (ac.phase === 'taxi' && ac.stand) || this.freeStand(a);
    const [lat, lon] = stand ? this.standPoint(a, stand) : movePoint(a.lat, a.lon, 0, 0.35);
    const plan = stand ? taxiPlan(a, { at: [ac.lat, ac.lon], hdgDeg: ac.hdgDeg }, { stand }) : null;
    ac.phase = 'taxi';
    ac.phaseLabel = 'Taxi to stand';
    ac.runway = '';
    // Down and clear of the runway: the approach clearance is spent.
    ac.approachRunway = '';
    ac.stand = stand;
    ac._ground = { path: plan && plan.points.length ? plan.points.slice() : [[lat, lon]], idx: 0, then: 'park', taxiways: plan ? plan.taxiways : [], crossings: plan ? plan.crossings.slice() : [] };
    ac.iasKts = 15;
    if (!this.playerSectors.has(ac.ownerSectorId)) this.reassign(ac, this.groundOwner(a.icao, 'taxi'));
  }

  // Remaining taxi path, for the ground radar's selected-aircraft line.
  taxiPath(ac) {
    const g = ac._ground;
    if (!g) return [];
    return [[ac.lat, ac.lon], ...g.path.slice(g.idx)];
  }

  // A clearance onto the runway while still taxiing: it goes straight to the runway end.
  finishTaxiNow(ac) {
    const g = ac._ground;
    if (!g) return;
    const last = g.path[g.path.length - 1];
    ac.lat = last[0];
    ac.lon = last[1];
    g.idx = g.path.length;
    this.taxiDone(ac);
  }

  taxi(ac, dt) {
    const g = ac._ground;
    const p = g.path[g.idx];
    if (!p) return;
    const d = distNm(ac.lat, ac.lon, p[0], p[1]);
    const stepNm = (ac.iasKts * dt) / 3600;
    // A player's ground traffic holds short of each runway on its way until cleared across.
    const cross = g.crossings && g.crossings[0];
    if (cross && !this.computerRuns(ac) && distNm(ac.lat, ac.lon, cross.at[0], cross.at[1]) <= Math.max(stepNm, 0.05)) {
      ac.crossRunway = cross.runway;
      ac.phaseLabel = `Holding short ${cross.runway}`;
      ac.iasKts = 0;
      return;
    }
    if (cross && distNm(ac.lat, ac.lon, cross.at[0], cross.at[1]) <= Math.max(stepNm, 0.05)) g.crossings.shift();
    // Ground's departure stops at the hold bar: only the tower puts it on the runway. It calls
    // when it gets there and again while it waits.
    if (this.stopsForTower(ac)) {
      if (ac.phaseLabel !== `Holding short ${ac.runway}`) {
        ac.phaseLabel = `Holding short ${ac.runway}`;
        ac._holdCallAt = this.timeSec;
        this.events.push({ type: 'holdingShort', ac });
      } else if (this.timeSec - ac._holdCallAt >= HOLD_SHORT_CALL_SEC) {
        ac._holdCallAt = this.timeSec;
        this.events.push({ type: 'holdingShort', ac });
      }
      ac.iasKts = 0;
      return;
    }
    if (ac.iasKts < 1 && g.then === 'runway') ac.iasKts = 15;
    ac.hdgDeg = bearingDeg(ac.lat, ac.lon, p[0], p[1]);
    if (d <= stepNm) {
      ac.lat = p[0];
      ac.lon = p[1];
      g.idx++;
      if (g.idx >= g.path.length) this.taxiDone(ac);
    } else {
      const [lat, lon] = movePoint(ac.lat, ac.lon, ac.hdgDeg, stepNm);
      ac.lat = lat;
      ac.lon = lon;
    }
  }

  // Ground's departure on the last leg to its hold bar: only the tower puts it on the runway.
  stopsForTower(ac) {
    const g = ac._ground;
    return !!g && g.then === 'runway' && g.idx === g.path.length - 1 && this.sector(ac.ownerSectorId)?.kind === 'ground' && !this.computerRuns(ac);
  }

  taxiDone(ac) {
    const g = ac._ground;
    ac._ground = null;
    ac.iasKts = 0;
    if (g.then === 'park') {
      ac.phase = 'parked';
      ac.phaseLabel = 'Parked';
      ac._timer = 120;
      return;
    }
    // At the runway: the computer lines up and goes; a player's tower clears it.
    const f = this.runwayFor(ac.origin, ac.runway);
    ac.hdgDeg = f ? f.r.hdgTrue : ac.hdgDeg;
    ac.phase = 'takeoff';
    ac.phaseLabel = `Holding short ${ac.runway}`;
    // On the runway it is the tower's: ground (one finishing for a relieved controller included)
    // never keeps a departure past the hold bar.
    const fromGround = this.sector(ac.ownerSectorId)?.kind === 'ground';
    if (!this.playerSectors.has(ac.ownerSectorId) || fromGround) {
      this.reassign(ac, this.groundOwner(ac.origin, 'takeoff', ac.runway));
      if (fromGround && this.sector(ac.ownerSectorId)?.kind !== 'ground') ac.inheritedBy = '';
    }
    ac._lineUp = !this.computerRuns(ac);
    ac._cleared = !ac._lineUp;
    if (ac._cleared) ac.phaseLabel = `Take-off ${ac.runway}`;
  }

  liftoff(ac) {
    const a = dataset().airports.find((x) => x.icao === ac.origin);
    ac.phase = '';
    ac.phaseLabel = '';
    ac.runway = '';
    ac.altFt = (a ? a.elevFt : 0) + 50;
    ac._mode = 'heading';
    ac._hdgTarget = ac.hdgDeg;
    ac._altTarget = ac._climbTo || 10000;
    ac._spdTarget = 250;
    ac._airborneAt = this.timeSec;
    ac._pendingRoute = true;
    // Lifting off, it stays with its own tower: the other tower of a field shares the airspace.
    const up = sectorAt(ac.lat, ac.lon, ac.altFt);
    if (!this.playerSectors.has(ac.ownerSectorId) && this.sector(up)?.kind !== 'tower') this.reassign(ac, up);
    this.events.push({ type: 'takeoff', ac });
  }

  // ---- computer controllers keep their traffic apart ----------------------------------------

  // Flat-plane motion an aircraft is about to fly, in nm and nm/s: its heading, the speed and
  // the level it is headed for (not the moment's rates, which a restriction has already changed).
  sepKin(ac) {
    const cos = Math.cos((ac.lat * Math.PI) / 180);
    let kts = ac.assignedKts || ac._spdTarget || ac.iasKts;
    if (ac.altFt < 10000 && !ac.assignedKts) kts = Math.min(kts, 250);
    if (ac._app && ac._loc) kts = Math.min(kts, ac.iasKts);
    const gs = (kts * (1 + 0.02 * (ac.altFt / 1000))) / 3600;
    const h = (ac.hdgDeg * Math.PI) / 180;
    let fpm = 0;
    if (ac._app && ac._loc) fpm = ac.vsFpm || 0;
    else {
      const to = ac._altTarget || ac.altFt;
      if (Math.abs(to - ac.altFt) > 50) fpm = to > ac.altFt ? 2000 : -1800;
    }
    return { x: ac.lon * 60 * cos, y: ac.lat * 60, vx: Math.sin(h) * gs, vy: Math.cos(h) * gs, alt: ac.altFt, vs: fpm / 60, kts, ac, fin: finalOf(ac) };
  }

  // Every couple of seconds: each pair bound to lose separation within the probe's reach, where a
  // computer controller works either aircraft, gets a restriction from that controller (a speed
  // behind traffic in trail, else a level clear of the other aircraft). Restrictions no longer
  // needed lapse.
  keepApart() {
    const now = this.timeSec;
    const k = [];
    for (const ac of this.aircraft) {
      if (ac.phase !== '' || nearField(ac)) continue;
      const K = this.sepKin(ac);
      K.path = this.sepPath(ac, K);
      k.push(K);
    }
    k.sort((p, q) => p.x - q.x);
    for (let i = 0; i < k.length; i++) {
      const A = k[i];
      for (let j = i + 1; j < k.length; j++) {
        const B = k[j];
        const dx = B.x - A.x;
        if (dx > 30) break;
        if (Math.abs(B.y - A.y) > 30) continue;
        const ca = this.computerRuns(A.ac);
        const cb = this.computerRuns(B.ac);
        if (!ca && !cb) continue;
        // Established on parallel finals of one field, each keeps to its own localizer.
        if (A.fin && B.fin && A.fin !== B.fin && A.fin.slice(0, 4) === B.fin.slice(0, 4)) continue;
        const minimum = A.fin && A.fin === B.fin ? 2.5 : 3;
        const t = this.pathLoss(A.path, B.path, minimum + SEP_BUFFER_NM);
        if (t === null) continue;
        // Bound to break the radar minimum itself within two minutes: not a pair to hand on yet.
        const tLoss = this.pathLoss(A.path, B.path, minimum);
        if (tLoss !== null && tLoss <= 120) {
          A.ac._lossAt = now;
          B.ac._lossAt = now;
        }
        this.separatePair(A, B, t, tLoss);
      }
    }
    for (const ac of this.aircraft) if (ac._sepUntil && now > ac._sepUntil) this.liftRestriction(ac);
  }

  // Where the aircraft will be every 10 s over the probe's reach ([x, y, alt] in nm and ft): along
  // its way (route, final, or heading) at the speed and towards the level it is headed for.
  sepPath(ac, K) {
    const gs = Math.hypot(K.vx, K.vy);
    const reach = gs * SEP_PROBE_SEC;
    const pts = this.aheadPoints(ac, this.joinPoint(ac), Math.max(1, Math.ceil(reach)));
    const cos = Math.cos((ac.lat * Math.PI) / 180);
    const target = ac._app && ac._loc ? (K.vs < 0 ? ac._app.elev : ac.altFt) : ac._altTarget || ac.altFt;
    const out = [];
    for (let s = 0; s <= SEP_PROBE_SEC; s += 10) {
      const nm = gs * s;
      let lat = ac.lat;
      let lon = ac.lon;
      if (pts.length) {
        // aheadPoints are 1, 3, 5... nm on.
        const f = nm <= 1 ? nm : (nm - 1) / 2;
        const [p0, p1, w] = nm <= 1 ? [[ac.lat, ac.lon], pts[0], f] : [pts[Math.min(Math.floor(f), pts.length - 1)], pts[Math.min(Math.floor(f) + 1, pts.length - 1)], f - Math.floor(f)];
        lat = p0[0] + (p1[0] - p0[0]) * w;
        lon = p0[1] + (p1[1] - p0[1]) * w;
      }
      const climb = K.vs * s * 60 / 60;
      const alt = K.vs > 0 ? Math.min(target, ac.altFt + climb) : K.vs < 0 ? Math.max(target, ac.altFt + climb) : ac.altFt;
      out.push([lon * 60 * cos, lat * 60, alt]);
    }
    return out;
  }

  // The first time (s) two paths come within `nm` and 1,000 ft of each other, or null.
  pathLoss(P, Q, nm) {
    for (let i = 0; i < P.length; i++) {
      const a = P[i];
      const b = Q[i];
      if (Math.abs(a[2] - b[2]) < 1000 && Math.hypot(a[0] - b[0], a[1] - b[1]) < nm) return i * 10;
    }
    return null;
  }

  // What the radar's conflict alert would call: a loss now or, flying straight on as it is, within
  // a minute (with an aircraft not near a field, where the tower separates by sight).
  boundForLoss(ac) {
    if (ac.phase !== '' || nearField(ac)) return false;
    const kin = (x) => {
      const cos = Math.cos((x.lat * Math.PI) / 180);
      const gs = (x.iasKts * (1 + 0.02 * (x.altFt / 1000))) / 3600;
      const h = (x.hdgDeg * Math.PI) / 180;
      return { x: x.lon * 60 * cos, y: x.lat * 60, vx: Math.sin(h) * gs, vy: Math.cos(h) * gs, alt: x.altFt, vs: (x.vsFpm || 0) / 60 };
    };
    const A = kin(ac);
    const fa = finalOf(ac);
    for (const o of this.aircraft) {
      if (o === ac || o.phase !== '' || Math.abs(o.lat - ac.lat) > 0.5 || nearField(o)) continue;
      const B = kin(o);
      const fb = finalOf(o);
      if (fa && fb && fa !== fb && fa.slice(0, 4) === fb.slice(0, 4)) continue;
      const t = firstLoss(B.x - A.x, B.y - A.y, B.alt - A.alt, B.vx - A.vx, B.vy - A.vy, B.vs - A.vs, fa && fa === fb ? 2.5 : 3);
      if (t !== null && t <= 60) return true;
    }
    return false;
  }

  // May a computer controller give this aircraft a level or a speed now?
  steerable(ac) {
    return ac.phase === '' && this.computerRuns(ac) && !(ac._app && ac._loc);
  }

  separatePair(A, B, t, tLoss = null) {
    const dAlt = B.alt - A.alt;
    const headed = (P, Q) => (Q.alt - P.alt) * P.vs > 0;
    // 1,000 ft above or below where Q will be in a few seconds, with a little to spare for the
    // time it takes to get there.
    const over = (Q) => Math.ceil((Q.alt + Math.max(0, (Q.ac.vsFpm || 0) / 6) + 1100) / 100) * 100;
    const under = (Q) => Math.floor((Q.alt + Math.min(0, (Q.ac.vsFpm || 0) / 6) - 1100) / 100) * 100;
    if (Math.abs(dAlt) >= 1000) {
      // Apart in height now: whoever is headed for the other's level stops 1,000 ft short of it.
      for (const [P, Q] of [[A, B], [B, A]]) {
        if (!headed(P, Q) || !this.steerable(P.ac)) continue;
        this.restrict(P.ac, P.alt > Q.alt ? { lo: Math.min(over(Q), Math.ceil(P.alt / 100) * 100) } : { hi: Math.max(under(Q), Math.floor(P.alt / 100) * 100) });
        return;
      }
      // The one closing can't be stopped (it is on its glide path, or the player's): the other
      // keeps 1,000 ft out of its way, where there is room.
      for (const [P, Q] of [[A, B], [B, A]]) {
        if (!headed(Q, P) || !this.steerable(P.ac)) continue;
        // Where Q will be when they pass.
        const dx = B.x - A.x;
        const dy = B.y - A.y;
        const rv2 = (B.vx - A.vx) ** 2 + (B.vy - A.vy) ** 2;
        const tc = rv2 > 1e-12 ? Math.max(0, Math.min(SEP_PROBE_SEC, -(dx * (B.vx - A.vx) + dy * (B.vy - A.vy)) / rv2)) : 0;
        const qAt = Q.alt + ((Q.ac.vsFpm || 0) / 60) * tc;
        if (P.alt > Q.alt) this.restrict(P.ac, { lo: Math.ceil((Math.max(qAt, Q.alt) + 1100) / 100) * 100 });
        else {
          const hi = Math.floor((Math.min(qAt, Q.alt) - 1100) / 100) * 100;
          if (hi >= this.floorFor(P.ac)) this.restrict(P.ac, { hi });
        }
        return;
      }
      return;
    }
    // At one level: in trail, the one behind slows down first.
    const sameWay = Math.abs(angleDiff(A.ac.hdgDeg, B.ac.hdgDeg)) < 45;
    if (sameWay) {
      const ahead = (B.x - A.x) * A.vx + (B.y - A.y) * A.vy > 0;
      const [lead, trail] = ahead ? [B, A] : [A, B];
      if (this.computerRuns(trail.ac)) {
        const slowest = trail.ac._app && trail.ac._loc ? 140 : trail.ac.altFt < 10000 ? 170 : 220;
        const kts = Math.max(slowest, Math.round((lead.kts - 20) / 10) * 10);
        if (kts < trail.kts) this.restrict(trail.ac, { kts });
        // Down the same final and too close even at its slowest: broken off the approach, it is
        // brought round again.
        if (trail.ac._app && trail.ac._loc && tLoss !== null && tLoss <= 60 && kts >= trail.kts && this.alongNm(trail.ac) > 4) {
          this.breakOut(trail.ac);
          return;
        }
        // Slower by enough, with time to open the gap: the speed does it.
        if (t > 60 && trail.kts - kts >= 20) return;
      }
    }
    // Apart by a level: the upper one up or the lower one down, whichever is going that way or
    // has room (an arrival keeps its way down where there is room under the other); the other,
    // if it was headed the same way, stops where it is.
    const [U, L] = A.alt >= B.alt ? [A, B] : [B, A];
    const upOk = this.steerable(U.ac);
    const down = under(U);
    const downOk = this.steerable(L.ac) && down >= this.floorFor(L.ac);
    let goUp;
    if (upOk && U.vs > 0) goUp = true;
    else if (downOk && L.vs < 0) goUp = false;
    else if (downOk && L.ac._arrival) goUp = false;
    else if (upOk) goUp = true;
    else if (downOk) goUp = false;
    else return;
    if (goUp) {
      this.restrict(U.ac, { lo: over(L) });
      if (L.vs > 0 && this.steerable(L.ac)) this.restrict(L.ac, { hi: Math.floor(L.alt / 100) * 100 });
    } else {
      this.restrict(L.ac, { hi: down });
      if (U.vs < 0 && this.steerable(U.ac)) this.restrict(U.ac, { lo: Math.ceil(U.alt / 100) * 100 });
    }
  }

  // The lowest level a computer controller assigns an aircraft near `ac`'s field.
  floorFor(ac) {
    const a = this.airportBy.get(ac._field) || this.airportBy.get(ac.destination) || this.airportBy.get(ac.origin);
    return Math.ceil(((a ? a.elevFt : 0) + 2500) / 1000) * 1000;
  }

  // Gives (or renews) a restriction; a new one is heard on the frequency the player listens to
  // during the relief, and shown in the tag there.
  restrict(ac, { lo = 0, hi = 0, kts = 0 }) {
    const fresh = [];
    // Two restrictions that can't both hold: the one already given stands (an aircraft sent up
    // and down by turns keeps clear of neither).
    if (lo && ac._sepHi && lo > ac._sepHi) lo = 0;
    if (hi && ac._sepLo && hi < ac._sepLo) hi = 0;
    // Clear of several others at once: the highest floor and the lowest ceiling hold.
    if (lo && ac._sepLo) lo = Math.max(lo, ac._sepLo);
    if (hi && ac._sepHi) hi = Math.min(hi, ac._sepHi);
    if (lo && lo !== ac._sepLo) {
      ac._sepLo = lo;
      if (lo > ac.altFt - 100 || (ac._altTarget || ac.altFt) < lo) fresh.push({ kind: 'altitude', feet: Math.max(lo, Math.round(ac.altFt / 100) * 100) });
    }
    if (hi && hi !== ac._sepHi) {
      ac._sepHi = hi;
      fresh.push({ kind: 'altitude', feet: Math.min(hi, Math.round(ac.altFt / 100) * 100) });
    }
    if (kts && (!ac._sepKts || kts < ac._sepKts)) {
      ac._sepKts = kts;
      fresh.push({ kind: 'speed', knots: kts });
    }
    ac._sepUntil = this.timeSec + SEP_KEEP_SEC;
    if (!fresh.length || !this.reliefSectors.has(ac.ownerSectorId)) return;
    const alt = fresh.find((x) => x.kind === 'altitude');
    if (alt) {
      ac.assignedAltFt = alt.feet;
      ac._sepTold = true;
    }
    this.events.push({ type: 'computerLine', ac, items: fresh });
  }

  liftRestriction(ac) {
    ac._sepUntil = 0;
    ac._sepLo = 0;
    ac._sepHi = 0;
    ac._sepKts = 0;
    if (ac._sepTold) ac.assignedAltFt = ac._toldAlt ? Math.round((ac._altTarget || ac.altFt) / 100) * 100 : 0;
    ac._sepTold = false;
  }

  // Room for a new aircraft entering here: nobody within a few miles at about its level, nor
  // closing on it at its level within the probe's reach.
  clearToEnter(lat, lon, altFt, hdgDeg) {
    const cos = Math.cos((lat * Math.PI) / 180);
    const gs = (250 * (1 + 0.02 * (altFt / 1000))) / 3600;
    const h = (hdgDeg * Math.PI) / 180;
    const me = { x: lon * 60 * cos, y: lat * 60, vx: Math.sin(h) * gs, vy: Math.cos(h) * gs, alt: altFt, vs: 0 };
    for (const ac of this.aircraft) {
      if (ac.phase !== '' || Math.abs(ac.altFt - altFt) >= 2000 && Math.abs((ac._altTarget || ac.altFt) - altFt) >= 1000) continue;
      if (distNm(lat, lon, ac.lat, ac.lon) < SPAWN_CLEAR_NM) return false;
      const o = this.sepKin(ac);
      const t = firstLoss(o.x - me.x, o.y - me.y, o.alt - me.alt, o.vx - me.vx, o.vy - me.vy, o.vs - me.vs, 3 + SEP_BUFFER_NM);
      if (t !== null && t <= SEP_PROBE_SEC) return false;
    }
    return true;
  }

  // ---- ownership and hand-offs -------------------------------------------------------------

  updateOwnership(ac, dt, i) {
    // Departures join their SID once 2,000 ft above the field.
    if (ac._pendingRoute && ac.phase === '') {
      const a = this.airportBy.get(ac.origin);
      if (!a || ac.altFt > a.elevFt + 2000) {
        ac._pendingRoute = false;
        if (ac._route.length && ac._mode === 'heading' && !ac.assignedHdgDeg) ac._mode = 'route';
      }
    }
    if (ac.handoffState === 'offered' && ac._acceptAt && this.timeSec >= ac._acceptAt) {
      ac.handoffState = ac._rejectOffer ? 'rejected' : 'accepted';
      ac._acceptAt = 0;
      // Taken: nothing is overdue any more, however late the answer came.
      if (ac.handoffState === 'accepted') ac.overdueSec = 0;
      this.events.push({ type: ac.handoffState, ac, by: ac.handoffTo, why: ac.handoffState === 'rejected' ? ac._rejectWhy || `Unable ${ac.callsign}` : '' });
    }
    if (ac.phase !== '') {
      // On the surface the next sector is where the player's hand-off would send it (at once
      // while nobody is named yet: the hand-off control waits on it).
      if ((this.stepCount + i) % 4 === 0 || !ac.nextSectorId) {
        const t = this.playerSectors.has(ac.ownerSectorId) ? this.handoffTarget(ac) : {};
        ac.nextSectorId = t.to || '';
        ac.nextInNm = 0;
      }
      // Stopped at its hold bar, ground's departure calls for one thing: the hand-off to the tower.
      ac.handoffDue = !!ac.nextSectorId && ac.phase === 'taxi' && ac.iasKts === 0 && ac.phaseLabel === `Holding short ${ac.runway}` && this.stopsForTower(ac);
      return;
    }
    // The look-ahead is the costly part: each aircraft refreshes it every 4 steps, and its
    // sector every other step (ownership moves in whole seconds).
    if ((this.stepCount + i) % 4 === 0) this.lookAhead(ac);
    if ((this.stepCount + i) & 1) return;
    dt *= 2;
    const here = sectorAt(ac.lat, ac.lon, ac.altFt);
    const mine = this.playerSectors.has(ac.ownerSectorId);
    if (!mine || ac.inheritedBy || this.reliefSectors.has(ac.ownerSectorId)) {
      this.computerOwnership(ac, here, dt);
    } else {
      this.playerOwnership(ac, here, dt);
    }
  }

  // Where the aircraft will be 1, 3, 5… nm on: along its route while it flies one (the legs
  // that remain, then straight on along the last), else straight ahead on its heading.
  aheadPoints(ac, join = this.joinPoint(ac), reachNm = NEXT_LOOKAHEAD_NM) {
    // On its final, or cleared and turning in to it: down the final course to the threshold
    // (not along the nose of an aircraft still turning onto it).
    const threshold = ac._app ? { lat: ac._app.lat, lon: ac._app.lon } : null;
    const legs = ac._app && ac._loc ? [threshold] : join ? [join, threshold]
      : ac._mode === 'route' ? ac._route.slice(ac._routeIdx)
      : ac._mode === 'hold' && ac._hold ? this.holdLegs(ac, reachNm) : [];
    const out = [];
    let lat = ac.lat;
    let lon = ac.lon;
    // On a heading: the one it turns to (not its nose in the middle of the turn).
    let hdg = !legs.length && ac._mode === 'heading' && Number.isFinite(ac._hdgTarget) ? ac._hdgTarget : ac.hdgDeg;
    let walked = 0;
    let li = 0;
    for (let want = 1; want <= reachNm; ) {
      const p = legs[li];
      if (p) {
        const d = distNm(lat, lon, p.lat, p.lon);
        const brg = d > 1e-6 ? bearingDeg(lat, lon, p.lat, p.lon) : hdg;
        if (walked + d < want) {
          walked += d;
          hdg = brg;
          lat = p.lat;
          lon = p.lon;
          li++;
          continue;
        }
        [lat, lon] = movePoint(lat, lon, brg, want - walked);
        hdg = brg;
      } else {
        [lat, lon] = movePoint(lat, lon, hdg, want - walked);
      }
      walked = want;
      out.push([lat, lon]);
      want += 2;
    }
    return out;
  }

  // Round and round its racetrack (right turns about 2 nm across, a minute's outbound leg), from
  // the corner it flies to now: a holding aircraft stays where it holds, not off along its nose.
  holdLegs(ac, reachNm) {
    const h = ac._hold;
    const leg = Math.max(2, ac.iasKts / 60);
    const fix = [h.lat, h.lon];
    const abeam = movePoint(h.lat, h.lon, norm360(h.inbound + 90), 2);
    const corners = [abeam, movePoint(abeam[0], abeam[1], norm360(h.inbound + 180), leg), movePoint(h.lat, h.lon, norm360(h.inbound + 180), leg), fix]
      .map(([lat, lon]) => ({ lat, lon }));
    const legs = [];
    for (let i = h.leg === 'out' ? 1 : 3; legs.length * 2 < reachNm + 2 * leg + 4; i++) legs.push(corners[i % 4]);
    return legs;
  }

  // Where a cleared arrival on a heading meets its final course ({lat, lon, nm to go to the
  // threshold along that path}); null unless it is turning in to meet it ahead.
  joinPoint(ac) {
    if (ac._loc || !this.intercepting(ac)) return null;
    const rel = (ac._hdgTarget - ac._app.course) * Math.PI / 180;
    if (Math.abs(Math.sin(rel)) < 1e-3) return null;
    const d = Math.max(0, -this.crossNm(ac) / Math.sin(rel));
    const [lat, lon] = movePoint(ac.lat, ac.lon, ac._hdgTarget, d);
    return { lat, lon, toGo: d + this.alongNm(ac) - d * Math.cos(rel) };
  }

  // The field whose arrivals an approach sector brings in ('' for centres, towers and departure sectors).
  arrivalField(sectorId) {
    const s = dataset().sectors.find((x) => x.id === sectorId);
    return s && (s.kind === 'arrival' || s.kind === 'combined') ? s.airportIcao || '' : '';
  }

  lookAhead(ac) {
    // Once its countdown runs, the controller it names is the one that takes it.
    if (ac.overdueSec > 0 && this.namedNext(ac) && this.playerSectors.has(ac.ownerSectorId) && !ac.inheritedBy) return;
    this.lookAheadAlong(ac);
    if (this.playerSectors.has(ac.ownerSectorId) && !ac.inheritedBy && !this.reliefSectors.has(ac.ownerSectorId)) this.intendedNext(ac);
    // Handed on by the player (or by the controller the player relieved): it isn't coming back.
    else if (this.playerSectors.has(ac.nextSectorId) && (ac._left || []).includes(ac.nextSectorId)) {
      ac.nextSectorId = '';
      ac.nextInNm = 0;
    }
  }

  lookAheadAlong(ac) {
    const owner = ac.ownerSectorId;
    const join = this.joinPoint(ac);
    const home = ac._arrival && ac.destination && this.arrivalField(owner) === ac.destination;
    // An arrival's way in may take it out of its approach's airspace for a long leg before it turns back.
    const reach = home ? 2 * NEXT_LOOKAHEAD_NM : NEXT_LOOKAHEAD_NM;
    const ahead = this.aheadPoints(ac, join, reach);
    const gsNmPerMin = Math.max(1, ac.iasKts * (1 + 0.02 * ac.altFt / 1000) / 60);
    // Miles to the threshold of an aircraft on its final or turning in to it.
    const along = ac._app && ac._loc ? this.alongNm(ac) : join ? join.toGo : null;
    const sectorIn = (nm) => {
      const minutes = nm / gsNmPerMin;
      const target = ac._altTarget || ac.altFt;
      let alt = ac.altFt + Math.max(-Math.abs(target - ac.altFt), Math.min(Math.abs(target - ac.altFt), (ac.vsFpm || 0) * minutes));
      if (along !== null) alt = Math.min(ac._loc ? ac.altFt : alt, Math.max(ac._app.elev, ac._app.elev + (along - nm) * GLIDE_FT_PER_NM));
      const [lat, lon] = ahead[(nm - 1) / 2];
      return sectorAt(lat, lon, alt);
    };
    const here = sectorAt(ac.lat, ac.lon, ac.altFt);
    ac._passing = false;
    // An arrival to its owner's own field whose way in leaves that airspace and comes back into it
    // (a final fix beyond the boundary) only passes outside: its next sector is the one after the
    // owner's airspace for the last time, and leaving it meanwhile moves it nowhere.
    if (home) {
      const seen = [];
      for (let nm = 1; nm <= reach && !(along !== null && nm > along); nm += 2) seen.push(sectorIn(nm));
      const last = seen.lastIndexOf(owner);
      if (last >= 0) {
        ac._passing = here !== owner || seen.slice(0, last).some((x) => x !== owner);
        const k = seen.findIndex((x, i) => i > last && x && 2 * i < NEXT_LOOKAHEAD_NM);
        ac.nextSectorId = k >= 0 ? seen[k] : '';
        ac.nextInNm = k >= 0 ? 2 * k : 0;
        return;
      }
    }
    // An aircraft short of its owner's boundary (an early hand-off) looks past the owner's airspace.
    let seenOwner = here === owner;
    for (let nm = 1; nm <= NEXT_LOOKAHEAD_NM; nm += 2) {
      // An aircraft cleared to land there: nothing past the threshold is ahead of it.
      if (along !== null && nm > along) break;
      const s = sectorIn(nm);
      if (s === owner) seenOwner = true;
      else if (s && seenOwner) {
        ac.nextSectorId = s;
        ac.nextInNm = nm - 1;
        return;
      }
    }
    // Been in its owner's airspace and out of it now (a go-around climbing out of the tower's):
    // owed to the airspace it is in.
    ac.nextSectorId = ac._entered && here && here !== owner ? here : '';
    ac.nextInNm = 0;
  }

  sector(id) {
    return dataset().sectors.find((x) => x.id === id) || null;
  }

  // The runway an arrival is cleared for, or plans to land on.
  arrivalRunway(ac) {
    return ac.approachRunway || ac._plannedRunway || ac.staRunway || '';
  }

  // The player's airborne aircraft go to the controller who works them next along what they are
  // cleared to do, not merely to the next airspace the look-ahead crosses: an arrival in its own
  // field's approach airspace goes to the tower of its runway; anything else to the first sector
  // ahead that is neither the player's nor one it has already left, and a departure never to an
  // arrival sector or a tower. A departure with nothing ahead goes to the centre above it.
  intendedNext(ac) {
    const own = this.sector(ac.ownerSectorId);
    // A tower hands on only its departures here; its arrivals land with it. One on its approach
    // goes nowhere before it is down, unless its runway is the field's other tower's.
    if (this.landsWithOwner(ac)) {
      const twr = towerFor(ac.destination, ac.approachRunway);
      const other = twr && twr.id !== own.id && !this.playerSectors.has(twr.id) ? twr.id : '';
      if (ac.nextSectorId !== other) ac.nextInNm = 0;
      ac.nextSectorId = other;
    }
    if (!own || own.kind === 'ground' || (own.kind === 'tower' && ac._arrival)) return;
    const left = ac._left || [];
    const skip = (id) => !id || this.playerSectors.has(id) || left.includes(id);
    // What the look-ahead found past the player's airspace, kept in case nothing better is ahead.
    const along = { id: ac.nextSectorId, nm: ac.nextInNm };
    // An arrival in its field's approach airspace lands with the tower of its runway; one crossing
    // the field's departure airspace goes on to the approach that brings it in.
    if (ac._arrival && this.arrivalField(own.id) === ac.destination) {
      const twr = towerFor(ac.destination, this.arrivalRunway(ac));
      if (!twr || this.playerSectors.has(twr.id)) return;
      // Neither cleared for the approach nor turning in to the final, it isn't the tower's yet:
      // about to fly into (or already in) another controller's airspace, it is owed to that one.
      if (!ac._app && !this.joinPoint(ac)) {
        const here = sectorAt(ac.lat, ac.lon, ac.altFt);
        const out = here && here !== own.id && here !== twr.id && !skip(here) && !ac._passing ? { id: here, nm: 0 }
          : along.id && along.id !== twr.id && !skip(along.id) && along.nm < DUE_NM ? along : null;
        if (out) {
          ac.nextSectorId = out.id;
          ac.nextInNm = out.nm;
          return;
        }
      }
      if (ac.nextSectorId !== twr.id) {
        const a = this.airportBy.get(ac.destination);
        const join = this.joinPoint(ac);
        const toGo = ac._app && ac._loc ? this.alongNm(ac) : join ? join.toGo + distNm(ac.lat, ac.lon, join.lat, join.lon) : a ? this.trackNmToGo(ac, a) : 0;
        // The tower takes its arrivals some 8 nm out; one not yet cleared nor turning in to the
        // final isn't due for it.
        ac.nextInNm = Math.max(ac._app || join ? 0 : DUE_NM + 3, Math.round(toGo - 8));
      }
      ac.nextSectorId = twr.id;
      return;
    }
    // An arrival crossing its field's departure airspace goes on to the approach that brings it
    // in, wherever its heading points now (a vector may aim it at the centre it came from or at
    // a neighbour's airspace); only one already down the final goes straight to the tower.
    if (ac._arrival && own.kind === 'departure' && own.airportIcao === ac.destination) {
      const twr = towerFor(ac.destination, this.arrivalRunway(ac));
      const app = dataset().sectors.find((x) => this.arrivalField(x.id) === ac.destination);
      const to = twr && along.id === twr.id && !this.playerSectors.has(twr.id) ? twr
        : app && !this.playerSectors.has(app.id) ? app
        : twr && !this.playerSectors.has(twr.id) ? twr : null;
      if (to) {
        if (to.id !== along.id) ac.nextInNm = this.nmUntilOut(ac, to.id);
        ac.nextSectorId = to.id;
        return;
      }
    }
    // A departure goes to airspace that takes the level it climbs to: an approach controller
    // refuses one bound for the flight levels, so it goes up to the centre.
    const unfit = (id) => {
      const s = this.sector(id);
      return !ac._arrival && !!s && (s.kind === 'arrival' || s.kind === 'tower' || !!this.refusal(ac, id));
    };
    const bad = (id) => skip(id) || unfit(id);
    if (!bad(ac.nextSectorId)) return;
    if (!ac._arrival) {
      const ahead = this.aheadPoints(ac, null, NEXT_LOOKAHEAD_NM);
      const climb = Math.max(ac.altFt, ac._altTarget || 0, ac.assignedAltFt || 0);
      // Where it leaves the player's airspace: the hand-off is due before that, wherever it goes.
      let outNm = Infinity;
      for (let k = 0; k < ahead.length; k++) {
        const [lat, lon] = ahead[k];
        const s = sectorAt(lat, lon, Math.min(climb, ac.altFt + 1000 * (2 * k + 1)));
        if (outNm === Infinity && s !== ac.ownerSectorId && !this.playerSectors.has(s)) outNm = 2 * k;
        if (s && s !== ac.ownerSectorId && !bad(s)) {
          ac.nextSectorId = s;
          ac.nextInNm = Math.min(2 * k, outNm);
          return;
        }
      }
      const above = dataset().sectors.find((x) => x.cat === 'center' && !skip(x.id) && x.shapes.some((sh) => inPolygon(ac.lat, ac.lon, sh.pts)))
        || dataset().sectors.find((x) => x.cat === 'center' && !this.playerSectors.has(x.id) && x.shapes.some((sh) => inPolygon(ac.lat, ac.lon, sh.pts)));
      if (above) {
        ac.nextSectorId = above.id;
        ac.nextInNm = Math.min(outNm, Math.max(0, Math.round((Math.max(...own.shapes.map((sh) => sh.ceilingFt)) - ac.altFt) / 1000)));
        return;
      }
    }
    // Nothing better ahead: the airspace its way runs into next, even one it passed through before
    // (a departure crossing the player's airspace goes back to the centre around it).
    if (along.id && !this.playerSectors.has(along.id) && !unfit(along.id)) {
      ac.nextSectorId = along.id;
      ac.nextInNm = along.nm;
      return;
    }
    if (skip(ac.nextSectorId)) {
      ac.nextSectorId = '';
      ac.nextInNm = 0;
    }
  }

  // Miles ahead to the airspace of `id` or out of the player's, whichever comes first (not yet
  // due when neither is ahead).
  nmUntilOut(ac, id) {
    const ahead = this.aheadPoints(ac, this.joinPoint(ac), NEXT_LOOKAHEAD_NM);
    const target = ac._altTarget || ac.altFt;
    for (let k = 0; k < ahead.length; k++) {
      const nm = 2 * k + 1;
      const alt = ac.altFt + Math.sign(target - ac.altFt) * Math.min(Math.abs(target - ac.altFt), 300 * nm);
      const s = sectorAt(ahead[k][0], ahead[k][1], alt);
      if (s === id || (s !== ac.ownerSectorId && !this.playerSectors.has(s))) return nm - 1;
    }
    return DUE_NM + 3;
  }

  computerOwnership(ac, here, dt) {
    if (here === ac.ownerSectorId || !ac.ownerSectorId) ac._entered = true;
    // An aircraft handed over short of the boundary belongs to its new owner until it has been in
    // that airspace; only then does leaving it move it on.
    // A departure climbs away from the towers: it is never passed to one (at a field with two
    // towers it would go from one to the other as it climbs out).
    const towerFor = (id) => !ac._arrival && !!id && this.sector(id)?.kind === 'tower';
    const left = here && here !== ac.ownerSectorId && ac._entered && !ac._passing && !towerFor(here);
    const ahead = ac.nextSectorId && ac.nextInNm < OFFER_NM && !towerFor(ac.nextSectorId) ? ac.nextSectorId : '';
    // An arrival sent round again by its tower to an approach whose airspace it never enters
    // (a go-around handed to departure) goes back to the tower once it is on its final.
    const back = !left && !ahead && !ac._entered && here !== ac.ownerSectorId ? this.landingTower(ac) : '';
    const target = left ? here : ahead || back;
    if (!target) {
      if (ac.handoffState === 'offered' && !this.playerSectors.has(ac.handoffTo)) this.clearHandoff(ac);
      return;
    }
    // What the player handed on stays with the controller who took it: it is never offered back,
    // nor does it call the player again, however its way runs.
    if ((ac._left || []).includes(target) && this.playerSectors.has(target)) {
      if (ac.handoffState === 'offered' && !this.playerSectors.has(ac.handoffTo)) this.clearHandoff(ac);
      return;
    }
    if (this.playerSectors.has(target) && !ac.inheritedBy && !this.reliefSectors.has(target)) {
      // A neighbour offers only traffic it has kept apart: one about to lose separation waits
      // while its controller sorts it out (a minute and a half at most).
      if (ac.handoffState !== 'offered' && (this.timeSec - ac._lossAt < 4 || this.boundForLoss(ac))) {
        if (ac._offerHeldAt < 0) ac._offerHeldAt = this.timeSec;
        if (this.timeSec - ac._offerHeldAt < 90) return;
      }
      // A rejected offer stands for a while before the neighbour tries again.
      const standing = ac.handoffState === 'rejected' && ac.handoffTo === target && this.timeSec < ac._reofferAt;
      if (!standing && (ac.handoffState !== 'offered' || ac.handoffTo !== target)) {
        ac.handoffState = 'offered';
        ac.handoffTo = target;
        ac._offerAt = this.timeSec;
        this.events.push({ type: 'offer', ac, to: target });
      }
      // Nobody took it: it flies in on its own after a minute inside.
      if (here === target) {
        ac._insideSec += dt;
        if (ac._insideSec >= OVERDUE_TAKE_SEC) this.transfer(ac, target, 'unaccepted');
      }
      return;
    }
    if (left || back) this.transfer(ac, target, 'computer');
  }

  // The tower that lands an arrival established on its final within 8 nm of the threshold ('' otherwise).
  landingTower(ac) {
    if (!ac._arrival || !ac._app || !ac._loc || this.alongNm(ac) > 8) return '';
    const twr = towerFor(ac.destination, ac.approachRunway);
    return twr && twr.id !== ac.ownerSectorId ? twr.id : '';
  }

  playerOwnership(ac, here, dt) {
    const next = ac.nextSectorId;
    ac.handoffDue = !!next && !this.playerSectors.has(next) && ac.nextInNm < DUE_NM;
    const inside = here === ac.ownerSectorId || this.playerSectors.has(here);
    if (inside) ac._entered = ac._wasInside = true;
    // Flown out of the simulated airspace with nobody beyond: it leaves the simulation, no hand-off owed
    // (also one taken from the relieved controller already on its way out: no countdown to nobody).
    if (!here && !this.namedNext(ac) && (ac._wasInside || ac._entered)) {
      ac._remove = true;
      return;
    }
    // Overdue counts only once it has been in the player's airspace and left it (an accepted
    // hand-off may still be short of the boundary).
    const out = !inside && ac._entered && !ac._passing;
    if (out && ac.handoffState === 'accepted' && ac.handoffTo) {
      // Accepted: only the frequency change is owed, so no countdown runs; a minute out of the
      // airspace, the receiver calls it up on its own frequency.
      ac._outSec = (ac._outSec || 0) + dt;
      if (ac._outSec >= OVERDUE_TAKE_SEC) this.transfer(ac, ac.handoffTo, 'unswitched');
    } else if (out) {
      // The countdown starts on a fresh look at whom it is owed to (one just taken from the
      // relieved controller still carries that controller's look-ahead); then that one holds.
      if (ac.overdueSec === 0) this.lookAhead(ac);
      ac.overdueSec += dt;
      if (ac.overdueSec >= OVERDUE_TAKE_SEC) {
        // The controller the countdown named takes it (the airspace it is in only when none was).
        const to = this.namedNext(ac) || (this.playerSectors.has(here) ? '' : here);
        if (to) this.transfer(ac, to, 'late');
        else if (!here) ac._remove = ac.overdueSec > 180;
      }
    } else {
      // Back inside (or only passing out): nothing is owed, and no countdown stands still.
      ac.overdueSec = 0;
      if (here && this.playerSectors.has(here) && here !== ac.ownerSectorId) ac.ownerSectorId = here;
    }
  }

  // The controller the game names for the player's aircraft: whom a hand-off under way goes to,
  // else the next sector.
  namedNext(ac) {
    const to = ac.handoffState && ac.handoffTo ? ac.handoffTo : ac.nextSectorId;
    return to && !this.playerSectors.has(to) ? to : '';
  }

  // A computer controller moves its aircraft on (landing, taxiing, lining up, lifting off); when it
  // comes to the player, the pilot calls in on the new frequency.
  reassign(ac, to) {
    const from = ac.ownerSectorId;
    if (!to || to === from) return;
    ac.ownerSectorId = to;
    this.clearHandoff(ac);
    if (this.playerSectors.has(to) && !this.reliefSectors.has(to)) this.events.push({ type: 'transfer', ac, from, to, how: 'handed' });
    else if (this.reliefSectors.has(from) || this.reliefSectors.has(to)) this.events.push({ type: 'transfer', ac, from, to, how: 'computer' });
  }

  clearHandoff(ac) {
    ac.handoffState = '';
    ac.handoffTo = '';
    ac._acceptAt = 0;
    ac._insideSec = 0;
    ac._outSec = 0;
  }

  // Owner change. `how`: "computer" (between computer sectors), "accepted" (the player took it),
  // "contact" (the player sent it on), "late" (taken after the overdue minute), "unswitched"
  // (accepted but left on the player's frequency a minute out of its airspace), "unaccepted";
  // reassign() adds "handed" (a computer tower or ground passing on its traffic).
  transfer(ac, to, how) {
    const from = ac.ownerSectorId;
    ac.ownerSectorId = to;
    this.clearHandoff(ac);
    // An arrival leaving its tower in the air has gone round: it comes back to that tower to land.
    const goneRound = ac._arrival && this.sector(from)?.kind === 'tower';
    if (from && from !== to && ac.phase === '' && !goneRound) ac._left = [...(ac._left || []).filter((x) => x !== to), from];
    ac.coordination = '';
    ac.coordinationWith = '';
    ac.handoffDue = false;
    ac.overdueSec = 0;
    ac.nextSectorId = '';
    ac.nextInNm = 0;
    ac._entered = false;
    if (!this.playerSectors.has(to)) ac.inheritedBy = '';
    else this.takenNow(ac);
    this.events.push({ type: 'transfer', ac, from, to, how });
  }



  // The player takes the aircraft now: one already bound to lose separation then is marked, so
  // a loss the player had no time to prevent isn't put down to them.
  takenNow(ac) {
    ac._offerHeldAt = -1;
    ac._takenAt = this.timeSec;
    ac._takenInConflict = this.timeSec - ac._lossAt < 4;
  }

  // Is a loss of separation now the player's doing? Not while the aircraft is one they took
  // already bound for it, within two minutes of taking it.
  inheritedLoss(ac) {
    return ac._takenInConflict && this.timeSec - ac._takenAt < 120;
  }

  // ---- the player's coordination (called by the server) ------------------------------------

  // The tower that works a runway lets the aircraft across it: its ground controller may now
  // clear the crossing. It stands on the aircraft until the crossing is flown or it changes hands.
  approveCrossing(ac, rwy, by) {
    ac.coordination = crossingApproval(rwy);
    ac.coordinationWith = by;
  }

  acceptHandoff(ac) {
    if (ac.handoffState !== 'offered' || !this.playerSectors.has(ac.handoffTo)) return 'No hand-off to accept';
    this.transfer(ac, ac.handoffTo, 'accepted');
    return '';
  }

  rejectHandoff(ac) {
    if (ac.handoffState !== 'offered' || !this.playerSectors.has(ac.handoffTo)) return 'No hand-off to reject';
    ac.handoffState = 'rejected';
    ac._reofferAt = this.timeSec + REOFFER_SEC;
    return '';
  }

  recallHandoff(ac) {
    if (!this.playerSectors.has(ac.ownerSectorId) || !ac.handoffState) return 'No hand-off to recall';
    this.clearHandoff(ac);
    return '';
  }

  // An airborne arrival cleared for its approach and worked by a tower of the field it lands at.
  landsWithOwner(ac) {
    const own = this.sector(ac.ownerSectorId);
    return ac._arrival && ac.phase === '' && !!ac._app && !!own && own.kind === 'tower' && own.airportIcao === ac.destination;
  }

  // Where the player's "handoff" sends the aircraft now: {to}, {to, contact} once the receiver has
  // accepted, or {error} saying why it can't go anywhere yet.
  handoffTarget(ac) {
    if (ac.handoffState === 'accepted' && ac.handoffTo) return { to: ac.handoffTo, contact: true };
    if (ac.phase !== '') {
      // On the ground: ground sends departures to the tower, the tower sends landed traffic to ground.
      const field = ac._arrival ? ac.destination : ac.origin;
      const secs = dataset().sectors.filter((x) => x.airportIcao === field);
      const own = secs.find((x) => x.id === ac.ownerSectorId);
      const twr = secs.find((x) => x.kind === 'tower');
      const gnd = secs.find((x) => x.kind === 'ground');
      let to = '';
      if (own && own.kind === 'ground' && !ac._arrival) to = twr ? twr.id : '';
      else if (own && own.kind === 'tower' && ac._arrival) to = gnd ? gnd.id : '';
      if (!to) {
        if (!ac._arrival) return { error: `Hand ${ac.callsign} off once it's airborne.` };
        return { error: gnd ? `${ac.callsign} has nobody to go to next.` : `No ground controller at ${field}: ${ac.callsign} taxis in on your frequency.` };
      }
      if (this.playerSectors.has(to)) return { error: `${ac.callsign} is already on your frequencies.` };
      return { to };
    }
    // A tower's own arrival on its approach lands with that tower: nobody takes it before it is
    // down (the approach it came from least of all).
    if (this.landsWithOwner(ac) && !ac.nextSectorId) {
      const gnd = dataset().sectors.find((x) => x.airportIcao === ac.destination && x.kind === 'ground');
      return { error: gnd ? `${ac.callsign} lands with you: hand it to ground once it has landed.` : `${ac.callsign} lands with you and taxis in on your frequency.` };
    }
    // Late: an aircraft already out of its owner's airspace goes to the sector it is in. One
    // taken over short of the boundary hasn't been in it yet: where it is now is where it came from.
    const here = sectorAt(ac.lat, ac.lon, ac.altFt);
    const to = ac.nextSectorId || (here !== ac.ownerSectorId && ac._entered ? here : '');
    if (!to) return { error: `${ac.callsign} has no next sector yet.` };
    if (this.playerSectors.has(to)) return { error: `${ac.callsign} stays in your airspace.` };
    return { to };
  }

  // The player's "handoff": offer to the next sector, or (once accepted) send the aircraft over.
  handoff(ac) {
    const t = this.handoffTarget(ac);
    if (t.error) return t;
    if (t.contact) {
      this.transfer(ac, t.to, 'contact');
      return { contacted: true };
    }
    const to = t.to;
    ac.handoffState = 'offered';
    ac.handoffTo = to;
    // A computer receiver answers after a few seconds: it accepts, unless the aircraft is headed
    // for a level more than 2,000 ft outside the receiving airspace.
    ac._acceptAt = this.timeSec + 4 + this.rand() * 4;
    ac._rejectWhy = this.refusal(ac, to);
    ac._rejectOffer = !!ac._rejectWhy;
    return { offered: true, to };
  }

  // Why the controller of `to` would refuse the aircraft offered now ('' when it takes it): a tower
  // takes its own field's arrivals low enough to be turned onto the final; any other airspace
  // takes what is headed for a level within 2,000 ft of its band.
  refusal(ac, to) {
    const sec = this.sector(to);
    if (!sec || ac.phase !== '') return '';
    // Cleared for an approach, it is headed down to the final: no higher than it is now, and to the
    // runway itself once it is near enough the glide path to make it.
    const makesIt = ac._app && ac.altFt <= ac._app.elev + Math.max(0, this.alongNm(ac)) * GLIDE_FT_PER_NM + 1000;
    let level = makesIt ? ac._app.elev
      : ac._app ? Math.min(ac.altFt, ac.assignedAltFt || ac.altFt) : ac.assignedAltFt || ac._altTarget || ac.altFt;
    const top = Math.max(...sec.shapes.map((sh) => sh.ceilingFt));
    // A departure climbing on its own is stopped at the top of the airspace that takes it, and
    // handed on up from there: only a level the player gave it holds it above.
    if (!ac._arrival && !ac.assignedAltFt) level = Math.min(level, Math.max(ac.altFt, top));
    const feet = (n) => Math.round(n).toLocaleString('en-US');
    if (sec.kind === 'tower' && ac._arrival && sec.airportIcao === ac.destination) {
      const a = this.airportBy.get(ac.destination);
      const most = (a ? a.elevFt : 0) + 6000;
      return level > most ? `Unable ${ac.callsign}, level ${feet(level)}: bring it down to ${feet(Math.floor(most / 100) * 100)} or below first` : '';
    }
    if (sec.shapes.every((sh) => level > sh.ceilingFt + 2000 || level < sh.floorFt - 2000)) {
      return `Unable ${ac.callsign}, level ${feet(level)} is ${level > top ? 'above' : 'below'} my airspace`;
    }
    return '';
  }

  // ---- snapshot --------------------------------------------------------------------------

  // The level an aircraft is cleared to, as the snapshot tells it: what it was given, else for a
  // departure in the air the level its departure clearance climbs it to (its SID's top, or what
  // the centre cleared it on to). Inside the world `assignedAltFt` stays what a controller said,
  // 0 when nobody gave a level: the hand-offs read it that way.
  reportedAssignedAlt(ac) {
    if (ac.assignedAltFt) return ac.assignedAltFt;
    if (ac._arrival || ac.phase !== '' || !(ac._altTarget > 0)) return 0;
    return Math.round(ac._altTarget / 100) * 100;
  }

  snapshotAircraft(ac) {
    return {
      id: ac.id, callsign: ac.callsign, type: ac.type, lat: ac.lat, lon: ac.lon, altFt: Math.round(ac.altFt), hdgDeg: Math.round(ac.hdgDeg * 10) / 10,
      iasKts: Math.round(ac.iasKts), vsFpm: Math.round(ac.vsFpm), origin: ac.origin, destination: ac.destination, squawk: ac.squawk,
      ownerSectorId: ac.ownerSectorId, assignedAltFt: this.reportedAssignedAlt(ac), procedureLabel: ac.procedureLabel, phase: reportedPhase(ac),
      phaseLabel: ac.phaseLabel, nextSectorId: ac.nextSectorId, handoffDue: ac.handoffDue, overdueSec: ac.overdueSec, sopNote: ac.sopNote,
      pointOutTo: ac.pointOutTo, handoffState: ac.handoffState, handoffTo: ac.handoffTo, flightRules: ac.flightRules, ident: ac.ident,
      nextInNm: ac.nextInNm, inheritedBy: ac.inheritedBy, stand: ac.stand, assignedHdgDeg: ac.assignedHdgDeg, assignedKts: ac.assignedKts,
      approachRunway: ac.approachRunway, staSec: ac.staSec, staRunway: ac.staRunway, coordination: ac.coordination,
      coordinationWith: ac.coordinationWith, runway: ac.runway, releaseState: ac.releaseState, releaseTo: ac.releaseTo,
      stopReason: ac.stopReason, crossRunway: ac.crossRunway,
    };
  }

  weather() {
    return dataset().airports.map((a) => ({
      icao: a.icao, wind: { fromDeg: a.wind.fromDeg, kts: a.wind.kts }, gustKts: a.wind.gustKts,
      runwaysInUse: [...new Set([...a.flows.arrivals, ...a.flows.departures])].join('/'),
      altimeterInhg: Math.round((this.altimeter[a.icao] + 0.02 * Math.sin(this.timeSec / 1800)) * 100) / 100,
    }));
  }

  snapshot() {
    return { worldTimeSec: this.timeSec, aircraft: this.aircraft.map((ac) => this.snapshotAircraft(ac)), airports: this.weather() };
  }

  find(callsign) {
    return this.byCallsign.get(String(callsign || '').toUpperCase()) || null;
  }
}

export { headingTrueFromMagnetic, FT_PER_NM };

// What the engine reports: a departure at its runway is still taxiing (holding short or lined
// up) until its take-off clearance, or the computer's own go; "takeoff" lasts until lift-off.
export function reportedPhase(ac) {
  return ac.phase === 'takeoff' && !ac._cleared ? 'taxi' : ac.phase;
}
