// Shared fixtures for the simulation tests.
import { SimServer } from '../src/server.js';

// A server on a fake wall clock with one connected client whose messages are collected.
export function session(opts = {}) {
  const server = new SimServer({ seed: 3, warmupMin: 0, startMinuteOfDay: 600, epochMs: () => 1765000000000, ...opts });
  const out = [];
  const client = server.connect((m) => out.push(m));
  let wall = 0;
  const s = {
    server, client, out,
    get wall() { return wall; },
    send(msg) { server.receive(client, msg); },
    hello(token = '') { server.receive(client, { hello: { client: 'Mac', token, protocolVersion: 1 } }); },
    // Hello, claim, and a second claim that ends the relief: the position is the player's now.
    seated(positionId) { s.hello(); s.send({ claim: { sectorId: positionId } }); s.send({ claim: { sectorId: positionId } }); },
    // Advance wall time in 25 ms ticks (as the engine does).
    run(ms) { const end = wall + ms; while (wall < end) { wall += 25; server.tick(wall); } },
    take(key) { const r = out.filter((m) => key in m).map((m) => m[key]); return r; },
    last(key) { const r = s.take(key); return r[r.length - 1]; },
    clear() { out.length = 0; },
  };
  return s;
}

// A seated player in a still world: no traffic but what the test places. `live` false leaves the
// seat in its relief (claimed once).
export function quietSeat(positionId, { live = true } = {}) {
  const s = session({ warmupMin: 0 });
  s.hello();
  s.send({ claim: { sectorId: positionId } });
  if (live) s.send({ claim: { sectorId: positionId } });
  const w = emptySky(s);
  s.clear();
  return { s, w };
}

// The session's world without traffic, none to come but what the test places.
export function emptySky(s) {
  const w = s.server.world;
  w.generate = false;
  for (const a of w.aircraft) a._remove = true;
  w.step(0.5);
  return w;
}
