// End to end: the engine process started the way the program starts it (13 variables, no PATH).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';
import WebSocket from 'ws';
import { frameBytes, frameText } from '../src/framing.js';

const script = join(dirname(fileURLToPath(import.meta.url)), '..', 'engine', 'sim-server.mjs');

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Started once it listens (or has exited): a port found free can be taken by another test before the
// engine binds it, and then the engine is started again on another.
async function startEngine(mode = 'local', warmup = '3', extra = {}) {
  for (let attempt = 0; ; ++attempt) {
    const e = await spawnEngine(mode, warmup, extra);
    const outcome = await Promise.race([
      e.exited.then(() => 'exited'),
      new Promise((resolve) => {
        const check = setInterval(() => {
          if (/listening on /.test(e.log())) { clearInterval(check); resolve('listening'); }
        }, 20);
        e.exited.then(() => clearInterval(check));
        setTimeout(() => { clearInterval(check); resolve('slow'); }, 30000);
      }),
    ]);
    if (outcome === 'exited' && /EADDRINUSE/.test(e.log()) && attempt < 5) continue;
    return e;
  }
}

async function spawnEngine(mode, warmup, extra) {
  const port = await freePort();
  const dir = mkdtempSync(join(tmpdir(), 'qf-engine-'));
  const env = {
    HOME: dir, TMPDIR: dir, NODE_ENV: 'production', SIM_MODE: mode, SIM_WARMUP_MIN: warmup, SIM_TRAFFIC_LEVEL: 'normal',
    SIM_CUSTOM_SCHEDULE: '', SIM_PORT: String(port), SIM_HOST: '127.0.0.1', SIM_DATA_DIR: dir, SIM_PACKS_DIR: dir,
    SIM_ROUTES_DIR: dir, SIM_STATIC_DIR: '',
  };
  assert.equal(Object.keys(env).length, 13);
  // The key goes down standard input, as the program hands it over.
  const key = randomBytes(32).toString('hex');
  const proc = spawn(process.execPath, [script], { cwd: dir, env: { ...env, ...extra }, stdio: ['pipe', 'pipe', 'pipe'] });
  proc.stdin.end(`${key}\n`);
  let log = '';
  proc.stdout.on('data', (d) => { log += d; });
  proc.stderr.on('data', (d) => { log += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return { port, proc, exited, log: () => log, key, dir };
}

// Polls the health check as the program does; answers its body once it says 200.
async function waitHealthy(port) {
  const start = Date.now();
  for (;;) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/api/health`, { signal: AbortSignal.timeout(500) });
      if (res.status === 200) return await res.json();
    } catch { /* not listening yet */ }
    if (Date.now() - start > 30000) throw new Error('engine never became healthy');
    await new Promise((r) => setTimeout(r, 150));
  }
}

// A client that collects decoded server messages and can wait for one that matches.
// `key` goes in the address as the program puts it there; `headers` are sent with the upgrade.
function client(port, key = '', headers = {}) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/${key ? `?key=${key}` : ''}`, { headers });
  const msgs = [];
  const waiters = [];
  ws.on('message', (data, isBinary) => {
    assert.ok(isBinary, 'the engine sends binary frames only');
    const text = frameText(new Uint8Array(data));
    assert.notEqual(text, null, 'every frame decodes');
    const m = JSON.parse(text);
    msgs.push(m);
    for (const w of [...waiters]) if (w.pred(m)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(m); }
  });
  return {
    ws, msgs,
    open: () => new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); }),
    send: (obj) => ws.send(frameBytes(JSON.stringify(obj)), { binary: true }),
    // Generous: warm-up on a loaded CI machine can take several seconds before the first snapshot.
    wait(pred, ms = 30000) {
      const found = msgs.find(pred);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('timed out waiting for a message')), ms);
        const w = { pred, resolve: (m) => { clearTimeout(timer); resolve(m); } };
        waiters.push(w);
      });
    },
  };
}

// A busy day at Los Angeles, so the short warm-up always leaves traffic whatever the hour.
const BUSY_LAX = JSON.stringify({
  id: 'busy-lax', name: 'Busy LAX', airport: 'KLAX', hourly: Array(24).fill(60), arrivalShare: 0.5, mix: {}, scale: 1,
});

test('the engine answers health at once, pongs, says hello and streams sector state and snapshots', async () => {
  const e = await startEngine('local', '3', { SIM_CUSTOM_SCHEDULE: BUSY_LAX });
  try {
    await waitHealthy(e.port);
    const c = client(e.port, e.key);
    await c.open();
    const pong = new Promise((resolve) => c.ws.once('pong', resolve));
    c.ws.ping(Buffer.from('are you there'));
    assert.equal((await pong).toString(), 'are you there');
    c.ws.send('{"hello":{}}'); // a text frame is not a message
    c.send({ hello: { client: 'Mac', token: '', protocolVersion: 1 } });
    const hello = await c.wait((m) => m.hello);
    assert.equal(hello.hello.serverMode, 'local');
    assert.equal(hello.hello.trafficLevel, 'normal');
    const st = await c.wait((m) => m.sectorState);
    assert.ok(st.sectorState.positions.some((p) => p.id === 'SCT_LAXF'));
    await c.wait((m) => m.seat);
    const snap = await c.wait((m) => m.snapshot && m.snapshot.aircraft.length > 0);
    const ac = snap.snapshot.aircraft[0];
    for (const k of ['id', 'callsign', 'lat', 'lon', 'altFt', 'hdgDeg', 'ownerSectorId', 'phase', 'handoffState', 'inheritedBy', 'stopReason', 'crossRunway']) {
      assert.ok(k in ac, `snapshot aircraft has ${k}`);
    }
    assert.equal(Object.keys(ac).length, 41);
    c.send({ claim: { sectorId: 'SCT_LAXF' } });
    const seat = await c.wait((m) => m.seat && m.seat.sectorIds.length);
    assert.ok(seat.seat.reliefUntilSec > 0);
    c.ws.close();
  } finally {
    const t = Date.now();
    e.proc.kill('SIGTERM');
    const how = await e.exited;
    assert.ok(Date.now() - t < 4000, 'SIGTERM ends it within the program\'s grace period');
    assert.ok(how.code === 0 || how.signal === 'SIGTERM', e.log());
  }
});

// What an upgrade to the engine is answered: the HTTP status of a refusal, or 101.
function upgradeStatus(port, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}${path}`, { headers });
    ws.once('unexpected-response', (req, res) => { resolve(res.statusCode); ws.terminate(); });
    ws.once('open', () => { resolve(101); ws.close(); });
    ws.once('error', (e) => { if (!/Unexpected server response/.test(e.message)) reject(e); });
  });
}

test('the local engine obeys only the game that started it: its key, and no web page', async () => {
  const e = await startEngine('local', '1');
  try {
    await waitHealthy(e.port);
    const page = { Origin: 'http://evil.example' };
    for (const [name, path, headers, status] of [
      ['no key', '/', {}, 401],
      ['a wrong key', '/?key=' + 'a'.repeat(64), {}, 401],
      ['the key in another parameter', `/?token=${e.key}`, {}, 401],
      ['the key from a web page', `/?key=${e.key}`, page, 403],
      ['the flight-simulator bridge from a web page', '/ws/xplane', page, 403],
      ['the flight-simulator bridge, which is told nothing', '/ws/xplane', {}, 101],
      ['the game: the key, no Origin', `/?key=${e.key}`, {}, 101],
    ]) {
      assert.equal(await upgradeStatus(e.port, path, headers), status, name);
    }
    // The key's owner drives it; nothing of the refused ones reached the world.
    const c = client(e.port, e.key);
    await c.open();
    c.send({ hello: { client: 'Mac', token: '', protocolVersion: 1 } });
    assert.equal((await c.wait((m) => m.hello)).hello.simSpeed, 1);
    c.send({ localControl: { setSpeed: 4 } });
    await c.wait((m) => m.hello && m.hello.simSpeed === 4);
    c.ws.close();
    assert.ok(!/no key on standard input/.test(e.log()), 'the key came down standard input');
    assert.ok(!e.log().includes(e.key), 'the key is not written to the output');
  } finally {
    e.proc.kill('SIGTERM');
    await e.exited;
  }
});

test('an engine started by hand without a key makes its own and says it', async () => {
  const port = await freePort();
  const dir = mkdtempSync(join(tmpdir(), 'qf-engine-'));
  const proc = spawn(process.execPath, [script], {
    cwd: dir, env: { SIM_MODE: 'local', SIM_PORT: String(port), SIM_HOST: '127.0.0.1', SIM_DATA_DIR: dir, SIM_WARMUP_MIN: '0' }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  proc.stdout.on('data', (d) => { log += d; });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  try {
    await waitHealthy(port);
    const made = /this engine's key is ([0-9a-f]{64})/.exec(log);
    assert.ok(made, log);
    assert.equal(await upgradeStatus(port, '/'), 401);
    assert.equal(await upgradeStatus(port, `/?key=${made[1]}`), 101);
  } finally {
    proc.kill('SIGTERM');
    await exited;
  }
});

test('the health check answers while a long warm-up is still running', async () => {
  const e = await startEngine('local', '120');
  try {
    const health = await waitHealthy(e.port);
    assert.equal(health.warming, true, 'healthy before the warm-up ends');
  } finally {
    e.proc.kill('SIGTERM');
    await e.exited;
  }
});

test('the hosted stand-in seats only a claim whose token its web API issued', async () => {
  const e = await startEngine('online', '0', { SIM_TEST_ACCOUNT: 'tester:s3cret' });
  try {
    await waitHealthy(e.port);
    const login = await fetch(`http://127.0.0.1:${e.port}/api/auth/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ identifier: 'tester', password: 's3cret' }),
    });
    const { token } = await login.json();
    for (const [name, helloToken, seated] of [['no account', '', false], ['a made-up token', 'f00d', false], ['the issued token', token, true]]) {
      const c = client(e.port);
      await c.open();
      c.send({ hello: { client: 'Mac', token: helloToken, protocolVersion: 1 } });
      assert.equal((await c.wait((m) => m.hello)).hello.serverMode, 'online');
      await c.wait((m) => m.seat);
      c.send({ claim: { sectorId: 'SCT_LAXF' } });
      const seat = await c.wait((m) => m.seat && (m.seat.error || m.seat.sectorIds.length));
      if (seated) assert.deepEqual(seat.seat.sectorIds, ['SCT_LAXF'], name);
      else assert.match(seat.seat.error, /sign in required/i, name);
      c.ws.close();
    }
  } finally {
    e.proc.kill('SIGTERM');
    await e.exited;
  }
});

test('the hosted stand-in web API signs in the configured test account only', async () => {
  const e = await startEngine('online', '0', { SIM_TEST_ACCOUNT: 'tester:s3cret' });
  try {
    await waitHealthy(e.port);
    const api = (path, init = {}) => fetch(`http://127.0.0.1:${e.port}${path}`, { ...init, headers: { 'Content-Type': 'application/json', ...(init.headers || {}) } });
    assert.equal((await api('/api/auth/me')).status, 401);
    assert.equal((await api('/api/auth/login', { method: 'POST', body: JSON.stringify({ identifier: 'tester', password: 'wrong' }) })).status, 401);
    assert.equal((await api('/api/auth/email/verify', { method: 'POST', body: JSON.stringify({ email: 'a@b.c', code: '000000' }) })).status, 400, 'no code configured, none accepted');
    const login = await api('/api/auth/login', { method: 'POST', body: JSON.stringify({ identifier: 'tester', password: 's3cret' }) });
    assert.equal(login.status, 200);
    const { token, user } = await login.json();
    assert.equal(user.username, 'tester');
    const me = await (await api('/api/auth/me', { headers: { Authorization: `Bearer ${token}` } })).json();
    assert.equal(me.authenticated, true);
    assert.equal((await api('/api/auth/logout', { method: 'POST', headers: { Authorization: `Bearer ${token}` } })).status, 200);
    const revoked = await api('/api/auth/me', { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(revoked.status, 200, 'a revoked token is a verdict, so the client can expire it');
    assert.deepEqual(await revoked.json(), { authenticated: false });
    const unknown = await api('/api/auth/me', { headers: { Authorization: 'Bearer f00d' } });
    assert.deepEqual([unknown.status, (await unknown.json()).authenticated], [200, false]);
  } finally {
    e.proc.kill('SIGTERM');
    await e.exited;
  }
});

const shift = (id, extra = {}) => ({ id, ended: '2026-12-16T10:00:00Z', positionLabel: 'SoCal Final', durationSec: 600.5, breakdown: { role: 'atc', totalPoints: 3 }, ...extra });
const uuid = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

test('the hosted stand-in mails a code per address, refuses a resend within 30 s and signs in that address', async () => {
  const e = await startEngine('online', '0');
  try {
    await waitHealthy(e.port);
    const post = (path, body) => fetch(`http://127.0.0.1:${e.port}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    assert.equal((await post('/api/auth/email/start', { email: 'Pilot@Example.com', scope: 'other' })).status, 400, 'unknown scope');
    assert.equal((await post('/api/auth/email/start', { email: 'pilot@example.com', scope: 'premium' })).status, 200);
    const again = await post('/api/auth/email/start', { email: 'pilot@example.com' });
    assert.equal(again.status, 429);
    const refused = await again.json();
    assert.ok(Number.isInteger(refused.retryInSec) && refused.retryInSec > 0 && refused.retryInSec <= 30, 'a whole number of seconds');
    assert.equal(typeof refused.error, 'string');
    assert.equal((await post('/api/auth/email/start', { email: 'other@example.com' })).status, 200, 'another address is not held back');
    await new Promise((r) => setTimeout(r, 200));
    const code = e.log().match(/sign-in code for pilot@example\.com: (\d{6})/)[1];
    assert.equal((await post('/api/auth/email/verify', { email: 'other@example.com', code })).status === 200 && code !== e.log().match(/sign-in code for other@example\.com: (\d{6})/)[1], false, "one address's code is not another's");
    const wrong = String((Number(code) + 1) % 1000000).padStart(6, '0');
    assert.equal((await post('/api/auth/email/verify', { email: 'pilot@example.com', code: wrong })).status, 400);
    const ok = await post('/api/auth/email/verify', { email: 'pilot@example.com', code, scope: 'premium' });
    assert.equal(ok.status, 200);
    const session = await ok.json();
    assert.equal(session.user.email, 'pilot@example.com');
    assert.ok(session.token.length > 20);
  } finally {
    e.proc.kill('SIGTERM');
    await e.exited;
  }
});

test('the hosted stand-in takes well-formed career records only, at most 200 a request', async () => {
  const e = await startEngine('online', '0', { SIM_TEST_ACCOUNT: 'tester:s3cret' });
  try {
    await waitHealthy(e.port);
    const api = (path, init = {}) => fetch(`http://127.0.0.1:${e.port}${path}`, { ...init, headers: { 'Content-Type': 'application/json', ...(init.headers || {}) } });
    const { token } = await (await api('/api/auth/login', { method: 'POST', body: JSON.stringify({ identifier: 'tester', password: 's3cret' }) })).json();
    const career = (shifts) => api('/api/profile/career', { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: JSON.stringify({ shifts }) });
    const mixed = await career([shift(uuid(1)), { id: 's2' }, shift(uuid(3), { ended: 'yesterday' }), shift(uuid(4), { breakdown: [] }), null]);
    assert.equal(mixed.status, 200);
    assert.deepEqual((await mixed.json()).accepted, [uuid(1)]);
    const full = await career(Array.from({ length: 200 }, (_, i) => shift(uuid(100 + i))));
    assert.equal((await full.json()).accepted.length, 200);
    assert.equal((await career(Array.from({ length: 201 }, (_, i) => shift(uuid(400 + i))))).status, 400, 'more than 200');
    assert.equal((await api('/api/profile/career', { method: 'POST', body: JSON.stringify({ shifts: [shift(uuid(9))] }) })).status, 401, 'no token');
  } finally {
    e.proc.kill('SIGTERM');
    await e.exited;
  }
});

test('the hosted stand-in serves news from SIM_NEWS_FILE or its sample, and the latest app version', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'qf-news-'));
  const file = join(dir, 'news.json');
  writeFileSync(file, JSON.stringify({ items: [{ id: 'n1', title: 'From the file' }] }));
  const fromFile = await startEngine('online', '0', { SIM_NEWS_FILE: file, SIM_APP_LATEST: '2.5.0' });
  const sample = await startEngine('online', '0');
  try {
    await waitHealthy(fromFile.port);
    await waitHealthy(sample.port);
    const get = (e, path, headers = {}) => fetch(`http://127.0.0.1:${e.port}${path}`, { headers });
    assert.deepEqual(await (await get(fromFile, '/api/news')).json(), { items: [{ id: 'n1', title: 'From the file' }] });
    assert.equal((await get(fromFile, '/api/news', { Authorization: 'Bearer whatever' })).status, 200, 'with a token too');
    const items = (await (await get(sample, '/api/news')).json()).items;
    assert.deepEqual(items.map((i) => i.style), ['popup', 'banner']);
    for (const item of items) assert.match(item.button.url, /^https:\/\//);
    assert.match(items[0].imageUrl, /^https:\/\/127\.0\.0\.1:/, 'an image on a closed loopback port');
    assert.deepEqual((await (await get(fromFile, '/api/updates')).json()).version, '2.5.0');
    const updates = await (await get(sample, '/api/updates')).json();
    assert.equal(updates.version, '0.0.0');
    assert.match(updates.url, /^https:\/\//);
    assert.equal(typeof updates.notes, 'string');
  } finally {
    for (const e of [fromFile, sample]) e.proc.kill('SIGTERM');
    await Promise.all([fromFile.exited, sample.exited]);
  }
});

test('the hosted stand-in sets a daily cap for a live token only, a whole number of at least 0', async () => {
  const e = await startEngine('online', '0', { SIM_TEST_ACCOUNT: 'tester:s3cret' });
  try {
    await waitHealthy(e.port);
    const api = (path, init = {}) => fetch(`http://127.0.0.1:${e.port}${path}`, { ...init, headers: { 'Content-Type': 'application/json', ...(init.headers || {}) } });
    const { token } = await (await api('/api/auth/login', { method: 'POST', body: JSON.stringify({ identifier: 'tester', password: 's3cret' }) })).json();
    const cap = (value, auth = `Bearer ${token}`) => api('/api/premium/cap', { method: 'POST', headers: { Authorization: auth }, body: JSON.stringify({ dailyCapCredits: value }) });
    assert.deepEqual(await (await cap(5000)).json(), { dailyCapCredits: 5000 });
    assert.equal((await cap(0)).status, 200);
    for (const bad of [-1, 2.5, '5000']) assert.equal((await cap(bad)).status, 400, String(bad));
    assert.equal((await cap(5000, 'Bearer nope')).status, 401);
  } finally {
    e.proc.kill('SIGTERM');
    await e.exited;
  }
});
