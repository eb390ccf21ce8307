// Radio phraseology: telephony callsigns, the spoken form of radio lines, recognizer prompts,
// and the controller / pilot lines the world transmits.
//
// Exports (pure; no I/O):
//   TELEPHONY                                  ICAO prefix → written telephony ("AAL" → "American")
//   icaoForTelephony(words)                    "american" / "fed ex" → "AAL" / "FDX", or ""
//   PHONETIC                                   letter → spelling word ("S" → "sierra")
//   radioCallsign(cs)                          "AAL1960" → "American 1960" (written form for lines)
//   spokenCallsign(cs)                         "AAL1960" → "American nineteen sixty"
//   spokenText(line) → string                  a radio line as it should be spoken
//   spokenCallsigns(jsonText) → string         JSON array text of spoken callsigns ("[]" on bad input)
//   speechPrompt(label, callsignsJSON, field, airport?) → string   plain-text recognizer prompt
//   altitudeText(feet)                         5000 → "5,000", 24000 → "flight level 240"
//   controllerLine(ac, commands, ctx) → string controller's transmission for an instruction list
//   pilotReadback(ac, commands, ctx) → string  the pilot's readback of the same list
//   checkInLine(ac, ctx) → string              first call on a new frequency
//   contactLine(ac, ctx) / contactReadback(ac, ctx)   frequency change ("contact …")
// ctx for the line builders (all optional): { positionLabel, next: {label, freq}, wind: {fromDeg, kts},
//   route: [taxiway names], holdShort: runway }.
// Instruction headings are magnetic and used as given; "feet"/"knots" are integers.

import { dataset } from './dataset.js';

export const TELEPHONY = {
  AAL: 'American', UAL: 'United', SWA: 'Southwest', DAL: 'Delta', ASA: 'Alaska', SKW: 'Skywest',
  FDX: 'FedEx', UPS: 'UPS', JBU: 'JetBlue', NKS: 'Spirit', FFT: 'Frontier', HAL: 'Hawaiian',
  AAY: 'Allegiant', ENY: 'Envoy', RPA: 'Brickyard', QXE: 'Horizon', ACA: 'Air Canada',
  WJA: 'WestJet', AMX: 'Aeromexico', VOI: 'Volaris', BAW: 'Speedbird', DLH: 'Lufthansa',
  AFR: 'Airfrance', KAL: 'Korean Air', JAL: 'Japan Air', ANA: 'All Nippon', CPA: 'Cathay',
  QFA: 'Qantas', VIR: 'Virgin', EJA: 'Execjet', GTI: 'Giant', ABX: 'Abex', CPZ: 'Compass',
  ASH: 'Air Shuttle', SCX: 'Sun Country', MXY: 'Moxy',
};

// Spoken telephony words (lower case, spaces) → prefix; includes common recognizer splits.
const TELEPHONY_WORDS = (() => {
  const m = new Map();
  for (const [icao, t] of Object.entries(TELEPHONY)) {
    m.set(t.toLowerCase(), icao);
    m.set(t.toLowerCase().replace(/\s+/g, ''), icao);
  }
  const extra = { 'fed ex': 'FDX', 'sky west': 'SKW', 'jet blue': 'JBU', 'south west': 'SWA', 'west jet': 'WJA',
    'u p s': 'UPS', 'air france': 'AFR', 'speed bird': 'BAW', 'sun country': 'SCX', 'exec jet': 'EJA' };
  for (const [w, icao] of Object.entries(extra)) m.set(w, icao);
  return m;
})();

export function icaoForTelephony(words) {
  return TELEPHONY_WORDS.get(String(words).toLowerCase().replace(/\s+/g, ' ').trim()) || '';
}

// Longest telephony phrase first, for scanning spoken text.
export const TELEPHONY_PHRASES = [...TELEPHONY_WORDS.keys()].sort((a, b) => b.length - a.length);

export const PHONETIC = {
  A: 'alpha', B: 'bravo', C: 'charlie', D: 'delta', E: 'echo', F: 'foxtrot', G: 'golf', H: 'hotel',
  I: 'india', J: 'juliet', K: 'kilo', L: 'lima', M: 'mike', N: 'november', O: 'oscar', P: 'papa',
  Q: 'quebec', R: 'romeo', S: 'sierra', T: 'tango', U: 'uniform', V: 'victor', W: 'whiskey',
  X: 'x-ray', Y: 'yankee', Z: 'zulu',
};
const DIGIT = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'niner'];
const SMALL = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten',
  'eleven', 'twelve', 'thirteen', 'fourteen', 'fifteen', 'sixteen', 'seventeen', 'eighteen', 'nineteen'];
const TENS = ['', '', 'twenty', 'thirty', 'forty', 'fifty', 'sixty', 'seventy', 'eighty', 'ninety'];

export function digitsSpoken(s) {
  return String(s).split('').map((c) => (c >= '0' && c <= '9' ? DIGIT[+c] : c === '.' ? 'point' : c)).join(' ');
}

// 0..99 in words.
function twoDigit(n) {
  if (n < 20) return SMALL[n];
  return TENS[Math.floor(n / 10)] + (n % 10 ? ' ' + SMALL[n % 10] : '');
}

// Flight numbers in the grouped form pilots use: 1960 "nineteen sixty", 123 "one twenty three",
// 2100 "twenty one hundred", 1905 "nineteen zero five", 12 "twelve".
export function groupedNumber(s) {
  const d = String(s);
  if (!/^\d+$/.test(d) || d.length > 4 || (d.length > 1 && d[0] === '0')) return digitsSpoken(d);
  const n = +d;
  if (d.length <= 2) return twoDigit(n);
  const head = d.length === 3 ? +d[0] : +d.slice(0, 2);
  const tail = +d.slice(-2);
  const headWords = d.length === 3 ? SMALL[head] : twoDigit(head);
  if (tail === 0) return headWords + ' hundred';
  if (tail < 10) return headWords + ' zero ' + SMALL[tail];
  return headWords + ' ' + twoDigit(tail);
}

function splitCallsign(cs) {
  const m = /^([A-Z]{3})(\d{1,4})([A-Z]{0,2})$/.exec(String(cs).toUpperCase());
  if (!m) return null;
  return { prefix: m[1], number: m[2], suffix: m[3] };
}

export function radioCallsign(cs) {
  const p = splitCallsign(cs);
  if (!p || !TELEPHONY[p.prefix]) return String(cs);
  return `${TELEPHONY[p.prefix]} ${p.number}${p.suffix}`;
}

function spellLetters(s) {
  return s.split('').map((c) => PHONETIC[c] || (c >= '0' && c <= '9' ? DIGIT[+c] : c)).join(' ');
}

// "a" or "an" before a type designator, which is read letter by letter and digit by digit:
// the letters whose names start with a vowel sound (and eight) take "an": "an E175", "an MD11",
// "an A320", "a B738", "a CRJ9".
export function typeArticle(type) {
  return /^[AEFHILMNORSX8]/i.test(String(type || '').trim()) ? 'an' : 'a';
}

export function spokenCallsign(cs) {
  const up = String(cs).toUpperCase().trim();
  const p = splitCallsign(up);
  if (p && TELEPHONY[p.prefix]) {
    return [TELEPHONY[p.prefix], groupedNumber(p.number), p.suffix ? spellLetters(p.suffix) : '']
      .filter(Boolean).join(' ');
  }
  if (/^N\d/.test(up)) return 'november ' + spellLetters(up.slice(1));
  return spellLetters(up);
}

export function spokenCallsigns(jsonText) {
  let list;
  try { list = JSON.parse(jsonText); } catch { return '[]'; }
  if (!Array.isArray(list)) return '[]';
  return JSON.stringify(list.filter((c) => typeof c === 'string' && c).map(spokenCallsign));
}

// Altitudes as written in radio lines: below 18,000 ft grouped feet, above a flight level.
export function altitudeText(feet) {
  const f = Math.round(Number(feet) || 0);
  if (f >= 18000) return `flight level ${Math.floor(f / 100)}`;
  return String(f).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// Spoken altitude: 5,000 "five thousand", 11,000 "one one thousand", 2,500 "two thousand five hundred".
function spokenAltitude(feet) {
  const f = Math.round(feet);
  const th = Math.floor(f / 1000);
  const hu = Math.floor((f % 1000) / 100);
  const parts = [];
  if (th > 0) parts.push(digitsSpoken(String(th)) + ' thousand');
  if (hu > 0) parts.push(DIGIT[hu] + ' hundred');
  if (!parts.length) return digitsSpoken(String(f));
  if (f % 100) return digitsSpoken(String(f));
  return parts.join(' ');
}

function spokenRunway(num, side) {
  const sides = { L: 'left', R: 'right', C: 'center' };
  return digitsSpoken(String(+num)) + (side ? ' ' + sides[side.toUpperCase()] : '');
}

// A radio line as the voice should say it: callsigns in telephony with grouped flight numbers,
// headings, speeds, frequencies and runways digit by digit, altitudes in thousands.
export function spokenText(line) {
  let s = String(line == null ? '' : line);
  // Raw ICAO callsigns, and registrations ("N266DW": november two six six delta whiskey).
  s = s.replace(/\b([A-Z]{3}\d{1,4}[A-Z]{0,2})\b/g, (m) => (splitCallsign(m) && TELEPHONY[m.slice(0, 3)] ? spokenCallsign(m) : m));
  s = s.replace(/\bN\d{1,5}[A-Z]{0,2}\b/g, (m) => spokenCallsign(m));
  // Navaids by their names ("direct SLI": direct Seal Beach); five-letter fixes are words already.
  s = s.replace(/\b(direct|hold at) ([A-Z]{3})\b/g, (m, w, id) => `${w} ${dataset().navaidNames[id] || id}`);
  // Taxiway names in a route ("via AL, A, K4"): phonetic letters.
  s = s.replace(/\bvia ((?:[A-Z]{1,2}\d{0,2}(?:, | and |$|(?=[,.;]))){1,8})/g,
    (m, list) => 'via ' + list.replace(/\b([A-Z]{1,2})(\d{0,2})\b/g, (t, l, d) => spellLetters(l) + (d ? ' ' + digitsSpoken(d) : '')));
  // Written telephony followed by a flight number.
  const tel = Object.values(TELEPHONY).map((t) => t.replace(/\s+/g, '\\s+')).join('|');
  s = s.replace(new RegExp(`\\b(${tel})\\s+(\\d{1,4})([A-Z]{0,2})\\b`, 'g'),
    (m, t, n, suf) => `${t} ${groupedNumber(n)}${suf ? ' ' + spellLetters(suf) : ''}`);
  s = s.replace(/\bFL\s?(\d{2,3})\b/gi, (m, n) => `flight level ${digitsSpoken(n)}`);
  s = s.replace(/\bflight level (\d{2,3})\b/gi, (m, n) => `flight level ${digitsSpoken(n)}`);
  s = s.replace(/\b(runways?|rwy)\s+(\d{1,2})([LRC])?\b/gi, (m, w, n, side) => `${w.toLowerCase() === 'rwy' ? 'runway' : w} ${spokenRunway(n, side)}`);
  s = s.replace(/\b(\d{1,2})([LRC])\b/g, (m, n, side) => spokenRunway(n, side));
  s = s.replace(/\b(\d{3})\.(\d{1,3})\b/g, (m, a, b) => `${digitsSpoken(a)} point ${digitsSpoken(b)}`);
  s = s.replace(/\b(\d{2})\.(\d{2})\b/g, (m, a, b) => digitsSpoken(a + b));
  s = s.replace(/\b(\d{1,2}),(\d{3})\b/g, (m, a, b) => spokenAltitude(+(a + b)));
  s = s.replace(/\b(\d{4,5})\b/g, (m, n) => (+n % 100 === 0 ? spokenAltitude(+n) : digitsSpoken(n)));
  s = s.replace(/\b(\d{3})\b/g, (m, n) => digitsSpoken(n));
  s = s.replace(/\b(\d{1,2})\b/g, (m, n) => twoDigit(+n));
  return s.replace(/\s+/g, ' ').trim();
}

// Recognizer priming text: the position, the callsigns in play and typical phrases for the field.
export function speechPrompt(label, callsignsJSON, field, airport) {
  let list = [];
  try { const v = JSON.parse(callsignsJSON); if (Array.isArray(v)) list = v.filter((c) => typeof c === 'string'); } catch { /* none */ }
  const pos = String(label || 'SoCal Approach');
  const calls = list.slice(0, 28).map(radioCallsign);
  const flows = (airport && airport.flows && Array.isArray(airport.flows.arrivals)) ? airport.flows.arrivals : [];
  const rwys = (airport && Array.isArray(airport.runways)) ? airport.runways.map((r) => r.ident) : [];
  const rwy = flows[0] || rwys[0] || '24R';
  const first = calls[0] || 'American 1960';
  const parts = [
    `${pos}.`,
    calls.length ? `${calls.join(', ')}.` : '',
    `${first}, turn left heading 180, descend and maintain 5,000, reduce speed to 210.`,
    `Proceed direct, cleared ILS runway ${rwy} approach, contact tower, radar contact.`,
    field ? `${field}.` : '',
  ];
  return parts.filter(Boolean).join(' ');
}

const pad3 = (d) => String(d).padStart(3, '0');

function runwayOf(ac, cmd) {
  return (cmd && cmd.runway) || (ac && (ac.runway || ac.approachRunway)) || '';
}

// A taxi without a runway sends a departure to the one it was given; landed traffic goes to parking.
function taxiRunway(ac, c) {
  if (c.runway) return c.runway;
  if (!ac || ac._arrival || ac.phase === 'landed' || ac.phase === 'touchdown') return '';
  return ac.runway || '';
}

function windText(ctx) {
  const w = ctx && ctx.wind;
  if (!w || !(w.kts > 0)) return 'wind calm';
  const gust = Math.round(Number(w.gustKts) || 0);
  return `wind ${pad3(Math.round(w.fromDeg) || 360)} at ${Math.round(w.kts)}${gust > Math.round(w.kts) ? ` gusts ${gust}` : ''}`;
}

// The wind a field's clearances carry, as its header shows it: magnetic, to the nearest ten
// degrees, with the gusts.
export function fieldWind(a) {
  if (!a || !a.wind) return null;
  const kts = Math.round(a.wind.kts);
  if (kts < 3) return { fromDeg: 0, kts: 0, gustKts: 0 };
  let dir = (Math.round((a.wind.fromDeg - (a.magvar || 0)) / 10) * 10) % 360;
  if (dir <= 0) dir += 360;
  return { fromDeg: dir, kts, gustKts: a.wind.gustKts || 0 };
}

function altitudeVerb(ac, feet) {
  const alt = Number(ac && ac.altFt) || 0;
  if (feet > alt + 150) return 'climb and maintain';
  if (feet < alt - 150) return 'descend and maintain';
  return 'maintain';
}

function nextText(ctx) {
  const n = (ctx && ctx.next) || {};
  return [n.label || 'next frequency', n.freq || ''].filter(Boolean).join(' ');
}

// One clause per instruction, in controller wording.
function controllerClause(ac, c, ctx) {
  switch (c.kind) {
    case 'heading':
      return c.turn ? `turn ${c.turn} heading ${pad3(c.degrees)}` : `fly heading ${pad3(c.degrees)}`;
    case 'headingOffset':
      return `turn ${c.degrees} degrees ${c.turn || 'right'}`;
    case 'presentHeading': return 'fly present heading';
    case 'altitude': return `${altitudeVerb(ac, c.feet)} ${altitudeText(c.feet)}`;
    case 'speed': {
      const ias = Number(ac && ac.iasKts) || 0;
      if (c.knots < ias - 5) return `reduce speed to ${c.knots}`;
      if (c.knots > ias + 5) return `increase speed to ${c.knots}`;
      return `maintain ${c.knots} knots`;
    }
    case 'cancel': return 'resume normal speed';
    case 'slowestPractical': return 'reduce to slowest practical speed';
    case 'resumeOwnNav': return 'resume own navigation';
    case 'direct': return `proceed direct ${c.fix}`;
    case 'hold': return `hold at ${c.fix} as published`;
    case 'approach': {
      const t = String(c.type || 'ILS');
      return /visual/i.test(t) ? `cleared visual approach runway ${c.runway}` : `cleared ${t.toUpperCase()} runway ${c.runway} approach`;
    }
    case 'approachCancelled': return 'approach clearance cancelled';
    case 'expectApproach': return `expect ${String(c.type || 'ILS').toUpperCase()} runway ${c.runway} approach`;
    case 'descendVia': return ac && ac.procedureLabel ? `descend via the ${ac.procedureLabel} arrival` : 'descend via the arrival';
    case 'climbVia': return ac && ac.procedureLabel ? `climb via the ${ac.procedureLabel} departure` : 'climb via the SID';
    case 'procedure': return `${c.name || c.procedure || 'procedure'}`;
    case 'radarContact': return `${(ctx && ctx.positionLabel) || 'radar'}${ctx && ctx.positionLabel ? ', radar contact' : ' contact'}`;
    case 'handoff': case 'monitor': return `${c.kind === 'monitor' ? 'monitor' : 'contact'} ${nextText(ctx)}`;
    case 'pushback': return 'push back approved';
    case 'taxi': {
      const via = ctx && Array.isArray(ctx.route) && ctx.route.length ? ` via ${ctx.route.join(', ')}` : '';
      const rwy = taxiRunway(ac, c);
      const hs = ctx && ctx.holdShort ? `, hold short of runway ${ctx.holdShort}` : '';
      if (!rwy) return `taxi to parking${via}${hs}`;
      return `runway ${rwy}, taxi${via}${hs}`;
    }
    case 'holdPosition': return 'hold position';
    case 'crossRunway': return `cross runway ${c.runway}`;
    case 'lineUp': return `runway ${runwayOf(ac, c)}, line up and wait`;
    case 'takeoff': return `${windText(ctx)}, runway ${runwayOf(ac, c)}, cleared for takeoff`;
    case 'land': return `${windText(ctx)}, runway ${runwayOf(ac, c)}, cleared to land`;
    default: return '';
  }
}

// The pilot's wording of the same clause ("" = not read back).
function readbackClause(ac, c, ctx) {
  switch (c.kind) {
    case 'heading': return c.turn ? `${c.turn} heading ${pad3(c.degrees)}` : `heading ${pad3(c.degrees)}`;
    case 'altitude': return `${altitudeVerb(ac, c.feet)} ${altitudeText(c.feet)}`;
    case 'speed': return `${c.knots} knots`;
    case 'cancel': return 'normal speed';
    case 'radarContact': return '';
    case 'handoff': case 'monitor': return `over to ${nextText(ctx)}`;
    case 'pushback': return 'pushing back';
    case 'taxi': {
      const rwy = taxiRunway(ac, c);
      const hs = ctx && ctx.holdShort ? `, hold short of ${ctx.holdShort}` : '';
      if (!rwy) return `taxi to parking${hs}`;
      return `taxi runway ${rwy}${hs}`;
    }
    case 'holdPosition': return 'holding position';
    case 'crossRunway': return `crossing runway ${c.runway}`;
    case 'lineUp': return `line up and wait runway ${runwayOf(ac, c)}`;
    case 'takeoff': return `cleared for takeoff runway ${runwayOf(ac, c)}`;
    case 'land': return `cleared to land runway ${runwayOf(ac, c)}`;
    default: return controllerClause(ac, c, ctx);
  }
}

const cap = (s) => (s ? s[0].toUpperCase() + s.slice(1) : s);

export function controllerLine(ac, commands, ctx = {}) {
  const cs = radioCallsign(ac && ac.callsign);
  const clauses = (commands || []).map((c) => controllerClause(ac, c, ctx)).filter(Boolean);
  return clauses.length ? `${cs}, ${clauses.join(', ')}` : cs;
}

export function pilotReadback(ac, commands, ctx = {}) {
  const cs = radioCallsign(ac && ac.callsign);
  const clauses = (commands || []).map((c) => readbackClause(ac, c, ctx)).filter(Boolean);
  if (!clauses.length) return `Roger, ${cs}`;
  return `${cap(clauses.join(', '))}, ${cs}`;
}

// "SoCal Approach, American 1960, descending through 8,000 for 5,000".
export function checkInLine(ac, ctx = {}) {
  const cs = radioCallsign(ac && ac.callsign);
  const pos = ctx.positionLabel || 'Approach';
  const alt = Math.round((Number(ac && ac.altFt) || 0) / 100) * 100;
  // What the aircraft is heading for: the assigned level, else (for the simulation's own
  // aircraft) the level it is flying to on its own.
  const target = Number(ac && ac.assignedAltFt) || Number(ac && ac._altTarget) || 0;
  const vs = Number(ac && ac.vsFpm) || 0;
  const phase = ac && ac.phase;
  const rwy = (ac && ac.runway) || '';
  switch (phase) {
    case '': case undefined: case null: break;
    case 'parked': return `${pos}, ${cs}, ready to push`;
    case 'touchdown': case 'landed': return `${pos}, ${cs}, ${rwy ? `clear of runway ${rwy}` : 'clear of the runway'}`;
    case 'takeoff': return `${pos}, ${cs}, ${rwy ? `holding short runway ${rwy}` : 'holding short'}, ready for departure`;
    case 'taxi': return `${pos}, ${cs}, ${ac.stopReason === 'ready to taxi' ? 'ready to taxi' : rwy ? `taxiing to runway ${rwy}` : 'taxiing to parking'}`;
    default: return `${pos}, ${cs}, ready to taxi`;
  }
  let state;
  if (vs < -300 && target > 0 && target < alt) state = `descending through ${altitudeText(alt)} for ${altitudeText(target)}`;
  // Just off the runway the climb hasn't shown yet: still climbing to what it was given.
  else if ((vs > 300 || (vs >= 0 && target > alt + 500)) && target > alt) state = `climbing through ${altitudeText(alt)} for ${altitudeText(target)}`;
  // Level: the altitude as pilots say it, "at 7,000", "at flight level 240" (never "level flight level").
  else state = `at ${altitudeText(target > 0 && Math.abs(target - alt) < 200 ? target : alt)}`;
  // Established on a final: the approach is what the tower wants to hear.
  const app = /^(ILS|Visual) /i.exec(String((ac && ac.phaseLabel) || ''));
  if (app && ac.approachRunway) state = `${app[1] === 'ILS' ? 'ILS' : 'visual'} runway ${ac.approachRunway}`;
  return `${pos}, ${cs}, ${state}`;
}

export function contactLine(ac, ctx = {}) {
  return `${radioCallsign(ac && ac.callsign)}, contact ${nextText(ctx)}`;
}

export function contactReadback(ac, ctx = {}) {
  return `Over to ${nextText(ctx)}, ${radioCallsign(ac && ac.callsign)}`;
}

// An aircraft never sent on, taken by the next controller once its countdown ran out, says where it went.
export function leavingLine(ac, ctx = {}) {
  return `Leaving your frequency for ${nextText(ctx)}, ${radioCallsign(ac && ac.callsign)}`;
}
