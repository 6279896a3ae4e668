// An app's question end to end: the official MCP TypeScript SDK client installs an app through
// the merrowby-mcp bridge, the user allows it on the real approval sheet, opens its card from
// the app's tray item and presses its button; the button's ask step opens the question panel,
// named for the app, where the user types an answer and presses OK, and get_state reads the
// answer back. A second press is cancelled with Escape and changes nothing. Then the button is
// pressed with Return held down, from the tray's popover and from the app's pop-out, for a typed
// question and for a choice: the key keeps repeating into the panel, which comes to the front
// with the keyboard and stays open, unanswered, with nothing written, until a new press of a key
// answers it. Neither the question nor the answer reaches the activity log or the program's
// output.
//
//   node ask-client.mjs --merrowby <program> --bridge <merrowby-mcp> --watcher <sni-watcher.py>
//        [--shots <folder>]
//
// Runs inside tests/scripts/watch-session.sh --windows (Xvfb, openbox) around
// tests/scripts/keyring-session.sh, whose private bus carries the keyring that gives the program
// its integrity key and the tray watcher. With --shots, screenshots of the panel go there.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { callTool, connectBridge, parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import {
  dbusCall, desktopHome, geometry, locateButton, picture, pressTrayMenuEntry, run, runClient, settled, startWatcher,
  trayItem, until, windowsNamed, windowsOf,
} from './desktop.mjs';

const requestOptions = { timeout: 700_000 };

// Words that may appear on screen but never in the log or the program's output.
const prompt = 'Name the secret pot';
const typed = 'Kestrel blend';

const jotter = {
  schema: 'merrowby/v0',
  app: 'jotter',
  name: 'Jotter',
  description: 'Keeps the name you give the pot',
  permissions: [],
  state: {
    pot: { type: 'text', default: 'unnamed' },
    size: { type: 'text', default: 'none' },
    choosing: { type: 'bool', default: false },
  },
  actions: {
    rename: {
      steps: [
        { ask: { title: 'Rename the pot', message: prompt, default: '$pot' }, as: 'name' },
        { set: { pot: '$name' } },
      ],
    },
    // Return presses it; it asks for a name, or, while the agent has set `choosing`, a size.
    pick: {
      steps: [{
        if: '$choosing',
        then: [{ ask: { title: 'Which pot?', choices: ['Small', 'Large'] }, as: 'sized' }, { set: { size: '$sized' } }],
        else: [{ ask: { title: 'Name the pot', default: '$pot' }, as: 'named' }, { set: { pot: '$named' } }],
      }],
    },
  },
  views: { menubar: { label: 'Jotter', icon: 'pencil' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Pot: {$pot}' }, { button: 'Pick', on: 'pick', keys: 'return' },
    { button: 'Rename', on: 'rename' }] } }],
};

// How long a held key stays down: past the X server's auto-repeat delay (660 ms), so that its
// repeats reach whatever window has the keyboard by then.
const holdMs = 1500;

// The activity log's records, oldest first, and its text.
function logText(root) {
  const folder = join(root, 'events');
  return readdirSync(folder).sort().map((file) => readFileSync(join(folder, file), 'utf8')).join('');
}
const events = (root) => logText(root).split('\n').filter(Boolean).map((line) => JSON.parse(line));

const call = (client, name, args) => callTool(client, name, args, requestOptions);

// The field of the question panel: the lowest block of rows drawn across nearly the whole
// panel (the buttons below it sit to the right), its middle in screen coordinates.
function fieldOf(panel) {
  const image = picture(panel);
  const { width, height, pixels } = image;
  const at = (x, y) => pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3);
  // The panel's own one-point edge is left out.
  const background = at(width - 6, height - 6);
  const span = (y) => {
    let left = -1;
    let right = -1;
    for (let x = 4; x < width - 4; ++x) {
      if (at(x, y).equals(background)) continue;
      if (left < 0) left = x;
      right = x;
    }
    return left < 0 ? null : { left, right };
  };
  const wide = (y) => {
    const s = span(y);
    return s && s.left < width * 0.2 && s.right > width * 0.8;
  };
  let bottom = height - 6;
  while (bottom > 0 && !wide(bottom)) --bottom;
  let top = bottom;
  while (top > 0 && wide(top - 1)) --top;
  assert.ok(bottom - top >= 16 && bottom - top < 60, `no field found: rows ${top} to ${bottom}`);
  const frame = geometry(panel);
  return { x: frame.x + Math.round(width / 2), y: frame.y + Math.round((top + bottom) / 2) };
}

// The question panel that opens after `before`, once it is drawn.
async function panelAfter(before) {
  const panel = await until('the question panel', () => windowsNamed('Merrowby').find((w) => !before.includes(w)));
  await settled(panel);
  return panel;
}

async function pressButton(card) {
  const frame = geometry(card);
  const button = locateButton(await settled(card));
  run('xdotool', ['mousemove', '--sync', String(frame.x + button.x), String(frame.y + button.y)]);
  run('xdotool', ['click', '1']);
}

async function scenario({ client, root, watcher, pid, shots, output }) {
  const shot = (name) => join(shots, name);

  const installing = call(client, 'create_app', { app: jotter });
  installing.catch(() => {});
  const [sheet] = await until('the sheet "Add Jotter?"', () => {
    const found = windowsNamed('Add Jotter?');
    return found.length ? found : null;
  });
  await sleep(1500); // a sheet ignores keys for its first second
  run('xdotool', ['windowactivate', '--sync', String(sheet)]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  const installed = await installing;
  assert.equal(installed.isError, false, JSON.stringify(installed.answer));
  assert.equal(installed.answer.status, 'installed', JSON.stringify(installed.answer));
  console.log('create_app through the bridge: allowed on the sheet and installed');

  const item = await until('the app\'s tray item', () => trayItem(watcher, 'merrowby-jotter'));
  await until('the sheet to close', () => windowsOf(pid).length === 0, 5_000);
  // The app's card from its tray item, once nothing else of the program shows.
  const openCard = async () => {
    await until('the program\'s windows to close', () => windowsOf(pid).length === 0, 5_000);
    dbusCall(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', 'int32:300', 'int32:10');
    return until('the card', () => windowsOf(pid)[0]);
  };
  let card = await openCard();

  // The press asks: the panel names the app, shows the question and the current name.
  const before = windowsNamed('Merrowby');
  await pressButton(card);
  const panel = await panelAfter(before);
  run('import', ['-window', 'root', shot('ask-panel.png')]);
  assert.equal((await call(client, 'get_state', { app_id: 'jotter' })).answer.value.pot, 'unnamed',
    'nothing is written while the question is open');

  // The person clicks into the field, types over the name and presses OK with Return.
  const field = fieldOf(panel);
  run('xdotool', ['mousemove', '--sync', String(field.x), String(field.y)]);
  run('xdotool', ['click', '1']);
  run('xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'BackSpace']);
  run('xdotool', ['type', '--delay', '20', typed]);
  await sleep(200);
  run('import', ['-window', 'root', shot('ask-panel-typed.png')]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  await until('the panel to close', () => !windowsNamed('Merrowby').includes(panel));
  const state = await until('the answer in state', async () => {
    const value = (await call(client, 'get_state', { app_id: 'jotter' })).answer.value;
    return value?.pot === typed ? value : null;
  });
  assert.deepEqual(state, { pot: typed, size: 'none', choosing: false });
  console.log('the typed answer went into state');

  // Pressed again and cancelled with Escape: the action ends as cancelled, nothing changes.
  // The card's popover closed when the person clicked into the panel.
  card = windowsOf(pid)[0] ?? await openCard();
  const again = windowsNamed('Merrowby');
  await pressButton(card);
  const second = await panelAfter(again);
  run('xdotool', ['windowactivate', '--sync', String(second)]);
  run('xdotool', ['key', '--clearmodifiers', 'Escape']);
  await until('the second panel to close', () => !windowsNamed('Merrowby').includes(second));
  await until('the cancelled run in the log', () =>
    events(root).filter((e) => e.app === 'jotter' && e.type === 'action.result').length === 2);
  assert.equal((await call(client, 'get_state', { app_id: 'jotter' })).answer.value.pot, typed);

  // The log has the runs and the kind of answer, never the question or what was typed.
  const runs = events(root).filter((e) => e.app === 'jotter' && (e.type.startsWith('action.') || e.type === 'ask.answered'));
  assert.deepEqual(runs.map((e) => [e.type, e.name ?? null, e.via, e.data]), [
    ['action.request', 'rename', 'user', {}],
    ['ask.answered', null, 'user', { kind: 'text' }],
    ['action.result', 'rename', 'user', { ok: true }],
    ['action.request', 'rename', 'user', {}],
    ['action.result', 'rename', 'user', { ok: true, cancelled: true }],
  ], JSON.stringify(runs));
  for (const words of [prompt, typed, 'Rename the pot']) {
    assert.ok(!logText(root).includes(words), `the log holds "${words}"`);
    assert.ok(!output().includes(words), `the program's output holds "${words}"`);
  }
  console.log('Escape cancelled the second run; neither question nor answer was logged');

  // Return held down presses Pick: the panel takes the keyboard while the key still repeats.
  // It comes to the front and stays open; nothing is answered or written until a new press.
  const answers = () => events(root).filter((e) => e.app === 'jotter' && e.type === 'ask.answered').length;
  const heldPress = async (window, where) => {
    const before = windowsNamed('Merrowby');
    const answered = answers();
    const stateBefore = (await call(client, 'get_state', { app_id: 'jotter' })).answer.value;
    run('xdotool', ['windowactivate', '--sync', String(window)]);
    run('xdotool', ['keydown', 'Return']);
    let panel;
    try {
      // A question the held key answers may be gone before it is ever seen.
      await until(`the question panel from the ${where}`, () => {
        panel = windowsNamed('Merrowby').find((w) => !before.includes(w));
        return panel || answers() > answered;
      });
      await sleep(holdMs);
    } finally {
      run('xdotool', ['keyup', 'Return']);
    }
    assert.ok(panel && answers() === answered, `the held key answered the question from the ${where}`);
    await settled(panel);
    run('import', ['-window', 'root', shot(`ask-panel-held-${where}.png`)]);
    assert.ok(windowsNamed('Merrowby').includes(panel), `the held key answered the panel from the ${where}`);
    assert.equal(answers(), answered, `an answer was logged from the ${where}`);
    assert.deepEqual((await call(client, 'get_state', { app_id: 'jotter' })).answer.value, stateBefore,
      `state changed before the question from the ${where} was answered`);
    assert.equal(Number(run('xdotool', ['getactivewindow']).trim()), panel,
      `the panel from the ${where} doesn't have the keyboard`);
    return panel;
  };

  // From the tray's popover, which closes as the panel takes the keyboard.
  await call(client, 'set_state', { app_id: 'jotter', path: 'choosing', value: false });
  const popover = await openCard();
  const named = await heldPress(popover, 'popover');
  assert.ok(!windowsOf(pid).includes(popover), 'the popover stayed open over the question');
  run('xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'BackSpace']);
  run('xdotool', ['type', '--delay', '20', 'Held pot']);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  await until('the named panel to close', () => !windowsNamed('Merrowby').includes(named));
  await until('the new name in state', async () =>
    (await call(client, 'get_state', { app_id: 'jotter' })).answer.value?.pot === 'Held pot');

  // From the app's pop-out, for a choice.
  await until('the program\'s windows to close', () => windowsOf(pid).length === 0, 5_000);
  await call(client, 'set_state', { app_id: 'jotter', path: 'choosing', value: true });
  pressTrayMenuEntry(item, 'Pop Out');
  const popOut = await until('the pop-out', () => windowsOf(pid)[0]);
  await settled(popOut);
  const chosen = await heldPress(popOut, 'pop-out');
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  await until('the choice panel to close', () => !windowsNamed('Merrowby').includes(chosen));
  const picked = await until('the choice in state', async () => {
    const value = (await call(client, 'get_state', { app_id: 'jotter' })).answer.value;
    return value?.size === 'Small' ? value : null;
  });
  assert.equal(picked.pot, 'Held pot');
  console.log('a held Return answered neither the popover\'s question nor the pop-out\'s; new presses did');
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'bridge', 'watcher'],
    { display: 'watch-session.sh --windows', bus: true });
  const { home, root, port, token, environment } = await desktopHome('merrowby-ask-');
  const shots = options.shots ?? join(home, 'shots');
  mkdirSync(shots, { recursive: true });

  environment.QT_LOGGING_RULES = 'merrowby.*=true';
  let child;
  let client;
  let output = '';
  const watcher = startWatcher(options.watcher);
  try {
    await watcher.ready;
    // Everything the program writes is kept, to look for the question in it, and passed on.
    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'pipe', 'pipe'] });
    for (const stream of [child.stdout, child.stderr]) {
      stream.on('data', (chunk) => {
        output += chunk;
        process.stderr.write(chunk);
      });
    }
    await waitForEndpoint(port, child);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectBridge(client, options.bridge, environment, requestOptions);
    await scenario({ client, root, watcher, pid: child.pid, shots, output: () => output });
    console.log('ask: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (client) await client.close().catch(() => {});
    if (child) await stopProcess(child.pid);
    await stopProcess(watcher.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

runClient(main);
