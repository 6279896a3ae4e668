// The official MCP TypeScript SDK client makes an app through a real `merrowby` on a real X
// display: create_app over HTTP opens the approval sheet, the user allows it with the keyboard,
// the app runs (an event posted into its inbox runs its action) and get_state reads its state;
// then update_app through the merrowby-mcp bridge changes what it does, which the user allows on
// a second sheet; then an update that the user declines changes nothing. Last, a first install
// that asks for no permissions still opens a sheet, which stays up for the user after the agent
// gave up its call, and the user's Allow installs it.
//
//   node create-client.mjs --merrowby <program> --bridge <merrowby-mcp> [--shots <folder>]
//
// Runs inside tests/scripts/watch-session.sh --windows (Xvfb, openbox, a private bus) around
// tests/scripts/keyring-session.sh, whose keyring gives the program its integrity key. With
// --shots, screenshots of the sheets go there.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { request as httpRequest } from 'node:http';
import { copyFileSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import {
  connectBridge,
  connectHTTP,
  parseArguments,
  sleep,
  stopProcess,
  textOf,
  waitForEndpoint,
} from './peer-process.mjs';
import { desktopHome, run, runClient, until, windowsNamed } from './desktop.mjs';

// Calls that wait for the user may take up to ten minutes; the SDK's default is one.
const requestOptions = { timeout: 700_000 };

// The app: a counter whose inbox events run its action.
const counter = (step) => ({
  schema: 'merrowby/v0',
  app: 'counter',
  name: 'Counter',
  description: 'Counts the events posted to it',
  permissions: ['inbox:bump'],
  state: { count: { type: 'number', default: 0 } },
  sources: { bump: { inbox: 'bump', mode: 'push', on_receive: 'tally' } },
  actions: { tally: { steps: [{ increment: { count: step } }] } },
  views: { menubar: { label: '$count', icon: 'number' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Count: {$count}' }] } }],
});

async function call(client, name, args) {
  const result = await client.callTool({ name, arguments: args }, undefined, requestOptions);
  return { isError: Boolean(result.isError), answer: JSONParse(textOf(result)) };
}

// A call left running while the test works the sheet; a failure is heard where it is awaited.
function pending(client, name, args) {
  const answer = call(client, name, args);
  answer.catch(() => {});
  return answer;
}

function JSONParse(text) {
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(`not JSON: ${text}`);
  }
}

// The sheet titled `title` once it takes input (a sheet ignores keys for its first second):
// a screenshot, then the key.
async function answerSheet(title, key, shots, shot) {
  const [sheet] = await until(`the sheet "${title}"`, () => {
    const found = windowsNamed(title);
    return found.length ? found : null;
  });
  await sleep(1500);
  if (shots) run('import', ['-window', 'root', join(shots, shot)]);
  run('xdotool', ['windowactivate', '--sync', String(sheet)]);
  run('xdotool', ['key', '--clearmodifiers', key]);
  await until(`the sheet "${title}" to close`, () => !windowsNamed(title).includes(sheet));
}

function post(port, app, inbox, token, body) {
  return new Promise((resolve, reject) => {
    const sent = httpRequest(
      { host: '127.0.0.1', port, method: 'POST', path: `/inbox/${app}/${inbox}`,
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' } },
      (response) => {
        response.resume();
        response.on('end', () => resolve(response.statusCode));
      });
    sent.on('error', reject);
    sent.end(body);
  });
}

async function countReaches(client, want) {
  let value;
  await until(`count ${want}`, async () => {
    value = (await call(client, 'get_state', { app_id: 'counter', path: 'count' })).answer.value;
    return value === want;
  });
  return value;
}

async function scenario({ http, bridged, port, root, shots }) {
  // create_app over HTTP: the sheet opens, the user presses Return (Allow).
  const creating = pending(http, 'create_app', { app: counter(1) });
  await answerSheet('Add Counter?', 'Return', shots, 'create-sheet.png');
  const created = await creating;
  assert.equal(created.isError, false, JSON.stringify(created.answer));
  assert.equal(created.answer.status, 'installed', JSON.stringify(created.answer));
  assert.equal(created.answer.app_id, 'counter');
  assert.equal(created.answer.kind, 'kept');
  assert.equal(created.answer.version, 1);
  assert.equal(created.answer.inboxes.length, 1);
  assert.equal(created.answer.inboxes[0].url, `http://127.0.0.1:${port}/inbox/counter/bump`);
  console.log('create_app: allowed on the sheet and installed');

  // The install drew the card into the app's preview picture, which get_app names.
  const previewFile = join(root, 'apps', 'counter', 'preview.png');
  const preview = readFileSync(previewFile);
  assert.equal(preview.subarray(1, 4).toString('latin1'), 'PNG');
  if (shots) copyFileSync(previewFile, join(shots, 'create-preview.png'));
  const described = await call(http, 'get_app', { app_id: 'counter' });
  assert.equal(typeof described.answer.preview?.hash, 'string', JSON.stringify(described.answer.preview));
  console.log('the install drew its preview picture');

  // A second create of the same id changes nothing.
  const again = await call(http, 'create_app', { app: counter(1) });
  assert.equal(again.isError, true);
  assert.equal(again.answer.reason, 'id_taken');

  // The app runs: an event in its inbox runs its action, and get_state reads the count.
  const tokens = JSON.parse(readFileSync(join(root, 'inbox-tokens.json'), 'utf8'));
  const inboxToken = tokens['counter/bump'];
  assert.ok(inboxToken, 'the install made the inbox its token');
  assert.equal(await post(port, 'counter', 'bump', inboxToken, '{"n": 1}'), 202);
  assert.equal(await countReaches(http, 1), 1);
  console.log('the app runs: an inbox event counted, read back with get_state');

  // update_app through the bridge: a change to what it does asks again.
  const updating = pending(bridged, 'update_app', { app: counter(10) });
  await answerSheet('Update Counter?', 'Return', shots, 'update-sheet.png');
  const updated = await updating;
  assert.equal(updated.isError, false, JSON.stringify(updated.answer));
  assert.equal(updated.answer.status, 'installed', JSON.stringify(updated.answer));
  assert.equal(updated.answer.version, 2);
  assert.deepEqual(updated.answer.new_permissions, []);
  assert.equal(await post(port, 'counter', 'bump', inboxToken, '{"n": 2}'), 202);
  assert.equal(await countReaches(bridged, 11), 11);
  console.log('update_app through the bridge: allowed, and the new action counts by ten');

  // An update the user declines (Escape) installs nothing.
  const declined = { ...counter(10), permissions: ['inbox:bump', 'notify'] };
  const declining = pending(http, 'update_app', { app: declined });
  await answerSheet('Update Counter?', 'Escape', shots, 'decline-sheet.png');
  const refused = await declining;
  assert.equal(refused.isError, false);
  assert.equal(refused.answer.status, 'rejected');
  assert.equal(refused.answer.reason, 'user');
  assert.deepEqual(refused.answer.new_permissions, ['notify']);
  const kept = await call(http, 'get_app', { app_id: 'counter' });
  assert.equal(kept.answer.version, 2);
  assert.deepEqual(kept.answer.permissions, ['inbox:bump']);
  console.log('a declined update: rejected by the user, version 2 kept');

  // A first install asks even with no permissions; the agent cancels its call while the sheet
  // is up, and the sheet goes on waiting for the user.
  const pad = {
    schema: 'merrowby/v0', app: 'notes-pad', name: 'Notes pad', description: 'Keeps a line', permissions: [],
    state: { line: { type: 'text', default: '' } }, views: { menubar: { label: 'Pad', icon: 'note' } },
    cards: [{ id: 'main', layout: { column: [{ text: '{$line}' }] } }],
  };
  const giveUp = new AbortController();
  const abandoned = http.callTool({ name: 'create_app', arguments: { app: pad } }, undefined,
    { ...requestOptions, signal: giveUp.signal });
  const [padSheet] = await until('the sheet "Add Notes pad?"', () => {
    const found = windowsNamed('Add Notes pad?');
    return found.length ? found : null;
  });
  giveUp.abort();
  await assert.rejects(abandoned);
  await sleep(1500); // a sheet ignores keys for its first second
  assert.ok(windowsNamed('Add Notes pad?').includes(padSheet), 'the sheet closed once the agent gave up');
  if (shots) run('import', ['-window', 'root', join(shots, 'create-sheet-abandoned.png')]);
  run('xdotool', ['windowactivate', '--sync', String(padSheet)]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  await until('the abandoned sheet to close', () => !windowsNamed('Add Notes pad?').includes(padSheet));
  const padded = await until('the allowed app', async () => {
    const found = await call(http, 'get_app', { app_id: 'notes-pad' });
    return found.isError ? null : found;
  });
  assert.equal(padded.answer.version, 1, JSON.stringify(padded.answer));
  console.log('a sheet the agent gave up on waited for the user, whose Allow installed the app');
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'bridge'],
    { display: 'watch-session.sh --windows' });
  const { home, root, port, token, environment } = await desktopHome('merrowby-create-');
  if (options.shots) mkdirSync(options.shots, { recursive: true });

  let child;
  let http;
  let bridged;
  try {
    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, child);

    http = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectHTTP(http, port, token, requestOptions);
    bridged = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectBridge(bridged, options.bridge, environment, requestOptions);

    await scenario({ http, bridged, port, root, shots: options.shots });
    console.log('create: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (bridged) await bridged.close().catch(() => {});
    if (http) await http.close().catch(() => {});
    if (child) await stopProcess(child.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

runClient(main);
