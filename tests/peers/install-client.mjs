// Installing from a file and a link end to end, through the desktop's own open path: the
// program's desktop entry and MIME types are installed into the test's private XDG_DATA_HOME
// (cmake/DesktopEntry.cmake runs update-mime-database and update-desktop-database) and made the
// defaults with xdg-mime; `gio open` of a .quillet file then starts `merrowby --open`, which
// hands the file over D-Bus to the running program. The user allows the app on the real
// approval sheet, turns its Dashboard tile off on the ready panel and closes it with Done; a
// .quillet.json of the same id asks whether to update, and Update installs it; `xdg-open` of an
// install link to a host that isn't allowed ends with "Can't install from this link", and one to
// the local HTTPS peer (tests/core/fetch/peer.py, its authority trusted through SSL_CERT_FILE and
// localhost listed in the settings' installHosts) downloads the bundle and installs it through
// the sheet and the ready panel.
//
//   node install-client.mjs --merrowby <program> --source <source tree> [--shots <folder>]
//
// Runs inside tests/scripts/watch-session.sh --windows (Xvfb, openbox) around
// tests/scripts/keyring-session.sh, whose private bus carries the single-instance name and the
// keyring that gives the program its integrity key.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { parseArguments, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';
import { desktopHome, geometry, picture, run, runClient, settled, until, windowsNamed, windowsOf } from './desktop.mjs';

const tea = (description, app = 'tea', name = 'Tea') => ({
  schema: 'merrowby/v0',
  app,
  name,
  description,
  permissions: ['notify'],
  state: { cups: { type: 'number', default: 2 } },
  views: { menubar: { label: '{{$cups}} cups' } },
  cards: [{ id: 'main', layout: { column: [{ text: 'Cups today' }, { stat: '$cups' }] } }],
});

// A desktop tool run with the test's environment; its output, or an error with what it said.
function tool(environment, program, args) {
  const done = spawnSync(program, args, { env: environment, encoding: 'utf8' });
  assert.equal(done.status, 0, `${program} ${args.join(' ')}: ${done.stderr}`);
  return done.stdout;
}

// Where the program's switches are drawn: rows of the panel's picture holding the accent colour
// near its right edge, grouped into one entry per switch with its middle row.
function switchesOf(image) {
  const { width, height, pixels } = image;
  const accent = (x, y) => {
    const at = (y * width + x) * 3;
    const [r, g, b] = [pixels[at], pixels[at + 1], pixels[at + 2]];
    return b > 180 && r < 80 && g > 80 && g < 160;
  };
  const found = [];
  let start = -1;
  // The buttons' row at the bottom holds the accent colour too.
  for (let y = 0; y < height - 50; ++y) {
    let on = false;
    for (let x = width - 60; x < width - 16 && !on; ++x) on = accent(x, y);
    if (on && start < 0) start = y;
    if (!on && start >= 0) {
      if (y - start >= 6) found.push(Math.round((start + y) / 2));
      start = -1;
    }
  }
  return found;
}

// A zip bundle made with Info-ZIP: one folder with the document and a format 1 manifest.
function zipBundle(environment, home, document, file) {
  const folder = join(home, 'pack', document.app);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'app.json'), JSON.stringify(document));
  writeFileSync(join(folder, 'manifest.json'), JSON.stringify({ format: 1, app_id: document.app }));
  tool(environment, 'sh', ['-c', `cd "${join(home, 'pack')}" && zip -q -r "${file}" "${document.app}"`]);
}

// The local HTTPS peer with its throw-away authority, made in `folder`; its port once it listens.
async function startPeer(options, folder) {
  const child = spawn('python3', [join(options.source, 'tests/core/fetch/peer.py'), folder],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  let said = '';
  child.stdout.on('data', (bytes) => { said += bytes.toString(); });
  const port = await until('the HTTPS peer', () => {
    const ready = /READY (\d+) \d+/.exec(said);
    return ready ? Number(ready[1]) : null;
  }, 30_000);
  return { child, port, authority: join(folder, 'ca.pem') };
}

function click(x, y) {
  run('xdotool', ['mousemove', '--sync', String(x), String(y)]);
  run('xdotool', ['click', '1']);
}

async function scenario({ options, environment, dataHome, home, root, pid, shots, peer }) {
  const shot = (name) => join(shots, name);

  // The desktop learns of the program from its entry, as an install would give it.
  tool(environment, 'cmake', [`-DSHARE=${dataHome}`, `-DPROGRAM=${options.merrowby}`, '-P',
    join(options.source, 'cmake/DesktopEntry.cmake')]);
  tool(environment, 'xdg-mime', ['default', 'merrowby.desktop', 'x-scheme-handler/merrowby',
    'application/x-merrowby-bundle', 'application/x-merrowby-bundle+json']);
  const file = join(home, 'Tea.quillet');
  assert.equal(tool(environment, 'xdg-mime', ['query', 'default', 'x-scheme-handler/merrowby']).trim(),
    'merrowby.desktop');

  zipBundle(environment, home, tea('one'), file);
  assert.equal(tool(environment, 'xdg-mime', ['query', 'filetype', file]).trim(), 'application/x-merrowby-bundle');

  spawn('gio', ['open', file], { env: environment, stdio: 'inherit' });
  const [sheet] = await until('the sheet "Add Tea?"', () => {
    const found = windowsNamed('Add Tea?');
    return found.length ? found : null;
  }, 30_000);
  await sleep(1500); // a sheet ignores keys for its first second
  run('import', ['-window', 'root', shot('install-sheet.png')]);
  run('xdotool', ['windowactivate', '--sync', String(sheet)]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);

  const [panel] = await until('the ready panel', () => {
    const found = windowsNamed('Tea is ready');
    return found.length ? found : null;
  }, 30_000);
  const drawn = await settled(panel);
  run('import', ['-window', 'root', shot('ready-panel.png')]);
  const switches = switchesOf(drawn);
  assert.equal(switches.length, 3, `three switches on: ${JSON.stringify(switches)}`);
  console.log('gio open of a .quillet: allowed on the sheet, the ready panel shows three switches on');

  // The Dashboard tile is turned off from the panel.
  const frame = geometry(panel);
  click(frame.x + drawn.width - 36, frame.y + switches[1]);
  const after = await until('the Dashboard switch off', async () => {
    const now = await settled(panel);
    return switchesOf(now).length === 2 ? now : null;
  });
  assert.ok(after);
  run('import', ['-window', 'root', shot('ready-panel-changed.png')]);
  const workspaces = JSON.parse(readFileSync(join(root, 'workspaces.json'), 'utf8'));
  assert.ok(!JSON.stringify(workspaces).includes('"app":"tea"'), JSON.stringify(workspaces));
  run('xdotool', ['windowactivate', '--sync', String(panel)]);
  run('xdotool', ['key', '--clearmodifiers', 'Escape']);
  await until('the ready panel to close', () => !windowsNamed('Tea is ready').includes(panel));
  console.log('the Dashboard switch took the tile away; Done closed the panel');

  // The same id again, as one JSON file: the question, answered Update (its default button).
  const json = join(home, 'Tea Two.quillet.json');
  writeFileSync(json, JSON.stringify({ quillet: 2, app: tea('two'), files: {} }));
  const before = windowsNamed('Merrowby');
  spawn('gio', ['open', json], { env: environment, stdio: 'inherit' });
  const question = await until('the question', () => windowsNamed('Merrowby').find((w) => !before.includes(w)), 30_000);
  await settled(question);
  run('import', ['-window', 'root', shot('install-question.png')]);
  const asked = geometry(question);
  click(asked.x + asked.width - 45, asked.y + asked.height - 35);
  const report = await until('the report', () =>
    windowsNamed('Merrowby').find((w) => !before.includes(w) && w !== question), 30_000);
  await settled(report);
  run('import', ['-window', 'root', shot('install-updated.png')]);
  const stored = JSON.parse(readFileSync(join(root, 'apps', 'tea', 'app.json'), 'utf8'));
  assert.equal(stored.description, 'two');
  const told = geometry(report);
  click(told.x + told.width - 45, told.y + told.height - 35);
  await until('the report to close', () => !windowsNamed('Merrowby').includes(report));
  console.log('gio open of a .quillet.json of the same id: Update installed it');

  // An install link whose host isn't allowed, from a browser's open path.
  const shown = windowsNamed('Merrowby');
  spawn('xdg-open', ['merrowby://install?url=https%3A%2F%2F127.0.0.2%2Ftea.quillet'], { env: environment,
    stdio: 'inherit' });
  const refusal = await until('the refusal', () => windowsNamed('Merrowby').find((w) => !shown.includes(w)), 30_000);
  await settled(refusal);
  run('import', ['-window', 'root', shot('install-link-refused.png')]);
  const refused = geometry(refusal);
  click(refused.x + refused.width - 45, refused.y + refused.height - 35);
  await until('the refusal to close', () => !windowsNamed('Merrowby').includes(refusal));
  console.log('xdg-open of an install link to a host not allowed: refused on screen');

  // An install link to the HTTPS peer on an allowed host: downloaded from a ".../download"
  // address, installed under the name before it through the real sheet.
  zipBundle(environment, home, tea('a link', 'mint', 'Mint'), join(peer.files, 'mint.quillet'));
  const address = `https://localhost:${peer.port}/as/mint/download?file=mint.quillet&type=application/zip`;
  spawn('xdg-open', [`merrowby://install?url=${encodeURIComponent(address)}`], { env: environment,
    stdio: 'inherit' });
  const [linked] = await until('the sheet "Add Mint?"', () => {
    const found = windowsNamed('Add Mint?');
    return found.length ? found : null;
  }, 30_000);
  await sleep(1500); // a sheet ignores keys for its first second
  run('import', ['-window', 'root', shot('install-link-sheet.png')]);
  run('xdotool', ['windowactivate', '--sync', String(linked)]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
  const [ready] = await until('the ready panel of Mint', () => {
    const found = windowsNamed('Mint is ready');
    return found.length ? found : null;
  }, 30_000);
  await settled(ready);
  run('import', ['-window', 'root', shot('install-link-ready.png')]);
  assert.equal(JSON.parse(readFileSync(join(root, 'apps', 'mint', 'app.json'), 'utf8')).description, 'a link');
  run('xdotool', ['windowactivate', '--sync', String(ready)]);
  run('xdotool', ['key', '--clearmodifiers', 'Escape']);
  await until('the ready panel of Mint to close', () => !windowsNamed('Mint is ready').includes(ready));
  console.log('xdg-open of an install link to the HTTPS peer: downloaded, allowed on the sheet, ready');
  assert.ok(windowsOf(pid).length >= 1);
}

async function main() {
  const options = parseArguments(process.argv.slice(2), ['merrowby', 'source'],
    { display: 'watch-session.sh --windows', bus: true });
  const { home, root, port, environment } = await desktopHome('merrowby-install-');
  const dataHome = environment.XDG_DATA_HOME;
  const shots = options.shots ?? join(home, 'shots');
  mkdirSync(shots, { recursive: true });
  let child;
  let peer;
  try {
    // The peer's authority is trusted the way OpenSSL's programs take an extra trust file, and
    // localhost is one of the user's own install hosts.
    const peerFolder = join(home, 'peer');
    mkdirSync(peerFolder, { recursive: true });
    peer = await startPeer(options, peerFolder);
    peer.files = join(peerFolder, 'files');
    mkdirSync(peer.files, { recursive: true });
    assert.ok(existsSync(peer.authority), 'the peer made its authority');
    environment.SSL_CERT_FILE = peer.authority;
    const config = join(environment.XDG_CONFIG_HOME, 'Merrowby');
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, 'Merrowby.conf'), '[General]\ninstallHosts=localhost\nwelcomeShown=true\n');
    child = spawn(options.merrowby, [], { env: environment, stdio: 'inherit' });
    await waitForEndpoint(port, child);
    await scenario({ options, environment, dataHome, home, root, pid: child.pid, shots, peer });
    console.log('install: 1 passed, 0 failed');
  } catch (error) {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  } finally {
    if (child) await stopProcess(child.pid);
    if (peer) peer.child.stdin.end();
    rmSync(home, { recursive: true, force: true });
  }
}

runClient(main);
