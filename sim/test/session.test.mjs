import { test } from 'node:test';
import assert from 'node:assert/strict';
import { session } from './helpers.mjs';
import { RELIEF_SEC } from '../src/server.js';

test('the hello is answered with hello, sectorState and an empty seat; frames before it are ignored', () => {
  const s = session({ warmupMin: 5 });
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  assert.equal(s.out.length, 0, 'nothing before the hello');
  s.hello();
  assert.deepEqual(s.out.map((m) => Object.keys(m)[0]), ['hello', 'sectorState', 'seat', 'prewarm']);
  const h = s.out[0].hello;
  assert.equal(h.serverMode, 'local');
  assert.equal(h.trafficLevel, 'real');
  assert.equal(h.snapshotHz, 4);
  const st = s.out[1].sectorState;
  assert.ok(st.positions.length >= 12);
  for (const p of st.positions) assert.ok(p.sectorIds.every((id) => st.sectors.some((x) => x.id === id)));
  assert.deepEqual(s.out[2].seat.sectorIds, []);
  s.run(200);
  assert.deepEqual(s.last('prewarm'), { doneMin: 5, totalMin: 5 });
  s.clear();
  s.run(1000);
  const snaps = s.take('snapshot');
  assert.ok(snaps.length >= 3 && snaps.length <= 5, `about 4 snapshots a second, got ${snaps.length}`);
  assert.ok(snaps.at(-1).aircraft.length > 0, 'traffic exists');
});

test('resetSession warms up with prewarm messages that end with done equal to total, then snapshots resume', () => {
  const s = session();
  s.hello();
  s.clear();
  s.send({ localControl: { resetSession: { startMinuteOfDay: 480, prewarmMinutes: 6 } } });
  s.run(2000);
  const kinds = s.out.map((m) => Object.keys(m)[0]);
  assert.equal(kinds[0], 'hello');
  assert.equal(kinds[1], 'seat');
  const pre = s.take('prewarm');
  assert.ok(pre.length >= 2);
  assert.ok(pre.every((p) => p.totalMin === 6));
  assert.deepEqual(pre.at(-1), { doneMin: 6, totalMin: 6 });
  for (let i = 1; i < pre.length; i++) assert.ok(pre[i].doneMin >= pre[i - 1].doneMin);
  const lastPrewarm = kinds.lastIndexOf('prewarm');
  assert.ok(!kinds.slice(0, lastPrewarm).includes('snapshot'), 'no snapshot while warming');
  assert.ok(kinds.slice(lastPrewarm).includes('snapshot'), 'snapshots after the warm-up');
  // The hello's start minute is the requested minute less the warm-up.
  assert.equal(s.take('hello')[0].startMinuteOfDay, 474);
  assert.ok(s.last('snapshot').worldTimeSec >= 360);
});

test('claim gives a seat with a 90 s relief; a second claim ends the relief; release ends the shift with a score', () => {
  const s = session();
  s.hello();
  s.run(500);
  s.clear();
  const t0 = s.server.world.timeSec;
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  const seat = s.last('seat');
  assert.deepEqual(seat.sectorIds, ['SCT_LAXF']);
  assert.equal(seat.reliefUntilSec, t0 + RELIEF_SEC);
  assert.equal(seat.error, undefined);
  const posDuring = s.last('sectorState').positions.find((p) => p.id === 'SCT_LAXF');
  assert.equal(posDuring.workedBy, 'computer', 'the relieved worker is shown during the relief');
  // Instructions are refused during the relief.
  s.send({ command: { seq: 1, json: JSON.stringify([{ kind: 'altitude', feet: 5000, callsign: 'NOPE1' }]) } });
  assert.equal(s.last('commandResult').ok, false);
  s.run(2000);
  s.clear();
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  const again = s.last('seat');
  assert.deepEqual(again.sectorIds, ['SCT_LAXF']);
  assert.equal(again.reliefUntilSec, s.server.world.timeSec, 'relief ends now');
  assert.equal(s.last('sectorState').positions.find((p) => p.id === 'SCT_LAXF').workedBy, 'human');
  s.clear();
  s.send({ release: { sectorId: 'SCT_LAXF' } });
  assert.deepEqual(s.out.map((m) => Object.keys(m)[0]).slice(0, 2), ['seat', 'notice']);
  assert.deepEqual(s.out[0].seat.sectorIds, []);
  assert.equal(s.out[1].notice.kind, 'score_sync');
  const b = JSON.parse(s.out[1].notice.text).breakdown;
  assert.equal(b.positionId, 'SCT_LAXF');
  assert.equal(b.role, 'atc');
  assert.equal(typeof b.counts.handoffsOnTime, 'number');
});

test('claims that are refused say why and hold no seat', () => {
  const cases = [
    ['unknown position', {}, '', 'NOWHERE', /no position/i],
    ['online without an account', { mode: 'online' }, '', 'SCT_LAXF', /sign in required/i],
  ];
  for (const [name, opts, token, id, re] of cases) {
    const s = session(opts);
    s.hello(token);
    s.send({ claim: { sectorId: id } });
    const seat = s.last('seat');
    assert.match(seat.error || '', re, name);
    assert.deepEqual(seat.sectorIds, [], name);
  }
  const online = session({ mode: 'online' });
  online.hello('account-token');
  online.send({ claim: { sectorId: 'SCT_LAXF' } });
  assert.deepEqual(online.last('seat').sectorIds, ['SCT_LAXF']);
  assert.equal(online.take('hello')[0].serverMode, 'online');
  // A second controller can't take a position someone works.
  const other = [];
  const c2 = online.server.connect((m) => other.push(m));
  online.server.receive(c2, { hello: { client: 'Mac', token: 't2' } });
  online.server.receive(c2, { claim: { sectorId: 'SCT_LAXF' } });
  assert.match(other.filter((m) => m.seat).at(-1).seat.error, /Another controller/);
});

test('speed 0 freezes world time; other speeds scale it', () => {
  const s = session();
  s.hello();
  s.run(1000);
  const cases = [[0, 0], [1, 2], [4, 8]];
  for (const [speed, expected] of cases) {
    s.send({ localControl: { setSpeed: speed } });
    assert.equal(s.last('hello').simSpeed, speed);
    const before = s.server.world.timeSec;
    const acBefore = JSON.stringify(s.server.world.aircraft.map((a) => [a.lat, a.lon]));
    s.run(2000);
    assert.equal(s.server.world.timeSec - before, expected, `speed ${speed}`);
    if (speed === 0) {
      assert.equal(JSON.stringify(s.server.world.aircraft.map((a) => [a.lat, a.lon])), acBefore, 'nothing moves while paused');
      assert.equal(s.last('snapshot').worldTimeSec, before, 'snapshots keep coming with the frozen time');
    }
  }
});

test('a host that ticks only when the tick says something is due keeps the same world, snapshots and sector states', () => {
  // One server ticked every 4 ms, the other woken only when its last tick said; both at every speed.
  const steady = session();
  const due = session();
  for (const x of [steady, due]) { x.hello(); x.send({ claim: { sectorId: 'SCT_LAXF' } }); }
  let steadyWall = 0, dueWall = 0, dueTicks = 0, next = 0;
  const runBoth = (ms) => {
    const end = steadyWall + ms;
    while (steadyWall < end) { steadyWall += 4; steady.server.tick(steadyWall); }
    while (dueWall + next <= end) {
      dueWall += next;
      next = due.server.tick(dueWall);
      dueTicks++;
      assert.ok(Number.isFinite(next) && next >= 0, `due in ${next} ms`);
    }
  };
  for (const speed of [1, 0, 8]) {
    for (const x of [steady, due]) x.send({ localControl: { setSpeed: speed } });
    next = 0; // a host ticks again right after a message
    const ticksBefore = dueTicks;
    runBoth(20000);
    // Within one step: the two hosts' clocks cross a step's boundary a tick apart at most.
    assert.ok(Math.abs(due.server.world.timeSec - steady.server.world.timeSec) <= 0.5, `world time at speed ${speed}: ${due.server.world.timeSec} vs ${steady.server.world.timeSec}`);
    assert.ok(dueTicks - ticksBefore < 20 * (4 + 2 * Math.max(1, speed)) + 5, `${dueTicks - ticksBefore} ticks at speed ${speed}`);
  }
  assert.deepEqual(due.last('snapshot').aircraft.map((a) => a.callsign), steady.last('snapshot').aircraft.map((a) => a.callsign));
  // Snapshots keep their rate (4 ms ticks round each period up to 252 ms).
  const snaps = (x) => x.take('snapshot').length;
  assert.ok(snaps(due) >= snaps(steady) && snaps(due) <= snaps(steady) * 1.02 + 2, `${snaps(due)} vs ${snaps(steady)}`);
  assert.deepEqual(due.last('sectorState'), steady.last('sectorState'));
  assert.ok(due.take('sectorState').length >= 60 / 5, 'a sector state at least every 5 s');
});

test('while warming up the tick asks to come back soon; a world that will not step waits for its snapshot', () => {
  const s = session({ warmupMin: 3 });
  s.hello();
  assert.ok(s.server.tick(4) <= 4, 'warm-up goes a minute a tick');
  s.run(100);
  assert.equal(s.server.isWarming, false);
  s.send({ localControl: { setSpeed: 0 } });
  const wall = s.wall + 4;
  const next = s.server.tick(wall);
  assert.ok(next > 0 && next <= 250, `${next}`);
});

test('traffic level and custom schedule are echoed and change future traffic', () => {
  const s = session();
  s.hello();
  s.send({ localControl: { setTrafficLevel: 'light' } });
  assert.equal(s.last('hello').trafficLevel, 'light');
  s.send({ localControl: { setTrafficLevel: 'bogus' } });
  assert.equal(s.last('hello').trafficLevel, 'bogus', 'an unknown level is echoed (flown as real)');
  s.send({ localControl: { setTrafficLevel: 'light' } });
  const sched = { id: 'sched-1', name: 'Quiet LAX', airport: 'KLAX', hourly: Array(24).fill(0), arrivalShare: 0.5, mix: {}, scale: 1 };
  s.send({ localControl: { setCustomSchedule: JSON.stringify(sched) } });
  assert.equal(s.last('hello').customScheduleId, 'sched-1');
  s.send({ localControl: { resetSession: { startMinuteOfDay: 720, prewarmMinutes: 20 } } });
  s.run(3000);
  const lax = s.server.world.aircraft.filter((a) => a.origin === 'KLAX' || a.destination === 'KLAX');
  assert.equal(lax.length, 0, 'an empty LAX schedule makes no LAX traffic');
  assert.ok(s.server.world.aircraft.length > 0, 'other fields keep their traffic');
  s.send({ localControl: { setCustomSchedule: '' } });
  assert.equal(s.last('hello').customScheduleId, '');
  // A schedule we can't fly is still echoed, or the program would keep sending it.
  s.send({ localControl: { setCustomSchedule: JSON.stringify({ id: 'odd', name: 'x' }) } });
  assert.equal(s.last('hello').customScheduleId, 'odd');
  assert.equal(s.server.world.customSchedule, null);
});

test('a dropped connection that claims again gets its seat back without a new relief', () => {
  const s = session();
  s.seated('SCT_LAXF');
  s.run(3000);
  const seat = s.last('seat');
  s.server.disconnect(s.client);
  s.run(2000);
  assert.ok(s.server.world.playerSectors.has('SCT_LAXF'), 'held for the reconnect');
  const out = [];
  const c2 = s.server.connect((m) => out.push(m));
  s.server.receive(c2, { hello: { client: 'Mac', token: '' } });
  s.server.receive(c2, { claim: { sectorId: 'SCT_LAXF' } });
  const back = out.filter((m) => m.seat).at(-1).seat;
  assert.deepEqual(back.sectorIds, ['SCT_LAXF']);
  assert.equal(back.reliefUntilSec, seat.reliefUntilSec, 'the old relief, long over');
  // Without a reconnect the seat is given up after two minutes.
  s.server.disconnect(c2);
  const c3 = s.server.connect(() => {});
  s.server.receive(c3, { hello: { client: 'Mac', token: '' } });
  s.run(135000);
  assert.equal(s.server.world.playerSectors.has('SCT_LAXF'), false);
});

test('an engine started after one that died seats a reclaim of a live position at once, a relief one with a new relief', () => {
  // The seats the first engine wrote down, shared with the one that replaces it.
  let written = [];
  const seats = { load: () => written, save: (records) => { written = records; } };
  const first = session({ seats });
  first.seated('SCT_LAXF');
  first.hello();
  first.send({ claim: { sectorId: 'SCT_SAN' } });
  assert.deepEqual(written.map((r) => [r.positionId, r.live]), [['SCT_SAN', false]], 'a new claim replaces the held seat');
  first.send({ claim: { sectorId: 'SCT_SAN' } });
  assert.deepEqual(written.map((r) => [r.positionId, r.live]), [['SCT_SAN', true]]);

  // The first engine is killed: nothing of it runs, only what it wrote down.
  const second = session({ seats });
  second.hello();
  second.run(500);
  second.clear();
  second.send({ claim: { sectorId: 'SCT_SAN' } });
  const seat = second.last('seat');
  assert.deepEqual(seat.sectorIds, second.server.holderOf('SCT_SAN').seat.sectorIds);
  assert.ok(seat.reliefUntilSec <= second.server.world.timeSec, 'no relief window');
  assert.equal(second.server.holderOf('SCT_SAN').seat.live, true);
  const mine = second.server.world.aircraft.filter((a) => seat.sectorIds.includes(a.ownerSectorId));
  assert.ok(mine.every((a) => a.inheritedBy === ''), 'the traffic is the player\'s, not a relieved controller\'s');

  // A record of a seat still in its relief, another token's, or an old one: a claim as ever.
  for (const record of [
    { positionId: 'SCT_SAN', live: false, token: '', atMs: 1765000000000 },
    { positionId: 'SCT_SAN', live: true, token: 'someone', atMs: 1765000000000 },
    { positionId: 'SCT_SAN', live: true, token: '', atMs: 1765000000000 - 10 * 60 * 1000 },
  ]) {
    written = [record];
    const third = session({ seats });
    third.hello();
    third.run(500);
    const t0 = third.server.world.timeSec;
    third.send({ claim: { sectorId: 'SCT_SAN' } });
    assert.equal(third.last('seat').reliefUntilSec, t0 + RELIEF_SEC, JSON.stringify(record));
  }

  // A clean stop forgets the seats: the next engine gives a relief again.
  second.server.forgetSeats();
  assert.deepEqual(written, []);
});

test('an engine started after one that died resumes its day at the minute and speed it had', () => {
  const minuteOf = (srv) => Math.floor((srv.world.startMinuteOfDay + srv.world.timeSec / 60) % 1440);
  const at = 1765000000000;
  for (const [name, ageMs, speed, resumed] of [
    ['just now, at 4x', 20 * 1000, 4, true],
    ['paused', 60 * 1000, 0, true],
    ['at 8x, four minutes ago', 4 * 60 * 1000, 8, true],
    ['ten minutes ago: a new day', 10 * 60 * 1000, 4, false],
  ]) {
    let written = null;
    const clock = { load: () => written, save: (r) => { written = r; } };
    const first = session({ clock, warmupMin: 15, epochMs: () => at });
    first.hello();
    first.send({ localControl: { resetSession: { startMinuteOfDay: 420, prewarmMinutes: 15 } } });
    first.send({ localControl: { setSpeed: speed } });
    first.run(3000);
    if (speed > 0) assert.ok(first.server.world.timeSec > 15 * 60, name);
    const minute = minuteOf(first.server);
    assert.equal(written.simSpeed, speed, name);

    // The first engine is killed; the next one starts from what it wrote down.
    const second = session({ clock, warmupMin: 15, epochMs: () => at + ageMs });
    second.hello();
    second.run(500);
    const hello = second.take('hello').at(-1);
    if (!resumed) {
      assert.equal(hello.simSpeed, 1, name);
      assert.notEqual(hello.startMinuteOfDay, first.server.world.startMinuteOfDay, name);
      continue;
    }
    assert.equal(second.server.isWarming, false, name);
    // The same clock: the day's start and the time it had, so what was said before stays earlier.
    assert.equal(hello.startMinuteOfDay, first.server.world.startMinuteOfDay, name);
    assert.equal(hello.simSpeed, speed, name);
    assert.ok(minuteOf(second.server) - minute >= 0 && minuteOf(second.server) - minute <= 1, `${name}: ${minuteOf(second.server)} after ${minute}`);
    assert.ok(second.last('snapshot').aircraft.length > 0, `${name}: warmed up again, with traffic`);
  }
});

test('a clean stop forgets the day, and a mission\'s world is never written down as it', () => {
  let written = null;
  const clock = { load: () => written, save: (r) => { written = r; } };
  const s = session({ clock, warmupMin: 0 });
  s.hello();
  s.send({ localControl: { setSpeed: 4 } });
  s.run(500);
  const day = written;
  assert.equal(day.startMinuteOfDay, 600);
  assert.equal(day.simSpeed, 4);
  s.send({ localControl: { mission: { action: 'start', missionId: 'approach-turn-descend-clear' } } });
  assert.ok(s.server.mission, 'the mission runs');
  s.run(30000);
  assert.deepEqual(written, day);
  s.server.forgetSeats();
  assert.equal(written, null);
  const next = session({ clock, warmupMin: 0 });
  assert.equal(next.server.simSpeed, 1);
  assert.equal(next.server.world.timeSec, 0);
});

test('a new day forgets the seat an engine that died had: taking the position there starts a relief', () => {
  const seats = { load: () => [{ positionId: 'SCT_LAXF', live: true, token: '', atMs: 1765000000000 }], save: () => {} };
  const s = session({ seats });
  s.hello();
  s.run(500);
  s.send({ localControl: { resetSession: { startMinuteOfDay: 720, prewarmMinutes: 15 } } });
  while (s.server.isWarming) s.run(25);
  s.run(2000);
  const t0 = s.server.world.timeSec;
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  assert.equal(s.last('seat').reliefUntilSec, t0 + RELIEF_SEC);
  assert.equal(s.server.holderOf('SCT_LAXF').seat.live, false);
});

test('during the relief the relieved controller is heard: aircraft sent on with their readbacks, and aircraft calling in', () => {
  const s = session({ warmupMin: 30 });
  s.hello();
  s.run(3000);
  s.clear();
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  s.run(85000);
  const tx = s.take('transmission');
  assert.ok(tx.every((t) => t.sectorId === 'SCT_LAXF'), 'only the watched frequency');
  const contact = tx.find((t) => t.speaker === 'controller' && / contact /.test(t.text));
  assert.ok(contact, JSON.stringify(tx));
  const readback = tx.find((t) => t.speaker === 'pilot' && t.callsign === contact.callsign);
  assert.ok(readback && readback.text.startsWith('Over to '), 'the pilot reads the frequency back');
  // Once the relief is over the player answers for the frequency: the computer says nothing more.
  s.send({ claim: { sectorId: 'SCT_LAXF' } });
  s.clear();
  s.run(60000);
  assert.ok(!s.take('transmission').some((t) => t.speaker === 'controller'), 'no controller lines after the relief');
});

test('an aircraft entering a sector in its relief calls in', () => {
  const s = session({ warmupMin: 30 });
  s.hello();
  s.run(3000);
  s.clear();
  s.send({ claim: { sectorId: 'ZLA_W' } });
  s.run(85000);
  const calls = s.take('transmission').filter((t) => t.speaker === 'pilot' && t.text.startsWith('Los Angeles Center'));
  assert.ok(calls.length > 0);
  const ac = s.last('snapshot').aircraft.find((a) => a.callsign === calls[0].callsign);
  assert.ok(!ac || ac.handoffState !== 'offered', 'taken by the relieved controller, not offered to the player');
});

test('the moment the position becomes the player\'s, the client sees which aircraft the relieved controller still finishes', () => {
  // Ended by a second claim, and by the relief running out: either way the newest snapshot the
  // client holds must agree with what an instruction is checked against.
  for (const end of ['claim', 'timeout']) {
    const s = session({ warmupMin: 20 });
    s.hello();
    s.run(30000);
    s.send({ claim: { sectorId: 'SCT_LAXF' } });
    s.run(1000);
    const seat = () => s.server.holderOf('SCT_LAXF').seat;
    if (end === 'claim') s.send({ claim: { sectorId: 'SCT_LAXF' } });
    else while (!seat().live) s.run(25);
    assert.equal(seat().live, true, end);
    const finishing = s.server.world.aircraft.filter((a) => a.inheritedBy).map((a) => a.callsign).sort();
    assert.ok(finishing.length > 0, `${end}: traffic in the sector when the position was taken`);
    const shown = s.last('snapshot').aircraft.filter((a) => a.inheritedBy).map((a) => a.callsign).sort();
    assert.deepEqual(shown, finishing, end);

    s.send({ command: { seq: 1, json: JSON.stringify([{ kind: 'altitude', callsign: finishing[0], altFt: 6000 }]) } });
    assert.match(s.last('commandResult').reason, /controller you relieved/, `${end}: the refusal the client could foresee`);
  }
});
