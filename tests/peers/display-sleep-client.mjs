// Display sleep through the real program, on an X server whose DPMS was off
// (tests/scripts/x11_dpms_server.py, the only kind of server here whose screen can sleep): an
// agent's run of display.sleep turns DPMS on and forces the screen off, DPMS stays on while the
// screen sleeps, and once a person wakes the screen the program turns DPMS off again, as it found
// it.
//
//   node display-sleep-client.mjs --merrowby <program> --server <x11_dpms_server.py>
//
// Runs inside tests/scripts/keyring-session.sh, whose bus carries the keyring that gives the
// program its integrity key; the program draws offscreen, its display being the small server.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';

import { callTool, connectHTTP, homeWithApp, parseArguments, stopProcess, waitForEndpoint } from './peer-process.mjs';
import { runClient, until } from './desktop.mjs';

const dim = {
  schema: 'merrowby/v0',
  app: 'dim',
  name: 'Dim',
  permissions: ['power.control'],
  actions: { dim: { steps: [{ 'display.sleep': {} }] } },
  cards: [{ id: 'main', layout: { button: 'Dim', on: 'dim' } }],
};

// The small X server, and the lines it prints: its display's number, then one per request.
function startServer(script) {
  const server = spawn('/usr/bin/python3', [script], { stdio: ['ignore', 'pipe', 'inherit'] });
  server.lines = [];
  let buffered = '';
  server.stdout.on('data', (chunk) => {
    buffered += chunk;
    const parts = buffered.split('\n');
    buffered = parts.pop();
    server.lines.push(...parts);
  });
  return server;
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'server']);
  const server = startServer(options.server);
  const home = await homeWithApp(dim, {});
  let child;
  let client;
  try {
    const display = `:${await until('the X server', () => server.lines[0])}`;
    child = spawn(options.merrowby, [], { env: { ...home.env, DISPLAY: display }, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(home.port, child);
    client = new Client({ name: 'display-sleep-client', version: '1.0.0' });
    await connectHTTP(client, home.port, home.token);
    const requests = () => server.lines.slice(1);

    const slept = (await callTool(client, 'run_action', { app_id: 'dim', action: 'dim' })).answer;
    assert.deepEqual(slept, { ok: true, result: { before: 'on', after: 'asleep' } }, JSON.stringify(slept));
    assert.deepEqual(requests().slice(0, 4), ['Capable', 'Info', 'Enable', 'ForceLevel 3']);
    // While the screen sleeps, the program looks at it and leaves DPMS on.
    await until('a look at the sleeping screen', () => requests().length > 4);
    assert.ok(requests().slice(4).every((line) => line === 'Info'), requests().join(', '));
    console.log('display.sleep turned DPMS on and the screen off, and left DPMS on while it slept');

    // A person wakes the screen: DPMS goes back off.
    server.kill('SIGUSR1');
    await until('DPMS turned off again', () => requests().includes('Disable'));
    const said = requests();
    assert.ok(said.indexOf('woken') < said.indexOf('Disable'), said.join(', '));
    assert.equal(said.filter((line) => line === 'Disable').length, 1, said.join(', '));
    console.log('once the screen woke, the program turned DPMS off again, as it had found it');
    console.log('display-sleep: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (client) await client.close().catch(() => {});
    if (child) await stopProcess(child.pid);
    server.kill();
    rmSync(home.home, { recursive: true, force: true });
  }
}

runClient(main);
