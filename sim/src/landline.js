// Landline lines typed by the player: who is called, about which aircraft, and what for; and the
// quick actions offered for an aircraft.
//
// Exports (pure; answers are plain objects/arrays, the core stringifies them):
//   parseLandline(text, ctxJSON) → {ok, call, error}
//       ctx {"positions":[{id,label,short}], "candidates":[{callsign,type,isArrival}],
//            "selectedCallsign": cs|null, "defaultTo": sectorId|null}
//       call = {"landline":"message"|"pointOut"|"requestControl"|"crossRunway", "to", "callsign", "text"
//               (, "crossRunway")}: flat, so the app can set "to"/"callsign" itself.
//   lineKind(text, ctxJSON, towerSeat) → {kind: "landline"|"release"|"instruction", callsign?}
//       "release" only at a tower seat; a line that reads as short syntax is always "instruction".
//   quickActions(flagsJSON) → [{id, label, title, prefill?, release?, send?, crossRunway?}]

import { TELEPHONY_PHRASES, icaoForTelephony } from './speech.js';
import { parseCommand, wordsToDigits } from './parse.js';
import { runwayKey } from './runways.js';

export const NO_TARGET = "Say who you're calling first";

function parseObject(json) {
  try {
    const v = JSON.parse(json);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch { return {}; }
}

function listOf(v, key) {
  return Array.isArray(v) ? v.filter((x) => x && typeof x === 'object' && typeof x[key] === 'string' && x[key]) : [];
}

const esc = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Names a position answers to, longest first: label, label without the facility prefix, short, id.
function namesOf(p) {
  const label = String(p.label || '').toLowerCase();
  const names = [label, String(p.short || '').toLowerCase(), String(p.id || '').toLowerCase()];
  const bare = label.replace(/^(socal approach|socal departure|los angeles center|los angeles|san diego|las vegas) /, '');
  if (bare !== label) names.push(bare);
  return [...new Set(names.filter((n) => n.length >= 2))].sort((a, b) => b.length - a.length);
}

// Generic words that name a kind of neighbour ("tower", "departure") when exactly one position fits.
const ROLE_WORDS = ['tower', 'ground', 'departure', 'approach', 'center', 'final', 'feeder'];

// The position the line names: {position, at, len} with the match's place in the lower-case text.
function findTarget(lower, positions) {
  let best = null;
  for (const p of positions) {
    for (const n of namesOf(p)) {
      const m = new RegExp(`(^|[^a-z0-9])${esc(n)}(?![a-z0-9])`).exec(lower);
      if (m && (!best || n.length > best.len)) best = { position: p, at: m.index + m[1].length, len: n.length };
    }
  }
  if (best) return best;
  for (const w of ROLE_WORDS) {
    const m = new RegExp(`\\b${w}\\b`).exec(lower);
    if (!m) continue;
    const fits = positions.filter((p) => String(p.label || '').toLowerCase().split(/\s+/).includes(w));
    if (fits.length === 1) return { position: fits[0], at: m.index, len: w.length };
  }
  return null;
}

// The aircraft the line names among the candidates: ICAO callsign, telephony + number, or a
// flight number that only one candidate has.
function findCallsign(text, candidates) {
  const upper = text.toUpperCase();
  for (const c of candidates) {
    if (new RegExp(`\\b${esc(c.callsign.toUpperCase())}\\b`).test(upper)) return c.callsign;
  }
  const words = wordsToDigits(text).split(' ');
  for (let i = 0; i < words.length; i++) {
    for (const phrase of TELEPHONY_PHRASES) {
      const pw = phrase.split(' ');
      if (!pw.every((w, k) => words[i + k] === w)) continue;
      const num = words[i + pw.length];
      if (num && /^\d{1,4}$/.test(num)) {
        const cs = icaoForTelephony(phrase) + num;
        const hit = candidates.find((c) => c.callsign === cs);
        if (hit) return hit.callsign;
      }
    }
  }
  for (const w of words) {
    if (!/^\d{2,4}$/.test(w)) continue;
    const same = candidates.filter((c) => c.callsign.replace(/^[A-Z]+/, '') === w);
    if (same.length === 1) return same[0].callsign;
  }
  return '';
}

const RUNWAY_IN_TEXT = /\brunway (\d{1,2}) ?(left|right|center|l|r|c)?\b/;

function kindOf(lower) {
  if (/\bpoint ?out\b|\bp\/?o\b/.test(lower)) return 'pointOut';
  if (/\bcontrol\b/.test(lower)) return 'requestControl';
  if (/\bcross(ing)?\b.*\brunway\b|\brunway\b.*\bcross(ing)?\b/.test(lower)) return 'crossRunway';
  return 'message';
}

export function parseLandline(text, ctxJSON) {
  const ctx = parseObject(ctxJSON);
  const positions = listOf(ctx.positions, 'id');
  const candidates = listOf(ctx.candidates, 'callsign');
  const line = String(text == null ? '' : text).trim();
  if (!line) return { ok: false, error: 'Type a message first.' };
  const lower = line.toLowerCase();

  const target = findTarget(lower, positions);
  const to = target ? target.position.id : (typeof ctx.defaultTo === 'string' && ctx.defaultTo ? ctx.defaultTo : '');
  if (!to) return { ok: false, error: NO_TARGET };

  const named = findCallsign(line, candidates);
  const callsign = named || (typeof ctx.selectedCallsign === 'string' ? ctx.selectedCallsign : '');
  const kind = kindOf(lower);
  if (kind !== 'message' && !callsign) {
    return { ok: false, error: 'Which aircraft? Select it or say its callsign.' };
  }
  const call = { landline: kind, to, callsign, text: line };
  if (kind === 'crossRunway') {
    const m = RUNWAY_IN_TEXT.exec(wordsToDigits(line));
    if (!m) return { ok: false, error: 'Which runway should it cross?' };
    call.crossRunway = runwayKey(m[1] + (m[2] ? m[2][0].toUpperCase() : ''));
  }
  return { ok: true, call, error: '' };
}

const RELEASE_RE = /\b(request(ing)? )?release\b|\brel\b/;
const ADDRESS_AT_START = 3;

export function lineKind(text, ctxJSON, towerSeat) {
  const ctx = parseObject(ctxJSON);
  const positions = listOf(ctx.positions, 'id');
  const candidates = listOf(ctx.candidates, 'callsign');
  const line = String(text == null ? '' : text).trim();
  const lower = line.toLowerCase();
  if (!line) return { kind: 'instruction' };
  // A line that reads as an instruction stays one.
  if (parseCommand(line, 'X', '', {}).ok) return { kind: 'instruction' };
  // Only a tower asks for departure releases.
  if (towerSeat === true && RELEASE_RE.test(lower)) {
    const cs = findCallsign(line, candidates);
    return cs ? { kind: 'release', callsign: cs } : { kind: 'release' };
  }
  const target = findTarget(lower, positions);
  const addressed = target && target.at <= ADDRESS_AT_START && !/^\s*(contact|monitor)\b/.test(lower);
  if (addressed || /\bpoint ?out\b|\brequest(ing)? control\b|\blandline\b/.test(lower)) {
    return { kind: 'landline' };
  }
  return { kind: 'instruction' };
}

export function quickActions(flagsJSON) {
  const f = parseObject(flagsJSON);
  const cs = typeof f.callsign === 'string' ? f.callsign : '';
  if (!cs) return [];
  const out = [];
  const send = (landline, text, extra = {}) => ({ landline, to: '', callsign: cs, text, ...extra });
  if (f.releasable === true) {
    out.push({ id: 'release', label: 'Request release', title: `Ask Departure to release ${cs}`, release: true });
  }
  if (typeof f.crossable === 'string' && f.crossable) {
    const rwy = f.crossable;
    out.push({ id: 'cross', label: `Cross ${rwy}`, title: `Ask to cross ${cs} over runway ${rwy}`,
      send: send('crossRunway', `Request ${cs} cross runway ${rwy}`, { crossRunway: rwy }), crossRunway: rwy });
  }
  if (f.mine === true && f.airborne === true) {
    out.push({ id: 'pointOut', label: 'Point out', title: `Point out ${cs} to this position`,
      send: send('pointOut', `Point out ${cs}`) });
  }
  if (f.theirs === true) {
    out.push({ id: 'requestControl', label: 'Request control', title: `Ask for control of ${cs}`,
      send: send('requestControl', `Request control for ${cs}`) });
  }
  if (f.inbound === true && f.mine !== true) {
    out.push({ id: 'askHandoff', label: 'Hand it off', title: `Ask them to hand ${cs} off to you`,
      send: send('message', `Hand off ${cs} when able`) });
  }
  if (f.agreed === true) {
    out.push({ id: 'confirm', label: 'Confirm', title: `Confirm the coordination on ${cs}`,
      send: send('message', `Confirm coordination on ${cs}`) });
  }
  out.push({ id: 'message', label: 'Message…', title: `Write about ${cs}`, prefill: `${cs} ` });
  return out;
}
