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
