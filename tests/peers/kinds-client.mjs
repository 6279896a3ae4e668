// Every source kind and every step kind the catalogue offers, run once through the running
// program as a user starts it: the real merrowby in a private session with the services the
// desktop tests start (python3-dbusmock's system services, PulseAudio, Xvfb with openbox), and
// beside them a keyring, a notification server, the desktop portal's file chooser, GeoClue with a
// place, Evolution Data Server's calendar store, a Wi-Fi device, a Bluetooth adapter with a paired
// headset and a loopback HTTP server of the test's own. An agent installs three apps with the
// official MCP client and the user allows each on the real approval sheet and chooses the folders
// on the setup sheet. The steps an agent may run go through run_action; the ones only the user's
// own click runs (an agent's run skips the card and window steps) are pressed with xdotool in the
// app's pop-out, which a card link opens; the sources are read from the app's runtime memory.
// Each kind answers with a real value or its own failure for the input it was given, and none
// says that a service the session has "isn't available here", "aren't available here" or
// "Couldn't start" a program; a kind whose service this session truly lacks gives that service's
// own absent answer, and a kind this build lacks is named by get_catalog and refused by
// validate_app. The share step's menu opens at the pointer, Copy is chosen in it and the
// clipboard read. The folder source follows a file added to its folder within 2 s, and the
// pop-out draws it; its ⋯ menu offers the export.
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
import { dirname, join } from 'node:path';

import { callTool, connectHTTP, parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import {
  dbusCall, desktopHome, geometry, locateButton, oneThread, rows, run, runClient, settled, until, windowsNamed,
  windowsOf,
} from './desktop.mjs';

// Calls that wait for the user may take minutes; the SDK's default is one.
const requestOptions = { timeout: 60_000 };

// The paired headset of the mocked Bluetooth adapter.
const headset = '11:22:33:44:55:66';

// What no kind may answer for a service this session has.
const absent = /isn't available here|aren't available here|Couldn't start [a-z]/;

// The kinds whose service this session truly lacks, each with the answer it gives: Xvfb has no
// DPMS, so its display can't be put to sleep. The table marks them "(absent here)".
const absentHere = new Map([
  ['display.sleep', /^Putting the display to sleep isn't available here$/],
]);

// The steps an agent may run, one action each: [kind, steps, what a good answer is]. `ok` wants
// a run that ended well; a pattern wants the kind's own failure for the input given (the session
// has no media player, no browser and no relay sign-in).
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
  ['send', [{ send: { drop: { text: 'ping' } }, app: 'taps' }], 'ok'],
  ['send (to my other devices)', [{ send: { pings: { text: 'ping' } } }], /^Sync to My Devices is off/],
  ['audio.volume.set', [{ 'audio.volume.set': 30 }], 'ok'],
  ['audio.mute', [{ 'audio.mute': 'toggle' }], 'ok'],
  ['audio.input.mute', [{ 'audio.input.mute': true }], 'ok'],
  ['audio.output.set', [{ 'audio.output.set': 'Null Output' }], /./],
  ['audio.input.set', [{ 'audio.input.set': 'Null Input' }], /./],
  ['wifi.join', [{ 'wifi.join': 'No Such Network' }], /No Such Network|network/i],
  ['wifi.power', [{ 'wifi.power': 'toggle' }], 'ok'],
  ['bluetooth.connect', [{ 'bluetooth.connect': 'Headset' }], 'ok'],
  ['bluetooth.disconnect', [{ 'bluetooth.disconnect': 'Headset' }], 'ok'],
  ['media.play', [{ 'media.play': {} }], /./],
  ['media.pause', [{ 'media.pause': {} }], /./],
  ['media.toggle', [{ 'media.toggle': {} }], /./],
  ['media.next', [{ 'media.next': {} }], /./],
  ['media.previous', [{ 'media.previous': {} }], /./],
  ['media.seek', [{ 'media.seek': { by: -15 } }], /./],
  ['display.sleep', [{ 'display.sleep': {} }], /./],
  ['awake.start', [{ 'awake.start': { minutes: 5 } }], 'ok'],
  ['awake.stop', [{ 'awake.stop': {} }], 'ok'],
  ['wallpaper.set', [{ 'screen.capture': { mode: 'screen' }, as: 'shot' }, { 'wallpaper.set': '$shot' }], 'ok'],
  ['reminders.add', [{ 'reminders.add': { title: 'Milk' }, as: 'reminder' }], 'ok'],
  ['reminders.done', [{ 'reminders.add': { title: 'Bread' }, as: 'reminder' },
    { 'reminders.done': { id: '$reminder', done: true } }], 'ok'],
  ['haptic', [{ haptic: 'success' }], 'ok'],
  ['sound', [{ sound: 'done' }], 'ok'],
  ['speak', [{ speak: 'Kinds' }], 'ok'],
  ['ai.generate', [{ 'ai.generate': 'Say hello', as: 'answer' }], /./],
  ['translate', [{ translate: 'Hello', from: 'en', to: 'es', as: 'spanish' }], 'ok'],
  ['notch', [{ notch: { title: 'Deploy finished', tone: 'good', seconds: 2 } }], 'ok'],
  ['canvas.clear', [{ 'canvas.clear': 'sketch' }], 'ok'],
  ['if', [{ if: '$n', then: [{ set: { n: 2 } }], else: [{ set: { n: 3 } }] }], 'ok'],
  ['each', [{ each: '$items', do: [{ increment: { n: 1 } }] }], 'ok'],
  ['job.cancel', [{ 'job.cancel': 'slow' }], 'ok'],
];

// The steps only the user's own click runs (the card and window steps of an agent's run are
// skipped), pressed in the pop-out of the app "taps". open_card shows the card "detail", whose one
// button is close_card's; pop_out closes the pop-out last.
const tapSteps = [
  ['ask', { ask: { title: 'Which tea?', choices: ['Green', 'Black'] }, as: 'answer' }, 'ok'],
  ['files.pick', { 'files.pick': { multiple: false }, as: 'picked' }, 'ok'],
  ['photos.pick', { 'photos.pick': { multiple: true, max: 2 }, as: 'photos' }, 'phone'],
  ['camera.take', { 'camera.take': { camera: 'back' }, as: 'photo' }, /./],
  ['scan.code', { 'scan.code': { types: ['qr'] }, as: 'code' }, /./],
  ['location.get', { 'location.get': { accuracy: 'city' }, as: 'here' }, 'ok'],
  ['share', { share: { text: 'Kinds' }, as: 'shared' }, 'ok'],
  ['screen.record.start', { 'screen.record.start': { target: 'display', max_seconds: 60 } }, 'ok'],
  ['toast', { toast: 'Saved' }, 'ok'],
  ['open_card', { open_card: 'detail' }, 'ok'],
  ['close_card', { close_card: true }, 'ok'],
  ['pop_out', { pop_out: false }, 'ok'],
];

// What an app that reads the clipboard shows agents and the activity log is kept from them, so
// its kinds live in an app of their own, whose failures would read "the details are hidden".
const clipSteps = [
  ['clipboard.read', { 'clipboard.read': ['text'], as: 'clip' }, 'ok'],
];

// Every source kind, one source each: [kind, declaration, what a good answer is].
const sourceKinds = (server) => [
  ['fetch', { fetch: url(server, '/tea.json') }, 'ok'],
  ['cli', { cli: 'echo', args: ['1'], parse: 'lines', every: 3600 }, 'ok'],
  ['script', { script: 'hello.sh', every: 3600 }, 'ok'],
  ['inbox', { inbox: 'hooks', mode: 'push', max: 5 }, 'pushed'],
  ['system', { system: 'power' }, 'ok'],
  ['devices', { devices: 'others' }, 'ok'],
  ['calendar', { calendar: { days: 3 } }, 'ok'],
  ['reminders', { reminders: { done: false } }, 'ok'],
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
      'open:url', 'send:pings', 'send:taps/drop', 'audio.control', 'wifi.control', 'bluetooth.control', 'media.control', 'power.control',
      'wallpaper.control', 'reminders.write', 'reminders.read', 'calendar.read', 'speak', 'ai.generate', 'translate',
      'power.read', 'inbox:hooks', 'inbox:pings', 'activity',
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
    // A card link opens it in a pop-out.
    views: { floating: { card: 'main' } },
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

// An app of buttons, one shown at a time: the one whose kind `tap` names. A card link opens it
// in a pop-out. `more` adds to its permissions, sources, actions and cards.
const buttonsApp = (id, name, steps, more) => {
  const actions = { ...more.actions };
  const state = { tap: { type: 'object', default: {} } };
  const buttons = [];
  steps.forEach(([kind, step]) => {
    const action = `tap_${kind.replace(/\W/g, '_')}`;
    // What a step gives is kept in state, where the test reads it.
    actions[action] = { steps: step.as ? [step, { set: { [`got_${step.as}`]: `$${step.as}` } }] : [step] };
    if (step.as) state[`got_${step.as}`] = { type: 'any' };
    if (kind !== 'close_card') buttons.push({ button: kind, on: action, when: `$tap.${kind.replace(/\W/g, '_')}` });
  });
  return {
    schema: 'merrowby/v0',
    app: id,
    name,
    description: 'Every kind that needs a click',
    permissions: more.permissions,
    state,
    actions,
    sources: more.sources,
    views: { floating: { card: 'main' } },
    cards: [{ id: 'main', layout: { column: [{ text: name }, ...buttons] } }, ...(more.cards ?? [])],
  };
};

// The inbox takes Kinds' sends.
const tapsApp = () => buttonsApp('taps', 'Taps', tapSteps, {
  permissions: ['camera', 'location', 'share', 'screen.record', 'inbox:drop'],
  sources: { drop: { inbox: 'drop', from_apps: ['kinds'] } },
  actions: { stop_recording: { steps: [{ 'screen.record.stop': {}, as: 'recording' }] } },
  // A card opens on top of another only when it declares params.
  cards: [{ id: 'detail', params: {},
    layout: { column: [{ text: 'Detail' }, { button: 'close_card', on: 'tap_close_card' }] } }],
});

const clipsApp = () => buttonsApp('clips', 'Clips', clipSteps, {
  permissions: ['clipboard.read'],
  sources: { s_clipboard: { clipboard: ['text'] } },
});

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
  return installed.answer;
}

// The answer a row got, as the table prints it.
const said = (answer) => (answer.ok ? `ok ${JSON.stringify(answer.result ?? null).slice(0, 70)}` : `error: ${answer.error}`);

// The step kinds this build lacks, each named by get_catalog and refused by validate_app where an
// app uses it, with the reason.
const lacking = [['shortcuts.run', { 'shortcuts.run': 'Log Water' }, /^The 'shortcuts\.run' step doesn't run in this build: Linux has no Shortcuts app$/]];

async function lacked(client, table, failures) {
  const catalog = (await callTool(client, 'get_catalog', {}, requestOptions)).answer;
  const named = catalog.not_in_this_build?.steps ?? [];
  for (const [kind, step, reason] of lacking) {
    if (!named.includes(kind)) failures.push(`get_catalog doesn't name ${kind} among what this build lacks`);
    const app = {
      schema: 'merrowby/v0', app: 'lacks', name: 'Lacks', permissions: [`${kind}:Log Water`],
      actions: { go: { steps: [step] } },
      cards: [{ id: 'main', layout: { button: 'Go', on: 'go' } }],
    };
    const { answer } = await callTool(client, 'validate_app', { app }, requestOptions);
    const finding = (answer.errors ?? []).find((error) => error.code === 'not_available');
    if (answer.ok !== false || !finding || finding.path !== `actions.go.steps[0].${kind}` || !reason.test(finding.message))
      failures.push(`validate_app of ${kind}: ${JSON.stringify(answer).slice(0, 300)}`);
    table.push([kind, `refused: ${finding?.message ?? JSON.stringify(answer).slice(0, 70)}`]);
  }
}

// A row's verdict: a kind absent here gives its absent answer; any other wants a run that ended well
// (`ok`) or its own failure (a pattern), and never the words of a missing service.
function judge(failures, kind, answer, expected) {
  const text = answer.ok ? '' : String(answer.error ?? '');
  const wanted = absentHere.get(kind) ?? expected;
  if (!absentHere.has(kind) && absent.test(text)) failures.push(`${kind}: ${text}`);
  else if (wanted === 'ok' && !answer.ok) failures.push(`${kind} failed: ${text}`);
  else if (wanted instanceof RegExp && !answer.ok && !wanted.test(text)) failures.push(`${kind}: ${text}`);
}

const row = (kind, answer) => `${absentHere.has(kind) ? '(absent here) ' : ''}${said(answer)}`;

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

// The text of a picture, as Tesseract reads it at twice the size.
function readText(file) {
  const larger = `${file}.large.png`;
  run('convert', [file, '-resize', '200%', larger]);
  try {
    return run('tesseract', [larger, '-'], 'utf8', oneThread);
  } finally {
    rmSync(larger, { force: true });
  }
}

// Opens the app's card the way a card link does (a second start of the program hands the link to
// the running one): the app's pop-out, drawn by the program.
async function openByLink({ merrowby, environment, pid }, app, name) {
  const before = windowsNamed(name);
  const opener = spawn(merrowby, [`merrowby://card/${app}`], { env: environment, stdio: ['ignore', 'ignore', 'inherit'] });
  await new Promise((resolve) => opener.on('exit', resolve));
  return poppedOut(pid, name, before);
}

async function kinds(context, table, failures) {
  const { client, root, pid, server, inbox, done, shots } = context;
  await install(client, kindsApp(server), shots);
  // The folder settings are the user's: the setup sheet asks for them, the portal's chooser
  // answers with the test's folders.
  await chooseFolders(inbox, done, shots);
  // Taps' setup sheet shows its inbox; nothing to choose there.
  const taps = await install(client, tapsApp(), shots);
  await finishSetup(await setupSheet('Taps'), 'Taps', join(shots, 'kinds-setup-taps.png'));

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

  // A file added to the chosen folder is listed within 2 s, with no button.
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
  for (const [kind, , expected] of agentSteps(server)) {
    const action = `run_${kind.replace(/\W/g, '_')}`;
    const before = events(root).length;
    const { answer } = await callTool(client, 'run_action', { app_id: 'kinds', action }, requestOptions);
    // A step that an agent's run leaves out did nothing.
    const skipped = events(root).slice(before).find((event) => event.app === 'kinds' && event.type.endsWith('.skipped'));
    if (skipped) failures.push(`${kind} was skipped: ${JSON.stringify(skipped.data)}`);
    judge(failures, kind, answer, expected);
    table.push([kind, row(kind, answer)]);
  }
  // ---- what this build lacks ----
  // Linux has no Shortcuts app: the catalogue names the step, and an app that uses it is refused.
  await lacked(client, table, failures);

  const received = (await callTool(client, 'get_state', { app_id: 'taps', path: 'drop' }, requestOptions)).answer;
  table.push(['send: what Taps received', JSON.stringify(received.value).slice(0, 70)]);
  if (!JSON.stringify(received.value ?? null).includes('ping')) failures.push('Taps received nothing from the send');

  // The card with the new file, as its pop-out draws it.
  const card = await openByLink(context, 'kinds', 'Kinds');
  await settled(card);
  const drawn = join(shots, 'kinds-card.png');
  run('import', ['-window', String(card), drawn]);
  if (!readText(drawn).includes('arrived.txt')) failures.push('the card doesn\'t show the new file');
  // Its header's ⋯ menu (the button left of the close button) offers the export, read off the
  // picture of the menu's own window.
  await settled(card);
  const frame = geometry(card);
  run('xdotool', ['mousemove', '--sync', String(frame.x + frame.width - 63), String(frame.y + 33)]);
  run('xdotool', ['click', '1']);
  const opened = await until('the menu', () => windowsNamed('Merrowby Menu')[0]);
  await settled(opened);
  const menu = join(shots, 'kinds-card-menu.png');
  run('import', ['-window', String(opened), menu]);
  const read = readText(menu);
  const exports = [['Export…', /Export(?! as)/i], ['Export as JSON…', /Export as JSON/i]]
    .filter(([, pattern]) => pattern.test(read)).map(([item]) => item);
  table.push(['the card menu offers', exports.join(', ') || read.replace(/\s+/g, ' ').slice(0, 70)]);
  if (exports.length !== 2) failures.push(`the pop-out's menu has no export: ${read.replace(/\s+/g, ' ')}`);
  run('xdotool', ['key', '--clearmodifiers', 'Escape']);
  run('wmctrl', ['-i', '-c', String(card)]);
  await until('the pop-out of Kinds to close', () => !windowsNamed('Kinds').includes(card), 10_000);

  // ---- the steps only the user's click runs ----
  await pressAll(context, 'taps', 'Taps', tapSteps, taps, table, failures);
  await install(client, clipsApp(), shots);
  await pressAll(context, 'clips', 'Clips', clipSteps, null, table, failures);
  const clipboard = await until('the clipboard source\'s run', () => {
    const entry = meta(root, 'clips').s_clipboard;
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

// Each kind of `steps` pressed in the pop-out of the app `id` (named `name`), which a card link
// opens: the button its `tap` shows clicked with xdotool, the answer read from the activity log.
// `installed` is the install's answer, which tells where a phone's kind runs.
async function pressAll(context, id, name, steps, installed, table, failures) {
  const { client, root, pid, inbox, shots } = context;
  const readsClipboard = steps.some(([kind]) => kind === 'clipboard.read');
  // The card below the header, whose recording pill counts the seconds.
  const body = (picture) => rows(picture, 56, picture.height);
  let pop = await openByLink(context, id, name);
  // Made taller by the person, so a card opened on top shows whole.
  const opened = geometry(pop);
  run('xdotool', ['windowsize', '--sync', String(pop), String(opened.width), String(opened.height + 120)]);
  for (const [kind, step, expected] of steps) {
    if (expected === 'phone') {
      // A phone's kind: its button is drawn dimmed under "Needs iPhone" here, and the install
      // said where its action runs.
      const runsOn = installed.runs_on?.[`tap_${kind.replace(/\W/g, '_')}`];
      if (!runsOn || runsOn.includes('macos')) failures.push(`${kind} runs on ${JSON.stringify(runsOn)}`);
      table.push([`${kind} (phone only)`, `runs on ${JSON.stringify(runsOn)}; its button is dimmed`]);
      continue;
    }
    // close_card's button is the one of the card open_card showed.
    if (kind !== 'close_card') {
      await callTool(client, 'set_state', { app_id: id, path: 'tap', value: { [kind.replace(/\W/g, '_')]: true } },
        requestOptions);
    }
    await sleep(300);
    const image = await settled(pop);
    const frame = geometry(pop);
    run('import', ['-window', String(pop), join(shots, `kinds-${id}-${kind}.png`)]);
    const button = buttonInside(image);
    const before = events(root).length;
    const panels = windowsNamed('Merrowby');
    // The portal's chooser answers with a file of the test's.
    if (kind === 'files.pick') {
      dbusCall('org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop',
        'org.freedesktop.DBus.Mock.Answer', 'uint32:0', `array:string:file://${join(inbox, 'first.txt')}`);
    }
    run('xdotool', ['mousemove', '--sync', String(frame.x + button.x), String(frame.y + button.y)]);
    run('xdotool', ['click', '1']);
    // The share menu opens at the pointer, which stays on the card until it is up.
    if (kind === 'share') await chooseCopy(shots, failures);
    // The pointer leaves the card, so the next picture shows no hover.
    run('xdotool', ['mousemove', '--sync', '0', '0']);
    if (kind === 'ask') {
      // The question comes up in front; the person picks the first choice with Return.
      const panel = await until('the question panel', () => windowsNamed('Merrowby').find((w) => !panels.includes(w)));
      await settled(panel);
      run('import', ['-window', 'root', join(shots, 'kinds-ask.png')]);
      run('xdotool', ['windowactivate', '--sync', String(panel)]);
      run('xdotool', ['key', '--clearmodifiers', 'Return']);
    }
    const result = await until(`the ${kind} press`, () => events(root).slice(before)
      .find((event) => event.app === id && event.type === 'action.result'), 30_000);
    const answer = result.data.ok ? { ok: true, result: result.data.result } : { ok: false, error: result.data.error };
    if (kind === 'share') {
      // Copy was chosen: the text is on the clipboard (and the step keeps that it was shared).
      const copied = run('xclip', ['-o', '-selection', 'clipboard']);
      if (copied !== 'Kinds') failures.push(`the clipboard holds ${JSON.stringify(copied)} after the share's Copy`);
      table.push(['share (Copy chosen, the clipboard read)', JSON.stringify(copied)]);
    }
    if (result.via !== 'user') failures.push(`${kind} ran by ${result.via}`);
    judge(failures, kind, answer, expected);
    // What the step gave, as the app keeps it (an app that reads the clipboard shows agents none).
    let kept = '';
    if (answer.ok && step.as && !readsClipboard) {
      const key = `got_${step.as}`;
      const value = (await callTool(client, 'get_state', { app_id: id, path: key }, requestOptions)).answer.value;
      if (value === null || value === undefined) failures.push(`${kind} kept nothing in ${key}`);
      if (kind === 'share' && value?.done !== true) failures.push(`share kept ${JSON.stringify(value)}, not done`);
      kept = ` → ${JSON.stringify(value).slice(0, 60)}`;
    }
    table.push([`${kind} (pressed)`, row(kind, answer) + kept]);
    if (kind !== 'pop_out') run('import', ['-window', String(pop), join(shots, `kinds-${id}-${kind}-after.png`)]);
    // The card open_card opened is drawn in place of the app's own, and close_card takes it away.
    if (kind === 'open_card' || kind === 'close_card') {
      await until(`the card to change after ${kind}`, async () => !body(await settled(pop)).equals(body(image)), 10_000)
        .catch(() => failures.push(`${kind} changed nothing on the card`));
    }
    if (kind === 'toast') {
      // The toast over the card, until it goes by itself.
      run('import', ['-window', String(pop), join(shots, 'kinds-toast.png')]);
      await until('the toast to go', async () => body(await settled(pop)).equals(body(image)), 15_000);
    }
    if (kind === 'pop_out') {
      await until(`the pop-out of ${name} to close`, () => !windowsNamed(name).includes(pop), 10_000);
      pop = null;
      continue;
    }
    // Anything a kind opened (a camera window, a chooser) is asked to close before the next press.
    for (const window of windowsOf(pid)) {
      if (window !== pop) run('wmctrl', ['-i', '-c', String(window)]);
    }
  }
  if (pop) {
    run('wmctrl', ['-i', '-c', String(pop)]);
    await until(`the pop-out of ${name} to close`, () => !windowsNamed(name).includes(pop), 10_000);
  }
}

// The share step's menu, its own window at the pointer: pictured, and its first row, Copy,
// clicked just inside the menu's 4-pixel inset.
async function chooseCopy(shots, failures) {
  const menuTitle = 'Merrowby Menu';
  const menu = await until('the share menu', () => windowsNamed(menuTitle)[0], 10_000).catch(() => null);
  if (!menu) {
    failures.push('the share step opened no menu');
    return;
  }
  await settled(menu);
  run('import', ['-window', 'root', join(shots, 'kinds-share-menu.png')]);
  const frame = geometry(menu);
  run('xdotool', ['mousemove', '--sync', String(frame.x + Math.round(frame.width / 2)), String(frame.y + 4 + 10)]);
  run('xdotool', ['click', '1']);
  await until('the share menu to close', () => !windowsNamed(menuTitle).includes(menu), 5_000)
    .catch(() => failures.push('the share menu stayed open after Copy'));
}

// The card's button in a pop-out, whose rounded corners show what is behind the window: found
// inside a margin clear of the corners.
function buttonInside(image, margin = 8) {
  const width = image.width - 2 * margin;
  const height = image.height - 2 * margin;
  const pixels = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const from = ((y + margin) * image.width + margin) * 3;
    image.pixels.copy(pixels, y * width * 3, from, from + width * 3);
  }
  const button = locateButton({ width, height, pixels });
  return { x: button.x + margin, y: button.y + margin };
}

// The pop-out window of the app named `name` that wasn't there `before`, drawn by the program.
async function poppedOut(pid, name, before) {
  try {
    return await until(`the pop-out of ${name}`, () => {
      const mine = windowsOf(pid);
      return windowsNamed(name).find((window) => mine.includes(window) && !before.includes(window));
    });
  } catch (error) {
    const shown = windowsOf(pid).map((window) => `${window} "${run('xdotool', ['getwindowname', String(window)]).trim()}"`);
    throw new Error(`${error.message}; the program shows ${shown.join(', ') || 'no window'}`);
  }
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
async function chooseFolders(inbox, done, shots) {
  const sheet = await setupSheet('Kinds');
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
  await finishSetup(sheet, 'Kinds', join(shots, 'kinds-setup-chosen.png'));
}

// The setup sheet that opened for the app after its install, in front.
async function setupSheet(name) {
  const [sheet] = await until(`the setup sheet of ${name}`, () => {
    const found = windowsNamed(`Set up ${name}`);
    return found.length ? found : null;
  });
  run('xdotool', ['windowactivate', '--sync', String(sheet)]);
  return sheet;
}

// "Done" clicked on the setup sheet, once it is drawn (a picture of it to `shot`).
async function finishSetup(sheet, name, shot) {
  const drawn = await settled(sheet);
  run('import', ['-window', String(sheet), shot]);
  const frame = geometry(sheet);
  const button = lowestRightButton(drawn);
  run('xdotool', ['mousemove', '--sync', String(frame.x + button.x), String(frame.y + button.y)]);
  run('xdotool', ['click', '1']);
  await until(`the setup sheet of ${name} to close`, () => !windowsNamed(`Set up ${name}`).includes(sheet), 10_000);
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'chooser'], {
    hints: { chooser: '(tests/scripts/portal_file_chooser.py)' },
    display: 'watch-session.sh',
    mocked: true,
  });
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
    // A calendar store of the test's own: Evolution Data Server's registry, with its built-in
    // calendar and task list, and its calendar factory.
    const calendars = { ...environment, GSETTINGS_BACKEND: 'memory' };
    helpers.push(await startService('org.gnome.evolution.dataserver.Sources5', '/usr/libexec/evolution-source-registry',
      [], calendars));
    helpers.push(await startService('org.gnome.evolution.dataserver.Calendar8',
      '/usr/libexec/evolution-calendar-factory', [], calendars));
    // GeoClue with a place to give.
    helpers.push(await startService('org.freedesktop.GeoClue2', '/usr/bin/python3',
      ['-m', 'dbusmock', '--system', '--template', join(dirname(options.chooser), 'geoclue_manager.py'),
        '-p', JSON.stringify({ Latitude: 51.5074, Longitude: -0.1278, Accuracy: 1500 })]));
    // A Wi-Fi device and a Bluetooth adapter with a paired headset in the mocked system services.
    dbusCall('org.freedesktop.NetworkManager', '/org/freedesktop/NetworkManager',
      'org.freedesktop.DBus.Mock.AddWiFiDevice', 'string:wlan0', 'string:wlan0', 'uint32:100');
    dbusCall('org.bluez', '/org/bluez', 'org.bluez.Mock.AddAdapter', 'string:hci0', 'string:desk');
    dbusCall('org.bluez', '/org/bluez', 'org.bluez.Mock.AddDevice', 'string:hci0', `string:${headset}`,
      'string:Headset');
    dbusCall('org.bluez', '/org/bluez', 'org.bluez.Mock.PairDevice', 'string:hci0', `string:${headset}`, 'uint32:0');
    // Its Connect and Disconnect change what BlueZ reports, as the real daemon's do.
    for (const [method, connected] of [['Connect', 'True'], ['Disconnect', 'False']]) {
      dbusCall('org.bluez', `/org/bluez/hci0/dev_${headset.replaceAll(':', '_')}`, 'org.freedesktop.DBus.Mock.AddMethod',
        'string:org.bluez.Device1', `string:${method}`, 'string:', 'string:',
        `string:self.UpdateProperties('org.bluez.Device1', {'Connected': dbus.Boolean(${connected})})`);
    }
    child = spawn(options.merrowby, [], { env: environment, stdio: ['ignore', 'inherit', 'inherit'] });
    await waitForEndpoint(port, child);
    client = new Client({ name: 'claude-code', version: '1.0.0' });
    await connectHTTP(client, port, token, requestOptions);
    await scenario({ client, root, pid: child.pid, server, inbox, done, shots, merrowby: options.merrowby, environment });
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
