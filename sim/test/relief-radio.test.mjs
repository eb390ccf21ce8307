// The relieved controller keeps working the frequency the player listens to during the relief.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dataset } from '../src/dataset.js';
import { session } from './helpers.mjs';

// A check-in: the pilot calling the position by name.
const isCheckIn = (t, label) => t.speaker === 'pilot' && t.text.startsWith(`${label}, `);

for (const positionId of ['SCT_LAXF', 'LAX_TWR', 'L30', 'LAS_TWR']) {
  test(`${positionId}: every check-in during the relief is answered before the frequency moves on`, () => {
    const s = session({ warmupMin: 20 });
    s.hello();
    s.run(60000); // the warm-up
    s.send({ claim: { sectorId: positionId } });
    const seat = s.last('seat');
    assert.ok(seat.reliefUntilSec > s.server.world.timeSec, 'in the relief');
    s.clear();
    s.run(Math.ceil(seat.reliefUntilSec - s.server.world.timeSec) * 1000);
    const pos = dataset().positions.find((p) => p.id === positionId);
    const heard = s.take('transmission').filter((t) => t.freq === pos.freq && t.worldTimeSec <= seat.reliefUntilSec);
    const checkIns = heard.filter((t) => isCheckIn(t, pos.label));
    for (const t of checkIns) {
      const next = heard[heard.indexOf(t) + 1];
      assert.ok(next, `${t.text}: nobody answered`);
      assert.equal(next.speaker, 'controller', `${t.text}: followed by "${next.text}"`);
      assert.equal(next.callsign, t.callsign, `${t.text}: followed by "${next.text}"`);
    }
    // A line that clears or instructs is read back by the pilot it was for.
    for (const [i, t] of heard.entries()) {
      if (t.speaker !== 'controller' || !/cleared|expect|, contact /.test(t.text)) continue;
      assert.equal(heard[i + 1]?.speaker, 'pilot', t.text);
      assert.equal(heard[i + 1]?.callsign, t.callsign, t.text);
    }
    assert.ok(checkIns.length + heard.filter((t) => t.speaker === 'controller').length > 0, 'the frequency was not silent');
  });
}

// The relieved controller's descents go out on the frequency, and the tags show the level it gave.
for (const [positionId, seed] of [['SCT_LAXF', 5], ['SCT_SAN', 5]]) {
  test(`${positionId}: the relieved controller is heard giving its descents, and the tag carries the level`, () => {
    const s = session({ seed, warmupMin: 20 });
    s.hello();
    s.run(60000);
    s.send({ claim: { sectorId: positionId } });
    const seat = s.last('seat');
    s.clear();
    s.run(Math.ceil(seat.reliefUntilSec - s.server.world.timeSec) * 1000);
    const said = [];
    for (const [i, m] of s.out.entries()) {
      const t = m.transmission;
      const level = t && t.speaker === 'controller' && /descend and maintain ([\d,]+)$/.exec(t.text);
      if (!level) continue;
      const feet = Number(level[1].replace(',', ''));
      said.push(feet);
      assert.equal(s.out[i + 1]?.transmission?.text, `Descend and maintain ${level[1]}, ${t.text.split(',')[0]}`, 'read back');
      const shown = s.out.slice(i).find((x) => x.snapshot)?.snapshot.aircraft.find((a) => a.callsign === t.callsign);
      assert.equal(shown?.assignedAltFt, feet, `${t.callsign}'s tag`);
      assert.ok(shown.altFt > feet, `${t.callsign} is above the level it was given`);
    }
    assert.ok(said.length > 0, 'a descent was heard');
  });
}
