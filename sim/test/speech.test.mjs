import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  spokenText, spokenCallsign, spokenCallsigns, radioCallsign, speechPrompt, altitudeText,
  controllerLine, pilotReadback, checkInLine, contactLine, contactReadback, icaoForTelephony, typeArticle,
} from '../src/speech.js';
import { parseVoice } from '../src/parse.js';

test('radio lines are spoken as controllers say them', () => {
  const rows = [
    ['American 1960, turn left heading 180, descend and maintain 5,000',
      'American nineteen sixty, turn left heading one eight zero, descend and maintain five thousand'],
    ['AAL1960 fly heading 045', 'American nineteen sixty fly heading zero four five'],
    ['United 12, climb and maintain flight level 240', 'United twelve, climb and maintain flight level two four zero'],
    ['Delta 412, maintain FL350', 'Delta four twelve, maintain flight level three five zero'],
    ['Skywest 5905, descend and maintain 11,000', 'Skywest fifty nine zero five, descend and maintain one one thousand'],
    ['FedEx 2100, maintain 2,500', 'FedEx twenty one hundred, maintain two thousand five hundred'],
    ['Alaska 7, contact SoCal Departure 124.3', 'Alaska seven, contact SoCal Departure one two four point three'],
    ['Southwest 12, wind 250 at 10, runway 24R, cleared to land',
      'Southwest twelve, wind two five zero at ten, runway two four right, cleared to land'],
    ['runway 7L, line up and wait', 'runway seven left, line up and wait'],
    ['altimeter 29.92', 'altimeter two niner niner two'],
    ['reduce speed to 210', 'reduce speed to two one zero'],
    ['N266DW, contact Los Angeles Ground 121.650', 'november two six six delta whiskey, contact Los Angeles Ground one two one point six five zero'],
    ['runway 25R, taxi via AL, A, B4, hold short of runway 24L',
      'runway two five right, taxi via alpha lima, alpha, bravo four, hold short of runway two four left'],
    ['American 1960, proceed direct SLI', 'American nineteen sixty, proceed direct Seal Beach'],
    ['proceed direct SEAVU', 'proceed direct SEAVU'],
    ['', ''],
  ];
  for (const [line, want] of rows) assert.equal(spokenText(line), want, line);
  assert.equal(spokenText(null), '');
});

test('callsigns have a spoken and a written telephony form', () => {
  const rows = [
    ['AAL1960', 'American nineteen sixty', 'American 1960'],
    ['UAL123', 'United one twenty three', 'United 123'],
    ['SWA12', 'Southwest twelve', 'Southwest 12'],
    ['FDX1005', 'FedEx ten zero five', 'FedEx 1005'],
    ['DAL2100', 'Delta twenty one hundred', 'Delta 2100'],
    ['ASA7', 'Alaska seven', 'Alaska 7'],
    ['SKW5905', 'Skywest fifty nine zero five', 'Skywest 5905'],
    ['N123AB', 'november one two three alpha bravo', 'N123AB'],
    ['XYZ12', 'x-ray yankee zulu one two', 'XYZ12'],
  ];
  for (const [cs, spoken, written] of rows) {
    assert.equal(spokenCallsign(cs), spoken, cs);
    assert.equal(radioCallsign(cs), written, cs);
  }
  assert.equal(icaoForTelephony('fed ex'), 'FDX');
  assert.equal(icaoForTelephony('Sky West'), 'SKW');
  assert.equal(icaoForTelephony('nobody'), '');
});

test('a type designator takes its article by how it is said, letter by letter', () => {
  const rows = [
    ['E175', 'an'], ['E75L', 'an'], ['A320', 'an'], ['A359', 'an'], ['MD11', 'an'], ['F900', 'an'], ['H25B', 'an'],
    ['L410', 'an'], ['SF34', 'an'], ['RJ85', 'an'], ['e175', 'an'],
    ['B738', 'a'], ['B38M', 'a'], ['CRJ9', 'a'], ['PC12', 'a'], ['C56X', 'a'], ['BE20', 'a'], ['DH8D', 'a'],
  ];
  for (const [type, want] of rows) assert.equal(typeArticle(type), want, type);
});

test('spokenCallsigns answers a JSON array of texts, empty on bad input', () => {
  assert.deepEqual(JSON.parse(spokenCallsigns('["AAL1960","UAL12"]')), ['American nineteen sixty', 'United twelve']);
  assert.equal(spokenCallsigns('not json'), '[]');
  assert.equal(spokenCallsigns('{"a":1}'), '[]');
  assert.deepEqual(JSON.parse(spokenCallsigns('["SWA12", 5, null, ""]')), ['Southwest twelve']);
});

test('every spoken callsign reads back to its callsign', () => {
  const list = ['AAL1960', 'UAL123', 'SWA12', 'FDX1005', 'DAL2100', 'ASA7', 'SKW5905', 'JBU410'];
  const vc = JSON.stringify({ candidates: list.map((callsign) => ({ callsign, type: 'B738', isArrival: false })), selectedCallsign: null });
  for (const cs of list) {
    const r = parseVoice(`${spokenCallsign(cs)} descend and maintain five thousand`, vc, {});
    assert.equal(r.ok, true, `${cs}: ${r.error}`);
    assert.equal(r.commands[0].callsign, cs);
  }
});

test('the recognizer prompt names the position and the callsigns in play', () => {
  const p = speechPrompt('SoCal Approach LAX Final', '["AAL1960","UAL12"]', 'KLAX');
  assert.match(p, /^SoCal Approach LAX Final\./);
  assert.match(p, /American 1960, United 12/);
  assert.match(p, /KLAX/);
  // The landing runway of the field's flow is the one in the example phrase.
  const flow = speechPrompt('Los Angeles Tower', '[]', 'KLAX', { runways: [{ ident: '06L' }], flows: { arrivals: ['24R'] } });
  assert.match(flow, /cleared ILS runway 24R approach/);
  const fallback = speechPrompt('', 'bad', '');
  assert.match(fallback, /^SoCal Approach\./);
  assert.equal(typeof fallback, 'string');
});

test('altitudes are written in feet below 18,000 and as flight levels above', () => {
  assert.equal(altitudeText(5000), '5,000');
  assert.equal(altitudeText(17999), '17,999');
  assert.equal(altitudeText(18000), 'flight level 180');
  assert.equal(altitudeText(35050), 'flight level 350');
});

const ac = { callsign: 'AAL1960', altFt: 8000, iasKts: 250, vsFpm: -1500, assignedAltFt: 5000, procedureLabel: 'ANJLL4' };

test('controller lines and readbacks use standard phraseology', () => {
  const rows = [
    [[{ kind: 'heading', degrees: 180, turn: 'left' }, { kind: 'altitude', feet: 5000 }], {},
      'American 1960, turn left heading 180, descend and maintain 5,000',
      'Left heading 180, descend and maintain 5,000, American 1960'],
    [[{ kind: 'heading', degrees: 45 }], {}, 'American 1960, fly heading 045', 'Heading 045, American 1960'],
    [[{ kind: 'altitude', feet: 11000 }], {}, 'American 1960, climb and maintain 11,000', 'Climb and maintain 11,000, American 1960'],
    [[{ kind: 'altitude', feet: 8000 }], {}, 'American 1960, maintain 8,000', 'Maintain 8,000, American 1960'],
    [[{ kind: 'altitude', feet: 24000 }], {}, 'American 1960, climb and maintain flight level 240',
      'Climb and maintain flight level 240, American 1960'],
    [[{ kind: 'speed', knots: 210 }], {}, 'American 1960, reduce speed to 210', '210 knots, American 1960'],
    [[{ kind: 'speed', knots: 280 }], {}, 'American 1960, increase speed to 280', '280 knots, American 1960'],
    [[{ kind: 'cancel', what: 'speed' }], {}, 'American 1960, resume normal speed', 'Normal speed, American 1960'],
    [[{ kind: 'direct', fix: 'SEAVU' }], {}, 'American 1960, proceed direct SEAVU', 'Proceed direct SEAVU, American 1960'],
    [[{ kind: 'approach', runway: '24R', type: 'ILS' }], {}, 'American 1960, cleared ILS runway 24R approach',
      'Cleared ILS runway 24R approach, American 1960'],
    [[{ kind: 'approach', runway: '25L', type: 'visual' }], {}, 'American 1960, cleared visual approach runway 25L',
      'Cleared visual approach runway 25L, American 1960'],
    [[{ kind: 'descendVia' }], {}, 'American 1960, descend via the ANJLL4 arrival', 'Descend via the ANJLL4 arrival, American 1960'],
    [[{ kind: 'radarContact' }], { positionLabel: 'SoCal Approach' }, 'American 1960, SoCal Approach, radar contact', 'Roger, American 1960'],
    [[{ kind: 'handoff', to: 'next' }], { next: { label: 'Los Angeles Tower', freq: '133.9' } },
      'American 1960, contact Los Angeles Tower 133.9', 'Over to Los Angeles Tower 133.9, American 1960'],
    [[{ kind: 'taxi', runway: '25R' }], { route: ['D', 'K'], holdShort: '24L' },
      'American 1960, runway 25R, taxi via D, K, hold short of runway 24L', 'Taxi runway 25R, hold short of 24L, American 1960'],
    [[{ kind: 'takeoff', runway: '25R' }], { wind: { fromDeg: 250, kts: 10 } },
      'American 1960, wind 250 at 10, runway 25R, cleared for takeoff', 'Cleared for takeoff runway 25R, American 1960'],
    [[{ kind: 'land', runway: '24R' }], {}, 'American 1960, wind calm, runway 24R, cleared to land', 'Cleared to land runway 24R, American 1960'],
    [[{ kind: 'pushback' }], {}, 'American 1960, push back approved', 'Pushing back, American 1960'],
  ];
  for (const [cmds, ctx, line, readback] of rows) {
    assert.equal(controllerLine(ac, cmds, ctx), line);
    assert.equal(pilotReadback(ac, cmds, ctx), readback);
  }
  // A taxi without a runway: a departure goes to the one it was given, landed traffic to parking.
  const taxi = [{ kind: 'taxi' }];
  const departure = { callsign: 'AAL1960', phase: 'pushback', runway: '25R' };
  assert.equal(controllerLine(departure, taxi, { route: ['C'] }), 'American 1960, runway 25R, taxi via C');
  assert.equal(pilotReadback(departure, taxi, {}), 'Taxi runway 25R, American 1960');
  assert.equal(controllerLine({ ...departure, phase: 'landed', runway: '24R' }, taxi, {}), 'American 1960, taxi to parking');
  assert.equal(controllerLine({ ...departure, phase: 'taxi', _arrival: true }, taxi, {}), 'American 1960, taxi to parking');
});

test('check-in and contact lines', () => {
  assert.equal(checkInLine(ac, { positionLabel: 'SoCal Approach' }), 'SoCal Approach, American 1960, descending through 8,000 for 5,000');
  assert.equal(checkInLine({ callsign: 'UAL12', altFt: 2340, vsFpm: 2000, assignedAltFt: 7000 }, { positionLabel: 'SoCal Departure' }),
    'SoCal Departure, United 12, climbing through 2,300 for 7,000');
  // Calling at lift-off, before the climb shows: climbing, not level at the field's elevation.
  assert.equal(checkInLine({ callsign: 'UAL12', altFt: 2231, vsFpm: 0, _altTarget: 7000 }, { positionLabel: 'Las Vegas Departure' }),
    'Las Vegas Departure, United 12, climbing through 2,200 for 7,000');
  assert.equal(checkInLine({ callsign: 'UAL12', altFt: 24010, vsFpm: 0, assignedAltFt: 24000 }, { positionLabel: 'Los Angeles Center' }),
    'Los Angeles Center, United 12, at flight level 240');
  assert.equal(checkInLine({ callsign: 'UAL12', altFt: 10390, vsFpm: 0, assignedAltFt: 0 }, { positionLabel: 'SoCal Approach' }),
    'SoCal Approach, United 12, at 10,400');
  assert.equal(checkInLine({ callsign: 'UAL12', phase: 'parked' }, { positionLabel: 'Los Angeles Ground' }),
    'Los Angeles Ground, United 12, ready to push');
  const rows = [
    // The simulation's own aircraft carry the level they are flying to when none is assigned.
    [{ altFt: 9040, vsFpm: -1800, _altTarget: 6000 }, 'descending through 9,000 for 6,000'],
    [{ altFt: 2600, vsFpm: -700, approachRunway: '24R', phaseLabel: 'ILS 24R' }, 'ILS runway 24R'],
    [{ altFt: 2600, vsFpm: -700, approachRunway: '24R', phaseLabel: 'Visual 24R' }, 'visual runway 24R'],
    [{ altFt: 7000, approachRunway: '24R', phaseLabel: '' }, 'at 7,000'],
    [{ phase: 'takeoff', runway: '25R' }, 'holding short runway 25R, ready for departure'],
    [{ phase: 'landed', runway: '24R' }, 'clear of runway 24R'],
    [{ phase: 'taxi', runway: '25R' }, 'taxiing to runway 25R'],
  ];
  for (const [fields, state] of rows) {
    assert.equal(checkInLine({ callsign: 'UAL12', ...fields }, { positionLabel: 'Los Angeles Tower' }), `Los Angeles Tower, United 12, ${state}`);
  }
  const next = { next: { label: 'SoCal Departure', freq: '124.3' } };
  assert.equal(contactLine({ callsign: 'UAL12' }, next), 'United 12, contact SoCal Departure 124.3');
  assert.equal(contactReadback({ callsign: 'UAL12' }, next), 'Over to SoCal Departure 124.3, United 12');
});
