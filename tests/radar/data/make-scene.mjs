// Writes scene.json: the stand-in core's map and a moment of its traffic seen from the
// LA final approach seat (aircraft, trails, alerts, seat marks, focus ring).
// Run from the repository root: node tests/radar/data/make-scene.mjs
import { writeFileSync } from 'node:fs';
import { makeCore } from '../../../sim/src/core.js';

const n = { t: 0, posts: [] };
n.now = () => n.t;
n.post = (s) => n.posts.push(s);
n.progress = () => {};
const { core, pump, mirror } = makeCore(n);
const ids = ['SCT_LAXF'];
core.startLocal(60, 'real', '');
for (let i = 0; i < 200; i++) { n.t += 4; pump(); }
core.sendLocal(core.hello('Mac', ''));
core.sendLocal(JSON.stringify({ claim: { sectorId: ids[0] } }));

const trails = {};
let sampledAt = 0;
for (let i = 0; i < 24000; i++) {
  n.t += 50;
  pump();
  if (n.t - sampledAt >= 1900) {
    sampledAt = n.t;
    const next = {};
    for (const a of mirror.aircraft) {
      if (a.phase) continue;
      next[a.id] = [...(trails[a.id] ?? []), [a.lat, a.lon]].slice(-6);
    }
    for (const k of Object.keys(trails)) delete trails[k];
    Object.assign(trails, next);
  }
}
const sectorState = n.posts.filter((p) => p.startsWith('{"sectorState"')).at(-1);
const positions = (JSON.parse(sectorState).sectorState.positions ?? [])
  .map((p) => ({ id: p.id, label: p.label, freq: p.freq, sectorIds: p.sectorIds }));
const scene = {
  map: JSON.parse(core.mapData()),
  mySectors: ids,
  aircraft: mirror.aircraft,
  trails,
  alerts: JSON.parse(core.alerts(JSON.stringify(ids))),
  seatMarks: JSON.parse(core.seatMarks(JSON.stringify(ids), JSON.stringify(positions))),
  focusRing: JSON.parse(core.focusRing(JSON.stringify(ids))),
};
writeFileSync(new URL('./scene.json', import.meta.url), JSON.stringify(scene));
console.log(`${scene.aircraft.length} aircraft, ${Object.keys(trails).length} trails`);
