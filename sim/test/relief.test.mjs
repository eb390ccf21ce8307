// The relieved controller's briefing ("relief").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { relief } from '../src/panels.js';

const ac = (callsign, fields = {}) => ({ callsign, origin: 'KSFO', destination: 'KPHX', handoffDue: false, handoffState: '', ...fields });
const ask = (input, aircraft) =>
  relief(JSON.stringify({ mine: [], inbound: [], fields: [], conflicts: [], labels: {}, tower: false, ...input }), aircraft);

test('counts: an aircraft between two of the fields is one arrival; passing never goes negative', () => {
  const traffic = [
    ac('A1', { origin: 'KLAX', destination: 'KSAN' }),
    ac('A2', { origin: 'KSFO', destination: 'KLAX' }),
    ac('D1', { origin: 'KLAX', destination: 'KSFO' }),
    ac('P1'),
  ];
  const r = ask({ mine: ['A1', 'A2', 'D1', 'P1'], fields: ['KLAX', 'KSAN'] }, traffic);
  assert.deepEqual([r.arriving, r.departing, r.passing, r.onFrequency], [2, 1, 1, 4]);
});

test('nothing pressing answers no items', () => {
  const r = ask({ mine: ['P1'] }, [ac('P1')]);
  assert.deepEqual(r.items, []);
});

test('item texts: callsigns in bold, everything else written as entities', () => {
  const r = ask({
    mine: ['A&B<1>'],
    conflicts: [{ a: 'X"1', b: 'Y2' }, { a: 'X1', b: 'Y2', inSec: 41.6 }],
    labels: { NEXT: 'Coast & <Desert> "North"' },
  }, [ac('A&B<1>', { handoffDue: true, nextSectorId: 'NEXT' })]);
  assert.deepEqual(r.items, [
    { cls: 'bad', text: '<b>X&quot;1</b> and <b>Y2</b> are in conflict' },
    { cls: 'bad', text: '<b>X1</b> and <b>Y2</b> will be in conflict in 42 s' },
    { cls: 'warn', text: '<b>A&amp;B&lt;1&gt;</b> is due for a hand-off to Coast &amp; &lt;Desert&gt; &quot;North&quot;' },
  ]);
});
