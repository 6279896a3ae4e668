// Events from an agent's side into a real `merrowby`: the real merrowby-hook posting into an
// app's inbox, and plain posts to the inbox's own port, read back by the official MCP SDK client.
// Each hook run is timed against its contract: status 0, nothing printed, an end within 0.95 s.
//
//   node hook-client.mjs --merrowby <program> --hook <merrowby-hook>
//
// Meant to run under tests/scripts/keyring-session.sh (the launch signs the approval the store
// holds). Every run gets a temporary home and store and free ports, and stops the program.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { request as httpRequest } from 'node:http';
import { randomBytes } from 'node:crypto';
import { rmSync } from 'node:fs';

import { connectHTTP, freePort, homeWithApp, sleep, stopProcess, textOf, waitForEndpoint } from './peer-process.mjs';

const options = {};
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
assert.ok(options.merrowby && options.hook, 'needs --merrowby and --hook');

// The parent sees the end a little after it happens: 50 ms for that.
const contractMs = 950 + 50;

function watchApp(listenPort) {
  return {
    schema: 'merrowby/v0',
    app: 'build-watch',
    name: 'Build watch',
    permissions: ['inbox:events', `listen:${listenPort}`],
    state: { events: { type: 'list' }, count: { type: 'number', default: 0 } },
    sources: { events: { inbox: 'events', port: listenPort, mode: 'push', on_receive: 'tally' } },
    actions: { tally: { steps: [{ increment: { count: 1 } }] } },
    cards: [{ id: 'main', layout: { column: [{ text: 'Events: {$count}' }] } }],
  };
}

function raw(port, { method = 'POST', path = '/', headers = {}, body = '' }) {
  return new Promise((resolve, reject) => {
    const sent = httpRequest({ host: '127.0.0.1', port, method, path, headers }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, text }));
    });
    sent.on('error', reject);
    sent.end(body);
  });
}

// Runs the hook as an agent's hook does; its status, output and milliseconds.
function runHook(env, argument, input) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const hook = spawn(options.hook, [argument], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    let output = '';
    hook.stdout.on('data', (chunk) => { output += chunk; });
    hook.stderr.on('data', (chunk) => { output += chunk; });
    hook.on('error', reject);
    hook.on('exit', (status) => resolve({ status, output, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
    hook.stdin.end(input);
  });
}

async function main() {
  const listenPort = await freePort();
  const inboxToken = randomBytes(32).toString('hex');
  const { home, port, token, env } = await homeWithApp(watchApp(listenPort), { 'build-watch/events': inboxToken });
  const child = spawn(options.merrowby, [], { env, stdio: ['ignore', 'inherit', 'inherit'] });
  let failed = 0;
  let passed = 0;
  const check = async (name, body) => {
    try {
      await body();
      ++passed;
      console.log(`ok: ${name}`);
    } catch (error) {
      ++failed;
      console.log(`FAILED: ${name}: ${error.stack}`);
    }
  };
  try {
    await waitForEndpoint(port, child);
    const client = new Client({ name: 'merrowby-hook-test', version: '1.0.0' });
    const transport = await connectHTTP(client, port, token);
    const call = async (name, args) => JSON.parse(textOf(await client.callTool({ name, arguments: args })));
    const state = async (count) => {
      let value;
      for (let i = 0; i < 50; ++i) {
        value = (await call('get_state', { app_id: 'build-watch' })).value;
        if (value.count === count) break;
        await sleep(100);
      }
      return value;
    };

    await check('get_app shows the live port', async () => {
      const got = await call('get_app', { app_id: 'build-watch' });
      assert.equal(got.inboxes[0].port_url, `http://127.0.0.1:${listenPort}/`, JSON.stringify(got.inboxes));
    });

    await check('the hook posts into the running program within its contract', async () => {
      for (const argument of ['build-watch/events', '/build-watch/events/']) {
        const run = await runHook(env, argument, JSON.stringify({ hook_event_name: 'Stop', argument }));
        assert.equal(run.status, 0);
        assert.equal(run.output, '');
        assert.ok(run.ms < contractMs, `${run.ms} ms`);
        console.log(`hook run: ${run.ms.toFixed(1)} ms from start to exit`);
      }
      const value = await state(2);
      assert.equal(value.count, 2, JSON.stringify(value));
      assert.deepEqual(value.events.map((event) => event.argument), ['/build-watch/events/', 'build-watch/events']);
    });

    await check('the hook sends nothing for an inbox without a token, and still ends in time', async () => {
      const run = await runHook(env, 'build-watch/other', '{}');
      assert.equal(run.status, 0);
      assert.equal(run.output, '');
      assert.ok(run.ms < contractMs, `${run.ms} ms`);
    });

    await check('a plain POST to the inbox port is an event; web pages and other hosts are refused', async () => {
      assert.equal((await raw(listenPort, { path: '/any/path', body: '{"door": "port"}' })).status, 202);
      const page = await raw(listenPort, { headers: { Origin: 'https://evil.example' }, body: '{}' });
      assert.equal(page.status, 403, page.text);
      const elsewhere = await raw(listenPort, { headers: { Host: 'evil.example' }, body: '{}' });
      assert.equal(elsewhere.status, 403, elsewhere.text);
      assert.equal((await raw(listenPort, { method: 'PUT', body: '{}' })).status, 405);
      const value = await state(3);
      assert.equal(value.count, 3, JSON.stringify(value));
      assert.deepEqual(value.events[0], { door: 'port' });
    });

    await transport.terminateSession();
    await client.close();
  } finally {
    await stopProcess(child.pid);
    rmSync(home, { recursive: true, force: true });
  }
  console.log(`hook: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
