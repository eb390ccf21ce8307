// Many seeded days at the Los Angeles final position: whatever the traffic, an aircraft of the
// player's told to turn 90 degrees and come down 2,000 ft does both.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { session } from './helpers.mjs';
import { magvarFor } from '../src/instructions.js';
import { sectorAt } from '../src/world.js';
import { angleDiff, norm360, movePoint } from '../src/geo.js';
import { rng } from '../src/clock.js';

const SEEDS = 50;
const POSITION = 'SCT_LAXF';

function steps(server, seconds) {
  for (let i = 0; i < seconds * 2; i++) server.stepWorld();
}

// One world: the verdict ('' when it obeyed) and what was asked.
function trial(seed) {
  const pick = rng(seed * 7919);
  const start = 7 * 60 + Math.floor(pick() * 12 * 60);
  const s = session({ seed, warmupMin: 15, startMinuteOfDay: start });
  s.seated(POSITION);
  const { server } = s;
  const w = server.world;
  let seq = 1;
  for (const ac of w.aircraft) if (ac.inheritedBy) s.send({ coordinate: { seq: seq++, json: JSON.stringify({ takeAircraft: ac.callsign }) } });
  const mine = (ac) => w.playerSectors.has(ac.ownerSectorId) && !ac.inheritedBy;
  for (let waited = 0; waited <= 900; waited += 15) {
    const candidates = w.aircraft.filter((ac) => {
      if (ac.phase !== '' || !mine(ac) || ac.altFt < 4000 || ac.handoffState) return false;
      // Far enough inside that the turn doesn't take it out of the player's airspace at once.
      const [lat, lon] = movePoint(ac.lat, ac.lon, ac.hdgDeg + 90, 6);
      return w.playerSectors.has(sectorAt(lat, lon, ac.altFt - 2000)) && w.playerSectors.has(sectorAt(ac.lat, ac.lon, ac.altFt));
    });
    if (!candidates.length) {
      steps(server, 15);
      continue;
    }
    const ac = candidates[Math.floor(pick() * candidates.length)];
    const mv = magvarFor(w, ac);
    const degrees = Math.round(norm360(ac.hdgDeg - mv + 90)) || 360;
    const feet = Math.round((ac.altFt - 2000) / 100) * 100;
    const hdg = norm360(degrees + mv);
    const asked = `${ac.callsign} h${degrees} a${feet / 100} at ${Math.round(ac.altFt)} ft${ac.approachRunway ? ` cleared ${ac.approachRunway}` : ''}`;
    s.clear();
    s.send({ command: { seq: seq++, json: JSON.stringify([{ kind: 'heading', degrees, callsign: ac.callsign }, { kind: 'altitude', feet, callsign: ac.callsign }]) } });
    const result = s.last('commandResult');
    if (!result || !result.ok) return { seed, asked, why: `refused: ${result && result.reason}` };
    let lowest = ac.altFt;
    for (let t = 0; t < 90; t++) {
      steps(server, 1);
      if (ac.phase !== '') return { seed, asked, why: `landed (${ac.phase})` };
      if (!mine(ac)) return { seed, asked, why: `left the player for ${ac.ownerSectorId}` };
      lowest = Math.min(lowest, ac.altFt);
    }
    const why = [];
    if (Math.abs(angleDiff(ac.hdgDeg, hdg)) >= 5) why.push(`heading ${Math.round(ac.hdgDeg)} for ${Math.round(hdg)}`);
    if (Math.abs(ac.altFt - feet) > 100) why.push(`at ${Math.round(ac.altFt)} ft`);
    if (lowest < feet - 100) why.push(`down to ${Math.round(lowest)} ft`);
    return { seed, asked, why: why.join(', ') };
  }
  return { seed, asked: '', why: 'no aircraft of the player\'s to ask' };
}

test('in every seeded day-time world the player\'s aircraft flies the heading and the altitude it read back', () => {
  const failed = [];
  for (let seed = 1; seed <= SEEDS; seed++) {
    const r = trial(seed);
    if (r.why) failed.push(r);
  }
  for (const f of failed) console.log(`seed ${f.seed}: ${f.asked}: ${f.why}`);
  assert.deepEqual(failed.map((f) => f.seed), [], failed.map((f) => `seed ${f.seed}: ${f.asked}: ${f.why}`).join('\n'));
});
