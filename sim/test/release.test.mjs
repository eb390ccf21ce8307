// A tower seat's departure from the runway's hold to lift-off, as the program sees it: the phase
// it reports, the surface line's release control and items, and the runway it occupies.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { airport } from '../src/dataset.js';
import { surfaceDock } from '../src/dock.js';
import { surfaceFrame } from '../src/surface.js';
import { session } from './helpers.mjs';

function towerSeat() {
  const s = session({ warmupMin: 0 });
  s.seated('LAX_TWR');
  const w = s.server.world;
  w.generate = false;
  for (const a of w.aircraft) a._remove = true;
  w.step(0.5);
  return { s, w };
}

const reported = (s, callsign) => s.last('snapshot').aircraft.find((a) => a.callsign === callsign);
const line = (ac, releaseNeeded) =>
  surfaceDock(ac.callsign, 'KLAX', JSON.stringify({ kind: 'tower', staged: [], releaseNeeded }), { aircraft: [ac] });
const ids = (l) => l.items.map((i) => (i.slot ? 'slot:' + i.slot : i.cmd || i.text));

test('a departure at its runway reports taxi until the take-off clearance, and takeoff until lift-off', () => {
  const { s, w } = towerSeat();
  let seq = 100;
  const send = (key, value) => s.send({ [key]: { seq: ++seq, json: JSON.stringify(value) } });
  const dep = w.spawnDeparture(airport('KLAX'), { runway: '25R' });
  for (let t = 0; t < 900 && !dep._lineUp; t++) s.run(1000);
  assert.equal(dep.ownerSectorId, 'LAX_TWR', 'ownership still passes to the tower at the runway');

  let seen = reported(s, dep.callsign);
  assert.deepEqual([seen.phase, seen.phaseLabel], ['taxi', 'Holding short 25R']);
  // The release control is offered wherever the program still needs a release, in every state.
  assert.deepEqual(ids(line(seen, true)), ['slot:release', 'luaw', 'cto']);
  assert.deepEqual(ids(line(seen, false)), ['luaw', 'cto']);
  const held = surfaceFrame(airport('KLAX'), [seen], 6, '');
  assert.equal(held.selectedPath.length, 0);

  send('coordinate', { requestRelease: dep.callsign });
  s.run(1000);
  seen = reported(s, dep.callsign);
  assert.equal(seen.releaseState, 'requested');
  assert.deepEqual(ids(line(seen, true)), ['slot:release', 'luaw', 'cto']);
  s.run(6000);
  seen = reported(s, dep.callsign);
  assert.equal(seen.releaseState, 'released');
  assert.equal(ids(line(seen, true))[0], 'slot:release');

  send('command', [{ kind: 'lineUp', callsign: dep.callsign }]);
  s.run(1000);
  seen = reported(s, dep.callsign);
  assert.deepEqual([seen.phase, seen.phaseLabel], ['taxi', 'Lined up 25R']);
  assert.equal(line(seen, false).items.find((i) => i.cmd === 'luaw').cur, true);
  const frame = surfaceFrame(airport('KLAX'), [seen], 6, '');
  assert.ok(Object.values(frame.runways).includes('occupied'), 'a lined-up aircraft occupies its runway');

  send('command', [{ kind: 'takeoff', callsign: dep.callsign }]);
  s.run(1000);
  seen = reported(s, dep.callsign);
  assert.deepEqual([seen.phase, seen.phaseLabel], ['takeoff', 'Take-off 25R']);
  for (let t = 0; t < 120 && dep.phase !== ''; t++) s.run(1000);
  assert.equal(reported(s, dep.callsign).phase, '', 'airborne');
});

test('a departure the computer launches reports takeoff from its own go', () => {
  const s = session({ warmupMin: 0 });
  s.seated('SCT_LAXF');
  const w = s.server.world;
  w.generate = false;
  for (const a of w.aircraft) a._remove = true;
  w.step(0.5);
  const dep = w.spawnDeparture(airport('KLAX'), { runway: '25R' });
  const phases = new Set();
  for (let t = 0; t < 900 && dep.phase !== ''; t++) {
    s.run(1000);
    const seen = reported(s, dep.callsign);
    if (seen) phases.add(seen.phase + '|' + seen.phaseLabel.replace(/\d+[LRC]?$/, 'RWY'));
  }
  assert.ok(phases.has('takeoff|Take-off RWY'));
  assert.ok(!phases.has('takeoff|Holding short RWY'));
});
