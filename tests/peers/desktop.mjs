// What the desktop peer tests share: a home of their own for the program, running a tool of the
// desktop, finding and measuring windows, waiting for a condition, a StatusNotifierWatcher of the
// test's own, the items that register with it and their menus, and a window's picture with the
// lowest button drawn in it.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { programHome, sleep } from './peer-process.mjs';

export function run(program, args, encoding = 'utf8', env = process.env) {
  return execFileSync(program, args, { encoding, env, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20 });
}

// tesseract on one thread: its threads wait for each other by spinning, so on a machine whose
// cores are all busy one reading takes tens of seconds instead of one.
export const oneThread = { ...process.env, OMP_THREAD_LIMIT: '1' };

// The visible windows whose title is exactly `name`.
export function windowsNamed(name) {
  const pattern = name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  try {
    return run('xdotool', ['search', '--onlyvisible', '--name', `^${pattern}$`]).split('\n').filter(Boolean).map(Number);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export function geometry(id) {
  const info = run('xwininfo', ['-id', String(id)]);
  const read = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: read('Absolute upper-left X'), y: read('Absolute upper-left Y'), width: read('Width'), height: read('Height') };
}

// The first truthy value of `test`, asked every `every` ms, or an error naming `what` after `ms`.
export async function until(what, test, ms = 15_000, every = 50) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(every);
  }
}

// A StatusNotifierWatcher of the test's own on the session bus, and the names of the items that
// register with it.
export function startWatcher(script) {
  const watcher = spawn('/usr/bin/python3', [script], { stdio: ['ignore', 'pipe', 'inherit'] });
  watcher.names = [];
  let buffered = '';
  watcher.ready = new Promise((resolve) => {
    watcher.stdout.on('data', (chunk) => {
      buffered += chunk;
      for (let end = buffered.indexOf('\n'); end >= 0; end = buffered.indexOf('\n')) {
        const line = buffered.slice(0, end).trim();
        buffered = buffered.slice(end + 1);
        if (line === 'ready') resolve();
        if (line.startsWith('registered ')) watcher.names.push(line.slice('registered '.length));
      }
    });
  });
  return watcher;
}

export function dbusCall(name, path, method, ...args) {
  return run('dbus-send', ['--session', '--print-reply', '--reply-timeout=2000', `--dest=${name}`, path, method, ...args]);
}

// The visible windows of the process `pid`.
export function windowsOf(pid) {
  try {
    return run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).split('\n').filter(Boolean).map(Number);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// The tray item whose Id is `id`.
export function trayItem(watcher, id) {
  return watcher.names.find((name) => {
    try {
      return new RegExp(`"${id}"`).test(dbusCall(name, '/StatusNotifierItem',
        'org.freedesktop.DBus.Properties.Get', 'string:org.kde.StatusNotifierItem', 'string:Id'));
    } catch {
      return false;
    }
  });
}

// Presses the entry `label` of a tray item's menu, as a desktop's tray does for a click on it.
export function pressTrayMenuEntry(item, label) {
  const layout = dbusCall(item, '/MenuBar', 'com.canonical.dbusmenu.GetLayout', 'int32:0', 'int32:-1', 'array:string:');
  const entry = layout.split('struct {').map((part) => ({
    id: part.match(/^\s*int32 (\d+)/)?.[1],
    label: part.match(/string "label"\s+variant\s+string "([^"]*)"/)?.[1],
  })).find((found) => found.id && found.label === label);
  assert.ok(entry, `the tray menu has no entry "${label}"`);
  dbusCall(item, '/MenuBar', 'com.canonical.dbusmenu.Event', `int32:${entry.id}`, 'string:clicked', 'variant:string:',
    'uint32:0');
}

// A window's picture as PPM: its size and its pixels, three bytes each.
export function picture(window) {
  const bytes = run('import', ['-window', String(window), '-depth', '8', 'ppm:-'], 'buffer');
  const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, 'import wrote no PPM of a byte a colour');
  return { width: Number(header[1]), height: Number(header[2]), pixels: bytes.subarray(header[0].length) };
}

// The rows from `top` up to `bottom` of a picture.
export const rows = (image, top, bottom) => image.pixels.subarray(top * image.width * 3, bottom * image.width * 3);

// The button, as the card's lowest drawn thing: the block of rows above the card's bottom margin
// that differ from the background (the picture's corner), and its middle.
export function locateButton(image) {
  const { width, height, pixels } = image;
  const background = pixels.subarray((height * width - 1) * 3, height * width * 3);
  const drawn = (x, y) => !pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3).equals(background);
  const spanOf = (y) => {
    let left = -1;
    let right = -1;
    for (let x = 0; x < width; ++x) {
      if (!drawn(x, y)) continue;
      if (left < 0) left = x;
      right = x;
    }
    return left < 0 ? null : { left, right };
  };
  let bottom = height - 1;
  while (bottom >= 0 && !spanOf(bottom)) --bottom;
  assert.ok(bottom > 0, 'the card drew nothing');
  let top = bottom;
  while (top > 0 && spanOf(top - 1)) --top;
  let left = width;
  let right = 0;
  for (let y = top; y <= bottom; ++y) {
    const span = spanOf(y);
    left = Math.min(left, span.left);
    right = Math.max(right, span.right);
  }
  const box = { left, right, top, bottom };
  assert.ok(right - left >= 20 && right - left < width / 2 && bottom - top >= 16 && bottom - top < 60,
    `the card's lowest block is no button: ${JSON.stringify(box)}`);
  return { ...box, x: Math.round((left + right) / 2), y: Math.round((top + bottom) / 2) };
}

// The window's picture once two taken a moment apart are the same: drawn, and done moving in.
// A window just shown may not be readable yet (X answers that it isn't viewable while the
// window manager takes it on): that counts as not settled.
export async function settled(window) {
  const readable = () => {
    try {
      return picture(window);
    } catch {
      return null;
    }
  };
  let last = readable();
  return until('the window to settle', async () => {
    await sleep(150);
    const now = readable();
    const same = now && last && now.width === last.width && now.pixels.equals(last.pixels);
    last = now;
    return same ? now : null;
  });
}

// A home of the test's own (`programHome`) whose environment points the program at it on the
// real display.
export async function desktopHome(prefix) {
  const made = await programHome(prefix);
  // A user who has seen the welcome window: it doesn't open over the test's windows at start.
  mkdirSync(join(made.home, 'config', 'Merrowby'), { recursive: true });
  writeFileSync(join(made.home, 'config', 'Merrowby', 'Merrowby.conf'), '[General]\nwelcomeShown=true\n');
  delete made.environment.QT_QPA_PLATFORM; // the real display
  return made;
}

// Runs a client's main so that an error escaping it still counts as a failed run.
export function runClient(main) {
  main().catch((error) => {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exit(1);
  });
}

// ---- a desktop as a person has it, and what they see on it --------------------------------

// The window that has the keyboard, as the window manager says; 0 for none.
export function activeWindow() {
  const said = run('xprop', ['-root', '_NET_ACTIVE_WINDOW']);
  const id = /window id # (0x[0-9a-f]+)/.exec(said);
  return id ? Number(id[1]) : 0;
}

// The window manager's stacking order of its windows, bottom first.
export function stacking() {
  const said = run('xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
  return [...said.matchAll(/0x[0-9a-f]+/g)].map((id) => Number(id[0]));
}

// A panel desktop on the display the test runs on: xfce4-panel at the top of the screen (a task
// list and a clock, as xfce4-panel.xml beside this file sets it up; no tray of its own, so the
// test's watcher stays the tray) over its settings daemon, and xfce4-notifyd as the desktop's
// notification server, all on the session bus of `environment`. Stopped by `stopDesktop`.
export async function startPanelDesktop(environment, home) {
  const config = join(home, 'xfce-config');
  const channel = join(config, 'xfce4', 'xfconf', 'xfce-perchannel-xml');
  mkdirSync(channel, { recursive: true });
  copyFileSync(new URL('./xfce4-panel.xml', import.meta.url), join(channel, 'xfce4-panel.xml'));
  const env = { ...environment, XDG_CONFIG_HOME: config };
  const libexec = '/usr/lib/x86_64-linux-gnu/xfce4';
  const start = (program) => spawn(program, [], { env, stdio: ['ignore', 'ignore', 'ignore'] });
  const daemons = [start(`${libexec}/xfconf/xfconfd`)];
  await until('the panel\'s settings daemon', () => /org\.xfce\.Xfconf/.test(
    run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.ListNames'])));
  daemons.push(start('xfce4-panel'), start(`${libexec}/notifyd/xfce4-notifyd`));
  await until('the panel', () => windowsNamed('xfce4-panel').length > 0, 20_000);
  await until('the notification server', () => /org\.freedesktop\.Notifications/.test(
    run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.ListNames'])));
  return daemons;
}

export function stopDesktop(daemons) {
  for (const daemon of daemons ?? []) if (daemon.exitCode === null) daemon.kill('SIGTERM');
}

// The words a window shows, read from its picture by tesseract, each with its box in screen
// pixels and the line it is on. The picture is kept as `shot`. Read in grey at three times the
// size, where the interface's small type reads far better; with `plain`, in black and white
// instead, where light text on a coloured button does.
export function wordsIn(window, shot, plain = false) {
  run('import', ['-window', String(window), shot]);
  const at = geometry(window);
  const scale = 3;
  const pass = plain ? 'plain' : 'grey';
  const big = shot.replace(/\.png$/, '') + `-${pass}.png`;
  run('convert', [shot, '-colorspace', 'Gray', '-resize', `${scale * 100}%`, ...(plain ? ['-threshold', '60%'] : []),
    big]);
  const table = run('tesseract', [big, '-', '--psm', '11', 'tsv'], 'utf8', oneThread);
  const words = [];
  for (const line of table.split('\n').slice(1)) {
    const cells = line.split('\t');
    if (cells.length < 12 || !cells[11].trim()) continue;
    const [left, top, width, height] = cells.slice(6, 10).map(Number);
    words.push({
      text: cells[11].trim(), line: cells.slice(2, 5).join('.'),
      x: at.x + left / scale, y: at.y + top / scale, width: width / scale, height: height / scale,
    });
  }
  return words;
}

// Where `phrase` shows in the window (see findPhrase), read in grey and then, when that didn't
// find it, in black and white; null when neither does.
export function phraseIn(window, phrase, shot) {
  return findPhrase(wordsIn(window, shot), phrase) ?? findPhrase(wordsIn(window, shot, true), phrase);
}

// The middle, in screen pixels, of the words reading `phrase` one after another on one line
// (letters and digits compared, so "Settings…" matches "Settings..."), or null.
export function findPhrase(words, phrase) {
  const plain = (text) => text.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');
  const wanted = phrase.split(/\s+/).map(plain).filter(Boolean);
  for (let i = 0; i + wanted.length <= words.length; ++i) {
    const run = words.slice(i, i + wanted.length);
    if (run.some((word) => word.line !== run[0].line)) continue;
    if (!run.every((word, k) => plain(word.text) === wanted[k])) continue;
    const left = run[0].x;
    const right = run[run.length - 1].x + run[run.length - 1].width;
    const top = Math.min(...run.map((word) => word.y));
    const bottom = Math.max(...run.map((word) => word.y + word.height));
    return { x: Math.round((left + right) / 2), y: Math.round((top + bottom) / 2), left, right, top, bottom };
  }
  return null;
}

// Waits until `phrase` shows in one of `windows` (a window, or a function giving the windows to
// look in, the newest first), then clicks its middle as a person would.
export async function clickPhrase(windows, phrase, shot, ms = 15_000) {
  const looked = () => (typeof windows === 'function' ? windows() : [windows]);
  const place = await until(`"${phrase}" on screen`, () => {
    for (const window of looked()) {
      const found = phraseIn(window, phrase, shot);
      if (found) return found;
    }
    return null;
  }, ms, 200);
  run('xdotool', ['mousemove', '--sync', String(place.x), String(place.y)]);
  run('xdotool', ['click', '1']);
  return place;
}

// The program's visible windows, the newest first: where its menus and panels are looked for.
export const programWindows = (pid) => () => windowsOf(pid).sort((a, b) => b - a);

// The program's tray menu as a tray host reads it (gdbus on the item's name): label → id.
export function trayMenu(item) {
  const said = run('gdbus', ['call', '--session', '--dest', item, '--object-path', '/MenuBar', '--method',
    'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
  const entries = new Map();
  for (const found of said.matchAll(/\((\d+), \{[^}]*?'label': <'((?:[^'\\]|\\.)*)'>/g))
    entries.set(found[2].replace(/__/g, '_'), Number(found[1]));
  return entries;
}

// A click on the tray menu's entry `id`, as the host sends it.
export function clickTrayEntry(item, id) {
  run('gdbus', ['call', '--session', '--dest', item, '--object-path', '/MenuBar', '--method',
    'com.canonical.dbusmenu.Event', '--', String(id), 'clicked', '<int32 0>', '0']);
}
