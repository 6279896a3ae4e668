// npm's pusher-js, a client of the published Channels protocol, against the fake relay's realtime
// socket: it must connect, get its private channel authorised through the fake's
// devices/broadcasting/auth, subscribe, hear "inbox.updated" when an event is queued for its
// device, answer the fake's pings, and be refused a foreign channel, a forged signature and a
// wrong application key. Exits 0 when every check passes; prints the failing one otherwise.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import Pusher from 'pusher-js';

const here = path.dirname(fileURLToPath(import.meta.url));
const waitLimit = 10000;

function within(what, promise) {
    let timer;
    const limit = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no ${what} within ${waitLimit / 1000} s`)), waitLimit);
    });
    return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

const relay = spawn(process.execPath, [path.join(here, 'fake-relay.mjs')], { stdio: ['pipe', 'pipe', 'inherit'] });
const firstLine = await within('port from the fake relay',
    new Promise((resolve) => readline.createInterface({ input: relay.stdout }).once('line', resolve)));
const { port } = JSON.parse(firstLine);
const origin = `http://127.0.0.1:${port}`;

async function call(method, route, body, token) {
    const headers = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = `Bearer ${token}`;
    const answer = await fetch(`${origin}/${route}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    return { status: answer.status, json: await answer.json().catch(() => null) };
}

function client(key, token, forge = false) {
    return new Pusher(key, {
        cluster: 'mt1',
        wsHost: '127.0.0.1',
        wsPort: port,
        forceTLS: false,
        enabledTransports: ['ws'],
        disableStats: true,
        channelAuthorization: {
            customHandler: async ({ socketId, channelName }, callback) => {
                const answer = await call('POST', 'devices/broadcasting/auth',
                    { channel_name: channelName, socket_id: socketId }, token);
                if (answer.status !== 200) return callback(new Error(`auth answered ${answer.status}`), null);
                callback(null, forge ? { auth: answer.json.auth.replace(/.$/, (c) => (c === '0' ? '1' : '0')) } : answer.json);
            },
        },
    });
}

const once = (target, event) => new Promise((resolve) => target.bind(event, function handler(data) {
    target.unbind(event, handler);
    resolve(data);
}));

const checks = [];
const check = (name, body) => checks.push({ name, body });

const phone = (await call('POST', '_fake/devices', { name: 'Phone' })).json;
const laptop = (await call('POST', '_fake/devices', { name: 'Laptop' })).json;
const profile = (await call('GET', 'devices/me', undefined, phone.token)).json;
const settings = profile.realtime;

check('the profile names the socket and this device\'s channel', () => {
    assert.equal(settings.host, '127.0.0.1');
    assert.equal(settings.port, port);
    assert.equal(settings.scheme, 'ws');
    assert.equal(settings.channel, `private-device.${phone.device.public_id}`);
});

const pusher = client(settings.key, phone.token);
check('connects with protocol 7 and gets a socket id', async () => {
    await within('connection', once(pusher.connection, 'connected'));
    assert.match(pusher.connection.socket_id, /^\d+\.\d+$/);
    const { connections } = (await call('GET', '_fake/socket')).json;
    const mine = connections.find((connection) => connection.socket_id === pusher.connection.socket_id);
    assert.ok(mine, 'the fake knows the connection');
    assert.match(mine.url, /^\/app\/[^?]+\?.*protocol=7/);
});

check('subscribes to its private channel and hears queued events', async () => {
    const channel = pusher.subscribe(settings.channel);
    await within('subscription', once(channel, 'pusher:subscription_succeeded'));
    const heard = once(channel, 'inbox.updated');
    await call('POST', '_fake/events', { to: phone.device.public_id, event: { app_id: 'notes', inbox: 'in', payload: '{}' } });
    assert.deepEqual(await within('inbox.updated', heard), { kind: 'event' });
});

check('an event for another device is not heard on this channel', async () => {
    let heard = false;
    pusher.channel(settings.channel).bind('inbox.updated', () => { heard = true; });
    await call('POST', '_fake/events', { to: laptop.device.public_id, event: { app_id: 'notes', inbox: 'in', payload: '{}' } });
    await call('POST', '_fake/socket/notify', { to: laptop.device.public_id, kind: 'app.added' });
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(heard, false);
    pusher.channel(settings.channel).unbind('inbox.updated');
});

check('answers the fake\'s ping with a pong', async () => {
    await call('POST', '_fake/socket/ping');
    const deadline = Date.now() + waitLimit;
    for (;;) {
        const { connections } = (await call('GET', '_fake/socket')).json;
        const mine = connections.find((connection) => connection.socket_id === pusher.connection.socket_id);
        if (mine.pongs >= 1) {
            assert.ok(mine.frames.includes('{"event":"pusher:pong","data":{}}') ||
                mine.frames.some((frame) => JSON.parse(frame).event === 'pusher:pong'));
            break;
        }
        assert.ok(Date.now() < deadline, 'no pong');
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
});

check('another device\'s channel is refused by the auth endpoint', async () => {
    const foreign = pusher.subscribe(`private-device.${laptop.device.public_id}`);
    await within('subscription error', once(foreign, 'pusher:subscription_error'));
    assert.equal(foreign.subscribed, false);
});

check('a forged signature is refused by the socket', async () => {
    const forged = client(settings.key, phone.token, true);
    await within('connection', once(forged.connection, 'connected'));
    const error = once(forged.connection, 'error');
    const channel = forged.subscribe(settings.channel);
    const { data } = await within('pusher:error', error);
    assert.match(data.message, /Invalid signature/);
    assert.equal(channel.subscribed, false);
    forged.disconnect();
});

check('a wrong application key is refused with 4001', async () => {
    const stranger = client('not-the-key', phone.token);
    // Refused in the handshake, so the client reports it as the socket's error.
    const { error } = await within('pusher:error', once(stranger.connection, 'error'));
    assert.equal(error.data.code, 4001);
    assert.match(error.data.message, /not-the-key/);
    stranger.disconnect();
});

let failures = 0;
for (const { name, body } of checks) {
    try {
        await body();
        console.log(`ok    ${name}`);
    } catch (error) {
        failures += 1;
        console.log(`FAIL  ${name}: ${error?.stack ?? error}`);
    }
}
pusher.disconnect();
relay.stdin.end();
relay.kill();
console.log(failures ? 'some checks failed' : 'every check passed');
process.exit(failures ? 1 : 0);
