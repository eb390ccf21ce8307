// A runway named in a ground or tower clearance is the runway the aircraft uses: one it isn't
// using is refused, never read back and then flown somewhere else.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { World } from '../src/world.js';
import { airport, runway } from '../src/dataset.js';
import { movePoint } from '../src/geo.js';
import { applyInstruction } from '../src/instructions.js';

const LAX = airport('KLAX');

function world() {
  return new World({ seed: 5, generate: false, startMinuteOfDay: 720 });
}

const give = (w, ac, items) => applyInstruction(w, ac, items.map((i) => ({ ...i, callsign: ac.callsign })), { dryRun: false });

// A departure pushed and taxiing to `rwy`.
function taxiing(w, rwy) {
  const ac = w.spawnDeparture(LAX, { runway: rwy });
  w.playerSectors = new Set([ac.ownerSectorId]);
  give(w, ac, [{ kind: 'pushback' }]);
  for (let i = 0; i < 300 && ac.phase === 'pushback' && ac.stopReason !== 'ready to taxi'; i++) w.advance(1);
  give(w, ac, [{ kind: 'taxi' }]);
  return ac;
}

// Handed to the player's tower, which owns the runways.
function atTower(w, ac) {
  ac.ownerSectorId = 'LAX_TWR';
  w.playerSectors = new Set(['LAX_TWR']);
}

// An arrival established on the 24R ILS, 6 nm out.
function onFinal(w) {
  const R = runway('KLAX', '24R');
  const [lat, lon] = movePoint(R.threshold[0], R.threshold[1], R.hdgTrue + 180, 6);
  const ac = w.newAircraft({
    callsign: 'ARR1', altFt: LAX.elevFt + 6 * 318, iasKts: 170, destination: 'KLAX', origin: 'KSFO', _arrival: true, _field: 'KLAX',
    _mode: 'heading', lat, lon, hdgDeg: R.hdgTrue, ownerSectorId: 'LAX_TWR', _plannedRunway: '24R',
  });
  ac._hdgTarget = ac.hdgDeg;
  ac._altTarget = ac.altFt;
  ac._spdTarget = ac.iasKts;
  w.playerSectors = new Set(['LAX_TWR']);
  w.clearApproach(ac, '24R');
  w.advance(2);
  return ac;
}

test('take-off and line-up clearances name the runway the departure is at', async (t) => {
  const cases = [
    ['takeoff', '24L', 'ASH902 is departing runway 25R.'],
    ['lineUp', '25L', 'ASH902 is departing runway 25R.'],
    ['takeoff', '25R', ''],
    ['lineUp', '25R', ''],
  ];
  for (const [kind, rwy, refusal] of cases) {
    await t.test(`${kind} ${rwy}`, () => {
      const w = world();
      const ac = taxiing(w, '25R');
      atTower(w, ac);
      const r = give(w, ac, [{ kind, runway: rwy }]);
      if (refusal) {
        assert.equal(r.error, refusal);
        assert.ok(!ac._lineUp, 'nothing applied');
        return;
      }
      assert.equal(r.error, undefined);
      assert.match(r.pilot, new RegExp(`runway ${rwy}`));
      let used = ac.runway;
      for (let i = 0; i < 300 && ac.runway; i++) {
        used = ac.runway;
        w.advance(1);
      }
      assert.equal(used, '25R');
      assert.ok(Math.abs(ac.hdgDeg - runway('KLAX', '25R').hdgTrue) < 5, 'rolls along 25R');
    });
  }
});

test('a landing clearance names the runway of the approach flown', () => {
  const w = world();
  const ac = onFinal(w);
  assert.equal(give(w, ac, [{ kind: 'land', runway: '25L' }]).error, 'ARR1 is on the approach to runway 24R.');
  assert.equal(!!ac._landCleared, false);
  const ok = give(w, ac, [{ kind: 'land', runway: '24R' }]);
  assert.match(ok.pilot, /runway 24R/);
  for (let i = 0; i < 400 && ac.phase !== 'landed'; i++) w.advance(1);
  assert.equal(ac.runway, '24R');
});

test('a crossing clearance names the runway held short of, by either end', () => {
  const w = world();
  const ac = taxiing(w, '24R');
  assert.equal(ac._ground.crossings[0].runway, '06L');
  assert.equal(give(w, ac, [{ kind: 'crossRunway', runway: '25L' }]).error, `${ac.callsign} crosses runway 06L next.`);
  assert.equal(ac._ground.crossings.length, 1, 'still holds short of 06L');
  w.approveCrossing(ac, '06L', 'LAX_TWR');
  assert.equal(give(w, ac, [{ kind: 'crossRunway', runway: '24R' }]).error, undefined);
  assert.equal(ac._ground.crossings.length, 0);
});

test('a landed arrival told to taxi to a runway is refused, and taxis to its stand when told to taxi', () => {
  const w = world();
  const ac = onFinal(w);
  give(w, ac, [{ kind: 'land' }]);
  for (let i = 0; i < 600 && ac.phase !== 'landed'; i++) w.advance(1);
  assert.equal(ac.phase, 'landed');
  assert.equal(give(w, ac, [{ kind: 'taxi', runway: '25R' }]).error, 'ARR1 taxis to its stand, not to a runway.');
  assert.equal(ac.phase, 'landed', 'nothing applied');
  const ok = give(w, ac, [{ kind: 'taxi' }]);
  assert.match(ok.pilot, /^taxi to parking/i);
  assert.equal(ac.phaseLabel, 'Taxi to stand');
  // Where its way in crosses a runway, the clearance says where it stops, and it stops there.
  const first = ac._ground.crossings[0];
  assert.ok(first, 'this way in crosses a runway');
  assert.match(ok.controller, new RegExp(`hold short of runway ${first.runway}$`));
  assert.match(ok.pilot, new RegExp(`hold short of ${first.runway}, ARR1$`));
  for (let i = 0; i < 600 && !ac.crossRunway; i++) w.advance(1);
  assert.equal(ac.crossRunway, first.runway);
});

test('hold position stops the aircraft where it is and says so until it is cleared on', async (t) => {
  const pushing = (w) => {
    const ac = w.spawnDeparture(LAX, { runway: '25R' });
    w.playerSectors = new Set([ac.ownerSectorId]);
    give(w, ac, [{ kind: 'pushback' }]);
    w.advance(2);
    assert.equal(ac.phase, 'pushback');
    return ac;
  };
  const cases = [
    ['pushing back', pushing, { kind: 'taxi' }],
    ['taxiing out', (w) => { const ac = taxiing(w, '25R'); w.advance(5); return ac; }, { kind: 'taxi' }],
  ];
  for (const [name, make, onward] of cases) {
    await t.test(name, () => {
      const w = world();
      const ac = make(w);
      const r = give(w, ac, [{ kind: 'holdPosition' }]);
      assert.equal(r.error, undefined);
      assert.match(r.pilot, /^holding position/i);
      const at = [ac.lat, ac.lon];
      const phase = ac.phase;
      for (let i = 0; i < 60; i++) w.advance(1);
      assert.deepEqual([ac.lat, ac.lon], at, 'stands still');
      assert.equal(ac.phase, phase);
      assert.equal(ac.iasKts, 0);
      assert.equal(ac.phaseLabel, 'Holding position');
      assert.equal(give(w, ac, [onward]).error, undefined);
      for (let i = 0; i < 20; i++) w.advance(1);
      assert.notDeepEqual([ac.lat, ac.lon], at, 'moves on once cleared');
      assert.ok(ac.iasKts > 0);
      assert.match(ac.phaseLabel, /^Taxi to /);
    });
  }
});

test('an aircraft holding short of a runway stands at 0 kt and taxis on when cleared across', () => {
  const w = world();
  const ac = taxiing(w, '24R');
  const cross = ac._ground.crossings[0].runway;
  for (let i = 0; i < 900 && !ac.crossRunway; i++) w.advance(1);
  assert.equal(ac.crossRunway, cross);
  assert.equal(ac.iasKts, 0);
  assert.equal(ac.phaseLabel, `Holding short ${cross}`);
  const at = [ac.lat, ac.lon];
  w.approveCrossing(ac, cross, 'LAX_TWR');
  assert.equal(give(w, ac, [{ kind: 'crossRunway', runway: cross }]).error, undefined);
  for (let i = 0; i < 20; i++) w.advance(1);
  assert.ok(ac.iasKts > 0);
  assert.notDeepEqual([ac.lat, ac.lon], at);
  assert.equal(ac.phaseLabel, 'Taxi to 24R');
});

test('held short of a runway, told to hold too, the dock offers the crossing as the way on and no second hold', async () => {
  const { surfaceDock } = await import('../src/dock.js');
  const w = world();
  const ac = taxiing(w, '24R');
  const cross = ac._ground.crossings[0].runway;
  for (let i = 0; i < 900 && !ac.crossRunway; i++) w.advance(1);
  const line = () => surfaceDock(ac.callsign, 'KLAX', JSON.stringify({ kind: 'ground' }), { aircraft: [w.snapshotAircraft(ac)] });
  const texts = (d) => d.items.map((i) => i.text);
  let d = line();
  assert.ok(texts(d).includes(`Holding short ${cross}`), texts(d).join(' | '));
  assert.ok(!d.items.some((i) => i.cmd === 'hold'), 'already standing');
  give(w, ac, [{ kind: 'holdPosition' }]);
  d = line();
  assert.ok(texts(d).includes('Holding position'), texts(d).join(' | '));
  assert.ok(!d.items.some((i) => i.cmd === 'hold'), 'no second hold');
  // Runway in use: ground offers the crossing once its tower has let it go.
  assert.ok(!d.items.some((i) => i.cmd === `x${cross}`), texts(d).join(' | '));
  w.approveCrossing(ac, cross, 'LAX_TWR');
  d = line();
  const on = d.items.find((i) => i.cmd === `x${cross}`);
  assert.ok(on, texts(d).join(' | '));
  const at = [ac.lat, ac.lon];
  assert.equal(give(w, ac, [{ kind: 'crossRunway', runway: cross }]).error, undefined);
  for (let i = 0; i < 20; i++) w.advance(1);
  assert.notDeepEqual([ac.lat, ac.lon], at, 'crosses');
});

test('an arrival down the glide path or a descend-via carries no assigned altitude above itself', () => {
  const w = world();
  w.playerSectors = new Set(['SCT_LAXF']);
  const R = runway('KLAX', '24R');
  // Level at 3,000 ft 14 nm out on the final, cleared for the ILS: it holds 3,000 until it meets the
  // glide path, then comes down it.
  const [lat, lon] = movePoint(R.threshold[0], R.threshold[1], R.hdgTrue + 180, 14);
  const ac = w.newAircraft({
    callsign: 'ARR2', altFt: 3000, iasKts: 180, destination: 'KLAX', origin: 'KSFO', _arrival: true, _field: 'KLAX',
    _mode: 'heading', lat, lon, hdgDeg: R.hdgTrue, ownerSectorId: 'SCT_LAXF', _plannedRunway: '24R',
  });
  Object.assign(ac, { _hdgTarget: ac.hdgDeg, _altTarget: 3000, _spdTarget: 180, assignedAltFt: 3000 });
  give(w, ac, [{ kind: 'approach', runway: '24R' }]);
  w.advance(30);
  assert.equal(ac.assignedAltFt, 3000, 'holds its level until established');
  let seen = 0;
  for (let i = 0; i < 300 && ac.phase === '' && ac.altFt > 1500; i++) {
    w.advance(2);
    if (ac.vsFpm < -300) {
      seen++;
      assert.ok(!ac.assignedAltFt || ac.assignedAltFt <= ac.altFt, `assigned ${ac.assignedAltFt} over an aircraft at ${Math.round(ac.altFt)} ft`);
    }
  }
  assert.ok(seen > 10, 'came down the glide path');
  // An altitude given now cancels the approach and levels it at that altitude.
  give(w, ac, [{ kind: 'altitude', feet: 2000 }]);
  assert.equal(ac.approachRunway, '');
  assert.equal(ac.assignedAltFt, 2000);
});

test('a departure told to hold position is offered its taxi again and goes on when given it', async () => {
  const { surfaceDock } = await import('../src/dock.js');
  const { parseCommand } = await import('../src/parse.js');
  const w = world();
  const ac = taxiing(w, '24L');
  w.advance(20);
  give(w, ac, [{ kind: 'holdPosition' }]);
  const at = [ac.lat, ac.lon];
  const headingHeld = ac.hdgDeg;
  w.advance(20);
  assert.deepEqual([ac.lat, ac.lon], at, 'holds');
  const d = surfaceDock(ac.callsign, 'KLAX', JSON.stringify({ kind: 'ground' }), { aircraft: [w.snapshotAircraft(ac)] });
  const go = d.items.find((i) => i.go && i.cmd);
  assert.equal(go && go.text, 'Continue taxi 24L');
  assert.ok(!d.items.some((i) => i.cmd === 'hold'), 'no second hold');
  const parsed = parseCommand(go.cmd, ac.callsign, ac.destination, {});
  assert.ok(!parsed.error, parsed.error);
  const r = give(w, ac, parsed.commands);
  assert.ok(r.controller && !r.error, r.error);
  assert.match(r.controller, /runway 24L, taxi/);
  w.advance(20);
  assert.notDeepEqual([ac.lat, ac.lon], at, 'taxiing again');
  // On the way it was going, not turned round onto a new route.
  assert.ok(Math.abs(((ac.hdgDeg - headingHeld + 540) % 360) - 180) < 90 || ac.phaseLabel.startsWith('Holding short'), `heading ${ac.hdgDeg} after ${headingHeld}`);
  assert.equal(ac.phaseLabel.startsWith('Taxi to 24L') || ac.phaseLabel.startsWith('Holding short'), true, ac.phaseLabel);
  // Typed at the command line, "continue" says the same.
  give(w, ac, [{ kind: 'holdPosition' }]);
  assert.deepEqual(parseCommand('continue', ac.callsign, ac.destination, {}).commands, [{ kind: 'taxi', callsign: ac.callsign }]);
});

test('cleared again on its final it stays established; cleared for another runway its approach label waits for that final', () => {
  const w = world();
  const ac = onFinal(w);
  w.advance(4);
  assert.equal(ac._loc, true);
  give(w, ac, [{ kind: 'approach', runway: '24R' }]);
  assert.equal(ac._loc, true);
  assert.equal(ac.phaseLabel, 'ILS 24R');
  give(w, ac, [{ kind: 'approach', runway: '25L' }]);
  assert.equal(ac._loc, false);
  assert.equal(ac.phaseLabel, '', 'not shown established on a final it is not on');
});
