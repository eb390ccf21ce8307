// An hour at a position with a player who does nothing but accept what is handed to them: which
// pairs lost separation, and whose they were. Shared by the separation test and tools/separation-hour.mjs.
import { SimServer } from '../src/server.js';
import { alerts } from '../src/scope.js';
import { dataset } from '../src/dataset.js';

const ALL = JSON.stringify(dataset().sectors.map((s) => s.id));

// opts: positionId, seed, minutes (after the relief), startMinuteOfDay (720: noon).
export function acceptingHour({ positionId, seed, minutes = 60, startMinuteOfDay = 720 }) {
  const server = new SimServer({ seed, warmupMin: 15, startMinuteOfDay, epochMs: () => 1765000000000 });
  while (!server.warmStep());
  const out = [];
  const client = server.connect((m) => out.push(m));
  server.receive(client, { hello: { client: 'Linux', token: '', protocolVersion: 1 } });
  server.receive(client, { claim: { sectorId: positionId } });
  const w = server.world;
  const computerWorks = (ac) => !w.playerSectors.has(ac.ownerSectorId) || !!ac.inheritedBy || w.reliefSectors.has(ac.ownerSectorId);
  const open = new Map(); // pair -> last time seen in conflict
  const computerPairs = [];
  const otherPairs = [];
  const offeredInConflict = [];
  let seq = 1;
  const end = w.timeSec + 90 + minutes * 60;
  while (w.timeSec < end) {
    server.stepWorld();
    // The player's only work: take every aircraft offered to them, a couple of seconds on.
    for (const ac of w.aircraft) {
      if (ac.handoffState === 'offered' && w.playerSectors.has(ac.handoffTo) && w.timeSec - ac._offerAt >= 3 && !ac._acceptAt) {
        server.receive(client, { coordinate: { seq: seq++, json: JSON.stringify({ acceptHandoff: ac.callsign }) } });
      }
    }
    // What a neighbour offers must not be bound to break the minimum within a minute.
    for (const ac of w.aircraft) {
      if (ac.handoffState !== 'offered' || !w.playerSectors.has(ac.handoffTo) || ac._offerAt !== w.timeSec) continue;
      const soon = alerts(w.aircraft.filter((a) => a.phase === ''), ALL).conflicts
        .filter((k) => (k.a === ac.callsign || k.b === ac.callsign) && (k.inSec ?? 0) <= 60);
      if (soon.length) offeredInConflict.push({ at: Math.round(w.timeSec), callsign: ac.callsign, with: soon.map((k) => (k.a === ac.callsign ? k.b : k.a)) });
    }
    if (w.stepCount % 4) continue;
    for (const k of alerts(w.aircraft.filter((a) => a.phase === ''), ALL).conflicts) {
      if (k.inSec !== undefined) continue;
      const key = [k.a, k.b].sort().join('|');
      // A pair that drops in and out of conflict is one loss, until it has been clear for 30 s.
      const seen = open.get(key);
      open.set(key, w.timeSec);
      if (seen !== undefined && w.timeSec - seen <= 30) continue;
      const a = w.find(k.a);
      const b = w.find(k.b);
      const rec = { at: Math.round(w.timeSec), pair: key, owners: `${a.ownerSectorId}${a.inheritedBy ? '*' : ''}|${b.ownerSectorId}${b.inheritedBy ? '*' : ''}`, alts: `${Math.round(a.altFt)}|${Math.round(b.altFt)}`, what: [a, b].map((x) => `${x._arrival ? 'A' : 'D'}${x._loc ? 'L' + x.approachRunway : x._app ? 'C' + x.approachRunway : ''}${x._sepUntil ? `R${x._sepLo || ''}/${x._sepHi || ''}/${x._sepKts || ''}` : ''} ${x._mode} ${Math.round(x.hdgDeg)} ${Math.round(x.iasKts)}`).join(' | ') };
      (computerWorks(a) && computerWorks(b) ? computerPairs : otherPairs).push(rec);
    }
  }
  const score = client.score || { counts: {}, events: [] };
  return { computerPairs, otherPairs, offeredInConflict, scoredLosses: score.counts.separationLosses || 0, scoreEvents: score.events.filter((e) => /Separation/.test(e.reason || e.text || '')) };
}
