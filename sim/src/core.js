// The core object the program calls (`atcCore`) and its pump. Posts go out only between startLocal
// and stopLocal; on every endpoint the mirror is fed by what passes through (decodeServer, or the
// in-process simulation), so the queries answer the same everywhere.
import { dataset, airport } from './dataset.js';
import * as answers from './answers.js';
import { encodeFrame, decodeFrameMessage } from './framing.js';
import { SimServer } from './server.js';
import { PROTOCOL_VERSION } from './server.js';
import { alerts, seatMarks, focusRing } from './scope.js';
import { parseCommand, parseVoice } from './parse.js';
import { spokenText, speechPrompt, spokenCallsigns } from './speech.js';
import { parseLandline, lineKind, quickActions } from './landline.js';
import { surfaceMap, surfaceFrame } from './surface.js';
import { charts, overlays, towerFinal, relief } from './panels.js';
import { dock, surfaceDock } from './dock.js';

export class Mirror {
  constructor() {
    this.hello = null;
    this.snapshot = null;
    this.sectorState = null;
    this.seat = null;
    this.aircraft = [];
  }

  apply(msg) {
    if (!msg || typeof msg !== 'object') return;
    if (msg.hello && typeof msg.hello === 'object') this.hello = msg.hello;
    if (msg.snapshot && typeof msg.snapshot === 'object') {
      this.snapshot = msg.snapshot;
      if (Array.isArray(msg.snapshot.aircraft)) this.aircraft = msg.snapshot.aircraft;
    }
    if (msg.sectorState && typeof msg.sectorState === 'object') this.sectorState = msg.sectorState;
    if (msg.seat && typeof msg.seat === 'object') this.seat = msg.seat;
  }
}

const str = (v) => (v === null || v === undefined ? undefined : JSON.stringify(v));

// native: { now(), post(text), progress(done, total), log(text) } (any may be missing).
export function makeCore(native = {}) {
  const now = typeof native.now === 'function' ? () => native.now() : () => Date.now();
  const post = typeof native.post === 'function' ? (t) => native.post(t) : () => {};
  const progress = typeof native.progress === 'function' ? (d, t) => native.progress(d, t) : () => {};
  const mirror = new Mirror();
  let server = null;
  let client = null;
  let running = false;
  let lastProgress = '';
  let warmTotal = 0;

  // Warm-up minutes done, ending with (total, total) once it is over.
  function reportProgress() {
    if (!server) return;
    const w = server.warming;
    if (w) warmTotal = w.total;
    const key = w ? `${w.done}/${w.total}` : 'done';
    if (key === lastProgress) return;
    lastProgress = key;
    if (w) progress(w.done, w.total);
    else if (warmTotal > 0) progress(warmTotal, warmTotal);
  }

  const core = {
    // Static data.
    mapData: () => answers.mapData(),
    catalog: () => answers.catalog(),
    missions: () => answers.missions(),
    ratings: () => answers.ratings(),
    trafficLevels: () => answers.trafficLevels(),
    scheduleAirports: () => answers.scheduleAirports(),
    scheduleBaseline: (icao) => answers.scheduleBaseline(icao) ?? undefined,
    briefing: (idsJson) => answers.briefing(idsJson),

    // Session and transport.
    startLocal(warmupMin, levelId, scheduleText) {
      const warm = Number(warmupMin);
      server = new SimServer({
        mode: 'local', warmupMin: Number.isFinite(warm) ? warm : 15, trafficLevel: typeof levelId === 'string' ? levelId : undefined,
        customSchedule: typeof scheduleText === 'string' ? scheduleText : '', startMinuteOfDay: 9999,
      });
      running = true;
      lastProgress = '';
      warmTotal = 0;
      client = server.connect((msg) => {
        if (!running) return;
        mirror.apply(msg);
        post(JSON.stringify(msg));
      });
      reportProgress();
      return undefined;
    },
    hello(clientName, token) {
      return JSON.stringify({ hello: { client: String(clientName ?? ''), token: typeof token === 'string' ? token : '', protocolVersion: PROTOCOL_VERSION } });
    },
    sendLocal(jsonText) {
      if (!running || !server) return undefined;
      let msg;
      try {
        msg = JSON.parse(String(jsonText));
      } catch {
        return undefined;
      }
      server.receive(client, msg);
      return undefined;
    },
    stopLocal() {
      running = false;
      server = null;
      client = null;
      return undefined;
    },
    encodeClient: (jsonText) => encodeFrame(jsonText) ?? undefined,
    decodeServer(b64) {
      const m = decodeFrameMessage(b64);
      if (m === null) return undefined;
      mirror.apply(m.value);
      return m.text;
    },

    // Reading instructions and speech.
    parseCommand: (text, callsign, destination) => str(parseCommand(text, callsign, destination, { aircraft: mirror.aircraft, dataset: dataset() })),
    parseVoice: (text, contextJson) => str(parseVoice(text, contextJson, { aircraft: mirror.aircraft, dataset: dataset() })),
    spokenText: (line) => (typeof line === 'string' ? spokenText(line) : undefined),
    speechPrompt: (label, callsignsJson, field) => speechPrompt(label, callsignsJson, field, airport(String(field || 'KLAX'))),
    spokenCallsigns: (json) => spokenCallsigns(json),

    // Scope and surface.
    alerts: (idsJson) => str(alerts(mirror.aircraft, idsJson)),
    seatMarks: (idsJson, positionsJson) => str(seatMarks(idsJson, positionsJson)),
    focusRing: (idsJson) => str(focusRing(idsJson)) ?? 'null',
    surfaceMap(icao) {
      const a = airport(String(icao || '').toUpperCase());
      return a ? str(surfaceMap(a)) : undefined;
    },
    surfaceFrame(icao, towerSeat, selected) {
      const a = airport(String(icao || '').toUpperCase());
      if (!a) return undefined;
      const world = running && server ? server.world : null;
      const pathFor = world ? (ac) => { const w = world.find(ac.callsign); return w ? world.taxiPath(w) : []; } : undefined;
      return str(surfaceFrame(a, mirror.aircraft, Number(towerSeat) || 0, typeof selected === 'string' ? selected : '', { pathFor }));
    },

    // Panels.
    charts: (icaosJson) => str(charts(icaosJson)),
    overlays: (tickedJson, selected, lookingAtJson) => str(overlays(tickedJson, selected, lookingAtJson, mirror.aircraft)),
    towerFinal(field) {
      const world = running && server ? server.world : null;
      // Landing clearances: the world's own on this endpoint; elsewhere the snapshot's phase label,
      // and whatever a computer controller works lands on its say-so, but only once it is on the
      // final (one passing the field on its way round is still the approach's).
      const mine = new Set(mirror.seat && Array.isArray(mirror.seat.sectorIds) ? mirror.seat.sectorIds : []);
      const cleared = (ac) => {
        const w = world ? world.find(ac.callsign) : null;
        if (w) return !!w._app && !!w._loc && (!!w._landCleared || !world.playerSectors.has(w.ownerSectorId));
        const label = String(ac.phaseLabel || '');
        return /^(ILS|Visual) /.test(label) && (/, cleared to land$/.test(label) || !mine.has(ac.ownerSectorId));
      };
      return str(towerFinal(field, mirror.aircraft, cleared));
    },
    relief: (inputJson) => str(relief(inputJson, mirror.aircraft)),
    dock: (callsign, argsJson) => str(dock(String(callsign ?? ''), argsJson, mirror)),
    surfaceDock: (callsign, icao, argsJson) => str(surfaceDock(String(callsign ?? ''), icao, argsJson, mirror)),

    // Landline.
    parseLandline: (text, ctxJson) => str(parseLandline(text, ctxJson)),
    lineKind: (text, ctxJson, towerSeat) => str(lineKind(text, ctxJson, towerSeat === true)),
    quickActions: (flagsJson) => str(quickActions(flagsJson)),
  };

  // Returns the milliseconds until the pump has work again (Infinity: only a call can give it any).
  function pump() {
    if (!running || !server) return Infinity;
    const due = server.tick(now());
    reportProgress();
    return due;
  }

  return { core, pump, mirror, get server() { return server; } };
}
