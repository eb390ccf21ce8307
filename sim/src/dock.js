// The dock's answers for one aircraft: what the engine suggests now ("dock") and the ready-made
// surface moves of a tower or ground seat ("surfaceDock"). Read from the world mirror.
import { airport, dataset, crossingAt } from './dataset.js';
import { runwayKey, atRunway, linedUp, sameStrip, crossingApproved } from './runways.js';
import { distNm, thousands } from './geo.js';
import { spokenCallsign, controllerLine, fieldWind } from './speech.js';
import { itemsAsSent, levelBand } from './instructions.js';

// On the final of its approach, as the snapshot tells it ("ILS 24R", "Visual 25L, cleared to land").
export function establishedOn(ac) {
  return !!ac.approachRunway && /^(ILS|Visual) /i.test(String(ac.phaseLabel || ''));
}
import { taxiPlan } from './surface.js';

function parseObject(text) {
  try {
    const v = JSON.parse(String(text));
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

const pad3 = (d) => String(Math.round(d)).padStart(3, '0');

function altText(feet) {
  return feet >= 18000 ? `FL${Math.floor(feet / 100)}` : thousands(feet);
}

// Short text for one staged instruction (the dock's chip).
export function chipText(it) {
  switch (it && it.kind) {
    case 'heading': return `${it.turn ? it.turn[0].toUpperCase() : 'H'}${pad3(it.degrees)}`;
    case 'headingOffset': return `${it.turn === 'left' ? 'L' : 'R'}${it.degrees}°`;
    case 'presentHeading': return 'Present hdg';
    case 'altitude': return altText(it.feet);
    case 'speed': return `${it.knots} kt`;
    case 'cancel': return 'Own speed';
    case 'slowestPractical': return 'Slowest';
    case 'direct': return `→ ${it.fix}`;
    case 'hold': return `Hold ${it.fix}`;
    case 'resumeOwnNav': return 'Own nav';
    case 'approach': return `${/visual/i.test(String(it.type || '')) ? 'Visual' : 'ILS'} ${it.runway}`;
    case 'expectApproach': return `Expect ${it.runway}`;
    case 'descendVia': return 'Descend via';
    case 'climbVia': return 'Climb via';
    case 'handoff': return 'Hand off';
    case 'monitor': return 'Monitor';
    case 'pushback': return 'Push back';
    case 'taxi': return it.runway ? `Taxi ${it.runway}` : 'Taxi';
    case 'holdPosition': return 'Hold position';
    case 'crossRunway': return it.runway ? `Cross ${it.runway}` : 'Cross';
    case 'lineUp': return it.runway ? `Line up ${it.runway}` : 'Line up';
    case 'takeoff': return it.runway ? `Take-off ${it.runway}` : 'Take-off';
    case 'land': return it.runway ? `Land ${it.runway}` : 'Land';
    default: return String((it && it.kind) || '');
  }
}

export function dock(callsign, argsJson, mirror) {
  const ac = mirror.aircraft.find((a) => a && a.callsign === callsign);
  if (!ac) return null;
  const args = parseObject(argsJson);
  const staged = Array.isArray(args.staged) ? args.staged.filter((x) => x && typeof x === 'object') : [];
  const dest = airport(ac.destination);
  const origin = airport(ac.origin);
  const airborne = ac.phase === '';
  const canClimbVia = airborne && !!origin && !!ac.procedureLabel && ac.vsFpm >= 0 && !dest;
  const approaches = dest ? dest.runways.filter((r) => dest.flows.arrivals.includes(r.ident)).flatMap((r) => [
    { runway: r.ident, type: 'ILS', label: `ILS ${r.ident}` },
    { runway: r.ident, type: 'Visual', label: `Visual ${r.ident}` },
  ]) : [];
  // A training step's moves (the "coach" argument) come first.
  const moves = Array.isArray(args.coach)
    ? args.coach.filter((m) => m && typeof m === 'object' && typeof m.kind === 'string' && typeof m.label === 'string')
    : [];
  if (args.waiting === 'arrival' || args.waiting === 'departure') {
    moves.push({ kind: 'radarContact', label: 'Radar contact', why: 'Checked in on your frequency', climbVia: args.waiting === 'departure' && canClimbVia });
  }
  const h = args.handoff && typeof args.handoff === 'object' ? args.handoff : null;
  if (h && (ac.handoffDue || h.accepted === true)) {
    const to = typeof h.to === 'string' && h.to ? h.to : 'the next sector';
    moves.push({ kind: 'handoff', label: h.accepted === true ? `Contact ${to}` : `Hand off to ${to}`, why: h.accepted === true ? `${to} accepted` : airborne ? 'Close to the boundary' : ac.phaseLabel || 'Ready for the tower' });
  }
  // The levels this seat can give it and its type can fly; no move suggests one outside them.
  const band = levelBand(ac);
  if (airborne && dest && !ac.approachRunway) {
    const nm = distNm(ac.lat, ac.lon, dest.lat, dest.lon);
    // The runway it was told to expect (or planned for) when that is one in use.
    const rwy = dest.flows.arrivals.find((r) => runwayKey(r) === runwayKey(ac.staRunway || '')) || dest.flows.arrivals[0];
    if (nm < 25) moves.push({ kind: 'approach', label: `ILS ${rwy}`, why: `${Math.round(nm)} nm from the field`, item: { kind: 'approach', runway: rwy, type: 'ILS' } });
    const target = Math.max(3000, Math.round((dest.elevFt + 2500) / 1000) * 1000);
    // Already given the approach level or lower: nothing left to suggest.
    const cleared = ac.assignedAltFt > 0 && ac.assignedAltFt <= target;
    if (ac.altFt > target + 500 && nm < 40 && !cleared && target <= band.highFt) moves.push({ kind: 'altitude', label: `Descend to ${altText(target)}`, why: 'Down for the approach', item: { kind: 'altitude', feet: target } });
  }
  if (airborne && origin && !dest && ac.assignedAltFt && ac.altFt >= ac.assignedAltFt - 200 && ac.assignedAltFt < band.highFt) {
    const up = Math.min(23000, ac.assignedAltFt + 4000, band.highFt);
    moves.push({ kind: 'altitude', label: `Climb to ${altText(up)}`, why: 'Level off below the next sector', item: { kind: 'altitude', feet: up } });
  }
  // Inbound: flying to a field of the simulation and already nearer it than where it came from
  // (an origin outside the simulation is far behind).
  const inbound = airborne && !!dest
    && (!origin || distNm(ac.lat, ac.lon, dest.lat, dest.lon) < distNm(ac.lat, ac.lon, origin.lat, origin.lon));
  const next = args.next && typeof args.next === 'object' ? args.next : null;
  // The wind the clearance will carry: the field it flies to, or on the ground the field it is at.
  const near = (a) => (a ? distNm(ac.lat, ac.lon, a.lat, a.lon) : Infinity);
  const field = airborne ? dest || origin : near(origin) <= near(dest) ? origin : dest;
  const wind = fieldWind(field);
  // Worded as it will be sent: an altitude or a vector to a cleared arrival cancels its approach.
  const sent = itemsAsSent(ac, staged, establishedOn(ac));
  // The controller named as the line that goes out names it: by the engine's own label.
  const nextSector = dataset().sectors.find((x) => x.id === (ac.handoffTo || ac.nextSectorId));
  const nextLine = nextSector ? { label: nextSector.label, freq: nextSector.freq } : next ? { label: next.name, freq: next.freq } : undefined;
  const spoken = staged.length ? controllerLine(ac, sent, { next: nextLine, wind }) : '';
  // The move that takes the aircraft off its approach says so on its chip.
  const cancels = sent.some((i) => i.kind === 'approachCancelled');
  const firstCancelling = cancels ? staged.findIndex((i) => i.kind === 'altitude' || i.kind === 'heading' || i.kind === 'headingOffset' || i.kind === 'presentHeading') : -1;
  const chips = staged.map((it, i) => (i === firstCancelling ? `${chipText(it)} · cancels approach` : chipText(it)));
  return { spokenCallsign: spokenCallsign(ac.callsign), inbound, canClimbVia, approaches, moves, chips, spoken, approachCleared: ac.approachRunway || '',
    levels: { lowFt: band.lowFt, highFt: band.highFt } };
}

function flatPath(points) {
  const out = [];
  for (const p of points || []) out.push(p[0], p[1]);
  return out;
}

export function surfaceDock(callsign, icao, argsJson, mirror) {
  const ac = mirror.aircraft.find((a) => a && a.callsign === callsign);
  const a = airport(String(icao || '').toUpperCase());
  if (!ac || !a) return null;
  const args = parseObject(argsJson);
  const stagedMoves = (Array.isArray(args.staged) ? args.staged : []).filter((x) => x && typeof x === 'object');
  const stagedKinds = new Set(stagedMoves.map((x) => x.kind));
  const tower = args.kind === 'tower';
  const items = [];
  const kinds = new Map(); // item -> the move it stages
  const item = (cmd, text, extra = {}) => {
    const it = { cmd, text, ...(stagedKinds.has(extra.kind) ? { staged: true } : {}), ...extra.fields };
    if (extra.kind) kinds.set(it, extra.kind);
    items.push(it);
  };
  // The release control goes wherever the program says a release is still needed, whatever its
  // state: the control itself tells requested, released and unable apart.
  if (args.releaseNeeded === true) items.push({ slot: 'release' });
  const phase = atRunway(ac) ? 'runway' : ac.phase;
  // Across a runway in use only with its tower's word: a ground seat asks the tower first.
  const inUse = (r) => [...a.flows.arrivals, ...a.flows.departures].some((x) => sameStrip(x, r));
  const crossable = tower || !inUse(ac.crossRunway || '') || crossingApproved(ac, ac.crossRunway);
  switch (phase) {
    case 'parked':
      if (ac.stopReason === 'ready to push') item('push', 'Push back', { kind: 'pushback', fields: { go: true } });
      break;
    case 'pushback':
      // Stopped on the way back: it goes on when told; once pushed back it waits for its taxi.
      if (ac.stopReason === 'holding') {
        items.push({ text: 'Holding position', cur: true });
        item('push', 'Continue push back', { kind: 'pushback', fields: { go: true } });
      } else if (ac.stopReason !== 'ready to taxi') items.push({ text: 'Pushing back', cur: true });
      break;
    case 'taxi':
      if (ac.crossRunway && crossable) item(`x${ac.crossRunway}`, `Cross ${ac.crossRunway}`, { kind: 'crossRunway', fields: { go: true, held: true } });
      // Told to hold: it says so, and the way on is the crossing it waits for or a taxi clearance
      // again from where it stands; never a second hold.
      if (ac.stopReason === 'holding') {
        items.push({ text: 'Holding position', cur: true });
        if (!ac.crossRunway) {
          const inbound = ac.destination === a.icao && ac.origin !== a.icao;
          const rwy = inbound ? '' : ac.runway || '';
          item(rwy ? `taxi ${rwy}` : 'taxi', rwy ? `Continue taxi ${rwy}` : 'Continue taxi to stand', { kind: 'taxi', fields: { go: true } });
        }
      } else if (ac.crossRunway) items.push({ text: `Holding short ${ac.crossRunway}`, cur: true });
      else {
        // Ground answers a call from an aircraft already on its way with its taxi clearance again,
        // from where it stands (an arrival calls clear of the runway, taxiing to parking).
        if (!tower) {
          const inbound = ac.destination === a.icao && ac.origin !== a.icao;
          const rwy = inbound ? '' : ac.runway || '';
          item(rwy ? `taxi ${rwy}` : 'taxi', rwy ? `Taxi ${rwy}` : 'Taxi to stand', { kind: 'taxi', fields: args.checkedIn === true ? { go: true } : {} });
        }
        item('hold', 'Hold position', { kind: 'holdPosition' });
      }
      if (tower && ac.origin === a.icao) item('luaw', `Line up ${ac.runway}`, { kind: 'lineUp' });
      break;
    case 'runway':
      // Onto the runway only with the tower: ground hands it off (the hand-off control below).
      if (!tower) {
        items.push({ text: `Holding short ${ac.runway}`, cur: true });
        break;
      }
      item('luaw', `Line up and wait ${ac.runway}`, { kind: 'lineUp', fields: linedUp(ac) ? { cur: true } : {} });
      item('cto', `Cleared for take-off ${ac.runway}`, { kind: 'takeoff', fields: { go: true, wide: true } });
      break;
    case 'takeoff':
      items.push({ text: `Take-off ${ac.runway}`, cur: true });
      break;
    case 'landed': case 'touchdown':
      item('taxi', 'Taxi to stand', { kind: 'taxi' });
      break;
    default:
      // The snapshot says a landing clearance only in the label ("ILS 24R, cleared to land").
      if (ac.destination === a.icao && tower) {
        const cleared = /, cleared to land$/.test(ac.phaseLabel || '');
        item('ctl', `Cleared to land ${ac.approachRunway || a.flows.arrivals[0]}`, { kind: 'land', fields: { go: true, wide: true, ...(cleared ? { cur: true } : {}) } });
      }
  }
  if (ac.phase === 'parked' && ac.stopReason === 'ready to taxi' || ac.stopReason === 'ready to taxi') {
    for (const r of a.flows.departures) {
      const plan = taxiPlan(a, { at: [ac.lat, ac.lon] }, { runway: r });
      const preview = plan ? { pathLatlon: flatPath(plan.points), taxiways: plan.taxiways } : undefined;
      // No taxi is in effect while it waits for one: its planned runway is the suggested one.
      const staged = stagedMoves.some((m) => m.kind === 'taxi' && runwayKey(m.runway || '') === runwayKey(r));
      items.push({ cmd: `taxi ${r}`, text: `Taxi ${r}`, ...(runwayKey(r) === runwayKey(ac.runway) ? { go: true } : {}),
        ...(staged ? { staged: true } : {}), ...(preview ? { preview } : {}) });
    }
  }
  // The hand-off control where a hand-off can go somewhere: airborne, except an arrival the tower
  // lands (on its approach with nobody named next: its hand-off is to ground once it is down);
  // ground passing a departure to the tower; the tower passing landed traffic to ground (when the
  // field has one).
  const departing = ac.origin === a.icao && ac.destination !== a.icao;
  const hasGround = dataset().sectors.some((x) => x.airportIcao === a.icao && x.kind === 'ground');
  const landsHere = tower && ac.phase === '' && ac.destination === a.icao && !!ac.approachRunway && !ac.nextSectorId && !ac.handoffTo;
  const canHand = (ac.phase === '' && !landsHere) || (!tower && departing && (ac.phase === 'taxi' || ac.phase === 'takeoff')) ||
    (tower && !departing && hasGround && (ac.phase === 'landed' || ac.phase === 'touchdown'));
  // …and only with a controller named to take it: a bare "Hand off" would go nowhere.
  const named = !!(ac.handoffState && ac.handoffTo) || !!ac.nextSectorId;
  if (ac.ownerSectorId && canHand && named) items.push({ slot: 'handoff', text: ac.handoffState === 'accepted' ? 'Contact next' : 'Hand off' });
  // A tower's own departure across the other tower's runway: the call for the crossing gap.
  const crossing = crossingAt(a.icao);
  const cabTower = crossing && crossing.towers.find((t) => t.sectorId === ac.ownerSectorId);
  if (tower && cabTower && ac.origin === a.icao && ac.phase && ac.phase !== 'takeoff' &&
      cabTower.crossing.some((r) => runwayKey(r) === runwayKey(ac.runway || ''))) items.push({ slot: 'cab' });
  // A training step's move is the suggested one (a line-up the coach asks for, not the take-off).
  const coached = new Set((Array.isArray(args.coach) ? args.coach : []).filter((m) => m && typeof m.kind === 'string').map((m) => m.kind));
  if (coached.size) {
    for (const [it, kind] of kinds) {
      if (it.cur) continue;
      if (coached.has(kind)) it.go = true;
      else delete it.go;
    }
  }
  return { label: `${ac.callsign} · ${ac.type}${ac.phaseLabel ? ' · ' + ac.phaseLabel : ''}`, items };
}
