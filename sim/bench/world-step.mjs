// World step and alerts with 300 aircraft. Run: npm run bench (figures only; no pass/fail).
// Timed in batches; the median and the best batch are shown, so a busy machine shows as a gap
// between the two rather than as a slow simulation.
import { World } from '../src/world.js';
import { dataset } from '../src/dataset.js';
import { alerts } from '../src/scope.js';

const w = new World({ seed: 11, startMinuteOfDay: 720, generate: false });
const apts = dataset().airports;
let i = 0;
while (w.aircraft.length < 300 && i < 5000) {
  const a = apts[i++ % apts.length];
  if (i % 3 === 0) {
    const ac = w.spawnDeparture(a);
    if (ac) w.startPushback(ac);
  } else w.spawnArrival(a);
}
w.generate = true;
w.advance(120);
function topUp() {
  let k = 0;
  while (w.aircraft.length < 300 && k++ < 1000) w.spawnArrival(apts[k % apts.length]);
}

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

// Runs `batches` batches of `per` calls (with `between` untimed before each) and reports ms per call.
function bench(label, batches, per, fn, between = () => {}) {
  const times = [];
  for (let b = 0; b < batches; b++) {
    between();
    const t0 = nowMs();
    for (let k = 0; k < per; k++) fn();
    times.push((nowMs() - t0) / per);
  }
  times.sort((x, y) => x - y);
  const median = times[Math.floor(times.length / 2)];
  console.log(`${label}: median ${median.toFixed(3)} ms, best ${times[0].toFixed(3)} ms (${w.aircraft.length} aircraft)`);
  return { median, best: times[0] };
}

const step = bench('world step (0.5 s)', 40, 50, () => { w.step(0.5); w.events.length = 0; }, topUp);
topUp();
const snap = w.snapshot().aircraft;
const ids = JSON.stringify(dataset().sectors.map((s) => s.id));
const alert = bench('alerts (every sector the player\'s)', 20, 25, () => alerts(snap, ids));
const snapshot = bench('snapshot JSON', 20, 25, () => JSON.stringify(w.snapshot()));
console.log(JSON.stringify({ aircraft: w.aircraft.length, step, alerts: alert, snapshot }));
