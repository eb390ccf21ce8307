import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseLandline, lineKind, quickActions, NO_TARGET } from '../src/landline.js';

const positions = [
  { id: 'SCT_LAXD', label: 'SoCal Departure LAX West', short: 'LAX West' },
  { id: 'LAX_TWR', label: 'Los Angeles Tower', short: 'LA Tower' },
  { id: 'ZLA_W', label: 'Los Angeles Center Sector 5', short: 'Center Sector 5' },
  { id: 'SCT_BUR', label: 'SoCal Approach Burbank', short: 'Burbank' },
];
const candidates = [
  { callsign: 'AAL1960', type: 'B738', isArrival: true },
  { callsign: 'UAL12', type: 'A320', isArrival: false },
];
const ctx = (extra = {}) => JSON.stringify({ positions, candidates, selectedCallsign: null, defaultTo: null, ...extra });

test('typed landline calls name their target, aircraft and purpose', () => {
  const rows = [
    ['Tower, point out American 1960', {}, { landline: 'pointOut', to: 'LAX_TWR', callsign: 'AAL1960' }],
    ['LAX West request control for UAL12', {}, { landline: 'requestControl', to: 'SCT_LAXD', callsign: 'UAL12' }],
    ['SoCal Departure LAX West, UAL12 is yours early', {}, { landline: 'message', to: 'SCT_LAXD', callsign: 'UAL12' }],
    ['Burbank, traffic is light', {}, { landline: 'message', to: 'SCT_BUR', callsign: '' }],
    ['center, hello there', {}, { landline: 'message', to: 'ZLA_W', callsign: '' }],
    ['ZLA_W expect a busy hour', {}, { landline: 'message', to: 'ZLA_W', callsign: '' }],
    // The flight number alone when one candidate has it.
    ['point out 1960', { defaultTo: 'LAX_TWR' }, { landline: 'pointOut', to: 'LAX_TWR', callsign: 'AAL1960' }],
    // No aircraft named: the selection stands in.
    ['point out', { defaultTo: 'SCT_LAXD', selectedCallsign: 'UAL12' }, { landline: 'pointOut', to: 'SCT_LAXD', callsign: 'UAL12' }],
    ['Tower, UAL12 to cross runway two four left', {},
      { landline: 'crossRunway', to: 'LAX_TWR', callsign: 'UAL12', crossRunway: '24L' }],
  ];
  for (const [text, extra, want] of rows) {
    const r = parseLandline(text, ctx(extra));
    assert.equal(r.ok, true, `${text}: ${r.error}`);
    assert.deepEqual(r.call, { ...want, text }, text);
  }
});

test('landline calls without a target or aircraft are refused', () => {
  const noTarget = parseLandline('point out AAL1960', ctx());
  assert.equal(noTarget.ok, false);
  assert.equal(noTarget.error, NO_TARGET);
  assert.equal(NO_TARGET, "Say who you're calling first");
  const noAircraft = parseLandline('Tower, point out', ctx());
  assert.equal(noAircraft.ok, false);
  assert.match(noAircraft.error, /Which aircraft/);
  const noRunway = parseLandline('Tower, UAL12 to cross the runway', ctx());
  assert.equal(noRunway.call, undefined);
  assert.match(noRunway.error, /Which runway/);
  assert.equal(parseLandline('   ', ctx()).ok, false);
  // Malformed context: treated as no positions and no default.
  assert.equal(parseLandline('Tower, hello', 'not json').error, NO_TARGET);
  assert.equal(parseLandline('Tower, hello', '[1,2]').error, NO_TARGET);
});

test('lineKind tells coordination from instructions', () => {
  const rows = [
    ['l180 a50', true, { kind: 'instruction' }],
    ['AAL1960 c24R', false, { kind: 'instruction' }],
    ['Tower, point out AAL1960', false, { kind: 'landline' }],
    ['SoCal Departure LAX West, hi', false, { kind: 'landline' }],
    ['request control UAL12', false, { kind: 'landline' }],
    ['American 1960 contact Los Angeles Tower', false, { kind: 'instruction' }],
    ['contact tower', false, { kind: 'instruction' }],
    // Releases are a tower's request.
    ['release UAL12', true, { kind: 'release', callsign: 'UAL12' }],
    ['request release', true, { kind: 'release' }],
    ['release UAL12', false, { kind: 'instruction' }],
    ['', false, { kind: 'instruction' }],
  ];
  for (const [text, tower, want] of rows) assert.deepEqual(lineKind(text, ctx(), tower), want, text);
});

test('quick actions follow the flags and carry flat bodies', () => {
  const flags = (f) => JSON.stringify({ callsign: 'UAL12', airborne: false, mine: false, theirs: false, inbound: false,
    agreed: false, releasable: false, crossable: null, ...f });
  const ids = (f) => quickActions(flags(f)).map((a) => a.id);
  assert.deepEqual(ids({}), ['message']);
  assert.deepEqual(ids({ mine: true, airborne: true }), ['pointOut', 'message']);
  assert.deepEqual(ids({ theirs: true }), ['requestControl', 'message']);
  assert.deepEqual(ids({ inbound: true }), ['askHandoff', 'message']);
  assert.deepEqual(ids({ releasable: true, mine: true }), ['release', 'message']);
  assert.deepEqual(ids({ crossable: '24L' }), ['cross', 'message']);

  const release = quickActions(flags({ releasable: true, mine: true }))[0];
  assert.equal(release.release, true);
  assert.equal(release.send, undefined);
  const cross = quickActions(flags({ crossable: '24L' }))[0];
  assert.equal(cross.crossRunway, '24L');
  assert.deepEqual(cross.send, { landline: 'crossRunway', to: '', callsign: 'UAL12', text: 'Request UAL12 cross runway 24L', crossRunway: '24L' });
  for (const a of quickActions(flags({ mine: true, airborne: true, theirs: true, inbound: true, agreed: true, crossable: '7R' }))) {
    assert.equal(typeof a.id, 'string');
    assert.equal(typeof a.label, 'string');
    if (a.send) for (const v of Object.values(a.send)) assert.notEqual(typeof v, 'object', `${a.id} body is flat`);
  }
  assert.equal(quickActions(flags({})).find((a) => a.id === 'message').prefill, 'UAL12 ');
  assert.deepEqual(quickActions('nonsense'), []);
  assert.deepEqual(quickActions('{"callsign":""}'), []);
});
