// Binary frames shared by the core and the engine: one version byte 0x01, then the UTF-8 bytes of
// one JSON object's text. The core speaks Base64 of that payload; plain JS only (the core host has
// no atob/btoa or TextEncoder).
export const FRAME_VERSION = 1;

const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const B64_INDEX = (() => {
  const t = new Int16Array(128).fill(-1);
  for (let i = 0; i < 64; i++) t[B64.charCodeAt(i)] = i;
  return t;
})();

export function utf8Encode(text) {
  const out = [];
  for (let i = 0; i < text.length; i++) {
    let c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) { c = 0x10000 + ((c - 0xd800) << 10) + (d - 0xdc00); i++; }
      else c = 0xfffd;
    } else if (c >= 0xd800 && c <= 0xdfff) c = 0xfffd;
    if (c < 0x80) out.push(c);
    else if (c < 0x800) out.push(0xc0 | (c >> 6), 0x80 | (c & 63));
    else if (c < 0x10000) out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    else out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
  }
  return Uint8Array.from(out);
}

// Strict decoder: any malformed sequence gives null (a frame we can't read is dropped, not guessed at).
// Code units are gathered in a buffer and turned into text a chunk at a time: a string grown by
// one character per byte costs a copy or a rope node each, which a big snapshot feels.
const DECODE_CHUNK = 8192;
const decodeUnits = new Uint16Array(DECODE_CHUNK + 2);

export function utf8Decode(bytes, start = 0) {
  const units = decodeUnits;
  const parts = [];
  let u = 0;
  const len = bytes.length;
  for (let i = start; i < len;) {
    const b = bytes[i];
    if (b < 0x80) {
      units[u++] = b;
      i++;
    } else {
      let c;
      let n;
      if (b >= 0xc2 && b < 0xe0) { c = b & 31; n = 1; }
      else if (b >= 0xe0 && b < 0xf0) { c = b & 15; n = 2; }
      else if (b >= 0xf0 && b < 0xf5) { c = b & 7; n = 3; }
      else return null;
      if (i + n >= len) return null;
      for (let k = 1; k <= n; k++) {
        const x = bytes[i + k];
        if ((x & 0xc0) !== 0x80) return null;
        c = (c << 6) | (x & 63);
      }
      if ((n === 2 && (c < 0x800 || (c >= 0xd800 && c <= 0xdfff))) || (n === 3 && (c < 0x10000 || c > 0x10ffff))) return null;
      if (c < 0x10000) units[u++] = c;
      else { c -= 0x10000; units[u++] = 0xd800 + (c >> 10); units[u++] = 0xdc00 + (c & 1023); }
      i += n + 1;
    }
    if (u >= DECODE_CHUNK) { parts.push(String.fromCharCode.apply(null, units.subarray(0, u))); u = 0; }
  }
  parts.push(String.fromCharCode.apply(null, units.subarray(0, u)));
  return parts.length === 1 ? parts[0] : parts.join('');
}

export function base64Encode(bytes) {
  let out = '';
  const parts = [];
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += B64[v >> 18] + B64[(v >> 12) & 63] + B64[(v >> 6) & 63] + B64[v & 63];
    if (out.length > 8192) { parts.push(out); out = ''; }
  }
  const rest = bytes.length - i;
  if (rest === 1) {
    const v = bytes[i] << 16;
    out += B64[v >> 18] + B64[(v >> 12) & 63] + '==';
  } else if (rest === 2) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += B64[v >> 18] + B64[(v >> 12) & 63] + B64[(v >> 6) & 63] + '=';
  }
  parts.push(out);
  return parts.join('');
}

// Standard alphabet with padding; anything else (bad characters, bad length, bad padding) gives null.
export function base64Decode(text) {
  if (typeof text !== 'string' || text.length % 4 !== 0) return null;
  let pad = 0;
  if (text.endsWith('==')) pad = 2;
  else if (text.endsWith('=')) pad = 1;
  const len = text.length;
  const n = (len / 4) * 3 - pad;
  const out = new Uint8Array(n);
  let o = 0;
  for (let i = 0; i < len; i += 4) {
    let v = 0;
    for (let k = 0; k < 4; k++) {
      const ch = text.charCodeAt(i + k);
      let d;
      if (ch === 61 && i + 4 === len && k >= 4 - pad) d = 0;
      else {
        d = ch < 128 ? B64_INDEX[ch] : -1;
        if (d < 0) return null;
      }
      v = (v << 6) | d;
    }
    if (o < n) out[o++] = v >> 16;
    if (o < n) out[o++] = (v >> 8) & 255;
    if (o < n) out[o++] = v & 255;
  }
  return out;
}

// JSON text of one message -> frame payload bytes (null when the text is not a JSON object).
export function frameBytes(jsonText) {
  if (typeof jsonText !== 'string' || !isJsonObject(jsonText)) return null;
  const body = utf8Encode(jsonText);
  const out = new Uint8Array(body.length + 1);
  out[0] = FRAME_VERSION;
  out.set(body, 1);
  return out;
}

// Frame payload bytes -> the JSON text of one object and the object, or null.
export function frameMessage(bytes) {
  if (!bytes || bytes.length < 2 || bytes[0] !== FRAME_VERSION) return null;
  const text = utf8Decode(bytes, 1);
  if (text === null) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  return { text, value };
}

// Frame payload bytes -> JSON text of one object, or null.
export function frameText(bytes) {
  const m = frameMessage(bytes);
  return m ? m.text : null;
}

export function encodeFrame(jsonText) {
  const b = frameBytes(jsonText);
  return b ? base64Encode(b) : null;
}

export function decodeFrame(b64) {
  const b = base64Decode(b64);
  return b ? frameText(b) : null;
}

// Base64 of a frame -> { text, value } of its message (parsed once), or null.
export function decodeFrameMessage(b64) {
  const b = base64Decode(b64);
  return b ? frameMessage(b) : null;
}

function isJsonObject(text) {
  try {
    const v = JSON.parse(text);
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  } catch {
    return false;
  }
}
