import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseCommand, parseVoice, wordsToDigits, normRunway, soundKey } from '../src/parse.js';

// A small slice of the real data: a few fixes and the LAX / SAN runway ends.
const ctx = {
  aircraft: [
    { callsign: 'AAL1960', destination: 'KLAX', origin: 'KLAS', runway: '' },
    { callsign: 'UAL12', destination: 'KLAS', origin: 'KLAX', runway: '25R', phase: 'parked', lat: 33.9435, lon: -118.4003 },
    { callsign: 'DAL412', destination: 'KSAN', origin: 'KLAX' },
    { callsign: 'SWA50', destination: 'KLAS', origin: 'KSAN', lat: 36.2, lon: -115.3 },
    { callsign: 'N784HA', destination: 'KSAN', origin: 'KSAN' },
  ],
  dataset: {
    fixes: { SLI: [33.783, -118.054], SEAVU: [34.1167, -117.5428], TRNDO: [33.8813, -118.2327], ANJLL: [34.21117, -116.98283],
      // Sounds like SEAVU but lies near Las Vegas: out of range for a Los Angeles aircraft.
      SUVEE: [36.3, -115.2], TNP: [34.112, -115.77] },
    navaidNames: { SLI: 'Seal Beach', TNP: 'Twentynine Palms' },
    airports: [
      { icao: 'KLAX', lat: 33.9425, lon: -118.408, runways: ['6L', '24R', '6R', '24L', '7L', '25R', '7R', '25L'].map((ident) => ({ ident })) },
      { icao: 'KSAN', lat: 32.734, lon: -117.19, runways: [{ ident: '09' }, { ident: '27' }] },
      { icao: 'KLAS', lat: 36.08, lon: -115.152, runways: ['1L', '19R', '1R', '19L', '8L', '26R', '8R', '26L'].map((ident) => ({ ident })) },
    ],
  },
};

const cmd = (kind, extra = {}) => ({ kind, ...extra });

test('short syntax lines become instruction lists', () => {
  const rows = [
    ['AAL1960 l180 a50', 'UAL12', 'KLAX', 'AAL1960', [cmd('heading', { degrees: 180, turn: 'left' }), cmd('altitude', { feet: 5000 })]],
    ['l180 a50 s210 dSLI c24R ho', 'AAL1960', 'KLAX', 'AAL1960', [
      cmd('heading', { degrees: 180, turn: 'left' }), cmd('altitude', { feet: 5000 }), cmd('speed', { knots: 210 }),
      cmd('direct', { fix: 'SLI' }), cmd('approach', { runway: '24R', type: 'ILS' }), cmd('handoff', { to: 'next' })]],
    ['h045', 'AAL1960', 'KLAX', 'AAL1960', [cmd('heading', { degrees: 45 })]],
    ['r270', 'AAL1960', 'KLAX', 'AAL1960', [cmd('heading', { degrees: 270, turn: 'right' })]],
    ['h000', 'AAL1960', 'KLAX', 'AAL1960', [cmd('heading', { degrees: 360 })]],
    ['dSEAVU', 'AAL1960', 'KLAX', 'AAL1960', [cmd('direct', { fix: 'SEAVU' })]],
    ['dseavu', 'AAL1960', 'KLAX', 'AAL1960', [cmd('direct', { fix: 'SEAVU' })]],
    ['a240', 'AAL1960', 'KLAX', 'AAL1960', [cmd('altitude', { feet: 24000 })]],
    ['a5500', 'AAL1960', 'KLAX', 'AAL1960', [cmd('altitude', { feet: 5500 })]],
    ['s0', 'AAL1960', 'KLAX', 'AAL1960', [cmd('cancel', { what: 'speed' })]],
    ['rs ph own', 'AAL1960', 'KLAX', 'AAL1960', [cmd('cancel', { what: 'speed' }), cmd('presentHeading'), cmd('resumeOwnNav')]],
    ['dv cv rc', 'AAL1960', 'KLAX', 'AAL1960', [cmd('descendVia'), cmd('climbVia'), cmd('radarContact')]],
    ['v25L', 'AAL1960', 'KLAX', 'AAL1960', [cmd('approach', { runway: '25L', type: 'visual' })]],
    // Runway spelled with a leading zero answers the dataset's own spelling.
    ['c06l', 'AAL1960', 'KLAX', 'AAL1960', [cmd('approach', { runway: '6L', type: 'ILS' })]],
    ['c9', 'DAL412', 'KSAN', 'DAL412', [cmd('approach', { runway: '09', type: 'ILS' })]],
    // Approaches are checked at the destination, surface moves where the aircraft stands.
    ['c1L', 'UAL12', 'KLAS', 'UAL12', [cmd('approach', { runway: '1L', type: 'ILS' })]],
    // Surface commands; luaw/cto take the aircraft's assigned runway from the mirror.
    ['push', 'UAL12', 'KLAS', 'UAL12', [cmd('pushback')]],
    ['taxi 25R', 'UAL12', 'KLAS', 'UAL12', [cmd('taxi', { runway: '25R' })]],
    ['taxi', 'AAL1960', 'KLAX', 'AAL1960', [cmd('taxi')]],
    ['hold x24L', 'UAL12', 'KLAS', 'UAL12', [cmd('holdPosition'), cmd('crossRunway', { runway: '24L' })]],
    // The crossing written out as the dock's chip reads, with a callsign in front.
    ['SKW2352 cross 06L', 'UAL12', 'KLAX', 'SKW2352', [cmd('crossRunway', { runway: '6L' })]],
    ['cross 24L hold', 'UAL12', 'KLAS', 'UAL12', [cmd('crossRunway', { runway: '24L' }), cmd('holdPosition')]],
    ['luaw cto', 'UAL12', 'KLAS', 'UAL12', [cmd('lineUp', { runway: '25R' }), cmd('takeoff', { runway: '25R' })]],
    ['ctl 24R', 'AAL1960', 'KLAX', 'AAL1960', [cmd('land', { runway: '24R' })]],
    // Callsign prefix: case-blind exact, unique suffix, and a well-formed callsign not in the mirror.
    ['aal1960 h090', 'UAL12', 'KLAX', 'AAL1960', [cmd('heading', { degrees: 90 })]],
    ['1960 a70', '', 'KLAX', 'AAL1960', [cmd('altitude', { feet: 7000 })]],
    ['412 s180', '', 'KSAN', 'DAL412', [cmd('speed', { knots: 180 })]],
    ['SKW5905 a40', 'AAL1960', '', 'SKW5905', [cmd('altitude', { feet: 4000 })]],
    // A command token is never read as a callsign suffix ("a50" vs SWA50).
    ['a50', 'AAL1960', 'KLAX', 'AAL1960', [cmd('altitude', { feet: 5000 })]],
  ];
  for (const [text, cs, dest, wantCs, want] of rows) {
    const r = parseCommand(text, cs, dest, ctx);
    assert.equal(r.ok, true, `${text}: ${r.error}`);
    assert.equal(r.callsign, wantCs, text);
    assert.deepEqual(r.commands, want.map((c) => ({ ...c, callsign: wantCs })), text);
    for (const c of r.commands) {
      for (const v of Object.values(c)) if (typeof v === 'number') assert.ok(Number.isInteger(v), `${text}: ${v}`);
    }
  }
});

test('short syntax rejects what it cannot carry out, with a reason', () => {
  const rows = [
    ['', 'AAL1960', /Type an instruction/],
    ['   ', 'AAL1960', /Type an instruction/],
    ['zzz', 'AAL1960', /Couldn't read "zzz"/],
    // A single letter is no callsign suffix: the line stays the selected aircraft's.
    ['a', 'AAL1960', /Couldn't read "a"/],
    ['A h090', 'AAL1960', /Couldn't read "A"/],
    ['l180 banana', 'AAL1960', /Couldn't read "banana"/],
    ['dXYZZY', 'AAL1960', /Unknown fix XYZZY/],
    ['c33', 'AAL1960', /No runway 33 at KLAX/],
    ['c40', 'AAL1960', /isn't a runway/],
    ['h400', 'AAL1960', /out of range/],
    ['taxi 1L', 'UAL12', /No runway 1L at KLAX/],
    ['c24R', 'UAL12', /No runway 24R at KLAS/],
    ['s20', 'AAL1960', /out of range/],
    ['a0', 'AAL1960', /out of range/],
    ['l180', '', /Select an aircraft/],
    ['AAL1960', '', /Say what AAL1960 should do/],
    // "12" ends both UAL12 and DAL412.
    ['12 h090', '', /could be/],
  ];
  for (const [text, cs, re] of rows) {
    const r = parseCommand(text, cs, cs === 'UAL12' ? 'KLAS' : 'KLAX', ctx);
    assert.equal(r.ok, false, text);
    assert.match(r.error, re, text);
    assert.deepEqual(r.commands, []);
  }
});

test('approach runways are not checked when no airport is known', () => {
  const r = parseCommand('c27', 'N123AB', 'KXXX', {});
  assert.deepEqual(r.commands, [{ kind: 'approach', runway: '27', type: 'ILS', callsign: 'N123AB' }]);
});

test('spoken numbers become digits', () => {
  const rows = [
    ['one eight zero', '180'],
    ['five thousand', '5000'],
    ['one one thousand', '11000'],
    ['eleven thousand five hundred', '11500'],
    ['two thousand five hundred', '2500'],
    ['nineteen sixty', '1960'],
    ['one twenty three', '123'],
    ['twenty one', '21'],
    ['two one zero knots', '210 knots'],
    ['flight level two four zero', 'flight level 240'],
    ['niner tree fife', '935'],
    ['one two four point five', '124.5'],
    ['Descend and maintain 5,000.', 'descend and maintain 5000'],
    ['FL240', 'fl 240'],
    ['nineteen sixty five thousand', '1960 5000'],
    ['heading one eight zero one one thousand', 'heading 180 11000'],
  ];
  for (const [text, want] of rows) assert.equal(wordsToDigits(text), want, text);
});

const voiceCtx = (extra = {}) => JSON.stringify({
  candidates: [
    { callsign: 'AAL1960', type: 'B738', isArrival: true },
    { callsign: 'UAL12', type: 'A320', isArrival: false },
    { callsign: 'DAL412', type: 'A321', isArrival: false },
    { callsign: 'SWA50', type: 'B737', isArrival: true },
    { callsign: 'ASA341', type: 'B739', isArrival: true },
  ],
  field: 'KLAX', seat: 'radar', seatField: 'KLAX', position: 'SoCal Approach LAX Final', selectedCallsign: null, ...extra,
});

test('spoken instructions in words or digits become instruction lists', () => {
  const rows = [
    ['American nineteen sixty turn left heading one eight zero descend and maintain five thousand', 'AAL1960',
      [cmd('heading', { degrees: 180, turn: 'left' }), cmd('altitude', { feet: 5000 })]],
    ['american one nine six zero turn right heading zero niner zero', 'AAL1960', [cmd('heading', { degrees: 90, turn: 'right' })]],
    ['American 1960, turn left heading 180, descend and maintain 5,000.', 'AAL1960',
      [cmd('heading', { degrees: 180, turn: 'left' }), cmd('altitude', { feet: 5000 })]],
    ['united twelve climb and maintain flight level two four zero', 'UAL12', [cmd('altitude', { feet: 24000 })]],
    ['United 12 climb and maintain FL240 contact SoCal Departure 124.3', 'UAL12',
      [cmd('altitude', { feet: 24000 }), cmd('handoff', { to: 'next' })]],
    ['united twelve descend and maintain one one thousand', 'UAL12', [cmd('altitude', { feet: 11000 })]],
    ['delta four twelve reduce speed to two one zero', 'DAL412', [cmd('speed', { knots: 210 })]],
    ['delta four twelve resume normal speed fly heading two seven zero', 'DAL412',
      [cmd('cancel', { what: 'speed' }), cmd('heading', { degrees: 270 })]],
    ['american nineteen sixty proceed direct banana', 'AAL1960', null],
    // The same sound near Las Vegas is the Las Vegas fix.
    ['southwest fifty proceed direct sea view', 'SWA50', [cmd('direct', { fix: 'SUVEE' })]],
    ['american nineteen sixty proceed direct sea vu descend via', 'AAL1960',
      [cmd('direct', { fix: 'SEAVU' }), cmd('descendVia')]],
    // Fix names as the recognizer writes them.
    ['american nineteen sixty direct sea view descend and maintain four thousand', 'AAL1960',
      [cmd('direct', { fix: 'SEAVU' }), cmd('altitude', { feet: 4000 })]],
    ['american nineteen sixty proceed direct sierra lima india', 'AAL1960', [cmd('direct', { fix: 'SLI' })]],
    ['american nineteen sixty proceed direct trendo', 'AAL1960', [cmd('direct', { fix: 'TRNDO' })]],
    // Navaids by their names.
    ['american nineteen sixty proceed direct seal beach descend via', 'AAL1960', [cmd('direct', { fix: 'SLI' }), cmd('descendVia')]],
    ['american nineteen sixty proceed direct twenty nine palms', 'AAL1960', [cmd('direct', { fix: 'TNP' })]],
    ['american nineteen sixty proceed direct angel', 'AAL1960', [cmd('direct', { fix: 'ANJLL' })]],
    ['american nineteen sixty cleared ILS runway two four right approach', 'AAL1960',
      [cmd('approach', { runway: '24R', type: 'ILS' })]],
    ['american nineteen sixty cleared visual approach runway two five left', 'AAL1960',
      [cmd('approach', { runway: '25L', type: 'visual' })]],
    ['american nineteen sixty socal approach radar contact', 'AAL1960', [cmd('radarContact')]],
    ['united twelve present heading', 'UAL12', [cmd('presentHeading')]],
    ['united twelve resume own navigation', 'UAL12', [cmd('resumeOwnNav')]],
    ['united twelve climb via the SID', 'UAL12', [cmd('climbVia')]],
    ['united twelve runway two five right line up and wait', 'UAL12', [cmd('lineUp', { runway: '25R' })]],
    ['united twelve cleared for takeoff', 'UAL12', [cmd('takeoff', { runway: '25R' })]],
    ['united twelve push back approved', 'UAL12', [cmd('pushback')]],
    ['united twelve taxi to runway two five right', 'UAL12', [cmd('taxi', { runway: '25R' })]],
    ['united twelve cross runway two four left hold position', 'UAL12',
      [cmd('crossRunway', { runway: '24L' }), cmd('holdPosition')]],
    // As the live recognizer writes: lower case, number words, approach names spelled out.
    ['alaska three forty one cleared i l s runway two four right approach', 'ASA341',
      [cmd('approach', { runway: '24R', type: 'ILS' })]],
    ['alaska three four one cleared l o c runway two four right approach', 'ASA341',
      [cmd('approach', { runway: '24R', type: 'LOC' })]],
    ['alaska three forty one cleared r nav runway two four right approach', 'ASA341',
      [cmd('approach', { runway: '24R', type: 'RNAV' })]],
    ['american one niner six zero turn left heading one eight zero', 'AAL1960',
      [cmd('heading', { degrees: 180, turn: 'left' })]],
    ['alaska three forty one climb and maintain flight level one niner zero', 'ASA341',
      [cmd('altitude', { feet: 19000 })]],
    // Typed short syntax through the voice reader (the command bar's retry path).
    ['AAL1960 l180 a50', 'AAL1960', [cmd('heading', { degrees: 180, turn: 'left' }), cmd('altitude', { feet: 5000 })]],
  ];
  for (const [text, cs, want] of rows) {
    const r = parseVoice(text, voiceCtx(), ctx);
    if (want === null) { assert.equal(r.ok, false, text); assert.match(r.error, /Unknown fix BANANA/); continue; }
    assert.equal(r.ok, true, `${text}: ${r.error}`);
    assert.deepEqual(r.commands, want.map((c) => ({ ...c, callsign: cs })), text);
  }
});

test('a callsign spelled in the phonetic alphabet is read as said or typed in words', () => {
  const rows = [
    ['november seven eight four hotel alpha descend and maintain four thousand', 'N784HA', cmd('altitude', { feet: 4000 })],
    ['november seven eighty four hotel alpha turn left heading one eight zero', 'N784HA',
      cmd('heading', { degrees: 180, turn: 'left' })],
    ['November 784 Hotel Alpha, descend and maintain 4,000.', 'N784HA', cmd('altitude', { feet: 4000 })],
    ['hotel alpha descend and maintain four thousand', null, /callsign/],
    ['november seven eight four hotel descend and maintain four thousand', null, /callsign/],
    // An aircraft of the world that isn't on the frequency.
    ['november four two two kilo alpha descend and maintain four thousand', null, /N422KA isn't on your frequency/],
  ];
  const world = { ...ctx, aircraft: [...ctx.aircraft, { callsign: 'N422KA', destination: 'KLAX' }] };
  for (const [text, cs, want] of rows) {
    const r = parseVoice(text, voiceCtx({ candidates: [...JSON.parse(voiceCtx()).candidates, { callsign: 'N784HA' }] }), world);
    if (!cs) { assert.equal(r.ok, false, text); assert.match(r.error, want, text); continue; }
    assert.equal(r.ok, true, `${text}: ${r.error}`);
    assert.deepEqual(r.commands, [{ ...want, callsign: cs }], text);
  }
});

test('spoken lines without a callsign use the selection', () => {
  const sel = voiceCtx({ selectedCallsign: 'UAL12' });
  assert.deepEqual(parseVoice('turn left heading one eight zero', sel, ctx).commands,
    [{ kind: 'heading', degrees: 180, turn: 'left', callsign: 'UAL12' }]);
  // Short syntax for the selected aircraft.
  assert.deepEqual(parseVoice('l180 a50', sel, ctx).commands.map((c) => c.kind), ['heading', 'altitude']);
  // No selection and several candidates: ask for the callsign.
  const none = parseVoice('turn left heading one eight zero', voiceCtx(), ctx);
  assert.equal(none.ok, false);
  assert.match(none.error, /callsign/);
});

test('spoken lines that name no aircraft on frequency or say nothing usable fail clearly', () => {
  const off = parseVoice('southwest twelve thirty four turn left heading one eight zero', voiceCtx(), ctx);
  assert.equal(off.ok, false);
  assert.match(off.error, /Southwest 1234 isn't on your frequency/);
  const junk = parseVoice('american nineteen sixty how is the weather', voiceCtx(), ctx);
  assert.equal(junk.ok, false);
  assert.match(junk.error, /Couldn't make out an instruction/);
  const empty = parseVoice('', voiceCtx(), ctx);
  assert.equal(empty.ok, false);
  // A context that is not JSON still reads a line that names its aircraft.
  const bad = parseVoice('american nineteen sixty descend and maintain four thousand', 'not json', ctx);
  assert.deepEqual(bad.commands, [{ kind: 'altitude', feet: 4000, callsign: 'AAL1960' }]);
});

test('a misheard airline with the right flight number finds the one candidate', () => {
  const r = parseVoice('alaska nineteen sixty descend and maintain four thousand', voiceCtx(), ctx);
  assert.equal(r.ok, true, r.error);
  assert.equal(r.commands[0].callsign, 'AAL1960');
});

test('sound keys group the ways a fix name is heard', () => {
  const same = [['SEAVU', 'seaview'], ['ANJLL', 'angel'], ['TRNDO', 'trendo'], ['PHUNN', 'fun']];
  for (const [a, b] of same) assert.equal(soundKey(a), soundKey(b), `${a} ~ ${b}`);
  assert.notEqual(soundKey('SEAVU'), soundKey('SUNNY'));
});

test('runway keys ignore leading zeros and case', () => {
  assert.equal(normRunway('06l'), '6L');
  assert.equal(normRunway('9'), '9');
  assert.equal(normRunway('27'), '27');
});
