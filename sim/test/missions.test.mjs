import { test } from 'node:test';
import assert from 'node:assert/strict';
import { session } from './helpers.mjs';
import { MISSIONS } from '../src/missions.js';
import { missions as missionsAnswer } from '../src/answers.js';
import { parseCommand } from '../src/parse.js';
import { dataset } from '../src/dataset.js';
import { sectorAt } from '../src/world.js';
import { distNm } from '../src/geo.js';

const statuses = (s) => s.take('notice').filter((n) => n.kind === 'mission').map((n) => JSON.parse(n.text));

function checkStatusShape(st) {
  for (const k of ['missionId', 'reason']) assert.equal(typeof st[k], 'string', k);
  for (const k of ['stepIndex', 'hintsUsed', 'stars']) assert.ok(Number.isInteger(st[k]), k);
  for (const k of ['elapsedSec', 'timeLimitSec']) assert.equal(typeof st[k], 'number', k);
  assert.ok(['briefing', 'running', 'passed', 'failed'].includes(st.state));
  for (const g of st.goals) assert.ok(Number.isInteger(g.count) && Number.isInteger(g.done) && typeof g.label === 'string' && typeof g.kind === 'string');
  for (const v of Object.values(st.mistakes)) assert.ok(Number.isInteger(v));
  for (const l of st.log) assert.ok(typeof l.atSec === 'number' && typeof l.kind === 'string' && typeof l.text === 'string' && Array.isArray(l.callsigns));
}

test('the catalogue has at least two missions, each with the keys the program requires', () => {
  const cat = JSON.parse(missionsAnswer());
  assert.ok(cat.missions.length >= 2);
  for (const m of cat.missions) {
    for (const k of ['id', 'title', 'summary', 'tier', 'position', 'positionLabel']) assert.equal(typeof m[k], 'string', k);
    assert.ok(Number.isInteger(m.number) && Number.isInteger(m.timeLimitMin));
    assert.ok(Array.isArray(m.rubric) && Array.isArray(m.nextStar) && m.steps.length && m.goals.length);
    for (const st of m.steps) assert.equal(typeof st.until.kind, 'string');
    assert.equal(m.scenario, undefined, 'the scenario stays in the engine');
  }
  for (const key of Object.keys(cat.mistakeLabels)) assert.equal(typeof cat.mistakeLabels[key], 'string');
});

test('mission errors: unknown mission, actions without one, and none on the live network', () => {
  const s = session({ warmupMin: 0 });
  s.hello();
  s.send({ localControl: { mission: { action: 'start', missionId: 'nope' } } });
  assert.equal(s.last('notice').kind, 'mission_error');
  s.send({ localControl: { mission: { action: 'begin', missionId: '' } } });
  assert.equal(s.last('notice').kind, 'mission_error');
  const online = session({ mode: 'online', warmupMin: 0 });
  online.hello('t');
  online.send({ localControl: { mission: { action: 'start', missionId: MISSIONS[0].id } } });
  assert.equal(online.last('notice').kind, 'mission_error');
  assert.equal(online.server.mission, null);
});

// The player's typed line sent as the command line sends it; the engine's answer.
function commander(s) {
  let seq = 1;
  return (line, cs = line.split(' ')[0]) => {
    const p = parseCommand(line, cs, '');
    assert.ok(p.ok, `${line} reads`);
    s.send({ command: { seq: seq++, json: JSON.stringify(p.commands.map((c) => ({ ...c, callsign: cs }))) } });
    return s.last('commandResult');
  };
}

const mission = (s, action, missionId = '') => s.send({ localControl: { mission: { action, missionId } } });

// Plays a mission only by what its coach card says: Continue on "ack" steps, each example through
// "parseCommand" the moment its step shows (a hand-off again once the tower has accepted it), then
// waits for the step to move on. `hintAt` asks for a hint on that step.
// `pace` (seconds, one per step, the last repeated) is how long the player reads a step before acting.
function play(def, { hintAt = -1, idle = false, pace = [0], watch = () => {} } = {}) {
  const s = session({ warmupMin: 0 });
  s.hello();
  mission(s, 'start', def.id);
  const seat = s.last('seat');
  const startSec = s.server.world.timeSec;
  const start = statuses(s).at(-1);
  const before = JSON.stringify(s.server.world.aircraft.map((a) => [a.callsign, a.lat, a.lon, a.altFt]));
  s.run(5000);
  const after = JSON.stringify(s.server.world.aircraft.map((a) => [a.callsign, a.lat, a.lon, a.altFt]));
  s.clear();
  mission(s, 'begin');
  const all = [];
  const advice = [];
  // Everything the server said since the last look, kept before it is cleared away.
  const current = () => {
    all.push(...statuses(s));
    advice.push(...s.take('advice'));
    s.clear();
    return all.at(-1);
  };
  const send = commander(s);
  const command = (cs, text) => send(text, cs);
  const wait = (until, maxSec) => { for (let t = 0; t < maxSec && !until(); t++) { current(); s.run(1000); watch(s.server.world, s.server); } };
  for (let i = 0; !idle && i < def.steps.length && current().state === 'running'; i++) {
    const step = def.steps[i];
    if (i === hintAt) mission(s, 'hint');
    current();
    wait(() => current().stepIndex > i || current().state !== 'running', pace[Math.min(i, pace.length - 1)]);
    if (current().stepIndex > i) continue; // the step ended while the player read it
    if (step.until.kind === 'ack') mission(s, 'ack');
    else if (step.example) {
      const cs = step.callsign;
      const ac = () => s.server.world.find(cs);
      { const r = command(cs, step.example); assert.equal(r.ok, true, `${step.example} accepted at ${current().elapsedSec}s: ${r.message || r.error || JSON.stringify(r)}`); }
      if (step.until.kind === 'handoff') {
        // Offered at once, as the card asks; once accepted, the same line switches it over.
        wait(() => ac().handoffState === 'accepted', 60);
        assert.equal(ac().handoffTo, dataset().positions.find((p) => p.label === 'Los Angeles Tower').sectorIds[0], 'offered to the tower');
        assert.equal(command(cs, step.example).ok, true, `${step.example} switches it over`);
      }
    }
    wait(() => current().stepIndex > i || current().state !== 'running', 900);
  }
  wait(() => current().state !== 'running', 900);
  return { s, seat, startSec, start, frozen: before === after, all, final: current(), advice };
}

test('each mission, played by its own steps, passes within its limit at 1x with three stars', () => {
  for (const def of MISSIONS) {
    const { s, seat, startSec, start, frozen, all, final, advice } = play(def);
    assert.deepEqual(seat.sectorIds, [def.position]);
    assert.equal(seat.reliefUntilSec, startSec, 'no relief');
    checkStatusShape(start);
    assert.equal(start.state, 'briefing');
    assert.ok(frozen, `${def.id}: nothing moves in the briefing`);
    for (const a of def.scenario.aircraft) assert.equal(s.server.world.find(a.callsign) !== undefined, true);
    checkStatusShape(final);
    assert.equal(final.state, 'passed', `${def.id}: ${final.reason}`);
    assert.ok(final.elapsedSec < def.timeLimitMin * 60);
    assert.equal(final.stars, 3, final.reason);
    assert.deepEqual(final.mistakes, {});
    assert.match(final.reason, /^Passed without a mistake or a hint/);
    // The card's clock moves by itself: a status every world second while running.
    const running = all.filter((x) => x.state === 'running').map((x) => x.elapsedSec);
    for (let i = 1; i < running.length; i++) assert.ok(running[i] - running[i - 1] <= 1.01, `gap at ${running[i - 1]}`);
    // Goals count aircraft.
    for (const g of final.goals) assert.equal(g.done, g.count);
    // Advice for each aircraft step, naming the step's move; all withdrawn at the end.
    for (const step of def.steps.filter((x) => x.callsign)) {
      assert.ok(advice.some((a) => a.callsign === step.callsign && a.json && JSON.parse(a.json).some((m) => m.label === step.title)), step.id);
    }
    const last = new Map();
    for (const a of advice) last.set(a.callsign, a.json);
    for (const [cs, json] of last) assert.equal(json, '', `${cs} keeps no advice`);
    // Every log kind has its label.
    const labels = JSON.parse(missionsAnswer()).mistakeLabels;
    for (const l of final.log) assert.equal(typeof labels[l.kind], 'string', l.kind);
  }
});

// A player who reads each card before acting, as people do. The tester's own run: half a minute on the
// welcome, three and a half minutes over the first clearance, then the rest briskly.
test('mission 1 played by the coach at a human pace: both land with the tower, separated, in the airspace until cleared', () => {
  const def = MISSIONS[0];
  const tester = [30, 210, 15, 10, 20, 10, 6];
  // A slow hand-off is the player's mistake, not a failure: a minute and a half on every card still passes.
  const stalled = [30, 260, 15, 10, 20, 10, 6];
  for (const [pace, clean] of [[[0], true], [[20], true], [[45], true], [tester, true], [stalled, true], [[120, 60, 20], true], [[90], false]]) {
    // Closest the two come while within 1,000 ft of each other in the air.
    let closest = Infinity;
    const watch = (w) => {
      const [a, b] = [w.find('SWA2214'), w.find('AAL1960')];
      if (a && b && a.phase === '' && b.phase === '' && Math.abs(a.altFt - b.altFt) < 1000) closest = Math.min(closest, distNm(a.lat, a.lon, b.lat, b.lon));
    };
    const { final } = play(def, { pace, watch });
    const why = `pace ${pace}: ${final.reason}`;
    assert.equal(final.state, 'passed', why);
    assert.ok(closest >= 4, `pace ${pace}: ${closest.toFixed(1)} nm apart`);
    if (clean) assert.deepEqual(final.mistakes, {}, why);
    assert.deepEqual(final.log.filter((l) => l.kind === 'landed').map((l) => l.callsigns[0]).sort(), ['AAL1960', 'SWA2214'], why);
  }
});

test('mission 2 played by the coach at a human pace passes without a mistake', () => {
  const def = MISSIONS[1];
  for (const pace of [[0], [20], [60]]) {
    const { final } = play(def, { pace });
    assert.equal(final.state, 'passed', `pace ${pace}: ${final.reason}`);
    assert.deepEqual(final.mistakes, {}, `pace ${pace}`);
  }
});

test('mission 1: the held arrival, turned as the coach says at any point of its hold, stays in the airspace and meets the final behind the first', () => {
  const def = MISSIONS[0];
  for (const waitSec of [0, 30, 60, 90, 120, 150]) {
    const s = session({ warmupMin: 0 });
    s.hello();
    mission(s, 'start', def.id);
    mission(s, 'begin');
    mission(s, 'ack');
    const w = s.server.world;
    const aal = w.find('AAL1960');
    const swa = w.find('SWA2214');
    const send = commander(s);
    const say = (line) => assert.equal(send(line).ok, true, line);
    say('SWA2214 c24R');
    s.run(waitSec * 1000);
    assert.equal(sectorAt(aal.lat, aal.lon, aal.altFt), 'SCT_LAXF', `held in the airspace after ${waitSec}s`);
    say(def.steps.find((x) => x.id === 'turn').example);
    say('AAL1960 a30');
    for (let t = 0; t < 400 && !aal._loc; t++) {
      s.run(1000);
      if (!aal._loc) assert.equal(sectorAt(aal.lat, aal.lon, aal.altFt), 'SCT_LAXF', `in the airspace on the intercept (${waitSec}s)`);
      if (t === 20) say('AAL1960 c24R');
    }
    assert.ok(aal._loc, `established (${waitSec}s)`);
    const along = w.alongNm(aal);
    assert.ok(along >= 6 && along <= 20, `meets the final ${along.toFixed(1)} nm out (${waitSec}s)`);
    assert.ok(swa.phase !== '' || w.alongNm(swa) < along - 3, `behind SWA2214 (${waitSec}s)`);
  }
});

test('one hint costs the third star, and the reason says so', () => {
  for (const def of MISSIONS) {
    const hintAt = def.steps.findIndex((x) => x.hint);
    const { final } = play(def, { hintAt });
    assert.equal(final.state, 'passed');
    assert.equal(final.hintsUsed, 1);
    assert.equal(final.stars, 2);
    assert.equal(final.reason, 'Passed without a mistake, with 1 hint.');
    assert.ok(def.nextStar[2].length > 0);
  }
});

test('left alone, a mission fails at its limit and says how far it got', () => {
  const def = MISSIONS[0];
  const { final } = play(def, { idle: true });
  assert.equal(final.state, 'failed');
  assert.equal(final.stars, 0);
  assert.ok(final.elapsedSec >= def.timeLimitMin * 60);
  assert.match(final.reason, /^Time ran out: \d of 2 arrivals/);
});

test('a hint is answered by the status alone; examples name their aircraft', () => {
  for (const def of MISSIONS) for (const st of def.steps) if (st.example) assert.ok(st.example.startsWith(st.callsign + ' '), st.id);
  const def = MISSIONS[1];
  const s = session({ warmupMin: 0 });
  s.hello();
  mission(s, 'start', def.id);
  mission(s, 'begin');
  mission(s, 'ack');
  s.clear();
  mission(s, 'hint');
  assert.equal(s.take('notice').filter((n) => n.kind !== 'mission').length, 0);
  assert.equal(statuses(s).at(-1).hintsUsed, 1);
});

test('a connection that drops ends its mission and brings the traffic back', () => {
  const s = session({ warmupMin: 0 });
  s.hello();
  const live = s.server.world;
  mission(s, 'start', MISSIONS[0].id);
  assert.equal(s.server.world.generate, false);
  s.server.disconnect(s.client);
  assert.equal(s.server.mission, null);
  assert.equal(s.server.world, live);
  assert.equal(s.server.world.generate, true);
});

// Free play after a mission: the live world put away at its start comes back with its traffic,
// brought on by the minutes the mission took, not the mission's nearly empty sky. A second
// mission keeps the same live world put away; a new day forgets it.
test('leaving a mission goes back to the live world at its own time', () => {
  const s = session({ warmupMin: 15 });
  s.hello();
  s.run(3000);
  const live = s.server.world;
  assert.equal(s.server.isWarming, false);
  const traffic = live.aircraft.length;
  assert.ok(traffic > 10, `a warmed sky has traffic (${traffic})`);
  const t0 = live.timeSec;

  mission(s, 'start', MISSIONS[1].id);
  mission(s, 'begin');
  s.run(60000);
  mission(s, 'start', MISSIONS[1].id); // flown again
  assert.notEqual(s.server.world, live);
  assert.ok(s.server.world.aircraft.length < traffic);
  mission(s, 'begin');
  s.run(120000);
  s.clear();
  mission(s, 'quit');
  assert.equal(s.server.mission, null);
  assert.equal(s.server.world, live);
  assert.deepEqual(s.last('prewarm'), { doneMin: 0, totalMin: 3 });
  s.run(2000);
  assert.equal(s.server.isWarming, false);
  assert.ok(Math.abs(live.timeSec - (t0 + 180)) <= 30, `${live.timeSec - t0} s on`);
  assert.ok(live.aircraft.length > 10);

  mission(s, 'start', MISSIONS[1].id);
  s.send({ localControl: { resetSession: { startMinuteOfDay: 600, prewarmMinutes: 0 } } });
  assert.equal(s.server.mission, null);
  assert.notEqual(s.server.world, live);
  assert.equal(s.server.liveWorld, null);
});

test('a hand-off step lasts until the aircraft is with the tower; a step done ahead of the card is passed over', () => {
  const def = MISSIONS.find((m) => m.steps.some((st) => st.until.kind === 'handoff'));
  const stepOf = (id) => def.steps.findIndex((st) => st.id === id);
  const s = session({ warmupMin: 0 });
  s.hello();
  mission(s, 'start', def.id);
  mission(s, 'begin');
  mission(s, 'ack');
  const send = commander(s);
  const say = (line) => {
    assert.equal(send(line).ok, true, line);
    return statuses(s).at(-1);
  };
  const first = def.steps[stepOf('first')];
  const turn = def.steps[stepOf('turn')];
  // The turn comes before the card asks for it; once the first is handed over, the turn step is passed over.
  assert.equal(say(turn.example).stepIndex, stepOf('first'));
  assert.equal(say(first.example).stepIndex, stepOf('handoff1'));
  const ho = def.steps[stepOf('handoff1')];
  const ac = s.server.world.find(ho.callsign);
  say(ho.example);
  for (let t = 0; t < 30 && ac.handoffState !== 'accepted'; t++) s.run(1000);
  assert.equal(ac.handoffState, 'accepted');
  assert.equal(statuses(s).at(-1).stepIndex, stepOf('handoff1'), 'offered and accepted, still the player\'s');
  say(ho.example);
  s.run(1000);
  assert.equal(statuses(s).at(-1).stepIndex, stepOf('descend'), 'switched over; the turn already done');
  assert.equal(ac.ownerSectorId, 'LAX_TWR');
  say('AAL1960 a30');
  assert.equal(say('AAL1960 c24R').stepIndex, stepOf('handoff2'));
  const log = statuses(s).at(-1).log.filter((l) => l.kind === 'step').map((l) => l.text);
  assert.ok(log.includes(turn.title), 'the passed-over step is logged as done');
});

test('a "hand off to the tower" step counts only a hand-off that reached the tower', () => {
  const def = MISSIONS.find((m) => m.steps.some((st) => st.until.kind === 'handoff'));
  const stepOf = (id) => def.steps.findIndex((st) => st.id === id);
  const s = session({ warmupMin: 0 });
  s.hello();
  mission(s, 'start', def.id);
  mission(s, 'begin');
  const run = s.server.mission;
  while (run.step() && run.step().id !== 'handoff1') run.advance(s.server);
  const ac = s.server.world.find(def.steps[stepOf('handoff1')].callsign);
  // Sent to the centre: the step stays.
  run.observeTransfer(s.server, ac, 'ZLA_W');
  assert.equal(run.step().id, 'handoff1');
  run.observeTransfer(s.server, ac, 'LAX_TWR');
  assert.equal(run.stepIndex, stepOf('handoff1') + 1);
  // And the aircraft's own hand-off names the tower: cleared for the ILS on its way in.
  const second = s.server.world.find(def.steps[stepOf('handoff2')].callsign);
  s.server.world.clearApproach(second, '24R');
  s.server.world.lookAhead(second);
  assert.equal(s.server.world.handoffTarget(second).to, 'LAX_TWR');
});

// The coach and the suggestions say one thing: while a step works on something else, no mission
// aircraft is shown due for a hand-off (the dock's amber button, the list's "Hand off to", the
// tag's "HO"); one comes due only once its hand-off step is on the card.
test('mission 1: no hand-off is suggested before the card asks for it, at any pace', () => {
  const def = MISSIONS[0];
  const handOffStep = (cs) => def.steps.findIndex((st) => st.until.kind === 'handoff' && st.callsign === cs);
  for (const pace of [[0], [20], [60], [90], [30, 210, 15, 10, 20, 10, 6]]) {
    const early = new Set();
    const watch = (w, server) => {
      const step = server.mission ? server.mission.stepIndex : def.steps.length;
      for (const cs of ['SWA2214', 'AAL1960']) {
        const ac = w.find(cs);
        if (ac && w.playerSectors.has(ac.ownerSectorId) && (ac.handoffDue || ac.overdueSec > 0) && step < handOffStep(cs)) {
          early.add(`${cs} due to ${ac.nextSectorId} on "${def.steps[step].id}"`);
        }
      }
    };
    const { final } = play(def, { pace, watch });
    assert.equal(final.state, 'passed', `pace ${pace}: ${final.reason}`);
    assert.deepEqual([...early], [], `pace ${pace}`);
  }
});

// A mission ended part-way leaves nothing of itself in the live world: what its player asked
// (a release, a point-out) is answered in the mission or not at all, and a dropped connection's
// mission seat is not kept for a reconnect (its airspace would be nobody's).
test('a mission ended mid-way leaves no seat and no pending answers in the live world', () => {
  const def = MISSIONS[1];
  const cs = def.scenario.aircraft[0].callsign;
  const leave = [
    ['the connection drops', (s) => s.server.disconnect(s.client), false],
    ['the player quits', (s) => mission(s, 'quit'), true],
  ];
  for (const [how, end, seatKept] of leave) {
    const s = session({ warmupMin: 0 });
    s.hello();
    const live = s.server.world;
    // The live world flies one of the mission's callsigns too.
    const twin = live.newAircraft({ callsign: cs, type: 'A320', lat: 34.2, lon: -118.0, altFt: 9000, hdgDeg: 90, iasKts: 250, origin: 'KLAX', destination: 'KLAS', ownerSectorId: 'SCT_LAXD' });
    mission(s, 'start', def.id);
    mission(s, 'begin');
    mission(s, 'ack');
    s.send({ coordinate: { seq: 1, json: JSON.stringify({ requestRelease: cs }) } });
    s.send({ coordinate: { seq: 2, json: JSON.stringify({ landline: 'pointOut', to: 'SCT_LAXD', callsign: cs }) } });
    assert.deepEqual(s.take('commandResult').map((r) => r.ok), [true, true], how);
    end(s);
    s.clear();
    s.run(15000);
    assert.equal(s.server.world, live, how);
    assert.equal(s.server.orphans.has(def.position), false, `${how}: no seat kept`);
    assert.equal(live.playerSectors.has(def.position), seatKept, `${how}: the airspace's holder`);
    assert.deepEqual(s.server.pending, [], `${how}: nothing waits`);
    assert.deepEqual([twin.coordination, twin.coordinationWith, twin.pointOutTo, twin.releaseState], ['', '', '', ''], `${how}: the live ${cs} untouched`);
    assert.deepEqual(s.take('landline'), [], `${how}: no answer heard`);
  }
});
