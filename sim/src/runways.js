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

// The coordination a tower's approval of a crossing leaves on the aircraft, and whether it
// covers `rwy` (either end of the strip).
export function crossingApproval(rwy) {
  return `Crossing ${runwayKey(rwy)} approved`;
}
export function crossingApproved(ac, rwy) {
  const m = /^Crossing (\S+) approved$/.exec(String((ac && ac.coordination) || ''));
  return !!m && !!rwy && sameStrip(m[1], rwy);
}

// A departure waiting at its runway is reported as taxiing until it is cleared to go: holding
// short, or lined up on it (which still occupies the runway).
export function linedUp(ac) {
  return !!ac && ac.phase === 'taxi' && !!ac.runway && ac.phaseLabel === `Lined up ${ac.runway}`;
}
export function atRunway(ac) {
  return linedUp(ac) || (!!ac && ac.phase === 'taxi' && !!ac.runway && ac.phaseLabel === `Holding short ${ac.runway}`);
}

// The glide path: 318 ft a mile, about three degrees.
export const GLIDE_FT_PER_NM = 318;
// By this far out on its final an aircraft must be near the glide path and slowed to land; one
// higher or faster goes around, whatever its clearance.
export const STABLE_GATE_NM = 2;
const STABLE_ABOVE_FT = 1000;
const STABLE_MAX_KTS = 200;
// As steep and as quickly as an aircraft on the final comes down and slows.
const STEEPEST_FPM = 3000;
const SLOWING_KTS_PER_MIN = 120;
const LANDING_KTS = 140;

// Why an aircraft on its final can't land: 'high', 'fast', or '' when it can. Inside the gate it is
// judged as it is; farther out, as it will be at the gate, coming down and slowing as fast as it can.
// `along`: miles to the threshold; `elevFt`: the threshold's elevation.
export function unstableOnFinal(altFt, iasKts, along, elevFt) {
  let min = 0;
  let ias = iasKts;
  if (along > STABLE_GATE_NM) {
    // Minutes to the gate at the mean of its speed now and its speed there.
    const groundKts = (kts) => kts * (1 + 0.02 * (altFt / 1000));
    const atGate = (m) => Math.max(Math.min(iasKts, LANDING_KTS), iasKts - SLOWING_KTS_PER_MIN * m);
    const first = (along - STABLE_GATE_NM) / (groundKts(iasKts) / 60);
    min = (along - STABLE_GATE_NM) / (groundKts((iasKts + atGate(first)) / 2) / 60);
    ias = atGate(min);
  }
  const glide = elevFt + Math.max(0, Math.min(along, STABLE_GATE_NM)) * GLIDE_FT_PER_NM;
  if (altFt - STEEPEST_FPM * min > glide + STABLE_ABOVE_FT) return 'high';
  if (ias > STABLE_MAX_KTS) return 'fast';
  return '';
}
