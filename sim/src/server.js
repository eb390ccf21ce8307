// The session protocol of the simulation, shared by the in-process core and the engine process:
// client messages in, server messages out (as objects; the transport writes them). The clock is
// passed in (wall milliseconds) so nothing here reads the time or sets a timer.
import { dataset } from './dataset.js';
import { World, STEP_SEC } from './world.js';
import { TRAFFIC_LEVELS, DEFAULT_LEVEL } from './answers.js';
import { pacificMinuteOfDay } from './clock.js';
import { applyInstruction, checkInLine, contactLines, leavingLine, reliefAnswer, computerLines } from './instructions.js';
import { MISSIONS } from './missions.js';
import { MissionRun } from './mission-run.js';
import { alerts } from './scope.js';
import { radioCallsign } from './speech.js';
import { thousands } from './geo.js';
import { TowerCab } from './towercab.js';

export const PROTOCOL_VERSION = 1;
export const SNAPSHOT_HZ = 4;
export const RELIEF_SEC = 90;
const MAX_STEPS_PER_TICK = 40;
const SECTOR_STATE_EVERY_MS = 5000;
// Warm-up runs a minute of world time every this many milliseconds of wall time.
const WARM_TICK_MS = 4;
const SPEEDS = [0, 1, 2, 4, 8];
const ORPHAN_SEC = 120;
// A safety alert that clears and comes back within this long is the same episode.
const SAFETY_CLEAR_SEC = 30;
// Seats written down for an engine that replaces this one after a crash: how old a record may be,
// and how often a held seat's record is renewed.
const CARRY_MS = 5 * 60 * 1000;
const CARRY_RENEW_MS = 30 * 1000;

export function parseSchedule(text) {
  if (typeof text !== 'string' || text === '') return null;
  try {
    const v = JSON.parse(text);
    if (!v || typeof v !== 'object' || typeof v.airport !== 'string' || !Array.isArray(v.hourly)) return null;
    return v;
  } catch {
    return null;
  }
}

function newScore(seat, startedAtMs) {
  return {
    positionId: seat.positionId, positionLabel: seat.label, startedAtMs,
    positive: 0, negative: 0, events: [],
    counts: { handoffsOnTime: 0, lateHandoffs: 0, landingsWorked: 0, takeoffsWorked: 0, staBonuses: 0, separationLosses: 0, msawAlerts: 0, goArounds: 0, clearancesComplied: 0, violations: 0 },
  };
}

export class SimServer {
  // opts: mode "local"|"online", tokenValid(token) (online), warmupMin, trafficLevel, customSchedule (text), seed, wallMs (start),
  // startMinuteOfDay (9999 or absent = Pacific now), nowMs() for the Pacific clock,
  // seats {load() → records, save(records)}: where the seats are written down, so an engine started after
  // this one died can seat a player who reclaims the position they held (no new relief for a live seat).
  // clock {load() → record, save(record)}: the same for the world's clock and speed, so that engine
  // resumes the day at the minute and speed this one had.
  constructor(opts = {}) {
    this.mode = opts.mode === 'online' ? 'online' : 'local';
    // Online, a claim needs an account token the web API issued (any non-empty one when none is given).
    this.tokenValid = typeof opts.tokenValid === 'function' ? opts.tokenValid : (t) => t !== '';
    this.seed = opts.seed ?? ((Date.now() & 0x7fffffff) || 1);
    this.epochMs = opts.epochMs || (() => Date.now());
    this.trafficLevel = TRAFFIC_LEVELS.some((l) => l.id === opts.trafficLevel) ? opts.trafficLevel : DEFAULT_LEVEL;
    this.scheduleText = typeof opts.customSchedule === 'string' ? opts.customSchedule : '';
    this.simSpeed = 1;
    this.clients = new Set();
    this.nextClient = 1;
    this.lastWall = null;
    this.acc = 0;
    this.lastSnapshotWall = -1e12;
    this.lastSectorStateWall = -1e12;
    this.sectorStateKey = '';
    this.warming = null;
    this.mission = null;
    this.liveWorld = null; // the world a mission put away: {world, warming, fromSec, spentSec}
    this.landlineSeq = 1;
    this.pending = []; // delayed answers {atSec, fn, world}
    this.orphans = new Map(); // positionId -> seat of a dropped connection, kept for ORPHAN_SEC
    this.seatStore = opts.seats && typeof opts.seats.save === 'function' ? opts.seats : null;
    this.carried = this.loadCarried(); // positionId -> {live, token} held when an earlier engine died
    this.lastSeatSave = -1e12;
    this.clockStore = opts.clock && typeof opts.clock.save === 'function' ? opts.clock : null;
    this.clockKey = '';
    this.cab = new TowerCab(this);
    const resumed = this.loadClock();
    if (resumed) this.resumeWorld(resumed, opts.warmupMin ?? 15);
    else this.resetWorld(opts.startMinuteOfDay ?? 9999, opts.warmupMin ?? 15);
  }

  // ---- clients -----------------------------------------------------------------------------

  connect(send) {
    const c = { id: this.nextClient++, send, hello: false, token: '', seat: null, vfrTraffic: true, score: null };
    this.clients.add(c);
    return c;
  }

  // A dropped connection keeps its seat for a while: the program reconnects and claims the
  // position again, and should find it as it left it (no second relief, the shift's score kept).
  disconnect(c) {
    // A mission is flown for one connection; without it the world goes back to its own traffic.
    const flying = !!this.mission && this.mission.client === c;
    if (flying) this.endMission();
    // The mission's seat goes with it: kept for a reconnect, its airspace in the live world would
    // be nobody's.
    if (c.seat && !flying) this.orphans.set(c.seat.positionId, { seat: c.seat, score: c.score, atSec: this.world.timeSec, vfrTraffic: c.vfrTraffic, token: c.token });
    c.seat = null;
    this.clients.delete(c);
    this.cab.forget(c);
    this.updatePlayerSectors();
  }

  // ---- seats written down for the engine after this one ---------------------------------------

  loadCarried() {
    const carried = new Map();
    if (!this.seatStore || typeof this.seatStore.load !== 'function') return carried;
    let records;
    try { records = this.seatStore.load(); } catch { return carried; }
    if (!Array.isArray(records)) return carried;
    const now = this.epochMs();
    for (const r of records) {
      if (!r || typeof r.positionId !== 'string' || typeof r.atMs !== 'number' || !(now - r.atMs < CARRY_MS && r.atMs <= now)) continue;
      carried.set(r.positionId, { live: r.live === true, token: typeof r.token === 'string' ? r.token : '' });
    }
    return carried;
  }

  saveSeats() {
    if (!this.seatStore) return;
    const atMs = this.epochMs();
    const records = [];
    for (const c of this.clients) if (c.seat) records.push({ positionId: c.seat.positionId, live: c.seat.live, token: c.token, atMs });
    for (const o of this.orphans.values()) records.push({ positionId: o.seat.positionId, live: o.seat.live, token: o.token, atMs });
    this.lastSeatSave = this.lastWall ?? 0;
    try { this.seatStore.save(records); } catch { /* a seat not written down only costs a relief */ }
  }

  // A clean stop: nobody reclaims from this engine's seats, nor resumes its day.
  forgetSeats() {
    if (this.seatStore) {
      try { this.seatStore.save([]); } catch { /* nothing to forget then */ }
    }
    if (this.clockStore) {
      try { this.clockStore.save(null); } catch { /* nor here */ }
    }
  }

  // ---- the world's clock written down for the engine after this one ---------------------------

  // The world time the day stands at: during a warm-up, the time it will reach.
  dayTimeSec() {
    return this.world.timeSec + (this.warming ? (this.warming.total - this.warming.done) * 60 : 0);
  }

  // Written each time the day's minute or the speed changes (a mission's world is not the day's).
  noteClock() {
    if (!this.clockStore || this.mission) return;
    const timeSec = this.dayTimeSec();
    const key = `${this.world.startMinuteOfDay}|${Math.floor(timeSec / 60)}|${this.simSpeed}`;
    if (key === this.clockKey) return;
    this.clockKey = key;
    const record = { startMinuteOfDay: this.world.startMinuteOfDay, timeSec, simSpeed: this.simSpeed, atMs: this.epochMs() };
    try { this.clockStore.save(record); } catch { /* a clock not written down only costs the minute */ }
  }

  loadClock() {
    if (!this.clockStore || typeof this.clockStore.load !== 'function') return null;
    let r;
    try { r = this.clockStore.load(); } catch { return null; }
    const now = this.epochMs();
    if (!r || typeof r !== 'object' || typeof r.atMs !== 'number' || !(now - r.atMs < CARRY_MS && r.atMs <= now)) return null;
    const { startMinuteOfDay: start, timeSec, simSpeed } = r;
    if (!Number.isFinite(start) || start < 0 || start >= 1440 || !Number.isFinite(timeSec) || timeSec < 0 || timeSec > 366 * 86400) return null;
    if (!Number.isFinite(simSpeed) || simSpeed < 0 || simSpeed > 8) return null;
    return { startMinuteOfDay: start, timeSec, simSpeed };
  }

  // The day an engine that died had, on the same clock: warmed up again, it stands at the time
  // and speed that engine wrote down last.
  resumeWorld(clock, prewarmMinutes) {
    const warm = Math.max(0, Math.min(120, Math.round(Number(prewarmMinutes) || 0), Math.floor(clock.timeSec / 60)));
    this.world = new World({
      seed: this.seed, trafficLevel: this.trafficLevel, customSchedule: parseSchedule(this.scheduleText),
      startMinuteOfDay: clock.startMinuteOfDay, startTimeSec: clock.timeSec - warm * 60,
    });
    this.simSpeed = SPEEDS.includes(clock.simSpeed) ? clock.simSpeed : Math.max(0, Math.min(8, clock.simSpeed));
    this.acc = 0;
    this.warming = warm > 0 ? { done: 0, total: warm } : null;
    this.updatePlayerSectors();
  }

  emit(c, msg) {
    if (c.hello) c.send(msg);
  }

  broadcast(msg) {
    for (const c of this.clients) this.emit(c, msg);
  }

  // ---- world and warm-up -------------------------------------------------------------------

  resetWorld(startMinuteOfDay, prewarmMinutes) {
    const start = startMinuteOfDay === 9999 || !Number.isFinite(startMinuteOfDay) ? pacificMinuteOfDay(this.epochMs()) : ((Math.round(startMinuteOfDay) % 1440) + 1440) % 1440;
    const warm = Math.max(0, Math.min(120, Math.round(Number(prewarmMinutes) || 0)));
    this.world = new World({
      seed: this.seed, trafficLevel: this.trafficLevel, customSchedule: parseSchedule(this.scheduleText),
      startMinuteOfDay: (start - warm + 1440) % 1440,
    });
    this.acc = 0;
    this.warming = warm > 0 ? { done: 0, total: warm } : null;
    this.updatePlayerSectors();
  }

  // One minute of warm-up; returns true when warm-up has ended (then the final prewarm went out).
  warmStep() {
    if (!this.warming) return true;
    this.world.advance(60);
    this.world.events.length = 0;
    this.warming.done++;
    const { done, total } = this.warming;
    this.broadcast({ prewarm: { doneMin: done, totalMin: total } });
    if (done >= total) {
      this.warming = null;
      this.lastSnapshotWall = -1e12;
      return true;
    }
    return false;
  }

  get isWarming() {
    return this.warming !== null;
  }

  // Drive the world from the wall clock: warm-up first (one minute a tick), then fixed world steps.
  // Returns the milliseconds until something is next due (a step, a snapshot, a sector state, a
  // seat record), so a host can sleep until then; anything a message changes is picked up by the
  // tick the host runs after handling it.
  tick(wallMs) {
    if (this.lastWall === null) this.lastWall = wallMs;
    const dtWall = Math.max(0, (wallMs - this.lastWall) / 1000);
    this.lastWall = wallMs;
    if (this.warming) {
      this.warmStep();
      this.noteClock();
      return this.warming ? WARM_TICK_MS : 0;
    }
    this.acc += dtWall * this.simSpeed;
    // The briefing holds the world still; snapshots go on.
    if (this.mission && this.mission.frozen) this.acc = 0;
    let steps = 0;
    while (this.acc >= STEP_SEC && steps < MAX_STEPS_PER_TICK) {
      this.stepWorld();
      this.acc -= STEP_SEC;
      steps++;
    }
    if (steps >= MAX_STEPS_PER_TICK) this.acc = 0;
    if (wallMs - this.lastSnapshotWall >= 1000 / SNAPSHOT_HZ) {
      this.lastSnapshotWall = wallMs;
      const snap = this.world.snapshot();
      this.broadcast({ snapshot: snap });
    }
    this.maybeSectorState(wallMs);
    const holdsSeats = this.seatStore && (this.orphans.size || [...this.clients].some((c) => c.seat));
    if (holdsSeats && wallMs - this.lastSeatSave >= CARRY_RENEW_MS) this.saveSeats();
    this.noteClock();
    return this.nextDueMs(wallMs, holdsSeats);
  }

  nextDueMs(wallMs, holdsSeats) {
    let due = Math.min(this.lastSnapshotWall + 1000 / SNAPSHOT_HZ, this.lastSectorStateWall + SECTOR_STATE_EVERY_MS) - wallMs;
    if (this.simSpeed > 0 && !(this.mission && this.mission.frozen)) due = Math.min(due, ((STEP_SEC - this.acc) / this.simSpeed) * 1000);
    if (holdsSeats) due = Math.min(due, this.lastSeatSave + CARRY_RENEW_MS - wallMs);
    return Math.max(0, due);
  }

  stepWorld() {
    this.world.crossingGate = this.crossingGate || (this.crossingGate = (ac) => this.cab.gate(ac));
    this.world.step(STEP_SEC);
    const now = this.world.timeSec;
    for (const c of this.clients) if (c.seat && !c.seat.live && now >= c.seat.reliefUntilSec) this.endRelief(c);
    if (this.pending.length) {
      // Answers are for the world they were asked in: a mission's die with it, and the live
      // world's wait while a mission is flown.
      const kept = (p) => p.world === this.world || (!!this.liveWorld && p.world === this.liveWorld.world);
      const due = this.pending.filter((p) => p.world === this.world && p.atSec <= now);
      this.pending = this.pending.filter((p) => kept(p) && !due.includes(p));
      for (const p of due) p.fn();
    }
    for (const e of this.world.events) this.worldEvent(e);
    this.world.events.length = 0;
    if (this.mission) this.mission.tick(this);
    this.cab.step();
    if (this.world.stepCount % 4 === 0) this.checkSafety();
    if (this.world.stepCount % 20 === 0) this.neighbourAsks();
    if (this.orphans.size && this.world.stepCount % 20 === 0) this.expireOrphans();
  }

  // Now and then a neighbour points out one of its aircraft near the player's airspace and waits
  // a minute for the answer.
  neighbourAsks() {
    const now = this.world.timeSec;
    for (const c of this.clients) {
      if (!c.seat || !c.seat.live) continue;
      const ask = c.ask;
      // Asked in another world: a mission's is gone with it; the live world's waits for its return.
      if (ask && ask.world !== this.world) {
        if (!this.liveWorld || ask.world !== this.liveWorld.world) c.ask = null;
        continue;
      }
      if (ask && now >= ask.until) {
        c.ask = null;
        const ac = this.world.find(ask.callsign);
        if (ac && ac.pointOutTo === ask.to) ac.pointOutTo = '';
        this.emit(c, { landline: { seq: ask.seq, worldTimeSec: now, fromSectorId: ask.from, toSectorId: ask.to, callsign: ask.callsign, text: `Point-out ${ask.callsign} lapsed`, outcome: 'lapsed', tag: 'PO' } });
        continue;
      }
      if (ask || now < (c.nextAskSec ?? (c.seat.mineSinceSec ?? now) + 120)) continue;
      const ac = this.world.aircraft.find((a) => a.phase === '' && !this.world.playerSectors.has(a.ownerSectorId) &&
        c.seat.sectorIds.includes(a.nextSectorId) && a.nextInNm < 15 && a.handoffState === '');
      if (!ac) continue;
      c.nextAskSec = now + 240;
      const seq = this.landlineSeq++;
      const to = c.seat.sectorIds[0];
      ac.pointOutTo = to;
      c.ask = { seq, from: ac.ownerSectorId, to, callsign: ac.callsign, until: now + 60, world: this.world };
      const alt = Math.round(ac.altFt / 100) * 100;
      this.emit(c, { landline: { seq, worldTimeSec: now, fromSectorId: ac.ownerSectorId, toSectorId: to, callsign: ac.callsign, text: `Point out ${ac.callsign}, ${ac.type}, level ${thousands(alt)}`, outcome: 'request', tag: 'PO' } });
    }
  }

  answerAsk(c, seq, approve) {
    const ask = c.ask;
    if (!ask || ask.world !== this.world || (seq !== null && seq !== ask.seq)) return 'Nothing is waiting for an answer.';
    c.ask = null;
    const ac = this.world.find(ask.callsign);
    if (ac && ac.pointOutTo === ask.to) ac.pointOutTo = '';
    if (ac && approve) {
      ac.coordination = 'Point-out approved';
      ac.coordinationWith = ask.to;
    }
    this.emit(c, { landline: { seq: ask.seq, worldTimeSec: this.world.timeSec, fromSectorId: ask.to, toSectorId: ask.from, callsign: ask.callsign, text: approve ? `Point-out ${ask.callsign} approved` : `Unable ${ask.callsign}`, outcome: 'answered', tag: 'PO' } });
    return '';
  }

  // Separation losses and low-altitude alerts on the player's traffic, scored once per episode.
  checkSafety() {
    for (const c of this.clients) {
      if (!c.seat || !c.seat.live) continue;
      const own = this.world.aircraft.filter((a) => a.phase === '');
      const found = alerts(own, JSON.stringify(c.seat.sectorIds));
      // key -> when last seen: a pair (or an aircraft) that drops out of the alert and back in, as
      // two aircraft close to 1,000 ft apart do, is one episode until it has been clear a while.
      const t = this.world.timeSec;
      // Episodes are of one world's aircraft (a mission's callsigns may fly in the live world too).
      if (!c.safety || c.safetyWorld !== this.world) {
        c.safety = new Map();
        c.safetyWorld = this.world;
      }
      const fresh = (key) => {
        const seen = c.safety.get(key);
        c.safety.set(key, t);
        return seen === undefined || t - seen > SAFETY_CLEAR_SEC;
      };
      // Only what the player works counts: not traffic the relieved controller is still finishing.
      const worked = (cs) => {
        const ac = this.world.find(cs);
        return !!ac && c.seat.sectorIds.includes(ac.ownerSectorId) && !ac.inheritedBy;
      };
      // A loss between traffic the player took already bound for it is not put down to them.
      const theirs = (k) => (worked(k.a) || worked(k.b)) && ![k.a, k.b].some((cs) => this.world.find(cs) && this.world.inheritedLoss(this.world.find(cs)));
      for (const k of found.conflicts) {
        if (k.inSec !== undefined || !theirs(k)) continue;
        const key = [k.a, k.b].sort().join('|');
        if (fresh(key)) this.score(c, -10, `Separation lost between ${k.a} and ${k.b}`, 'separationLosses', k.a);
      }
      for (const cs of found.msaw) {
        if (!worked(cs)) continue;
        const key = 'msaw|' + cs;
        if (fresh(key)) {
          this.score(c, -5, `${cs} is below the minimum safe altitude`, 'msawAlerts', cs);
          if (this.mission) this.mission.observeMistake(this, 'msaw', `${cs} was below the minimum safe altitude`, cs);
        }
      }
      for (const [key, seen] of c.safety) if (t - seen > SAFETY_CLEAR_SEC) c.safety.delete(key);
    }
  }

  // ---- sector state ------------------------------------------------------------------------

  holderOf(positionId) {
    for (const c of this.clients) if (c.seat && c.seat.positionId === positionId) return c;
    return null;
  }

  expireOrphans() {
    for (const [id, o] of this.orphans) {
      if (this.world.timeSec - o.atSec < ORPHAN_SEC) continue;
      this.orphans.delete(id);
      for (const ac of this.world.aircraft) if (o.seat.sectorIds.includes(ac.ownerSectorId)) ac.inheritedBy = '';
      this.updatePlayerSectors();
    }
  }

  sectorState() {
    const d = dataset();
    const counts = {};
    for (const ac of this.world.aircraft) counts[ac.ownerSectorId] = (counts[ac.ownerSectorId] || 0) + 1;
    const workedBy = (p) => {
      const h = this.holderOf(p.id);
      if (!h) return p.workedBy;
      return h.seat.live ? 'human' : p.workedBy;
    };
    const positions = d.positions.map((p) => ({
      id: p.id, label: p.label, freq: p.freq, sectorIds: p.sectorIds,
      aircraftCount: p.sectorIds.reduce((s, id) => s + (counts[id] || 0), 0), workedBy: workedBy(p),
    }));
    const sectors = d.sectors.map((s) => {
      const p = d.positions.find((x) => x.sectorIds.includes(s.id));
      return { id: s.id, label: s.label, freq: s.freq, kind: s.kind, aircraftCount: counts[s.id] || 0, workedBy: p ? workedBy(p) : 'computer', positionId: p ? p.id : '' };
    });
    return { sectors, positions };
  }

  maybeSectorState(wallMs, force = false) {
    const st = this.sectorState();
    const key = JSON.stringify(st);
    if (force || key !== this.sectorStateKey || wallMs - this.lastSectorStateWall >= SECTOR_STATE_EVERY_MS) {
      this.sectorStateKey = key;
      this.lastSectorStateWall = wallMs;
      this.broadcast({ sectorState: st });
    }
  }

  helloMessage() {
    return {
      hello: {
        protocolVersion: PROTOCOL_VERSION, airspaceId: 'socal-lasvegas', worldTimeSec: this.world.timeSec, snapshotHz: SNAPSHOT_HZ,
        startMinuteOfDay: this.world.startMinuteOfDay, serverMode: this.mode, simSpeed: this.simSpeed, trafficLevel: this.trafficLevel,
        customScheduleId: this.scheduleId(),
      },
    };
  }

  // Echoes the id of whatever schedule the program sent, even one we can't fly (the program
  // re-sends its schedule while the ids differ, so a missing echo would loop).
  scheduleId() {
    try {
      const v = JSON.parse(this.scheduleText || 'null');
      return v && typeof v === 'object' && typeof v.id === 'string' ? v.id : '';
    } catch {
      return '';
    }
  }

  seatMessage(c, error) {
    const seat = { sectorIds: c.seat ? c.seat.sectorIds : [], reliefUntilSec: c.seat ? c.seat.reliefUntilSec : 0, vfrTraffic: c.vfrTraffic };
    if (error) seat.error = error;
    return { seat };
  }

  updatePlayerSectors() {
    const set = new Set();
    for (const c of this.clients) if (c.seat) for (const id of c.seat.sectorIds) set.add(id);
    for (const o of this.orphans.values()) for (const id of o.seat.sectorIds) set.add(id);
    const relief = new Set();
    for (const c of this.clients) if (c.seat && !c.seat.live) for (const id of c.seat.sectorIds) relief.add(id);
    if (this.world) {
      this.world.playerSectors = set;
      this.world.reliefSectors = relief;
    }
  }

  // ---- client messages ---------------------------------------------------------------------

  // `msg` is the parsed JSON object of one client message.
  receive(c, msg) {
    if (!msg || typeof msg !== 'object') return;
    if (!c.hello) {
      if (msg.hello && typeof msg.hello === 'object') this.onHello(c, msg.hello);
      return; // frames before the hello are ignored
    }
    if (msg.hello) return this.onHello(c, msg.hello);
    if (msg.claim) return this.onClaim(c, msg.claim);
    if (msg.release) return this.onRelease(c);
    if (msg.command) return this.onCommand(c, msg.command);
    if (msg.coordinate) return this.onCoordinate(c, msg.coordinate);
    if (msg.localControl) return this.onLocalControl(c, msg.localControl);
  }

  onHello(c, hello) {
    c.hello = true;
    c.token = typeof hello.token === 'string' ? hello.token : '';
    this.emit(c, this.helloMessage());
    this.emit(c, { sectorState: this.sectorState() });
    this.emit(c, this.seatMessage(c));
    if (this.warming) this.emit(c, { prewarm: { doneMin: this.warming.done, totalMin: this.warming.total } });
  }

  onClaim(c, claim) {
    const id = typeof claim.sectorId === 'string' ? claim.sectorId : '';
    if (this.mode === 'online' && !this.tokenValid(c.token)) return this.emit(c, this.seatMessage(c, 'sign in required'));
    const pos = dataset().positions.find((p) => p.id === id);
    if (!pos) return this.emit(c, this.seatMessage(c, 'There is no position ' + (id || '(none)') + '.'));
    const holder = this.holderOf(id);
    if (holder && holder !== c) return this.emit(c, this.seatMessage(c, 'Another controller is working ' + pos.label + '.'));
    if (c.seat && c.seat.positionId === id) {
      // A second claim during the relief means "I have the position": the relief ends now.
      if (!c.seat.live) {
        c.seat.reliefUntilSec = this.world.timeSec;
        this.endRelief(c);
      }
      return this.emit(c, this.seatMessage(c));
    }
    if (c.seat) this.dropSeat(c, true);
    const orphan = this.orphans.get(id);
    this.orphans.delete(id);
    if (orphan && orphan.token === c.token) {
      c.seat = orphan.seat;
      c.score = orphan.score;
      c.vfrTraffic = orphan.vfrTraffic;
      this.updatePlayerSectors();
      this.emit(c, this.seatMessage(c));
      this.saveSeats();
      return this.maybeSectorState(this.lastWall ?? 0, true);
    }
    const carried = this.carried.get(id);
    this.carried.delete(id);
    if (carried && carried.live && carried.token === c.token) return this.reseat(c, pos);
    this.takeSeat(c, pos, RELIEF_SEC);
  }

  // The player held this position live when the engine before this one died: back on it at once,
  // with the traffic in it theirs (nobody is relieved, so nothing is left for a relieved controller).
  reseat(c, pos) {
    c.seat = { positionId: pos.id, label: pos.label, freq: pos.freq, sectorIds: pos.sectorIds.slice(), reliefUntilSec: 0, live: true, previous: pos.workedBy, mineSinceSec: this.world.timeSec };
    c.score = newScore(c.seat, this.epochMs());
    this.updatePlayerSectors();
    // Taken now, as a hand-off is: a loss already under way among it isn't the player's.
    for (const ac of this.world.aircraft) if (c.seat.sectorIds.includes(ac.ownerSectorId)) this.world.takenNow(ac);
    this.emit(c, this.seatMessage(c));
    this.saveSeats();
    this.maybeSectorState(this.lastWall ?? 0, true);
  }

  takeSeat(c, pos, reliefSec) {
    c.seat = { positionId: pos.id, label: pos.label, freq: pos.freq, sectorIds: pos.sectorIds.slice(), reliefUntilSec: this.world.timeSec + reliefSec, live: false, previous: pos.workedBy };
    c.score = newScore(c.seat, this.epochMs());
    this.updatePlayerSectors();
    this.emit(c, this.seatMessage(c));
    this.saveSeats();
    if (reliefSec <= 0) this.endRelief(c);
    this.maybeSectorState(this.lastWall ?? 0, true);
  }

  endRelief(c) {
    if (!c.seat || c.seat.live) return;
    c.seat.live = true;
    c.seat.mineSinceSec = this.world.timeSec;
    this.updatePlayerSectors();
    // What the relieved controller still had, they finish unless the player takes it.
    for (const ac of this.world.aircraft) {
      if (c.seat.sectorIds.includes(ac.ownerSectorId)) ac.inheritedBy = c.seat.previous === 'kestrel' ? 'kestrel' : 'computer';
    }
    // Shown at once, not at the next snapshot: an instruction sent right after taking the position
    // would otherwise be refused for an aircraft the player still sees as theirs.
    this.broadcast({ snapshot: this.world.snapshot() });
    this.saveSeats();
    this.maybeSectorState(this.lastWall ?? 0, true);
  }

  onRelease(c) {
    if (!c.seat) return this.emit(c, this.seatMessage(c));
    this.dropSeat(c, true);
    this.maybeSectorState(this.lastWall ?? 0, true);
  }

  // Seat loss: the empty seat, then the shift's score (once).
  dropSeat(c, tell) {
    const seat = c.seat;
    c.seat = null;
    for (const ac of this.world.aircraft) if (seat.sectorIds.includes(ac.ownerSectorId)) ac.inheritedBy = '';
    this.updatePlayerSectors();
    this.saveSeats();
    if (!tell) return;
    this.cab.seatLeft(c);
    this.emit(c, this.seatMessage(c));
    if (c.score) this.emit(c, { notice: { kind: 'score_sync', callsign: '', text: JSON.stringify({ breakdown: this.breakdown(c) }) } });
    c.score = null;
  }

  breakdown(c) {
    const s = c.score;
    return {
      role: 'atc', totalPoints: s.positive - s.negative, positivePoints: s.positive, negativePoints: s.negative,
      positionId: s.positionId, positionLabel: s.positionLabel, startedAtMs: s.startedAtMs, counts: s.counts,
      recentEvents: s.events.slice(-20),
    };
  }

  score(c, delta, reason, counter, callsign = '') {
    if (!c || !c.score) return;
    if (delta >= 0) c.score.positive += delta;
    else c.score.negative += -delta;
    if (counter) c.score.counts[counter]++;
    const event = { delta, reason, atSec: this.world.timeSec, callsign };
    c.score.events.push(event);
    this.emit(c, { notice: { kind: 'score_event', callsign, text: JSON.stringify({ event: { delta, reason } }) } });
  }

  seatClient(sectorId) {
    for (const c of this.clients) if (c.seat && c.seat.sectorIds.includes(sectorId)) return c;
    return null;
  }

  transmission(c, sectorId, callsign, speaker, text) {
    const sec = dataset().sectors.find((s) => s.id === sectorId);
    const words = text.split(/\s+/).filter(Boolean).length;
    this.emit(c, {
      transmission: {
        worldTimeSec: this.world.timeSec, freq: sec ? sec.freq : '', sectorId, callsign, speaker, text,
        durationSec: Math.round((0.33 * words + 0.6) * 10) / 10,
      },
    });
  }

  // The seq, a commandResult sender for it, and the parsed "json" text (null when unreadable).
  sequenced(c, msg) {
    const seq = Number.isInteger(msg.seq) ? msg.seq : 0;
    let body = null;
    try {
      body = JSON.parse(typeof msg.json === 'string' ? msg.json : 'null');
    } catch {
      body = null;
    }
    return { body, result: (ok, reason = '') => this.emit(c, { commandResult: { seq, ok, reason } }) };
  }

  onCommand(c, cmd) {
    const { body: list, result } = this.sequenced(c, cmd);
    if (!Array.isArray(list) || !list.length) return result(false, "Couldn't read that.");
    if (!c.seat) return result(false, 'You are not working a position.');
    if (!c.seat.live) return result(false, 'You are still in the relief briefing.');
    // A typed release request is a call to departure, not an instruction to the pilot.
    if (list.length === 1 && list[0] && list[0].kind === 'requestRelease') {
      const ac = this.world.find(list[0].callsign);
      if (!ac) return result(false, `No aircraft ${list[0].callsign || ''}`.trim() + '.');
      if (!c.seat.sectorIds.includes(ac.ownerSectorId)) return result(false, `${ac.callsign} isn't yours.`);
      const err = this.requestRelease(c, ac);
      return result(!err, err);
    }
    const byCallsign = new Map();
    for (const item of list) {
      if (!item || typeof item !== 'object') return result(false, "Couldn't read that.");
      const ac = this.world.find(item.callsign);
      if (!ac) return result(false, `No aircraft ${item.callsign || ''}`.trim() + '.');
      if (!c.seat.sectorIds.includes(ac.ownerSectorId)) {
        return result(false, `${ac.callsign} isn't yours.`);
      }
      if (ac.inheritedBy && item.kind !== 'radarContact') return result(false, `${ac.callsign} is still with the controller you relieved. Take it first.`);
      if (!byCallsign.has(ac.callsign)) byCallsign.set(ac.callsign, []);
      byCallsign.get(ac.callsign).push(item);
    }
    // Validate everything first, then apply, so a bad item changes nothing.
    const plans = [];
    for (const [cs, items] of byCallsign) {
      const ac = this.world.find(cs);
      const plan = applyInstruction(this.world, ac, items, { dryRun: true });
      if (plan.error) return result(false, plan.error);
      plans.push([ac, items]);
    }
    result(true);
    for (const [ac, items] of plans) {
      const sectorId = ac.ownerSectorId;
      const out = applyInstruction(this.world, ac, items, { dryRun: false });
      if (this.mission) this.mission.observe(this, items, ac);
      if (out.controller) this.transmission(c, sectorId, ac.callsign, 'controller', out.controller);
      if (out.pilot) this.transmission(c, sectorId, ac.callsign, 'pilot', out.pilot);
    }
  }

  onCoordinate(c, co) {
    const { body, result } = this.sequenced(c, co);
    if (!body || typeof body !== 'object' || Array.isArray(body)) return result(false, "Couldn't read that.");
    if ('vfrTraffic' in body) {
      c.vfrTraffic = body.vfrTraffic === true;
      result(true);
      return this.emit(c, this.seatMessage(c));
    }
    if (!c.seat) return result(false, 'You are not working a position.');
    const cs = body.acceptHandoff || body.rejectHandoff || body.takeAircraft || body.recallHandoff || body.requestRelease;
    if (typeof cs === 'string') {
      const ac = this.world.find(cs);
      if (!ac) return result(false, `No aircraft ${cs}.`);
      let err = '';
      if (body.acceptHandoff) {
        err = c.seat.sectorIds.includes(ac.handoffTo) ? this.world.acceptHandoff(ac) : `${cs} isn't coming to you.`;
      } else if (body.rejectHandoff) {
        err = c.seat.sectorIds.includes(ac.handoffTo) ? this.world.rejectHandoff(ac) : `${cs} isn't coming to you.`;
      } else if (body.takeAircraft) {
        if (!c.seat.sectorIds.includes(ac.ownerSectorId) || !ac.inheritedBy) err = `${cs} isn't waiting for you.`;
        else {
          ac.inheritedBy = '';
          this.world.takenNow(ac);
        }
      } else if (body.recallHandoff) {
        err = c.seat.sectorIds.includes(ac.ownerSectorId) ? this.world.recallHandoff(ac) : `${cs} isn't yours.`;
      } else if (body.requestRelease) {
        err = this.requestRelease(c, ac);
      }
      return result(!err, err);
    }
    if (typeof body.landline === 'string') return this.landlineCall(c, body, result);
    if ('answer' in body) {
      const seq = Number.isInteger(body.answer) ? body.answer : null;
      const err = this.answerAsk(c, seq, body.approve === true);
      return result(!err, err);
    }
    if ('towerCab' in body) {
      if (!c.seat.live) return result(false, 'You are still in the relief briefing.');
      const err = this.cab.request(c, body.towerCab);
      return result(!err, err);
    }
    return result(false, "Couldn't read that.");
  }

  requestRelease(c, ac) {
    if (ac.origin === '' || ac.phase === '') return `${ac.callsign} is not waiting for a release.`;
    if (ac.releaseState === 'requested') return `A release for ${ac.callsign} is already requested.`;
    const dep = dataset().sectors.find((s) => s.role === 'departure' && s.fields.includes(ac.origin)) ||
      dataset().sectors.find((s) => s.cat === 'approach' && s.fields.includes(ac.origin));
    const to = dep ? dep.id : '';
    ac.releaseState = 'requested';
    ac.releaseTo = to;
    const seq = this.landlineSeq++;
    const from = c.seat.sectorIds[0];
    this.emit(c, { landline: { seq, worldTimeSec: this.world.timeSec, fromSectorId: from, toSectorId: to, callsign: ac.callsign, text: `Release ${ac.callsign}`, outcome: 'call', tag: 'REL' } });
    this.pending.push({
      atSec: this.world.timeSec + 5,
      world: this.world,
      fn: () => {
        const airborne = this.world.aircraft.filter((x) => x.ownerSectorId === to && x.phase === '').length;
        const ok = airborne < 12;
        ac.releaseState = ok ? 'released' : 'unable';
        if (this.mission && ok) this.mission.observeRelease(this, ac);
        this.emit(c, { landline: { seq, worldTimeSec: this.world.timeSec, fromSectorId: to, toSectorId: from, callsign: ac.callsign, text: ok ? `${ac.callsign} released` : `Unable ${ac.callsign}, too busy`, outcome: ok ? 'answered' : 'unable', tag: 'REL' } });
      },
    });
    return '';
  }

  landlineCall(c, body, result) {
    const to = typeof body.to === 'string' ? body.to : '';
    if (!dataset().sectors.some((s) => s.id === to)) return result(false, 'Say who you are calling.');
    const seq = this.landlineSeq++;
    const from = c.seat.sectorIds[0];
    const callsign = typeof body.callsign === 'string' ? body.callsign : '';
    const text = typeof body.text === 'string' && body.text ? body.text : `${body.landline} ${callsign}`.trim();
    result(true);
    this.emit(c, { landline: { seq, worldTimeSec: this.world.timeSec, fromSectorId: from, toSectorId: to, callsign, text, outcome: 'call', tag: body.landline === 'pointOut' ? 'PO' : body.landline === 'requestControl' ? 'CTL' : '' } });
    this.pending.push({
      atSec: this.world.timeSec + 3,
      world: this.world,
      fn: () => {
        const ac = callsign ? this.world.find(callsign) : null;
        if (ac && body.landline === 'pointOut') ac.pointOutTo = '';
        // The tower that works the runway lets the crossing go: its ground controller may now clear it across.
        if (ac && body.landline === 'crossRunway' && typeof body.crossRunway === 'string' && this.world.sector(to)?.kind === 'tower') {
          this.world.approveCrossing(ac, body.crossRunway, to);
        }
        // What the neighbour agreed to stays on the aircraft until it changes hands.
        if (ac && (body.landline === 'pointOut' || body.landline === 'requestControl')) {
          ac.coordination = body.landline === 'pointOut' ? 'Point-out approved' : 'Control approved';
          ac.coordinationWith = to;
        }
        const answer = body.landline === 'message' ? 'Roger.' : `${callsign ? callsign + ' ' : ''}approved.`;
        this.emit(c, { landline: { seq, worldTimeSec: this.world.timeSec, fromSectorId: to, toSectorId: from, callsign, text: answer, outcome: body.landline === 'message' ? 'message' : 'approved', tag: '' } });
      },
    });
    if (body.landline === 'pointOut' && callsign) {
      const ac = this.world.find(callsign);
      if (ac) ac.pointOutTo = to;
    }
  }

  onLocalControl(c, lc) {
    if (this.mode === 'online') {
      if (lc.mission) this.emit(c, { notice: { kind: 'mission_error', callsign: '', text: 'Missions are not available on the live network.' } });
      return;
    }
    if ('setSpeed' in lc) {
      const v = Number(lc.setSpeed);
      if (Number.isFinite(v)) this.simSpeed = SPEEDS.includes(v) ? v : Math.max(0, Math.min(8, v));
      this.broadcast(this.helloMessage());
    } else if (lc.resetSession && typeof lc.resetSession === 'object') {
      const r = lc.resetSession;
      this.reset(Number.isFinite(r.startMinuteOfDay) ? r.startMinuteOfDay : 9999, Number.isFinite(r.prewarmMinutes) ? r.prewarmMinutes : 15);
    } else if (typeof lc.setTrafficLevel === 'string') {
      // An id we don't know flies as "real" but is echoed: the program re-sends its level
      // while the hello shows another, so refusing it would loop.
      if (lc.setTrafficLevel) {
        this.trafficLevel = lc.setTrafficLevel;
        this.world.trafficLevel = this.trafficLevel;
      }
      this.broadcast(this.helloMessage());
    } else if (typeof lc.setCustomSchedule === 'string') {
      this.scheduleText = lc.setCustomSchedule;
      this.world.customSchedule = parseSchedule(this.scheduleText);
      this.broadcast(this.helloMessage());
    } else if (lc.mission && typeof lc.mission === 'object') {
      this.onMission(c, lc.mission);
    }
  }

  // New world: every seat is lost (with its score), then hello, empty seat and the warm-up.
  reset(startMinuteOfDay, prewarmMinutes) {
    for (const c of this.clients) if (c.seat) this.dropSeat(c, true);
    if (this.mission) this.endMission(false);
    this.liveWorld = null;
    this.pending = [];
    this.orphans.clear();
    // Nor does a seat held when an engine before this one died carry into the new day: taken back
    // there, it skipped the relief and handed over traffic already in conflict.
    this.carried.clear();
    this.resetWorld(startMinuteOfDay, prewarmMinutes);
    for (const c of this.clients) {
      this.emit(c, this.helloMessage());
      this.emit(c, this.seatMessage(c));
      if (this.warming) this.emit(c, { prewarm: { doneMin: 0, totalMin: this.warming.total } });
      else this.emit(c, { prewarm: { doneMin: 0, totalMin: 0 } });
    }
  }

  onMission(c, m) {
    const action = typeof m.action === 'string' ? m.action : '';
    if (action === 'start') {
      const def = MISSIONS.find((x) => x.id === m.missionId);
      if (!def) return this.emit(c, { notice: { kind: 'mission_error', callsign: '', text: `There is no mission ${m.missionId || ''}.`.replace(' .', '.') } });
      // The live world is put away for the mission's own (kept when one mission follows another,
      // and brought on by both).
      if (this.mission) {
        if (this.liveWorld) this.liveWorld.spentSec += Math.max(0, this.world.timeSec - this.liveWorld.fromSec);
        this.endMission(false);
      }
      if (!this.liveWorld) this.liveWorld = { world: this.world, warming: this.warming, spentSec: 0 };
      for (const cl of this.clients) if (cl.seat) this.dropSeat(cl, cl === c);
      this.resetWorld(9999, 0);
      this.liveWorld.fromSec = this.world.timeSec;
      this.world.generate = false;
      this.mission = new MissionRun(def, this, c);
      const pos = dataset().positions.find((p) => p.id === def.scenario.position);
      for (const cl of this.clients) this.emit(cl, this.helloMessage());
      this.takeSeat(c, pos, 0);
      this.mission.setUp(this);
      this.mission.publish(this);
      return;
    }
    if (!this.mission || this.mission.client !== c) return this.emit(c, { notice: { kind: 'mission_error', callsign: '', text: 'No mission is running.' } });
    if (action === 'quit') return this.endMission();
    this.mission.action(this, action);
  }

  // Ends the running mission; with `backToLive` the live world put away at its start comes back,
  // brought on by the minutes the mission took (warmed up as a new day is), so free play goes on
  // with its traffic at its own time rather than in the mission's nearly empty sky.
  endMission(backToLive = true) {
    this.mission.end(this);
    this.mission = null;
    this.world.generate = true;
    const live = this.liveWorld;
    if (!backToLive || !live) return;
    this.liveWorld = null;
    const missionMin = Math.min(120, Math.round((live.spentSec + Math.max(0, this.world.timeSec - live.fromSec)) / 60));
    const unwarmed = live.warming ? live.warming.total - live.warming.done : 0;
    const minutes = missionMin + unwarmed;
    this.world = live.world;
    // Levels chosen meanwhile apply to it too.
    this.world.trafficLevel = this.trafficLevel;
    this.world.customSchedule = parseSchedule(this.scheduleText);
    this.acc = 0;
    this.warming = minutes > 0 ? { done: 0, total: minutes } : null;
    this.updatePlayerSectors();
    this.broadcast(this.helloMessage());
    if (this.warming) this.broadcast({ prewarm: { doneMin: 0, totalMin: this.warming.total } });
  }

  // ---- world events ------------------------------------------------------------------------

  worldEvent(e) {
    const ac = e.ac;
    switch (e.type) {
      case 'transfer': {
        const gainer = this.seatClient(e.to);
        const loser = this.seatClient(e.from);
        if (e.how === 'computer') {
          // During a relief the relieved controller still talks on the frequency the player
          // listens to: aircraft sent on, and aircraft calling in.
          if (gainer && !gainer.seat.live && gainer !== loser) {
            // …and it answers every call.
            this.transmission(gainer, e.to, ac.callsign, 'pilot', checkInLine(ac));
            const answer = reliefAnswer(this.world, ac);
            this.transmission(gainer, e.to, ac.callsign, 'controller', answer.controller);
            if (answer.pilot) this.transmission(gainer, e.to, ac.callsign, 'pilot', answer.pilot);
          }
          if (loser && !loser.seat.live && loser !== gainer) {
            const [ctl, pil] = contactLines(ac, e.to);
            this.transmission(loser, e.from, ac.callsign, 'controller', ctl);
            this.transmission(loser, e.from, ac.callsign, 'pilot', pil);
          }
          break;
        }
        if (gainer && (e.how === 'accepted' || e.how === 'unaccepted' || e.how === 'late' || e.how === 'handed')) {
          const line = checkInLine(ac);
          this.transmission(gainer, e.to, ac.callsign, 'pilot', line);
        }
        if (loser && loser !== gainer) {
          if (e.how === 'contact') {
            // The score names the controller who took it, as the dock and the readback did.
            const to = dataset().sectors.find((x) => x.id === e.to);
            this.score(loser, 5, `${ac.callsign} handed off on time${to ? ` to ${to.label}` : ''}`, 'handoffsOnTime', ac.callsign);
          }
          else if (e.how === 'late') {
            // The pilot says whom it went to, and the score names the same controller.
            const to = dataset().sectors.find((x) => x.id === e.to);
            this.transmission(loser, e.from, ac.callsign, 'pilot', leavingLine(ac, e.to));
            this.score(loser, -5, `${ac.callsign} left your airspace without a hand-off${to ? `; ${to.label} took it` : ''}`, 'lateHandoffs', ac.callsign);
          }
          if (e.how === 'late' && this.mission) this.mission.observeMistake(this, 'late_handoff', `${ac.callsign} left the airspace without a hand-off`, ac.callsign);
          if (this.mission && this.mission.client === loser) this.mission.observeTransfer(this, ac, e.to);
          if (e.how === 'contact') {
            const [ctl, pil] = contactLines(ac, e.to);
            this.transmission(loser, e.from, ac.callsign, 'controller', ctl);
            this.transmission(loser, e.from, ac.callsign, 'pilot', pil);
          }
        }
        break;
      }
      case 'computerLine': {
        const c = this.seatClient(ac.ownerSectorId);
        if (c && !c.seat.live) {
          const lines = computerLines(this.world, ac, e.items);
          this.transmission(c, ac.ownerSectorId, ac.callsign, 'controller', lines.controller);
          this.transmission(c, ac.ownerSectorId, ac.callsign, 'pilot', lines.pilot);
        }
        break;
      }
      case 'rejected': {
        // The receiver says why on the landline, so the player knows what to fix before offering again.
        const c = this.seatClient(ac.ownerSectorId);
        if (c && c.seat.live) {
          this.emit(c, { landline: { seq: this.landlineSeq++, worldTimeSec: this.world.timeSec, fromSectorId: e.by, toSectorId: ac.ownerSectorId, callsign: ac.callsign, text: e.why || `Unable ${ac.callsign}`, outcome: 'unable', tag: '' } });
        }
        break;
      }
      case 'landed': {
        const c = this.seatClient(ac.ownerSectorId);
        if (c && c.seat.live && !ac.inheritedBy) this.score(c, 10, `${ac.callsign} landed`, 'landingsWorked', ac.callsign);
        if (this.mission) this.mission.observeEvent(this, 'landed', ac);
        break;
      }
      case 'goAround': {
        const c = this.seatClient(ac.ownerSectorId);
        if (c) {
          const why = { high: 'too high on the final', fast: 'too fast on the final' }[e.why] || 'no landing clearance';
          this.score(c, -5, `${ac.callsign} went around: ${why}`, 'goArounds', ac.callsign);
          this.transmission(c, ac.ownerSectorId, ac.callsign, 'pilot', `${radioCallsign(ac.callsign)}, going around`);
        }
        break;
      }
      case 'holdingShort': {
        // Ground's departure at the runway, waiting to be sent to the tower.
        const c = this.seatClient(ac.ownerSectorId);
        const sec = dataset().sectors.find((x) => x.id === ac.ownerSectorId);
        if (c && c.seat.live) this.transmission(c, ac.ownerSectorId, ac.callsign, 'pilot', `${sec ? sec.label + ', ' : ''}${radioCallsign(ac.callsign)}, holding short runway ${ac.runway}`);
        break;
      }
      case 'takeoff': {
        const c = this.seatClient(ac.ownerSectorId);
        if (c && c.seat.live && !ac.inheritedBy) this.score(c, 5, `${ac.callsign} took off`, 'takeoffsWorked', ac.callsign);
        if (this.mission) this.mission.observeEvent(this, 'takeoff', ac);
        break;
      }
      default:
        break;
    }
  }
}
