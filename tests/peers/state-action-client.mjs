// The official MCP TypeScript SDK client writes an installed app's state and runs its actions on
// a real `merrowby` on a real X display: set_state and run_action, read back with get_state; the
// app's card in the status menu (opened from the program's tray item, over a watcher of the
// test's own) redraws with each change, and merrowby-card draws the state the agent read back; an action that asks first opens the question panel, where the user declines and then
// runs it; the bad input of both tools changes nothing.
//
//   node state-action-client.mjs --merrowby <program> --card <merrowby-card> --watcher <sni-watcher.py>
//        [--shots <folder>]
//   node state-action-client.mjs --merrowby <program> --watcher <sni-watcher.py> --rounds <n>
//
// Meant to run inside tests/scripts/watch-session.sh --windows (Xvfb, openbox, a private bus)
// and, within it, tests/scripts/keyring-session.sh, which gives the launch the integrity key
// that signs the approval the store holds. With --shots, screenshots go there; with --rounds,
// the round trips of set_state and of a one-step run_action are timed that many times.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { callTool, connectHTTP, parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import { dbusCall, desktopHome, geometry, run, runClient, startWatcher, until, windowsNamed } from './desktop.mjs';

// Calls that wait for the user may take up to ten minutes; the SDK's default is one.
const requestOptions = { timeout: 700_000 };

// A counter with a note; "add" takes a declared step, "clear" asks the user first.
export const counterApp = {
  schema: 'merrowby/v0',
  app: 'counter',
  name: 'Counter',
  description: 'Counts what the agent adds',
  permissions: [],
  state: {
    count: { type: 'number', default: 0 },
    note: { type: 'text', default: 'none yet' },
    site: { type: 'object' },
  },
  actions: {
    add: { args: { by: 'int:1-10' }, steps: [{ increment: { count: '$args.by' } }] },
    clear: { args: { why: 'text' }, confirm: 'Clear the count of {$count} ({$args.why})?',
             steps: [{ set: { count: 0, note: 'cleared' } }] },
  },
  views: { menubar: { label: '$count', icon: 'number' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Count: {$count}' }, { text: 'Note: {$note}' }] } }],
};

// Puts the app in the store the way an earlier install left it; the launch signs the approval.
function plant(root) {
  const folder = join(root, 'apps', counterApp.app);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'app.json'), JSON.stringify(counterApp));
  writeFileSync(join(folder, 'grants.json'), JSON.stringify({ granted: [], approved_at: 1, via: 'user' }));
}

// The tray item of the program itself (its id "merrowby").
function programItem(watcher) {
  return watcher.names.find((name) => /"merrowby"/.test(dbusCall(name, '/StatusNotifierItem',
    'org.freedesktop.DBus.Properties.Get', 'string:org.kde.StatusNotifierItem', 'string:Id')));
}

// A click on the program's tray item: the status menu, with the app's tile, once it is mapped.
async function openMenu(watcher, pid) {
  const item = await until('the program\'s tray item', () => programItem(watcher));
  dbusCall(item, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', 'int32:500', 'int32:10');
  const menu = await until('the status menu', () => {
    try {
      return run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).split('\n').filter(Boolean).map(Number)[0];
    } catch {
      return undefined;
    }
  });
  await sleep(500);
  return menu;
}

const call = (client, name, args) => callTool(client, name, args, requestOptions);

const state = async (client) => (await call(client, 'get_state', { app_id: 'counter' })).answer.value;

// A window's picture as PNG bytes.
function shoot(window, file) {
  run('import', ['-window', String(window), file]);
  return readFileSync(file);
}

// The card as merrowby-card draws it with the state the agent read back: its texts, and a PNG.
function drawn(card, work, value, png) {
  const appFile = join(work, 'app.json');
  const stateFile = join(work, 'state.json');
  writeFileSync(appFile, JSON.stringify(counterApp));
  writeFileSync(stateFile, JSON.stringify(value));
  return run(card, [appFile, '--state', stateFile, '--texts', '-o', png]);
}

// Until the menu's picture differs from `before`: the card redrew.
async function redrawn(window, file, before) {
  return until('the card to redraw', () => {
    const now = shoot(window, file);
    return Buffer.compare(now, before) !== 0 ? now : null;
  });
}

async function badInput(client, menu) {
  const before = await state(client);
  const refusals = [
    ['set_state', { app_id: 'counter', path: 'nope', value: 1 }, 'path', 'unknown_state'],
    ['set_state', { app_id: 'counter', path: 'count', value: 'ten' }, 'value', 'wrong_type'],
    ['set_state', { app_id: 'counter', path: `site${'.m'.repeat(600)}`, value: 1 }, 'value', 'too_deep'],
    ['set_state', { app_id: 'counter', path: '', value: 1 }, 'path', 'missing_key'],
    ['set_state', { app_id: 'gone', path: 'count', value: 1 }, 'app_id', 'unknown_app'],
    ['run_action', { app_id: 'counter', action: 'nope' }, 'action', 'unknown_action'],
    ['run_action', { app_id: 'counter', action: 'add', args: { by: 11 } }, 'args.by', 'invalid_arg'],
    ['run_action', { app_id: 'counter', action: 'add', args: { by: 1, more: 2 } }, 'args.more', 'unknown_arg'],
    ['run_action', { app_id: 'counter', action: 'add' }, 'args.by', 'missing_arg'],
    ['run_action', { app_id: 'gone', action: 'add', args: { by: 1 } }, 'app_id', 'unknown_app'],
  ];
  for (const [tool, args, path, code] of refusals) {
    const { isError, answer } = await call(client, tool, args);
    assert.ok(isError, `${tool} ${code}`);
    assert.equal(answer.ok, false);
    assert.deepEqual(answer.errors.map((e) => [e.path, e.code]), [[path, code]], JSON.stringify(answer));
  }
  const wrongType = await call(client, 'set_state', { app_id: 'counter', path: 'count', value: 'ten' });
  assert.equal(wrongType.answer.errors[0].message, "'count' holds number, not string");
  const unknown = await call(client, 'run_action', { app_id: 'counter', action: 'nope' });
  assert.deepEqual(unknown.answer.errors[0].allowed, ['add', 'clear']);
  assert.deepEqual(await state(client), before, 'the refusals changed nothing');
  assert.deepEqual(windowsNamed('Merrowby').filter((w) => w !== menu), [], 'and asked no one');
  console.log(`bad input: ${refusals.length} refusals, nothing changed`);
}

async function scenario(client, options, root, work, watcher, pid) {
  const shots = options.shots;
  // The app's card, as the status menu's tile shows it.
  const menu = await openMenu(watcher, pid);
  const shot = (name) => join(shots ?? work, name);
  let picture = shoot(menu, shot('state-action-start.png'));

  // set_state: a whole key, then a dotted path; read back, drawn, and the card redrawn.
  assert.deepEqual(await call(client, 'set_state', { app_id: 'counter', path: 'count', value: 41 }),
    { isError: false, answer: { ok: true } });
  picture = await redrawn(menu, shot('state-action-set.png'), picture);
  assert.deepEqual(await call(client, 'set_state', { app_id: 'counter', path: 'site.ms', value: 120 }),
    { isError: false, answer: { ok: true } });
  let value = await state(client);
  assert.equal(value.count, 41);
  assert.deepEqual(value.site, { ms: 120 });
  assert.deepEqual((await call(client, 'get_state', { app_id: 'counter', path: 'site.ms' })).answer, { value: 120 });
  let texts = drawn(options.card, work, value, shot('state-action-card-set.png'));
  assert.match(texts, /Count: 41/, texts);
  console.log('set_state: stored, read back, drawn, and the card redrew');

  // run_action of a one-step action, as its button would.
  const added = await call(client, 'run_action', { app_id: 'counter', action: 'add', args: { by: 2 } });
  assert.deepEqual(added.isError, false);
  assert.equal(added.answer.ok, true, JSON.stringify(added.answer));
  picture = await redrawn(menu, shot('state-action-run.png'), picture);
  value = await state(client);
  assert.equal(value.count, 43);
  texts = drawn(options.card, work, value, shot('state-action-card-run.png'));
  assert.match(texts, /Count: 43/, texts);
  console.log('run_action: the action ran, the state and the card followed');

  await badInput(client, menu);

  // An action that asks first: the panel names the agent; Escape declines, Run runs it.
  let asking = call(client, 'run_action', { app_id: 'counter', action: 'clear', args: { why: 'a new week' } });
  let panel = await until('the question panel', () => windowsNamed('Merrowby').find((w) => w !== menu));
  await sleep(300);
  if (shots) run('import', ['-window', 'root', join(shots, 'state-action-confirm.png')]);
  run('xdotool', ['windowactivate', '--sync', String(panel)]);
  run('xdotool', ['key', '--clearmodifiers', 'Escape']);
  assert.deepEqual(await asking, { isError: false, answer: { ok: false, error: 'The user said no' } });
  assert.equal((await state(client)).count, 43, 'nothing ran');

  asking = call(client, 'run_action', { app_id: 'counter', action: 'clear', args: { why: 'a new week' } });
  panel = await until('the question panel', () => windowsNamed('Merrowby').find((w) => w !== menu));
  await sleep(300);
  // Run: the last button of the panel's bottom row, at its right edge inside the padding.
  const frame = geometry(panel);
  run('xdotool', ['mousemove', '--sync', String(frame.x + frame.width - 45), String(frame.y + frame.height - 35)]);
  run('xdotool', ['click', '1']);
  const ran = await asking;
  assert.equal(ran.isError, false);
  assert.equal(ran.answer.ok, true, JSON.stringify(ran.answer));
  // The panel took the keyboard, which closed the menu: open it again to see the card.
  shoot(await openMenu(watcher, pid), shot('state-action-cleared.png'));
  value = await state(client);
  assert.equal(value.count, 0);
  assert.equal(value.note, 'cleared');
  texts = drawn(options.card, work, value, shot('state-action-card-cleared.png'));
  assert.match(texts, /Note: cleared/, texts);

  // The activity log: both answers, as the agent's.
  const confirms = readdirSync(join(root, 'events'))
    .flatMap((file) => readFileSync(join(root, 'events', file), 'utf8').split('\n'))
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((event) => event.type === 'action.confirm');
  assert.deepEqual(confirms.map((event) => [event.name, event.data.answer, event.via]),
    [['clear', 'declined', 'mcp:claude-code'], ['clear', 'run', 'mcp:claude-code']]);
  console.log('confirmation: declined on the panel, then run from it');
}

// Round trips through the client: set_state, and run_action of a one-step action.
async function bench(client, rounds) {
  const measure = async (what, make) => {
    const times = [];
    for (let i = 0; i < rounds; ++i) {
      const started = performance.now();
      const { isError } = await call(client, ...make(i));
      times.push(performance.now() - started);
      assert.ok(!isError);
    }
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    console.log(`${what} over ${rounds} calls: median ${median.toFixed(2)} ms, ` +
                `min ${times[0].toFixed(2)} ms, max ${times[times.length - 1].toFixed(2)} ms`);
  };
  await measure('set_state', (i) => ['set_state', { app_id: 'counter', path: 'count', value: i }]);
  await measure('run_action add', () => ['run_action', { app_id: 'counter', action: 'add', args: { by: 1 } }]);
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'watcher'],
    { display: 'watch-session.sh --windows' });
  assert.ok(options.card || options.rounds, 'needs --card');
  const { home, root, port, token, environment } = await desktopHome('merrowby-state-action-');
  const work = join(home, 'work');
  mkdirSync(work);
  plant(root);
  if (options.shots) mkdirSync(options.shots, { recursive: true });

  let child;
  let client;
  const watcher = startWatcher(options.watcher);
  try {
    await watcher.ready;
    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, child);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectHTTP(client, port, token, requestOptions);
    // The app runs once the launch has signed its approval.
    await until('the app to run', async () => {
      const listed = (await call(client, 'list_apps', {})).answer.apps;
      return listed.length === 1 && listed[0].status === 'running';
    });

    if (options.rounds) {
      // The card is on screen, so each change is drawn as the calls go.
      await openMenu(watcher, child.pid);
      await bench(client, Number(options.rounds));
    }
    else await scenario(client, options, root, work, watcher, child.pid);
    console.log('state-action: 1 passed, 0 failed');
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
