// One training mission: scripted set-up, the step cursor, goals, mistakes, stars and the status notice.
// The world holds still through the briefing; while running, a status goes out at least once a world
// second and at once on each step, goal, mistake, hint and verdict.
import { dataset } from './dataset.js';
import { distNm } from './geo.js';
import { parseCommand } from './parse.js';
import { MISTAKE_LABELS } from './missions.js';

// A step's end as the key `did` notes ("command:approach:SWA2214", "handoff::AAL1960").
const conditionOf = (step) => `${step.until.kind}:${step.until.command || ''}:${step.callsign || ''}`;
const clock = (sec) => `${Math.floor(sec / 60)}:${String(Math.floor(sec % 60)).padStart(2, '0')}`;
const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

export class MissionRun {
  constructor(def, server, client) {
    this.def = def;
    this.client = client;
    this.state = 'briefing';
    this.stepIndex = 0;
    this.runSec = null;
    this.goals = def.goals.map((g) => ({ kind: g.kind, count: g.count, label: g.label, done: 0 }));
    this.counted = new Map(def.goals.map((g) => [g.kind, new Set()])); // goal kind -> callsigns counted
    this.mistakes = {};
    this.hintsUsed = 0;
    this.log = [];
    this.reason = '';
    this.callsigns = [];
    this.separated = new Set();
    this.lastStatusSec = 0;
    this.advised = ''; // the callsign holding the current step's advice
    this.done = new Set(); // what the player has done, as step conditions ("command:heading:AAL1960")
  }

  // The world holds still while the player reads the briefing.
  get frozen() {
    return this.state === 'briefing';
  }

  setUp(server) {
    const w = server.world;
    const a = dataset().airports.find((x) => x.icao === this.def.scenario.airport);
    for (const s of this.def.scenario.aircraft) {
      if (s.departure) {
        const ac = w.spawnDeparture(a, { runway: s.runway, fields: { callsign: s.callsign, type: s.type, destination: s.to } });
        if (!ac) continue;
        w.byCallsign.delete(ac.callsign);
        ac.callsign = s.callsign;
        w.byCallsign.set(ac.callsign, ac);
        ac.ownerSectorId = this.def.scenario.position;
        w.startTaxiOut(ac);
        w.finishTaxiNow(ac);
        ac.phaseLabel = `Holding short ${ac.runway}`;
        this.callsigns.push(ac.callsign);
      } else {
        const ac = w.spawnArrival(a, { runway: a.flows.arrivals[0] });
        if (!ac) continue;
        w.byCallsign.delete(ac.callsign);
        Object.assign(ac, {
          callsign: s.callsign, type: s.type, origin: s.from, lat: s.lat, lon: s.lon, altFt: s.altFt, hdgDeg: s.hdgTrue,
          iasKts: s.kts, _altTarget: s.altFt, _spdTarget: s.kts, _mode: 'heading', _hdgTarget: s.hdgTrue, _route: [], _routeIdx: 0,
          procedureLabel: '', // on vectors: no arrival drawn or named for it
        });
        // Holding: right turns at its present point, the inbound leg on `hold` (true).
        if (s.hold !== undefined) Object.assign(ac, { _mode: 'hold', _turn: 'right', _hold: { lat: s.lat, lon: s.lon, inbound: s.hold, leg: 'out', sec: 0 } });
        ac.ownerSectorId = this.def.scenario.position;
        ac.inheritedBy = '';
        w.byCallsign.set(ac.callsign, ac);
        this.callsigns.push(ac.callsign);
      }
    }
    w.events.length = 0;
  }

  elapsed(server) {
    return this.runSec === null ? 0 : server.world.timeSec - this.runSec;
  }

  mistakeCount() {
    return Object.values(this.mistakes).reduce((s, n) => s + n, 0);
  }

  // One for passing, two with no mistake, three also with no hint and within the par time.
  stars(server) {
    if (this.state !== 'passed') return 0;
    if (this.mistakeCount() > 0) return 1;
    return this.hintsUsed === 0 && this.elapsed(server) <= this.def.scenario.parSec ? 3 : 2;
  }

  verdict(server) {
    const par = clock(this.def.scenario.parSec);
    if (this.state === 'failed') {
      const g = this.goals.find((x) => x.done < x.count) || this.goals[0];
      const words = (this.def.scenario.missed || {})[g.kind] || g.label;
      return `Time ran out: ${g.done} of ${g.count} ${words}.`;
    }
    const n = this.mistakeCount();
    if (n > 0) {
      const labels = Object.keys(this.mistakes).sort().map((k) => MISTAKE_LABELS[k] || k.replace(/_/g, ' '));
      return `Passed with ${plural(n, 'mistake')}: ${labels.join(', ')}.`;
    }
    if (this.hintsUsed > 0) return `Passed without a mistake, with ${plural(this.hintsUsed, 'hint')}.`;
    if (this.elapsed(server) > this.def.scenario.parSec) return `Passed without a mistake, but over ${par}.`;
    return `Passed without a mistake or a hint, within ${par}.`;
  }

  status(server) {
    return {
      missionId: this.def.id, state: this.state, stepIndex: this.stepIndex, elapsedSec: this.elapsed(server),
      timeLimitSec: this.def.timeLimitMin * 60, goals: this.goals, mistakes: this.mistakes, hintsUsed: this.hintsUsed,
      stars: this.stars(server), reason: this.reason, log: this.log,
    };
  }

  publish(server) {
    this.lastStatusSec = this.elapsed(server);
    server.emit(this.client, { notice: { kind: 'mission', callsign: '', text: JSON.stringify(this.status(server)) } });
  }

  addLog(server, kind, text, callsigns = []) {
    this.log.push({ atSec: this.elapsed(server), kind, text, callsigns });
  }

  step() {
    return this.def.steps[this.stepIndex];
  }

  action(server, action) {
    if (action === 'begin' && this.state === 'briefing') {
      this.state = 'running';
      this.runSec = server.world.timeSec;
      this.addLog(server, 'begin', 'Mission started');
    } else if (action === 'ack' && this.state === 'running') {
      const step = this.step();
      if (!step || step.until.kind !== 'ack') return;
      this.advance(server);
    } else if (action === 'hint' && this.state === 'running') {
      // The status carries the count; the card shows the step's hint.
      this.hintsUsed++;
      const step = this.step();
      this.addLog(server, 'hint', step && step.hint ? step.hint : 'Hint');
    } else {
      return;
    }
    this.advise(server);
    this.publish(server);
  }

  // On to the next step, past any the player has already done ahead of the coach.
  advance(server) {
    do {
      const step = this.step();
      if (step) this.addLog(server, 'step', step.title, step.callsign ? [step.callsign] : []);
      this.stepIndex++;
    } while (this.step() && this.done.has(conditionOf(this.step())));
  }

  // Notes what the player did; when it is the current step's condition, the step ends.
  did(server, kind, command, callsign) {
    const key = `${kind}:${command}:${callsign}`;
    this.done.add(key);
    const step = this.step();
    if (step && step.callsign && conditionOf(step) === key) this.advance(server);
  }

  observe(server, items, ac) {
    if (this.state !== 'running') return;
    for (const it of items) {
      this.did(server, 'command', it.kind, ac.callsign);
      if (it.kind === 'approach') this.count('cleared', ac.callsign);
      if (it.kind === 'takeoff' && ac.releaseState !== 'released') {
        this.mistake(server, 'unreleased_takeoff', `${ac.callsign} took off without a release`, [ac.callsign]);
      }
    }
    this.settle(server);
  }

  observeRelease(server, ac) {
    if (this.state !== 'running') return;
    this.did(server, 'release', '', ac.callsign);
    this.count('released', ac.callsign);
    this.settle(server);
  }

  // One of the mission's aircraft left the player for the next controller.
  // A step that asks for the tower ("handoff:tower") ends only on a hand-off that reached one.
  observeTransfer(server, ac, to = '') {
    if (this.state !== 'running' || !this.callsigns.includes(ac.callsign)) return;
    this.did(server, 'handoff', '', ac.callsign);
    const receiver = dataset().sectors.find((x) => x.id === to);
    if (receiver && receiver.kind === 'tower') this.did(server, 'handoff', 'tower', ac.callsign);
    this.settle(server);
  }

  observeEvent(server, kind, ac) {
    if (this.state !== 'running' || !this.callsigns.includes(ac.callsign)) return;
    if (this.count(kind, ac.callsign)) this.addLog(server, kind, `${ac.callsign} ${kind === 'landed' ? 'landed' : 'took off'}`, [ac.callsign]);
    this.settle(server);
  }

  // A mistake the server saw on one of the mission's aircraft.
  observeMistake(server, key, text, callsign) {
    if (this.state !== 'running' || !this.callsigns.includes(callsign)) return;
    this.mistake(server, key, text, [callsign]);
    this.settle(server);
  }

  mistake(server, key, text, callsigns) {
    this.mistakes[key] = (this.mistakes[key] || 0) + 1;
    this.addLog(server, key, text, callsigns);
  }

  // Goals count aircraft: an arrival cleared twice is one.
  count(kind, callsign) {
    const g = this.goals.find((x) => x.kind === kind);
    const seen = this.counted.get(kind);
    if (!g || !seen || seen.has(callsign)) return false;
    seen.add(callsign);
    if (g.done < g.count) g.done++;
    return true;
  }

  settle(server) {
    if (this.state === 'running' && this.goals.every((g) => g.done >= g.count)) this.finish(server, 'passed');
    this.advise(server);
    this.publish(server);
  }

  finish(server, state) {
    this.state = state;
    this.stepIndex = this.def.steps.length;
    this.reason = this.verdict(server);
    this.addLog(server, state, state === 'passed' ? 'Mission passed' : 'Time ran out');
  }

  // The current step's instruction as a dock move for its aircraft; withdrawn when the step moves on.
  advise(server) {
    const step = this.state === 'running' ? this.step() : null;
    const callsign = step && step.callsign ? step.callsign : '';
    if (this.advised && this.advised !== callsign) {
      server.emit(this.client, { advice: { callsign: this.advised, json: '', text: '' } });
    }
    this.advised = callsign;
    if (!callsign) return;
    const ac = server.world.find(callsign);
    const example = step.example || '';
    const parsed = example ? parseCommand(example, callsign, ac ? ac.destination : '') : { ok: false };
    const moves = [];
    if (parsed.ok) {
      for (const item of parsed.commands) moves.push({ kind: item.kind, label: step.title, why: step.text, item: { ...item, callsign } });
    } else if (step.until.kind === 'release') {
      moves.push({ kind: 'requestRelease', label: step.title, why: step.text, item: { kind: 'requestRelease', callsign } });
    }
    server.emit(this.client, { advice: { callsign, json: JSON.stringify(moves), text: step.text } });
  }

  // Quit, restarted or its connection gone: nothing of it stays on the player's dock.
  end(server) {
    if (this.advised) server.emit(this.client, { advice: { callsign: this.advised, json: '', text: '' } });
    this.advised = '';
  }

  tick(server) {
    if (this.state !== 'running') return;
    const w = server.world;
    // Separation between the mission's own aircraft counts as a mistake once per pair.
    const own = this.callsigns.map((c) => w.find(c)).filter((a) => a && a.phase === '');
    for (let i = 0; i < own.length; i++) {
      for (let j = i + 1; j < own.length; j++) {
        const a = own[i];
        const b = own[j];
        const key = `${a.callsign}|${b.callsign}`;
        if (!this.separated.has(key) && distNm(a.lat, a.lon, b.lat, b.lon) < 3 && Math.abs(a.altFt - b.altFt) < 1000) {
          this.separated.add(key);
          this.mistake(server, 'separation_loss', `${a.callsign} and ${b.callsign} lost separation`, [a.callsign, b.callsign]);
          this.publish(server);
        }
      }
    }
    if (this.elapsed(server) >= this.def.timeLimitMin * 60) {
      this.finish(server, 'failed');
      this.advise(server);
      this.publish(server);
    } else if (this.elapsed(server) - this.lastStatusSec >= 1) {
      this.publish(server);
    }
  }
}
