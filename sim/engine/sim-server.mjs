// The local engine: the same simulation as the in-process core, behind GET /api/health and a
// WebSocket of binary frames on SIM_HOST:SIM_PORT. Started without PATH, so it spawns nothing.
// SIM_MODE=online makes it a stand-in for the hosted server (claims need an account token).
// In the local mode only the game that started it drives it: see `refusal` below.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { randomBytes, createHash, timingSafeEqual } from 'node:crypto';
import { WebSocketServer } from 'ws';
import { SimServer } from '../src/server.js';
import { frameBytes, frameText } from '../src/framing.js';

const env = process.env;
const mode = env.SIM_MODE === 'online' ? 'online' : 'local';
const host = env.SIM_HOST || '127.0.0.1';
const port = Number(env.SIM_PORT || 0);
const warmupMin = Number.isFinite(Number(env.SIM_WARMUP_MIN)) && env.SIM_WARMUP_MIN !== '' ? Number(env.SIM_WARMUP_MIN) : 15;
const TICK_MS = 25;
const MAX_IDLE_MS = 1000;
const MAX_FRAME = 16 * 1024 * 1024;

function log(...args) {
  console.log(new Date().toISOString(), ...args);
}

// The world is made after the socket listens, so the health check answers from the first moment.
let sim = null;
log(`engine starting: mode ${mode}, warm-up ${warmupMin} min, data ${env.SIM_DATA_DIR || '-'}, routes ${env.SIM_ROUTES_DIR || '-'}`);

// The local mode's key: the first line of our standard input, written there by the game that
// started us (never on the command line or in the environment). Started by hand without one, we
// make our own and print it, so the one who started us can hand it to a game ("engineURL"
// ws://host:port/?key=…). Until it is known the health check says 503: nothing connects early.
let key = null;
const KEY_WAIT_MS = 5000;
function settleKey(text) {
  if (key) return;
  const line = (text || '').split('\n')[0].trim();
  if (line) {
    key = line;
  } else {
    key = randomBytes(32).toString('hex');
    log(`no key on standard input; this engine's key is ${key} (ws://${host}:${port || '<port>'}/?key=${key})`);
  }
}
if (mode === 'local') {
  if (process.stdin.isTTY) {
    settleKey('');
  } else {
    let text = '';
    const done = () => {
      clearTimeout(waitKey);
      settleKey(text);
      process.stdin.removeAllListeners('data');
      process.stdin.destroy();
    };
    const waitKey = setTimeout(done, KEY_WAIT_MS);
    process.stdin.setEncoding('utf8');
    process.stdin.on('data', (d) => {
      text += d;
      if (text.includes('\n') || text.length > 1024) done();
    });
    process.stdin.on('end', done);
    process.stdin.on('error', done);
  }
}

const digest = (text) => createHash('sha256').update(text).digest();
function keyMatches(given) {
  return key !== null && typeof given === 'string' && timingSafeEqual(digest(given), digest(key));
}

// Why a WebSocket upgrade is refused before anything is said, or ''. A browser always names the
// page's origin, and no page may drive this engine (a page can find a loopback port by
// scanning); the game sends no Origin. Every other connection must carry the key, except the
// flight-simulator bridge, which is told nothing and changes nothing.
function refusal(req, url) {
  if (mode !== 'local') return '';
  if (req.headers.origin !== undefined) return '403 Forbidden';
  if (url === '/ws/xplane') return '';
  let given = null;
  try {
    given = new URL(req.url || '/', 'http://engine.invalid').searchParams.get('key');
  } catch { /* no key then */ }
  return keyMatches(given) ? '' : '401 Unauthorized';
}

const server = http.createServer((req, res) => {
  const url = (req.url || '/').split('?')[0];
  if (req.method === 'GET' && url === '/api/health') {
    const ready = mode !== 'local' || key !== null;
    res.writeHead(ready ? 200 : 503, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ ok: ready, mode, warming: !sim || sim.isWarming }));
    return;
  }
  if (mode === 'online' && url.startsWith('/api/')) {
    readBody(req).then((body) => webApi(req.method, url, bearer(req), body, res)).catch(() => send(res, 400, { ok: false, error: 'Bad request.' }));
    return;
  }
  res.writeHead(404, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify({ ok: false, error: 'Not found.' }));
});

function send(res, status, obj) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(obj));
}

function bearer(req) {
  const auth = req.headers.authorization || '';
  return auth.startsWith('Bearer ') ? auth.slice(7) : '';
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > 1 << 20) { reject(new Error('too large')); req.destroy(); return; }
      chunks.push(c);
    });
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      if (!text) return resolve({});
      try { resolve(JSON.parse(text)); } catch (e) { reject(e); }
    });
    req.on('error', reject);
  });
}

// Stand-in web API of the hosted mode, for tests. Tokens it issues are remembered in memory; the
// one test account and its sign-in code come from SIM_TEST_ACCOUNT ("name:password") and
// SIM_TEST_CODE, so nothing here has a built-in credential.
const tokens = new Map();
const testUser = (name, email) => ({ username: name, displayName: 'Test Controller', email, callsign: 'TST' });
function issue(name, email) {
  const token = randomBytes(24).toString('hex');
  tokens.set(token, testUser(name, email));
  return { token, user: tokens.get(token) };
}

// E-mail codes by address: { code, issuedAt }. Without SIM_TEST_CODE each start makes a random
// code, printed on this process's output (the stand-in's mail).
const codes = new Map();
const CODE_LIFE_MS = 10 * 60 * 1000;
const RESEND_MS = 30 * 1000;
const scopeOk = (body) => body.scope === undefined || body.scope === 'premium';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const ISO_DATE = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z$/;
function wellFormedShift(x) {
  return x !== null && typeof x === 'object' && !Array.isArray(x) && typeof x.id === 'string' && UUID.test(x.id)
    && typeof x.ended === 'string' && ISO_DATE.test(x.ended) && typeof x.positionLabel === 'string'
    && typeof x.durationSec === 'number' && Number.isFinite(x.durationSec)
    && x.breakdown !== null && typeof x.breakdown === 'object' && !Array.isArray(x.breakdown);
}

// The news: the file named by SIM_NEWS_FILE, else the sample beside this script, with or
// without a token. A file that cannot be read or parsed answers 500.
function sendNews(res) {
  const file = env.SIM_NEWS_FILE || path.join(path.dirname(new URL(import.meta.url).pathname), 'news-sample.json');
  try {
    return send(res, 200, JSON.parse(fs.readFileSync(file, 'utf8')));
  } catch {
    return send(res, 500, { ok: false, error: 'No news.' });
  }
}

function webApi(method, url, token, body, res) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return send(res, 400, { ok: false, error: 'Bad request.' });
  const user = token ? tokens.get(token) : null;
  if (method === 'GET' && url === '/api/auth/me') {
    if (!token) return send(res, 401, { authenticated: false, error: 'Not signed in.' });
    // An unknown or revoked token is a verdict, not an error: the client drops it.
    return user ? send(res, 200, { authenticated: true, user }) : send(res, 200, { authenticated: false });
  }
  if (method === 'POST' && url === '/api/auth/logout') { tokens.delete(token); return send(res, 200, { ok: true }); }
  if (method === 'POST' && url.startsWith('/api/auth/') && !scopeOk(body)) return send(res, 400, { ok: false, error: 'Unknown scope.' });
  if (method === 'POST' && url === '/api/auth/email/start') {
    if (typeof body.email !== 'string' || !/^[^@\s]+@[^@\s]+$/.test(body.email)) return send(res, 400, { ok: false, error: 'Enter a valid email address.' });
    const address = body.email.toLowerCase();
    const now = Date.now();
    const last = codes.get(address);
    if (last && now - last.issuedAt < RESEND_MS) {
      return send(res, 429, { ok: false, error: 'We just sent you a code. Try again in a moment.', retryInSec: Math.ceil((RESEND_MS - (now - last.issuedAt)) / 1000) });
    }
    const code = env.SIM_TEST_CODE || String(randomBytes(4).readUInt32BE(0) % 1000000).padStart(6, '0');
    codes.set(address, { code, issuedAt: now });
    if (!env.SIM_TEST_CODE) log(`sign-in code for ${address}: ${code}`);
    return send(res, 200, { ok: true });
  }
  if (method === 'POST' && url === '/api/auth/email/verify') {
    const address = typeof body.email === 'string' ? body.email.toLowerCase() : '';
    const issued = codes.get(address);
    if (!issued || Date.now() - issued.issuedAt > CODE_LIFE_MS || body.code !== issued.code) return send(res, 400, { ok: false, error: "That code didn't work." });
    codes.delete(address);
    return send(res, 200, issue(address.split('@')[0], address));
  }
  if (method === 'POST' && url === '/api/auth/login') {
    const [name, password] = (env.SIM_TEST_ACCOUNT || '').split(':');
    if (!name || !password || body.identifier !== name || body.password !== password) return send(res, 401, { ok: false, error: 'Wrong name or password.' });
    return send(res, 200, issue(name, `${name}@example.invalid`));
  }
  if (method === 'GET' && url === '/api/news') return sendNews(res);
  if (method === 'GET' && url === '/api/updates') {
    return send(res, 200, { version: env.SIM_APP_LATEST || '0.0.0', notes: 'Stand-in release notes.', url: 'https://example.invalid/download/' });
  }
  if (!user) return send(res, 401, { ok: false, error: 'Not signed in.' });
  if (method === 'POST' && url === '/api/profile/career') {
    if (!Array.isArray(body.shifts)) return send(res, 400, { ok: false, error: 'No shifts.' });
    if (body.shifts.length > 200) return send(res, 400, { ok: false, error: 'At most 200 shifts at a time.' });
    return send(res, 200, { accepted: body.shifts.filter(wellFormedShift).map((x) => x.id) });
  }
  if (method === 'POST' && url === '/api/premium/cap') {
    const cap = Number.isInteger(body.dailyCapCredits) && body.dailyCapCredits >= 0 ? body.dailyCapCredits : null;
    return cap === null ? send(res, 400, { ok: false, error: 'Bad cap.' }) : send(res, 200, { dailyCapCredits: cap });
  }
  return send(res, 404, { ok: false, error: 'Not found.' });
}

const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME });
server.on('upgrade', (req, socket, head) => {
  const url = (req.url || '/').split('?')[0];
  if (url !== '/' && url !== '' && url !== '/ws/xplane') {
    socket.destroy();
    return;
  }
  const refused = refusal(req, url);
  if (refused) {
    log(`refused a connection from ${req.socket.remoteAddress}: ${refused}`);
    socket.on('error', () => {});
    socket.end(`HTTP/1.1 ${refused}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`, () => socket.destroy());
    return;
  }
  if (!sim) startSim();
  wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req, url));
});

wss.on('connection', (ws, req, url) => {
  if (url === '/ws/xplane') {
    ws.on('message', () => {}); // the flight-simulator bridge is accepted and ignored
    return;
  }
  const client = sim.connect((msg) => {
    if (ws.readyState !== ws.OPEN) return;
    const bytes = frameBytes(JSON.stringify(msg));
    if (bytes) ws.send(bytes, { binary: true });
  });
  log(`client ${client.id} connected from ${req.socket.remoteAddress}`);
  ws.on('message', (data, isBinary) => {
    if (!isBinary) return; // only binary frames carry messages
    const buf = Array.isArray(data) ? Buffer.concat(data) : Buffer.from(data);
    const text = frameText(new Uint8Array(buf.buffer, buf.byteOffset, buf.byteLength));
    if (text === null) return;
    try {
      sim.receive(client, JSON.parse(text));
      tickAfter(0);
    } catch (e) {
      log(`client ${client.id}: message failed: ${e && e.stack ? e.stack : e}`);
    }
  });
  ws.on('close', () => {
    sim.disconnect(client);
    log(`client ${client.id} closed`);
  });
  ws.on('error', (e) => log(`client ${client.id} error: ${e.message}`));
});

// The seats and the world's clock, written down in the data folder: an engine started after this
// one died seats a player who takes their position back as they had it, in the day at the minute
// and speed it had. A clean stop forgets them.
function dataFile(name) {
  if (mode !== 'local' || !env.SIM_DATA_DIR) return null;
  const file = path.join(env.SIM_DATA_DIR, name);
  return {
    load: () => JSON.parse(fs.readFileSync(file, 'utf8')),
    save: (value) => {
      const tmp = file + '.tmp';
      fs.writeFileSync(tmp, JSON.stringify(value));
      fs.renameSync(tmp, file);
    },
  };
}
const seats = dataFile('seats.json');
const clock = dataFile('clock.json');

function startSim() {
  if (sim) return;
  sim = new SimServer({
    mode, warmupMin, tokenValid: (t) => tokens.has(t), trafficLevel: env.SIM_TRAFFIC_LEVEL || undefined, customSchedule: env.SIM_CUSTOM_SCHEDULE || '',
    startMinuteOfDay: 9999, seats, clock,
  });
  log(`world ready: traffic ${sim.trafficLevel}, schedule ${sim.scheduleId() || 'real day'}`);
}

// The world is ticked when its last tick said something is next due (at most TICK_MS apart while
// it has nothing to say), and again right after a client's message.
let timer = null;
let timerAt = Infinity;
function tickAfter(ms) {
  const at = performance.now() + ms;
  if (timer && timerAt <= at) return;
  clearTimeout(timer);
  timerAt = at;
  timer = setTimeout(runTick, ms);
}
function runTick() {
  timer = null;
  timerAt = Infinity;
  let due = TICK_MS;
  if (sim) {
    try {
      const next = sim.tick(performance.now());
      if (Number.isFinite(next)) due = Math.max(0, Math.min(next, MAX_IDLE_MS));
    } catch (e) {
      log(`tick failed: ${e && e.stack ? e.stack : e}`);
    }
  }
  tickAfter(due);
}
tickAfter(TICK_MS);

server.listen(port, host, () => {
  const a = server.address();
  log(`listening on ${a.address}:${a.port} after ${Math.round(process.uptime() * 1000)} ms`);
  setImmediate(startSim);
});
server.on('error', (e) => {
  log(`server error: ${e.message}`);
  process.exit(1);
});

function shutdown(sig) {
  log(`${sig}: shutting down`);
  clearTimeout(timer);
  if (sim) sim.forgetSeats();
  for (const ws of wss.clients) ws.terminate();
  server.close();
  process.exit(0);
}
process.on('SIGTERM', () => shutdown('SIGTERM'));
process.on('SIGINT', () => shutdown('SIGINT'));
