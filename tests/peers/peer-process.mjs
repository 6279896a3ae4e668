// What the peer tests share about the program they run: a client's options, a free port, waiting
// for its endpoint, stopping it, connecting to its MCP endpoint or through the bridge, and the
// text of a tool's answer.

import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// A client's options from its `--name value` pairs. Each name in `needs` must be given (`hints`
// adds to what a missing one says); `display` is the harness that gives the display the client
// needs, `bus` asks for the private session bus and `mocked` for the harness's mocked services.
export function parseArguments(argv, needs = [], { hints = {}, display, bus = false, mocked = false } = {}) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const name of needs) assert.ok(options[name], `needs --${name}${hints[name] ? ` ${hints[name]}` : ''}`);
  if (display) assert.ok(process.env.DISPLAY, `needs a display: run it inside ${display}`);
  if (bus) assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, 'needs a private bus: run it inside keyring-session.sh');
  if (mocked) assert.ok(process.env.MERROWBY_WATCH_TEST, 'needs the mocked services: run it inside watch-session.sh');
  return options;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A home of the test's own holding the program's data folder and its config (a free port and a
// fresh token), and the environment that points the program at it.
export async function programHome(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const dataHome = join(home, 'data');
  const root = join(dataHome, 'Merrowby');
  mkdirSync(root, { recursive: true, mode: 0o700 });
  const port = await freePort();
  const token = randomBytes(32).toString('hex');
  writeFileSync(join(root, 'config.json'), JSON.stringify({ port, token }), { mode: 0o600 });
  const environment = { ...process.env, HOME: home, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: join(home, 'config') };
  return { home, root, port, token, environment };
}

// Such a home whose store holds one app approved by an earlier program (its grants not yet
// signed) and the inbox tokens given; `env` runs the program offscreen.
export async function homeWithApp(app, inboxTokens) {
  const made = await programHome(`merrowby-${app.app}-`);
  const folder = join(made.root, 'apps', app.app);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'app.json'), JSON.stringify(app));
  writeFileSync(join(folder, 'grants.json'), JSON.stringify({ granted: app.permissions, approved_at: 1, via: 'user' }));
  writeFileSync(join(made.root, 'inbox-tokens.json'), JSON.stringify(inboxTokens), { mode: 0o600 });
  return { ...made, folder, env: { ...made.environment, QT_QPA_PLATFORM: 'offscreen' } };
}

// Until the endpoint answers the proof request (with any status), or the time is up.
export async function waitForEndpoint(port, child) {
  const deadline = Date.now() + 15_000;
  while (Date.now() < deadline) {
    if (child && child.exitCode !== null) throw new Error(`merrowby exited with ${child.exitCode}`);
    try {
      const nonce = randomBytes(32).toString('hex');
      const answer = await fetch(`http://127.0.0.1:${port}/proof`, { headers: { 'X-Merrowby-Nonce': nonce } });
      if (answer.status === 200) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('merrowby did not start listening');
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export async function stopProcess(pid) {
  if (!pid || !isAlive(pid)) return;
  process.kill(pid, 'SIGTERM');
  for (let i = 0; i < 50 && isAlive(pid); ++i) await sleep(100);
  if (isAlive(pid)) process.kill(pid, 'SIGKILL');
}

export function textOf(result) {
  assert.equal(result.content.length, 1, 'one content item');
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

// Connects `client` to the program's MCP endpoint on `port` with the agent's bearer token; the
// transport, to end its session with.
export async function connectHTTP(client, port, token, requestOptions) {
  const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  await client.connect(transport, requestOptions);
  return transport;
}

// Connects `client` to the program through the stdio bridge `bridge`, started in `env`.
export async function connectBridge(client, bridge, env, requestOptions) {
  await client.connect(new StdioClientTransport({ command: bridge, env, stderr: 'inherit' }), requestOptions);
}

// A tool's answer read as JSON, with whether the program marked it an error.
export async function callTool(client, name, args, requestOptions) {
  const result = await client.callTool({ name, arguments: args }, undefined, requestOptions);
  const text = textOf(result);
  try {
    return { isError: Boolean(result.isError), answer: JSON.parse(text) };
  } catch {
    throw new Error(`not JSON: ${text}`);
  }
}
