import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeCore } from '../src/core.js';
import { encodeFrame } from '../src/framing.js';
import { airport, runway } from '../src/dataset.js';
import { movePoint } from '../src/geo.js';

function fakeNative() {
  const n = { t: 0, posts: [], progressed: [] };
  n.now = () => n.t;
  n.post = (s) => n.posts.push(s);
  n.progress = (d, total) => n.progressed.push([d, total]);
  return n;
}

test('the core posts only between startLocal and stopLocal, and decodeServer feeds the mirror without posting', () => {
  const n = fakeNative();
  const { core, pump, mirror } = makeCore(n);
  for (let i = 0; i < 10; i++) { n.t += 4; pump(); }
  assert.equal(n.posts.length, 0, 'silent before startLocal');
  // A socket endpoint: frames pass through decodeServer.
  const snap = { snapshot: { worldTimeSec: 5, aircraft: [{ callsign: 'AAL1', phase: '', lat: 33.9, lon: -118.2, altFt: 5000, hdgDeg: 90, iasKts: 200, ownerSectorId: 'SCT_LAXF' }], airports: [] } };
  const text = core.decodeServer(encodeFrame(JSON.stringify(snap)));
  assert.equal(text, JSON.stringify(snap));
  assert.equal(mirror.aircraft.length, 1);
  assert.equal(n.posts.length, 0);
  assert.equal(JSON.parse(core.parseCommand('l180', 'AAL1', 'KLAX')).commands[0].callsign, 'AAL1');
  // In-process: warm-up reports progress, the hello starts the conversation.
  assert.equal(core.startLocal(2, 'light', ''), undefined);
  for (let i = 0; i < 5; i++) { n.t += 4; pump(); }
  assert.deepEqual(n.progressed.at(-1), [2, 2]);
  core.sendLocal(core.hello('Mac', ''));
  assert.deepEqual(n.posts.slice(0, 3).map((p) => Object.keys(JSON.parse(p))[0]), ['hello', 'sectorState', 'seat']);
  for (let i = 0; i < 100; i++) { n.t += 4; pump(); }
  assert.ok(n.posts.some((p) => p.startsWith('{"snapshot"')));
  assert.equal(JSON.parse(n.posts[0]).hello.trafficLevel, 'light');
  core.stopLocal();
  const count = n.posts.length;
  for (let i = 0; i < 100; i++) { n.t += 4; pump(); }
  core.sendLocal('{"claim":{"sectorId":"SCT_LAXF"}}');
  assert.equal(n.posts.length, count, 'silent after stopLocal');
});

test('every answer is a string or nothing, never an object', () => {
  const { core } = makeCore(fakeNative());
  const calls = [
    ['mapData'], ['catalog'], ['missions'], ['ratings'], ['trafficLevels'], ['scheduleAirports'], ['scheduleBaseline', 'KLAX'],
    ['briefing', '["SCT_LAXF"]', false], ['briefing', 'not json', false], ['alerts', '["SCT_LAXF"]'], ['focusRing', '[]'],
    ['seatMarks', '[]', '[]'], ['surfaceMap', 'KBUR'], ['surfaceFrame', 'KSAN', 6, ''], ['charts', '["KLAX"]'],
    ['overlays', '["KLAX:star:ANJLL4","KLAX:approach:24R","bogus"]'], ['towerFinal', 'LAX_TWR'], ['relief', '{"mine":[],"fields":["KLAX"]}'],
    ['spokenText', 'AAL1960 descend and maintain 5000'], ['hello', 'Mac', ''],
  ];
  for (const [m, ...args] of calls) {
    const r = core[m](...args);
    assert.equal(typeof r, 'string', m);
    JSON.parse(m === 'spokenText' ? '""' : r);
  }
  assert.equal(core.focusRing('[]'), 'null');
  assert.equal(core.scheduleBaseline('KXXX'), undefined);
  assert.equal(core.surfaceMap('KXXX'), undefined);
  assert.equal(core.encodeClient('not json'), undefined);
  assert.equal(core.decodeServer('%%%'), undefined);
  const overlays = JSON.parse(core.overlays('["KLAX:approach:24R"]'));
  assert.equal(overlays[0].lines[0].length, 3, 'two final fixes and the threshold');
});

test('the catalogue, map and positions agree on ids', () => {
  const { core } = makeCore(fakeNative());
  const cat = JSON.parse(core.catalog());
  const map = JSON.parse(core.mapData());
  const facilities = new Set(cat.facilities.map((f) => f.id));
  for (const s of map.sectors) {
    const facts = cat.sectors[s.id];
    assert.ok(facts, s.id);
    assert.ok(['ground', 'tower', 'approach', 'center'].includes(facts.cat));
    assert.ok(facilities.has(facts.facility), `${s.id} is in a lobby group`);
  }
  assert.ok(cat.sectors[cat.featured]);
  // Every ground and tower seat (one per sector) has its place in the lobby, the main tower
  // before the second.
  for (const kind of ['ground', 'tower']) {
    const listed = cat.priority[kind];
    for (const s of map.sectors.filter((m) => cat.sectors[m.id].cat === kind)) assert.ok(listed.includes(s.id), `${s.id} has a place`);
    assert.equal(new Set(listed).size, listed.length);
  }
  assert.ok(cat.priority.tower.indexOf('LAS_TWR') < cat.priority.tower.indexOf('LAS_TWR_W'));
  assert.equal(cat.facilities.find((f) => f.id === 'SCT').areas.length, 2);
  for (const icao of ['KLAX', 'KBUR', 'KSAN', 'KLAS']) assert.ok(map.airports.some((a) => a.icao === icao));
  // Displaced thresholds are moved along the runway from its end.
  const r06r = map.runways.find((r) => r.icao === 'KLAX' && r.ident === '06R');
  assert.ok(r06r.threshold[1] > -118.4349976);
});

test('dock and surface dock answers follow the aircraft', () => {
  const { core, mirror } = makeCore(fakeNative());
  mirror.seat = { sectorIds: ['SCT_LAXF'] };
  mirror.aircraft = [
    { callsign: 'AAL1960', type: 'A321', phase: '', lat: 33.97, lon: -118.1, altFt: 9000, vsFpm: 0, destination: 'KLAX', origin: 'KDFW', handoffState: 'offered', handoffTo: 'SCT_LAXF', handoffDue: false, approachRunway: '', procedureLabel: 'ANJLL4' },
    { callsign: 'UAL512', type: 'B739', phase: 'taxi', phaseLabel: 'Holding short 24L', lat: 33.95, lon: -118.40, altFt: 125, origin: 'KLAX', destination: 'KSFO', runway: '24L', releaseState: '', stopReason: '', ownerSectorId: 'LAX_TWR', handoffState: '', nextSectorId: 'LAX_TWR' },
  ];
  const d = JSON.parse(core.dock('AAL1960', JSON.stringify({ waiting: 'arrival', handoff: null, offered: true, staged: [{ kind: 'altitude', feet: 5000 }, { kind: 'heading', degrees: 270, turn: 'left' }], next: null, coach: [] })));
  assert.equal(d.inbound, true);
  assert.match(d.spokenCallsign, /American/);
  assert.deepEqual(d.chips, ['5,000', 'L270']);
  assert.ok(d.approaches.some((a) => a.runway === '24R' && a.type === 'ILS'));
  assert.equal(d.moves[0].kind, 'radarContact');
  assert.ok(d.moves.some((m) => m.kind === 'approach' && m.item.runway === '24R'));
  assert.match(d.spoken, /descend and maintain 5,000/);
  assert.equal(core.dock('NOBODY', '{}'), undefined);
  const line = JSON.parse(core.surfaceDock('UAL512', 'KLAX', JSON.stringify({ kind: 'tower', staged: [], releaseNeeded: true })));
  const ids = line.items.map((i) => (i.slot ? 'slot:' + i.slot : i.cmd));
  assert.deepEqual(ids, ['slot:release', 'luaw', 'cto'], 'no hand-off from the runway: the tower hands it off airborne');
  // Where a hand-off can go: a ground seat's departure to the tower, a tower's landed arrival to ground.
  const slots = (cs, kind) => JSON.parse(core.surfaceDock(cs, 'KLAX', JSON.stringify({ kind, staged: [], releaseNeeded: false }))).items
    .filter((i) => i.slot === 'handoff').length;
  mirror.aircraft.push({ callsign: 'DAL9', type: 'A321', phase: 'landed', lat: 33.95, lon: -118.40, altFt: 125, origin: 'KSFO', destination: 'KLAX', runway: '24R', ownerSectorId: 'LAX_TWR', handoffState: '', nextSectorId: 'LAX_GND' });
  assert.deepEqual([slots('UAL512', 'ground'), slots('UAL512', 'tower'), slots('DAL9', 'tower'), slots('DAL9', 'ground')], [1, 0, 1, 0]);
  // Every pressed item's command reads as a command.
  for (const it of line.items.filter((i) => i.cmd)) assert.equal(JSON.parse(core.parseCommand(it.cmd, 'UAL512', 'KSFO')).ok, true, it.cmd);
});

test('the final-approach picture reads landing clearances from the snapshots on a socket endpoint', () => {
  const { core } = makeCore(fakeNative());
  const feed = (msg) => core.decodeServer(encodeFrame(JSON.stringify(msg)));
  feed({ seat: { sectorIds: ['LAX_TWR'], reliefUntilSec: 0, vfrTraffic: true } });
  const ac = (callsign, phaseLabel, ownerSectorId) => ({ callsign, phase: '', lat: 33.96, lon: -118.3, altFt: 2000, destination: 'KLAX', approachRunway: '24R', phaseLabel, ownerSectorId });
  feed({ snapshot: { worldTimeSec: 1, airports: [], aircraft: [
    ac('MINE1', 'ILS 24R', 'LAX_TWR'), ac('MINE2', 'ILS 24R, cleared to land', 'LAX_TWR'), ac('THEM1', 'ILS 24R', 'SCT_LAXF'),
  ] } });
  const cleared = Object.fromEntries(JSON.parse(core.towerFinal('KLAX')).traffic.map((t) => [t.callsign, t.clearedToLand]));
  assert.deepEqual(cleared, { MINE1: false, MINE2: true, THEM1: true });
});

test('the final-approach picture of the local engine counts an arrival cleared only once it is on the final', () => {
  const n = fakeNative();
  const local = makeCore(n);
  const { core, pump } = local;
  core.startLocal(0, 'light', '');
  core.sendLocal(core.hello('Mac', ''));
  core.sendLocal(JSON.stringify({ localControl: { resetSession: { startMinuteOfDay: 720, prewarmMinutes: 0 } } }));
  core.sendLocal(JSON.stringify({ claim: { sectorId: 'LAS_TWR' } }));
  core.sendLocal(JSON.stringify({ claim: { sectorId: 'LAS_TWR' } }));
  const w = local.server.world;
  w.generate = false;
  for (const a of w.aircraft) a._remove = true;
  const r = runway('KLAS', '26L');
  const elev = airport('KLAS').elevFt;
  const arrival = (callsign, out, altFt, iasKts) => {
    const [lat, lon] = movePoint(r.threshold[0], r.threshold[1], r.hdgTrue + 180, out);
    const ac = w.newAircraft({ callsign, type: 'B738', lat, lon, hdgDeg: r.hdgTrue, altFt, iasKts, origin: 'KDEN', destination: 'KLAS', _arrival: true, _field: 'KLAS', _mode: 'heading', _plannedRunway: '26L' });
    Object.assign(ac, { _hdgTarget: r.hdgTrue, _altTarget: altFt, _spdTarget: iasKts, ownerSectorId: 'L30' });
    w.clearApproach(ac, '26L');
    return ac;
  };
  arrival('FINAL1', 5, elev + 5 * 318, 170);
  // Past the threshold on its way round to the downwind: cleared for the approach, not on the final.
  const round = arrival('ROUND1', -0.5, 8000, 250);
  round.hdgDeg = r.hdgTrue + 180;
  round._hdgTarget = round.hdgDeg;
  for (let i = 0; i < 300; i++) { n.t += 4; pump(); }
  const cleared = Object.fromEntries(JSON.parse(core.towerFinal('KLAS')).traffic.map((t) => [t.callsign, t.clearedToLand]));
  assert.deepEqual(cleared, { FINAL1: true, ROUND1: false });
  core.stopLocal();
});

test('charts come in the three listed kinds, each with its colour, and their overlays say the same kind', () => {
  const { core } = makeCore(fakeNative());
  const list = JSON.parse(core.charts('["KLAX"]'));
  const kinds = new Set(list.charts.map((c) => c.kind));
  assert.deepEqual([...kinds].sort(), ['APP', 'SID', 'STAR']);
  for (const k of kinds) assert.match(list.colors[k], /^#[0-9A-F]{6}$/i, k);
  const ids = ['STAR', 'SID', 'APP'].map((k) => list.charts.find((c) => c.kind === k).id);
  const overlays = JSON.parse(core.overlays(JSON.stringify(ids)));
  assert.deepEqual(overlays.map((o) => o.kind), ['STAR', 'SID', 'APP']);
  assert.deepEqual(overlays.map((o) => o.color), ['STAR', 'SID', 'APP'].map((k) => list.colors[k]));
});
