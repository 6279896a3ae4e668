// What the desktop peer tests share: running a tool of the desktop, finding and measuring
// windows, waiting for a condition, and a StatusNotifierWatcher of the test's own.

import { execFileSync, spawn } from 'node:child_process';

import { sleep } from './peer-process.mjs';

export function run(program, args, encoding = 'utf8') {
  return execFileSync(program, args, { encoding, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20 });
}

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
