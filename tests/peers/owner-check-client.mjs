// The owner check through the real `merrowby` on a real X display, as a person meets it: the
// official MCP TypeScript SDK client runs an app's action whose confirm asks for the device's
// owner. After the agent's own question (answered with Return), the program's panel asks for the
// finger on a fake fprintd (tests/scripts/fprintd.py on the session's system bus); the reader
// doesn't know it, so the panel asks for the password, checked through pam_wrapper's fake user
// (pam_matrix); a wrong one is typed, then the right one, with xdotool, and the action runs. A
// second run is confirmed by the finger, a third cancelled with Escape. The activity log holds the
// answers, and the password shows in nothing the program wrote or said.
//
//   node owner-check-client.mjs --merrowby <program> --fprintd <fprintd.py> --pam-wrapper <libpam_wrapper.so>
//        --pam-services <folder> [--shots <folder>]
//
// Meant to run inside tests/scripts/watch-session.sh --windows (Xvfb, openbox, one private bus
// as the system bus too) and, within it, tests/scripts/keyring-session.sh, which gives the launch
// the integrity key that signs the approval the store holds.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { callTool, connectHTTP, parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import { activeWindow, desktopHome, phraseIn, run, runClient, until, windowsNamed } from './desktop.mjs';

// Calls that wait for the user may take up to ten minutes; the SDK's default is one.
const requestOptions = { timeout: 700_000 };

const password = 'correct horse 7';
const device = '/net/reactivated/Fprint/Device/0';

const doorApp = {
  schema: 'merrowby/v0',
  app: 'door',
  name: 'Front Door',
  description: 'Opens the front door',
  permissions: [],
  state: { locked: { type: 'bool', default: true } },
  actions: {
    unlock: { confirm: { text: 'Unlock the front door?', auth: 'biometric' }, steps: [{ set: { locked: false } }] },
    lock: { steps: [{ set: { locked: true } }] },
  },
  cards: [{ id: 'main', layout: { text: 'Locked: {$locked}' } }],
};

function plant(root) {
  const folder = join(root, 'apps', doorApp.app);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'app.json'), JSON.stringify(doorApp));
  writeFileSync(join(folder, 'grants.json'), JSON.stringify({ granted: [], approved_at: 1, via: 'user' }));
}

// Every file under `folder`, as text.
function filesUnder(folder) {
  const found = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) found.push(...filesUnder(path));
    else found.push([path, readFileSync(path, 'latin1')]);
  }
  return found;
}

const call = (client, name, args) => callTool(client, name, args, requestOptions);
const locked = async (client) => (await call(client, 'get_state', { app_id: 'door', path: 'locked' })).answer.value;

// The calls the fake reader got, one line each.
const readerCalls = (log, method) => (existsSync(log) ? readFileSync(log, 'utf8') : '')
  .split('\n').filter((line) => line.split(' ')[1] === method);

// The reader's status as it sends it once touched.
function touch(status) {
  run('gdbus', ['call', '--system', '--dest', 'net.reactivated.Fprint', '--object-path', device, '--method',
    'org.freedesktop.DBus.Mock.EmitSignal', 'net.reactivated.Fprint.Device', 'VerifyStatus', 'sb',
    `[<'${status}'>, <true>]`]);
}

// The window titled Merrowby that isn't one of `besides`, once one shows.
const newPanel = (besides = []) => until('a panel', () => windowsNamed('Merrowby').find((w) => !besides.includes(w)));

// The agent's own question ("… wants to run …"), which leaves the keyboard where it is: clicked
// into, then Return presses its Run.
async function allowTheAgent() {
  const question = await newPanel();
  await sleep(300);
  run('xdotool', ['windowactivate', '--sync', String(question)]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  await until('the agent\'s question to close', () => !windowsNamed('Merrowby').includes(question));
}

// The owner panel once it is up and has the keyboard.
async function ownerPanel() {
  const panel = await newPanel();
  await until('the owner panel to take the keyboard', () => activeWindow() === panel);
  return panel;
}

async function scenario(client, options, root, log, shot) {
  // The reader doesn't know the finger: the password, wrong once, then right.
  let asking = call(client, 'run_action', { app_id: 'door', action: 'unlock' });
  await allowTheAgent();
  let panel = await ownerPanel();
  await until('the panel to wait for the finger', () => readerCalls(log, 'VerifyStart').length === 1);
  await until('the finger prompt', () => phraseIn(panel, 'fingerprint reader', shot('owner-check-finger.png')));
  touch('verify-no-match');
  await until('the password prompt', () => phraseIn(panel, 'Type your password', shot('owner-check-password.png')));
  assert.equal(readerCalls(log, 'Release').length, 1, 'the reader was let go');
  run('xdotool', ['type', '--delay', '40', 'not it']);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  await until('the wrong password said', () => phraseIn(panel, "isn't right", shot('owner-check-wrong.png')), 30_000);
  run('xdotool', ['type', '--delay', '40', password]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  let answer = await asking;
  assert.equal(answer.isError, false);
  assert.equal(answer.answer.ok, true, JSON.stringify(answer.answer));
  assert.equal(await locked(client), false, 'the door opened');
  console.log('password: the reader didn\'t know the finger, a wrong password, then the right one, and it ran');

  // The finger confirms.
  assert.equal((await call(client, 'run_action', { app_id: 'door', action: 'lock' })).answer.ok, true);
  asking = call(client, 'run_action', { app_id: 'door', action: 'unlock' });
  await allowTheAgent();
  panel = await ownerPanel();
  await until('the panel to wait for the finger', () => readerCalls(log, 'VerifyStart').length === 2);
  touch('verify-match');
  answer = await asking;
  assert.equal(answer.answer.ok, true, JSON.stringify(answer.answer));
  assert.equal(await locked(client), false);
  console.log('finger: a match, and it ran');

  // Escape: not confirmed, nothing ran.
  assert.equal((await call(client, 'run_action', { app_id: 'door', action: 'lock' })).answer.ok, true);
  asking = call(client, 'run_action', { app_id: 'door', action: 'unlock' });
  await allowTheAgent();
  panel = await ownerPanel();
  await until('the panel to wait for the finger', () => readerCalls(log, 'VerifyStart').length === 3);
  run('xdotool', ['key', '--clearmodifiers', 'Escape']);
  answer = await asking;
  assert.deepEqual(answer.answer, { ok: false, error: 'Not confirmed: the fingerprint or password check was cancelled' });
  assert.equal(await locked(client), true, 'the door stayed locked');
  await until('the reader let go', () => readerCalls(log, 'Release').length === 3);
  console.log('cancelled: not confirmed, the door stayed locked');

  // The runs' own answers in the activity log, after each of the agent's.
  const confirms = readdirSync(join(root, 'events'))
    .flatMap((file) => readFileSync(join(root, 'events', file), 'utf8').split('\n'))
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((event) => event.type === 'action.confirm' && event.data.auth === 'biometric');
  assert.deepEqual(confirms.map((event) => [event.name, event.data.answer]),
    [['unlock', 'run'], ['unlock', 'run'], ['unlock', 'declined']]);
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'fprintd', 'pam-wrapper', 'pam-services'],
    { display: 'watch-session.sh --windows' });
  const { home, root, port, token, environment } = await desktopHome('merrowby-owner-check-');
  plant(root);
  if (options.shots) mkdirSync(options.shots, { recursive: true });
  const shot = (name) => join(options.shots ?? home, name);
  // pam_matrix's one user: the one the program runs as.
  const users = join(home, 'passdb');
  writeFileSync(users, `${run('id', ['-un']).trim()}:${password}:merrowby\n`);
  const log = join(home, 'fprintd.log');

  let reader;
  let child;
  let client;
  let said = '';
  try {
    reader = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--system', '--template', options.fprintd, '-l', log],
      { stdio: ['ignore', 'ignore', 'inherit'] });
    await until('the fake fprintd', () => /net\.reactivated\.Fprint/.test(run('dbus-send', ['--system',
      '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames'])));
    child = spawn(options.merrowby, [], {
      env: {
        ...environment, LD_PRELOAD: options['pam-wrapper'], PAM_WRAPPER: '1',
        PAM_WRAPPER_SERVICE_DIR: options['pam-services'], PAM_MATRIX_PASSWD: users,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    for (const stream of [child.stdout, child.stderr]) {
      stream.on('data', (chunk) => {
        said += chunk;
        process.stderr.write(chunk);
      });
    }
    await waitForEndpoint(port, child);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectHTTP(client, port, token, requestOptions);
    await until('the app to run', async () => {
      const listed = (await call(client, 'list_apps', {})).answer.apps;
      return listed.length === 1 && listed[0].status === 'running';
    });
    await scenario(client, options, root, log, shot);

    // Nothing the program wrote or said holds the password.
    assert.ok(!said.includes(password), 'the program said the password');
    for (const [path, text] of filesUnder(home))
      if (!path.endsWith('passdb')) assert.ok(!text.includes(password), `${path} holds the password`);
    console.log('the password is in no log, event or file of the program');
    console.log('owner-check: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (client) await client.close().catch(() => {});
    if (child) await stopProcess(child.pid);
    if (reader) await stopProcess(reader.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

runClient(main);
