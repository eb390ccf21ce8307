import { test } from 'node:test';
import assert from 'node:assert/strict';
import { encodeFrame, decodeFrame, frameBytes, frameText, base64Encode, base64Decode, utf8Encode } from '../src/framing.js';

test('frames round-trip JSON text, including non-ASCII', () => {
  const cases = [
    '{}',
    '{"claim":{"sectorId":"SCT_LAXF"}}',
    '{"text":"Zürich — naïve café ✈ 東京"}',
    '{"emoji":"🛫🛬","surrogates":"\\ud83d\\ude80"}',
    JSON.stringify({ long: 'x'.repeat(70000) }),
  ];
  for (const json of cases) {
    const b64 = encodeFrame(json);
    assert.equal(typeof b64, 'string');
    assert.match(b64, /^[A-Za-z0-9+/]*={0,2}$/, 'standard alphabet, no line breaks');
    // Same bytes as node's own encoder: the C++ side decodes with a standard Base64 reader.
    assert.equal(b64, Buffer.concat([Buffer.from([1]), Buffer.from(json, 'utf8')]).toString('base64'));
    assert.equal(decodeFrame(b64), json);
  }
});

test('anything that is not a valid frame decodes to nothing', () => {
  const bad = [
    ['not Base64', '!!!!'],
    ['bad length', 'AXsi'.slice(0, 3)],
    ['padding in the middle', 'AX=iYSI6MX0='],
    ['empty', ''],
    ['version byte only', Buffer.from([1]).toString('base64')],
    ['wrong version byte', Buffer.concat([Buffer.from([2]), Buffer.from('{}')]).toString('base64')],
    ['invalid UTF-8', Buffer.from([1, 0x7b, 0x22, 0xc3, 0x28, 0x22, 0x7d]).toString('base64')],
    ['truncated UTF-8', Buffer.from([1, 0x7b, 0x7d, 0xe2, 0x9c]).toString('base64')],
    ['array, not object', Buffer.concat([Buffer.from([1]), Buffer.from('[1,2]')]).toString('base64')],
    ['not JSON', Buffer.concat([Buffer.from([1]), Buffer.from('{oops')]).toString('base64')],
    ['not a string', 42],
  ];
  for (const [name, input] of bad) assert.equal(decodeFrame(input), null, name);
  assert.equal(encodeFrame('not json'), null);
  assert.equal(encodeFrame('[1]'), null);
  assert.equal(frameText(new Uint8Array([1])), null);
});

test('Base64 and UTF-8 helpers agree with node for arbitrary bytes', () => {
  for (let n = 0; n < 64; n++) {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 97 + n * 13) & 255);
    const b64 = base64Encode(bytes);
    assert.equal(b64, Buffer.from(bytes).toString('base64'));
    assert.deepEqual(base64Decode(b64), bytes);
  }
  const text = 'a\u00e9\u20ac\u{1f600}';
  assert.deepEqual(utf8Encode(text), new Uint8Array(Buffer.from(text, 'utf8')));
  assert.deepEqual(frameBytes('{"a":1}'), new Uint8Array([1, ...Buffer.from('{"a":1}')]));
});
