// Hundreds of clients at once against a real `merrowby`, from outside: every request that was
// sent whole gets an answer, served or told to come back (503 with Retry-After: 1 and a JSON-RPC
// error body, in the MCP endpoint's form on /mcp and in the inbox's form on an inbox port), and
// none is closed unanswered.
//
// 1. 64 requests still arriving byte by byte fill the endpoint's slots: new clients are told to
//    come back, on /mcp and on the inbox route, and every slow request is answered once whole.
// 2. The same on an inbox's own port.
// 3. With 100 create_app calls waiting on their sheets (40 of them holding their connection,
//    the others answered as event streams), 200 fresh clients each initialize a session and
//    call validate_app, coming back when told to: every one gets through.
// 4. A client that sends half a request and nothing more for longer than 10 seconds is answered
//    once it sends the rest.
//
// The endpoint cuts a request off only at its own deadline, 30 seconds after its connection:
// on a machine so loaded that a request held by the test is only finished after that, being
// cut off is the right answer, so each check allows it then (measured from before the
// connection was made, which the endpoint's clock can only start after) and never before.
// 5. 2000 connections at once for the loopback proof: each is answered.
//
//   node burst-client.mjs --merrowby <program>
//
// Meant to run under tests/scripts/keyring-session.sh session (the app's approval is verified
// with the keyring's key). Everything lives in a temporary home and is removed.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { rmSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { connect } from 'node:net';
import { performance } from 'node:perf_hooks';

import { freePort, homeWithApp, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';

const options = {};
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
assert.ok(options.merrowby, 'needs --merrowby');

const slots = 64;
// The endpoint's own limit: a request must have come whole this long after its connection.
const requestDeadlineMs = 30_000;
const busyText = 'Merrowby is busy with other requests: try again in a second';

const inboxApp = (listenPort) => ({
  schema: 'merrowby/v0',
  app: 'tally',
  name: 'Tally',
  permissions: ['inbox:events', 'inbox:door', `listen:${listenPort}`],
  state: { events: { type: 'list' }, door: { type: 'list' } },
  sources: {
    events: { inbox: 'events', mode: 'push', max: 1 },
    door: { inbox: 'door', port: listenPort, mode: 'push', max: 1 },
  },
  cards: [{ id: 'main', layout: { column: [{ text: 'Tally' }] } }],
});

const burstApp = (n) => ({
  schema: 'merrowby/v0',
  app: `burst-${n}`,
  name: `Burst ${n}`,
  description: 'Made while many clients call at once',
  permissions: [],
  state: { count: { type: 'number', default: 0 } },
  actions: { bump: { steps: [{ increment: { count: 1 } }] } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Count: {$count}' }] } }],
});

// One request on a connection of its own. Its status, headers and body; status null when the
// connection ended without an answer. With `head`, it settles as soon as the status line and
// headers have come (the body may go on as an event stream), leaving the response open.
function send(port, { method = 'POST', path = '/mcp', headers = {}, body = '', head = false }) {
  return new Promise((resolve) => {
    const sent = httpRequest({ host: '127.0.0.1', port, method, path, headers, agent: false }, (response) => {
      const answer = { status: response.statusCode, headers: response.headers, response };
      if (head && response.statusCode === 200) {
        response.on('error', () => {});
        resolve(answer);
        return;
      }
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ ...answer, body: Buffer.concat(chunks).toString() }));
      response.on('error', (error) => resolve({ status: null, error: `the answer broke off: ${error.message}` }));
    });
    sent.on('error', (error) => resolve({ status: null, error: error.message }));
    sent.end(body);
  });
}

// A 503 that tells the client to come back, in the error form given.
function assertBusy(answer, code, what) {
  assert.equal(answer.status, 503, `${what}: ${answer.status} ${(answer.error ?? answer.body ?? '').slice(0, 300)}`);
  assert.equal(answer.headers['retry-after'], '1', `${what}: Retry-After`);
  const error = JSON.parse(answer.body);
  assert.equal(error.jsonrpc, '2.0', what);
  assert.equal(error.id, null, what);
  assert.equal(error.error.code, code, what);
  const prefix = code === -32603 ? 'Internal error: ' : 'Invalid Request: ';
  assert.equal(error.error.message, prefix + busyText, what);
}

const mcpHeaders = (token, session, accept = 'application/json, text/event-stream') => ({
  Authorization: `Bearer ${token}`,
  'Content-Type': 'application/json',
  Accept: accept,
  ...(session ? { 'MCP-Session-Id': session, 'MCP-Protocol-Version': '2025-06-18' } : {}),
});

const initialize = JSON.stringify({
  jsonrpc: '2.0',
  id: 1,
  method: 'initialize',
  params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'burst-client', version: '1' } },
});
const toolCall = (id, name, args) => JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call',
  params: { name, arguments: args } });

// How many answers told a client to come back, for the log.
let toldToComeBack = 0;

// Sends until the answer is not "come back"; each 503 must say when, and every attempt must be
// answered. The final answer.
async function persist(what, port, request, code = -32603) {
  for (let attempt = 0; attempt < 120; ++attempt) {
    const answer = await send(port, request);
    assert.notEqual(answer.status, null, `${what}: no answer (${answer.error})`);
    if (answer.status !== 503) return answer;
    assertBusy(answer, code, what);
    toldToComeBack += 1;
    await sleep(1000);
  }
  throw new Error(`${what}: told to come back 120 times`);
}

async function openSession(port, token, what) {
  const answer = await persist(`${what} initialize`, port, { headers: mcpHeaders(token), body: initialize });
  assert.equal(answer.status, 200, `${what} initialize: ${answer.body}`);
  const session = answer.headers['mcp-session-id'];
  assert.ok(session, `${what}: a session id`);
  return session;
}

// A request that is arriving until released: its head goes out but for its end, then one more
// byte of a padding header a second, and once released the rest. `connected` settles once the
// connection is made; `answer` with what came back, status null when the connection ended
// without an answer, and when (performance.now()) the connection was begun, the rest written
// and the connection ended.
function trickle(port, { method = 'POST', path, headers, body }) {
  const lines = Object.entries({ Host: '127.0.0.1', Connection: 'close', ...headers,
    'Content-Length': Buffer.byteLength(body) }).map(([name, value]) => `${name}: ${value}\r\n`).join('');
  const began = performance.now();
  let released;
  const socket = connect(port, '127.0.0.1');
  const connected = new Promise((resolve) => socket.once('connect', resolve));
  let timer;
  const answer = new Promise((resolve) => {
    let received = '';
    socket.on('data', (chunk) => { received += chunk; });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      const status = /^HTTP\/1\.1 (\d{3}) /.exec(received);
      resolve({ status: status ? Number(status[1]) : null, received, began, released, ended: performance.now() });
    });
  });
  socket.on('connect', () => {
    socket.write(`${method} ${path} HTTP/1.1\r\n${lines}X-Pad: `);
    timer = setInterval(() => socket.write('a'), 1000);
  });
  const release = () => {
    clearInterval(timer);
    socket.write(`\r\n\r\n${body}`);
    released = performance.now();
  };
  return { connected, answer, release };
}

// Whether an unanswered request was cut off by the endpoint's deadline alone: it ended, and its
// last bytes were written, no sooner than the deadline after its connection began. A request
// whose last bytes were written before then was whole by its deadline and must be answered.
function cutOffByTheDeadline(answer) {
  return answer.status === null && answer.ended - answer.began >= requestDeadlineMs
    && (answer.released === undefined || answer.released - answer.began >= requestDeadlineMs);
}

// Fills every slot of a port with requests that are still arriving, then sends `fresh`, and once
// those have their answers, finishes the slow ones. Each fresh one must be told to come back in
// its form, unless a slow one was cut off by its deadline (which frees its slot); each slow one
// is answered, unless so cut off. The slow ones' answers, the ones cut off left out.
async function fillAndRefuse(what, port, slowRequest, fresh) {
  const slow = Array.from({ length: slots }, () => trickle(port, slowRequest));
  await Promise.all(slow.map((request) => request.connected));
  // Every slow one is in the system's queue before the fresh ones: it is taken first.
  const refused = await Promise.all(fresh.map((request) => send(port, request)));
  slow.forEach((request) => request.release());
  const answers = await Promise.all(slow.map((request) => request.answer));
  const cutOff = answers.filter(cutOffByTheDeadline);
  if (cutOff.length > 0) console.log(`  ${what}: ${cutOff.length} slow requests were cut off by their deadline`);
  refused.forEach((answer, i) => {
    if (cutOff.length > 0 && answer.status !== 503) {
      assert.notEqual(answer.status, null, `${what}: fresh client ${i}: no answer (${answer.error})`);
      return;
    }
    assertBusy(answer, fresh[i].code, `${what}: fresh client ${i}`);
  });
  answers.forEach((answer, i) => assert.ok(answer.status !== null || cutOffByTheDeadline(answer),
    `${what}: slow request ${i} cut off ${Math.round(answer.ended - answer.began)} ms after its connection began`));
  return answers.filter((answer) => answer.status !== null);
}

async function main() {
  const listenPort = await freePort();
  const inboxToken = randomBytes(32).toString('hex');
  const { home, port, token, env } = await homeWithApp(inboxApp(listenPort), { 'tally/events': inboxToken });
  const child = spawn(options.merrowby, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const results = [];
  const check = async (name, body) => {
    try {
      await body();
      results.push(true);
      console.log(`ok: ${name}`);
    } catch (error) {
      results.push(false);
      console.log(`FAILED: ${name}\n${error.stack}`);
    }
  };
  let held = [];
  try {
    await waitForEndpoint(port, child);
    for (let i = 0; i < 100; ++i) {
      // The inbox port opens once the app's approval is verified.
      const probe = await send(listenPort, { method: 'GET', path: '/' });
      if (probe.status === 405) break;
      await sleep(100);
    }

    await check('requests arriving slowly keep the endpoint; new clients are told to come back', async () => {
      const slowInitialize = { path: '/mcp', headers: mcpHeaders(token), body: initialize };
      const fresh = [
        ...Array.from({ length: 8 }, () => ({ headers: mcpHeaders(token), body: initialize, code: -32603 })),
        { path: '/inbox/tally/events', headers: { Authorization: `Bearer ${inboxToken}` }, body: '{}', code: -32600 },
      ];
      const slow = await fillAndRefuse('endpoint', port, slowInitialize, fresh);
      slow.forEach((answer, i) => assert.equal(answer.status, 200, `slow request ${i}: ${answer.received}`));
    });

    await check('requests arriving slowly keep an inbox port; new posts are told to come back', async () => {
      const slowPost = { path: '/', headers: { 'Content-Type': 'application/json' }, body: '{"slow":true}' };
      const fresh = Array.from({ length: 8 }, () => ({ path: '/', headers: { 'Content-Type': 'application/json' },
        body: '{"fresh":true}', code: -32600 }));
      const slow = await fillAndRefuse('inbox port', listenPort, slowPost, fresh);
      // Taken, or over the inbox's limit of ten a second: answered either way.
      slow.forEach((answer, i) => assert.ok([202, 429].includes(answer.status),
        `slow post ${i}: ${answer.received}`));
    });

    await check('with 100 create_app calls waiting, 200 fresh clients all get through', async () => {
      // Waiting on their sheets: 40 hold their connection, 60 are answered as event streams.
      held = await Promise.all(Array.from({ length: 100 }, async (_, n) => {
        const session = await openSession(port, token, `create_app ${n}`);
        const accept = n < 40 ? 'application/json' : 'application/json, text/event-stream';
        // Five calls for each of 20 apps: a call for an app whose sheet is up waits on that sheet.
        const request = { headers: mcpHeaders(token, session, accept), body: toolCall(2, 'create_app',
          { app: burstApp(n % 20) }) };
        if (n >= 40) {
          const answer = await persist(`create_app ${n}`, port, { ...request, head: true });
          assert.equal(answer.status, 200, `create_app ${n}`);
          assert.equal(answer.headers['content-type'], 'text/event-stream', `create_app ${n} waits as a stream`);
          answer.response.on('close', () => { answer.closed = true; });
          return answer;
        }
        // Its end comes with the program's stop; until then it must not come at all.
        const pending = { answer: null };
        persist(`create_app ${n}`, port, request).then((answer) => { pending.answer = answer; },
          (error) => { pending.answer = { status: null, error: error.message }; });
        return pending;
      }));
      // The held calls are in before the burst comes.
      await sleep(1000);

      await Promise.all(Array.from({ length: 200 }, async (_, n) => {
        const session = await openSession(port, token, `client ${n}`);
        const answer = await persist(`client ${n} validate_app`, port, {
          headers: mcpHeaders(token, session, 'application/json'),
          body: toolCall(2, 'validate_app', { app: burstApp(1000 + n) }),
        });
        assert.equal(answer.status, 200, `client ${n} validate_app: ${answer.body}`);
        const result = JSON.parse(answer.body).result;
        assert.equal(result.isError, false, `client ${n}: ${result.content[0].text}`);
      }));
      // Still waiting for the person: none was answered or cut off meanwhile.
      held.slice(0, 40).forEach((call, n) => assert.equal(call.answer, null,
        `create_app ${n} still waits: ${JSON.stringify(call.answer)}`));
      held.slice(40).forEach((call, n) => assert.ok(!call.closed, `create_app ${n + 40}'s stream is still open`));
      console.log(`  ${toldToComeBack} answers told a client to come back`);
    });

    await check('a client silent for longer than ten seconds mid-request is answered', async () => {
      const bytes = Buffer.from(`POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n${
        Object.entries(mcpHeaders(token)).map(([name, value]) => `${name}: ${value}\r\n`).join('')
      }Content-Length: ${Buffer.byteLength(initialize)}\r\n\r\n${initialize}`);
      const answer = await new Promise((resolve) => {
        const began = performance.now();
        let released;
        const socket = connect(port, '127.0.0.1');
        let received = '';
        socket.on('data', (chunk) => { received += chunk; });
        socket.on('error', () => {});
        socket.on('close', () => {
          const status = /^HTTP\/1\.1 (\d{3}) /.exec(received);
          resolve({ status: status ? Number(status[1]) : null, received, began, released, ended: performance.now() });
        });
        socket.on('connect', async () => {
          socket.write(bytes.subarray(0, 40));
          await sleep(11_500);
          socket.write(bytes.subarray(40));
          released = performance.now();
        });
      });
      // Answered; or, only where the machine was so slow that the rest came after the deadline,
      // cut off by it.
      if (answer.status === null) {
        assert.ok(cutOffByTheDeadline(answer), `the slow client was cut off ${
          Math.round(answer.ended - answer.began)} ms after its connection began`);
        console.log('  the rest came after the deadline: cut off by it');
        return;
      }
      assert.equal(answer.status, 200, `the slow client's answer: ${answer.received.slice(0, 200)}`);
    });

    await check('2000 connections at once are each answered', async () => {
      const answers = await Promise.all(Array.from({ length: 2000 }, () => send(port, {
        method: 'GET', path: '/proof', headers: { 'X-Merrowby-Nonce': randomBytes(32).toString('hex') },
      })));
      answers.forEach((answer, i) => {
        assert.notEqual(answer.status, null, `connection ${i}: no answer (${answer.error})`);
        if (answer.status !== 200) assertBusy(answer, -32603, `connection ${i}`);
      });
      console.log(`  ${answers.filter((answer) => answer.status === 503).length} of them told to come back`);
    });
  } finally {
    await stopProcess(child.pid);
    for (const call of held) call.response?.destroy();
    rmSync(home, { recursive: true, force: true });
  }
  const passed = results.filter(Boolean).length;
  console.log(`burst: ${passed} passed, ${results.length - passed} failed`);
  process.exit(results.every(Boolean) ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
