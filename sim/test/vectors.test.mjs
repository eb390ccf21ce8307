// What the pilot reads back is what the aircraft flies: vectors and altitudes given to aircraft on
// their own navigation, on an arrival, on an approach and on a departure procedure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { World } from '../src/world.js';
import { airport, runway } from '../src/dataset.js';
import { movePoint, angleDiff, norm360, bearingDeg } from '../src/geo.js';
import { applyInstruction, magvarFor } from '../src/instructions.js';

const LAX = airport('KLAX');
const R24R = runway('KLAX', '24R');

function world(playerSector) {
  const w = new World({ seed: 5, generate: false, startMinuteOfDay: 720 });
  w.playerSectors = new Set([playerSector]);
  return w;
}

function give(w, ac, items) {
  return applyInstruction(w, ac, items.map((i) => ({ ...i, callsign: ac.callsign })), { dryRun: false });
}

// An arrival on vectors at a point `nm` out on the 24R final, `offNm` left of it.
function onFinal(w, nm, offNm, fields) {
  const [la, lo] = movePoint(R24R.threshold[0], R24R.threshold[1], R24R.hdgTrue + 180, nm);
  const [lat, lon] = movePoint(la, lo, R24R.hdgTrue - 90, offNm);
  const ac = w.newAircraft({
    callsign: 'ARR1', altFt: 4000, iasKts: 190, destination: 'KLAX', origin: 'KSFO', _arrival: true, _field: 'KLAX',
    _mode: 'heading', lat, lon, hdgDeg: R24R.hdgTrue, ownerSectorId: 'SCT_LAXF', _plannedRunway: '24R', ...fields,
  });
  ac._hdgTarget = ac.hdgDeg;
  ac._altTarget = ac.altFt;
  ac._spdTarget = ac.iasKts;
  return ac;
}

function established(w, nm) {
  const ac = onFinal(w, nm, 0, { altFt: LAX.elevFt + nm * 318, iasKts: 170 });
  w.clearApproach(ac, '24R');
  w.advance(2);
  assert.equal(ac.phaseLabel, 'ILS 24R', 'established before the instruction');
  return ac;
}

// Each builds a world and the player's aircraft in one situation.
const SITUATIONS = {
  'in cruise on its own navigation': () => {
    const w = world('SCT_LAXF');
    const ac = w.spawnArrival(LAX, { runway: '24R' });
    w.playerSectors = new Set([ac.ownerSectorId]);
    w.advance(5);
    return { w, ac };
  },
  'on an arrival, descending via': () => {
    const w = world('SCT_LAXF');
    const ac = w.spawnArrival(LAX, { runway: '24R' });
    w.playerSectors = new Set([ac.ownerSectorId]);
    ac._altTarget = ac.altFt = 17000;
    give(w, ac, [{ kind: 'descendVia' }]);
    w.advance(10);
    assert.ok(ac.vsFpm < 0, 'descending via before the instruction');
    return { w, ac };
  },
  'cleared for the ILS, not yet established': () => {
    const w = world('SCT_LAXF');
    const ac = onFinal(w, 16, 3, { hdgDeg: norm360(R24R.hdgTrue + 30), altFt: 4000 });
    ac._hdgTarget = ac.hdgDeg;
    give(w, ac, [{ kind: 'altitude', feet: 4000 }, { kind: 'approach', runway: '24R', type: 'ILS' }]);
    w.advance(5);
    assert.equal(ac.approachRunway, '24R');
    assert.equal(ac._loc, false);
    return { w, ac };
  },
  'established on the localizer': () => {
    const w = world('SCT_LAXF');
    return { w, ac: established(w, 12) };
  },
  'on the glide path below 2,000 ft': () => {
    const w = world('SCT_LAXF');
    const ac = established(w, 5);
    assert.ok(ac.altFt < 2000);
    return { w, ac };
  },
  'departure on its procedure': () => {
    const w = world('SCT_LAXD');
    const ac = w.spawnDeparture(LAX, { runway: '25R' });
    w.startTaxiOut(ac);
    w.finishTaxiNow(ac);
    for (let t = 0; t < 600 && (ac.phase !== '' || ac._pendingRoute || ac.altFt < 4000); t++) w.step(0.5);
    assert.equal(ac._mode, 'route', 'on its procedure before the instruction');
    w.transfer(ac, 'SCT_LAXD', 'accepted');
    return { w, ac };
  },
};

// Instructions as functions of the aircraft: [name, items, expected true heading or null].
function instructions(w, ac) {
  const mv = magvarFor(w, ac);
  const off = Math.round(norm360(ac.hdgDeg - mv + 90)) || 360;
  // Two thousand below, or up to 3,000 for one already low.
  const feet = ac.altFt > 5000 ? Math.round((ac.altFt - 2000) / 100) * 100 : 3000;
  return [
    ['a heading', [{ kind: 'heading', degrees: off }], norm360(off + mv), null],
    ['a turn by degrees', [{ kind: 'headingOffset', degrees: 30, turn: 'left' }], norm360(ac.hdgDeg - 30), null],
    ['present heading', [{ kind: 'presentHeading' }], ac.hdgDeg, null],
    ['an altitude', [{ kind: 'altitude', feet }], ac._loc ? ac.hdgDeg : null, feet],
    ['a heading and an altitude', [{ kind: 'heading', degrees: off }, { kind: 'altitude', feet }], norm360(off + mv), feet],
  ];
}

test('a vector or an altitude is flown in every situation; an approach it replaces is cancelled and said so', () => {
  for (const [where, make] of Object.entries(SITUATIONS)) {
    const { w: probe, ac: sample } = make();
    for (const [what, items, hdg, feet] of instructions(probe, sample)) {
      const name = `${what}, ${where}`;
      const { w, ac } = make();
      const hadApproach = !!ac.approachRunway;
      const from = ac.altFt;
      const r = give(w, ac, items);
      assert.ok(r.controller && r.pilot, name);
      assert.equal(/approach clearance cancelled/.test(r.controller) && /approach clearance cancelled/.test(r.pilot), hadApproach,
        `${name}: ${r.controller} / ${r.pilot}`);
      // The level it holds: the one given, or the one it was on or still heading for.
      const level = feet ?? ac.assignedAltFt;
      let lowest = ac.altFt;
      for (let t = 0; t < 120; t++) {
        w.step(0.5);
        lowest = Math.min(lowest, ac.altFt);
      }
      assert.equal(ac.phase, '', `${name}: still flying`);
      if (hdg !== null) {
        assert.ok(Math.abs(angleDiff(ac.hdgDeg, hdg)) < 5, `${name}: heading ${ac.hdgDeg}, assigned ${hdg}`);
        assert.ok(Math.abs(angleDiff(ac.assignedHdgDeg, hdg)) < 0.5 && ac.assignedHdgDeg > 0, `${name}: shows ${ac.assignedHdgDeg}`);
      }
      if (level) {
        // Down to the level and no further; told to climb, never down first.
        assert.ok(lowest >= Math.min(level, from) - 100, `${name}: went down to ${Math.round(lowest)}, given ${level}`);
        assert.equal(ac.assignedAltFt, level, name);
        const settled = Math.abs(ac.altFt - level) <= 100;
        assert.ok(settled || Math.sign(ac.vsFpm) === Math.sign(level - ac.altFt), `${name}: at ${Math.round(ac.altFt)} for ${level}`);
      } else if (hadApproach) {
        assert.ok(ac.assignedAltFt > 0, `${name}: given a level to hold`);
      }
      if (hadApproach) {
        assert.deepEqual([ac.phaseLabel, ac.approachRunway], ['', ''], name);
        // Still the player's wherever the vector takes it.
        for (const id of ['LAX_TWR', 'SCT_LAXD', 'ZLA_W']) w.playerSectors.add(id);
        w.advance(120);
        assert.equal(ac._loc, false, `${name}: not back on the localizer`);
      }
    }
  }
});

test('an approach clearance given with the vector or the altitude still captures and lands', () => {
  const rows = [
    // name, start (nm out, nm left, heading off the course, altitude), items
    ['an intercept heading with the clearance', [16, 3, 90, 4000], [{ kind: 'heading', degrees: Math.round(norm360(R24R.hdgTrue + 30 - 12)) }, { kind: 'approach', runway: '24R' }]],
    ['the clearance first, then the intercept heading', [16, 3, 90, 4000], [{ kind: 'approach', runway: '24R' }, { kind: 'headingOffset', degrees: 60, turn: 'left' }]],
    ['maintain 3,000 until established', [16, 2, 30, 5000], [{ kind: 'altitude', feet: 3000 }, { kind: 'approach', runway: '24R' }]],
  ];
  for (const [name, [nm, left, off, alt], items] of rows) {
    const w = world('SCT_LAXF');
    const ac = onFinal(w, nm, left, { hdgDeg: norm360(R24R.hdgTrue + off), altFt: alt });
    ac._hdgTarget = ac.hdgDeg;
    const r = give(w, ac, items);
    assert.doesNotMatch(r.pilot, /cancelled/, name);
    let lowestBefore = ac.altFt;
    for (let t = 0; t < 1200 && !ac._loc; t++) {
      w.step(0.5);
      lowestBefore = Math.min(lowestBefore, ac.altFt);
    }
    assert.equal(ac.phaseLabel, 'ILS 24R', `${name}: established`);
    if (ac.assignedAltFt) assert.ok(lowestBefore >= ac.assignedAltFt - 100, `${name}: held ${ac.assignedAltFt} until established`);
    let landed = false;
    for (let t = 0; t < 1200 && !landed; t++) {
      w.step(0.5);
      landed = w.events.some((e) => e.type === 'landed');
      w.events.length = 0;
    }
    assert.ok(landed, `${name}: landed`);
  }
});

test('what leaves an approach clearance alone, and what takes an aircraft off the localizer', () => {
  // A speed keeps the aircraft on the approach.
  let w = world('SCT_LAXF');
  let ac = established(w, 12);
  let r = give(w, ac, [{ kind: 'speed', knots: 180 }]);
  assert.doesNotMatch(r.pilot, /cancelled/);
  w.advance(30);
  assert.equal(ac.phaseLabel, 'ILS 24R');

  // Direct to a fix off the final: it leaves the localizer for the fix, and picks the final up
  // again only once the fix is behind it.
  w = world('SCT_LAXF');
  ac = established(w, 14);
  r = give(w, ac, [{ kind: 'direct', fix: 'SLI' }]);
  assert.match(r.controller, /proceed direct SLI/);
  w.advance(60);
  assert.deepEqual([ac._loc, ac.phaseLabel, ac.approachRunway], [false, '', '24R'], 'off the localizer, still cleared');
  const to = ac._route[ac._routeIdx];
  assert.equal(to.name, 'SLI');
  assert.ok(Math.abs(angleDiff(ac.hdgDeg, bearingDeg(ac.lat, ac.lon, to.lat, to.lon))) < 5, 'flying to the fix');
});

// Up off the runway and climbing out, still short of joining its procedure.
function justAirborne(w) {
  const ac = w.spawnDeparture(LAX, { runway: '25R' });
  w.startTaxiOut(ac);
  w.finishTaxiNow(ac);
  for (let t = 0; t < 600 && ac.phase !== ''; t++) w.step(0.5);
  assert.equal(ac._pendingRoute, true);
  return ac;
}

test('an assigned heading is held: the player\'s aircraft is never put back on its route or cleared by the computer', () => {
  const w = world('none');
  const dep = justAirborne(w);
  w.playerSectors = new Set(['LAX_TWR', 'SCT_LAXF', 'SCT_LAXD', 'SCT_BUR', 'ZLA_W']);
  dep.ownerSectorId = 'LAX_TWR';
  // A vector due north (magnetic 348 at Los Angeles) is assigned as 360, never as "none".
  give(w, dep, [{ kind: 'heading', degrees: 348 }]);
  assert.equal(dep.assignedHdgDeg, 360);
  // An arrival the player vectors away from everything, with no approach.
  const arr = onFinal(w, 10, 0, { callsign: 'ARR2', altFt: 6000, _mode: 'route', _route: [] });
  give(w, arr, [{ kind: 'heading', degrees: 90 }, { kind: 'altitude', feet: 7000 }]);
  w.advance(300);
  assert.ok(w.playerSectors.has(dep.ownerSectorId) && w.playerSectors.has(arr.ownerSectorId), `still the player's: ${dep.ownerSectorId} ${arr.ownerSectorId}`);
  assert.ok(Math.abs(angleDiff(dep.hdgDeg, 0)) < 1, `departure held north past its procedure's turn: ${dep.hdgDeg}`);
  assert.equal(dep._mode, 'heading');
  assert.ok(Math.abs(angleDiff(arr.hdgDeg, 102)) < 1, `arrival held its vector: ${arr.hdgDeg}`);
  assert.deepEqual([arr._app, arr.altFt, arr.assignedHdgDeg], [null, 7000, 102]);
});

test('a vectored aircraft handed to a computer controller is brought back: arrivals to land, departures onto their route', () => {
  const w = world('SCT_LAXF');
  const arr = onFinal(w, 20, 0, { altFt: 5000 });
  give(w, arr, [{ kind: 'heading', degrees: 340 }]);
  w.advance(60);
  w.transfer(arr, 'ZLA_W', 'contact');
  let landed = false;
  for (let t = 0; t < 4 * 3600 && !landed; t++) {
    w.step(0.5);
    landed = w.events.some((e) => e.type === 'landed' && e.ac === arr);
    w.events.length = 0;
  }
  assert.ok(landed, 'landed');

  const w2 = world('SCT_LAXD');
  const dep = justAirborne(w2);
  for (let t = 0; t < 600 && dep._pendingRoute; t++) w2.step(0.5);
  w2.transfer(dep, 'SCT_LAXD', 'accepted');
  give(w2, dep, [{ kind: 'heading', degrees: 180 }]);
  w2.advance(60);
  w2.transfer(dep, 'ZLA_W', 'contact');
  w2.advance(10);
  assert.equal(dep._mode, 'route');
  assert.equal(dep.assignedHdgDeg, 0);
});

test('a hold at a fix is flown there, not past it, until the next clearance', () => {
  const w = world('SCT_LAXF');
  w.playerSectors.add('ZLA_W');
  const ac = onFinal(w, 30, 0, { altFt: 7000, iasKts: 220 });
  const r = give(w, ac, [{ kind: 'hold', fix: 'SLI' }]);
  assert.match(r.controller, /hold at SLI/);
  const fix = [33.783, -118.054];
  let reached = false;
  let farthestAfter = 0;
  for (let t = 0; t < 2400; t++) {
    w.step(0.5);
    const d = Math.hypot((ac.lat - fix[0]) * 60, (ac.lon - fix[1]) * 60 * Math.cos(fix[0] * Math.PI / 180));
    if (d < 1) reached = true;
    if (reached) farthestAfter = Math.max(farthestAfter, d);
  }
  assert.ok(reached, 'got to the fix');
  assert.ok(farthestAfter < 7, `stayed near it: ${farthestAfter.toFixed(1)} nm`);
  assert.equal(ac._mode, 'hold');
  give(w, ac, [{ kind: 'approach', runway: '24R' }]);
  w.advance(10);
  assert.notEqual(ac._mode, 'hold', 'the approach clearance takes it out of the hold');
});

test('own navigation after a vector off the final heads back for the final, and a new clearance lands it', () => {
  const w = world('SCT_LAXF');
  for (const id of ['SCT_LAXD', 'ZLA_W']) w.playerSectors.add(id);
  const ac = established(w, 14);
  give(w, ac, [{ kind: 'headingOffset', degrees: 90, turn: 'right' }, { kind: 'altitude', feet: 5000 }]);
  w.advance(90);
  const r = give(w, ac, [{ kind: 'resumeOwnNav' }]);
  assert.match(r.controller, /resume own navigation/);
  assert.equal(ac.assignedHdgDeg, 0);
  w.advance(60);
  const to = ac._route[ac._routeIdx];
  assert.ok(to && /^QA/.test(to.name), `heading for a final fix: ${to && to.name}`);
  assert.ok(Math.abs(angleDiff(ac.hdgDeg, bearingDeg(ac.lat, ac.lon, to.lat, to.lon))) < 5, 'and flying to it');
  assert.equal(ac.altFt, 5000, 'at the level it was given');
  give(w, ac, [{ kind: 'approach', runway: '24R' }]);
  let landed = false;
  for (let t = 0; t < 2400 && !landed; t++) {
    w.step(0.5);
    landed = w.events.some((e) => e.type === 'landed');
    w.events.length = 0;
  }
  assert.ok(landed, 'landed');
});

test('the runway an arrival is told to expect is the one it heads for on its own navigation', () => {
  const w = world('SCT_LAXF');
  const ac = onFinal(w, 14, 4, { altFt: 5000, _mode: 'route', _route: [] });
  const r = give(w, ac, [{ kind: 'expectApproach', runway: '25L', type: 'ILS' }, { kind: 'resumeOwnNav' }]);
  assert.match(r.controller, /expect ILS runway 25L approach/);
  assert.equal(ac.staRunway, '25L');
  const names = ac._route.slice(ac._routeIdx).map((p) => p.name);
  assert.ok(names.length && names.every((n) => /^QE/.test(n)), `the 25L final fixes: ${names}`);
});

test('a speed on the final is flown until 5 nm out; inside that it is refused, not read back and ignored', () => {
  const cases = [
    ['12 nm out', 12, 180, true],
    ['8 nm out', 8, 160, true],
    ['4 nm out', 4, 200, false],
    ['2 nm out', 2, 250, false],
  ];
  for (const [name, nm, knots, flown] of cases) {
    const w = world('SCT_LAXF');
    const ac = established(w, nm);
    const r = give(w, ac, [{ kind: 'speed', knots }]);
    if (!flown) {
      assert.match(r.error || '', /inside 5 miles on final/, name);
      assert.equal(ac.assignedKts, 0, `${name}: nothing assigned`);
      continue;
    }
    assert.equal(r.error, undefined, name);
    w.advance(20);
    assert.ok(Math.abs(ac.iasKts - knots) < 1, `${name}: flies ${knots}, at ${ac.iasKts}`);
  }
});

test('descend via is for an arrival on its procedure and climb via for a departure on its; the other is refused', () => {
  const w = world('SCT_LAXF');
  const arrival = onFinal(w, 20, 3, { procedureLabel: 'HUULL2', altFt: 5000 });
  const departure = justAirborne(w);
  const cases = [
    ['arrival, descend via', arrival, 'descendVia', ''],
    ['arrival, climb via', arrival, 'climbVia', "ARR1 isn't on a departure."],
    ['departure, climb via', departure, 'climbVia', ''],
    ['departure, descend via', departure, 'descendVia', `${departure.callsign} isn't on an arrival.`],
  ];
  for (const [name, ac, kind, error] of cases) {
    const r = applyInstruction(w, ac, [{ kind, callsign: ac.callsign }], { dryRun: true });
    assert.equal(r.error || '', error, name);
  }
  // What the refusal spares: an arrival told to climb via would have gone back up.
  give(w, arrival, [{ kind: 'climbVia' }]);
  w.advance(30);
  assert.ok(arrival.altFt <= 5000, `the arrival stays down, at ${Math.round(arrival.altFt)}`);
});
