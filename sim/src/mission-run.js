// One running training mission: scripted set-up, the step cursor, goals, mistakes and the status notice.
import { dataset } from './dataset.js';
import { distNm } from './geo.js';

export class MissionRun {
  constructor(def, server, client) {
    this.def = def;
    this.client = client;
    this.state = 'briefing';
    this.stepIndex = 0;
    this.startSec = server.world.timeSec;
    this.runSec = null;
    this.goals = def.goals.map((g) => ({ ...g, done: 0 }));
    this.mistakes = {};
    this.hintsUsed = 0;
    this.log = [];
    this.reason = '';
    this.callsigns = [];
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
        const fix = dataset().fixes[s.fix];
        w.byCallsign.delete(ac.callsign);
        Object.assign(ac, { callsign: s.callsign, type: s.type, origin: s.from, lat: fix[0], lon: fix[1], altFt: s.altFt, hdgDeg: s.hdgTrue, iasKts: s.kts, _altTarget: s.altFt, _spdTarget: s.kts });
        ac._mode = 'heading';
        ac._hdgTarget = s.hdgTrue;
        ac.ownerSectorId = this.def.scenario.position;
        w.byCallsign.set(ac.callsign, ac);
        this.callsigns.push(ac.callsign);
      }
    }
    w.events.length = 0;
  }

  elapsed(server) {
    return this.runSec === null ? 0 : server.world.timeSec - this.runSec;
  }

  status(server) {
    return {
      missionId: this.def.id, state: this.state, stepIndex: this.stepIndex, elapsedSec: this.elapsed(server),
      timeLimitSec: this.def.timeLimitMin * 60, goals: this.goals, mistakes: this.mistakes, hintsUsed: this.hintsUsed,
      stars: this.stars(), reason: this.reason, log: this.log,
    };
  }

  stars() {
    if (this.state !== 'passed') return 0;
    const mistakes = Object.values(this.mistakes).reduce((s, n) => s + n, 0);
    return Math.max(1, 3 - mistakes - (this.hintsUsed > 0 ? 1 : 0));
  }

  publish(server) {
    server.emit(this.client, { notice: { kind: 'mission', callsign: '', text: JSON.stringify(this.status(server)) } });
  }

  addLog(server, kind, text, callsigns = []) {
    this.log.push({ atSec: this.elapsed(server), kind, text, callsigns });
  }

  action(server, action) {
    if (action === 'begin' && this.state === 'briefing') {
      this.state = 'running';
      this.runSec = server.world.timeSec;
      this.addLog(server, 'begin', 'Mission started');
    } else if (action === 'ack') {
      const step = this.def.steps[this.stepIndex];
      if (step && step.until.kind === 'ack') this.stepIndex++;
    } else if (action === 'hint') {
      const step = this.def.steps[this.stepIndex];
      this.hintsUsed++;
      server.emit(this.client, { notice: { kind: 'hint', callsign: '', text: (step && step.hint) || 'Follow the step on the card.' } });
    } else {
      return;
    }
    this.publish(server);
  }

  advanceOn(kind, command) {
    const step = this.def.steps[this.stepIndex];
    if (step && step.until.kind === kind && (!step.until.command || step.until.command === command)) this.stepIndex++;
  }

  observe(server, items) {
    if (this.state !== 'running') return;
    for (const it of items) {
      this.advanceOn('command', it.kind);
      if (it.kind === 'approach') this.bump('approach_cleared');
      if (it.kind === 'takeoff') {
        const ac = server.world.find(it.callsign);
        if (ac && ac.releaseState !== 'released') this.mistake(server, 'unreleased_takeoff', `${ac.callsign} took off without a release`, [ac.callsign]);
      }
    }
    this.finishIfDone(server);
    this.publish(server);
  }

  observeRelease(server) {
    if (this.state !== 'running') return;
    this.advanceOn('release');
    this.bump('released');
    this.publish(server);
  }

  observeEvent(server, kind, ac) {
    if (this.state !== 'running' || !this.callsigns.includes(ac.callsign)) return;
    this.bump(kind);
    this.addLog(server, kind, `${ac.callsign} ${kind === 'landed' ? 'landed' : 'took off'}`, [ac.callsign]);
    this.finishIfDone(server);
    this.publish(server);
  }

  mistake(server, key, text, callsigns) {
    this.mistakes[key] = (this.mistakes[key] || 0) + 1;
    this.addLog(server, key, text, callsigns);
  }

  bump(kind) {
    const g = this.goals.find((x) => x.kind === kind);
    if (g && g.done < g.count) g.done++;
  }

  finishIfDone(server) {
    if (this.state !== 'running') return;
    if (this.goals.every((g) => g.done >= g.count)) {
      this.state = 'passed';
      this.stepIndex = this.def.steps.length;
      this.reason = 'All goals done.';
      this.addLog(server, 'passed', 'Mission passed');
    }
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
        const key = `sep:${a.callsign}:${b.callsign}`;
        if (!this[key] && distNm(a.lat, a.lon, b.lat, b.lon) < 3 && Math.abs(a.altFt - b.altFt) < 1000) {
          this[key] = true;
          this.mistake(server, 'separation_loss', `${a.callsign} and ${b.callsign} lost separation`, [a.callsign, b.callsign]);
          this.publish(server);
        }
      }
    }
    if (this.elapsed(server) >= this.def.timeLimitMin * 60) {
      this.state = 'failed';
      this.reason = 'Time ran out.';
      this.addLog(server, 'failed', 'Time ran out');
      this.publish(server);
    }
  }
}
