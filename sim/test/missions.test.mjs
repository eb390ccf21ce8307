import { test } from 'node:test';
import assert from 'node:assert/strict';
import { session } from './helpers.mjs';
import { MISSIONS } from '../src/missions.js';
import { missions as missionsAnswer } from '../src/answers.js';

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

test('approach mission: start seats the player without relief, steps follow the actions and commands', () => {
  const def = MISSIONS[0];
  const s = session({ warmupMin: 0 });
  s.hello();
  s.run(500);
  s.clear();
  s.send({ localControl: { mission: { action: 'start', missionId: def.id } } });
  const seat = s.last('seat');
  assert.deepEqual(seat.sectorIds, [def.position]);
  assert.equal(seat.reliefUntilSec, s.server.world.timeSec, 'no relief for a mission');
  let st = statuses(s).at(-1);
  checkStatusShape(st);
  assert.equal(st.state, 'briefing');
  const callsigns = def.scenario.aircraft.map((a) => a.callsign);
  for (const cs of callsigns) assert.equal(s.server.world.find(cs).ownerSectorId, def.position);
  s.send({ localControl: { mission: { action: 'begin', missionId: '' } } });
  assert.equal(statuses(s).at(-1).state, 'running');
  s.send({ localControl: { mission: { action: 'hint', missionId: '' } } });
  assert.ok(s.take('notice').some((n) => n.kind === 'hint' && n.text));
  assert.equal(statuses(s).at(-1).hintsUsed, 1);
  s.send({ localControl: { mission: { action: 'ack', missionId: '' } } });
  assert.equal(statuses(s).at(-1).stepIndex, 1);
  const cmd = (seq, list) => s.send({ command: { seq, json: JSON.stringify(list) } });
  cmd(1, [{ kind: 'heading', degrees: 270, turn: 'left', callsign: callsigns[0] }]);
  assert.equal(s.last('commandResult').ok, true);
  assert.equal(statuses(s).at(-1).stepIndex, 2);
  cmd(2, [{ kind: 'altitude', feet: 5000, callsign: callsigns[0] }]);
  cmd(3, [{ kind: 'approach', runway: '24R', type: 'ILS', callsign: callsigns[0] }]);
  st = statuses(s).at(-1);
  assert.equal(st.stepIndex, 4);
  assert.equal(st.goals.find((g) => g.kind === 'approach_cleared').done, 1);
  checkStatusShape(st);
  // Quitting ends it; traffic generation resumes.
  s.send({ localControl: { mission: { action: 'quit', missionId: '' } } });
  assert.equal(s.server.mission, null);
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

test('tower mission: release, line up and take-off pass it', () => {
  const def = MISSIONS.find((m) => m.position === 'LAX_TWR');
  const s = session({ warmupMin: 0 });
  s.hello();
  s.send({ localControl: { mission: { action: 'start', missionId: def.id } } });
  s.send({ localControl: { mission: { action: 'begin', missionId: '' } } });
  s.send({ localControl: { mission: { action: 'ack', missionId: '' } } });
  const cs = def.scenario.aircraft[0].callsign;
  s.send({ coordinate: { seq: 1, json: JSON.stringify({ requestRelease: cs }) } });
  assert.equal(s.last('commandResult').ok, true);
  s.run(7000);
  assert.equal(statuses(s).at(-1).stepIndex, 2);
  s.send({ command: { seq: 2, json: JSON.stringify([{ kind: 'lineUp', callsign: cs }]) } });
  s.send({ command: { seq: 3, json: JSON.stringify([{ kind: 'takeoff', callsign: cs }]) } });
  assert.equal(s.last('commandResult').ok, true);
  assert.equal(statuses(s).at(-1).state, 'running', 'passes once airborne, not on the clearance');
  s.run(60000);
  const st = statuses(s).at(-1);
  checkStatusShape(st);
  assert.equal(st.state, 'passed');
  assert.deepEqual(st.mistakes, {});
  assert.equal(st.stars, 3);
});
