// Applying the player's instructions to one aircraft, and the radio lines that go with them.
// Headings in instructions are magnetic; the world flies true headings.
import { dataset, towerFor, airport } from './dataset.js';
import { runwayKey, sameStrip, crossingApproved } from './runways.js';
import { ceilingFor, speedRangeFor } from './fleet.js';
import { norm360, distNm } from './geo.js';
import * as speech from './speech.js';

const KNOWN = new Set([
  'altitude', 'speed', 'cancel', 'heading', 'presentHeading', 'resumeOwnNav', 'direct', 'approach', 'descendVia', 'climbVia',
  'radarContact', 'handoff', 'headingOffset', 'slowestPractical', 'expectApproach', 'monitor', 'hold',
  'pushback', 'taxi', 'holdPosition', 'crossRunway', 'lineUp', 'takeoff', 'land',
]);

export function magvarFor(world, ac) {
  const list = dataset().airports;
  let best = list[0];
  let bd = Infinity;
  for (const a of list) {
    const d = distNm(ac.lat, ac.lon, a.lat, a.lon);
    if (d < bd) { bd = d; best = a; }
  }
  return best ? best.magvar : 12;
}

function sectorLabel(id) {
  const s = dataset().sectors.find((x) => x.id === id);
  return s ? { label: s.label, freq: s.freq } : { label: 'next frequency', freq: '' };
}

function lineContext(world, ac) {
  const field = dataset().airports.find((a) => a.icao === (ac.phase && ac.origin && !ac._arrival ? ac.origin : ac.destination)) ||
    dataset().airports.find((a) => a.icao === ac.origin);
  const own = sectorLabel(ac.ownerSectorId);
  const nextId = ac.handoffTo || ac.nextSectorId;
  return {
    positionLabel: own.label,
    next: nextId ? sectorLabel(nextId) : { label: 'next frequency', freq: '' },
    wind: speech.fieldWind(field),
  };
}

const err = (error) => ({ error });

const levelText = (feet) => (feet >= 18000 ? `FL${Math.floor(feet / 100)}` : Math.round(feet).toLocaleString('en-US'));

// The levels the aircraft's controller can give it: inside that controller's airspace, and no
// higher than its type flies. {lowFt, highFt, typeFt, seatLowFt, seatHighFt}.
export function levelBand(ac) {
  const sec = dataset().sectors.find((x) => x.id === (ac && ac.ownerSectorId));
  const shapes = sec && Array.isArray(sec.shapes) && sec.shapes.length ? sec.shapes : null;
  const seatLowFt = shapes ? Math.max(100, Math.min(...shapes.map((sh) => sh.floorFt))) : 100;
  const seatHighFt = shapes ? Math.max(...shapes.map((sh) => sh.ceilingFt)) : 60000;
  const typeFt = ceilingFor(ac && ac.type);
  return { lowFt: seatLowFt, highFt: Math.min(seatHighFt, typeFt), typeFt, seatLowFt, seatHighFt };
}

// A speed outside what the type flies, for every seat and however it was given.
function speedRefusal(ac, knots) {
  const { leastKts, mostKts } = speedRangeFor(ac.type);
  if (knots >= leastKts && knots <= mostKts) return '';
  return `${ac.callsign} can't fly ${knots} knots: ${speech.typeArticle(ac.type)} ${ac.type} flies ${leastKts} to ${mostKts}.`;
}

function levelRefusal(ac, feet) {
  const b = levelBand(ac);
  if (feet > b.typeFt) return `${ac.callsign} can't fly ${levelText(feet)}: ${speech.typeArticle(ac.type)} ${ac.type} goes no higher than ${levelText(b.typeFt)}.`;
  if (feet > b.seatHighFt) return `${levelText(feet)} is above your airspace: you can give ${ac.callsign} up to ${levelText(b.seatHighFt)}.`;
  if (feet < b.seatLowFt) return `${levelText(feet)} is below your airspace: you can give ${ac.callsign} down to ${levelText(b.seatLowFt)}.`;
  return '';
}

// Only the tower that owns a runway clears an aircraft onto it, off it into the air, or across it
// while it is in use; a ground controller hands a departure to the tower at the hold-short, and
// asks the tower before it sends anything across an active runway.
function runwayOwnerRefusal(world, ac, it) {
  const own = dataset().sectors.find((x) => x.id === ac.ownerSectorId);
  if (own && own.kind === 'tower') return '';
  const field = it.kind === 'land' || ac._arrival ? ac.destination : ac.origin;
  const next = ac._ground && ac._ground.crossings && ac._ground.crossings[0];
  const rwy = it.kind === 'crossRunway' ? it.runway || (next && next.runway) || ac.crossRunway : it.runway || ac.runway || ac.approachRunway;
  const twr = towerFor(field, rwy || '');
  const tower = twr ? twr.label : 'the tower';
  switch (it.kind) {
    case 'lineUp': case 'takeoff':
      return `Only ${tower} clears ${ac.callsign} onto runway ${rwy || ''}: hand it off to the tower.`.replace(' :', ':');
    case 'land':
      return `Only ${tower} clears ${ac.callsign} to land: hand it off to the tower.`;
    case 'crossRunway': {
      const a = airport(field);
      const active = a && rwy && [...a.flows.arrivals, ...a.flows.departures].some((r) => sameStrip(r, rwy));
      if (!active || crossingApproved(ac, rwy)) return '';
      return `Runway ${rwy} is in use: only ${tower} clears ${ac.callsign} across it. Ask the tower on the landline first.`;
    }
    default:
      return '';
  }
}

// Check (dryRun) or apply a list of instructions for one aircraft. Answers {error} or {controller, pilot}.
export function applyInstruction(world, ac, items, { dryRun }) {
  for (const it of items) {
    const e = check(world, ac, it);
    if (e) return err(e);
  }
  if (dryRun) return {};
  const ctx = lineContext(world, ac);
  const before = { ...ac };
  // Told by the player, it flies what it is told: no computer controller's restriction holds it.
  if (ac._sepUntil) world.liftRestriction(ac);
  items = withApproachCancelled(world, ac, items);
  let handoffNote = null;
  for (const it of items) {
    const r = apply(world, ac, it);
    if (r && r.handoff) handoffNote = r.handoff;
  }
  // A taxi clearance names the route it was given and the first runway to hold short of.
  if (items.some((i) => i.kind === 'taxi') && ac._ground) {
    ctx.route = (ac._ground.taxiways || []).slice(0, 5);
    const cross = ac._ground.crossings && ac._ground.crossings[0];
    if (cross) ctx.holdShort = cross.runway;
  }
  if (handoffNote && handoffNote.contacted) {
    // The world already moved the aircraft on; the contact lines come with the transfer event.
    const rest = items.filter((i) => i.kind !== 'handoff');
    if (!rest.length) return {};
    return { controller: speech.controllerLine(before, rest, ctx), pilot: speech.pilotReadback(before, rest, ctx) };
  }
  if (handoffNote && handoffNote.offered) {
    // Offering the hand-off is a landline/data-block action: no radio line for it.
    const rest = items.filter((i) => i.kind !== 'handoff');
    if (!rest.length) return {};
    return { controller: speech.controllerLine(before, rest, ctx), pilot: speech.pilotReadback(before, rest, ctx) };
  }
  return { controller: speech.controllerLine(before, items, ctx), pilot: speech.pilotReadback(before, items, ctx) };
}

const LATERAL = new Set(['heading', 'headingOffset', 'presentHeading']);

// A vector or a new altitude without a new approach clearance takes the aircraft off its approach:
// the clearance is cancelled, and said so. An aircraft taken off the localizer without a heading
// keeps the one it flies; one taken off the glide path without an altitude levels where it is,
// unless it is still above the level it was given.
function withApproachCancelled(world, ac, items) {
  if (!ac._app || ac.phase !== '') return items;
  const out = itemsAsSent(ac, items, ac._loc);
  if (out === items) return items;
  world.cancelApproach(ac);
  if (!items.some((i) => i.kind === 'altitude') && !out.some((i) => i.kind === 'altitude')) ac._altTarget = ac.assignedAltFt;
  return out;
}

// What goes out for `items` given to an airborne aircraft holding an approach clearance
// (`established` on its final or not): the same list, or with the cancellation and what comes
// with it. Pure on the aircraft's reported state, so every preview words the line that is sent.
export function itemsAsSent(ac, items, established) {
  if (!ac || !ac.approachRunway || ac.phase !== '') return items;
  if (items.some((i) => i.kind === 'approach' || i.kind === 'land')) return items;
  if (!items.some((i) => LATERAL.has(i.kind) || i.kind === 'altitude')) return items;
  const out = items.slice();
  if (established && !items.some((i) => LATERAL.has(i.kind))) out.push({ kind: 'presentHeading' });
  if (!items.some((i) => i.kind === 'altitude') && !(ac.assignedAltFt > 0 && ac.altFt >= ac.assignedAltFt - 100)) {
    out.push({ kind: 'altitude', feet: Math.max(100, Math.round(ac.altFt / 100) * 100) });
  }
  out.push({ kind: 'approachCancelled' });
  return out;
}

// 0 in an assigned heading means none: a vector due north is 360.
function assignedHeading(deg) {
  const h = norm360(deg);
  return h < 0.05 ? 360 : h;
}

function isInt(v) {
  return Number.isInteger(v);
}

function check(world, ac, it) {
  if (!KNOWN.has(it.kind)) return `Can't do "${it.kind}".`;
  const airborne = ac.phase === '';
  switch (it.kind) {
    case 'altitude':
      if (!isInt(it.feet) || it.feet < 100 || it.feet > 60000) return 'That altitude is out of range.';
      if (!airborne) return `${ac.callsign} is on the ground.`;
      return levelRefusal(ac, it.feet);
    case 'speed':
      if (!isInt(it.knots) || it.knots < 100 || it.knots > 400) return 'That speed is out of range.';
      if (!airborne) return `${ac.callsign} is on the ground.`;
      // Inside 5 nm on the localizer it slows to land whatever it is told: refuse rather than read back a speed it won't fly.
      if (ac._app && ac._loc && world.alongNm(ac) < 5) return `${ac.callsign} is inside 5 miles on final.`;
      return speedRefusal(ac, it.knots);
    case 'heading': case 'headingOffset':
      if (!isInt(it.degrees) || it.degrees < 0 || it.degrees > 360) return 'That heading is out of range.';
      if (it.turn !== undefined && it.turn !== 'left' && it.turn !== 'right') return 'Turn left or right?';
      if (!airborne) return `${ac.callsign} is on the ground.`;
      return '';
    case 'direct': case 'hold': {
      const fix = String(it.fix || '').toUpperCase();
      if (!dataset().fixes[fix]) return `Unknown fix ${fix || '(none)'}.`;
      if (!airborne) return `${ac.callsign} is on the ground.`;
      return '';
    }
    // Each names the aircraft's own procedure: an arrival's "climb via" would climb it off its descent.
    case 'descendVia':
      if (!airborne) return `${ac.callsign} is on the ground.`;
      return ac._arrival ? '' : `${ac.callsign} isn't on an arrival.`;
    case 'climbVia':
      if (!airborne) return `${ac.callsign} is on the ground.`;
      return !ac._arrival ? '' : `${ac.callsign} isn't on a departure.`;
    case 'approach': case 'expectApproach': {
      if (!airborne) return `${ac.callsign} is on the ground.`;
      if (!world.runwayFor(ac.destination, it.runway)) return `No runway ${it.runway || ''} at ${ac.destination || 'its destination'}.`.replace('  ', ' ');
      return '';
    }
    case 'handoff': case 'monitor':
      return world.handoffTarget(ac).error || '';
    case 'pushback':
      // A push stopped on the way goes on.
      if (ac.phase === 'pushback' && ac._holding) return '';
      return ac.phase === 'parked' && !ac._arrival ? '' : `${ac.callsign} isn't waiting to push.`;
    case 'taxi':
      if (ac.phase !== 'parked' && ac.phase !== 'pushback' && ac.phase !== 'taxi' && ac.phase !== 'landed') return `${ac.callsign} can't taxi now.`;
      if (ac.phase === 'parked' && !ac._arrival && ac.stopReason === 'ready to push') return `${ac.callsign} has to push back first.`;
      // An arrival taxis in to its stand, whatever runway it's told.
      if (it.runway && (ac._arrival || ac.phase === 'landed')) return `${ac.callsign} taxis to its stand, not to a runway.`;
      if (it.runway && !world.runwayFor(ac.origin, it.runway)) return `No runway ${it.runway} at ${ac.origin}.`;
      return '';
    case 'holdPosition':
      return ac.phase === 'taxi' || ac.phase === 'pushback' ? '' : `${ac.callsign} isn't taxiing.`;
    case 'crossRunway': {
      if (ac.phase !== 'taxi' && ac.phase !== 'pushback') return `${ac.callsign} isn't taxiing.`;
      // Clearing it across the wrong runway would send it over the one it holds short of.
      const next = ac._ground && ac._ground.crossings && ac._ground.crossings[0];
      if (it.runway && next && !sameStrip(it.runway, next.runway)) return `${ac.callsign} crosses runway ${next.runway} next.`;
      return runwayOwnerRefusal(world, ac, it);
    }
    case 'lineUp': case 'takeoff':
      if (ac.phase !== 'takeoff' && !(ac.phase === 'taxi' && !ac._arrival)) return `${ac.callsign} isn't at the runway.`;
      if (it.runway && ac.runway && runwayKey(it.runway) !== runwayKey(ac.runway)) return `${ac.callsign} is departing runway ${ac.runway}.`;
      return runwayOwnerRefusal(world, ac, it);
    case 'land':
      if (!airborne || !ac._arrival) return `${ac.callsign} isn't landing.`;
      if (it.runway && ac._app && runwayKey(it.runway) !== runwayKey(ac._app.ident)) return `${ac.callsign} is on the approach to runway ${ac._app.ident}.`;
      return runwayOwnerRefusal(world, ac, it);
    default:
      return '';
  }
}

// Flying an assigned heading (true): off the localizer, out of a hold.
function vector(world, ac, hdgTrue, turn) {
  if (ac._loc) world.leaveLocalizer(ac);
  ac._mode = 'heading';
  ac._hdgTarget = hdgTrue;
  ac._turn = turn;
  ac._hold = null;
  ac._holdAt = '';
  ac._captureAfter = '';
  ac.assignedHdgDeg = assignedHeading(hdgTrue);
}

function apply(world, ac, it) {
  switch (it.kind) {
    case 'altitude':
      ac.assignedAltFt = it.feet;
      ac._altTarget = it.feet;
      ac._toldAlt = false;
      ac._descendVia = false;
      ac._viaCleared = false;
      ac._climbVia = false;
      return null;
    case 'speed':
      ac.assignedKts = it.knots;
      return null;
    case 'slowestPractical':
      ac.assignedKts = 160;
      return null;
    case 'cancel':
      ac.assignedKts = 0;
      return null;
    case 'heading':
      vector(world, ac, norm360(it.degrees + magvarFor(world, ac)), it.turn || '');
      return null;
    case 'headingOffset':
      vector(world, ac, norm360(ac.hdgDeg + (it.turn === 'left' ? -it.degrees : it.degrees)), it.turn || 'right');
      return null;
    case 'presentHeading':
      vector(world, ac, ac.hdgDeg, '');
      return null;
    case 'approachCancelled':
      return null;
    case 'resumeOwnNav':
      world.resumeOwnNav(ac);
      return null;
    case 'direct': case 'hold': {
      const name = String(it.fix).toUpperCase();
      const [lat, lon] = dataset().fixes[name];
      const idx = ac._route.findIndex((p, i) => i >= ac._routeIdx && p.name === name);
      if (idx >= 0) ac._routeIdx = idx;
      else {
        ac._route = [{ name, lat, lon, alt: 0, spd: 0 }, ...ac._route.slice(ac._routeIdx)];
        ac._routeIdx = 0;
      }
      ac._mode = 'route';
      ac._turn = '';
      ac.assignedHdgDeg = 0;
      ac._hold = null;
      ac._holdAt = it.kind === 'hold' ? name : '';
      // Off the localizer to the fix; the final is picked up again once the fix is behind it.
      if (ac._loc) {
        world.leaveLocalizer(ac);
        ac._captureAfter = name;
      }
      return null;
    }
    case 'approach':
      world.clearApproach(ac, it.runway, /visual/i.test(String(it.type || '')) ? 'Visual' : 'ILS');
      if (ac._app) ac._plannedRunway = ac._app.ident;
      // Cleared out of a hold: on along the route to the final.
      if (ac._mode === 'hold') ac._mode = 'route';
      ac._hold = null;
      ac._holdAt = '';
      ac._captureAfter = '';
      return null;
    case 'expectApproach':
      // The runway it was told to expect is the one it plans for, whoever works it next.
      ac.staRunway = world.runwayFor(ac.destination, it.runway).r.ident;
      ac._plannedRunway = ac.staRunway;
      return null;
    case 'descendVia':
      ac._descendVia = true;
      ac._viaCleared = true;
      ac.assignedAltFt = 0;
      ac._mode = 'route';
      ac._hold = null;
      ac._holdAt = '';
      ac.assignedHdgDeg = 0;
      world.descendVia(ac);
      return null;
    case 'climbVia':
      ac._climbVia = true;
      ac.assignedAltFt = 0;
      ac._altTarget = Math.max(ac._altTarget, ac._climbTo || 10000);
      return null;
    case 'radarContact':
      ac._radarContact = true;
      return null;
    case 'handoff': case 'monitor':
      return { handoff: world.handoff(ac) };
    case 'pushback':
      if (ac.phase === 'pushback') {
        ac._holding = false;
        ac.stopReason = '';
        ac.phaseLabel = 'Pushback';
        return null;
      }
      world.startPushback(ac);
      return null;
    case 'taxi':
      // Held on its way and told to go on the same way: it takes up the taxi it was given.
      if (ac.phase === 'taxi' && ac._holding && ac._ground && (!it.runway || ac._arrival || runwayKey(it.runway) === runwayKey(ac.runway))) {
        ac._holding = false;
        if (ac.stopReason === 'holding') ac.stopReason = '';
        ac.iasKts = 15;
        ac.phaseLabel = ac._ground.then === 'park' ? 'Taxi to stand' : `Taxi to ${ac.runway}`;
        return null;
      }
      if (ac._arrival || ac.phase === 'landed') world.taxiIn(ac);
      else {
        if (it.runway) ac.runway = world.runwayFor(ac.origin, it.runway).r.ident;
        world.startTaxiOut(ac);
      }
      ac._holding = false;
      return null;
    case 'holdPosition':
      ac._holding = true;
      // Pushed back and waiting for its taxi: it stands still already and says so.
      if (ac.phase === 'pushback' && ac.stopReason === 'ready to taxi') return null;
      ac.stopReason = 'holding';
      ac.iasKts = 0;
      ac.phaseLabel = 'Holding position';
      return null;
    case 'crossRunway': {
      const g = ac._ground;
      if (g && g.crossings && g.crossings.length) g.crossings.shift();
      ac.crossRunway = '';
      if (/^Crossing /.test(ac.coordination)) {
        ac.coordination = '';
        ac.coordinationWith = '';
      }
      ac._holding = false;
      if (ac.stopReason === 'holding') ac.stopReason = '';
      if (ac.phase === 'taxi') {
        ac.iasKts = 15;
        ac.phaseLabel = ac.runway ? `Taxi to ${ac.runway}` : 'Taxi to stand';
      } else {
        ac.phaseLabel = 'Pushback';
      }
      return null;
    }
    case 'lineUp':
      if (ac.phase === 'taxi') world.finishTaxiNow(ac);
      ac._lineUp = true;
      ac._cleared = false;
      ac.phaseLabel = `Lined up ${ac.runway}`;
      return null;
    case 'takeoff':
      if (ac.phase === 'taxi') world.finishTaxiNow(ac);
      ac._lineUp = true;
      ac._cleared = true;
      ac.phaseLabel = `Take-off ${ac.runway}`;
      return null;
    case 'land':
      if (!ac._app) world.clearApproach(ac, it.runway || ac.staRunway || ac.approachRunway);
      ac._landCleared = true;
      if (ac._loc) ac.phaseLabel = world.approachLabel(ac);
      return null;
    default:
      return null;
  }
}

// Pilot's first call on a new frequency.
export function checkInLine(ac) {
  return speech.checkInLine(ac, { positionLabel: sectorLabel(ac.ownerSectorId).label });
}

// What the relieved controller answers an aircraft checking in on its frequency (the world is
// changed to match: a tower's arrival on the final is cleared to land). {controller, pilot|''}.
export function reliefAnswer(world, ac) {
  const sec = dataset().sectors.find((x) => x.id === ac.ownerSectorId);
  const ctx = lineContext(world, ac);
  let items = [{ kind: 'radarContact' }];
  if (sec && sec.kind === 'tower') {
    if (ac.phase === '' && ac._app) {
      ac._landCleared = true;
      if (ac._loc) ac.phaseLabel = world.approachLabel(ac);
      items = [{ kind: 'land', runway: ac._app.ident }];
    } else if (ac.phase === 'takeoff') {
      items = [{ kind: 'takeoff', runway: ac.runway }];
    } else items = [];
  } else if (sec && sec.kind === 'ground') {
    items = ac._arrival || ac.phase === 'landed' ? [{ kind: 'taxi' }] : [];
  } else if (ac.phase === '' && ac._arrival && !ac._app && ac._plannedRunway) {
    items = [{ kind: 'radarContact' }, { kind: 'expectApproach', runway: ac._plannedRunway, type: 'ILS' }];
  }
  const controller = items.length ? speech.controllerLine(ac, items, ctx) : `${speech.radioCallsign(ac.callsign)}, ${ctx.positionLabel}, roger`;
  const heard = items.filter((i) => i.kind !== 'radarContact');
  return { controller, pilot: heard.length ? speech.pilotReadback(ac, heard, ctx) : '' };
}

// A line a computer controller gives on its own ({kind} items), with the readback.
export function computerLines(world, ac, items) {
  const ctx = lineContext(world, ac);
  return { controller: speech.controllerLine(ac, items, ctx), pilot: speech.pilotReadback(ac, items, ctx) };
}

// The "contact" pair when the player sends an aircraft on to `to`.
export function contactLines(ac, to) {
  const ctx = { next: sectorLabel(to) };
  return [speech.contactLine(ac, ctx), speech.contactReadback(ac, ctx)];
}

export function leavingLine(ac, to) {
  return speech.leavingLine(ac, { next: sectorLabel(to) });
}

export { runwayKey };
