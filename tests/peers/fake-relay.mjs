// A fake of the service's relay for the relay tests: the HTTPS JSON interface under devices/
// (served as plain http, allowed only on loopback), the browser's sign-in page, and control
// endpoints under /_fake/ through which a test injects events, makes the next requests fail or
// stall, and reads the log of what it got. One process on 127.0.0.1; its port is the first line
// of standard output ({"port":N}); all state is in memory.
//
// Neighbouring modules beside this file extend it when present: every fake-relay-<topic>.mjs,
// such as fake-relay-channels.mjs (the realtime socket) and fake-relay-e2e.mjs (devices/e2e/*),
// attached in the order of their names. Each exports
//     attach(server, state)
// called once before the server listens, with the node http server (for 'upgrade') and the
// state below. A module adds routes with state.route(method, pattern, handler, {auth}) where
// pattern is a RegExp over the path without the leading "/" and without the query, and handler
// gets a context {req, method, path, query, body, json, device, match} and returns
// {status, json} or {status, body, type}; it may be async. `device` is the caller's device,
// found by its bearer token (routes are authenticated unless {auth: false}). It extends the
// devices/me answer with state.profile.push((device, answer) => ...), and hears every event
// queued for a device with state.bus.on('event', ({device, event}) => ...). It adds control
// endpoints with state.controls.push(async (method, route, body) => answer or undefined), asked
// in order for a "_fake/" route this file doesn't serve.
//
// Control endpoints (no token needed):
//   GET    /_fake/log                 {"requests": [{method, path, query, headers, body, size}]}
//   DELETE /_fake/log                 forget the log
//   POST   /_fake/fail                {method?, path?, status?, json?, body?, stall?, huge?,
//                                     malformed?, times?}: the next `times` (1) requests whose
//                                     method and path (without query; a prefix ending in "*"
//                                     matches a start) match are answered so instead
//   POST   /_fake/events              {to?: public id, event: {app_id, inbox, payload, ...}}:
//                                     queued for that device (every device without `to`);
//                                     answers {"sequence": N}
//   POST   /_fake/devices             {name}: a device signed in directly; {token, device}
//   POST   /_fake/revoke              {public_id}: its tokens stop working (401)
//   POST   /_fake/profile             {set: {...}}: members merged into every devices/me answer
//   GET    /_fake/state               devices, files, kept files, inbox registrations, offers

import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { EventEmitter } from 'node:events';
import { ulid } from 'ulid';

const here = path.dirname(fileURLToPath(import.meta.url));
const maxBody = 64 * 1024 * 1024;
const idAlphabet = '23456789abcdefghjkmnpqrstuvwxyz';

const state = {
    devices: [],          // {name, public_id, tokens: Set, replacedBy?}
    codes: new Map(),     // code -> {state, challenge, name, replaces, used}
    sequence: 0,
    queues: new Map(),    // public_id -> [event]
    files: new Map(),     // id -> {bytes, type, name, app, owner, saved}
    kept: new Map(),      // id -> {count, chunks: Map index -> bytes}
    syncInboxes: new Map(),   // public_id -> Set "app/inbox"
    publicInboxes: new Map(), // "app/inbox" -> {url, deliver}
    offers: [],           // {id, to, app_id, name, bundle, hash, from, from_id, source}
    library: new Map(),   // public_id -> Map app_id -> {entry, bundle, hash, synced}
    directoryRequests: [],
    profileExtra: {},
    profile: [],
    faults: [],
    controls: [],
    log: [],
    realtime: null,       // the devices/me "realtime" object, set by the channels module
    pusher: { appId: '1', key: 'fake-key', secret: 'fake-secret' },
    bus: new EventEmitter(),
    routes: [],
    route(method, pattern, handler, options = {}) {
        // Later routes first, so that a module can take over a path served here.
        this.routes.unshift({ method, pattern, handler, auth: options.auth !== false });
    },
    deviceByToken(token) {
        return this.devices.find((device) => device.tokens.has(token)) || null;
    },
    deviceByID(id) {
        return this.devices.find((device) => device.public_id === id) || null;
    },
    newDevice(name) {
        let id;
        do {
            id = 'dev_' + Array.from(crypto.randomBytes(6), (byte) => idAlphabet[byte % idAlphabet.length]).join('');
        } while (this.deviceByID(id));
        const device = { name, public_id: id, tokens: new Set() };
        this.devices.push(device);
        return device;
    },
    newToken(device) {
        const token = crypto.randomBytes(32).toString('base64url');
        device.tokens.add(token);
        return token;
    },
    // Queues the event for the device under the next sequence number; the event's copy is returned.
    queue(device, event) {
        const record = { replay: false, queued: false, hops: 0, ...event, sequence: ++this.sequence };
        if (!this.queues.has(device.public_id)) this.queues.set(device.public_id, []);
        this.queues.get(device.public_id).push(record);
        this.bus.emit('event', { device, event: record });
        return record;
    },
    others(device) {
        return this.devices.filter((other) => other !== device && !other.replacedBy);
    },
};

// ---- Helpers ------------------------------------------------------------------------------

const json = (status, value) => ({ status, json: value });
const refuse = (status, message) => json(status, { message });
const deviceRecord = (device) => ({ name: device.name, public_id: device.public_id });
const s256 = (verifier) => crypto.createHash('sha256').update(verifier, 'utf8').digest('base64url');

function readBody(req) {
    return new Promise((resolve, reject) => {
        const parts = [];
        let size = 0;
        req.on('data', (part) => {
            size += part.length;
            if (size > maxBody) {
                reject(new Error('body too large'));
                req.destroy();
                return;
            }
            parts.push(part);
        });
        req.on('end', () => resolve(Buffer.concat(parts)));
        req.on('error', reject);
    });
}

function parseJSON(buffer) {
    if (!buffer.length) return undefined;
    try {
        return JSON.parse(buffer.toString('utf8'));
    } catch {
        return undefined;
    }
}

function printable(buffer) {
    const text = buffer.toString('utf8');
    return Buffer.from(text, 'utf8').equals(buffer) && !/[\u0000-\u0008\u000e-\u001f]/.test(text) ? text : null;
}

function matches(fault, method, route) {
    if (fault.method && fault.method !== method) return false;
    if (!fault.path) return true;
    return fault.path.endsWith('*') ? route.startsWith(fault.path.slice(0, -1)) : route === fault.path;
}

const stalled = new Set();

// ---- The sign-in ----------------------------------------------------------------------------

// The browser's page: the user is taken to be signed in already, so it sends the browser back
// to the program at once with a one-time code tied to the state and the challenge.
state.route('GET', /^devices\/connect$/, ({ query }) => {
    const signInState = query.get('state');
    const challenge = query.get('challenge');
    const name = query.get('name');
    if (!signInState || !challenge || !name) return refuse(400, 'The sign-in link is missing a part.');
    const code = crypto.randomBytes(24).toString('base64url');
    state.codes.set(code, { state: signInState, challenge, name, replaces: query.get('replaces'), used: false });
    const back = `merrowby://connected?code=${encodeURIComponent(code)}&state=${encodeURIComponent(signInState)}`;
    return { status: 302, headers: { Location: back }, body: Buffer.alloc(0), type: 'text/plain' };
}, { auth: false });

state.route('POST', /^devices\/token$/, ({ json: body }) => {
    if (!body || typeof body !== 'object') return refuse(422, 'The sign-in request is not JSON.');
    const { code, state: signInState, code_verifier: verifier } = body;
    const pending = typeof code === 'string' ? state.codes.get(code) : undefined;
    if (!pending || pending.used) return refuse(400, 'That sign-in code has expired. Connect again.');
    if (pending.state !== signInState) return refuse(400, "That sign-in code doesn't belong to this sign-in.");
    if (typeof verifier !== 'string' || s256(verifier) !== pending.challenge)
        return refuse(400, "That sign-in code doesn't match its challenge.");
    pending.used = true;
    let device = pending.replaces ? state.deviceByID(pending.replaces) : null;
    const replaced = Boolean(device && !device.replacedBy);
    if (replaced) {
        // The earlier record lives on under a new token; the old one is revoked.
        device.tokens.clear();
        device.name = pending.name;
    } else {
        device = state.newDevice(pending.name);
    }
    const token = state.newToken(device);
    return json(200, { token, device: deviceRecord(device), replaced });
}, { auth: false });

// ---- The device account --------------------------------------------------------------------

state.route('GET', /^devices\/me$/, ({ device }) => {
    const answer = {
        device: deviceRecord(device),
        others: state.others(device).map(deviceRecord),
        realtime: state.realtime,
        ...structuredClone(state.profileExtra),
    };
    for (const extend of state.profile) extend(device, answer);
    return json(200, answer);
});

state.route('GET', /^devices\/events$/, ({ device, query }) => {
    const after = Number.parseInt(query.get('after') ?? '0', 10);
    if (!Number.isFinite(after)) return refuse(422, 'The cursor is not a number.');
    const events = (state.queues.get(device.public_id) || []).filter((event) => event.sequence > after);
    return json(200, { events });
});

state.route('POST', /^devices\/broadcasting\/auth$/, async ({ device, json: body }) => {
    if (!body || typeof body.channel_name !== 'string' || typeof body.socket_id !== 'string')
        return refuse(422, 'The channel and the socket id are required.');
    const channel = state.realtime?.channel ?? `private-device.${device.public_id}`;
    if (body.channel_name !== channel) return refuse(403, "This device can't listen on that channel.");
    const { default: Pusher } = await import('pusher');
    const pusher = new Pusher({ ...state.pusher, cluster: 'mt1' });
    return json(200, pusher.authorizeChannel(body.socket_id, body.channel_name));
});

// ---- Sends and files -----------------------------------------------------------------------

state.route('POST', /^devices\/send$/, ({ device, json: record }) => {
    if (!record || typeof record.app_id !== 'string' || typeof record.inbox !== 'string' || typeof record.body !== 'string')
        return refuse(422, 'The message needs an app, an inbox and a body.');
    let targets = state.others(device);
    if (typeof record.to === 'string' && record.to !== '') {
        const ids = record.to.split(',');
        targets = targets.filter((other) => ids.includes(other.public_id));
    }
    let file;
    if (typeof record.file_id === 'string') {
        const stored = state.files.get(record.file_id);
        if (!stored || stored.owner !== device.public_id) return refuse(404, "That file isn't on the site.");
        file = { id: record.file_id, name: stored.name, type: stored.type, size: stored.bytes.length };
    }
    for (const target of targets) {
        const event = {
            app_id: record.app_id,
            inbox: record.inbox,
            payload: record.body,
            from: device.name,
            from_id: device.public_id,
        };
        if (file) event.file = file;
        if (typeof record.alert === 'string') event.alert = record.alert;
        if (typeof record.msg_id === 'string') event.msg_id = record.msg_id;
        if (typeof record.from_app === 'string') event.from_app = record.from_app;
        if (Number.isInteger(record.hops)) event.hops = record.hops;
        state.queue(target, event);
    }
    return json(200, { delivered: targets.length });
});

state.route('POST', /^devices\/files$/, ({ device, query, body, req }) => {
    const app = query.get('app_id');
    const name = query.get('name');
    if (!app || !name) return refuse(422, 'The file needs an app and a name.');
    if (!body.length) return refuse(422, 'The file is empty.');
    const id = ulid();
    state.files.set(id, {
        bytes: body,
        type: req.headers['content-type'] || 'application/octet-stream',
        name,
        app,
        owner: device.public_id,
        saved: [],
    });
    return json(200, { id });
});

state.route('GET', /^devices\/files\/([0-9A-Za-z]{26})$/, ({ match }) => {
    const stored = state.files.get(match[1]);
    if (!stored) return refuse(404, "That file isn't on the site any more.");
    return { status: 200, body: stored.bytes, type: 'application/octet-stream' };
});

state.route('POST', /^devices\/files\/([0-9A-Za-z]{26})\/saved$/, ({ device, match }) => {
    const stored = state.files.get(match[1]);
    if (!stored) return refuse(404, "That file isn't on the site any more.");
    stored.saved.push(device.public_id);
    return json(200, { ok: true });
});

// ---- Kept files: sealed chunks per file id, shared by the account's devices ----------------

const keptID = '(f_[a-z2-7]{20})';

state.route('GET', new RegExp(`^devices/kept/${keptID}$`), ({ match }) => {
    const kept = state.kept.get(match[1]);
    if (!kept) return refuse(404, "That kept file isn't on the site.");
    const received = [...kept.chunks.keys()].sort((a, b) => a - b);
    return json(200, { chunks: kept.count, received, complete: received.length === kept.count });
});

state.route('PUT', new RegExp(`^devices/kept/${keptID}/(\\d+)$`), ({ match, query, body }) => {
    const count = Number.parseInt(query.get('count') ?? '', 10);
    const index = Number.parseInt(match[2], 10);
    if (!Number.isInteger(count) || count < 1 || index >= count) return refuse(422, 'The chunk count is wrong.');
    let kept = state.kept.get(match[1]);
    if (!kept || kept.count !== count) {
        kept = { count, chunks: new Map() };
        state.kept.set(match[1], kept);
    }
    kept.chunks.set(index, body);
    return json(200, { ok: true });
});

state.route('GET', new RegExp(`^devices/kept/${keptID}/(\\d+)$`), ({ match }) => {
    const chunk = state.kept.get(match[1])?.chunks.get(Number.parseInt(match[2], 10));
    if (!chunk) return refuse(404, "That chunk isn't on the site.");
    return { status: 200, body: chunk, type: 'application/octet-stream' };
});

state.route('DELETE', new RegExp(`^devices/kept/${keptID}$`), ({ match }) => {
    state.kept.delete(match[1]);
    return json(200, { ok: true });
});

state.route('POST', /^devices\/kept\/check$/, ({ json: body }) => {
    if (!body || !Array.isArray(body.ids)) return refuse(422, 'The check needs a list of ids.');
    const missing = body.ids.filter((id) => {
        const kept = state.kept.get(id);
        return !kept || kept.chunks.size !== kept.count;
    });
    return json(200, { missing });
});

// ---- Inboxes: sync registrations and public addresses --------------------------------------

const route = (body) => (body && typeof body.app_id === 'string' && typeof body.inbox === 'string'
    ? `${body.app_id}/${body.inbox}` : null);

state.route('POST', /^devices\/sync\/inboxes$/, ({ device, json: body }) => {
    const key = route(body);
    if (!key) return refuse(422, 'The registration needs an app and an inbox.');
    if (!state.syncInboxes.has(device.public_id)) state.syncInboxes.set(device.public_id, new Set());
    state.syncInboxes.get(device.public_id).add(key);
    return json(200, { ok: true });
});

state.route('POST', /^devices\/sync\/inboxes\/remove$/, ({ device, json: body }) => {
    const key = route(body);
    if (!key) return refuse(422, 'The registration needs an app and an inbox.');
    state.syncInboxes.get(device.public_id)?.delete(key);
    return json(200, { ok: true });
});

function publicInbox(body, rotate) {
    const key = route(body);
    if (!key) return refuse(422, 'The inbox needs an app and an inbox name.');
    const known = state.publicInboxes.get(key);
    if (rotate && !known) return refuse(404, "That inbox has no address yet.");
    const deliver = rotate ? known.deliver : (body.deliver === 'devices' ? 'devices' : 'here');
    const entry = {
        url: rotate || !known ? `https://in.fake.invalid/${crypto.randomBytes(12).toString('base64url')}` : known.url,
        deliver,
    };
    state.publicInboxes.set(key, entry);
    return json(200, entry);
}

state.route('POST', /^devices\/inboxes$/, ({ json: body }) => publicInbox(body, false));
state.route('POST', /^devices\/inboxes\/rotate$/, ({ json: body }) => publicInbox(body, true));
state.route('POST', /^devices\/inboxes\/remove$/, ({ json: body }) => {
    const key = route(body);
    if (!key) return refuse(422, 'The inbox needs an app and an inbox name.');
    state.publicInboxes.delete(key);
    return json(200, { ok: true });
});

// ---- Apps between devices: offers, the device library, directory requests ------------------

state.route('POST', /^devices\/apps\/offer$/, ({ device, json: body }) => {
    if (!body || typeof body.app_id !== 'string' || typeof body.bundle !== 'string')
        return refuse(422, 'The offer needs an app and its bundle.');
    const targets = state.others(device);
    for (const target of targets)
        state.offers.push({ id: state.offers.length + 1, to: target.public_id, app_id: body.app_id,
            name: body.name ?? body.app_id, bundle: body.bundle, hash: body.hash ?? '', from: device.name,
            from_id: device.public_id, source: 'device' });
    return json(200, { offered: targets.length });
});

const offerFor = (device, id) => state.offers.find((offer) => offer.id === id && offer.to === device.public_id);
const offerListing = ({ bundle, to, ...listing }) => listing;

state.route('GET', /^devices\/apps\/offers$/, ({ device }) =>
    json(200, { offers: state.offers.filter((offer) => offer.to === device.public_id).map(offerListing) }));
state.route('GET', /^devices\/apps\/offers\/(\d+)$/, ({ device, match }) => {
    const offer = offerFor(device, Number(match[1]));
    return offer ? json(200, { ...offerListing(offer), bundle: offer.bundle }) : refuse(404, 'That offer is gone.');
});
state.route('POST', /^devices\/apps\/offers\/(\d+)\/done$/, ({ device, match }) => {
    const offer = offerFor(device, Number(match[1]));
    if (!offer) return refuse(404, 'That offer is gone.');
    state.offers.splice(state.offers.indexOf(offer), 1);
    return json(200, { ok: true });
});

const libraryOf = (device) => {
    if (!state.library.has(device.public_id)) state.library.set(device.public_id, new Map());
    return state.library.get(device.public_id);
};

state.route('POST', /^devices\/apps\/library$/, ({ device, json: body }) => {
    if (!body || !Array.isArray(body.apps)) return refuse(422, 'The library report needs a list of apps.');
    const library = libraryOf(device);
    const needed = [];
    for (const entry of body.apps.slice(0, 100)) {
        if (!entry || typeof entry.app_id !== 'string') continue;
        const known = library.get(entry.app_id);
        library.set(entry.app_id, { ...known, entry });
        if (!known || known.hash !== entry.hash) needed.push(entry.app_id);
    }
    return json(200, { statuses: {}, needed, added: [] });
});
state.route('PUT', /^devices\/apps\/library\/([^/]+)$/, ({ device, match, json: body }) => {
    const known = libraryOf(device).get(decodeURIComponent(match[1]));
    if (!known || !body || typeof body.bundle !== 'string') return refuse(404, "That app isn't in the library.");
    Object.assign(known, { bundle: body.bundle, hash: body.hash });
    return json(200, { ok: true });
});
state.route('POST', /^devices\/apps\/library\/([^/]+)\/submit$/, () => json(200, { status: 'pending' }));
state.route('POST', /^devices\/apps\/library\/([^/]+)\/synced$/, ({ device, match }) => {
    const known = libraryOf(device).get(decodeURIComponent(match[1]));
    if (known) known.synced = true;
    return json(200, { ok: true });
});

function elsewhere(device) {
    const listings = [];
    for (const other of state.others(device))
        for (const [appID, known] of libraryOf(other))
            listings.push({ id: listings.length + 1, app_id: appID, name: known.entry?.name ?? appID,
                symbol: known.entry?.symbol ?? null, blocker: known.entry?.blocker ?? null, from: other.name,
                from_id: other.public_id, ready: typeof known.bundle === 'string', bundle: known.bundle });
    return listings;
}

state.route('GET', /^devices\/apps\/elsewhere$/, ({ device }) =>
    json(200, { apps: elsewhere(device).map(({ bundle, ...listing }) => listing) }));
state.route('GET', /^devices\/apps\/elsewhere\/(\d+)$/, ({ device, match }) => {
    const listing = elsewhere(device).find((entry) => entry.id === Number(match[1]));
    return listing?.ready ? json(200, listing) : refuse(404, "That app isn't ready to add.");
});
state.route('POST', /^devices\/apps\/elsewhere\/(\d+)\/added$/, () => json(200, { ok: true }));
state.route('GET', /^devices\/directory\/requests$/, () => json(200, { requests: state.directoryRequests }));
state.route('POST', /^devices\/directory\/requests\/([^/]+)$/, ({ match }) => {
    state.directoryRequests = state.directoryRequests.filter((request) => String(request.id) !== match[1]);
    return json(200, { ok: true });
});

// ---- Control endpoints -----------------------------------------------------------------------

async function control(method, route, body) {
    if (route === '_fake/log' && method === 'GET') return json(200, { requests: state.log });
    if (route === '_fake/log' && method === 'DELETE') {
        state.log = [];
        return json(200, { ok: true });
    }
    if (route === '_fake/fail' && method === 'POST') {
        state.faults.push({ times: 1, ...body });
        return json(200, { ok: true });
    }
    if (route === '_fake/events' && method === 'POST') {
        if (!body?.event) return refuse(422, 'No event.');
        const targets = body.to ? [state.deviceByID(body.to)].filter(Boolean) : state.devices;
        let sequence = null;
        for (const target of targets) sequence = state.queue(target, body.event).sequence;
        return json(200, { sequence });
    }
    if (route === '_fake/devices' && method === 'POST') {
        const device = state.newDevice(body?.name ?? 'Phone');
        return json(200, { token: state.newToken(device), device: deviceRecord(device) });
    }
    if (route === '_fake/revoke' && method === 'POST') {
        state.deviceByID(body?.public_id)?.tokens.clear();
        return json(200, { ok: true });
    }
    if (route === '_fake/profile' && method === 'POST') {
        Object.assign(state.profileExtra, body?.set ?? {});
        return json(200, { ok: true });
    }
    if (route === '_fake/state' && method === 'GET')
        return json(200, {
            devices: state.devices.map((device) => ({ ...deviceRecord(device), tokens: device.tokens.size })),
            files: [...state.files].map(([id, file]) => ({ id, name: file.name, type: file.type, app: file.app,
                size: file.bytes.length, saved: file.saved })),
            kept: [...state.kept].map(([id, kept]) => ({ id, count: kept.count, received: kept.chunks.size })),
            sync_inboxes: Object.fromEntries([...state.syncInboxes].map(([id, set]) => [id, [...set].sort()])),
            inboxes: Object.fromEntries(state.publicInboxes),
            offers: state.offers.map(offerListing),
        });
    for (const extra of state.controls) {
        const result = await extra(method, route, body);
        if (result) return result;
    }
    return refuse(404, 'No such control.');
}

// ---- The server ----------------------------------------------------------------------------

function answer(res, result) {
    if (res.writableEnded) return;
    const headers = { ...(result.headers || {}) };
    let body = result.body ?? Buffer.alloc(0);
    if (result.json !== undefined) {
        body = Buffer.from(JSON.stringify(result.json));
        headers['Content-Type'] = 'application/json';
    } else if (result.type) {
        headers['Content-Type'] = result.type;
    }
    headers['Content-Length'] = body.length;
    res.writeHead(result.status, headers);
    res.end(body);
}

function faulted(res, fault) {
    if (fault.stall) {
        // Never answered: the client's own time-out ends it.
        stalled.add(res);
        res.on('close', () => stalled.delete(res));
        return;
    }
    const status = fault.status ?? 500;
    if (fault.huge) {
        // A body far past any sane answer, sent until the client stops reading.
        res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': fault.huge });
        const piece = Buffer.alloc(65536, 0x20);
        let left = fault.huge;
        const pump = () => {
            while (left > 0) {
                const size = Math.min(left, piece.length);
                left -= size;
                if (!res.write(piece.subarray(0, size))) {
                    res.once('drain', pump);
                    return;
                }
            }
            res.end();
        };
        res.on('error', () => {});
        pump();
        return;
    }
    if (fault.malformed) return answer(res, { status, body: Buffer.from('{"events": [ {"app_id'), type: 'application/json' });
    if (fault.json !== undefined) return answer(res, { status, json: fault.json });
    return answer(res, { status, body: Buffer.from(fault.body ?? ''), type: 'text/plain' });
}

async function handle(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const route = url.pathname.replace(/^\/+/, '');
    let body;
    try {
        body = await readBody(req);
    } catch {
        return answer(res, refuse(413, 'The request is too large.'));
    }
    if (route.startsWith('_fake/')) return answer(res, await control(req.method, route, parseJSON(body)));

    const text = printable(body);
    state.log.push({
        method: req.method,
        path: route,
        query: Object.fromEntries(url.searchParams),
        raw_query: url.search,
        headers: {
            authorization: req.headers.authorization ?? null,
            'content-type': req.headers['content-type'] ?? null,
            accept: req.headers.accept ?? null,
        },
        body: text,
        base64: text === null ? body.toString('base64') : null,
        size: body.length,
    });

    const fault = state.faults.find((candidate) => candidate.times > 0 && matches(candidate, req.method, route));
    if (fault) {
        fault.times -= 1;
        state.faults = state.faults.filter((candidate) => candidate.times > 0);
        return faulted(res, fault);
    }

    for (const entry of state.routes) {
        if (entry.method !== req.method) continue;
        const match = entry.pattern.exec(route);
        if (!match) continue;
        let device = null;
        if (entry.auth) {
            const header = req.headers.authorization ?? '';
            device = header.startsWith('Bearer ') ? state.deviceByToken(header.slice(7)) : null;
            if (!device) return answer(res, refuse(401, 'Unauthenticated.'));
        }
        const result = await entry.handler({ req, method: req.method, path: route, query: url.searchParams, body,
            json: parseJSON(body), device, match });
        return answer(res, result ?? refuse(404, 'Not found.'));
    }
    return answer(res, refuse(404, 'Not found.'));
}

const server = http.createServer((req, res) => {
    handle(req, res).catch((error) => answer(res, refuse(500, String(error?.message ?? error))));
});

for (const name of fs.readdirSync(here).filter((file) => /^fake-relay-.+\.mjs$/.test(file)).sort()) {
    const file = path.join(here, name);
    if (fs.existsSync(file)) {
        const module = await import(pathToFileURL(file).href);
        await module.attach(server, state);
    }
}

server.listen(0, '127.0.0.1', () => {
    process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});

// The test ends the process by closing its standard input (or killing it).
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
