// The training missions: the public catalogue and, under `scenario`, what the engine sets up for each.
// Each mistake key the engine counts, and each word of its log, has its label here.
export const MISTAKE_LABELS = {
  separation_loss: 'Separation lost',
  late_handoff: 'Late hand-off',
  msaw: 'Low altitude alert',
  unreleased_takeoff: 'Take-off without a release',
  begin: 'Started',
  step: 'Step done',
  hint: 'Hint',
  landed: 'Landed',
  takeoff: 'Took off',
  passed: 'Passed',
  failed: 'Failed',
};

export const MISSIONS = [
  {
    id: 'approach-turn-descend-clear',
    number: 1,
    title: 'Turn, descend, clear',
    summary: 'Two arrivals to Los Angeles, north of the final for 24R. Clear the one already turning in and hand it to the tower, then turn the other out of its hold onto the final, bring it down, clear it for the ILS and hand it over too.',
    tier: 'basics',
    position: 'SCT_LAXF',
    positionLabel: 'SoCal Approach LAX Final',
    timeLimitMin: 14,
    goals: [
      { kind: 'cleared', count: 2, label: 'Clear two arrivals for the ILS' },
      { kind: 'landed', count: 2, label: 'Land both arrivals' },
    ],
    rubric: ['One star: both arrivals land in time', 'Two stars: no mistake', 'Three stars: no hint either, within 9:00'],
    steps: [
      { id: 'welcome', title: 'Your airspace', text: 'You work the final for runway 24R. Two arrivals are north of it: SWA2214 is already turning in, AAL1960 is holding north-east of the final at 6,000 feet.', until: { kind: 'ack' } },
      { id: 'first', title: 'Clear the first', text: 'SWA2214 is on an intercept heading. Clear it for the ILS to runway 24R before it crosses the final.', example: 'SWA2214 c24R', hint: 'c24R clears the ILS approach to runway 24R; it turns onto the final and descends on the glide slope by itself.', until: { kind: 'command', command: 'approach' }, callsign: 'SWA2214' },
      { id: 'handoff1', title: 'Hand off to the tower', text: 'Los Angeles Tower lands them. SWA2214 is cleared: hand it off to the tower now; once the tower has accepted it, hand it off again to switch it to the tower\'s frequency.', example: 'SWA2214 ho', hint: 'ho offers it to the tower; when the tower\'s tick shows on its tag, ho again sends it over.', until: { kind: 'handoff', command: 'tower' }, callsign: 'SWA2214' },
      { id: 'turn', title: 'Turn onto an intercept', text: 'Turn AAL1960 out of its hold to heading 220, so it meets the final at a shallow angle behind SWA2214.', example: 'AAL1960 h220', hint: 'h220 turns it the short way onto heading 220.', until: { kind: 'command', command: 'heading' }, callsign: 'AAL1960' },
      { id: 'descend', title: 'Descend', text: 'Bring AAL1960 down to 3,000 feet so it meets the glide slope from below.', example: 'AAL1960 a30', hint: 'a30 means 3,000 feet.', until: { kind: 'command', command: 'altitude' }, callsign: 'AAL1960' },
      { id: 'clear', title: 'Clear the approach', text: 'Clear AAL1960 for the ILS to runway 24R.', example: 'AAL1960 c24R', hint: 'c24R clears the ILS approach to runway 24R.', until: { kind: 'command', command: 'approach' }, callsign: 'AAL1960' },
      { id: 'handoff2', title: 'And the second', text: 'Hand AAL1960 off to the tower the same way: offer it, then switch it over once the tower has accepted it.', example: 'AAL1960 ho', hint: 'ho offers it; ho again, once accepted, sends it over.', until: { kind: 'handoff', command: 'tower' }, callsign: 'AAL1960' },
      { id: 'watch', title: 'Watch them land', text: 'Both are with the tower now. Watch them land.', until: { kind: 'goals' } },
    ],
    nextStar: ['Land both arrivals before the time runs out.', 'Pass without a mistake.', 'Pass without a hint, within 9:00.'],
    scenario: {
      position: 'SCT_LAXF', airport: 'KLAX', parSec: 540,
      missed: { cleared: 'arrivals cleared', landed: 'arrivals landed' },
      // SWA2214 19 nm out and 3 nm north of the final at 170 kt, turning in at 18 degrees: it crosses
      // the final 10 nm out and can still be cleared until five minutes in. AAL1960 holds 21 nm out
      // and 6 nm north at 180 kt (inbound 083, right turns), inside the airspace for as long as the
      // player reads; from anywhere in the hold heading 220 meets the final 7 to 18 nm out, at least
      // 4 nm behind SWA2214.
      aircraft: [
        { callsign: 'SWA2214', type: 'B738', from: 'KPHX', to: 'KLAX', lat: 34.0403, lon: -118.0304, altFt: 3000, hdgTrue: 245, kts: 170 },
        { callsign: 'AAL1960', type: 'A321', from: 'KDFW', to: 'KLAX', lat: 34.094, lon: -117.9978, altFt: 6000, hdgTrue: 83, kts: 180, hold: 83 },
      ],
    },
  },
  {
    id: 'tower-release-takeoff',
    number: 2,
    title: 'Release and take-off',
    summary: 'A departure is ready at runway 24L. Get a release from departure, line it up and clear it for take-off.',
    tier: 'basics',
    position: 'LAX_TWR',
    positionLabel: 'Los Angeles Tower',
    timeLimitMin: 8,
    goals: [
      { kind: 'released', count: 1, label: 'Get a release' },
      { kind: 'takeoff', count: 1, label: 'Clear one departure for take-off' },
    ],
    rubric: ['One star: the departure takes off in time', 'Two stars: no mistake', 'Three stars: no hint either, within 4:00'],
    steps: [
      { id: 'welcome', title: 'The runway is yours', text: 'You work Los Angeles Tower. UAL512 is holding short of 24L.', until: { kind: 'ack' } },
      { id: 'release', title: 'Ask for a release', text: 'Departure must release UAL512 before it can go.', example: 'UAL512 rel', hint: 'Type "UAL512 rel", or use its release button.', until: { kind: 'release' }, callsign: 'UAL512' },
      { id: 'lineup', title: 'Line up', text: 'Line UAL512 up and wait on 24L.', example: 'UAL512 luaw', hint: 'luaw is line up and wait.', until: { kind: 'command', command: 'lineUp' }, callsign: 'UAL512' },
      { id: 'takeoff', title: 'Cleared for take-off', text: 'Clear UAL512 for take-off.', example: 'UAL512 cto', hint: 'cto clears it for take-off.', until: { kind: 'command', command: 'takeoff' }, callsign: 'UAL512' },
      { id: 'watch', title: 'Watch it go', text: 'UAL512 rolls. The mission ends once it is airborne.', until: { kind: 'goals' } },
    ],
    nextStar: ['Get UAL512 airborne before the time runs out.', 'Pass without a mistake: the release comes before the take-off.', 'Pass without a hint, within 4:00.'],
    scenario: {
      position: 'LAX_TWR', airport: 'KLAX', parSec: 240,
      missed: { released: 'releases', takeoff: 'departures airborne' },
      aircraft: [{ callsign: 'UAL512', type: 'B739', from: 'KLAX', to: 'KSFO', departure: true, runway: '24L' }],
    },
  },
];
