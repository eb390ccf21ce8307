// The real day's traffic: every hour of the night still has work for the approach and centre
// seats, and what flies at night is what flies at night.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { World } from '../src/world.js';
import { SimServer } from '../src/server.js';
import { dataset, airport } from '../src/dataset.js';
import { NIGHT } from '../src/fleet.js';
import { scheduleBaseline } from '../src/answers.js';

function worldAt(hour, opts = {}) {
  return new World({ seed: 11, generate: false, startMinuteOfDay: hour * 60 + 30, trafficLevel: 'real', ...opts });
}

test('over the 24 hours of the real day no hour carries less than a fifth of the busiest, at every field and in all', () => {
  const airports = dataset().airports;
  const perHour = [];
  for (let h = 0; h < 24; h++) {
    const w = worldAt(h);
    const rates = Object.fromEntries(airports.map((a) => {
      const r = w.ratesNow(a);
      return [a.icao, r.arr + r.dep];
    }));
    perHour.push({ h, rates, total: Object.values(rates).reduce((x, y) => x + y, 0) });
  }
  const busiest = Math.max(...perHour.map((p) => p.total));
  for (const p of perHour) assert.ok(p.total >= busiest / 5, `${p.h}:00 carries ${p.total} of ${busiest}`);
  for (const a of airports) {
    const top = Math.max(...perHour.map((p) => p.rates[a.icao]));
    for (const p of perHour) assert.ok(p.rates[a.icao] >= top / 5, `${a.icao} at ${p.h}:00: ${p.rates[a.icao]} of ${top}`);
  }
  // Every hour's arrivals and departures alike: a night of departures only leaves the approach idle.
  for (const a of airports) {
    for (const key of ['arrivals', 'departures']) {
      const list = a.baseline[key];
      const floor = Math.max(...list) / 5;
      assert.ok(list.every((n) => n >= floor), `${a.icao} ${key}: ${list.join(',')}`);
    }
  }
});

test('at night the fleet leans to cargo, heavies and red-eyes; a custom schedule keeps its own mix', () => {
  const lax = airport('KLAX');
  const share = (w) => {
    const counts = {};
    const places = [];
    for (let i = 0; i < 400; i++) {
      const f = w.pickFlight(lax);
      counts[f.group] = (counts[f.group] || 0) + 1;
      places.push([f.group, f.other]);
    }
    return { night: ((counts.cargo || 0) + (counts.heavy || 0)) / 400, places };
  };
  const day = share(worldAt(12));
  const night = share(worldAt(3));
  assert.ok(night.night >= 0.3, `night: ${night.night}`);
  assert.ok(day.night < 0.25, `day: ${day.night}`);
  for (const [group, other] of night.places) {
    const pool = group === 'heavy' ? NIGHT.longHaul : group === 'cargo' ? NIGHT.cargo : NIGHT.redEye;
    assert.ok(pool.includes(other), `${group} to or from ${other} at night`);
  }
  const custom = worldAt(3, { customSchedule: { id: 'c', airport: 'KLAX', hourly: Array(24).fill(30), mix: { cargo: 1 } } });
  assert.deepEqual(custom.mixFor(lax), lax.mix);
});

test('started at night after the usual warm-up, the approach and centre seats have traffic to work', () => {
  // Small hours, seeds as a player gets them: each start has airborne traffic, and over the
  // starts the Los Angeles final and both centre sectors all see some.
  const seen = {};
  for (const [minute, seed] of [[98, 1], [144, 2], [144, 3], [200, 4], [260, 5]]) {
    const sv = new SimServer({ seed, warmupMin: 15, startMinuteOfDay: minute, epochMs: () => 1765000000000 });
    while (!sv.warmStep());
    const airborne = sv.world.aircraft.filter((a) => a.phase === '');
    assert.ok(airborne.length >= 4, `${minute} min after midnight, seed ${seed}: ${airborne.length} airborne`);
    for (const a of airborne) seen[a.ownerSectorId] = (seen[a.ownerSectorId] || 0) + 1;
    // Overflights cross the centre high above the approaches.
    assert.ok(airborne.every((a) => a.altFt < 30000 || a.ownerSectorId.startsWith('ZLA_')), JSON.stringify(seen));
  }
  for (const id of ['SCT_LAXF', 'ZLA_W', 'ZLA_E']) assert.ok(seen[id] >= 2, `${id}: ${JSON.stringify(seen)}`);
});

// Flights spawned to or from the schedule's airport over its first hour, starting on the hour.
function spawnedInHour(schedule, hour) {
  const w = new World({ seed: 3, startMinuteOfDay: hour * 60, customSchedule: schedule });
  const at = (ac) => ac.origin === schedule.airport || ac.destination === schedule.airport;
  const seen = new Set(w.aircraft.map((ac) => ac.id));
  let spawned = 0;
  for (let i = 0; i < 3600 / 5; i++) {
    w.advance(5);
    for (const ac of w.aircraft) {
      if (seen.has(ac.id)) continue;
      seen.add(ac.id);
      if (at(ac)) spawned++;
    }
  }
  return spawned;
}

test('a custom schedule flies its hours as flights per hour; negatives, non-numbers and outsized weights are held in', () => {
  const bur = airport('KBUR');
  const hourly = Array(24).fill(0);
  hourly[10] = 10;
  const schedule = { id: 's', name: 'Ten', airport: 'KBUR', hourly, arrivalShare: 0.5, mix: {}, scale: 2 };
  // The hours already carry the scale: ten in the hour, not twenty.
  const spawned = spawnedInHour(schedule, 10);
  assert.ok(spawned >= 8 && spawned <= 12, `spawned ${spawned} at KBUR in the hour`);

  // Hostile values: negatives, no numbers, weights past four.
  const rate = (fields) => {
    const hours = Array(24).fill(0);
    hours[10] = fields.hour;
    const cs = { ...schedule, hourly: hours, ...fields.rest };
    const r = new World({ seed: 3, generate: false, startMinuteOfDay: 10 * 60 + 5, customSchedule: cs }).ratesNow(bur);
    return r.arr + r.dep;
  };
  assert.equal(rate({ hour: -50 }), 0);
  assert.equal(rate({ hour: 'lots' }), 0);
  assert.equal(rate({ hour: 6, rest: { arrivalShare: 'x' } }), 6);
  const shareOf = (share) => {
    const hours = Array(24).fill(8);
    const r = new World({ seed: 3, generate: false, startMinuteOfDay: 600, customSchedule: { ...schedule, hourly: hours, arrivalShare: share } }).ratesNow(bur);
    return r.arr / (r.arr + r.dep);
  };
  assert.equal(shareOf(7), 1);
  assert.equal(shareOf(-1), 0);
  const mixOf = (mix) => new World({ seed: 3, generate: false, customSchedule: { ...schedule, mix } }).mixFor(bur);
  const real = bur.mix;
  const flooded = mixOf({ ga: 1e6, airline: -3, cargo: 'x' });
  assert.equal(flooded.ga, real.ga * 4);
  assert.equal(flooded.airline, 0);
  assert.equal(flooded.cargo, real.cargo);
});

test('no hour of a custom schedule flies more than the field can take', () => {
  const bur = airport('KBUR');
  const base = { id: 'f', name: 'Flood', airport: 'KBUR', arrivalShare: 0.5, mix: {}, scale: 1 };
  const rate = (asked) => {
    const hourly = Array(24).fill(0);
    hourly[10] = asked;
    const r = new World({ seed: 3, generate: false, startMinuteOfDay: 10 * 60 + 5, customSchedule: { ...base, hourly } }).ratesNow(bur);
    return r.arr + r.dep;
  };
  for (const [asked, flown] of [
    [bur.maxPerHour - 1, bur.maxPerHour - 1],
    [bur.maxPerHour, bur.maxPerHour],
    [bur.maxPerHour + 1, bur.maxPerHour],
    [900, bur.maxPerHour],
    [1e300, bur.maxPerHour],
    // JSON's 1e400 reads as Infinity.
    [JSON.parse('1e400'), bur.maxPerHour],
    [-Infinity, 0],
  ]) {
    assert.equal(rate(asked), flown, `${asked} asked`);
  }
  // Flown, not only reckoned: a flood of 900 an hour spawns about the field's most.
  const spawned = spawnedInHour({ ...base, hourly: Array(24).fill(900) }, 10);
  assert.ok(spawned >= bur.maxPerHour - 2 && spawned <= bur.maxPerHour + 2, `spawned ${spawned}, at most ${bur.maxPerHour} an hour`);
});

test('the real day of every field fits its runways: no hour over the capacity the schedules page measures by', () => {
  for (const a of dataset().airports) {
    const b = JSON.parse(scheduleBaseline(a.icao));
    const over = b.arrivals.map((n, h) => n + b.departures[h]).filter((n) => n > b.capacityPerHour);
    assert.deepEqual(over, [], `${a.icao}: ${over.length} hours over ${b.capacityPerHour} an hour`);
    assert.ok(b.maxPerHour > b.capacityPerHour, a.icao);
  }
});
