// Return where the person expects it, in the real program on a panel desktop (xfce4-panel and
// xfce4-notifyd over openbox), through the merrowby-mcp bridge as an agent installs:
//   - the approval sheet comes up while another program has the keyboard, the person having
//     just clicked in it, with a notification showing beside it: the sheet becomes the active
//     window, and Return after its first second allows, with the pointer never moved onto the
//     program; an update's sheet, while the app's pop-out shows, is allowed with the keypad's
//     Enter;
//   - the app's ask step: the question panel's first Return submits what was typed, with OK;
//   - the Apps window's "Add GitHub Repo…": Return in the field presses "Add" (the source is
//     saved), and Return presses "OK" on the warning that a folder path is no repository.
// No window is activated by the test before a key: the keys go where the keyboard is.
//
//   node keys-client.mjs --merrowby <program> --bridge <merrowby-mcp> --watcher <sni-watcher.py>
//        [--shots <folder>]
//
// Runs inside tests/scripts/watch-session.sh --windows (Xvfb, openbox) around
// tests/scripts/keyring-session.sh, whose private bus carries the keyring, the tray watcher and
// the desktop's notification server. Screenshots go to --shots.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { callTool, connectBridge, parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import {
  activeWindow, clickPhrase, clickTrayEntry, desktopHome, geometry, programWindows, run, runClient, settled,
  startPanelDesktop, startWatcher, stopDesktop, trayItem, trayMenu, until, windowsNamed, windowsOf,
} from './desktop.mjs';

const requestOptions = { timeout: 700_000 };

const jotter = (permissions) => ({
  schema: 'merrowby/v0',
  app: 'jotter',
  name: 'Jotter',
  description: 'Keeps the name you give the pot',
  permissions,
  state: { pot: { type: 'text', default: 'unnamed' } },
  actions: {
    rename: { steps: [{ ask: { title: 'Rename the pot', message: 'Name it', default: '$pot' }, as: 'name' },
      { set: { pot: '$name' } }] },
  },
  views: { menubar: { label: 'Jotter', icon: 'pencil' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Pot: {$pot}' }, { button: 'Rename', on: 'rename' }] } }],
});

const call = (client, name, args) => callTool(client, name, args, requestOptions);

function pending(client, name, args) {
  const answer = call(client, name, args);
  answer.catch(() => {});
  return answer;
}

function click(x, y) {
  run('xdotool', ['mousemove', '--sync', String(x), String(y)]);
  run('xdotool', ['click', '1']);
}

// The person works in another program: its window is in front, and they click into it.
function workIn(window) {
  const frame = geometry(window);
  click(frame.x + Math.round(frame.width / 2), frame.y + Math.round(frame.height / 2));
}

// A sheet titled `title` that comes up while `other` has the keyboard: it must take it, and
// after its first second `key` answers it.
async function answerSheet(title, key, shot) {
  const sheet = await until(`the sheet "${title}"`, () => windowsNamed(title)[0]);
  await until(`"${title}" to have the keyboard`, () => activeWindow() === sheet, 5_000);
  await sleep(1300); // a sheet ignores keys for its first second
  run('import', ['-window', 'root', shot]);
  run('xdotool', ['key', key]);
  return sheet;
}

async function scenario({ client, root, home, watcher, pid, shots }) {
  const shot = (name) => join(shots, name);

  // Another program has the keyboard, the person has just clicked in it, and the desktop shows
  // a notification as the sheet comes up.
  const other = spawn('xlogo', ['-geometry', '200x120+40+600'], { stdio: 'ignore' });
  try {
    const notes = await until('the other program', () => windowsNamed('xlogo')[0]);
    run('xdotool', ['windowactivate', '--sync', String(notes)]);
    workIn(notes);
    const installing = pending(client, 'create_app', { app: jotter([]) });
    run('notify-send', ['Build finished', 'The agent waits for you']);
    await answerSheet('Add Jotter?', 'Return', shot('keys-approval-sheet.png'));
    const installed = await installing;
    assert.equal(installed.isError, false, JSON.stringify(installed.answer));
    assert.equal(installed.answer.status, 'installed', JSON.stringify(installed.answer));
    console.log('the sheet took the keyboard from another program and Return allowed it');

    // The app's pop-out shows, unfocused, when the update's sheet comes up; the keypad's Enter.
    const item = await until('the app\'s tray item', () => trayItem(watcher, 'merrowby-jotter'));
    await until('the program\'s windows to close', () => windowsOf(pid).length === 0, 5_000);
    const popOutID = trayMenu(item).get('Pop Out');
    assert.ok(popOutID, 'the app\'s tray menu has "Pop Out"');
    clickTrayEntry(item, popOutID);
    const popOut = await until('the pop-out', () => windowsOf(pid)[0]);
    await settled(popOut);
    run('xdotool', ['windowactivate', '--sync', String(notes)]);
    workIn(notes);
    const updating = pending(client, 'update_app', { app: jotter(['notify']) });
    await answerSheet('Update Jotter?', 'KP_Enter', shot('keys-update-sheet.png'));
    const updated = await updating;
    assert.equal(updated.isError, false, JSON.stringify(updated.answer));
    assert.equal(updated.answer.status, 'installed', JSON.stringify(updated.answer));
    console.log('the update\'s sheet took the keyboard and the keypad\'s Enter allowed it');

    // The ask step: the panel has the keyboard in its field; the first Return submits with OK.
    const before = windowsNamed('Merrowby');
    await clickPhrase(popOut, 'Rename', shot('keys-pop-out.png'));
    const panel = await until('the question panel', () => windowsNamed('Merrowby').find((w) => !before.includes(w)));
    await settled(panel);
    await until('the question panel to have the keyboard', () => activeWindow() === panel, 5_000);
    run('xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'BackSpace']);
    run('xdotool', ['type', '--delay', '20', 'Kestrel blend']);
    await sleep(200);
    run('import', ['-window', 'root', shot('keys-ask-panel.png')]);
    run('xdotool', ['key', 'Return']);
    await until('the panel to close', () => !windowsNamed('Merrowby').includes(panel));
    await until('the answer in state', async () =>
      (await call(client, 'get_state', { app_id: 'jotter' })).answer.value?.pot === 'Kestrel blend');
    console.log('the question panel\'s first Return submitted with OK');

    // The Apps window's "Add GitHub Repo…": Return in the field presses "Add".
    const program = await until('the program\'s tray item', () => trayItem(watcher, 'merrowby'));
    const addRepo = async () => {
      const appsID = trayMenu(program).get('Apps…');
      assert.ok(appsID, 'the tray menu has "Apps…"');
      clickTrayEntry(program, appsID);
      const apps = await until('the Apps window', () => windowsNamed('Apps')[0]);
      await settled(apps);
      await clickPhrase(apps, 'Sources', shot('keys-apps-window.png'));
      const questions = windowsNamed('Merrowby');
      await clickPhrase(programWindows(pid), 'Add GitHub Repo', shot('keys-sources-menu.png'));
      const asked = await until('the repository question', () =>
        windowsNamed('Merrowby').find((w) => !questions.includes(w)));
      await settled(asked);
      await until('the question to have the keyboard', () => activeWindow() === asked, 5_000);
      return asked;
    };
    const settings = () => readFileSync(join(home, 'config', 'Merrowby', 'Merrowby.conf'), 'utf8');
    let asked = await addRepo();
    run('xdotool', ['type', '--delay', '10', 'https://github.com/octo/cards']);
    run('import', ['-window', 'root', shot('keys-github-question.png')]);
    run('xdotool', ['key', 'Return']);
    await until('the question to close', () => !windowsNamed('Merrowby').includes(asked));
    await until('the repository among the card sources', () => /cardSources=.*octo\/cards/.test(settings()));
    console.log('Return in the repository field pressed "Add"');

    // A folder path is no repository: the warning's OK takes Return.
    await until('the Apps window to come back', () => windowsNamed('Apps')[0]);
    asked = await addRepo();
    run('xdotool', ['type', '--delay', '20', '~/cards']);
    run('xdotool', ['key', 'Return']);
    await until('the question to close', () => !windowsNamed('Merrowby').includes(asked));
    const warning = await until('the warning', () => windowsNamed('Merrowby')[0]);
    await settled(warning);
    await until('the warning to have the keyboard', () => activeWindow() === warning, 5_000);
    run('import', ['-window', 'root', shot('keys-github-warning.png')]);
    run('xdotool', ['key', 'Return']);
    await until('the warning to close', () => !windowsNamed('Merrowby').includes(warning));
    assert.ok(!/~\/cards/.test(settings()), 'a folder path was added as a repository');
    console.log('Return pressed "OK" on the warning');
  } finally {
    other.kill();
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'bridge', 'watcher'],
    { display: 'watch-session.sh --windows', bus: true });
  const { home, root, port, environment } = await desktopHome('merrowby-keys-');
  const shots = options.shots ?? join(home, 'shots');
  mkdirSync(shots, { recursive: true });
  environment.MERROWBY_SANDBOX = '1'; // no card sources of the program's own
  let child;
  let client;
  let desktop;
  const watcher = startWatcher(options.watcher);
  try {
    await watcher.ready;
    desktop = await startPanelDesktop(environment, home);
    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, child);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectBridge(client, options.bridge, environment, requestOptions);
    await scenario({ client, root, home, watcher, pid: child.pid, shots });
    console.log('keys: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    run('import', ['-window', 'root', join(shots, 'keys-failed.png')]);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (client) await client.close().catch(() => {});
    if (child) await stopProcess(child.pid);
    stopDesktop(desktop);
    await stopProcess(watcher.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

runClient(main);
