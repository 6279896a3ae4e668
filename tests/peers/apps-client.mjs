// The official MCP TypeScript SDK client against a real `merrowby` whose store holds an
// installed app: list_apps, get_app and get_state as an agent reads them; then raw HTTP posts
// into the app's inbox (the way a hook forwarder sends them), whose events the agent reads back
// in the app's state.
//
//   node apps-client.mjs --merrowby <program>
//
// Meant to run under tests/scripts/keyring-session.sh: the launch signs the approval the store
// holds with the integrity key of a private keyring. Every run gets a temporary home and store
// of its own and a free port, and stops the program it started.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { request as httpRequest } from 'node:http';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { callTool, connectHTTP, freePort, parseArguments, stopProcess, waitForEndpoint } from './peer-process.mjs';

const requestOptions = { timeout: 3_700_000 };

// An app with a push inbox that counts its events, and a key that holds copied text.
export const hooksApp = {
  schema: 'merrowby/v0',
  app: 'hooks',
  name: 'Hooks',
  description: 'Events from the agent',
  permissions: ['inbox:events', 'clipboard.read'],
  state: { events: { type: 'list' }, count: { type: 'number', default: 0 } },
  sources: {
    events: { inbox: 'events', mode: 'push', max: 5, on_receive: 'tally' },
    copied: { clipboard: {} },
  },
  actions: { tally: { steps: [{ increment: { count: 1 } }] } },
  views: { menubar: { label: '$count', icon: 'bolt' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Events: {$count}' }] } }],
};

// Puts the app in the store the way an earlier install left it; the launch signs it.
function plant(root, app, inboxToken) {
  const folder = join(root, 'apps', app.app);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'app.json'), JSON.stringify(app));
  writeFileSync(join(folder, 'state.json'), JSON.stringify({ count: 2, copied: { text: 'copied secret' } }));
  writeFileSync(join(folder, 'grants.json'), JSON.stringify({ granted: app.permissions, approved_at: 1, via: 'user' }));
  writeFileSync(join(root, 'inbox-tokens.json'), JSON.stringify({ [`${app.app}/events`]: inboxToken }), { mode: 0o600 });
}

const call = (client, name, args) => callTool(client, name, args, requestOptions);

async function readApps(client, port) {
  const listed = await call(client, 'list_apps', {});
  assert.ok(!listed.isError);
  assert.equal(listed.answer.apps.length, 1);
  const [summary] = listed.answer.apps;
  assert.equal(summary.app_id, 'hooks');
  assert.equal(summary.name, 'Hooks');
  assert.equal(summary.kind, 'kept');
  assert.equal(summary.status, 'running', JSON.stringify(summary));
  assert.deepEqual(summary.views, ['menubar']);
  assert.deepEqual(summary.icon, { kind: 'symbol', symbol: 'bolt' });
  assert.equal(summary.inboxes.length, 1);
  const [inbox] = summary.inboxes;
  assert.equal(inbox.url, `http://127.0.0.1:${port}/inbox/hooks/events`);
  assert.equal(inbox.state_key, 'events');
  assert.ok(inbox.hook_command.includes("'hooks/events'"), inbox.hook_command);
  assert.deepEqual(Object.keys(inbox.hooks_snippet.hooks).sort(), ['Notification', 'Stop']);
  assert.deepEqual((await call(client, 'list_apps', { kind: 'scratch' })).answer, { apps: [] });
  console.log('list_apps: one running app with its inbox entry');

  const got = await call(client, 'get_app', { app_id: 'hooks' });
  assert.ok(!got.isError);
  assert.deepEqual(got.answer.app, hooksApp);
  assert.deepEqual(got.answer.permissions, hooksApp.permissions);
  assert.deepEqual(got.answer.settings_missing, []);
  assert.equal(got.answer.summary, 'Desktop only');
  const unknown = await call(client, 'get_app', { app_id: 'nope' });
  assert.ok(unknown.isError);
  assert.deepEqual(unknown.answer.errors, [
    { path: 'app_id', code: 'unknown_app', message: "No installed app 'nope'.", allowed: ['hooks'] },
  ]);
  console.log('get_app: the document and its grants; an unknown id is refused');

  const state = await call(client, 'get_state', { app_id: 'hooks' });
  assert.ok(!state.isError);
  assert.equal(state.answer.value.count, 2);
  assert.ok(!JSON.stringify(state.answer).includes('copied secret'), 'copied text stays hidden');
  assert.deepEqual((await call(client, 'get_state', { app_id: 'hooks', path: 'count' })).answer, { value: 2 });
  console.log('get_state: state without the copied text, and one path');
}

// One raw HTTP request with exactly these headers; the status and body text.
function raw(port, { method = 'POST', path = '/inbox/hooks/events', headers = {}, body = '' }) {
  return new Promise((resolve, reject) => {
    const sent = httpRequest({ host: '127.0.0.1', port, method, path, headers, setHost: !('Host' in headers) },
      (response) => {
        let text = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => resolve({ status: response.statusCode, text }));
      });
    sent.on('error', reject);
    sent.end(body);
  });
}

async function postEvents(client, port, inboxToken) {
  const bearer = { Authorization: `Bearer ${inboxToken}` };
  const unauthorized = "Unauthorized: use merrowby-hook, which sends the inbox's token";
  const refusals = [
    { name: 'GET', ask: { method: 'GET', headers: bearer }, status: 405, text: 'POST the event as the body' },
    { name: 'unknown app', ask: { path: '/inbox/nope/events', headers: bearer }, status: 404,
      text: "No inbox 'events' in an installed app 'nope'" },
    { name: 'no token', ask: { body: '{}' }, status: 401, text: unauthorized },
    { name: 'wrong token', ask: { headers: { Authorization: `Bearer ${'0'.repeat(64)}` } }, status: 401,
      text: unauthorized },
    { name: 'a web page without the token', ask: { headers: { Origin: 'https://evil.example', Host: 'evil.example' } },
      status: 401, text: unauthorized },
    { name: 'oversized', ask: { headers: bearer, body: 'x'.repeat(65537) }, status: 413,
      text: 'Events are at most 64 KB' },
  ];
  for (const refusal of refusals) {
    const answer = await raw(port, refusal.ask);
    assert.equal(answer.status, refusal.status, `${refusal.name}: ${answer.text}`);
    const error = JSON.parse(answer.text);
    assert.equal(error.jsonrpc, '2.0');
    assert.equal(error.id, null);
    assert.equal(error.error.code, -32600);
    assert.ok(error.error.message.endsWith(refusal.text), `${refusal.name}: ${error.error.message}`);
  }
  console.log(`inbox: ${refusals.length} refusals with their statuses`);

  // Three events as a hook sends them; each is accepted at once with an empty body.
  for (const n of [1, 2, 3]) {
    const accepted = await raw(port, {
      headers: { ...bearer, 'User-Agent': 'merrowby-hook', 'Content-Type': 'application/json' },
      body: JSON.stringify({ hook_event_name: 'Stop', n }),
    });
    assert.equal(accepted.status, 202, accepted.text);
    assert.equal(accepted.text, '');
  }
  // The app's state as the agent reads it: the events, newest first, and on_receive's tally.
  let state;
  for (let i = 0; i < 50; ++i) {
    state = (await call(client, 'get_state', { app_id: 'hooks' })).answer.value;
    if (state.count === 5) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(state.count, 5, JSON.stringify(state));
  assert.deepEqual(state.events.map((event) => event.n), [3, 2, 1]);
  console.log('inbox: three posted events reached the state and ran on_receive');

  // A flood: past ten events in a second the inbox drops them.
  const answers = await Promise.all(Array.from({ length: 15 }, () => raw(port, { headers: bearer, body: '{}' })));
  const statuses = answers.map((answer) => answer.status);
  assert.ok(statuses.filter((status) => status === 429).length >= 5, statuses.join(' '));
  assert.ok(answers.filter((answer) => answer.status === 429)
    .every((answer) => JSON.parse(answer.text).error.message.endsWith('More than 10 events a second: dropped')));
  console.log(`inbox: a flood of 15 got ${statuses.filter((status) => status === 202).length} accepted, the rest 429`);
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby']);
  const home = mkdtempSync(join(tmpdir(), 'merrowby-apps-'));
  const dataHome = join(home, 'data');
  const root = join(dataHome, 'Merrowby');
  mkdirSync(root, { recursive: true, mode: 0o700 });
  const port = await freePort();
  const token = randomBytes(32).toString('hex');
  const inboxToken = randomBytes(32).toString('hex');
  writeFileSync(join(root, 'config.json'), JSON.stringify({ port, token }), { mode: 0o600 });
  plant(root, hooksApp, inboxToken);

  const child = spawn(options.merrowby, [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: join(home, 'config'),
           QT_QPA_PLATFORM: 'offscreen' },
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  try {
    await waitForEndpoint(port, child);
    const client = new Client({ name: 'merrowby-apps-test', version: '1.0.0' });
    const transport = await connectHTTP(client, port, token, requestOptions);
    await readApps(client, port);
    await postEvents(client, port, inboxToken);
    await transport.terminateSession();
    await client.close();
    console.log('apps: 1 passed, 0 failed');
  } finally {
    await stopProcess(child.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
