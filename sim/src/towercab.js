// The crossing gap between the two towers of one field: one reservation at a time. A computer
// tower announces its next crossing departure ("heads_up", counting down), then rolls it; a
// player's tower claims the gap, approves, holds or resumes the partner's departures. Each
// player at such a tower is told the state in a "tower_cab" notice whenever its text changes
// (so every second while something counts down), and "" when the seat leaves.
import { dataset, crossingAt } from './dataset.js';

// A tower is named as its position is everywhere else (lobby, hand-offs, radio).
function nameOf(sectorId) {
  const s = dataset().sectors.find((x) => x.id === sectorId);
  return s ? s.label : sectorId;
}
import { runwayKey } from './runways.js';

export const HEADS_UP_SEC = 30;
export const CLAIM_SEC = 90;
export const HOLD_SEC = 60;

const RESERVATION_STATUSES = new Set(['heads_up', 'rolling', 'claimed']);

function onRunways(list, ident) {
  const k = runwayKey(ident || '');
  return k !== '' && list.some((r) => runwayKey(r) === k);
}

export class TowerCab {
  constructor(server) {
    this.server = server;
    this.fields = new Map(); // icao -> { res, held, pending }
    this.sent = new Map(); // client -> the last text sent
  }

  field(icao) {
    let st = this.fields.get(icao);
    if (!st) {
      st = { res: null, held: null, pending: null };
      this.fields.set(icao, st);
    }
    return st;
  }

  get world() { return this.server.world; }

  // Whether a player (or a dropped player's kept seat) holds the tower.
  playerHolds(sectorId) {
    return this.world.playerSectors.has(sectorId);
  }

  staffed(c) {
    return c.towers.some((t) => this.playerHolds(t.sectorId));
  }

  // The tower of a departure that crosses the other tower's runways, or null.
  crossingTower(ac) {
    const c = crossingAt(ac.origin);
    if (!c || ac.origin === '' || !ac.runway) return null;
    const t = c.towers.find((x) => onRunways(x.crossing, ac.runway));
    return t ? { c, t } : null;
  }

  // The tower's next crossing departures, those at the runway first.
  queue(c, t) {
    const list = this.world.aircraft.filter((ac) => ac.origin === c.icao && !ac._remove &&
      (ac.phase === 'takeoff' || ac.phase === 'taxi') && onRunways(t.crossing, ac.runway) &&
      (ac.ownerSectorId === t.sectorId || ac.phase === 'taxi'));
    return [...list.filter((ac) => ac.phase === 'takeoff'), ...list.filter((ac) => ac.phase === 'taxi')];
  }

  // World-step hook: may this departure start its take-off roll?
  gate(ac) {
    const found = this.crossingTower(ac);
    if (!found || !this.staffed(found.c)) return true;
    const { c, t } = found;
    const st = this.field(c.icao);
    const r = st.res;
    if (!this.playerHolds(t.sectorId)) return !!r && r.sectorId === t.sectorId && r.status === 'rolling' && r.callsign === ac.callsign;
    // A player's tower: a free gap is taken by the departure it cleared.
    if (!r) {
      st.res = { sectorId: t.sectorId, callsign: ac.callsign, runway: ac.runway, status: 'rolling', untilSec: this.world.timeSec };
      return true;
    }
    if (r.sectorId === t.sectorId && (r.callsign === ac.callsign || r.callsign === '')) {
      r.status = 'rolling';
      r.callsign = ac.callsign;
      r.runway = ac.runway;
      return true;
    }
    return false;
  }

  // Once per world step: countdowns, lapses, the computer tower's next heads-up, then notices.
  step() {
    const now = this.world.timeSec;
    for (const c of dataset().crossings) {
      const st = this.field(c.icao);
      if (!this.staffed(c)) {
        st.res = null;
        st.held = null;
        st.pending = null;
        continue;
      }
      if (st.held && now >= st.held.untilSec) st.held = null;
      const r = st.res;
      if (r) {
        const ac = r.callsign ? this.world.find(r.callsign) : null;
        const gone = !ac || ac._remove || ac.phase === '' || ac.origin !== c.icao;
        if (r.status === 'heads_up' && (gone || ac.phase !== 'takeoff')) st.res = null;
        else if (r.status === 'heads_up' && now >= r.untilSec) r.status = 'rolling';
        else if (r.status === 'claimed' && now >= r.untilSec) st.res = null;
        else if (r.status === 'rolling' && (r.callsign === '' || gone)) st.res = null;
      }
      if (!st.res && st.pending) {
        st.res = { ...st.pending, status: 'claimed', untilSec: now + CLAIM_SEC };
        st.pending = null;
      }
      if (!st.res) {
        for (const t of c.towers) {
          if (this.playerHolds(t.sectorId) || (st.held && st.held.sectorId === t.sectorId)) continue;
          // One still holding short: a roll begun before anyone held a tower goes on.
          const dep = this.queue(c, t).find((ac) => ac.phase === 'takeoff' && ac.iasKts < 1);
          if (!dep) continue;
          st.res = { sectorId: t.sectorId, callsign: dep.callsign, runway: dep.runway, status: 'heads_up', untilSec: now + HEADS_UP_SEC };
          break;
        }
      }
    }
    this.notify();
  }

  // The player's tower at a crossing field, with its partner.
  seatTowers(client) {
    if (!client.seat) return null;
    for (const c of dataset().crossings) {
      const mine = c.towers.find((t) => client.seat.sectorIds.includes(t.sectorId));
      if (mine) return { c, mine, partner: c.towers.find((t) => t !== mine) };
    }
    return null;
  }

  snapshot(client) {
    const found = this.seatTowers(client);
    if (!found || !found.partner) return null;
    const { c, mine, partner } = found;
    const st = this.field(c.icao);
    const now = this.world.timeSec;
    const sec = (id) => dataset().sectors.find((s) => s.id === id);
    const candidate = (t) => {
      const ac = this.queue(c, t)[0];
      return ac ? { callsign: ac.callsign, runway: ac.runway || '' } : undefined;
    };
    const snap = {
      airport: c.icao, mySectorId: mine.sectorId, myRunways: mine.runways.slice(),
      partnerSectorId: partner.sectorId, partnerShortLabel: nameOf(partner.sectorId), partnerFreq: sec(partner.sectorId)?.freq || '',
      partnerRunways: partner.runways.slice(),
    };
    const myNext = candidate(mine);
    if (myNext) snap.myNextDeparture = myNext;
    const partnerNext = candidate(partner);
    if (partnerNext) snap.partnerNextDeparture = partnerNext;
    if (st.res && RESERVATION_STATUSES.has(st.res.status)) {
      const r = st.res;
      snap.reservation = { sectorId: r.sectorId, callsign: r.callsign, runway: r.runway, status: r.status,
        remainingSec: r.status === 'rolling' ? 0 : Math.max(0, Math.ceil(r.untilSec - now)) };
    }
    if (st.held && st.held.sectorId === partner.sectorId) snap.partnerHeldSec = Math.max(0, Math.ceil(st.held.untilSec - now));
    return snap;
  }

  // Sends each player at a crossing tower its snapshot when the text changed.
  notify() {
    for (const client of this.server.clients) {
      const snap = this.snapshot(client);
      const text = snap ? JSON.stringify(snap) : '';
      const last = this.sent.get(client);
      if (last === undefined && text === '') continue;
      if (last === text) continue;
      if (text === '') this.sent.delete(client);
      else this.sent.set(client, text);
      this.server.emit(client, { notice: { kind: 'tower_cab', callsign: '', text } });
    }
  }

  // The seat went (released, replaced or its connection gone).
  seatLeft(client) {
    this.notify();
  }

  forget(client) {
    this.sent.delete(client);
  }

  // A "towerCab" request; '' when done, else the reason.
  request(client, body) {
    const found = this.seatTowers(client);
    if (!found || !found.partner) return 'There is no tower cab at your position.';
    if (!body || typeof body !== 'object' || Array.isArray(body) || typeof body.action !== 'string') return "Couldn't read that.";
    const { c, mine, partner } = found;
    const st = this.field(c.icao);
    const now = this.world.timeSec;
    const r = st.res;
    const partners = r && r.sectorId === partner.sectorId;
    const ours = r && r.sectorId === mine.sectorId;
    let err = '';
    switch (body.action) {
      case 'claim': {
        const next = this.queue(c, mine)[0];
        const callsign = typeof body.callsign === 'string' ? body.callsign : (next ? next.callsign : '');
        const runway = typeof body.runway === 'string' && body.runway ? body.runway : (next && next.runway) || mine.runways[0] || '';
        const claim = { sectorId: mine.sectorId, callsign, runway };
        if (partners && r.status === 'rolling') st.pending = claim; // after it lifts off
        else if (ours && r.status === 'rolling') err = 'Your departure is already rolling.';
        else st.res = { ...claim, status: 'claimed', untilSec: now + CLAIM_SEC };
        break;
      }
      case 'cancel':
        if (ours && r.status === 'claimed') st.res = null;
        else if (st.pending && st.pending.sectorId === mine.sectorId) st.pending = null;
        else err = 'You hold no crossing reservation.';
        break;
      case 'approve':
        if (partners && r.status === 'heads_up') r.status = 'rolling';
        else err = `${nameOf(partner.sectorId)} has no crossing departure waiting.`;
        break;
      case 'hold_partner':
        st.held = { sectorId: partner.sectorId, untilSec: now + HOLD_SEC };
        if (partners && r.status === 'heads_up') st.res = null;
        break;
      case 'resume_partner':
        if (st.held && st.held.sectorId === partner.sectorId) st.held = null;
        else err = `${nameOf(partner.sectorId)} isn't held.`;
        break;
      default:
        err = "Couldn't read that.";
    }
    this.notify();
    return err;
  }
}
