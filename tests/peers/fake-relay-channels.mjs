// The fake relay's realtime socket: the published Channels protocol, version 7, on the same
// port as the rest of the fake (ws://127.0.0.1:<port>/app/<key>?protocol=7...). It greets each
// connection with its socket id, checks a private channel's subscription against the auth
// string npm `pusher` signs for that socket and channel, answers the client's "pusher:ping",
// answers web-socket pings unless told not to, and tells a device's channel "inbox.updated"
// whenever an event is queued for it. Loaded by fake-relay.mjs through attach(server, state).
//
// Control endpoints (no token needed):
//   GET  /_fake/socket          {"auto_pong", "connections": [{socket_id, url, open, channels,
//                               frames (texts the client sent), pings (web-socket pings it
//                               sent), pongs ("pusher:pong" frames), close_code}]}
//   POST /_fake/socket/pong     {auto: bool}: whether web-socket pings are answered (true at start)
//   POST /_fake/socket/ping     sends "pusher:ping" on every open connection
//   POST /_fake/socket/send     {text} sent as it is, or {event, data, channel}, or {huge: bytes}
//                               (a text message of that many bytes), on every open connection
//   POST /_fake/socket/drop     cuts every open connection without a closing handshake
//   POST /_fake/socket/stall    every open connection goes silent, as over a dead link: nothing
//                               it is sent is read (pings, the closing handshake) and nothing
//                               more is sent on it; it counts as open no more
//   POST /_fake/socket/close    {code?}: closes every open connection (4200 by default)
//   POST /_fake/socket/refuse   {times}: the next `times` upgrades are answered 503
//   POST /_fake/socket/notify   {kind?, to?}: "inbox.updated" with that kind on the channel of
//                               the device `to` (every subscribed channel without it)

import { WebSocketServer } from 'ws';

const maxConnections = 200; // the history kept for the log
const maxFrames = 100;      // client frames kept per connection
const protocolVersion = 7;

export async function attach(server, state) {
    const { default: Pusher } = await import('pusher');
    const signer = () => new Pusher({ ...state.pusher, cluster: 'mt1' });
    const channels = { autoPong: true, refuse: 0, connections: [], next: 1 };
    // The server answers pings itself, so that answering can be switched off.
    const sockets = new WebSocketServer({ noServer: true, autoPong: false, maxPayload: 64 * 1024 });

    const channelOf = (device) => state.realtime?.channel ?? `private-device.${device.public_id}`;

    // Every devices/me answer carries the socket's settings with the caller's own channel.
    server.on('listening', () => {
        state.realtime = { key: state.pusher.key, host: '127.0.0.1', port: server.address().port, scheme: 'ws' };
    });
    state.profile.push((device, answer) => {
        if (answer.realtime && typeof answer.realtime === 'object' && answer.realtime.channel === undefined)
            answer.realtime = { ...answer.realtime, channel: channelOf(device) };
    });

    const send = (connection, event, data, channel) => {
        const frame = { event, data: typeof data === 'string' ? data : JSON.stringify(data ?? {}) };
        if (channel) frame.channel = channel;
        connection.ws.send(JSON.stringify(frame));
    };
    const open = () => channels.connections.filter((connection) => connection.open);
    const fail = (connection, code, message) => {
        send(connection, 'pusher:error', { code, message });
        connection.ws.close(code, message);
    };

    state.bus.on('event', ({ device }) => {
        const channel = channelOf(device);
        for (const connection of open())
            if (connection.channels.has(channel)) send(connection, 'inbox.updated', { kind: 'event' }, channel);
    });

    const handleFrame = (connection, text) => {
        if (connection.frames.length < maxFrames) connection.frames.push(text);
        let frame;
        try {
            frame = JSON.parse(text);
        } catch {
            return send(connection, 'pusher:error', { code: null, message: 'Unparsable frame' });
        }
        if (!frame || typeof frame.event !== 'string')
            return send(connection, 'pusher:error', { code: null, message: 'A frame needs an event' });
        let data = frame.data;
        if (typeof data === 'string') {
            try {
                data = JSON.parse(data);
            } catch {
                // a plain string stays as it is
            }
        }
        if (frame.event === 'pusher:ping') return send(connection, 'pusher:pong', {});
        if (frame.event === 'pusher:pong') {
            connection.pongs += 1;
            return;
        }
        if (frame.event === 'pusher:subscribe') {
            const channel = data?.channel;
            if (typeof channel !== 'string' || !channel)
                return send(connection, 'pusher:error', { code: null, message: 'A subscription needs a channel' });
            if (channel.startsWith('private-') || channel.startsWith('presence-')) {
                const expected = signer().authorizeChannel(connection.socket_id, channel).auth;
                if (data.auth !== expected)
                    return send(connection, 'pusher:error', {
                        code: null,
                        message: `Invalid signature: Expected HMAC SHA256 hex digest of ${connection.socket_id}:${channel}`,
                    });
            }
            connection.channels.add(channel);
            return send(connection, 'pusher_internal:subscription_succeeded', {}, channel);
        }
        if (frame.event === 'pusher:unsubscribe') {
            connection.channels.delete(data?.channel);
            return;
        }
        // Client events are not allowed on this fake, as on a service that hasn't enabled them.
        if (frame.event.startsWith('client-'))
            return send(connection, 'pusher:error', { code: null, message: 'Client events are not enabled' });
    };

    server.on('upgrade', (req, socket, head) => {
        const url = new URL(req.url, 'http://127.0.0.1');
        const match = /^\/app\/([^/]+)$/.exec(url.pathname);
        if (!match || channels.refuse > 0) {
            if (match) channels.refuse -= 1;
            socket.end('HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
            return;
        }
        sockets.handleUpgrade(req, socket, head, (ws) => {
            const connection = {
                ws,
                socket_id: `${channels.next++}.${Math.floor(Math.random() * 1e9)}`,
                url: req.url,
                open: true,
                channels: new Set(),
                frames: [],
                pings: 0,
                pongs: 0,
                close_code: null,
            };
            channels.connections.push(connection);
            if (channels.connections.length > maxConnections) channels.connections.shift();
            ws.on('message', (bytes, binary) => {
                if (!binary) handleFrame(connection, bytes.toString('utf8'));
            });
            ws.on('ping', (data) => {
                connection.pings += 1;
                if (channels.autoPong) ws.pong(data);
            });
            ws.on('close', (code) => {
                connection.open = false;
                connection.close_code = code;
            });
            ws.on('error', () => {
                connection.open = false;
            });
            if (decodeURIComponent(match[1]) !== state.pusher.key)
                return fail(connection, 4001, `App key ${match[1]} not in this cluster`);
            const protocol = Number.parseInt(url.searchParams.get('protocol') ?? '', 10);
            if (!(protocol >= protocolVersion)) return fail(connection, 4007, 'Unsupported protocol version');
            send(connection, 'pusher:connection_established', { socket_id: connection.socket_id, activity_timeout: 120 });
        });
    });

    const ok = { status: 200, json: { ok: true } };
    const control = (method, route, body) => {
        if (route === '_fake/socket' && method === 'GET')
            return {
                status: 200,
                json: {
                    auto_pong: channels.autoPong,
                    connections: channels.connections.map(({ ws, channels: subscribed, ...rest }) => ({
                        ...rest,
                        channels: [...subscribed],
                    })),
                },
            };
        if (method !== 'POST') return null;
        if (route === '_fake/socket/pong') {
            channels.autoPong = body?.auto !== false;
            return ok;
        }
        if (route === '_fake/socket/ping') {
            for (const connection of open()) send(connection, 'pusher:ping', {});
            return ok;
        }
        if (route === '_fake/socket/send') {
            for (const connection of open()) {
                if (typeof body?.text === 'string') connection.ws.send(body.text);
                else if (Number.isInteger(body?.huge)) connection.ws.send('x'.repeat(body.huge));
                else send(connection, body?.event ?? 'inbox.updated', body?.data ?? {}, body?.channel);
            }
            return ok;
        }
        if (route === '_fake/socket/drop') {
            for (const connection of open()) connection.ws.terminate();
            return ok;
        }
        if (route === '_fake/socket/stall') {
            for (const connection of open()) {
                connection.ws._socket.pause();
                connection.open = false;
                connection.stalled = true;
            }
            return ok;
        }
        if (route === '_fake/socket/close') {
            for (const connection of open()) connection.ws.close(body?.code ?? 4200);
            return ok;
        }
        if (route === '_fake/socket/refuse') {
            channels.refuse = Number.isInteger(body?.times) ? body.times : 1;
            return ok;
        }
        if (route === '_fake/socket/notify') {
            const targets = body?.to ? [state.deviceByID(body.to)].filter(Boolean) : null;
            const wanted = targets ? new Set(targets.map(channelOf)) : null;
            const data = body?.kind === undefined ? {} : { kind: body.kind };
            for (const connection of open())
                for (const channel of connection.channels)
                    if (!wanted || wanted.has(channel)) send(connection, 'inbox.updated', data, channel);
            return ok;
        }
        return null;
    };

    // The socket's controls go ahead of the fake's own request handler; everything else is its.
    const handlers = server.listeners('request');
    server.removeAllListeners('request');
    server.on('request', (req, res) => {
        const route = new URL(req.url, 'http://127.0.0.1').pathname.replace(/^\/+/, '');
        if (!route.startsWith('_fake/socket')) {
            for (const handler of handlers) handler.call(server, req, res);
            return;
        }
        const parts = [];
        req.on('data', (part) => parts.push(part));
        req.on('end', () => {
            let body;
            try {
                body = parts.length ? JSON.parse(Buffer.concat(parts).toString('utf8')) : undefined;
            } catch {
                body = undefined;
            }
            const result = control(req.method, route, body) ?? { status: 404, json: { message: 'No such control.' } };
            const bytes = Buffer.from(JSON.stringify(result.json));
            res.writeHead(result.status, { 'Content-Type': 'application/json', 'Content-Length': bytes.length });
            res.end(bytes);
        });
    });
}
