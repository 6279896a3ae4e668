// The site's end-to-end paths (devices/e2e/*) for the fake relay, with simulated devices that
// play the other side of pairing, written from the description of those paths alone. The
// account's state: whether encryption is on and its epoch, which devices are paired, the roster
// (version and sealed text; a write that isn't the next version is refused with 409), the
// wrapped keys per device, and the pairing exchanges (404 once gone, 600 seconds after they were
// opened). A device that isn't paired while encryption is on is refused with 403 "not_paired";
// a revoked token gets the relay's 401.
//
// Simulated devices hold their own X25519 key and keyring, built on e2e-pairing-peer.mjs; the
// test drives them through control endpoints:
//   POST /_fake/e2e/devices            {name}: a signed-in device; {public_id, token}
//   POST /_fake/e2e/turn-on            {public_id}: it turns encryption on (roster version 1)
//   POST /_fake/e2e/show               {public_id, tamper?}: it opens an exchange and answers the
//                                      request posted to it (a damaged reply with `tamper`);
//                                      {code, pair_id}
//   POST /_fake/e2e/join               {public_id, code}: it posts its request for a code shown by
//                                      another device and takes the keys from the reply
//   GET  /_fake/e2e/devices/<id>       {paired, keyring, error, roster}: what it holds, and the
//                                      site's roster as it opens it
//   GET  /_fake/e2e/state              {on, epoch, paired, roster_version, pairings, keys}
//   POST /_fake/e2e/expire             every exchange is gone from now on
//   POST /_fake/e2e/rotate             {public_id}: it makes the next epoch, wrapped for every
//                                      paired device on the roster that is still signed in, and
//                                      writes the roster without the others; {epoch}
//   POST /_fake/e2e/pick-up            {public_id}: it takes the epochs wrapped for it; {epochs}
//   POST /_fake/e2e/ask-rotate         the next profiles ask for a rotation ("rotate": true)
//   POST /_fake/e2e/remove             {public_id}: the device leaves the account (no longer
//                                      among the others, its tokens refused, not paired)

import { x25519 } from '@noble/curves/ed25519.js';
import { randomBytes } from '@noble/hashes/utils.js';

import { b64, currentEpoch, keyOf, unb64, unwrap, wrap, writeKeyring } from './e2e-peer.mjs';
import {
    code as codeOf, kinds, newSecret, openBox, openRoster, pairID, pairKey, sealBox, sealRoster, secretFromCode,
} from './e2e-pairing-peer.mjs';

export const lifetime = 600 * 1000;

const json = (status, value) => ({ status, json: value });
const refuse = (status, message, code) => json(status, code ? { message, code } : { message });
const notPaired = () => refuse(403, 'This device is not paired for encryption.', 'not_paired');
const stamp = (date) => date.toISOString().replace(/\.\d{3}Z$/, 'Z');

export function attach(server, state) {
    const e2e = {
        on: false,
        epoch: null,
        rotate: false,
        paired: new Set(),
        roster: { version: 0, blob: '' },
        keys: new Map(), // public id -> [{epoch, wrapped}]
        pairings: new Map(), // pair id -> {opened, request, reply, from_id, answer}
        sims: new Map(), // public id -> {device, privateKey, publicKey, epochs, error}
    };
    state.e2e = e2e;

    const pairedOrOff = (device) => !e2e.on || e2e.paired.has(device.public_id);
    const exchange = (id) => {
        const found = e2e.pairings.get(id);
        if (!found || Date.now() - found.opened >= lifetime) return null;
        return found;
    };

    state.profile.push((device, answer) => {
        // Members a test set through /_fake/profile stand over the account's own.
        const set = answer.e2e;
        answer.e2e = { on: e2e.on, paired: e2e.paired.has(device.public_id), rotate: e2e.rotate };
        if (e2e.epoch !== null) answer.e2e.epoch = e2e.epoch;
        if (set && typeof set === 'object') Object.assign(answer.e2e, set);
        for (const other of answer.others ?? []) other.paired = e2e.paired.has(other.public_id);
    });

    state.route('GET', /^devices\/e2e\/keys$/, ({ device }) => {
        if (!pairedOrOff(device) && !(e2e.keys.get(device.public_id) ?? []).length) return notPaired();
        return json(200, { keys: e2e.keys.get(device.public_id) ?? [] });
    });
    state.route('POST', /^devices\/e2e\/keys$/, ({ device, json: body }) => {
        if (!e2e.on || !e2e.paired.has(device.public_id)) return notPaired();
        if (!Number.isInteger(body?.epoch) || !Array.isArray(body?.keys) || !Number.isInteger(body?.roster_version)
            || typeof body?.roster !== 'string')
            return refuse(422, 'The keys are incomplete.');
        if (e2e.epoch !== null && body.epoch <= e2e.epoch)
            return refuse(409, `Another device already made epoch ${body.epoch}.`, 'epoch_changed');
        if (body.roster_version !== e2e.roster.version + 1) return refuse(409, 'The roster changed.');
        e2e.epoch = body.epoch;
        e2e.rotate = false;
        e2e.roster = { version: body.roster_version, blob: body.roster };
        for (const entry of body.keys) {
            if (!e2e.keys.has(entry.public_id)) e2e.keys.set(entry.public_id, []);
            e2e.keys.get(entry.public_id).push({ epoch: body.epoch, wrapped: entry.wrapped });
        }
        return json(200, { ok: true });
    });

    state.route('GET', /^devices\/e2e\/roster$/, ({ device }) => {
        if (!pairedOrOff(device)) return notPaired();
        return json(200, e2e.roster.blob ? { version: e2e.roster.version, blob: e2e.roster.blob }
            : { version: e2e.roster.version });
    });
    state.route('PUT', /^devices\/e2e\/roster$/, ({ device, json: body }) => {
        if (!pairedOrOff(device)) return notPaired();
        if (!Number.isInteger(body?.version) || typeof body?.blob !== 'string')
            return refuse(422, 'The roster is incomplete.');
        if (body.version !== e2e.roster.version + 1) return refuse(409, 'The roster changed.');
        e2e.roster = { version: body.version, blob: body.blob };
        return json(200, { ok: true });
    });

    state.route('POST', /^devices\/e2e\/pairings$/, ({ device, json: body }) => {
        if (!e2e.on || !e2e.paired.has(device.public_id)) return notPaired();
        if (typeof body?.pair_id !== 'string' || !/^[A-Za-z0-9_-]{22}$/.test(body.pair_id))
            return refuse(422, 'That pairing id is not valid.');
        e2e.pairings.set(body.pair_id, { opened: Date.now(), request: null, reply: null, from_id: null,
            opener: device.public_id });
        return json(201, { ok: true });
    });
    state.route('GET', /^devices\/e2e\/pairings\/([A-Za-z0-9_-]+)$/, ({ match }) => {
        const found = exchange(match[1]);
        if (!found) return refuse(404, 'That pairing has expired.');
        const answer = {};
        if (found.request) Object.assign(answer, { request: found.request, from_id: found.from_id });
        if (found.reply) answer.reply = found.reply;
        return json(200, answer);
    });
    state.route('POST', /^devices\/e2e\/pairings\/([A-Za-z0-9_-]+)\/request$/, ({ device, match, json: body }) => {
        const found = exchange(match[1]);
        if (!found) return refuse(404, 'That pairing has expired.');
        if (typeof body?.box !== 'string' || !body.box) return refuse(422, 'The request is empty.');
        if (found.request) return refuse(409, 'Another device already asked to pair with this code.');
        if (found.opener === device.public_id) return refuse(422, 'A device cannot pair with itself.');
        Object.assign(found, { request: body.box, from_id: device.public_id });
        if (found.answer) setTimeout(found.answer, 10);
        return json(200, { ok: true });
    });
    state.route('POST', /^devices\/e2e\/pairings\/([A-Za-z0-9_-]+)\/reply$/, ({ device, match, json: body }) => {
        const found = exchange(match[1]);
        if (!found) return refuse(404, 'That pairing has expired.');
        if (found.opener !== device.public_id) return refuse(403, 'This pairing was opened by another device.');
        if (!found.request) return refuse(409, 'No device has asked to pair yet.');
        if (typeof body?.box !== 'string' || !body.box) return refuse(422, 'The reply is empty.');
        found.reply = body.box;
        return json(200, { ok: true });
    });

    state.route('POST', /^devices\/e2e\/paired$/, ({ device, json: body }) => {
        if (body?.first === true) {
            if (e2e.on) return refuse(409, 'Encryption is already on for this account.', 'already_on');
            if (!Number.isInteger(body.epoch) || body.epoch < 1 || (e2e.epoch !== null && body.epoch <= e2e.epoch))
                return refuse(422, 'That epoch is not valid.');
            Object.assign(e2e, { on: true, epoch: body.epoch, paired: new Set([device.public_id]) });
            return json(200, { ok: true });
        }
        if (!e2e.on) return refuse(409, 'Encryption is off for this account.');
        e2e.paired.add(device.public_id);
        return json(200, { ok: true });
    });
    // Any signed-in device may start the account over: it is the way out for devices that lost
    // every paired device, so it can't ask for a paired one.
    state.route('POST', /^devices\/e2e\/reset$/, () => {
        Object.assign(e2e, { on: false, rotate: false, paired: new Set(), roster: { version: 0, blob: '' },
            keys: new Map(), pairings: new Map() });
        return json(200, { ok: true });
    });

    // ---- Simulated devices ----------------------------------------------------------------

    const ownEntry = (sim, by) => ({
        public_id: sim.device.public_id, name: sim.device.name, x25519: b64(sim.publicKey), added_at: stamp(new Date()),
        added_by: by ?? sim.device.public_id,
    });
    const simOf = (id) => e2e.sims.get(id) ?? null;

    function turnOn(sim) {
        if (e2e.on) return refuse(409, 'Encryption is already on for this account.', 'already_on');
        const epoch = (e2e.epoch ?? 0) + 1;
        sim.epochs = [{ epoch, key: b64(randomBytes(32)), createdAt: new Date(Math.floor(Date.now() / 1000) * 1000) }];
        Object.assign(e2e, { on: true, epoch, paired: new Set([sim.device.public_id]) });
        const roster = { version: 1, devices: [ownEntry(sim)] };
        e2e.roster = { version: 1, blob: sealRoster(roster, sim.epochs) };
        return json(200, { epoch });
    }

    // The showing side's answer to the request posted to its exchange, as a paired device makes it.
    function answerer(sim, secret, id, tamper) {
        return () => {
            const found = e2e.pairings.get(id);
            try {
                const request = openBox(found.request, kinds.request, id, pairKey(secret));
                const key = unb64(request.x25519);
                if (!key || key.length !== 32 || found.from_id !== request.public_id)
                    throw new Error('The request does not match the device that sent it.');
                if (!state.others(sim.device).some((other) => other.public_id === request.public_id))
                    throw new Error(`${request.public_id} is not one of the account's devices.`);
                const current = e2e.roster.blob ? openRoster(e2e.roster.blob, e2e.roster.version, sim.epochs)
                    : { version: e2e.roster.version, devices: [] };
                const devices = current.devices.filter((entry) => entry.public_id !== request.public_id);
                if (!devices.some((entry) => entry.public_id === sim.device.public_id)) devices.push(ownEntry(sim));
                devices.push({ public_id: request.public_id, name: request.name, x25519: request.x25519,
                    added_at: stamp(new Date()), added_by: sim.device.public_id });
                const roster = { version: current.version + 1, devices };
                e2e.roster = { version: roster.version, blob: sealRoster(roster, sim.epochs) };
                const keyring = JSON.parse(writeKeyring(sim.epochs));
                let box = sealBox({ keyring, roster }, kinds.reply, id, pairKey(secret));
                if (tamper) box = box.slice(0, -6) + (box.slice(-6, -5) === 'A' ? 'B' : 'A') + box.slice(-5);
                found.reply = box;
            } catch (error) {
                sim.error = String(error?.reason ?? error?.message ?? error);
            }
        };
    }

    function join(sim, typed) {
        let secret;
        try {
            secret = secretFromCode(typed);
        } catch {
            return refuse(422, 'That is not a pairing code.');
        }
        const id = pairID(secret);
        const found = exchange(id);
        if (!found) return refuse(404, 'That pairing has expired.');
        if (found.request) return refuse(409, 'Another device already asked to pair with this code.');
        const request = { name: sim.device.name, public_id: sim.device.public_id, x25519: b64(sim.publicKey) };
        Object.assign(found, { request: sealBox(request, kinds.request, id, pairKey(secret)),
            from_id: sim.device.public_id });
        sim.error = null;
        const started = Date.now();
        const poll = setInterval(() => {
            const now = exchange(id);
            if (!now || Date.now() - started > lifetime) {
                clearInterval(poll);
                sim.error = 'expired';
                return;
            }
            if (!now.reply) return;
            clearInterval(poll);
            try {
                const reply = openBox(now.reply, kinds.reply, id, pairKey(secret));
                sim.epochs = reply.keyring.epochs.map((e) => ({ epoch: e.epoch, key: e.key,
                    createdAt: new Date(Date.parse(e.created_at)) }));
                if (!currentEpoch(sim.epochs)) throw new Error('no keys');
                e2e.paired.add(sim.device.public_id);
            } catch (error) {
                sim.error = String(error?.reason ?? error?.message ?? error);
            }
        }, 20);
        return json(200, { ok: true });
    }

    state.controls.push(async (method, route, body) => {
        if (route === '_fake/e2e/devices' && method === 'POST') {
            const device = state.newDevice(body?.name ?? 'Tablet');
            const token = state.newToken(device);
            const privateKey = randomBytes(32);
            e2e.sims.set(device.public_id, { device, privateKey, publicKey: x25519.getPublicKey(privateKey),
                epochs: [], error: null });
            return json(200, { public_id: device.public_id, token });
        }
        const sim = simOf(body?.public_id);
        if (route === '_fake/e2e/turn-on' && method === 'POST') return sim ? turnOn(sim) : refuse(404, 'No such device.');
        if (route === '_fake/e2e/show' && method === 'POST') {
            if (!sim || !currentEpoch(sim.epochs)) return notPaired();
            const secret = newSecret();
            const id = pairID(secret);
            e2e.pairings.set(id, { opened: Date.now(), request: null, reply: null, from_id: null,
                opener: sim.device.public_id, answer: answerer(sim, secret, id, body?.tamper === true) });
            return json(200, { code: codeOf(secret), pair_id: id });
        }
        if (route === '_fake/e2e/join' && method === 'POST')
            return sim ? join(sim, String(body?.code ?? '')) : refuse(404, 'No such device.');
        const shown = /^_fake\/e2e\/devices\/([^/]+)$/.exec(route);
        if (shown && method === 'GET') {
            const held = simOf(shown[1]);
            if (!held) return refuse(404, 'No such device.');
            let roster = null;
            try {
                if (e2e.roster.blob) roster = openRoster(e2e.roster.blob, e2e.roster.version, held.epochs);
            } catch (error) {
                roster = { error: String(error?.reason ?? error) };
            }
            return json(200, { paired: e2e.paired.has(held.device.public_id),
                keyring: held.epochs.length ? writeKeyring(held.epochs) : null, error: held.error, roster });
        }
        if (route === '_fake/e2e/state' && method === 'GET')
            return json(200, { on: e2e.on, epoch: e2e.epoch, paired: [...e2e.paired], roster_version: e2e.roster.version,
                pairings: e2e.pairings.size, keys: Object.fromEntries(e2e.keys) });
        if (route === '_fake/e2e/expire' && method === 'POST') {
            for (const found of e2e.pairings.values()) found.opened = 0;
            return json(200, { ok: true });
        }
        return undefined;
    });

    // ---- Key upkeep of simulated devices ----------------------------------------------------

    function rotate(sim) {
        const current = currentEpoch(sim.epochs);
        if (!current || !e2e.paired.has(sim.device.public_id)) return notPaired();
        const roster = e2e.roster.blob ? openRoster(e2e.roster.blob, e2e.roster.version, sim.epochs)
            : { version: e2e.roster.version, devices: [] };
        const signedIn = new Set(state.others(sim.device).map((other) => other.public_id));
        const devices = roster.devices.filter((entry) => entry.public_id === sim.device.public_id
            || signedIn.has(entry.public_id));
        if (!devices.some((entry) => entry.public_id === sim.device.public_id)) devices.push(ownEntry(sim));
        const epoch = Math.max(e2e.epoch ?? 0, current.epoch) + 1;
        const key = randomBytes(32);
        sim.epochs = [...sim.epochs, { epoch, key: b64(key), createdAt: new Date(Math.floor(Date.now() / 1000) * 1000) }];
        for (const entry of devices) {
            if (!e2e.paired.has(entry.public_id)) continue;
            if (!e2e.keys.has(entry.public_id)) e2e.keys.set(entry.public_id, []);
            e2e.keys.get(entry.public_id).push({ epoch, wrapped: wrap(key, unb64(entry.x25519), entry.public_id, epoch) });
        }
        const written = { version: roster.version + 1, devices };
        e2e.roster = { version: written.version, blob: sealRoster(written, sim.epochs) };
        Object.assign(e2e, { epoch, rotate: false });
        return json(200, { epoch });
    }

    function pickUp(sim) {
        for (const entry of e2e.keys.get(sim.device.public_id) ?? []) {
            if (keyOf(sim.epochs, entry.epoch)) continue;
            try {
                const key = unwrap(entry.wrapped, sim.privateKey, sim.device.public_id, entry.epoch);
                sim.epochs = [...sim.epochs, { epoch: entry.epoch, key: b64(key), createdAt: new Date() }]
                    .sort((a, b) => a.epoch - b.epoch);
            } catch {
                // Not for this device: skipped, as a device does.
            }
        }
        return json(200, { epochs: sim.epochs.map((held) => held.epoch) });
    }

    state.controls.push(async (method, route, body) => {
        if (method !== 'POST') return undefined;
        const sim = simOf(body?.public_id);
        if (route === '_fake/e2e/rotate') return sim ? rotate(sim) : refuse(404, 'No such device.');
        if (route === '_fake/e2e/pick-up') return sim ? pickUp(sim) : refuse(404, 'No such device.');
        if (route === '_fake/e2e/ask-rotate') {
            e2e.rotate = true;
            return json(200, { ok: true });
        }
        if (route === '_fake/e2e/remove') {
            const device = state.deviceByID(body?.public_id);
            if (!device) return refuse(404, 'No such device.');
            device.tokens.clear();
            state.devices.splice(state.devices.indexOf(device), 1);
            e2e.paired.delete(device.public_id);
            return json(200, { ok: true });
        }
        return undefined;
    });
}
