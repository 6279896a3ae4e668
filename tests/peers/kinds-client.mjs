// Every source kind and every step kind the catalogue offers, run once through the running
// program as a user starts it: the real merrowby in a private session with the services the
// desktop tests start (python3-dbusmock's system services, PulseAudio, Xvfb with openbox), and
// beside them a keyring, a notification server, the desktop portal's file chooser and a loopback
// HTTP server of the test's own. An agent installs two apps with the official MCP client, the
// user allows each on the real approval sheet; the steps an agent may run go through run_action,
// the ones only the user's own click runs are pressed in the app's pop-out with xdotool, and the
// sources are read from the app's runtime memory. Each kind answers with a real value or its own
// failure for the input it was given, and none says that a service the session has "isn't
// available here", "aren't available here" or "Couldn't start" a program. The folder source
// follows a file added to its folder within 2 s, on the card too.
//
//   node kinds-client.mjs --merrowby <program> --chooser <portal_file_chooser.py> [--shots <folder>]
//
// Runs inside tests/scripts/watch-session.sh (with its services). Prints the table of kinds and
// what each answered.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

import { callTool, connectHTTP, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import {
  dbusCall, desktopHome, geometry, locateButton, picture, run, runClient, settled, until, windowsNamed, windowsOf,
} from './desktop.mjs';

// Calls that wait for the user may take minutes; the SDK's default is one.
const requestOptions = { timeout: 60_000 };

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  assert.ok(options.merrowby, 'needs --merrowby');
  assert.ok(options.chooser, 'needs --chooser (tests/scripts/portal_file_chooser.py)');
  assert.ok(process.env.DISPLAY, 'needs a display: run it inside watch-session.sh');
  assert.ok(process.env.MERROWBY_WATCH_TEST, 'needs the mocked services: run it inside watch-session.sh');
  return options;
}

// What no kind may answer for a service this session has.
const absent = /isn't available here|aren't available here|Couldn't start [a-z]/;

// A later change turns these into real answers; until then each keeps the answer it has now.
const later = new Set(['display.sleep', 'wallpaper.set', 'ai.generate', 'translate', 'shortcuts.run', 'share']);

// This session runs no calendar store (tests/scripts/eds-session.sh runs these against Evolution
// Data Server), so these answer as the store's absence does.
const notInSession = new Set(['calendar', 'reminders', 'reminders.add', 'reminders.done']);

// The steps an agent may run, one action each: [kind, steps, what a good answer is]. `ok` wants
// a run that ended well; a pattern wants the kind's own failure for the input given (the session
// has no media player, no Bluetooth adapter, no relay sign-in, no calendar store).
const url = (server, path) => `http://127.0.0.1:${server.address().port}${path}`;
const agentSteps = (server) => [
  ['set', [{ set: { n: 1 } }], 'ok'],
  ['push', [{ push: { log: 'one' }, max: 5 }], 'ok'],
  ['increment', [{ increment: { n: 1 } }], 'ok'],
  ['remove', [{ remove: { log: { at: 0 } } }], 'ok'],
  ['update', [{ update: { items: { at: 0, set: { done: true } } } }], 'ok'],
  ['move', [{ move: { items: { at: 0, by: 1 } } }], 'ok'],
  ['random', [{ random: 'number', min: 1, max: 6, as: 'roll' }], 'ok'],
  ['refresh', [{ refresh: 'feed' }], 'ok'],
  ['cli', [{ cli: 'echo', args: ['hello'], as: 'said' }], 'ok'],
  ['script', [{ script: 'hello.sh', as: 'said' }], 'ok'],
  ['fetch', [{ fetch: url(server, '/tea.json'), as: 'got' }], 'ok'],
  ['screen.capture', [{ 'screen.capture': { mode: 'screen' }, as: 'shot' }], 'ok'],
  ['vision.ocr', [{ 'screen.capture': { mode: 'screen' }, as: 'shot' }, { 'vision.ocr': '$shot', as: 'text' }], 'ok'],
  ['vision.codes', [{ 'screen.capture': { mode: 'screen' }, as: 'shot' }, { 'vision.codes': '$shot', as: 'codes' }],
    'ok'],
  ['image.compose', [{ 'screen.capture': { mode: 'screen' }, as: 'shot' },
    { 'image.compose': { image: '$shot', background: { hue: 'indigo' }, padding: 'l', corners: 'm' }, as: 'poster' }],
  'ok'],
  ['mic.record.start', [{ 'mic.record.start': { max_seconds: 30 } }], 'ok'],
  ['mic.record.stop', [{ 'mic.record.stop': {}, as: 'recording' }], 'ok'],
  ['speech.transcribe', [{ 'mic.record.start': { max_seconds: 5 } }, { 'mic.record.stop': {}, as: 'recording' },
    { 'speech.transcribe': '$recording.path', language: 'en-US', as: 'words' }], 'ok'],
  ['clipboard.write', [{ 'clipboard.write': { text: 'copied by a step' } }], 'ok'],
  ['files.save', [{ 'files.save': { to: '$settings.inbox', name: 'notes.md', data: 'a note' }, as: 'saved' }], 'ok'],
  ['files.list', [{ 'files.list': '$settings.inbox', as: 'files' }], 'ok'],
  ['files.info', [{ 'files.save': { to: '$settings.inbox', name: 'info.md', data: 'x' }, as: 'saved' },
    { 'files.info': '$saved', as: 'info' }], 'ok'],
  ['files.keep', [{ 'files.save': { to: '$settings.inbox', name: 'keep.md', data: 'x' }, as: 'saved' },
    { 'files.keep': '$saved', as: 'kept' }], 'ok'],
  ['files.rename', [{ 'files.save': { to: '$settings.inbox', name: 'old.md', data: 'x' }, as: 'saved' },
    { 'files.rename': { file: '$saved', name: 'new' }, as: 'renamed' }], 'ok'],
  ['files.move', [{ 'files.save': { to: '$settings.inbox', name: 'moving.md', data: 'x' }, as: 'saved' },
    { 'files.move': { file: '$saved', to: '$settings.done' }, as: 'moved' }], 'ok'],
  ['notify', [{ notify: { title: 'Kinds', body: 'A notice' } }], 'ok'],
  ['open', [{ open: url(server, '/page') }], /couldn't open the link/],
  ['send', [{ send: { pings: { text: 'ping' } } }], /./],
  ['audio.volume.set', [{ 'audio.volume.set': 30 }], 'ok'],
  ['audio.mute', [{ 'audio.mute': 'toggle' }], 'ok'],
  ['audio.input.mute', [{ 'audio.input.mute': true }], 'ok'],
  ['audio.output.set', [{ 'audio.output.set': 'Null Output' }], /./],
  ['audio.input.set', [{ 'audio.input.set': 'Null Input' }], /./],
  ['wifi.power', [{ 'wifi.power': 'toggle' }], /./],
  ['wifi.join', [{ 'wifi.join': 'No Such Network' }], /No Such Network|network/i],
  ['bluetooth.connect', [{ 'bluetooth.connect': 'No Such Headset' }], /./],
  ['bluetooth.disconnect', [{ 'bluetooth.disconnect': 'No Such Headset' }], /./],
  ['media.play', [{ 'media.play': {} }], /./],
  ['media.pause', [{ 'media.pause': {} }], /./],
  ['media.toggle', [{ 'media.toggle': {} }], /./],
  ['media.next', [{ 'media.next': {} }], /./],
  ['media.previous', [{ 'media.previous': {} }], /./],
  ['media.seek', [{ 'media.seek': { by: -15 } }], /./],
  ['display.sleep', [{ 'display.sleep': {} }], /./],
  ['awake.start', [{ 'awake.start': { minutes: 5 } }], 'ok'],
  ['awake.stop', [{ 'awake.stop': {} }], 'ok'],
  ['wallpaper.set', [{ 'screen.capture': { mode: 'screen' }, as: 'shot' }, { 'wallpaper.set': '$shot' }], /./],
  ['reminders.add', [{ 'reminders.add': { title: 'Milk' }, as: 'reminder' }], /./],
  ['reminders.done', [{ 'reminders.done': { id: 'no-such-reminder', done: true } }], /./],
  ['haptic', [{ haptic: 'success' }], 'ok'],
  ['sound', [{ sound: 'done' }], 'ok'],
  ['speak', [{ speak: 'Kinds' }], 'ok'],
  ['ai.generate', [{ 'ai.generate': 'Say hello', as: 'answer' }], /./],
  ['translate', [{ translate: 'Hello', to: 'fr', as: 'french' }], /./],
  ['shortcuts.run', [{ 'shortcuts.run': 'Log Water', as: 'output' }], /./],
  ['toast', [{ toast: 'Saved' }], 'ok'],
  ['notch', [{ notch: { title: 'Deploy finished', tone: 'good', seconds: 2 } }], 'ok'],
  ['open_card', [{ open_card: 'detail' }], 'ok'],
  ['close_card', [{ close_card: true }], 'ok'],
  ['pop_out', [{ pop_out: true }], 'ok'],
  ['canvas.clear', [{ 'canvas.clear': 'sketch' }], 'ok'],
  ['if', [{ if: '$n', then: [{ set: { n: 2 } }], else: [{ set: { n: 3 } }] }], 'ok'],
  ['each', [{ each: '$items', do: [{ increment: { n: 1 } }] }], 'ok'],
  ['job.cancel', [{ 'job.cancel': 'slow' }], 'ok'],
];

// The steps only the user's own click runs, pressed in the pop-out of the app "taps".
const tapSteps = [
  ['ask', { ask: { title: 'Which tea?', choices: ['Green', 'Black'] }, as: 'answer' }, 'ok'],
  ['files.pick', { 'files.pick': { multiple: false }, as: 'picked' }, 'ok'],
  ['photos.pick', { 'photos.pick': { multiple: true, max: 2 }, as: 'photos' }, /./],
  ['camera.take', { 'camera.take': { camera: 'back' }, as: 'photo' }, /./],
  ['scan.code', { 'scan.code': { types: ['qr'] }, as: 'code' }, /./],
  ['location.get', { 'location.get': { accuracy: 'city' }, as: 'here' }, /./],
  ['share', { share: { text: 'Kinds' } }, /./],
  ['clipboard.read', { 'clipboard.read': ['text'], as: 'clip' }, 'ok'],
  ['screen.record.start', { 'screen.record.start': { target: 'display', max_seconds: 5 } }, 'ok'],
];

// Every source kind, one source each: [kind, declaration, what a good answer is].
const sourceKinds = (server) => [
  ['fetch', { fetch: url(server, '/tea.json') }, 'ok'],
  ['cli', { cli: 'echo', args: ['1'], parse: 'lines', every: 3600 }, 'ok'],
  ['script', { script: 'hello.sh', every: 3600 }, 'ok'],
  ['inbox', { inbox: 'hooks', mode: 'push', max: 5 }, 'pushed'],
  ['system', { system: 'power' }, 'ok'],
  ['devices', { devices: 'others' }, 'ok'],
  ['calendar', { calendar: { days: 3 } }, /./],
  ['reminders', { reminders: { done: false } }, /./],
  ['activity', { activity: ['idle'] }, 'ok'],
  ['folder', { folder: '$settings.inbox' }, 'ok'],
];

const kindsApp = (server) => {
  const actions = {};
  agentSteps(server).forEach(([kind, steps]) => { actions[`run_${kind.replace(/\W/g, '_')}`] = { steps }; });
  actions.slow = { job: true, steps: [{ set: { n: 0 } }] };
  const sources = {};
  sourceKinds(server).forEach(([kind, declaration]) => { sources[`s_${kind}`] = declaration; });
  sources.feed = { fetch: url(server, '/tea.json') };
  sources.pings = { inbox: 'pings' };
  return {
    schema: 'merrowby/v0',
    app: 'kinds',
    name: 'Kinds',
    description: 'Every kind once',
    permissions: [
      'net:127.0.0.1', 'cli:echo', 'script:hello.sh', 'screen.capture', 'vision.ocr', 'mic.record', 'speech.transcribe',
      'clipboard.write', 'clipboard.read', 'files.write:inbox', 'files.write:done', 'files.read:inbox', 'notify',
      'open:url', 'send:pings', 'audio.control', 'wifi.control', 'bluetooth.control', 'media.control', 'power.control',
      'wallpaper.control', 'reminders.write', 'reminders.read', 'calendar.read', 'speak', 'ai.generate', 'translate',
      'shortcuts.run:Log Water', 'power.read', 'inbox:hooks', 'inbox:pings', 'activity',
    ],
    settings: {
      inbox: { type: 'folder', label: 'Inbox', required: true },
      done: { type: 'folder', label: 'Done', required: true },
    },
    state: {
      n: { type: 'number', default: 0 },
      log: { type: 'list', default: ['zero'] },
      items: { type: 'list', default: [{ done: false }, { done: false }] },
      sketch: { type: 'object' },
    },
    scripts: { 'hello.sh': 'echo hello' },
    sources,
    actions,
    cards: [
      { id: 'main', layout: { column: [
        { text: 'Inbox: {$s_folder.files | count} files' },
        { list: '$s_folder.files', item: { text: '$item.name' } },
        { canvas: 'sketch', bind: '$sketch' },
      ] } },
      { id: 'detail', layout: { text: 'Detail' } },
    ],
  };
};

// One button at a time: the one whose kind `tap` names.
const tapsApp = () => {
  const actions = {
    show: { steps: [{ pop_out: true }] },
    stop_recording: { steps: [{ 'screen.record.stop': {}, as: 'recording' }] },
  };
  const buttons = [];
  tapSteps.forEach(([kind, step]) => {
    const name = `tap_${kind.replace(/\W/g, '_')}`;
    actions[name] = { steps: [step] };
    buttons.push({ button: kind, on: name, when: `$tap.${kind.replace(/\W/g, '_')}` });
  });
  return {
    schema: 'merrowby/v0',
    app: 'taps',
    name: 'Taps',
    description: 'Every kind that needs a click',
    permissions: ['camera', 'location', 'share', 'clipboard.read', 'screen.record'],
    state: { tap: { type: 'object', default: {} } },
    actions,
    // The clipboard source makes the app's values and failures private from agents: it lives
    // here, where the answers are read from the activity log.
    sources: { s_clipboard: { clipboard: ['text'] } },
    cards: [{ id: 'main', layout: { column: [{ text: 'Taps' }, ...buttons] } }],
  };
};

async function startServer() {
  const server = createServer((request, response) => {
    if (request.url === '/tea.json') {
      response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ name: 'Assam' }));
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/plain' }).end('a page');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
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

// A helper service on the session's bus, up once it owns its name.
async function startService(name, program, args, environment = process.env) {
  const child = spawn(program, args, { env: environment, stdio: ['pipe', 'ignore', 'inherit'] });
  await until(name, () => owned(name), 10_000);
  return child;
}

// The activity log's records, oldest first.
function events(root) {
  const folder = join(root, 'events');
  return readdirSync(folder).sort()
    .flatMap((file) => readFileSync(join(folder, file), 'utf8').split('\n'))
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

// The app's runtime memory: each source's status under "meta".
function meta(root, app) {
  for (const name of readdirSync(root)) {
    const file = join(root, name, app, 'runtime.json');
    try {
      if (statSync(file).isFile()) return JSON.parse(readFileSync(file, 'utf8')).meta ?? {};
    } catch {
      // not in this folder
    }
  }
  try {
    return JSON.parse(readFileSync(join(root, app, 'runtime.json'), 'utf8')).meta ?? {};
  } catch {
    return {};
  }
}

// Installs the app through create_app and allows it on the real sheet with Return.
async function install(client, app, shots) {
  const installing = callTool(client, 'create_app', { app }, requestOptions);
  installing.catch(() => {});
  const [sheet] = await until(`the sheet "Add ${app.name}?"`, async () => {
    const found = windowsNamed(`Add ${app.name}?`);
    if (found.length) return found;
    // A refusal comes back without a sheet.
    const done = await Promise.race([installing, sleep(50).then(() => null)]);
    if (done) throw new Error(`create_app answered ${JSON.stringify(done.answer)}`);
    return null;
  }, 20_000);
  await sleep(1200); // a sheet ignores keys for its first second
  run('xdotool', ['windowactivate', '--sync', String(sheet)]);
  run('import', ['-window', 'root', join(shots, `kinds-sheet-${app.app}.png`)]);
  if (app.scripts) {
    // An app that runs scripts asks for "I understand the risks…" first, left of the footer.
    const frame = geometry(sheet);
    run('xdotool', ['mousemove', '--sync', String(frame.x + 32), String(frame.y + frame.height - 56)]);
    run('xdotool', ['click', '1']);
    await sleep(300);
  }
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  const installed = await installing;
  assert.equal(installed.answer.status, 'installed', JSON.stringify(installed.answer));
}

// The answer a row got, as the table prints it.
const said = (answer) => (answer.ok ? `ok ${JSON.stringify(answer.result ?? null).slice(0, 70)}` : `error: ${answer.error}`);

function judge(failures, kind, answer, expected) {
  const text = answer.ok ? '' : String(answer.error ?? '');
  if (!later.has(kind) && !notInSession.has(kind) && absent.test(text)) failures.push(`${kind}: ${text}`);
  else if (expected === 'ok' && !answer.ok) failures.push(`${kind} failed: ${text}`);
  else if (expected instanceof RegExp && !answer.ok && !expected.test(text)) failures.push(`${kind}: ${text}`);
}

async function scenario(context) {
  const table = [];
  const failures = [];
  try {
    await kinds(context, table, failures);
  } finally {
    console.log('\nkind | answer');
    for (const [kind, answer] of table) console.log(`${kind} | ${answer}`);
  }
  assert.deepEqual(failures, []);
}

async function kinds({ client, root, pid, server, inbox, done, shots }, table, failures) {

  await install(client, kindsApp(server), shots);
  // The folder settings are the user's: the setup sheet asks for them, the portal's chooser
  // answers with the test's folders.
  await chooseFolders(pid, inbox, done, shots);

  // ---- the sources ----
  for (const [kind, , expected] of sourceKinds(server)) {
    const key = `s_${kind}`;
    if (expected === 'pushed') {
      // Pushed to, never run: an event posted to the app's inbox with its token lands in state.
      const app = (await callTool(client, 'get_app', { app_id: 'kinds' }, requestOptions)).answer;
      const address = app.inboxes?.find((entry) => entry.name === 'hooks')?.url;
      assert.ok(address, `no inbox address in ${JSON.stringify(app.inboxes)}`);
      const tokens = JSON.parse(readFileSync(join(root, 'inbox-tokens.json'), 'utf8'));
      const posted = await fetch(address, { method: 'POST', body: JSON.stringify({ text: 'hook' }),
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${tokens['kinds/hooks']}` } });
      const value = await until('the pushed event', async () => {
        const state = (await callTool(client, 'get_state', { app_id: 'kinds', path: key }, requestOptions)).answer;
        return Array.isArray(state.value) && state.value.length ? state.value : null;
      });
      table.push([`source ${kind}`, `posted ${posted.status}: ${JSON.stringify(value).slice(0, 60)}`]);
      continue;
    }
    const status = await until(`the ${kind} source's run`, () => {
      const entry = meta(root, 'kinds')[key];
      return entry && entry.status !== 'running' ? entry : null;
    });
    const answer = status.status === 'ok' ? { ok: true } : { ok: false, error: JSON.stringify(status.error) };
    judge(failures, kind, answer, expected);
    table.push([`source ${kind}`, answer.ok ? 'ok' : `error: ${answer.error}`]);
  }

  // A file added to the chosen folder is listed, and drawn on the card, within 2 s.
  writeFileSync(join(inbox, 'arrived.txt'), 'new');
  const added = Date.now();
  try {
    await until('the new file in the folder source', async () => {
      const state = (await callTool(client, 'get_state', { app_id: 'kinds', path: 's_folder' }, requestOptions)).answer;
      return (state.value?.files ?? []).some((file) => file.name === 'arrived.txt');
    }, 2_000);
    table.push(['folder follows a new file', `${Date.now() - added} ms`]);
  } catch {
    failures.push('the folder source missed the new file for 2 s');
  }

  // ---- the steps an agent may run ----
  let card;
  for (const [kind, , expected] of agentSteps(server)) {
    const before = windowsNamed('Kinds');
    const { answer } = await callTool(client, 'run_action', { app_id: 'kinds', action: `run_${kind.replace(/\W/g, '_')}` },
      requestOptions);
    judge(failures, kind, answer, expected);
    table.push([kind, `${later.has(kind) ? '(later) ' : ''}${said(answer)}`]);
    // The pop-out that pop_out opens is the program's new window under the app's name.
    if (kind === 'pop_out') card = await poppedOut(pid, 'Kinds', before);
  }
  // The card with the new file, as the pop-out that pop_out opened draws it.
  await settled(card);
  run('import', ['-window', String(card), join(shots, 'kinds-card.png')]);

  // ---- the steps only the user's click runs ----
  await install(client, tapsApp(), shots);
  const shown = windowsNamed('Taps');
  await callTool(client, 'run_action', { app_id: 'taps', action: 'show' }, requestOptions);
  const pop = await poppedOut(pid, 'Taps', shown);
  for (const [kind, , expected] of tapSteps) {
    await callTool(client, 'set_state', { app_id: 'taps', path: 'tap', value: { [kind.replace(/\W/g, '_')]: true } },
      requestOptions);
    await sleep(300);
    const image = await settled(pop);
    const frame = geometry(pop);
    const button = locateButton(image);
    const before = events(root).length;
    const panels = windowsNamed('Merrowby');
    // The portal's chooser answers with a file of the test's.
    if (kind === 'files.pick') {
      dbusCall('org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop',
        'org.freedesktop.DBus.Mock.Answer', 'uint32:0', `array:string:file://${join(inbox, 'first.txt')}`);
    }
    run('xdotool', ['mousemove', '--sync', String(frame.x + button.x), String(frame.y + button.y)]);
    run('xdotool', ['click', '1']);
    if (kind === 'ask') {
      // The question comes up in front; the person picks the first choice with Return.
      const panel = await until('the question panel', () => windowsNamed('Merrowby').find((w) => !panels.includes(w)));
      await settled(panel);
      run('import', ['-window', 'root', join(shots, 'kinds-ask.png')]);
      run('xdotool', ['windowactivate', '--sync', String(panel)]);
      run('xdotool', ['key', '--clearmodifiers', 'Return']);
    }
    const result = await until(`the ${kind} press`, () => events(root).slice(before)
      .find((event) => event.app === 'taps' && event.type === 'action.result'), 30_000);
    const answer = result.data.ok ? { ok: true, result: result.data.result } : { ok: false, error: result.data.error };
    if (result.via !== 'user') failures.push(`${kind} ran by ${result.via}`);
    judge(failures, kind, answer, expected);
    table.push([`${kind} (pressed)`, `${later.has(kind) ? '(later) ' : ''}${said(answer)}`]);
    // Anything a kind opened (a camera window, a chooser) is asked to close before the next press.
    for (const window of windowsOf(pid)) {
      if (window !== pop && window !== card) run('wmctrl', ['-i', '-c', String(window)]);
    }
  }
  const clipboard = await until('the clipboard source\'s run', () => {
    const entry = meta(root, 'taps').s_clipboard;
    return entry && entry.status !== 'running' ? entry : null;
  });
  judge(failures, 'clipboard', clipboard.status === 'ok' ? { ok: true } : { ok: false, error: JSON.stringify(clipboard.error) }, 'ok');
  table.push(['source clipboard', clipboard.status === 'ok' ? 'ok' : `error: ${JSON.stringify(clipboard.error)}`]);
  // The recording the press started ends with a step an agent may run.
  const stopped = (await callTool(client, 'run_action', { app_id: 'taps', action: 'stop_recording' },
    requestOptions)).answer;
  judge(failures, 'screen.record.stop', stopped, 'ok');
  table.push(['screen.record.stop', said(stopped)]);
  // A click-only kind that an agent runs is refused.
  const refused = (await callTool(client, 'run_action', { app_id: 'taps', action: 'tap_screen_record_start' },
    requestOptions)).answer;
  if (refused.ok) failures.push('an agent started a screen recording');
  table.push(['screen.record.start by an agent', said(refused)]);
}

// The pop-out window of the app named `name` that wasn't there `before`, drawn by the program.
function poppedOut(pid, name, before) {
  return until(`the pop-out of ${name}`, () => {
    const mine = windowsOf(pid);
    return windowsNamed(name).find((window) => mine.includes(window) && !before.includes(window));
  });
}

// The middle of the rightmost button of the lowest row a window draws (a sheet's "Done"): the
// block of rows above the bottom margin that differ from the corner's colour, and in it the
// rightmost run of drawn columns.
function lowestRightButton(image) {
  const { width, height, pixels } = image;
  const background = pixels.subarray((height * width - 1) * 3, height * width * 3);
  const drawn = (x, y) => !pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3).equals(background);
  const rowDrawn = (y) => { for (let x = 0; x < width; ++x) if (drawn(x, y)) return true; return false; };
  let bottom = height - 1;
  while (bottom > 0 && !rowDrawn(bottom)) --bottom;
  let top = bottom;
  while (top > 0 && rowDrawn(top - 1)) --top;
  const column = (x) => { for (let y = top; y <= bottom; ++y) if (drawn(x, y)) return true; return false; };
  let right = width - 1;
  while (right > 0 && !column(right)) --right;
  let left = right;
  for (let gap = 0; left > 0 && gap < 6; --left) gap = column(left - 1) ? 0 : gap + 1;
  return { x: Math.round((left + right) / 2), y: Math.round((top + bottom) / 2) };
}

// The setup sheet that opened for the folders: each "Choose…" reached with Tab and pressed with
// Space, the portal's chooser answering with the test's folder, then "Done" clicked.
async function chooseFolders(pid, inbox, done, shots) {
  const [sheet] = await until('the setup sheet', () => {
    const found = windowsNamed('Set up Kinds');
    return found.length ? found : null;
  });
  run('xdotool', ['windowactivate', '--sync', String(sheet)]);
  await settled(sheet);
  run('import', ['-window', String(sheet), join(shots, 'kinds-setup.png')]);
  // The rows come in the order of their keys: Done, then Inbox.
  for (const folder of [done, inbox]) {
    dbusCall('org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop',
      'org.freedesktop.DBus.Mock.Answer', 'uint32:0', `array:string:file://${folder}`);
    run('xdotool', ['key', '--clearmodifiers', 'Tab']);
    run('xdotool', ['key', '--clearmodifiers', 'space']);
    await sleep(800);
  }
  const chosen = await settled(sheet);
  run('import', ['-window', String(sheet), join(shots, 'kinds-setup-chosen.png')]);
  const frame = geometry(sheet);
  const button = lowestRightButton(chosen);
  run('xdotool', ['mousemove', '--sync', String(frame.x + button.x), String(frame.y + button.y)]);
  run('xdotool', ['click', '1']);
  await until('the setup sheet to close', () => !windowsNamed('Set up Kinds').includes(sheet), 10_000);
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const { home, root, port, token, environment } = await desktopHome('merrowby-kinds-');
  const shots = options.shots ?? join(home, 'shots');
  mkdirSync(shots, { recursive: true });
  const inbox = join(home, 'Inbox');
  const done = join(home, 'Done');
  mkdirSync(inbox, { recursive: true });
  mkdirSync(done, { recursive: true });
  writeFileSync(join(inbox, 'first.txt'), 'first');

  const helpers = [];
  let child;
  let client;
  const server = await startServer();
  try {
    // The keyring that gives the program its integrity key, the notices' server and the portal's
    // chooser, on the session's bus.
    const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'],
      { env: environment, stdio: ['pipe', 'ignore', 'inherit'] });
    keyring.stdin.end('merrowby-test');
    helpers.push(keyring);
    await until('the keyring', () => owned('org.freedesktop.secrets'), 10_000);
    helpers.push(await startService('org.freedesktop.Notifications', '/usr/bin/python3',
      ['-m', 'dbusmock', '--session', '--template', 'notification_daemon']));
    helpers.push(await startService('org.freedesktop.portal.Desktop', '/usr/bin/python3',
      ['-m', 'dbusmock', '--session', '--template', options.chooser]));
    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, child);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectHTTP(client, port, token, requestOptions);
    await scenario({ client, root, pid: child.pid, server, inbox, done, shots });
    console.log('kinds: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (client) await client.close().catch(() => {});
    if (child) await stopProcess(child.pid);
    for (const helper of helpers) await stopProcess(helper.pid);
    server.close();
    rmSync(home, { recursive: true, force: true, maxRetries: 3 });
  }
}

runClient(main);
