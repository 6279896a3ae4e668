// An independent reading of the end-to-end formats on @noble/curves, @noble/hashes and
// @noble/ciphers, for the sealing tests: enc1 envelopes under per-purpose subkeys, the keyring
// JSON, sealed files and kept-file chunks, and key wraps. It reads one JSON request on standard input,
// {"cases": [{"op": ..., ...}, ...]}, and writes {"results": [...]} with one result per case: the
// op's answer, or {"error": <reason word>} when the op refuses its input. Bytes travel as
// base64url without padding. New ops join the `ops` table; the helpers are exported for them.

import { gcm } from '@noble/ciphers/aes.js';
import { x25519 } from '@noble/curves/ed25519.js';
import { hkdf } from '@noble/hashes/hkdf.js';
import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { randomBytes } from '@noble/hashes/utils.js';

export const label = 'merrowby-e2e-v1';
export const use = { body: 'body', app: 'app', bundle: 'bundle', file: 'file', kept: 'kept', wrap: 'wrap' };
export const purposes = ['body', 'bundle', 'list', 'roster', 'name'];

export class Refusal extends Error {
  constructor(reason, epoch) {
    super(reason);
    this.reason = reason;
    this.epoch = epoch;
  }
}

const utf8 = new TextEncoder();
const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

export function b64(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    const chars = [18, 12, 6, 0].map((shift) => alphabet[(n >> shift) & 63]);
    out += chars.slice(0, Math.min(4, bytes.length - i + 1)).join('');
  }
  return out;
}

// Null for padding, the standard alphabet's "+" and "/", anything else outside the URL
// alphabet, and a length that leaves one character over.
export function unb64(text) {
  if (typeof text !== 'string' || text.length % 4 === 1) return null;
  const out = [];
  let buffer = 0;
  let bits = 0;
  for (const c of text) {
    const value = alphabet.indexOf(c);
    if (value < 0) return null;
    buffer = ((buffer << 6) | value) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push((buffer >> bits) & 0xff);
    }
  }
  return Uint8Array.from(out);
}

function need(bytes) {
  const decoded = unb64(bytes);
  if (decoded === null) throw new Refusal('malformed');
  return decoded;
}

export function subkey(epochKey, purpose) {
  return hkdf(sha256, epochKey, new Uint8Array(0), utf8.encode(`${label} ${purpose}`), 32);
}

export function aad(word, fields) {
  for (const field of fields) if (String(field).includes('|')) throw new Refusal('malformed');
  return utf8.encode([label, word, ...fields.map(String)].join('|'));
}

// The associated data a case names: {kind: "body"|"app"|"bundle"|"raw", ...}.
export function aadOf(named) {
  const to = named.to ? named.to : '*';
  switch (named.kind) {
    case 'body':
      return aad(use.body, [named.app, named.inbox, named.from, to, named.msgID]);
    case 'app':
      return aad(use.app, [named.app, named.inbox, named.fromApp, named.from, to, named.msgID, named.hops]);
    case 'bundle':
      return aad(use.bundle, [named.app, named.from, named.hash]);
    case 'raw':
      return need(named.bytes);
    default:
      throw new Error(`no associated data of kind ${named.kind}`);
  }
}

export function readKeyring(json) {
  const value = JSON.parse(json);
  if (!value || !Array.isArray(value.epochs)) throw new Refusal('malformed');
  return value.epochs.map((each) => {
    if (!Number.isInteger(each.epoch) || each.epoch < 0 || typeof each.key !== 'string')
      throw new Refusal('malformed');
    const when = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/.exec(each.created_at);
    if (!when || Number.isNaN(Date.parse(each.created_at))) throw new Refusal('malformed');
    return { epoch: each.epoch, key: each.key, createdAt: new Date(Date.parse(each.created_at)) };
  });
}

// Compact, keys sorted, dates to the second in UTC.
export function writeKeyring(epochs) {
  const date = (d) => d.toISOString().replace(/\.\d{3}Z$/, 'Z');
  return JSON.stringify({
    epochs: epochs.map((e) => ({ created_at: date(e.createdAt), epoch: e.epoch, key: e.key })),
  });
}

export function currentEpoch(epochs) {
  let best = null;
  for (const each of epochs) if (!best || each.epoch > best.epoch) best = each;
  return best;
}

export function keyOf(epochs, number) {
  const entry = epochs.find((each) => each.epoch === number);
  const bytes = entry ? unb64(entry.key) : null;
  return bytes && bytes.length === 32 ? bytes : null;
}

export function seal(plaintext, key, epoch, data) {
  if (!Number.isInteger(epoch) || epoch < 0 || key.length !== 32) throw new Refusal('malformed');
  const nonce = randomBytes(12);
  return `enc1.${epoch}.${b64(nonce)}.${b64(gcm(key, nonce, data).encrypt(plaintext))}`;
}

export function envelopeParts(envelope) {
  const pieces = envelope.split('.');
  if (pieces.length !== 4 || pieces[0] !== 'enc1' || !/^(0|[1-9][0-9]*)$/.test(pieces[1]))
    throw new Refusal('malformed');
  const epoch = BigInt(pieces[1]);
  if (epoch > 9223372036854775807n) throw new Refusal('malformed');
  const nonce = unb64(pieces[2]);
  const sealed = unb64(pieces[3]);
  if (!nonce || nonce.length !== 12 || !sealed || sealed.length < 16) throw new Refusal('malformed');
  return { epoch: Number(epoch), nonce, sealed };
}

export function open(envelope, keyFor, data) {
  const { epoch, nonce, sealed } = envelopeParts(envelope);
  const key = keyFor(epoch);
  if (!key) throw new Refusal('unknown_epoch', epoch);
  if (key.length !== 32) throw new Refusal('malformed');
  try {
    return gcm(key, nonce, data).decrypt(sealed);
  } catch {
    throw new Refusal('bad_tag');
  }
}

export function sealCombined(plaintext, key, data) {
  if (key.length !== 32) throw new Refusal('malformed');
  const nonce = randomBytes(12);
  const body = gcm(key, nonce, data).encrypt(plaintext);
  const out = new Uint8Array(12 + body.length);
  out.set(nonce);
  out.set(body, 12);
  return out;
}

export function openCombined(sealed, key, data) {
  if (key.length !== 32 || sealed.length < 28) throw new Refusal('malformed');
  try {
    return gcm(key, sealed.subarray(0, 12), data).decrypt(sealed.subarray(12));
  } catch {
    throw new Refusal('bad_tag');
  }
}

function chunkAAD(c) {
  if (!(c.index >= 0 && c.index < c.count)) throw new Refusal('malformed');
  return aad(use.kept, [c.id, c.index, c.count]);
}

// A key wrap: "wrap1.<ephemeral public>.<nonce>.<ciphertext and tag>", the wrap key HKDF over
// the X25519 secret salted with the ephemeral then the recipient public key, info "<label> wrap",
// the public id and epoch bound in as associated data.
function wrapKey(shared, ephemeralPublic, recipientPublic) {
  const salt = new Uint8Array(64);
  salt.set(ephemeralPublic);
  salt.set(recipientPublic, 32);
  return hkdf(sha256, shared, salt, utf8.encode(`${label} wrap`), 32);
}

function agree(own, peer) {
  try {
    const shared = x25519.getSharedSecret(own, peer);
    if (shared.every((byte) => byte === 0)) return null;
    return shared;
  } catch {
    return null;
  }
}

export function wrap(key, recipientPublic, publicID, epoch) {
  if (key.length !== 32 || recipientPublic.length !== 32) throw new Refusal('malformed');
  const data = aad(use.wrap, [publicID, epoch]);
  const ephemeral = randomBytes(32);
  const ephemeralPublic = x25519.getPublicKey(ephemeral);
  const shared = agree(ephemeral, recipientPublic);
  if (!shared) throw new Refusal('malformed');
  const nonce = randomBytes(12);
  const sealed = gcm(wrapKey(shared, ephemeralPublic, recipientPublic), nonce, data).encrypt(key);
  return `wrap1.${b64(ephemeralPublic)}.${b64(nonce)}.${b64(sealed)}`;
}

export function unwrap(text, privateKey, publicID, epoch) {
  const pieces = text.split('.');
  if (pieces.length !== 4 || pieces[0] !== 'wrap1') throw new Refusal('malformed');
  const ephemeralPublic = unb64(pieces[1]);
  const nonce = unb64(pieces[2]);
  const sealed = unb64(pieces[3]);
  if (!ephemeralPublic || ephemeralPublic.length !== 32 || !nonce || nonce.length !== 12 || !sealed || sealed.length < 16)
    throw new Refusal('malformed');
  const data = aad(use.wrap, [publicID, epoch]);
  const shared = agree(privateKey, ephemeralPublic);
  if (!shared) throw new Refusal('bad_tag');
  let key;
  try {
    key = gcm(wrapKey(shared, ephemeralPublic, x25519.getPublicKey(privateKey)), nonce, data).decrypt(sealed);
  } catch {
    throw new Refusal('bad_tag');
  }
  if (key.length !== 32) throw new Refusal('malformed');
  return key;
}

const subkeyLookup = (epochs, purpose) => (number) => {
  const key = keyOf(epochs, number);
  return key ? subkey(key, purpose) : null;
};

export const ops = {
  // Seals under the keyring's current epoch's subkey for the purpose.
  seal: (c) => {
    const epochs = readKeyring(c.keyring);
    const current = currentEpoch(epochs);
    return { envelope: seal(need(c.plaintext), subkey(keyOf(epochs, current.epoch), c.purpose), current.epoch, aadOf(c.aad)) };
  },
  open: (c) => ({ plaintext: b64(open(c.envelope, subkeyLookup(readKeyring(c.keyring), c.purpose), aadOf(c.aad))) }),
  sealFile: (c) => ({ sealed: b64(sealCombined(need(c.plaintext), need(c.key), aad(use.file, []))) }),
  openFile: (c) => ({ plaintext: b64(openCombined(need(c.sealed), need(c.key), aad(use.file, []))) }),
  sealKept: (c) => ({ sealed: b64(sealCombined(need(c.plaintext), need(c.key), chunkAAD(c))) }),
  openKept: (c) => ({ plaintext: b64(openCombined(need(c.sealed), need(c.key), chunkAAD(c))) }),
  // A keyring read and written again, with what its current epoch and subkeys are.
  keyring: (c) => {
    const epochs = readKeyring(c.keyring);
    const current = currentEpoch(epochs);
    const key = current ? keyOf(epochs, current.epoch) : null;
    return {
      json: writeKeyring(epochs),
      current: current ? current.epoch : null,
      subkeys: key ? Object.fromEntries(purposes.map((p) => [p, b64(subkey(key, p))])) : null,
    };
  },
  // A keyring of its own: epochs 1 to `count`, a day apart, ending at `now` (seconds).
  newKeyring: (c) => {
    const epochs = [];
    for (let i = 1; i <= c.count; ++i)
      epochs.push({ epoch: i, key: b64(randomBytes(32)), createdAt: new Date((c.now - (c.count - i) * 86400) * 1000) });
    return { json: writeKeyring(epochs) };
  },
  x25519: (c) => {
    const own = need(c.privateKey);
    return { publicKey: b64(x25519.getPublicKey(own)), shared: b64(x25519.getSharedSecret(own, need(c.peer))) };
  },
  hmac: (c) => ({ mac: b64(hmac(sha256, need(c.key), need(c.message))) }),
  // Wraps a key for a public key; unwraps with a private key. The public key of a private one
  // comes back too, so the two sides need hold only private keys.
  wrap: (c) => ({ wrapped: wrap(need(c.key), need(c.publicKey), c.publicID, c.epoch) }),
  unwrap: (c) => ({ key: b64(unwrap(c.wrapped, need(c.privateKey), c.publicID, c.epoch)) }),
};

function answer(table, c) {
  try {
    const op = table[c.op];
    if (!op) return { error: `no op ${c.op}` };
    return op(c);
  } catch (error) {
    if (error instanceof Refusal) return error.epoch === undefined ? { error: error.reason } : { error: error.reason, epoch: error.epoch };
    return { error: `failed: ${error.message}` };
  }
}

// Reads the one request on standard input and writes its results, each case answered by the op
// of that name in `table`: this peer's `ops`, or a table built on them.
export async function serve(table) {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  const request = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  process.stdout.write(JSON.stringify({ results: request.cases.map((c) => answer(table, c)) }));
}

if (import.meta.url === `file://${process.argv[1]}`) await serve(ops);
