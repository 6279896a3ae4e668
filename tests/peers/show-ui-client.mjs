// The official MCP TypeScript SDK client asks the user through a real `merrowby` on a real X
// display: the question panel opens above the other windows on every desktop without taking the
// focus from the window that has it, the user answers with the keyboard, and the agent gets the
// answer. Runs inside tests/scripts/watch-session.sh --windows (Xvfb, openbox, a private bus).
//
//   node show-ui-client.mjs --merrowby <program> [--shots <folder>] [--rounds <n>]
//
// With --shots, screenshots of the screen go there; with --rounds, the time from the show_ui
// call to the panel being mapped is measured that many times and printed.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { connectHTTP, freePort, parseArguments, sleep, stopProcess, textOf, waitForEndpoint } from './peer-process.mjs';
import { geometry, run, windowsNamed } from './desktop.mjs';

const requestOptions = { timeout: 3_700_000 };

async function until(what, test, ms = 10_000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = test();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(5);
  }
}

const activeWindow = () => Number(run('xprop', ['-root', '_NET_ACTIVE_WINDOW']).match(/0x[0-9a-f]+/)[0]);
const property = (id, name) => run('xprop', ['-id', String(id), name]);
// A panel that opens for this call, once it is mapped: [its window, milliseconds from the call].
async function panelFor(before, started) {
  const id = await until('the question panel', () => windowsNamed('Merrowby').find((w) => !before.includes(w)));
  return [id, performance.now() - started];
}

function ask(client, args) {
  return client.callTool({ name: 'show_ui', arguments: args }, undefined, requestOptions).then((result) => ({
    isError: result.isError ?? false,
    answer: JSON.parse(textOf(result)),
  }));
}

function keysTo(id, ...keys) {
  // The user clicks into the panel first: it did not take the focus when it opened.
  run('xdotool', ['windowactivate', '--sync', String(id)]);
  run('xdotool', ['key', '--clearmodifiers', ...keys]);
}

const migrations = {
  title: 'Run the 3 pending migrations?',
  state: { pending: 3 },
  card: {
    column: [
      { text: '{$pending} migrations are waiting. Leave a note for the log:' },
      { field: 'Note', type: 'text', bind: '$ui.note' },
      {
        row: [
          { button: 'Not now', submit: 'later', style: 'secondary' },
          { button: 'Run them', submit: 'run', style: 'primary', keys: 'return' },
        ],
        justify: 'end',
      },
    ],
  },
};

async function scenario(client, shots, dataHome) {
  // The window the user works in holds the focus before the question comes.
  const before = windowsNamed('Merrowby');
  const worker = windowsNamed('xmessage')[0];
  run('xdotool', ['windowactivate', '--sync', String(worker)]);
  assert.equal(activeWindow(), worker, 'the user window has the focus');

  // A request that fails its checks shows nothing.
  const refused = await ask(client, { ...migrations, timeout: 0 });
  assert.equal(refused.isError, true);
  assert.equal(refused.answer.message, 'Nothing was shown. Fix the issues and call show_ui again.');
  assert.deepEqual(refused.answer.errors.map((e) => e.path), ['timeout']);
  assert.deepEqual(windowsNamed('Merrowby'), before, 'no panel opened');

  // The question: above, on every desktop, a tool window, centred, and the focus stays put.
  let started = performance.now();
  let call = ask(client, migrations);
  const [panel, mappedMs] = await panelFor(before, started);
  console.log(`panel mapped ${mappedMs.toFixed(1)} ms after the call`);
  const state = property(panel, '_NET_WM_STATE');
  assert.match(state, /_NET_WM_STATE_ABOVE/, state);
  // Every desktop: openbox keeps that as the desktop number "all" (it has no sticky state).
  await until('the panel on every desktop', () => /= 4294967295/.test(property(panel, '_NET_WM_DESKTOP')), 2000);
  assert.match(property(panel, '_NET_WM_WINDOW_TYPE'), /_NET_WM_WINDOW_TYPE_UTILITY/);
  await sleep(300); // a window manager that meant to focus it would have by now
  assert.equal(activeWindow(), worker, 'the panel opened without taking the focus');
  const frame = geometry(panel);
  assert.equal(frame.width, 460);
  assert.equal(frame.x, Math.round((1024 - 460) / 2), 'centred on the screen');
  if (shots) run('import', ['-window', 'root', join(shots, 'question-panel.png')]);

  // The user clicks into the note, types, and presses Return, the run button's key.
  run('xdotool', ['windowactivate', '--sync', String(panel)]);
  // The note's box: below who asks, the title, the text and the field's label.
  run('xdotool', ['mousemove', '--sync', String(frame.x + 200), String(frame.y + 126)]);
  run('xdotool', ['click', '1']);
  run('xdotool', ['type', '--delay', '20', 'after lunch']);
  await sleep(100);
  if (shots) run('import', ['-window', 'root', join(shots, 'question-panel-typed.png')]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  let result = await call;
  assert.equal(result.isError, false);
  assert.deepEqual(result.answer, { status: 'submitted', button: 'run', values: { note: 'after lunch' } });
  await until('the panel to close', () => !windowsNamed('Merrowby').includes(panel));
  console.log('Return answered: submitted "run" with the typed note');

  // Escape closes the panel: cancelled, with the values so far (none).
  call = ask(client, migrations);
  const [second] = await panelFor(before, performance.now());
  keysTo(second, 'Escape');
  result = await call;
  assert.deepEqual(result.answer, { status: 'cancelled', values: {} });
  console.log('Escape answered: cancelled');

  // Two questions at once: each gets its own panel and its own answer.
  const first = ask(client, { ...migrations, title: 'First' });
  const [firstPanel] = await panelFor(before, performance.now());
  const other = ask(client, { ...migrations, title: 'Second' });
  const [otherPanel] = await panelFor([...before, firstPanel], performance.now());
  keysTo(otherPanel, 'Escape');
  assert.deepEqual((await other).answer.status, 'cancelled');
  assert.ok(windowsNamed('Merrowby').includes(firstPanel), 'the first panel still waits');
  keysTo(firstPanel, 'Return');
  assert.deepEqual((await first).answer, { status: 'submitted', button: 'run', values: {} });
  console.log('two panels at once: each answered on its own');

  // Nobody answers: the time limit does.
  result = await ask(client, { ...migrations, timeout: 1 });
  assert.deepEqual(result.answer, { status: 'timeout', values: {} });
  console.log('the time limit answered: timeout');

  // The activity log holds what was asked and how it ended, never the values.
  const events = readdirSync(join(dataHome, 'Merrowby', 'events'))
    .flatMap((file) => readFileSync(join(dataHome, 'Merrowby', 'events', file), 'utf8').split('\n'))
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((event) => event.type.startsWith('ui.'));
  assert.equal(events.length, 10, 'five questions shown and answered');
  const firstAnswer = events.find((event) => event.type === 'ui.answered');
  assert.deepEqual(firstAnswer.data, { status: 'submitted', button: 'run', keys: ['note'] });
  assert.equal(firstAnswer.name, 'Run the 3 pending migrations?');
  assert.equal(firstAnswer.via, 'mcp:claude-code');
  assert.ok(!JSON.stringify(events).includes('after lunch'), 'the typed note is not logged');
}

async function bench(client, rounds) {
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const before = windowsNamed('Merrowby');
    const started = performance.now();
    const call = ask(client, migrations);
    const [panel, ms] = await panelFor(before, started);
    times.push(ms);
    keysTo(panel, 'Escape');
    await call;
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`show_ui call to panel mapped over ${rounds} rounds: median ${median.toFixed(1)} ms, ` +
              `min ${times[0].toFixed(1)} ms, max ${times[times.length - 1].toFixed(1)} ms`);
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby'], { display: 'watch-session.sh --windows' });
  const home = mkdtempSync(join(tmpdir(), 'merrowby-show-ui-'));
  const dataHome = join(home, 'data');
  mkdirSync(join(dataHome, 'Merrowby'), { recursive: true, mode: 0o700 });
  const port = await freePort();
  const token = randomBytes(32).toString('hex');
  writeFileSync(join(dataHome, 'Merrowby', 'config.json'), JSON.stringify({ port, token }), { mode: 0o600 });
  // A user who has seen the welcome window: it doesn't open over the panels at start.
  mkdirSync(join(home, 'config', 'Merrowby'), { recursive: true });
  writeFileSync(join(home, 'config', 'Merrowby', 'Merrowby.conf'), '[General]\nwelcomeShown=true\n');
  if (options.shots) mkdirSync(options.shots, { recursive: true });

  const environment = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: join(home, 'config'),
  };
  delete environment.QT_QPA_PLATFORM; // the real display
  let child;
  let worker;
  let client;
  try {
    // The user's own window, which has the focus when the agent asks.
    worker = spawn('xmessage', ['-geometry', '360x120+20+20', 'The window the user works in'], { stdio: 'ignore' });
    await until('the user window', () => windowsNamed('xmessage').length === 1);

    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, child);

    // The name the panel shows as the one asking ("Claude Code").
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectHTTP(client, port, token, requestOptions);

    if (options.rounds) await bench(client, Number(options.rounds));
    else await scenario(client, options.shots, dataHome);
    console.log('show-ui: 1 passed, 0 failed');
  } catch (error) {
    // Said before the program stops: calls still waiting then fail with a closed connection.
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exit(1);
  } finally {
    if (client) await client.close().catch(() => {});
    if (child) await stopProcess(child.pid);
    if (worker) await stopProcess(worker.pid);
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
