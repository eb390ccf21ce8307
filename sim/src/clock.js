// Pacific local time without Intl: US rule, DST from the 2nd Sunday in March 02:00 to the 1st Sunday
// in November 02:00 local time.
function nthSundayUtcDay(year, month, n) {
  const first = new Date(Date.UTC(year, month, 1)).getUTCDay();
  return 1 + ((7 - first) % 7) + (n - 1) * 7;
}

export function pacificOffsetHours(ms) {
  const d = new Date(ms);
  const y = d.getUTCFullYear();
  // 02:00 PST = 10:00 UTC; 02:00 PDT = 09:00 UTC.
  const start = Date.UTC(y, 2, nthSundayUtcDay(y, 2, 2), 10);
  const end = Date.UTC(y, 10, nthSundayUtcDay(y, 10, 1), 9);
  return ms >= start && ms < end ? -7 : -8;
}

export function pacificMinuteOfDay(ms) {
  const local = ms + pacificOffsetHours(ms) * 3600000;
  const m = Math.floor(local / 60000) % 1440;
  return m < 0 ? m + 1440 : m;
}

// A small seeded generator so a run can be repeated exactly in tests.
export function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
