// The answers an agent gets right after the program starts are the true ones: a real `merrowby`
// is started again and again over a store holding one approved app, stopped in turn with
// SIGKILL and with SIGTERM, and as soon as its endpoint takes a connection (before the keyring
// has given the key that verifies the app's approval) one session asks run_action, set_state and
// get_app, all at once. None may say that the app isn't approved, that it waits for the keyring
// (the keyring is unlocked) or that it can't run; get_app says "running"; every run counts; and a
// value set_state was told before a normal stop is there at the next start.
//
//   node start-answers-client.mjs --merrowby <program> [--starts 40]
//
// Meant to run under tests/scripts/keyring-session.sh (each start asks the keyring for the key).
// Everything lives in a temporary home and is removed.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { connect } from 'node:net';

import { homeWithApp, sleep } from './peer-process.mjs';

const options = { starts: '40' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
assert.ok(options.merrowby, 'needs --merrowby');
const starts = Number(options.starts);

const tallyApp = {
  schema: 'merrowby/v0',
  app: 'tally',
  name: 'Tally',
  permissions: [],
  state: { n: { type: 'number', default: 0 }, mark: { type: 'number', default: -1 } },
  // Filled in: read only once the keyring gives the key, like the approval.
  settings: { topic: { type: 'text', required: true } },
  actions: { add_one: { steps: [{ increment: { n: 1 } }] } },
  cards: [{ id: 'main', layout: { text: '{$n}' } }],
};

// Whether something takes a TCP connection on the port now.
function accepts(port) {
  return new Promise((resolve) => {
    const socket = connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

// One JSON-RPC message to /mcp; the parsed answer and the session id the program gave.
async function rpc(port, token, session, message) {
  const headers = {
    Authorization: `Bearer ${token}`,
    'Content-Type': 'application/json',
    Accept: 'application/json, text/event-stream',
  };
  if (session) headers['Mcp-Session-Id'] = session;
  if (session) headers['Mcp-Protocol-Version'] = '2025-06-18';
  const answer = await fetch(`http://127.0.0.1:${port}/mcp`, { method: 'POST', headers, body: JSON.stringify(message) });
  const text = await answer.text();
  const given = answer.headers.get('mcp-session-id');
  if (!('id' in message)) return { status: answer.status, session: given };
  // An answer may come as one server-sent event.
  const data = text.startsWith('{') ? text : text.split('\n').filter((l) => l.startsWith('data:')).map((l) => l.slice(5)).join('');
  return { status: answer.status, session: given, body: JSON.parse(data) };
}

async function session(port, token) {
  const opened = await rpc(port, token, null, {
    jsonrpc: '2.0', id: 1, method: 'initialize',
    params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'start-answers', version: '1' } },
  });
  assert.equal(opened.status, 200, JSON.stringify(opened.body));
  await rpc(port, token, opened.session, { jsonrpc: '2.0', method: 'notifications/initialized' });
  let next = 2;
  return async (name, args) => {
    const answer = await rpc(port, token, opened.session,
      { jsonrpc: '2.0', id: next++, method: 'tools/call', params: { name, arguments: args } });
    assert.equal(answer.status, 200);
    const { result } = answer.body;
    return { isError: Boolean(result.isError), answer: JSON.parse(result.content[0].text) };
  };
}

async function main() {
  const { home, folder, port, token, env } = await homeWithApp(tallyApp, {});
  writeFileSync(join(folder, 'settings.json'), JSON.stringify({ topic: 'tea' }));
  let child;
  const problems = [];
  let ran = 0;
  let kept = null; // the mark set before the last normal stop

  try {
    for (let start = 0; start < starts; ++start) {
      child = spawn(options.merrowby, [], { env, stdio: ['ignore', 'ignore', 'ignore'] });
      const exited = new Promise((resolve) => child.on('exit', resolve));
      // As early as the endpoint takes connections: a hang guard only, never the verdict.
      const deadline = Date.now() + 30_000;
      while (!(await accepts(port))) {
        assert.ok(Date.now() < deadline, `start ${start}: the endpoint never took a connection`);
        assert.equal(child.exitCode, null, `start ${start}: merrowby exited with ${child.exitCode}`);
        await sleep(2);
      }
      const call = await session(port, token);
      const [run, set, got, read] = await Promise.all([
        call('run_action', { app_id: 'tally', action: 'add_one' }),
        call('set_state', { app_id: 'tally', path: 'mark', value: start }),
        call('get_app', { app_id: 'tally' }),
        call('get_state', { app_id: 'tally', path: 'mark' }),
      ]);
      const said = (answer) => JSON.stringify(answer.answer);
      if (run.isError || run.answer.ok !== true) problems.push(`start ${start}: run_action answered ${said(run)}`);
      else ++ran;
      if (set.isError || set.answer.ok !== true) problems.push(`start ${start}: set_state answered ${said(set)}`);
      if (got.isError || got.answer.status !== 'running')
        problems.push(`start ${start}: get_app said ${got.isError ? said(got) : got.answer.status}`);
      // Read beside the change: the value before it (the last normal stop's) or after it.
      if (kept !== null && read.answer.value !== kept && read.answer.value !== start)
        problems.push(`start ${start}: get_state read mark ${said(read)}, not ${kept} or ${start}`);
      // Once told, the change stays: the next start after a normal stop finds it.
      const after = await call('get_state', { app_id: 'tally', path: 'mark' });
      if (after.answer.value !== start) problems.push(`start ${start}: mark reads ${said(after)} after it was set`);
      const kill = start % 2 === 0;
      const signal = kill ? 'SIGKILL' : 'SIGTERM';
      kept = kill ? null : start;
      child.kill(signal);
      await exited;
    }
  } finally {
    if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  }

  for (const problem of problems) console.error(problem);
  assert.deepEqual(problems, [], `${problems.length} of ${starts * 3} answers after a start were not true`);
  console.log(`start answers: ${ran} runs in ${starts} starts, every answer true`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
