// Conflicts in an hour at a position with a player who only accepts hand-offs, per seed.
// Run: node tools/separation-hour.mjs [positionId ...] (figures only).
import { acceptingHour } from '../test/separation-kit.mjs';

const positions = process.argv.slice(2).length ? process.argv.slice(2) : ['SCT_LAXF', 'LAX_TWR', 'L30'];
const seeds = (process.env.SEEDS || '1,2,3').split(',').map(Number);
for (const positionId of positions) {
  for (const seed of seeds) {
    const r = acceptingHour({ positionId, seed });
    console.log(`${positionId} seed ${seed}: computer-worked ${r.computerPairs.length}, with the player's ${r.otherPairs.length}, scored ${r.scoredLosses}, offered bound for a loss ${r.offeredInConflict.length}`);
    if (process.env.VERBOSE) for (const p of [...r.computerPairs, ...r.otherPairs.map((x) => ({ ...x, player: true }))]) console.log('   ', JSON.stringify(p));
  }
}
