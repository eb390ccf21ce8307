// The two towers of KLAS sharing the crossing gap: the computer tower's heads-up and roll, the
// player's requests, the "tower_cab" notices, and the dock's cab item.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { session } from './helpers.mjs';
import { dataset, towerFor } from '../src/dataset.js';
import { surfaceDock } from '../src/dock.js';
import { HEADS_UP_SEC, CLAIM_SEC, HOLD_SEC } from '../src/towercab.js';

// A player at `positionId` (relief over) in a world with no traffic but what the test places.
function seatedAt(positionId) {
  const s = session({ warmupMin: 0 });
  s.seated(positionId);
  const w = s.server.world;
  w.generate = false;
  for (const a of w.aircraft) a._remove = true;
  s.run(600);
  s.clear();
  return { s, w };
}

// A KLAS departure at the end of `runway`, as a computer tower leaves it after taxiing.
function atRunway(w, callsign, runway = '01R') {
  const a = w.airportBy.get('KLAS');
  const ac = w.spawnDeparture(a, { runway });
  ac.callsign = callsign;
  w.byCallsign.set(callsign, ac);
  const r = a.runways.find((x) => x.ident === runway);
  ac.lat = r.lat;
  ac.lon = r.lon;
  ac.phase = 'taxi';
  ac._ground = { then: 'runway', path: [], idx: 0, crossings: [] };
  w.taxiDone(ac);
  return ac;
}

const cabs = (s) => s.take('notice').filter((n) => n.kind === 'tower_cab').map((n) => n.text);
const lastCab = (s) => {
  const all = cabs(s);
  return all.length ? JSON.parse(all[all.length - 1] || 'null') : undefined;
};
const cab = (s, payload) => s.send({ coordinate: { seq: 7, json: JSON.stringify({ towerCab: payload }) } });

test('KLAS has a second tower for the 01s; the data agree and LAS_TWR stays', () => {
  const d = dataset();
  for (const id of ['LAS_TWR', 'LAS_TWR_W']) {
    const s = d.sectors.find((x) => x.id === id);
    assert.ok(s, id);
    assert.equal(s.kind, 'tower');
    assert.deepEqual(s.fields, ['KLAS']);
    assert.ok(d.positions.some((p) => p.id === id && p.sectorIds[0] === id));
  }
  assert.equal(towerFor('KLAS', '01R').id, 'LAS_TWR_W');
  assert.equal(towerFor('KLAS', '26L').id, 'LAS_TWR');
  assert.equal(towerFor('KLAS').id, 'LAS_TWR');
  assert.equal(towerFor('KLAX', '24L').id, 'LAX_TWR');
});

test('the computer tower announces its crossing departure, counts down every second, then rolls it', () => {
  const { s, w } = seatedAt('LAS_TWR');
  const ac = atRunway(w, 'VGS101');
  assert.equal(ac.ownerSectorId, 'LAS_TWR_W');
  s.run(1000);
  const first = lastCab(s);
  assert.equal(first.airport, 'KLAS');
  assert.equal(first.mySectorId, 'LAS_TWR');
  assert.equal(first.partnerSectorId, 'LAS_TWR_W');
  assert.deepEqual(first.partnerRunways, ['01L', '01R']);
  assert.equal(first.partnerNextDeparture.callsign, 'VGS101');
  assert.equal(first.reservation.status, 'heads_up');
  assert.equal(first.reservation.sectorId, 'LAS_TWR_W');
  assert.ok(first.reservation.remainingSec <= HEADS_UP_SEC && first.reservation.remainingSec >= HEADS_UP_SEC - 2);
  s.clear();
  s.run(10_000);
  // One notice a second while counting down, and the departure waits at the runway.
  const counts = cabs(s).map((t) => JSON.parse(t).reservation.remainingSec);
  assert.ok(counts.length >= 9 && counts.length <= 11, String(counts));
  assert.deepEqual(counts, [...counts].sort((a, b) => b - a));
  assert.equal(ac.iasKts, 0);
  s.run(HEADS_UP_SEC * 1000);
  assert.ok(ac.iasKts > 0 || ac.phase === '', 'rolls once the countdown ends');
  s.run(60_000);
  assert.equal(ac.phase, '');
  assert.equal(lastCab(s).reservation, undefined);
});

test('the player answers a heads-up: go ahead, take the gap, hold, resume, cancel', () => {
  const cases = [
    ['approve rolls it now', [{ action: 'approve' }], (snap, ac) => {
      assert.equal(snap.reservation.status, 'rolling');
      assert.equal(snap.reservation.remainingSec, 0);
    }, true],
    ['hold for 60 s', [{ action: 'hold_partner' }], (snap, ac) => {
      assert.equal(snap.partnerHeldSec, HOLD_SEC);
      assert.equal(snap.reservation, undefined);
    }, false],
    ['resume after a hold', [{ action: 'hold_partner' }, { action: 'resume_partner' }], (snap) => {
      assert.equal(snap.partnerHeldSec, undefined);
    }, null],
    ['I\'m next: the gap is the player\'s for the runway', [{ action: 'claim' }], (snap) => {
      assert.deepEqual(snap.reservation, { sectorId: 'LAS_TWR', callsign: '', runway: '26L', status: 'claimed', remainingSec: CLAIM_SEC });
    }, false],
    ['a claim named for an aircraft and runway', [{ action: 'claim', callsign: 'AWE5', runway: '26R' }], (snap) => {
      assert.equal(snap.reservation.callsign, 'AWE5');
      assert.equal(snap.reservation.runway, '26R');
    }, false],
    ['cancel gives the gap back', [{ action: 'claim' }, { action: 'cancel' }], (snap) => {
      assert.equal(snap.reservation?.sectorId, 'LAS_TWR_W'); // the partner announces again
    }, null],
  ];
  for (const [name, requests, check, rolls] of cases) {
    const { s, w } = seatedAt('LAS_TWR');
    const ac = atRunway(w, 'VGS101');
    s.run(1000);
    for (const r of requests) cab(s, r);
    const results = s.take('commandResult');
    assert.ok(results.every((r) => r.ok), `${name}: ${JSON.stringify(results)}`);
    s.run(500);
    check(lastCab(s), ac);
    if (rolls !== null) {
      s.run(5000);
      assert.equal(ac.iasKts > 0, rolls, name);
    }
  }
});

test('a hold ends after 60 s and a claim lapses after its time; the partner then announces again', () => {
  const cases = [['hold_partner', HOLD_SEC], ['claim', CLAIM_SEC]];
  for (const [action, sec] of cases) {
    const { s, w } = seatedAt('LAS_TWR');
    const ac = atRunway(w, 'VGS101');
    s.run(1000);
    cab(s, { action });
    s.run((sec - 5) * 1000);
    assert.equal(ac.iasKts, 0, action);
    assert.notEqual(lastCab(s).reservation?.status, 'heads_up', action);
    s.run(8000);
    assert.equal(lastCab(s).reservation.status, 'heads_up', action);
  }
});

test('a claim while the partner rolls waits for its lift-off', () => {
  const { s, w } = seatedAt('LAS_TWR');
  const ac = atRunway(w, 'VGS101');
  s.run(1000);
  cab(s, { action: 'approve' });
  s.run(1000);
  cab(s, { action: 'claim' });
  assert.equal(lastCab(s).reservation.status, 'rolling');
  s.run(60_000);
  assert.equal(ac.phase, '');
  assert.equal(lastCab(s).reservation.sectorId, 'LAS_TWR');
  assert.equal(lastCab(s).reservation.status, 'claimed');
});

test('requests that do not fit are refused with a reason', () => {
  const cases = [
    ['approve with nothing waiting', { action: 'approve' }, /has no crossing departure waiting/],
    ['cancel without a claim', { action: 'cancel' }, /no crossing reservation/],
    ['resume when nothing is held', { action: 'resume_partner' }, /isn't held/],
    ['an unknown action', { action: 'launch' }, /Couldn't read that/],
    ['no action', {}, /Couldn't read that/],
  ];
  for (const [name, payload, reason] of cases) {
    const { s } = seatedAt('LAS_TWR');
    cab(s, payload);
    const r = s.last('commandResult');
    assert.equal(r.ok, false, name);
    assert.match(r.reason, reason, name);
  }
  // Elsewhere there is no tower cab; during the relief nothing is done.
  const { s } = seatedAt('LAX_TWR');
  cab(s, { action: 'claim' });
  assert.match(s.last('commandResult').reason, /no tower cab/);
  const r = session({ warmupMin: 0 });
  r.hello();
  r.send({ claim: { sectorId: 'LAS_TWR' } });
  cab(r, { action: 'hold_partner' });
  assert.match(r.last('commandResult').reason, /relief briefing/);
});

test('notices go to KLAS tower seats only, during the relief too, and "" when the seat leaves', () => {
  const r = session({ warmupMin: 0 });
  r.hello();
  r.send({ claim: { sectorId: 'LAS_TWR' } }); // in the relief
  atRunway(r.server.world, 'VGS101');
  r.run(1500);
  assert.equal(lastCab(r).reservation.status, 'heads_up');
  r.clear();
  r.send({ release: {} });
  assert.deepEqual(cabs(r), ['']);
  r.run(3000);
  assert.deepEqual(cabs(r), ['']);

  const { s } = seatedAt('LAX_TWR');
  s.run(3000);
  assert.deepEqual(cabs(s), []);
});

test('a player\'s own crossing departure takes a free gap when cleared, and waits while the partner holds it', () => {
  const { s, w } = seatedAt('LAS_TWR_W');
  const ac = atRunway(w, 'VGS7');
  assert.equal(ac.ownerSectorId, 'LAS_TWR_W');
  s.run(1000);
  assert.deepEqual(lastCab(s).myNextDeparture, { callsign: 'VGS7', runway: '01R' });
  // The partner (computer) holds the gap for its runway: the cleared departure waits.
  s.server.cab.field('KLAS').res = { sectorId: 'LAS_TWR', callsign: '', runway: '26R', status: 'claimed', untilSec: w.timeSec + 20 };
  ac._cleared = true;
  s.run(5000);
  assert.equal(ac.iasKts, 0);
  s.run(20_000);
  assert.ok(ac.iasKts > 0 || ac.phase === '');
  assert.equal(lastCab(s).reservation?.sectorId ?? 'LAS_TWR_W', 'LAS_TWR_W');
});

test('the dock offers the cab call for a tower\'s own crossing departure only', () => {
  const base = { callsign: 'VGS7', type: 'A320', origin: 'KLAS', destination: 'KLAX', lat: 36.08, lon: -115.16, runway: '01R', phase: 'taxi', phaseLabel: '', ownerSectorId: 'LAS_TWR_W', stopReason: '', handoffState: '' };
  const cases = [
    ['west tower, taxiing to 01R', {}, 'tower', true],
    ['at the runway', { phase: 'takeoff' }, 'tower', false],
    ['airborne', { phase: '' }, 'tower', false],
    ['owned by the east tower', { ownerSectorId: 'LAS_TWR' }, 'tower', false],
    ['a runway that crosses nothing', { runway: '26L' }, 'tower', false],
    ['a ground seat', {}, 'ground', false],
  ];
  for (const [name, fields, kind, expected] of cases) {
    const line = surfaceDock('VGS7', 'KLAS', JSON.stringify({ kind }), { aircraft: [{ ...base, ...fields }] });
    assert.equal(line.items.some((i) => i.slot === 'cab'), expected, name);
  }
});
