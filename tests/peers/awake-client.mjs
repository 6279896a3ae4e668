// Keep-awake through the real program on a desktop without logind, as its user and an agent meet
// it: a step that keeps only the machine awake can't be held there, and each press of its card's
// button, like each run_action, answers the same sentence; a step that keeps the display on too is
// held by the X server's screen saver, suspended while the program holds it and no longer once
// the program is killed. At the next start a saved session that can't be held again is dropped
// ("awake.dropped", "not allowed") and no longer saved, never told as resumed, while the display's
// is taken up again ("awake.resumed"). On a desktop with a screen saver of its own, the display's
// hold is that screen saver's inhibition instead, which ends too when the program is killed.
//
//   node awake-client.mjs --merrowby <program> --watcher <sni-watcher.py> --saver <x11_saver.py>
//        --screensaver <screensaver_inhibit.py> [--shots <folder>]
//
// Runs inside tests/scripts/watch-session.sh --windows (Xvfb, openbox, a private bus standing in
// for the system bus, with no logind on it) around tests/scripts/keyring-session.sh, whose bus
// carries the keyring that gives the program its integrity key and the tray watcher.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { callTool, connectHTTP, parseArguments, stopProcess, waitForEndpoint } from './peer-process.mjs';
import {
  dbusCall, desktopHome, geometry, locateButton, phraseIn, run, runClient, settled, startWatcher, trayItem, until,
  windowsOf,
} from './desktop.mjs';

const unavailable = "Keeping the device awake isn't available here";

const app = (id, name, request) => ({
  schema: 'merrowby/v0',
  app: id,
  name,
  permissions: ['power.control'],
  state: { pressed: { type: 'number', default: 0 } },
  actions: { stay: { steps: [{ 'awake.start': request }, { increment: { pressed: 1 } }] } },
  views: { menubar: { label: '{$pressed}', icon: 'cup.and.saucer' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Pressed: {$pressed}' }, { button: 'Stay', on: 'stay' }] } }],
});
// Keeps only the machine awake, which takes logind; and keeps the display on too.
const nap = app('nap', 'Nap', {});
const screen = app('screen', 'Screen', { display: true, minutes: 30 });

function install(root, document) {
  const folder = join(root, 'apps', document.app);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'app.json'), JSON.stringify(document));
  writeFileSync(join(folder, 'grants.json'),
    JSON.stringify({ granted: document.permissions, approved_at: 1, via: 'user' }));
}

// The activity log's records, oldest first.
function events(root) {
  const folder = join(root, 'events');
  if (!existsSync(folder)) return [];
  return readdirSync(folder).sort()
    .flatMap((file) => readFileSync(join(folder, file), 'utf8').split('\n'))
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}
const awakeEvents = (root) => events(root).filter((event) => event.type.startsWith('awake.'))
  .map((event) => [event.type, event.app, event.name ?? null, event.via]);
const results = (root, id) => events(root).filter((event) => event.app === id && event.type === 'action.result');

function sessions(root) {
  const file = join(root, 'awake.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')).sessions : [];
}

// What the X server's screen saver does now: "suspended" or "running".
const saver = (script) => run('/usr/bin/python3', [script]).trim();

// Starts the program (kept in `running.child`, which the run stops however it ends) and connects
// an agent to it.
async function start({ options, environment, port, token, running }) {
  const child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
  running.child = child;
  await waitForEndpoint(port, child);
  const client = new Client({ name: 'awake-client', version: '1.0.0' });
  await connectHTTP(client, port, token);
  return { child, client };
}

async function scenario(context) {
  const { options, root, watcher, shots, running } = context;
  const shot = (name) => join(shots, name);
  assert.equal(saver(options.saver), 'running', 'the screen saver comes on by itself before anything holds it');

  let { child, client } = await start(context);

  // The person presses the machine's keep-awake button twice: both presses say the same.
  const item = await until('the nap app\'s tray item', () => trayItem(watcher, 'merrowby-nap'));
  dbusCall(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', 'int32:300', 'int32:10');
  const card = await until('the card', () => windowsOf(child.pid)[0]);
  const frame = geometry(card);
  const button = locateButton(await settled(card));
  for (let press = 1; press <= 2; ++press) {
    run('xdotool', ['mousemove', '--sync', String(frame.x + button.x), String(frame.y + button.y)]);
    run('xdotool', ['click', '1']);
    await until(`the result of press ${press}`, () => results(root, 'nap').length === press);
    // Away from the button, so its tooltip doesn't cover the card's answer.
    run('xdotool', ['mousemove', '--sync', String(frame.x + frame.width - 5), String(frame.y + 5)]);
    await until(`the card's answer to press ${press}`,
      () => phraseIn(card, unavailable, shot(`awake-press-${press}.png`)), 15_000, 300);
  }
  assert.deepEqual(results(root, 'nap').map((event) => event.data),
    [{ ok: false, error: unavailable }, { ok: false, error: unavailable }]);
  console.log('both presses of the machine\'s keep-awake said that it isn\'t available here');

  // The agent's runs answer alike; the display's keep-awake holds, through the X server's saver.
  for (let i = 0; i < 2; ++i) {
    const answer = (await callTool(client, 'run_action', { app_id: 'nap', action: 'stay' })).answer;
    assert.deepEqual(answer, { ok: false, error: unavailable }, JSON.stringify(answer));
  }
  const held = (await callTool(client, 'run_action', { app_id: 'screen', action: 'stay' })).answer;
  assert.equal(held.ok, true, JSON.stringify(held));
  assert.equal(saver(options.saver), 'suspended', 'the display is kept awake');
  assert.deepEqual(sessions(root).map((session) => [session.app, session.display]), [['screen', true]]);
  console.log('run_action answered the same twice; the display\'s keep-awake suspended the screen saver');

  // Killed, the program leaves nothing switched off; its session stays saved.
  await client.close().catch(() => {});
  child.kill('SIGKILL');
  await until('the program to end', () => child.exitCode !== null || child.signalCode !== null);
  assert.equal(saver(options.saver), 'running', 'the screen saver comes on again once the program is gone');
  console.log('killed, the program left the screen saver running');

  // A session an earlier run saved on a machine that had logind, with half an hour left: at the
  // next start it can't be held, so it is dropped at once, and the display's comes back.
  const until30 = Math.floor(Date.now() / 1000) + 1800;
  const saved = sessions(root);
  writeFileSync(join(root, 'awake.json'), JSON.stringify({
    version: 1, sessions: [{ app: 'nap', display: false, name: 'Nap', until: until30 }, ...saved],
  }));
  ({ child, client } = await start(context));
  const told = await until('the saved sessions to be told', () => {
    const now = awakeEvents(root);
    return now.length === 2 ? now : null;
  });
  assert.deepEqual(told.sort(), [['awake.dropped', 'nap', 'not allowed', 'launch'],
    ['awake.resumed', 'screen', null, 'launch']]);
  assert.deepEqual(sessions(root).map((session) => session.app), ['screen']);
  assert.equal(saver(options.saver), 'suspended', 'the display\'s session is held again');
  run('import', ['-window', 'root', shot('awake-restarted.png')]);
  console.log('at the next start the session that can\'t be held was dropped as not allowed; the display\'s resumed');

  // A quit lets the hold go and keeps the session for the next start.
  await client.close().catch(() => {});
  await stopProcess(child.pid);
  assert.equal(saver(options.saver), 'running');
  assert.deepEqual(sessions(root).map((session) => session.app), ['screen']);
  console.log('a quit let the hold go and kept its session');

  // On a desktop with a screen saver of its own, that is asked instead, and it too lets go once
  // the program is killed.
  await startScreenSaver(options.screensaver, running);
  ({ child, client } = await start(context));
  await until('the desktop\'s inhibition', () => inhibitions().length > 0);
  assert.deepEqual(inhibitions(), [['Merrowby', 'Merrowby: Screen']]);
  assert.equal(saver(options.saver), 'running', 'the X server\'s saver is left to the desktop');
  await client.close().catch(() => {});
  child.kill('SIGKILL');
  await until('the desktop to let go', () => inhibitions().length === 0);
  console.log('with the desktop\'s screen saver, the program asked it to inhibit, and a kill ended that');
}

// A desktop's screen saver on the session bus (tests/scripts/screensaver_inhibit.py), kept in
// `running.screenSaver` and waited for until it owns its name.
async function startScreenSaver(script, running) {
  const desktop = spawn('/usr/bin/python3', [script], { stdio: ['ignore', 'pipe', 'inherit'] });
  running.screenSaver = desktop;
  let said = '';
  desktop.stdout.on('data', (chunk) => { said += chunk; });
  await until('the desktop\'s screen saver', () => said.includes('ready\n'));
}

// The inhibitions the desktop's screen saver keeps, as [application, reason].
function inhibitions() {
  const said = dbusCall('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver',
    'org.merrowby.TestScreenSaver.ListInhibitors');
  return [...said.matchAll(/string "([^"]*)"\s+string "([^"]*)"/g)].map((found) => [found[1], found[2]]);
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'watcher', 'saver', 'screensaver'],
    { display: 'watch-session.sh --windows', bus: true });
  const { home, root, port, token, environment } = await desktopHome('merrowby-awake-');
  const shots = options.shots ?? join(home, 'shots');
  mkdirSync(shots, { recursive: true });
  install(root, nap);
  install(root, screen);
  const watcher = startWatcher(options.watcher);
  const running = {};
  try {
    await watcher.ready;
    await scenario({ options, environment, root, port, token, watcher, shots, running });
    console.log('awake: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (running.child) await stopProcess(running.child.pid);
    if (running.screenSaver) await stopProcess(running.screenSaver.pid);
    await stopProcess(watcher.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

runClient(main);
