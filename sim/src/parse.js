// Reading typed and spoken instructions into instruction objects.
//
// Exports (pure; answers are plain objects, the core stringifies them):
//   parseCommand(text, callsign, destination, ctx) → {ok, commands, callsign, error}
//   parseVoice(text, contextJSON, ctx)              → {ok, commands, error}
//   wordsToDigits(text) → string                    lower-case text with spoken numbers as digits
//   normRunway(id) → "6L" for "06l"                 runway ident comparison key
// ctx (optional everywhere): { aircraft: [AircraftState] (the world mirror), dataset: {fixes, airports} }.
//
// Short syntax (tokens combine, left to right):
//   l180 / r270 heading with turn · h045 heading · ph present heading · a50 altitude in hundreds
//   (a240 = FL240; values ≥ 1000 are feet) · s210 speed · s0 / rs own speed · d<FIX> direct ·
//   own resume own nav · c24R ILS approach · v24R visual approach · dv descend via · cv climb via ·
//   rc radar contact · ho hand off / contact · surface: push, taxi [rwy], hold, x<rwy>, luaw [rwy],
//   cto [rwy], ctl [rwy], rel (ask departure for a release). An optional leading callsign (case-blind, exact or unique suffix over the
//   mirror) overrides the passed callsign. Headings are magnetic, all numbers integers.

import { TELEPHONY_PHRASES, icaoForTelephony, radioCallsign, PHONETIC } from './speech.js';
import { runwayKey } from './runways.js';

// Kept under this name for callers of the parser; the rule itself lives in runways.js.
export { runwayKey as normRunway };

function fixTable(ctx) {
  const ds = ctx && (ctx.dataset || ctx);
  return (ds && ds.fixes) || {};
}

function airportsOf(ctx) {
  const ds = ctx && (ctx.dataset || ctx);
  return (ds && Array.isArray(ds.airports)) ? ds.airports : [];
}

function lookupFix(name, ctx) {
  const up = String(name).toUpperCase();
  const fixes = fixTable(ctx);
  if (Object.prototype.hasOwnProperty.call(fixes, up)) return up;
  if (airportsOf(ctx).some((a) => a.icao === up)) return up;
  return '';
}

function mirrorAircraft(ctx) {
  return (ctx && Array.isArray(ctx.aircraft)) ? ctx.aircraft : [];
}

// A runway ident checked against the airports the aircraft deals with; answers the dataset's
// spelling, or an error text when a known airport has no such runway.
function resolveRunway(raw, airports, ctx) {
  const key = runwayKey(raw);
  if (!/^\d{1,2}[LRC]?$/.test(key) || +key.replace(/\D/g, '') < 1 || +key.replace(/\D/g, '') > 36) {
    return { error: `"${raw}" isn't a runway.` };
  }
  const known = airportsOf(ctx).filter((a) => airports.includes(a.icao));
  if (!known.length) return { runway: key };
  for (const a of known) {
    const r = (a.runways || []).find((x) => runwayKey(x.ident) === key);
    if (r) return { runway: r.ident };
  }
  return { error: `No runway ${key} at ${known.map((a) => a.icao).join(' or ')}.` };
}

// Where runway idents are checked: approaches and landings at the destination; surface moves
// at the field the aircraft is on (the nearer of origin and destination), else its origin.
function runwayEnv(ctx, ac, destination, extraFields = []) {
  const dest = [destination, ac && ac.destination].filter(Boolean);
  let here = [];
  if (ac && ac.phase && Number.isFinite(+ac.lat) && Number.isFinite(+ac.lon)) {
    const near = airportsOf(ctx)
      .filter((a) => (a.icao === ac.origin || a.icao === ac.destination) && Number.isFinite(+a.lat))
      .map((a) => ({ icao: a.icao, d: Math.hypot(+a.lat - +ac.lat, (+a.lon - +ac.lon) * Math.cos(+ac.lat * Math.PI / 180)) }))
      .sort((x, y) => x.d - y.d)[0];
    if (near) here = [near.icao];
  }
  if (!here.length) here = [ac && ac.origin, ...extraFields, destination].filter(Boolean);
  let at = ac && Number.isFinite(+ac.lat) && Number.isFinite(+ac.lon) && (ac.lat || ac.lon) ? [+ac.lat, +ac.lon] : null;
  if (!at) {
    const field = airportsOf(ctx).find((a) => [...dest, ...extraFields].includes(a.icao) && Number.isFinite(+a.lat));
    if (field) at = [+field.lat, +field.lon];
  }
  return { approach: dest.length ? dest : extraFields, surface: here, ctx, at, runway: ac && ac.runway ? ac.runway : '' };
}

const CALLSIGN_RE = /^[A-Z]{3}\d{1,4}[A-Z]{0,2}$|^N\d{1,5}[A-Z]{0,2}$/;

// Callsign named by a token: exact match over the mirror, else a unique suffix, else a
// well-formed ICAO callsign as typed. '' when the token names no aircraft.
function resolveCallsignToken(token, ctx) {
  const up = token.toUpperCase();
  const all = mirrorAircraft(ctx).map((a) => a.callsign).filter(Boolean);
  const exact = all.find((c) => c.toUpperCase() === up);
  if (exact) return { callsign: exact };
  // One character is too little to name an aircraft: "a" alone is not N784HA.
  const suffix = up.length < 2 ? [] : [...new Set(all.filter((c) => c.toUpperCase().endsWith(up)))];
  if (suffix.length === 1) return { callsign: suffix[0] };
  if (suffix.length > 1) return { ambiguous: suffix };
  if (CALLSIGN_RE.test(up)) return { callsign: up };
  return null;
}

function heading(deg) {
  const d = +deg;
  if (!Number.isInteger(d) || d < 0 || d > 360) return null;
  return d === 0 ? 360 : d;
}

// One short-syntax token (plus an optional argument token) → commands or an error.
// Answers {commands, used} where used counts the tokens consumed.
function readToken(tok, next, env) {
  const t = tok.toLowerCase();
  const one = (c) => ({ commands: [c], used: 1 });
  let m;
  switch (t) {
    case 'ph': return one({ kind: 'presentHeading' });
    case 'own': return one({ kind: 'resumeOwnNav' });
    case 'rs': return one({ kind: 'cancel', what: 'speed' });
    case 'dv': return one({ kind: 'descendVia' });
    case 'cv': return one({ kind: 'climbVia' });
    case 'rc': return one({ kind: 'radarContact' });
    case 'ho': return one({ kind: 'handoff', to: 'next' });
    case 'push': return one({ kind: 'pushback' });
    case 'hold': return one({ kind: 'holdPosition' });
    case 'continue': return one({ kind: 'taxi' });
    case 'rel': return one({ kind: 'requestRelease' });
    case 'taxi': case 'luaw': case 'cto': case 'ctl': {
      const kind = { taxi: 'taxi', luaw: 'lineUp', cto: 'takeoff', ctl: 'land' }[t];
      if (next && /^\d{1,2}[lrc]?$/i.test(next)) {
        const r = resolveRunway(next, kind === 'land' ? env.approach : env.surface, env.ctx);
        if (r.error) return { error: r.error };
        return { commands: [{ kind, runway: r.runway }], used: 2 };
      }
      const c = { kind };
      if (kind !== 'taxi' && env.runway) c.runway = env.runway;
      return one(c);
    }
    // "cross 06L" as the dock's "Cross 06L" chip says it; "x06L" is the short form.
    case 'cross': {
      if (!next || !/^\d{1,2}[lrc]?$/i.test(next)) return { error: 'Cross which runway?' };
      const r = resolveRunway(next, env.surface, env.ctx);
      if (r.error) return { error: r.error };
      return { commands: [{ kind: 'crossRunway', runway: r.runway }], used: 2 };
    }
    default: break;
  }
  if ((m = /^([lrh])(\d{1,3})$/.exec(t))) {
    const d = heading(m[2]);
    if (d == null) return { error: `Heading ${m[2]} is out of range.` };
    const c = { kind: 'heading', degrees: d };
    if (m[1] !== 'h') c.turn = m[1] === 'l' ? 'left' : 'right';
    return one(c);
  }
  if ((m = /^a(\d{1,5})$/.exec(t))) {
    const n = +m[1];
    const feet = n < 1000 ? n * 100 : n;
    if (feet < 100 || feet > 60000) return { error: `Altitude ${m[1]} is out of range.` };
    return one({ kind: 'altitude', feet });
  }
  if ((m = /^s(\d{1,3})$/.exec(t))) {
    const n = +m[1];
    if (n === 0) return one({ kind: 'cancel', what: 'speed' });
    if (n < 100 || n > 400) return { error: `Speed ${n} is out of range.` };
    return one({ kind: 'speed', knots: n });
  }
  if ((m = /^([cv])(\d{1,2}[lrc]?)$/.exec(t))) {
    const r = resolveRunway(m[2], env.approach, env.ctx);
    if (r.error) return { error: r.error };
    return one({ kind: 'approach', runway: r.runway, type: m[1] === 'c' ? 'ILS' : 'visual' });
  }
  if ((m = /^x(\d{1,2}[lrc]?)$/.exec(t))) {
    const r = resolveRunway(m[1], env.surface, env.ctx);
    if (r.error) return { error: r.error };
    return one({ kind: 'crossRunway', runway: r.runway });
  }
  if ((m = /^d([a-z][a-z0-9]{1,4})$/.exec(t))) {
    const fix = lookupFix(m[1], env.ctx);
    if (!fix) return { error: `Unknown fix ${m[1].toUpperCase()}.` };
    return one({ kind: 'direct', fix });
  }
  return { error: `Couldn't read "${tok}".` };
}

export function parseCommand(text, callsign, destination, ctx = {}) {
  let cs = typeof callsign === 'string' ? callsign.trim() : '';
  const fail = (error) => ({ ok: false, commands: [], callsign: cs, error });
  const tokens = String(text == null ? '' : text).trim().split(/[\s,;]+/).filter(Boolean);
  if (!tokens.length) return fail('Type an instruction.');
  // Leading callsign: only when the token is not itself an instruction.
  const firstReads = !readToken(tokens[0], tokens[1], runwayEnv({}, null, '')).error;
  if (!firstReads) {
    const r = resolveCallsignToken(tokens[0], ctx);
    if (r && r.callsign) { cs = r.callsign; tokens.shift(); } else if (r && r.ambiguous) {
      return fail(`"${tokens[0]}" could be ${r.ambiguous.slice(0, 3).join(' or ')}.`);
    }
  }
  if (!cs) return fail('Select an aircraft or start with its callsign.');
  if (!tokens.length) return fail(`Say what ${cs} should do.`);
  const ac = mirrorAircraft(ctx).find((a) => a.callsign === cs);
  const env = runwayEnv(ctx, ac, destination);
  const commands = [];
  for (let i = 0; i < tokens.length;) {
    const r = readToken(tokens[i], tokens[i + 1], env);
    if (r.error) return fail(r.error);
    for (const c of r.commands) commands.push({ ...c, callsign: cs });
    i += r.used;
  }
  return { ok: true, commands, callsign: cs, error: '' };
}

// ---------- spoken numbers ----------

const UNITS = { zero: 0, one: 1, two: 2, three: 3, tree: 3, four: 4, fower: 4,
  five: 5, fife: 5, six: 6, seven: 7, eight: 8, nine: 9, niner: 9 };
const TEENS = { ten: 10, eleven: 11, twelve: 12, thirteen: 13, fourteen: 14, fifteen: 15, sixteen: 16,
  seventeen: 17, eighteen: 18, nineteen: 19 };
const TENS_W = { twenty: 20, thirty: 30, forty: 40, fifty: 50, sixty: 60, seventy: 70, eighty: 80, ninety: 90 };

function isNumWord(w) {
  return w in UNITS || w in TEENS || w in TENS_W ||
    w === 'hundred' || w === 'thousand' || /^\d+$/.test(w);
}

// Chunks without "hundred"/"thousand": digits concatenated ("one eight zero" 180,
// "nineteen sixty" 1960, "one twenty three" 123, "twenty one" 21).
function chunkDigits(words) {
  let out = '';
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    if (/^\d+$/.test(w)) out += w;
    else if (w in TENS_W) {
      const u = words[i + 1];
      if (u && u in UNITS && UNITS[u] > 0) { out += String(TENS_W[w] + UNITS[u]); i++; } else out += String(TENS_W[w]);
    } else if (w in TEENS) out += String(TEENS[w]);
    else out += String(UNITS[w]);
  }
  return out;
}

// A run of number words → its value as a digit string.
function runValue(words) {
  if (!words.includes('thousand') && !words.includes('hundred')) return chunkDigits(words);
  let total = 0;
  let cur = [];
  for (const w of words) {
    if (w === 'thousand' || w === 'hundred') {
      const n = cur.length ? +chunkDigits(cur) : 1;
      total += n * (w === 'thousand' ? 1000 : 100);
      cur = [];
    } else cur.push(w);
  }
  if (cur.length) total += +chunkDigits(cur);
  return String(total);
}

// Lower-case, punctuation-free text with every run of number words (and digit groups such as
// "5,000") turned into one digit string; "point" between numbers keeps a decimal point.
export function wordsToDigits(text) {
  const cleaned = String(text || '').toLowerCase()
    .replace(/(\d),(\d{3})\b/g, '$1$2')
    .replace(/(\d)\.(\d)/g, '$1 point $2')
    .replace(/[^a-z0-9\s]/g, ' ')
    .replace(/([a-z])(\d)/g, '$1 $2')
    .replace(/(\d)([a-z])/g, '$1 $2');
  const words = cleaned.split(/\s+/).filter(Boolean);
  const out = [];
  for (let i = 0; i < words.length;) {
    if (isNumWord(words[i]) && words[i] !== 'hundred' && words[i] !== 'thousand') {
      let j = i;
      while (j < words.length && isNumWord(words[j])) j++;
      let run = words.slice(i, j);
      // "nineteen sixty five thousand": the multiplier is one word or two digits ("one one
      // thousand"); what comes before it is a number of its own (a flight number, a heading).
      const th = run.findIndex((w) => w === 'thousand' || w === 'hundred');
      if (th > 0 && chunkDigits(run.slice(0, th)).length > 2) {
        let k = th - 1;
        if (k > 0 && run[k] in UNITS && run[k - 1] in UNITS) k--;
        out.push(chunkDigits(run.slice(0, k)));
        run = run.slice(k);
      }
      const value = runValue(run);
      if (out.length >= 2 && out[out.length - 1] === 'point' && /^\d+$/.test(out[out.length - 2])) {
        out.pop();
        out[out.length - 1] += '.' + value;
      } else out.push(value);
      i = j;
    } else out.push(words[i++]);
  }
  return out.join(' ');
}

// ---------- spoken instructions ----------

function parseContext(contextJSON) {
  try {
    const v = JSON.parse(contextJSON);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch { return {}; }
}

// Finds a spoken callsign: telephony + flight number, or a bare ICAO callsign. Answers
// {callsign, start, end} over the word list, or null.
function findSpokenCallsign(words) {
  for (let i = 0; i < words.length; i++) {
    for (const phrase of TELEPHONY_PHRASES) {
      const pw = phrase.split(' ');
      if (pw.every((w, k) => words[i + k] === w)) {
        const num = words[i + pw.length];
        if (num && /^\d{1,4}$/.test(num)) {
          let end = i + pw.length + 1;
          while (end < words.length && /^(heavy|super)$/.test(words[end])) end++;
          return { callsign: icaoForTelephony(phrase) + num, start: i, end };
        }
      }
    }
    // "aal 1960" as separate tokens after digit splitting.
    if (/^[a-z]{3}$/.test(words[i]) && words[i + 1] && /^\d{1,4}$/.test(words[i + 1]) && icaoForTelephony(words[i]) === '') {
      const up = words[i].toUpperCase();
      if (radioCallsign(up + words[i + 1]) !== up + words[i + 1]) return { callsign: up + words[i + 1], start: i, end: i + 2 };
    }
  }
  return null;
}

// A callsign spelled out in the phonetic alphabet and digits ("november 422 kilo alpha" for
// N422KA), read against the callsigns the line may be for; the longest that spells one wins.
function findSpelledCallsign(words, callsigns) {
  const known = new Set(callsigns.map((c) => String(c).toUpperCase()));
  for (let i = 0; i < words.length; i++) {
    let spelled = '';
    let best = null;
    for (let j = i; j < words.length;) {
      const w = words[j];
      let piece = '';
      let used = 1;
      if (w === 'x' && words[j + 1] === 'ray') {
        piece = 'X';
        used = 2;
      } else if (LETTER_OF[w]) piece = LETTER_OF[w];
      else if (spelled && /^\d+$/.test(w)) piece = w;
      if (!piece) break;
      spelled += piece;
      j += used;
      if (known.has(spelled)) best = { callsign: spelled, start: i, end: j };
    }
    if (best) return best;
  }
  return null;
}

function matchCandidate(cs, candidates) {
  if (!candidates.length) return cs;
  const exact = candidates.find((c) => c.callsign === cs);
  if (exact) return exact.callsign;
  // Telephony misheard: the same flight number on exactly one candidate.
  const digits = cs.replace(/^[A-Z]+/, '');
  const same = candidates.filter((c) => String(c.callsign).replace(/^[A-Z]+/, '') === digits);
  return same.length === 1 ? same[0].callsign : '';
}

const RWY = '(\\d{1,2})(?: (left|right|center|l|r|c))?';
const sideLetter = (s) => (s ? s[0].toUpperCase() : '');

function spokenAltitudeFeet(fl, n) {
  const v = +n;
  if (fl) return v * 100;
  if (v >= 1000) return v;
  if (v >= 100) return v * 100;
  return v * 1000;
}

// Phrase table: regex over the normalised text → command (or {error}). Applied in order;
// a match blanks its span so later, looser phrases can't read the same words again.
const PHRASES = [
  [/\bradar contact\b/, () => ({ kind: 'radarContact' })],
  [/\b(?:turn )?(left|right) heading (\d{1,3})\b/, (m) => headingCmd(m[2], m[1])],
  [/\b(?:fly )?present heading\b/, () => ({ kind: 'presentHeading' })],
  [/\bturn (left|right) (\d{1,2}) degrees\b|\bturn (\d{1,2}) degrees (left|right)\b/,
    (m) => ({ kind: 'headingOffset', degrees: +(m[2] || m[3]), turn: m[1] || m[4] })],
  [/\b(?:fly )?heading (\d{1,3})\b/, (m) => headingCmd(m[1], '')],
  [/\b(?:climb|descend)(?: and maintain| to)? (flight level |fl )?(\d{1,5})\b/,
    (m) => ({ kind: 'altitude', feet: spokenAltitudeFeet(m[1], m[2]) })],
  [/\bmaintain (flight level |fl )(\d{2,3})\b/, (m) => ({ kind: 'altitude', feet: spokenAltitudeFeet(m[1], m[2]) })],
  [/\b(?:resume normal speed|normal speed|cancel speed restrictions?|own speed|resume own speed)\b/,
    () => ({ kind: 'cancel', what: 'speed' })],
  [/\bslowest practical( speed)?\b/, () => ({ kind: 'slowestPractical' })],
  [/\b(?:reduce|increase|slow|speed up)(?: speed)? to (\d{2,3})\b|\bspeed (\d{2,3})\b|\bmaintain (\d{3}) knots\b/,
    (m) => ({ kind: 'speed', knots: +(m[1] || m[2] || m[3]) })],
  [/\bmaintain (\d{4,5})\b/, (m) => ({ kind: 'altitude', feet: +m[1] })],
  [/\bresume (?:own )?nav(?:igation)?\b|\bown navigation\b/, () => ({ kind: 'resumeOwnNav' })],
  [/\b(?:proceed )?direct(?: to)?((?: 29)?(?: [a-z]+){1,5})\b/, (m, env) => directTo(m[1], env)],
  [new RegExp(`\\bcleared (?:for )?(?:the )?(ils|rnav|visual|localizer|loc)(?: approach)?(?: runway)? ${RWY}(?: approach)?\\b`),
    (m, env) => approachCmd(m[1], m[2], m[3], env)],
  [new RegExp(`\\bcleared (?:for )?(?:the )?(ils|rnav|visual|localizer|loc)?\\s?approach runway ${RWY}\\b`),
    (m, env) => approachCmd(m[1] || 'ils', m[2], m[3], env)],
  [/\bdescend via\b/, () => ({ kind: 'descendVia' })],
  [/\bclimb via\b/, () => ({ kind: 'climbVia' })],
  [/\bpush(?: ?back)?(?: approved)?\b/, () => ({ kind: 'pushback' })],
  [new RegExp(`\\bcross(?:ing)? runway ${RWY}\\b`), (m, env) => runwayCmd('crossRunway', m[1], m[2], env)],
  [new RegExp(`\\brunway ${RWY},? line up and wait\\b`), (m, env) => runwayCmd('lineUp', m[1], m[2], env)],
  [/\bline up and wait\b/, (m, env) => withRunway('lineUp', env)],
  [new RegExp(`\\brunway ${RWY},? cleared (?:for )?take ?off\\b`), (m, env) => runwayCmd('takeoff', m[1], m[2], env)],
  [/\bcleared (?:for )?take ?off\b/, (m, env) => withRunway('takeoff', env)],
  [new RegExp(`\\brunway ${RWY},? cleared to land\\b`), (m, env) => runwayCmd('land', m[1], m[2], env)],
  [/\bcleared to land\b/, (m, env) => withRunway('land', env)],
  [new RegExp(`\\btaxi(?: to)?(?: runway)? ${RWY}\\b|\\brunway ${RWY},? taxi\\b`),
    (m, env) => runwayCmd('taxi', m[1] || m[3], m[2] || m[4], env)],
  [/\btaxi(?: to)? (?:the )?(?:gate|ramp|parking|stand)\b/, () => ({ kind: 'taxi' })],
  [/\bhold position\b/, () => ({ kind: 'holdPosition' })],
  [/\bcontinue taxi(?:ing)?\b/, () => ({ kind: 'taxi' })],
  [/\b(?:contact|monitor|switch to|hand ?off|handoff)\b/, () => ({ kind: 'handoff', to: 'next' })],
];

// Spoken fix names: exact ("seavu"), split by the recognizer ("sea vu"), spelled in the phonetic
// alphabet ("sierra lima india"), or written as heard ("sea view", "trendo"), matched by sound
// among the fixes near the aircraft. Unused words after the fix are left for the other phrases.
const LETTER_OF = Object.fromEntries(Object.entries(PHONETIC).map(([l, w]) => [w.replace('-', ''), l]));
LETTER_OF.alfa = 'A';
LETTER_OF.juliett = 'J';
LETTER_OF.xray = 'X';

// A rough sound key: soft g as j, ph as f, ck/c/q as k, z as s; vowels (and w, y, h) dropped after
// the first letter; doubles collapsed.
export function soundKey(word) {
  let w = String(word).toUpperCase().replace(/[^A-Z]/g, '');
  if (!w) return '';
  w = w.replace(/G(?=[EIY])/g, 'J').replace(/PH/g, 'F').replace(/CK/g, 'K').replace(/Q/g, 'K')
    .replace(/C(?=[EIY])/g, 'S').replace(/C/g, 'K').replace(/Z/g, 'S').replace(/X/g, 'KS');
  const head = w[0];
  const rest = w.slice(1).replace(/[AEIOUWYH]/g, '');
  return (head + rest).replace(/(.)\1+/g, '$1');
}

function editDistance(a, b) {
  const d = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    let prev = d[0];
    d[0] = i;
    for (let j = 1; j <= b.length; j++) {
      const cur = d[j];
      d[j] = Math.min(d[j] + 1, d[j - 1] + 1, prev + (a[i - 1] === b[j - 1] ? 0 : 1));
      prev = cur;
    }
  }
  return d[b.length];
}

const FIX_RANGE_NM = 150;

function fixBySound(heard, env) {
  const key = soundKey(heard);
  if (key.length < 2) return '';
  const at = env.at;
  let best = null;
  for (const [name, pos] of Object.entries(fixTable(env.ctx))) {
    if (!Array.isArray(pos)) continue;
    const dNm = at ? Math.hypot(pos[0] - at[0], (pos[1] - at[1]) * Math.cos(at[0] * Math.PI / 180)) * 60 : 0;
    if (dNm > FIX_RANGE_NM) continue;
    if (Math.abs(heard.length - name.length) > 3) continue;
    const miss = editDistance(key, soundKey(name));
    if (miss > (key.length >= 5 ? 1 : 0)) continue;
    const score = miss * 1000 + dNm;
    if (!best || score < best.score) best = { name, score };
  }
  return best ? best.name : '';
}

function directTo(words, env) {
  const ws = words.trim().split(' ').filter(Boolean);
  const found = (fix, used) => {
    const unused = ws.slice(used);
    const extra = unused.length ? -unused.reduce((n, w) => n + w.length + 1, 0) : 0;
    return { kind: 'direct', fix, extra };
  };
  let n = 0;
  while (n < ws.length && n < 5 && LETTER_OF[ws[n]]) n++;
  if (n >= 2) {
    const spelled = lookupFix(ws.slice(0, n).map((w) => LETTER_OF[w]).join(''), env.ctx);
    if (spelled) return found(spelled, n);
  }
  if (ws.length > 1) {
    const joined = lookupFix(ws[0] + ws[1], env.ctx);
    if (joined) return found(joined, 2);
  }
  const first = lookupFix(ws[0], env.ctx);
  if (first) return found(first, 1);
  // A navaid by its name ("seal beach", "twentynine palms" heard as "twenty nine palms" or "29 palms").
  const ds = env.ctx && (env.ctx.dataset || env.ctx);
  const names = (ds && ds.navaidNames) || {};
  for (let k = Math.min(4, ws.length); k >= 1; k--) {
    const heard = ws.slice(0, k).join('');
    const id = Object.keys(names).find((n) => names[n].toLowerCase().replace(/[^a-z]/g, '') === heard.replace(/^29/, 'twentynine'));
    if (id) return found(id, k);
  }
  if (ws.length > 1) {
    const heard2 = fixBySound(ws[0] + ws[1], env);
    if (heard2) return found(heard2, 2);
  }
  const heard1 = fixBySound(ws[0], env);
  if (heard1) return found(heard1, 1);
  return { error: `Unknown fix ${ws[0].toUpperCase()}.` };
}

function headingCmd(deg, turn) {
  const d = heading(deg);
  if (d == null) return { error: `Heading ${deg} is out of range.` };
  return turn ? { kind: 'heading', degrees: d, turn } : { kind: 'heading', degrees: d };
}

function approachCmd(type, num, side, env) {
  const r = resolveRunway(num + sideLetter(side), env.approach, env.ctx);
  if (r.error) return { error: r.error };
  const t = type === 'visual' ? 'visual' : type === 'rnav' ? 'RNAV' : (type === 'localizer' || type === 'loc') ? 'LOC' : 'ILS';
  return { kind: 'approach', runway: r.runway, type: t };
}

function runwayCmd(kind, num, side, env) {
  const r = resolveRunway(num + sideLetter(side), kind === 'land' ? env.approach : env.surface, env.ctx);
  if (r.error) return { error: r.error };
  return { kind, runway: r.runway };
}

function withRunway(kind, env) {
  return env.runway ? { kind, runway: env.runway } : { kind };
}

// A recognizer spells approach names letter by letter ("i l s", "l o c", "r nav").
function joinSpelled(text) {
  return text.replace(/\bi l s\b/gi, 'ils').replace(/\bl o c\b/gi, 'loc').replace(/\br nav\b/gi, 'rnav');
}

export function parseVoice(text, contextJSON, ctx = {}) {
  const vc = parseContext(contextJSON);
  const candidates = Array.isArray(vc.candidates) ? vc.candidates.filter((c) => c && typeof c.callsign === 'string') : [];
  const raw = String(text == null ? '' : text).trim();
  if (!raw) return { ok: false, commands: [], error: "Didn't catch an instruction." };
  let words = wordsToDigits(joinSpelled(raw)).split(' ').filter(Boolean);

  let cs = '';
  const spellable = candidates.map((c) => c.callsign).concat(mirrorAircraft(ctx).map((a) => a.callsign).filter(Boolean));
  const found = findSpelledCallsign(words, spellable) || findSpokenCallsign(words);
  if (found) {
    cs = matchCandidate(found.callsign, candidates);
    if (!cs) return { ok: false, commands: [], error: `${radioCallsign(found.callsign)} isn't on your frequency.` };
    words = words.slice(0, found.start).concat(words.slice(found.end));
  } else {
    // A typed callsign or unique suffix as the first word (short-syntax habit).
    const firstUp = raw.split(/[\s,]+/)[0] || '';
    const pool = { aircraft: candidates.map((c) => ({ callsign: c.callsign })).concat(mirrorAircraft(ctx)) };
    const isInstruction = !readToken(firstUp, '', runwayEnv({}, null, '')).error;
    const r = /\d/.test(firstUp) && !isInstruction ? resolveCallsignToken(firstUp, pool) : null;
    if (r && r.callsign && (CALLSIGN_RE.test(firstUp.toUpperCase()) || candidates.some((c) => c.callsign === r.callsign))) {
      cs = r.callsign;
      const dropped = wordsToDigits(firstUp).split(' ').filter(Boolean).length;
      words = words.slice(dropped);
    }
  }
  if (!cs) cs = typeof vc.selectedCallsign === 'string' && vc.selectedCallsign ? vc.selectedCallsign : '';
  if (!cs && candidates.length === 1) cs = candidates[0].callsign;
  if (!cs) return { ok: false, commands: [], error: 'Say the callsign first.' };

  const ac = mirrorAircraft(ctx).find((a) => a.callsign === cs);
  const env = runwayEnv(ctx, ac, '', [vc.seatField, vc.field].filter((f) => typeof f === 'string' && f));

  let s = ' ' + words.join(' ') + ' ';
  const hits = [];
  for (const [re, make] of PHRASES) {
    const g = new RegExp(re.source, 'g');
    let m;
    while ((m = g.exec(s))) {
      if (!m[0]) { g.lastIndex++; continue; }
      const { extra = 0, ...c } = make(m, env);
      if (c.error) return { ok: false, commands: [], error: c.error };
      hits.push({ at: m.index, c });
      const len = m[0].length + extra;
      s = s.slice(0, m.index) + ' '.repeat(len) + s.slice(m.index + len);
    }
  }
  if (hits.length) {
    hits.sort((a, b) => a.at - b.at);
    return { ok: true, commands: hits.map((h) => ({ ...h.c, callsign: cs })), error: '' };
  }
  // Nothing in plain English: try the line as short syntax, without a leading spoken callsign.
  let rest = raw.split(/[\s,]+/).filter(Boolean);
  if (found && found.start === 0) {
    const k = rest.findIndex((w) => /\d/.test(w));
    if (k >= 0 && k < 4) rest = rest.slice(k + 1);
  }
  const short = parseCommand(rest.join(' '), cs, ac ? ac.destination : '', ctx);
  if (short.ok) return { ok: true, commands: short.commands, error: '' };
  return { ok: false, commands: [], error: `Couldn't make out an instruction in "${raw}".` };
}
