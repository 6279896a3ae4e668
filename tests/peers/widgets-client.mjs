// The desktop widgets end to end: the real program over a store of one approved app and the real
// widget host, sharing one data folder and one private session bus on Xvfb with openbox. The
// program writes the app's snapshot and index for the owner only; the host's window lies below
// the others, on every workspace and out of the task bar and pager, and stays below whichever
// window was raised last, the widget itself too, and when its states are taken from it; the
// card, taller than the widget, shows from its top; an agent's set_state reaches the widget
// through the snapshot and the reload signal; the desktop's colour scheme turning dark (the
// portal's org.freedesktop.appearance) turns the widget dark; a torn snapshot and an app no
// longer listed show their sentences instead of a card, and the host keeps running.
//
// Usage: node widgets-client.mjs --merrowby PATH --widgets PATH --portal PORTAL_TEMPLATE [--shots DIR]
// (inside watch-session.sh --windows and keyring-session.sh session, as the CTest entry runs it)

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { callTool, connectHTTP, isAlive, parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import {
  desktopHome, geometry, phraseIn, picture, run, runClient, settled, stacking, until, windowsNamed,
} from './desktop.mjs';

const requestOptions = { timeout: 60_000 };

const counterApp = {
  schema: 'merrowby/v0',
  app: 'counter',
  name: 'Counter',
  description: 'Counts what the agent adds',
  permissions: [],
  state: { count: { type: 'number', default: 0 }, note: { type: 'text', default: '' } },
  actions: { add: { steps: [{ increment: { count: 1 } }] } },
  // Taller than the widget: its top shows, its last lines are cut.
  cards: [{ id: 'main', layout: { column: [
    { text: 'Tally', size: 'l', emphasis: 'strong' },
    { field: 'Note', bind: '$note' },
    { text: 'Count: {$count}', size: 'l' },
    { text: 'From the program' },
    ...['Mornings', 'Evenings', 'Weekends', 'Holidays', 'Visits', 'Calls', 'Letters', 'Walks'].map((text) => ({ text })),
  ] } }],
};

function plant(root) {
  const folder = join(root, 'apps', counterApp.app);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'app.json'), JSON.stringify(counterApp));
  writeFileSync(join(folder, 'grants.json'), JSON.stringify({ granted: [], approved_at: 1, via: 'user' }));
}

const modeOf = (path) => statSync(path).mode & 0o777;
const reloadSignal = () =>
  run('dbus-send', ['--session', '--type=signal', '/com/merrowby/Widgets', 'com.merrowby.Widgets.ReloadTimelines',
                    'string:card']);

// Until the window's picture differs from `before` and holds still.
async function redrawn(window, before, what, ms = 15_000) {
  await until(what, () => {
    const now = picture(window);
    return now.width !== before.width || !now.pixels.equals(before.pixels);
  }, ms);
  return settled(window);
}

const call = (client, name, args) => callTool(client, name, args, requestOptions);

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'widgets', 'portal'], {
    hints: { portal: '(tests/scripts/portal_settings.py)' },
    display: 'watch-session.sh --windows',
  });
  const { home, root, port, token, environment } = await desktopHome('merrowby-widgets-');
  plant(root);
  const shots = options.shots;
  if (shots) mkdirSync(shots, { recursive: true });
  const shot = (window, name) => {
    if (shots) run('import', ['-window', String(window), join(shots, name)]);
  };
  const configFolder = join(home, 'config', 'Merrowby');
  mkdirSync(configFolder, { recursive: true });
  writeFileSync(join(configFolder, 'widgets.json'),
    JSON.stringify({ widgets: [{ family: 'small', card: { id: 'counter', name: 'Counter' }, x: 40, y: 40 }] }));
  const group = join(root, 'group');
  const folder = join(group, 'widgets');
  const snapshotFile = join(folder, 'counter.json');
  const snapshot = () => {
    try {
      return JSON.parse(readFileSync(snapshotFile, 'utf8'));
    } catch {
      return null;
    }
  };

  let program;
  let host;
  let client;
  let portal;
  let other;
  try {
    program = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, program);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectHTTP(client, port, token, requestOptions);
    await until('the app to run', async () => {
      const listed = (await call(client, 'list_apps', {})).answer.apps;
      return listed.length === 1 && listed[0].status === 'running';
    });

    // The program's files: the owner's alone.
    await until('the snapshot', () => snapshot());
    assert.equal(snapshot().app, 'counter');
    assert.equal(snapshot().roots.count, 0);
    assert.deepEqual(JSON.parse(readFileSync(join(folder, 'index.json'), 'utf8')), [{ id: 'counter', name: 'Counter' }]);
    assert.deepEqual([group, folder].map(modeOf), [0o700, 0o700]);
    assert.deepEqual([snapshotFile, join(folder, 'index.json')].map(modeOf), [0o600, 0o600]);
    console.log('files: the snapshot and the index, folders 0700, files 0600');

    // The desktop's colour scheme, as the portal tells it: light to start with.
    portal = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', options.portal, '-p',
      JSON.stringify({ settings: { 'org.freedesktop.appearance': { 'color-scheme': 2 } } })],
    { env: environment, stdio: ['ignore', 'ignore', 'inherit'] });
    await until('the portal', () => /org\.freedesktop\.portal\.Desktop/.test(run('dbus-send', ['--session',
      '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames'],
    'utf8', environment)));

    // A window of another program, there before the widget.
    other = spawn('xlogo', ['-geometry', '400x300+20+20'], { env: environment, stdio: 'ignore' });
    const logo = await until('the other window', () => windowsNamed('xlogo')[0]);

    // The widget: below, on every workspace, out of the task bar and pager.
    host = spawn(options.widgets, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    const window = await until('the widget', () => windowsNamed('Card')[0]);
    const states = await until('the widget\'s states', () => {
      const line = run('xprop', ['-id', String(window), '_NET_WM_STATE']);
      return /BELOW/.test(line) && /SKIP_TASKBAR/.test(line) && /SKIP_PAGER/.test(line) ? line : null;
    });
    const supported = run('xprop', ['-root', '_NET_SUPPORTED']);
    if (/_NET_WM_STATE_STICKY/.test(supported)) assert.match(states, /STICKY/);
    assert.match(run('xprop', ['-id', String(window), '_NET_WM_DESKTOP']), /= 4294967295/);
    const size = run('xwininfo', ['-id', String(window)]);
    assert.match(size, /Width: 170/);
    assert.match(size, /Height: 170/);
    console.log('window: below, on every desktop, skips the task bar and pager, 170 by 170');

    // Below every normal window, whichever was raised last, the widget itself too; states taken
    // from it (as a pager or a window menu may) are asked for again.
    const onDesktop = (line) => /BELOW/.test(line) && /SKIP_TASKBAR/.test(line) && /SKIP_PAGER/.test(line);
    const below = () => {
      const order = stacking();
      return order.includes(window) && order.indexOf(window) < order.indexOf(logo)
        && onDesktop(run('xprop', ['-id', String(window), '_NET_WM_STATE']));
    };
    await until('the widget under the other window', below);
    const raises = [
      ['the other window activated', ['xdotool', 'windowactivate', String(logo)]],
      ['the widget raised', ['xdotool', 'windowraise', String(window)]],
      ['the widget activated', ['xdotool', 'windowactivate', String(window)]],
      ['the widget clicked', ['xdotool', 'mousemove', '--window', String(window), '150', '160', 'click', '1']],
      ['its below state taken away', ['wmctrl', '-i', '-r', String(window), '-b', 'remove,below']],
      ['its task bar state taken away', ['wmctrl', '-i', '-r', String(window), '-b', 'remove,skip_taskbar']],
    ];
    for (const [what, [tool, ...args]] of raises) {
      try {
        run(tool, args);
      } catch {
        // xdotool answers 1 when the window manager won't give a widget the keyboard
      }
      await sleep(300);
      await until(`the widget under the other window after ${what}`, below);
    }
    other.kill();
    await until('the other window to close', () => !windowsNamed('xlogo').includes(logo));
    console.log('stacking: the widget stays under the window raised last and keeps its states');

    // The card is taller than the widget: it shows from its top, the title first.
    let now = await settled(window);
    shot(window, 'widget-start.png');
    const top = geometry(window).y;
    const title = phraseIn(window, 'Tally', join(shots ?? home, 'widget-title.png'));
    assert.ok(title, 'the card\'s title shows in the widget');
    assert.ok(title.top - top < 40, `the card's title sits at the widget's top, not ${title.top - top} px down`);
    console.log('card: a card taller than the widget shows from its top');

    // A change by the agent: the snapshot follows within the coalescing, and the widget at the
    // next reload, which comes at most a minute after the last (the one at the program's start).
    assert.deepEqual(await call(client, 'set_state', { app_id: 'counter', path: 'count', value: 41 }),
      { isError: false, answer: { ok: true } });
    await until('the snapshot of count 41', () => snapshot()?.roots.count === 41);
    now = await redrawn(window, now, 'the widget to show 41', 75_000);
    shot(window, 'widget-live.png');
    const live = now;
    console.log('live: set_state reached the widget through the snapshot and the reload signal');

    // The desktop turns dark: so does the widget, on the window colour of a dark desktop; and
    // light again.
    const corner = (image) => image.pixels.subarray((image.width * image.height - 1) * 3, image.width * image.height * 3);
    const scheme = (value) => run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.portal.Desktop',
      '/org/freedesktop/portal/desktop', 'org.freedesktop.DBus.Mock.Change', 'string:org.freedesktop.appearance',
      'string:color-scheme', `variant:uint32:${value}`], 'utf8', environment);
    assert.ok(Math.max(...corner(now)) > 200, `a light widget on a light desktop, not ${[...corner(now)]}`);
    scheme(1);
    now = await redrawn(window, now, 'the widget to turn dark');
    shot(window, 'widget-dark.png');
    assert.ok(Math.max(...corner(now)) < 60, `a dark widget on a dark desktop, not ${[...corner(now)]}`);
    scheme(2);
    now = await redrawn(window, now, 'the widget to turn light again');
    assert.ok(now.pixels.equals(live.pixels), 'the same light card as before');
    console.log('look: the widget follows the desktop\'s colour scheme');

    // A torn snapshot: the sentence instead of the card, and the host goes on.
    const kept = readFileSync(snapshotFile);
    writeFileSync(snapshotFile, kept.subarray(0, kept.length >> 1));
    reloadSignal();
    now = await redrawn(window, now, 'the widget to drop the torn snapshot');
    shot(window, 'widget-torn.png');
    assert.ok(isAlive(host.pid), 'the widget host still runs');

    // The whole snapshot back: the card again, as it was.
    writeFileSync(snapshotFile, kept);
    reloadSignal();
    now = await redrawn(window, now, 'the widget to show the card again');
    assert.ok(now.pixels.equals(live.pixels), 'the same card as before');

    // An app the index no longer lists: its own sentence, though its file is still there.
    copyFileSync(join(folder, 'index.json'), join(home, 'index.json'));
    writeFileSync(join(folder, 'index.json'), '[]');
    reloadSignal();
    now = await redrawn(window, now, 'the widget to say the card was removed');
    shot(window, 'widget-removed.png');
    assert.ok(isAlive(host.pid), 'the widget host still runs');
    console.log('bad input: a torn snapshot and a card no longer listed drew their sentences');

    console.log('widgets: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (client) await client.close().catch(() => {});
    if (host) await stopProcess(host.pid);
    if (program) await stopProcess(program.pid);
    if (other && other.exitCode === null) other.kill();
    if (portal) await stopProcess(portal.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

runClient(main);
