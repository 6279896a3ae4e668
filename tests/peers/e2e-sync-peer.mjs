// The sealed send record and the sealed relay event, read and written from their description
// alone on top of e2e-peer.mjs's reading of envelopes and keyrings: it opens the send records the
// program posts, and seals events for the program to open. Same request and answer shape as
// e2e-peer.mjs, served by its `serve`: {"cases": [{"op": ..., ...}]} on standard input,
// {"results": [...]} out.

import { aad, currentEpoch, keyOf, ops as envelopeOps, open, readKeyring, Refusal, seal, serve, subkey, use } from './e2e-peer.mjs';

const utf8 = new TextEncoder();
const text = new TextDecoder('utf-8', { fatal: true });

// Compact JSON with object keys sorted, as every sealed record is written.
function sorted(value) {
  if (Array.isArray(value)) return `[${value.map(sorted).join(',')}]`;
  if (value && typeof value === 'object')
    return `{${Object.keys(value).sort().map((k) => `${JSON.stringify(k)}:${sorted(value[k])}`).join(',')}}`;
  return JSON.stringify(value);
}

// A message body's associated data, or an app's message's when a sending app is named.
function messageAAD({ app, inbox, fromApp, from, to, msgID, hops }) {
  const target = to ? to : '*';
  return fromApp !== undefined && fromApp !== null
    ? aad(use.app, [app, inbox, fromApp, from, target, msgID, hops])
    : aad(use.body, [app, inbox, from, target, msgID]);
}

function bodyLookup(keyring) {
  const epochs = readKeyring(keyring);
  return (number) => {
    const key = keyOf(epochs, number);
    return key ? subkey(key, 'body') : null;
  };
}

export const ops = {
  ...envelopeOps,
  // Opens a posted send record as a receiving device would, with the sender's id; answers the
  // record's member names and the sealed body's text.
  openSendRecord: (c) => {
    const record = JSON.parse(c.record);
    if (typeof record.body !== 'string' || typeof record.msg_id !== 'string' || typeof record.has_alert !== 'boolean')
      throw new Refusal('malformed');
    const data = messageAAD({
      app: record.app_id, inbox: record.inbox, fromApp: record.from_app, from: c.from, to: record.to,
      msgID: record.msg_id, hops: record.hops,
    });
    return { members: Object.keys(record), body: text.decode(open(record.body, bodyLookup(c.keyring), data)) };
  },
  // An event record as the relay hands it over, its payload the sealed body {v, value, alert,
  // file, sent_at} under the keyring's current epoch.
  sealEvent: (c) => {
    const epochs = readKeyring(c.keyring);
    const current = currentEpoch(epochs);
    const body = { v: c.v ?? 1, sent_at: c.sentAt };
    for (const member of ['value', 'alert', 'file']) if (c[member] !== undefined) body[member] = c[member];
    const data = messageAAD(c);
    const envelope = seal(utf8.encode(sorted(body)), subkey(keyOf(epochs, current.epoch), 'body'), current.epoch, data);
    const event = {
      app_id: c.app, inbox: c.inbox, sequence: c.sequence, payload: envelope, from: 'Peer', from_id: c.from,
      msg_id: c.msgID, queued: false,
    };
    if (c.fromApp !== undefined) Object.assign(event, { from_app: c.fromApp, hops: c.hops });
    return { event };
  },
};

await serve(ops);
