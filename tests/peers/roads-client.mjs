// The roads a person takes through the real program, on Xvfb and openbox, with the tray's host
// played over D-Bus as a desktop's panel plays it (the test's watcher, gdbus for the menus):
//   - an agent installs an app that needs a folder: after Return on the approval sheet, the
//     setup sheet is the active window; its "Choose…" opens Qt's own dialog above the sheet,
//     once with a portal whose chooser fails and once with no portal at all; the sheet stays
//     (the repeats of a Return held in the dialog press nothing in it), the folder chosen shows
//     in its field cut in the middle (its last folder kept) and "Done" stores it;
//   - the card's "⋯" menu › "Settings…" brings the setup sheet to the front as the active
//     window from the tray's popover, the pop-out and the Dashboard's tile;
//   - a Dashboard tile dragged by its header moves, and workspaces.json keeps the new order;
//   - a file opened with the program installs through the sheet to the ready panel, whose five
//     rows include "Icon in the Dock", which puts the app in the Dock;
//   - the tray menu's "Apps…", clicked from the layout the host read before the menu changed,
//     opens the Apps window and no app's pop-out.
//
// The first two are one part (the default, "sheets"), the others another ("places"), each run
// against a program of its own.
//
//   node roads-client.mjs --merrowby <program> --bridge <merrowby-mcp> --watcher <sni-watcher.py>
//        --portal <portal_file_chooser.py> [--part sheets|places] [--shots <folder>]
//
// Runs inside tests/scripts/watch-session.sh --windows around tests/scripts/keyring-session.sh.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { callTool, connectBridge, parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import {
  activeWindow, clickPhrase, clickTrayEntry, dbusCall, desktopHome, findPhrase, geometry, phraseIn, picture, programWindows,
  run, runClient,
  settled, stacking, startWatcher, trayItem, trayMenu, until, windowsNamed, windowsOf, wordsIn,
} from './desktop.mjs';

const requestOptions = { timeout: 700_000 };

// An app that needs a folder before it runs.
const shots = {
  schema: 'merrowby/v0',
  app: 'shots',
  name: 'Shots',
  description: 'Keeps an eye on a folder of pictures',
  permissions: [],
  settings: { folder: { type: 'folder', label: 'Where shots go', required: true } },
  views: { menubar: { label: 'Shots', icon: 'photo' } },
  // Tall enough for the header's whole menu inside its pop-out.
  cards: [{ id: 'main', layout: { column: [{ text: 'Shots land in the folder chosen' },
    ...Array.from({ length: 16 }, (_, i) => ({ text: `Shot ${i + 1}` }))] } }],
};
const tally = {
  schema: 'merrowby/v0',
  app: 'tally',
  name: 'Tally',
  permissions: [],
  state: { count: { type: 'number', default: 3 } },
  views: { menubar: { label: '{$count} today' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Counted today' }, { stat: '$count' }] } }],
};

const call = (client, name, args) => callTool(client, name, args, requestOptions);

function pending(client, name, args) {
  const answer = call(client, name, args);
  answer.catch(() => {});
  return answer;
}

function click(x, y, button = 1) {
  run('xdotool', ['mousemove', '--sync', String(x), String(y)]);
  run('xdotool', ['click', String(button)]);
}

// A sheet titled `title`, answered with Return once it takes keys.
async function allow(title, shot) {
  const sheet = await until(`the sheet "${title}"`, () => windowsNamed(title)[0], 30_000);
  await until(`"${title}" to have the keyboard`, () => activeWindow() === sheet, 5_000);
  await sleep(1300);
  if (shot) run('import', ['-window', 'root', shot]);
  run('xdotool', ['key', 'Return']);
  await until(`"${title}" to close`, () => !windowsNamed(title).includes(sheet));
}

// The setup sheet of Shots: in front of the program's other windows, and the active window.
async function setupSheetInFront(why) {
  const sheet = await until(`the setup sheet ${why}`, () => windowsNamed('Set up Shots')[0]);
  await until(`the setup sheet ${why} to be the active window`, () => activeWindow() === sheet, 5_000);
  await settled(sheet);
  return sheet;
}

// How long Return stays down once the sheet has the keyboard back: past the X server's
// auto-repeat delay (660 ms), so that the repeats of the press that closed the dialog reach it.
const holdMs = 1500;

// Chooses `folder` in Qt's own dialog, which must open above the setup sheet, with the sheet
// still there; the press of Return that chooses is held a moment, as a person may, and the sheet
// stays when the dialog closes.
async function chooseInQtDialog(sheet, folder, shot) {
  const dialog = await until('Qt\'s dialog', () => windowsNamed('Where shots go')[0], 30_000);
  await settled(dialog);
  const order = stacking();
  assert.ok(order.indexOf(dialog) > order.indexOf(sheet), `the dialog is under the sheet: ${order}`);
  assert.ok(windowsNamed('Set up Shots').includes(sheet), 'the sheet went away');
  await until('the dialog to have the keyboard', () => activeWindow() === dialog, 5_000);
  run('import', ['-window', 'root', shot]);
  // Its name field has the keyboard: the folder typed in, and the dialog's default button.
  run('xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'BackSpace']);
  run('xdotool', ['type', '--delay', '10', folder]);
  run('xdotool', ['keydown', 'Return']);
  try {
    await until('the dialog to close', () => !windowsNamed('Where shots go').includes(dialog));
    await until('the keyboard back with the sheet',
      () => activeWindow() === sheet || !windowsNamed('Set up Shots').includes(sheet), 5_000);
    await sleep(holdMs);
  } finally {
    run('xdotool', ['keyup', 'Return']);
  }
  assert.ok(windowsNamed('Set up Shots').includes(sheet), 'the sheet closed with the dialog');
}

// The header's band of the card headed `title` in `window`, in window pixels, from its title.
async function headerByTitle(window, title, shot) {
  const heading = await until(`"${title}" in the header`, () => phraseIn(window, title, shot));
  const frame = geometry(window);
  return { top: Math.round(heading.top - frame.y) - 4, bottom: Math.round(heading.bottom - frame.y) + 4,
    from: Math.round(heading.right - frame.x) + 12, right: frame.width - 4, hover: heading };
}

// The tiles of the Dashboard's first row, left to right: each a rectangle in window pixels of
// the tile's surface drawn on the window's background.
function dashboardTiles(window) {
  const { width, height, pixels } = picture(window);
  const pixel = (x, y) => pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3);
  const background = pixel(width - 4, height - 4);
  const differs = (x, y) => {
    const p = pixel(x, y);
    return Math.abs(p[0] - background[0]) + Math.abs(p[1] - background[1]) + Math.abs(p[2] - background[2]) > 20;
  };
  for (let y = 45; y < height / 2; ++y) {
    const runs = [];
    for (let x = 0; x < width; ++x) {
      if (!differs(x, y)) continue;
      if (runs.length && x - runs[runs.length - 1].right <= 1) runs[runs.length - 1].right = x;
      else runs.push({ left: x, right: x });
    }
    const tiles = runs.filter((run) => run.right - run.left > 150);
    if (tiles.length) return tiles.map((tile) => ({ ...tile, top: y }));
  }
  return [];
}

// The "⋯" button in a header's band: the band is hovered (some headers show the button only
// then), and the button is the rightmost mark drawn in it, left of the window's own close button
// when `closes`.
async function moreButton(window, band, closes) {
  const frame = geometry(window);
  const hover = band.hover ?? { x: frame.x + band.from, y: frame.y + Math.round((band.top + band.bottom) / 2) };
  run('xdotool', ['mousemove', '--sync', String(Math.round(hover.x)), String(Math.round(hover.y))]);
  await sleep(400);
  const { width, pixels } = picture(window);
  const pixel = (x, y) => pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3);
  const background = pixel(band.from, Math.round((band.top + band.bottom) / 2));
  const inked = (x) => {
    for (let y = band.top; y <= band.bottom; ++y) {
      const p = pixel(x, y);
      if (Math.abs(p[0] - background[0]) + Math.abs(p[1] - background[1]) + Math.abs(p[2] - background[2]) > 90)
        return true;
    }
    return false;
  };
  const marks = [];
  for (let x = band.right; x > band.from; --x) {
    if (!inked(x)) continue;
    if (marks.length && marks[marks.length - 1].left - x <= 8) marks[marks.length - 1].left = x;
    else marks.push({ left: x, right: x });
  }
  const mark = marks[closes && marks.length > 1 ? 1 : 0];
  assert.ok(mark, `no "⋯" in the header: ${JSON.stringify(marks)}`);
  return { x: frame.x + Math.round((mark.left + mark.right) / 2), y: frame.y + Math.round((band.top + band.bottom) / 2) };
}

// "⋯" › "Settings…" in the card of `window`: the setup sheet comes to the front as the active
// window; Escape ("Not now") closes it again.
async function settingsFrom(pid, window, band, closes, name, shot) {
  const more = await moreButton(window, band, closes);
  click(more.x, more.y);
  await clickPhrase(programWindows(pid), 'Settings', shot(`roads-menu-${name}.png`));
  const sheet = await setupSheetInFront(`from the ${name}`);
  const order = stacking();
  assert.ok(order.indexOf(sheet) > order.indexOf(window), `the sheet is under the ${name}`);
  run('import', ['-window', 'root', shot(`roads-settings-from-${name}.png`)]);
  run('xdotool', ['key', 'Escape']);
  await until('the setup sheet to close', () => !windowsNamed('Set up Shots').includes(sheet));
  console.log(`"⋯" › "Settings…" in the ${name} brought the setup sheet to the front`);
}

// The setup sheet after an install and its chooser; "⋯" › "Settings…" from the tray's popover, the
// pop-out and the Dashboard's tile.
async function sheets({ options, environment, client, root, home, watcher, pid, shots: shotsFolder }) {
  const shot = (name) => join(shotsFolder, name);
  const folder = join(home, 'Pictures', 'Screenshots', 'A trip in June', 'Camera roll', 'Holidays in the hills');
  mkdirSync(folder, { recursive: true });
  const other = join(home, 'Pictures', 'Elsewhere');
  mkdirSync(other, { recursive: true });

  // ---- the setup sheet after an install, and its chooser ----
  // A portal runs, but its chooser fails (it ends neither chosen nor cancelled).
  const portal = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', options.portal,
    '-p', JSON.stringify({ code: 2, uris: [] })], { env: environment, stdio: ['ignore', 'ignore', 'inherit'] });
  let sheet;
  // Stopped however this ends: a portal still running keeps the client from exiting.
  try {
    await until('the mocked portal', () => /org\.freedesktop\.portal\.Desktop/.test(
      dbusCall('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames')));
    const installing = pending(client, 'create_app', { app: shots });
    await allow('Add Shots?', shot('roads-approval.png'));
    const installed = await installing;
    assert.equal(installed.answer.status, 'installed', JSON.stringify(installed.answer));
    sheet = await setupSheetInFront('after the install');
    run('import', ['-window', 'root', shot('roads-setup-sheet.png')]);
    console.log('the setup sheet opened after the install as the active window');

    await clickPhrase(sheet, 'Choose', shot('roads-setup-choose.png'));
    await chooseInQtDialog(sheet, other, shot('roads-qt-dialog-portal-failed.png'));
    console.log('with the portal\'s chooser failing, Qt\'s dialog chose above the sheet');
  } finally {
    await stopProcess(portal.pid);
  }
  await until('the portal to go', () => !/org\.freedesktop\.portal\.Desktop/.test(
    dbusCall('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames')));
  await clickPhrase(sheet, 'Choose', shot('roads-setup-choose-again.png'));
  await chooseInQtDialog(sheet, folder, shot('roads-qt-dialog-no-portal.png'));
  // The field shows the folder, cut in the middle: its start and its last folder.
  const words = await until('the folder in the field', () => {
    const seen = wordsIn(sheet, shot('roads-setup-chosen.png'));
    return findPhrase(seen, 'hills') ? seen : null;
  });
  assert.ok(words.some((word) => word.text.startsWith('~/Pic')), words.map((word) => word.text).join(' '));
  console.log('without a portal, Qt\'s dialog chose; the field shows the folder cut in the middle');
  // "Done" is the sheet's default button: Return, the keyboard back with the sheet.
  await until('the sheet to have the keyboard again', () => activeWindow() === sheet, 5_000);
  run('xdotool', ['key', 'Return']);
  await until('the sheet to close', () => !windowsNamed('Set up Shots').includes(sheet));
  const settings = JSON.parse(readFileSync(join(root, 'apps', 'shots', 'settings.json'), 'utf8'));
  assert.equal(settings.folder, folder);
  console.log('"Done" stored the folder');

  // ---- "⋯" › "Settings…" from every surface ----
  const item = await until('the app\'s tray item', () => trayItem(watcher, 'merrowby-shots'));
  dbusCall(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', 'int32:500', 'int32:10');
  const popover = await until('the app\'s popover', () => windowsOf(pid)[0]);
  await settled(popover);
  await settingsFrom(pid, popover, await headerByTitle(popover, 'Shots', shot('roads-popover.png')), false,
    'tray popover', shot);

  await until('the program\'s windows to close', () => windowsOf(pid).length === 0, 5_000);
  clickTrayEntry(item, trayMenu(item).get('Pop Out'));
  const popOut = await until('the pop-out', () => windowsNamed('Shots')[0]);
  await settled(popOut);
  await settingsFrom(pid, popOut, await headerByTitle(popOut, 'Shots', shot('roads-pop-out.png')), true, 'pop-out',
    shot);

  // The Dashboard's tile.
  const program = await until('the program\'s tray item', () => trayItem(watcher, 'merrowby'));
  clickTrayEntry(program, trayMenu(program).get('Dashboard…'));
  const dashboard = await until('the Dashboard', () => windowsNamed('Dashboard')[0]);
  await settled(dashboard);
  const [tile] = dashboardTiles(dashboard);
  assert.ok(tile, 'the Dashboard shows no tile');
  await settingsFrom(pid, dashboard, { top: tile.top + 10, bottom: tile.top + 48, from: tile.left + 120,
    right: tile.right - 4 }, false, 'Dashboard tile', shot);
  run('xdotool', ['key', 'Escape']);
  await until('the Dashboard to close', () => !windowsNamed('Dashboard').includes(dashboard));
}

// A Dashboard tile dragged by its header; the ready panel of a file opened with the program; the
// tray menu's "Apps…" from the layout read before the menu changed.
async function places({ options, environment, client, root, home, watcher, pid, shots: shotsFolder }) {
  const shot = (name) => join(shotsFolder, name);
  for (const app of [tally, { ...tally, app: 'notes', name: 'Notes' }]) {
    const adding = pending(client, 'create_app', { app });
    await allow(`Add ${app.name}?`);
    assert.equal((await adding).answer.status, 'installed');
  }
  const program = await until('the program\'s tray item', () => trayItem(watcher, 'merrowby'));
  await until('the program\'s windows to close', () => windowsOf(pid).length === 0, 5_000);
  clickTrayEntry(program, trayMenu(program).get('Dashboard…'));
  const dashboard = await until('the Dashboard', () => windowsNamed('Dashboard')[0]);
  await settled(dashboard);
  run('import', ['-window', 'root', shot('roads-dashboard.png')]);
  const order = () => JSON.parse(readFileSync(join(root, 'workspaces.json'), 'utf8'));
  const before = JSON.stringify(order());
  // The first tile pressed on its header, left of its title, and dropped a column further on.
  const frame = geometry(dashboard);
  const tiles = dashboardTiles(dashboard);
  assert.equal(tiles.length, 2, `the Dashboard's first row: ${JSON.stringify(tiles)}`);
  const from = { x: frame.x + tiles[0].left + 70, y: frame.y + tiles[0].top + 18 };
  const to = { x: frame.x + tiles[1].right - 100, y: frame.y + tiles[1].top + 18 };
  run('xdotool', ['mousemove', '--sync', String(from.x), String(from.y)]);
  run('xdotool', ['mousedown', '1']);
  await sleep(60);
  for (let i = 1; i <= 12; ++i) {
    run('xdotool', ['mousemove', '--sync', String(Math.round(from.x + (to.x - from.x) * i / 12)),
      String(Math.round(from.y + (to.y - from.y) * i / 12))]);
    await sleep(40);
  }
  run('import', ['-window', 'root', shot('roads-dashboard-dragging.png')]);
  run('xdotool', ['mouseup', '1']);
  await until('the new order in workspaces.json', () => JSON.stringify(order()) !== before);
  await settled(dashboard);
  run('import', ['-window', 'root', shot('roads-dashboard-dropped.png')]);
  console.log('a tile dragged by its header moved, and workspaces.json keeps it');

  run('xdotool', ['key', 'Escape']);
  await until('the Dashboard to close', () => !windowsNamed('Dashboard').includes(dashboard));

  // ---- the ready panel of a file opened with the program ----
  const menuBefore = trayMenu(program);
  const bundle = join(home, 'Tea.quillet.json');
  writeFileSync(bundle, JSON.stringify({ quillet: 2, app: { ...tally, app: 'tea', name: 'Tea' }, files: {} }));
  spawn(options.merrowby, ['--open', bundle], { env: environment, stdio: 'inherit' });
  await allow('Add Tea?');
  const ready = await until('the ready panel', () => windowsNamed('Tea is ready')[0], 30_000);
  await settled(ready);
  const grey = wordsIn(ready, shot('roads-ready-panel.png'));
  const plain = wordsIn(ready, shot('roads-ready-panel.png'), true);
  const rowOf = (row) => findPhrase(grey, row) ?? findPhrase(plain, row);
  for (const row of ['Widget in the menu', 'Widget on the Dashboard', 'Icon in the Dock', 'Status in the Dock',
    'Status in the tray'])
    assert.ok(rowOf(row), `the ready panel has no "${row}": ${grey.map((word) => word.text).join(' ')}`);
  const icon = rowOf('Icon in the Dock');
  const panelFrame = geometry(ready);
  click(panelFrame.x + panelFrame.width - 36, icon.y);
  const conf = () => readFileSync(join(home, 'config', 'Merrowby', 'Merrowby.conf'), 'utf8');
  await until('the app in the Dock', () => /dockApps=.*tea/.test(conf()));
  await until('the Dock shown', () => /dockShown=true/.test(conf()));
  run('import', ['-window', 'root', shot('roads-ready-docked.png')]);
  console.log('the ready panel has its five rows; "Icon in the Dock" put the app in the Dock');
  // Turned off there, the app goes to the tray menu's "Turned Off", before "Apps…".
  const menuRow = rowOf('Widget in the menu');
  click(panelFrame.x + panelFrame.width - 36, menuRow.y);
  await until('the tray menu to list the app as turned off', () => trayMenu(program).has('Turn On Tea'));
  run('xdotool', ['key', 'Escape']);
  await until('the ready panel to close', () => !windowsNamed('Tea is ready').includes(ready));

  // ---- "Apps…" from the layout the host read before the menu changed ----
  const appsID = menuBefore.get('Apps…');
  assert.ok(appsID, 'the tray menu has "Apps…"');
  const standing = windowsOf(pid); // the Dock
  clickTrayEntry(program, appsID);
  const apps = await until('the Apps window', () => windowsNamed('Apps')[0]);
  await sleep(1000);
  assert.deepEqual(windowsOf(pid).filter((w) => !standing.includes(w)), [apps],
    'something else of the program opened with the Apps window');
  run('import', ['-window', 'root', shot('roads-apps-window.png')]);
  console.log('"Apps…" from the layout read before the menu changed opened the Apps window');
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'bridge', 'watcher', 'portal'],
    { display: 'watch-session.sh --windows', bus: true });
  const { home, root, port, environment } = await desktopHome('merrowby-roads-');
  const shots = options.shots ?? join(home, 'shots');
  mkdirSync(shots, { recursive: true });
  environment.MERROWBY_SANDBOX = '1'; // no card sources of the program's own
  let child;
  let client;
  const watcher = startWatcher(options.watcher);
  try {
    await watcher.ready;
    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, child);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectBridge(client, options.bridge, environment, requestOptions);
    await (options.part === 'places' ? places : sheets)({ options, environment, client, root, home, watcher,
      pid: child.pid, shots });
    console.log('roads: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    run('import', ['-window', 'root', join(shots, 'roads-failed.png')]);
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
