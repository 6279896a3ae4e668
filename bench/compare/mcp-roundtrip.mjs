// Agent tool round trips with the official MCP TypeScript SDK client, against a real merrowby
// and against the SDK's own server (Node, StreamableHTTPServerTransport, stateful sessions)
// offering the same two tools, in one run, each server in a process of its own. The SDK server
// answers each call with exactly what merrowby answered it (fetched once first), so both sides
// carry the same bytes and only the servers differ. Calls: validate_app on an app of the usual
// size (--example) and on a 20 KiB document, and get_catalog for one entry of one section.
// Prints the median microseconds of each and merrowby's share of the SDK's time, and the
// client's own share: the same calls against canned answers written at once, over one kept-alive
// connection as both servers allow, as events and as one JSON body (merrowby answers a call that
// is done at once with JSON when the client takes it, as the SDK client does: what no server can
// go below), and closing each connection after a JSON answer (what a server that answers one
// request per connection can't go below).
//
//   node mcp-roundtrip.mjs --merrowby <program> [--calls N] [--example <app.json>]

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { isInitializeRequest } from '@modelcontextprotocol/sdk/types.js';
import { z } from 'zod';

import assert from 'node:assert/strict';
import { fork, spawn } from 'node:child_process';
import { randomBytes, randomUUID } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer as createHTTPServer } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';

const options = { calls: '200' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
assert.ok(options.merrowby || options.serve, 'needs --merrowby <program>');
const calls = Number(options.calls);
const warmup = 20;

// A valid app of at least `target` bytes: counters with their state, actions and cards.
function appDocument(target) {
  const state = {};
  const actions = {};
  const cards = [];
  for (let n = 0; ; ++n) {
    state[`count_${n}`] = { type: 'number' };
    actions[`bump_${n}`] = { steps: [{ increment: { [`count_${n}`]: 1 } }] };
    cards.push({
      id: `card_${n}`,
      layout: {
        column: [{ text: `Counted {$count_${n} | number:0} times` }, { button: 'Count', on: `bump_${n}` }],
      },
    });
    const document = {
      schema: 'merrowby/v0', app: 'bench-counters', name: 'Counters', permissions: [], state, actions, cards,
    };
    if (JSON.stringify(document).length >= target) return document;
  }
}

const workloads = [
  ...(options.example ? [{ label: `validate_app (${basename(options.example)})`, name: 'validate_app',
    arguments: { app: JSON.parse(readFileSync(options.example, 'utf8')) } }] : []),
  { label: 'validate_app (20 KiB app)', name: 'validate_app', arguments: { app: appDocument(20 * 1024) } },
  { label: 'get_catalog (one entry)', name: 'get_catalog', arguments: { section: 'permissions', names: ['notify'] } },
];

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitForEndpoint(port, child) {
  const deadline = Date.now() + 15_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`merrowby exited with ${child.exitCode}`);
    try {
      const nonce = randomBytes(32).toString('hex');
      const answer = await fetch(`http://127.0.0.1:${port}/proof`, { headers: { 'X-Merrowby-Nonce': nonce } });
      if (answer.status === 200) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('merrowby did not start listening');
}

async function startMerrowby(home) {
  const dataHome = join(home, 'data');
  mkdirSync(join(dataHome, 'Merrowby'), { recursive: true, mode: 0o700 });
  const port = await freePort();
  const token = randomBytes(32).toString('hex');
  writeFileSync(join(dataHome, 'Merrowby', 'config.json'), JSON.stringify({ port, token }), { mode: 0o600 });
  const child = spawn(options.merrowby, [], {
    env: {
      HOME: home, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: join(home, 'config'), PATH: '/usr/bin:/bin',
      QT_QPA_PLATFORM: 'offscreen',
    },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  await waitForEndpoint(port, child);
  return { child, url: new URL(`http://127.0.0.1:${port}/mcp`), headers: { Authorization: `Bearer ${token}` } };
}

// The SDK's own server: one McpServer and transport per session, each tool answering with
// merrowby's answer to the same call.
async function startSDKServer(answers) {
  const sessions = new Map();
  const makeServer = () => {
    const server = new McpServer({ name: 'sdk-bench', version: '1.0.0' });
    server.registerTool('validate_app', { inputSchema: { app: z.any(), targets: z.any().optional() } },
      async () => answers.get('validate_app'));
    server.registerTool('get_catalog', { inputSchema: { section: z.any().optional(), names: z.any().optional() } },
      async () => answers.get('get_catalog'));
    return server;
  };
  const http = createHTTPServer(async (request, response) => {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    const text = Buffer.concat(chunks).toString('utf8');
    const body = text ? JSON.parse(text) : undefined;
    const id = request.headers['mcp-session-id'];
    let transport = id ? sessions.get(id) : undefined;
    if (!transport && request.method === 'POST' && isInitializeRequest(body)) {
      transport = new StreamableHTTPServerTransport({
        sessionIdGenerator: () => randomUUID(),
        onsessioninitialized: (sessionId) => sessions.set(sessionId, transport),
      });
      transport.onclose = () => sessions.delete(transport.sessionId);
      await makeServer().connect(transport);
    }
    if (!transport) {
      response.writeHead(400).end();
      return;
    }
    await transport.handleRequest(request, response, body);
  });
  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve));
  return { http, url: new URL(`http://127.0.0.1:${http.address().port}/mcp`), headers: {} };
}

// No server at all, as near as HTTP allows: canned answers written at once, to show what the
// client's own share of a round trip is; with `closing`, each connection ends after its answer;
// with `json`, the answer is one JSON body instead of an event.
async function startFloor(answers, closing, json = false) {
  const ending = closing ? { Connection: 'close' } : {};
  const http = createHTTPServer(async (request, response) => {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    if (request.method === 'DELETE') return response.writeHead(200).end();
    if (request.method !== 'POST') return response.writeHead(405).end();
    const message = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    if (message.id === undefined) return response.writeHead(202).end();
    const result = message.method === 'initialize'
      ? { protocolVersion: message.params.protocolVersion, capabilities: { tools: {} },
        serverInfo: { name: 'floor', version: '1.0.0' } }
      : answers.get(message.params.name);
    const answer = JSON.stringify({ jsonrpc: '2.0', id: message.id, result });
    if (json) {
      response.writeHead(200, { 'Content-Type': 'application/json', 'Mcp-Session-Id': 'floor', ...ending });
      response.end(answer);
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Mcp-Session-Id': 'floor', ...ending });
    response.end(`event: message\ndata: ${answer}\n\n`);
  });
  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve));
  return { http, url: new URL(`http://127.0.0.1:${http.address().port}/mcp`), headers: {} };
}

// Each server runs in a process of its own, as merrowby does, so that none of them is spared
// waking another process: `--serve sdk|events|json|closing` is one of them, answering each tool
// with the answer its parent last sent.
async function serve(kind) {
  const answers = new Map();
  const server = kind === 'sdk' ? await startSDKServer(answers)
    : await startFloor(answers, kind === 'closing', kind !== 'events');
  process.on('message', (message) => {
    answers.clear();
    for (const [name, answer] of message.answers) answers.set(name, answer);
    process.send({ ready: true });
  });
  process.on('disconnect', () => process.exit(0));
  process.send({ port: server.http.address().port });
}

async function startServerProcess(kind) {
  const child = fork(fileURLToPath(import.meta.url), ['--serve', kind], { stdio: 'inherit' });
  const port = await new Promise((resolve, reject) => {
    child.once('message', (message) => resolve(message.port));
    child.once('exit', (code) => reject(new Error(`the ${kind} server exited with ${code}`)));
  });
  const setAnswers = (entries) => new Promise((resolve) => {
    child.once('message', resolve);
    child.send({ answers: entries });
  });
  return { child, setAnswers, url: new URL(`http://127.0.0.1:${port}/mcp`), headers: {} };
}

async function connect(endpoint) {
  const transport = new StreamableHTTPClientTransport(endpoint.url, { requestInit: { headers: endpoint.headers } });
  const client = new Client({ name: 'merrowby-bench', version: '1.0.0' });
  await client.connect(transport);
  return { client, transport };
}

async function time(client, workload) {
  const call = () => client.callTool({ name: workload.name, arguments: workload.arguments });
  for (let i = 0; i < warmup; ++i) await call();
  const times = [];
  for (let i = 0; i < calls; ++i) {
    const start = performance.now();
    const result = await call();
    times.push((performance.now() - start) * 1000);
    assert.ok(!result.isError, `${workload.name} answered`);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1];
}

async function main() {
  const home = mkdtempSync(join(tmpdir(), 'merrowby-bench-'));
  let merrowby;
  let sdk;
  let floor;
  let jsonFloor;
  let closingJSONFloor;
  try {
    merrowby = await startMerrowby(home);
    const ours = await connect(merrowby);
    // Every server answers a tool with merrowby's answer to the workload being timed.
    const answerOf = new Map();
    for (const workload of workloads) {
      const result = await ours.client.callTool({ name: workload.name, arguments: workload.arguments });
      assert.ok(!result.isError, `${workload.label} answered`);
      answerOf.set(workload.label, result);
    }
    sdk = await startServerProcess('sdk');
    floor = await startServerProcess('events');
    jsonFloor = await startServerProcess('json');
    closingJSONFloor = await startServerProcess('closing');
    const servers = [sdk, floor, jsonFloor, closingJSONFloor];
    const first = workloads[0];
    await Promise.all(servers.map((server) => server.setAnswers([[first.name, answerOf.get(first.label)]])));
    const theirs = await connect(sdk);
    const alone = await connect(floor);
    const aloneJSON = await connect(jsonFloor);
    const aloneClosingJSON = await connect(closingJSONFloor);

    console.log(`${calls} sequential calls each after ${warmup} unmeasured, median microseconds per round trip`);
    for (const workload of workloads) {
      await Promise.all(
        servers.map((server) => server.setAnswers([[workload.name, answerOf.get(workload.label)]])));
      // Alternating rounds, so that neither side always runs on a warmer machine.
      const oursTimes = [];
      const theirTimes = [];
      const floorTimes = [];
      const jsonTimes = [];
      const closingJSONTimes = [];
      for (let round = 0; round < 3; ++round) {
        oursTimes.push(await time(ours.client, workload));
        theirTimes.push(await time(theirs.client, workload));
        floorTimes.push(await time(alone.client, workload));
        jsonTimes.push(await time(aloneJSON.client, workload));
        closingJSONTimes.push(await time(aloneClosingJSON.client, workload));
      }
      const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
      const [a, b, c, d, e] = [median(oursTimes), median(theirTimes), median(floorTimes), median(jsonTimes),
        median(closingJSONTimes)];
      const bytes = JSON.stringify(answerOf.get(workload.label)).length;
      console.log(`${workload.label.padEnd(34)} merrowby ${a.toFixed(0).padStart(6)}  SDK server ${
        b.toFixed(0).padStart(6)}  ratio ${(a / b).toFixed(2)}x  client alone ${c.toFixed(0).padStart(6)} (${(c / b).toFixed(2)}x), JSON ${
        d.toFixed(0).padStart(6)} (${(d / b).toFixed(2)}x), closing JSON ${e.toFixed(0).padStart(6)} (${
        (e / b).toFixed(2)}x)  (answer ${
        bytes} bytes)`);
    }
    await ours.transport.terminateSession();
    await ours.client.close();
    await theirs.transport.terminateSession();
    await theirs.client.close();
    await alone.client.close();
    await aloneJSON.client.close();
    await aloneClosingJSON.client.close();
  } finally {
    for (const server of [sdk, floor, jsonFloor, closingJSONFloor]) if (server) server.child.kill();
    if (merrowby) {
      merrowby.child.kill('SIGTERM');
      for (let i = 0; i < 50 && merrowby.child.exitCode === null; ++i) await sleep(100);
      if (merrowby.child.exitCode === null) merrowby.child.kill('SIGKILL');
    }
    rmSync(home, { recursive: true, force: true });
  }
}

(options.serve ? serve(options.serve) : main().then(() => process.exit(0))).catch((error) => {
  console.error(error);
  process.exit(1);
});
