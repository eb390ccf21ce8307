// The training missions: the public catalogue and, under `scenario`, what the engine sets up for each.
export const MISTAKE_LABELS = {
  separation_loss: 'Separation lost',
  late_handoff: 'Late hand-off',
  msaw: 'Low altitude alert',
  wrong_aircraft: 'Instruction to the wrong aircraft',
  unreleased_takeoff: 'Take-off without a release',
};

export const MISSIONS = [
  {
    id: 'approach-turn-descend-clear',
    number: 1,
    title: 'Turn, descend, clear',
    summary: 'Two arrivals to Los Angeles from the east. Turn them onto the final, bring them down and clear them for the ILS.',
    tier: 'basics',
    position: 'SCT_LAXF',
    positionLabel: 'SoCal Approach LAX Final',
    timeLimitMin: 12,
    goals: [
      { kind: 'approach_cleared', count: 2, label: 'Clear two arrivals for the ILS' },
      { kind: 'landed', count: 2, label: 'Land both arrivals' },
    ],
    rubric: ['Both arrivals land', 'No loss of separation', 'Hints cost a star'],
    steps: [
      { id: 'welcome', title: 'Your airspace', text: 'You work the final for runways 24R and 25L. Two arrivals are on their way in from the east.', until: { kind: 'ack' } },
      { id: 'turn', title: 'Turn onto a base leg', text: 'Give the first arrival a heading that joins the final at a shallow angle.', example: 'l270', hint: 'A heading of 270 with a left turn puts it on a base leg for 24R.', until: { kind: 'command', command: 'heading' } },
      { id: 'descend', title: 'Descend', text: 'Bring it down to 5,000 feet so it can capture the glide slope from below.', example: 'a50', hint: 'a50 means 5,000 feet.', until: { kind: 'command', command: 'altitude' } },
      { id: 'clear', title: 'Clear the approach', text: 'Clear the arrival for the ILS to 24R.', example: 'c24R', hint: 'c24R clears the ILS approach to runway 24R.', until: { kind: 'command', command: 'approach' } },
      { id: 'finish', title: 'The second arrival', text: 'Do the same for the second arrival, then watch both land.', until: { kind: 'goals' } },
    ],
    nextStar: ['Land both arrivals without losing separation.', 'Finish without asking for a hint.', 'Finish faster to keep three stars.'],
    scenario: {
      position: 'SCT_LAXF', airport: 'KLAX',
      aircraft: [
        { callsign: 'AAL1960', type: 'A321', from: 'KDFW', to: 'KLAX', fix: 'SEAVU', altFt: 9000, hdgTrue: 250, kts: 250 },
        { callsign: 'SWA2214', type: 'B738', from: 'KPHX', to: 'KLAX', fix: 'CRCUS', altFt: 11000, hdgTrue: 250, kts: 260 },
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
    rubric: ['Release before take-off', 'No runway conflicts', 'Hints cost a star'],
    steps: [
      { id: 'welcome', title: 'The runway is yours', text: 'You work Los Angeles Tower. A departure is holding short of 24L.', until: { kind: 'ack' } },
      { id: 'release', title: 'Ask for a release', text: 'Departure must release the aircraft before it can go.', hint: 'Type "rel" with the aircraft selected, or use its release button.', until: { kind: 'release' } },
      { id: 'lineup', title: 'Line up', text: 'Line it up and wait on 24L.', example: 'luaw', until: { kind: 'command', command: 'lineUp' } },
      { id: 'takeoff', title: 'Cleared for take-off', text: 'Clear it for take-off.', example: 'cto', until: { kind: 'command', command: 'takeoff' } },
    ],
    nextStar: ['Get the release before lining up.', 'Finish without asking for a hint.', 'Finish faster to keep three stars.'],
    scenario: {
      position: 'LAX_TWR', airport: 'KLAX',
      aircraft: [{ callsign: 'UAL512', type: 'B739', from: 'KLAX', to: 'KSFO', departure: true, runway: '24L' }],
    },
  },
];
