// Runway designators compare without leading zeros and case-blind ("06l", "06L" and "6L" are one
// runway); anything that is not a designator compares by its trimmed upper-case text.
export function runwayKey(ident) {
  const text = String(ident ?? '').trim();
  const m = /^0*(\d{1,2})([LRC]?)$/i.exec(text);
  return m ? `${+m[1]}${m[2].toUpperCase()}` : text.toUpperCase();
}

export function reciprocalIdent(ident) {
  const m = /^(\d{1,2})([LRC]?)$/.exec(runwayKey(ident));
  if (!m) return '';
  let n = (+m[1] + 18) % 36;
  if (n === 0) n = 36;
  const side = { L: 'R', R: 'L', C: 'C', '': '' }[m[2]];
  return `${n}${side}`;
}

// Either end of the same strip of pavement.
export function sameStrip(a, b) {
  const k = runwayKey(a);
  return !!k && (k === runwayKey(b) || k === reciprocalIdent(b));
}

// A departure waiting at its runway is reported as taxiing until it is cleared to go: holding
// short, or lined up on it (which still occupies the runway).
export function linedUp(ac) {
  return !!ac && ac.phase === 'taxi' && !!ac.runway && ac.phaseLabel === `Lined up ${ac.runway}`;
}
export function atRunway(ac) {
  return linedUp(ac) || (!!ac && ac.phase === 'taxi' && !!ac.runway && ac.phaseLabel === `Holding short ${ac.runway}`);
}
