// A tea timer end to end, as an agent and its user meet it: the official MCP TypeScript SDK
// client installs the app through the merrowby-mcp bridge, the user allows it on the real
// approval sheet, opens its card from the app's own tray item and presses its button with the
// mouse; the button's action fetches the tea from a loopback HTTP server of the test's own into
// state and posts a notice, which python3-dbusmock's notification server on the session bus
// receives and the test reads back from it; get_state reads the fetched state.
//
//   node tea-timer-client.mjs --merrowby <program> --bridge <merrowby-mcp> --watcher <sni-watcher.py>
//        [--shots <folder>]
//
// Runs inside tests/scripts/watch-session.sh --windows (Xvfb, openbox) around
// tests/scripts/keyring-session.sh, whose private bus carries the keyring that gives the program
// its integrity key, the tray watcher and the notification server. With --shots, screenshots
// of the sheet and of the card before and after the press go there.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

import { callTool, connectBridge, parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import {
  dbusCall, desktopHome, geometry, locateButton, picture, rows, run, runClient, settled, startWatcher, trayItem,
  until, windowsNamed, windowsOf,
} from './desktop.mjs';

// Calls that wait for the user may take up to ten minutes; the SDK's default is one.
const requestOptions = { timeout: 700_000 };

// What the tea server hands out: a name that carries markup and an ampersand, which the notice
// must show as written.
const tea = { name: 'Assam & <b>Gold</b>', minutes: 4 };

// The app: a button whose action fetches the tea, keeps it in state and says it is steeping.
const teaTimer = (teaURL) => ({
  schema: 'merrowby/v0',
  app: 'tea',
  name: 'Tea Timer',
  description: 'Fetches the tea of the day and says when it is steeping',
  permissions: ['notify', 'net:127.0.0.1'],
  state: {
    tea: { type: 'text', default: 'none yet' },
    minutes: { type: 'number', default: 0 },
    brews: { type: 'number', default: 0 },
  },
  actions: {
    brew: {
      steps: [
        { fetch: teaURL, as: 'got' },
        { set: { tea: '$got.name', minutes: '$got.minutes' } },
        { increment: { brews: 1 } },
        { notify: { title: 'Tea is steeping', body: '{$got.name}: {$got.minutes} minutes' } },
      ],
    },
  },
  views: { menubar: { label: '{$brews} brewed', icon: 'timer' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Tea: {$tea}' }, { button: 'Brew', on: 'brew' }] } }],
});

// A loopback HTTP server that answers the tea as JSON and keeps the requests it got.
async function startTeaServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push({ method: request.method, url: request.url });
    if (request.url !== '/tea.json') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(tea));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.requests = requests;
  server.url = `http://127.0.0.1:${server.address().port}/tea.json`;
  return server;
}

function owned(name) {
  try {
    return /boolean true/.test(dbusCall('org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner', `string:${name}`));
  } catch {
    return false;
  }
}

// python3-dbusmock's notification server on the session bus, every call it gets in `log`.
async function startNotificationServer(log) {
  const server = spawn('/usr/bin/python3',
    ['-m', 'dbusmock', '--session', '--template', 'notification_daemon', '-l', log],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  await until('the notification server', () => owned('org.freedesktop.Notifications'), 10_000);
  return server;
}

// The Notify calls the server got, one line each.
function notices(log) {
  let text = '';
  try {
    text = readFileSync(log, 'utf8');
  } catch {
    return [];
  }
  return text.split('\n').filter((line) => / Notify /.test(line));
}

// The activity log's records, oldest first.
function events(root) {
  const folder = join(root, 'events');
  return readdirSync(folder).sort()
    .flatMap((file) => readFileSync(join(folder, file), 'utf8').split('\n'))
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

const call = (client, name, args) => callTool(client, name, args, requestOptions);

async function scenario({ client, root, watcher, pid, teaServer, noticeLog, shots }) {
  const shot = (name) => join(shots, name);

  // The agent installs the app; the user allows it on the sheet with Return.
  const installing = call(client, 'create_app', { app: teaTimer(teaServer.url) });
  installing.catch(() => {});
  const [sheet] = await until('the sheet "Add Tea Timer?"', () => {
    const found = windowsNamed('Add Tea Timer?');
    return found.length ? found : null;
  });
  await sleep(1500); // a sheet ignores keys for its first second
  run('import', ['-window', 'root', shot('tea-timer-sheet.png')]);
  run('xdotool', ['windowactivate', '--sync', String(sheet)]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  const installed = await installing;
  assert.equal(installed.isError, false, JSON.stringify(installed.answer));
  assert.equal(installed.answer.status, 'installed', JSON.stringify(installed.answer));
  assert.equal(installed.answer.app_id, 'tea');
  const granted = await call(client, 'get_app', { app_id: 'tea' });
  assert.deepEqual([...granted.answer.permissions].sort(), ['net:127.0.0.1', 'notify'], JSON.stringify(granted.answer));
  assert.deepEqual(teaServer.requests, [], 'nothing was fetched before the press');
  assert.deepEqual(notices(noticeLog), [], 'and nothing was shown');
  console.log('create_app through the bridge: allowed on the sheet and installed');

  // The app's own tray item opens its card.
  const item = await until('the app\'s tray item', () => trayItem(watcher, 'merrowby-tea'));
  await until('the sheet to close', () => windowsOf(pid).length === 0, 5_000);
  dbusCall(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', 'int32:300', 'int32:10');
  const card = await until('the card', () => windowsOf(pid)[0]);
  const before = await settled(card);
  run('import', ['-window', 'root', shot('tea-timer-card.png')]);

  // The button, pressed where it is drawn.
  const frame = geometry(card);
  const button = locateButton(before);
  run('xdotool', ['mousemove', '--sync', String(frame.x + button.x), String(frame.y + button.y)]);
  run('xdotool', ['click', '1']);

  // The notice, as the notification server got it: the program's name and its own icon (the
  // icon theme's name when the program is installed, else the icon file of the source tree it
  // runs from), the step's title, the fetched name as plain text with its markup escaped, and
  // the program's desktop entry.
  const [shown] = await until('the notice on the notification server', () => {
    const got = notices(noticeLog);
    return got.length ? got : null;
  });
  assert.match(shown, /"Merrowby" 0 "(merrowby|file:\/\/\/[^"]*\/merrowby\.svg)" "Tea is steeping" "Assam &amp; &lt;b&gt;Gold&lt;\/b&gt;: 4 minutes"/, shown);
  assert.match(shown, /"desktop-entry": "merrowby"/, shown);
  assert.deepEqual(teaServer.requests, [{ method: 'GET', url: '/tea.json' }]);
  console.log('the press fetched the tea and the notification server showed the notice');

  // The fetched state, read back by the agent, and the card redrawn with it.
  const state = await until('the state', async () => {
    const value = (await call(client, 'get_state', { app_id: 'tea' })).answer.value;
    return value?.brews === 1 ? value : null;
  });
  assert.deepEqual(state, { tea: tea.name, minutes: 4, brews: 1 });
  // Above the button: the header's status label and the line that shows the tea.
  await until('the card to redraw', () => {
    const now = picture(card);
    return now.width !== before.width || now.height !== before.height
      || !rows(now, 0, button.top).equals(rows(before, 0, button.top));
  });
  await sleep(300);
  run('import', ['-window', 'root', shot('tea-timer-pressed.png')]);
  assert.equal(notices(noticeLog).length, 1, 'one press, one notice');

  // The activity log: the run was the user's, from the card, and it ended well.
  const runs = events(root).filter((event) => event.app === 'tea' && event.type.startsWith('action.'));
  assert.deepEqual(runs.map((event) => [event.type, event.name, event.via]),
    [['action.request', 'brew', 'user'], ['action.result', 'brew', 'user']], JSON.stringify(runs));
  assert.deepEqual(runs[1].data, { ok: true });
  console.log('get_state read the fetched tea, and the card redrew');
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'bridge', 'watcher'],
    { display: 'watch-session.sh --windows', bus: true });
  const { home, root, port, token, environment } = await desktopHome('merrowby-tea-');
  const shots = options.shots ?? join(home, 'shots');
  mkdirSync(shots, { recursive: true });
  const noticeLog = join(home, 'notices.log');

  let child;
  let client;
  let notifications;
  const teaServer = await startTeaServer();
  const watcher = startWatcher(options.watcher);
  try {
    await watcher.ready;
    notifications = await startNotificationServer(noticeLog);
    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, child);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectBridge(client, options.bridge, environment, requestOptions);
    await scenario({ client, root, watcher, pid: child.pid, teaServer, noticeLog, shots });
    console.log('tea-timer: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (client) await client.close().catch(() => {});
    if (child) await stopProcess(child.pid);
    if (notifications) await stopProcess(notifications.pid);
    await stopProcess(watcher.pid);
    teaServer.close();
    rmSync(home, { recursive: true, force: true });
  }
}

runClient(main);
