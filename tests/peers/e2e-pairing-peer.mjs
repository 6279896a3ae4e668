// Pairing codes, pairing boxes and the sealed roster, read and written from their description
// alone on top of e2e-peer.mjs: the code of a secret and the secret of a typed code, the pair id
// and pairing key, boxes sealed under the pairing key for epoch 0, and the roster sealed under
// the roster subkey bound to its version. Its helpers serve the fake site's simulated devices
// (fake-relay-e2e.mjs); run directly, it answers {"cases": [...]} as e2e-peer.mjs does.

import { sha256 } from '@noble/hashes/sha2.js';
import { hkdf } from '@noble/hashes/hkdf.js';
import { randomBytes } from '@noble/hashes/utils.js';

import {
  aad, b64, currentEpoch, keyOf, label, open, ops as envelopeOps, readKeyring, Refusal, seal, serve, subkey, unb64,
} from './e2e-peer.mjs';

const utf8 = new TextEncoder();
const text = new TextDecoder('utf-8', { fatal: true });
const symbols = '0123456789abcdefghjkmnpqrstvwxyz';
export const qrPrefix = 'merrowby-pair:';
export const kinds = { request: 'pair-request', reply: 'pair-reply' };

// Compact JSON with object keys sorted.
export function sorted(value) {
  if (Array.isArray(value)) return `[${value.map(sorted).join(',')}]`;
  if (value && typeof value === 'object')
    return `{${Object.keys(value).sort().map((k) => `${JSON.stringify(k)}:${sorted(value[k])}`).join(',')}}`;
  return JSON.stringify(value);
}

export function newSecret() {
  return randomBytes(20);
}

// Bits to symbols of five, most significant first, grouped by four.
export function code(secret) {
  let bits = '';
  for (const byte of secret) bits += byte.toString(2).padStart(8, '0');
  const out = [];
  for (let i = 0; i + 5 <= bits.length; i += 5) out.push(symbols[parseInt(bits.slice(i, i + 5), 2)]);
  const groups = [];
  for (let i = 0; i < out.length; i += 4) groups.push(out.slice(i, i + 4).join(''));
  return groups.join('-');
}

export function secretFromCode(typed) {
  let rest = typed.trim();
  if (rest.startsWith(qrPrefix)) rest = rest.slice(qrPrefix.length);
  let bits = '';
  let count = 0;
  for (let c of rest.toLowerCase()) {
    if (c === '-' || c === ' ' || c === '\t') continue;
    if (c === 'o') c = '0';
    if (c === 'i' || c === 'l') c = '1';
    const value = symbols.indexOf(c);
    if (value < 0) throw new Refusal('bad_code');
    bits += value.toString(2).padStart(5, '0');
    count += 1;
  }
  if (count !== 32) throw new Refusal('bad_code');
  const out = new Uint8Array(20);
  for (let i = 0; i < 20; ++i) out[i] = parseInt(bits.slice(i * 8, i * 8 + 8), 2);
  return out;
}

export function pairID(secret) {
  const word = utf8.encode(`${label} pair-id`);
  const input = new Uint8Array(word.length + secret.length);
  input.set(word);
  input.set(secret, word.length);
  return b64(sha256(input).subarray(0, 16));
}

export function pairKey(secret) {
  return hkdf(sha256, secret, new Uint8Array(0), utf8.encode(`${label} pair`), 32);
}

export function sealBox(value, kind, id, key) {
  return seal(utf8.encode(sorted(value)), key, 0, aad(kind, [id]));
}

export function openBox(box, kind, id, key) {
  const plaintext = open(box, (epoch) => (epoch === 0 ? key : null), aad(kind, [id]));
  try {
    return JSON.parse(text.decode(plaintext));
  } catch {
    throw new Refusal('malformed');
  }
}

// The roster {"devices": [...], "version"} sealed under the current epoch's roster subkey.
export function sealRoster(roster, epochs) {
  const current = currentEpoch(epochs);
  if (!current) throw new Refusal('not_paired');
  return seal(utf8.encode(sorted(roster)), subkey(keyOf(epochs, current.epoch), 'roster'), current.epoch,
    aad('roster', [roster.version]));
}

const entryKeys = ['public_id', 'name', 'x25519', 'added_at', 'added_by'];

export function openRoster(blob, version, epochs) {
  const plaintext = open(blob, (epoch) => {
    const key = keyOf(epochs, epoch);
    return key ? subkey(key, 'roster') : null;
  }, aad('roster', [version]));
  let roster;
  try {
    roster = JSON.parse(text.decode(plaintext));
  } catch {
    throw new Refusal('malformed');
  }
  if (!roster || roster.version !== version || !Array.isArray(roster.devices)
      || !roster.devices.every((d) => d && entryKeys.every((k) => typeof d[k] === 'string')))
    throw new Refusal('malformed');
  return roster;
}

export const ops = {
  ...envelopeOps,
  // What a secret derives: its code, QR text, pair id and pairing key.
  pairing: (c) => {
    const secret = unb64(c.secret);
    return { code: code(secret), qr: qrPrefix + code(secret), pairID: pairID(secret), pairKey: b64(pairKey(secret)) };
  },
  secretFromCode: (c) => ({ secret: b64(secretFromCode(c.code)) }),
  sealBox: (c) => ({ box: sealBox(c.value, c.kind, pairID(unb64(c.secret)), pairKey(unb64(c.secret))) }),
  openBox: (c) => ({ value: openBox(c.box, c.kind, pairID(unb64(c.secret)), pairKey(unb64(c.secret))) }),
  sealRoster: (c) => ({ blob: sealRoster(c.roster, readKeyring(c.keyring)) }),
  openRoster: (c) => ({ roster: openRoster(c.blob, c.version, readKeyring(c.keyring)) }),
};

if (import.meta.url === `file://${process.argv[1]}`) await serve(ops);
