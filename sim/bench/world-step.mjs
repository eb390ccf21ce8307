// World step and alerts with 300 aircraft. Run: npm run bench (figures only; no pass/fail).
import { World } from '../src/world.js';
import { dataset } from '../src/dataset.js';
import { alerts } from '../src/scope.js';

const w = new World({ seed: 11, startMinuteOfDay: 720, generate: false });
const apts = dataset().airports;
let i = 0;
while (w.aircraft.length < 300) {
  const a = apts[i++ % apts.length];
  if (i % 3 === 0) {
    const ac = w.spawnDeparture(a);
    if (ac) { w.startPushback(ac); }
  } else w.spawnArrival(a);
  if (i > 5000) break;
}
w.generate = true;
// Let the mix of phases settle, and keep the count near 300 by topping up.
w.advance(120);
function topUp() {
  let k = 0;
  while (w.aircraft.length < 300 && k++ < 1000) w.spawnArrival(apts[k % apts.length]);
}
topUp();

function time(label, n, fn) {
  for (let k = 0; k < Math.min(50, n); k++) fn();
  const t0 = process.hrtime.bigint();
  for (let k = 0; k < n; k++) fn();
  const ms = Number(process.hrtime.bigint() - t0) / 1e6 / n;
  console.log(`${label}: ${ms.toFixed(3)} ms per call (${w.aircraft.length} aircraft)`);
  return ms;
}

// Steps are timed in batches; replacing aircraft that landed or left happens between batches.
let stepTotal = 0;
let steps = 0;
let minCount = Infinity;
for (let b = 0; b < 40; b++) {
  topUp();
  const t0 = process.hrtime.bigint();
  for (let k = 0; k < 50; k++) { w.step(0.5); w.events.length = 0; }
  stepTotal += Number(process.hrtime.bigint() - t0) / 1e6;
  steps += 50;
  minCount = Math.min(minCount, w.aircraft.length);
}
const stepMs = stepTotal / steps;
console.log(`world step (0.5 s): ${stepMs.toFixed(3)} ms per step (${minCount}-300 aircraft)`);
topUp();
const snap = w.snapshot().aircraft;
const ids = JSON.stringify(dataset().sectors.map((s) => s.id));
const alertsMs = time('alerts (all sectors mine)', 500, () => alerts(snap, ids));
const snapMs = time('snapshot', 500, () => JSON.stringify(w.snapshot()));
console.log(JSON.stringify({ aircraft: w.aircraft.length, stepMs, alertsMs, snapMs }));
