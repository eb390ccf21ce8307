// Runway designators compare without leading zeros and case-blind ("06l", "06L" and "6L" are one
// runway); anything that is not a designator compares by its trimmed upper-case text.
export function runwayKey(ident) {
  const text = String(ident ?? '').trim();
  const m = /^0*(\d{1,2})([LRC]?)$/i.exec(text);
  return m ? `${+m[1]}${m[2].toUpperCase()}` : text.toUpperCase();
}
