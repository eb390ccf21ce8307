// Bundle entry of atc-core.js: one classic script defining the global `atcCore` and `__atcPump`.
// The clock and the post/progress/log channels come from `__native` (absent parts fall back).
import { makeCore } from '../src/core.js';

const g = globalThis;
const native = {
  now: () => (g.__native && typeof g.__native.now === 'function' ? g.__native.now() : Date.now()),
  post: (t) => { if (g.__native && typeof g.__native.post === 'function') g.__native.post(t); },
  progress: (d, n) => { if (g.__native && typeof g.__native.progress === 'function') g.__native.progress(d, n); },
  log: (t) => { if (g.__native && typeof g.__native.log === 'function') g.__native.log(t); },
};
const made = makeCore(native);
g.atcCore = made.core;
g.__atcPump = made.pump;
