// The official MCP TypeScript SDK client against a real `merrowby`, as an agent meets it:
// initialise, list the tools, call get_guide, get_catalog and validate_app, end the session.
//
//   node sdk-client.mjs http           --merrowby <program> --examples <folder>
//   node sdk-client.mjs bridge         --merrowby <program> --bridge <merrowby-mcp> --examples <folder>
//   node sdk-client.mjs bridge-launch  --merrowby <program> --bridge <merrowby-mcp> --examples <folder>
//
// "http" talks to the loopback endpoint with the bearer token of config.json; "bridge" goes
// through merrowby-mcp over standard input and output; "bridge-launch" does the same with the
// program not running, so the bridge must find it on PATH and start it. Every run gets a
// temporary home and store of its own and a free port, and stops the program it started.

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { freePort, isAlive, parseArguments, sleep, stopProcess, textOf, waitForEndpoint } from './peer-process.mjs';

// Longer than the longest call the program holds open (a question panel waits up to an hour):
// the SDK's own default of 60 seconds would cut such calls.
const requestOptions = { timeout: 3_700_000 };

// The calls every run makes, the same over both transports.
async function exercise(client, examples) {
  const server = client.getServerVersion();
  assert.equal(server.name, 'merrowby');
  assert.ok(client.getServerCapabilities().tools, 'the server offers tools');
  assert.ok(client.getInstructions().length > 0, 'instructions come with initialize');

  const { tools } = await client.listTools(undefined, requestOptions);
  const names = tools.map((tool) => tool.name);
  assert.equal(names.length, 13, `thirteen tools, got ${names.join(', ')}`);
  for (const name of ['get_guide', 'get_catalog', 'validate_app']) assert.ok(names.includes(name), name);
  for (const tool of tools) assert.equal(tool.inputSchema.type, 'object', `${tool.name}'s input schema`);
  console.log(`listed ${names.length} tools`);

  const guide = await client.callTool({ name: 'get_guide', arguments: {} }, undefined, requestOptions);
  assert.ok(!guide.isError, 'get_guide answers');
  assert.ok(textOf(guide).startsWith('# Building a Merrowby app'), 'the guide is its body, without front matter');
  assert.ok(textOf(guide).includes('## Workflow'), 'the guide is whole');
  console.log(`get_guide: ${textOf(guide).length} characters`);

  const catalog = await client.callTool({ name: 'get_catalog', arguments: {} }, undefined, requestOptions);
  assert.ok(!catalog.isError, 'get_catalog answers');
  const summary = JSON.parse(textOf(catalog));
  assert.equal(typeof summary, 'object');
  assert.ok(Object.keys(summary).length > 0, 'the summary has content');
  // What this build doesn't run comes with the catalogue, in the catalogue's own words.
  const missing = summary.not_in_this_build;
  assert.deepEqual(Object.keys(missing), ['components', 'hint', 'keys', 'settings', 'sources', 'steps', 'values']);
  assert.ok(Array.isArray(missing.steps), 'the steps this build lacks are listed');
  assert.ok(!missing.steps.includes('notify'), 'a step this build runs is not named');
  assert.ok(!missing.steps.includes('image.compose'), 'a step this build runs is not named');
  assert.ok(!missing.components.includes('canvas'), 'a part this build draws is not named');
  assert.ok(!missing.components.includes('heatmap'), 'a part this build draws is not named');
  assert.ok(!(missing.keys.app ?? []).includes('alarms'), 'a key this build runs is not named');
  assert.equal(typeof missing.values, 'object');
  assert.ok(!(missing.values.field?.type ?? []).includes('date'), 'a field type this build draws is not named');
  assert.ok(missing.hint.startsWith('Not in this build yet: apps using these are rejected.'));
  console.log(`get_catalog: summary of ${Object.keys(summary).length} members, ${missing.steps.length} steps not in this build`);

  const minimal = JSON.parse(readFileSync(join(examples, 'minimal-app.json'), 'utf8'));
  const valid = await client.callTool({ name: 'validate_app', arguments: { app: minimal } }, undefined, requestOptions);
  assert.ok(!valid.isError);
  assert.equal(JSON.parse(textOf(valid)).ok, true, 'the minimal example is valid');

  // A valid app gets its platform, target and surface reports.
  const targeted = await client.callTool(
    { name: 'validate_app', arguments: { app: minimal, targets: ['macos', 'ios'] } }, undefined, requestOptions);
  const reports = JSON.parse(textOf(targeted));
  assert.equal(reports.ok, true);
  assert.deepEqual(reports.platforms, ['macos', 'ios']);
  assert.equal(reports.summary, 'Desktop + iPhone');
  assert.deepEqual(reports.runs_on, {});
  assert.deepEqual(reports.targets, ['macos: card main, every action runs', 'ios: card main, every action runs']);
  assert.equal(reports.surfaces.dashboard, "card 'main' in full");
  assert.equal(reports.surfaces.iphone, "card 'main', every button runs");
  assert.ok(reports.suggestions.length > 0, 'the gaps come with suggestions');

  // An app that uses what this build lacks is refused with one finding per use.
  const pinger = {
    ...minimal,
    cards: [{ id: 'main', layout: { button: 'Ping', on: 'ping' } }],
    permissions: ['inbox:hooks'],
    actions: { ping: { steps: [{ set: { n: 1 } }] } },
    state: { n: { type: 'number' } },
    sources: { hooks: { inbox: 'hooks', verify: 'stripe' } },
  };
  const refused = JSON.parse(textOf(await client.callTool(
    { name: 'validate_app', arguments: { app: pinger } }, undefined, requestOptions)));
  assert.equal(refused.ok, false);
  assert.deepEqual(refused.errors.map((e) => [e.path, e.code]), [['sources.hooks.verify', 'not_available']]);

  const brokenText = readFileSync(join(examples, 'broken-app.json'), 'utf8');
  const broken = await client.callTool(
    { name: 'validate_app', arguments: { app: JSON.parse(brokenText) } }, undefined, requestOptions);
  assert.ok(!broken.isError, 'an invalid document is an ordinary answer');
  const findings = JSON.parse(textOf(broken));
  assert.equal(findings.ok, false);
  assert.ok(findings.errors.length > 0, 'the validator names what is wrong');
  console.log(`validate_app: valid example ok, broken example ${findings.errors.length} errors`);
}

async function overHTTP(port, token, examples) {
  const url = new URL(`http://127.0.0.1:${port}/mcp`);
  const transport = new StreamableHTTPClientTransport(url, {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const client = new Client({ name: 'merrowby-peer-test', version: '1.0.0' });
  await client.connect(transport, requestOptions);
  const session = transport.sessionId;
  assert.ok(session, 'the endpoint gave a session id');

  await exercise(client, examples);

  const protocolVersion = transport.protocolVersion;
  await transport.terminateSession();
  await client.close();
  // The ended session is gone for good.
  const after = await fetch(url, {
    method: 'POST',
    headers: {
      Authorization: `Bearer ${token}`,
      'Content-Type': 'application/json',
      Accept: 'application/json, text/event-stream',
      'MCP-Session-Id': session,
      'MCP-Protocol-Version': protocolVersion,
    },
    body: JSON.stringify({ jsonrpc: '2.0', id: 99, method: 'tools/list' }),
  });
  assert.equal(after.status, 404, 'the session ended');
  console.log('session ended');
}

async function overBridge(bridge, environment, home, examples) {
  // The bridge's exit status is noted by a shell around it: it must end by itself, with 0,
  // once its standard input closes.
  const statusFile = join(home, 'bridge-status');
  const transport = new StdioClientTransport({
    command: '/bin/sh',
    args: ['-c', '"$0"; echo $? > "$1"', bridge, statusFile],
    env: environment,
    stderr: 'inherit',
  });
  const client = new Client({ name: 'merrowby-peer-test', version: '1.0.0' });
  await client.connect(transport, requestOptions);

  await exercise(client, examples);

  await client.close();
  for (let i = 0; i < 50 && !existsSync(statusFile); ++i) await sleep(100);
  assert.equal(readFileSync(statusFile, 'utf8').trim(), '0', 'the bridge ended the session and exited 0');
  console.log('bridge ended the session and exited 0');
}

async function main() {
  const [mode, ...rest] = process.argv.slice(2);
  assert.ok(['http', 'bridge', 'bridge-launch'].includes(mode), `unknown mode ${mode}`);
  const options = { mode, ...parseArguments(rest, ['merrowby', 'examples']) };
  if (mode !== 'http') assert.ok(options.bridge, 'needs --bridge');
  const home = mkdtempSync(join(tmpdir(), 'merrowby-peer-'));
  const dataHome = join(home, 'data');
  const bin = join(home, 'bin');
  mkdirSync(join(dataHome, 'Merrowby'), { recursive: true, mode: 0o700 });
  mkdirSync(bin);

  // A port of its own, so runs side by side never meet on the default one.
  const port = await freePort();
  const token = randomBytes(32).toString('hex');
  writeFileSync(join(dataHome, 'Merrowby', 'config.json'), JSON.stringify({ port, token }), { mode: 0o600 });

  const environment = {
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: join(home, 'config'),
    PATH: `${bin}:/usr/bin:/bin`,
  };
  let child;
  let launchedPid;
  let bridgePath = options.bridge;
  const pidFile = join(home, 'merrowby.pid');
  try {
    if (options.mode === 'bridge-launch') {
      // The program as the bridge finds it on PATH; it notes its process id so that the test
      // can stop it, then becomes the real program.
      writeFileSync(join(bin, 'merrowby'), `#!/bin/sh\necho $$ > "${pidFile}"\nexec "${options.merrowby}" "$@"\n`);
      chmodSync(join(bin, 'merrowby'), 0o755);
      // The bridge runs from the same folder, so it finds that program beside itself.
      copyFileSync(options.bridge, join(bin, 'merrowby-mcp'));
      chmodSync(join(bin, 'merrowby-mcp'), 0o755);
      bridgePath = join(bin, 'merrowby-mcp');
    } else {
      if (options.mode === 'bridge') {
        // A copy of the bridge in a folder of its own, with no program on PATH either: were the
        // running program ever unreachable, the bridge could start none that outlives the test.
        mkdirSync(join(home, 'alone'));
        bridgePath = join(home, 'alone', 'merrowby-mcp');
        copyFileSync(options.bridge, bridgePath);
        chmodSync(bridgePath, 0o755);
      }
      child = spawn(options.merrowby, [], {
        env: { ...environment, QT_QPA_PLATFORM: 'offscreen' },
        stdio: ['ignore', 'inherit', 'inherit'],
      });
      await waitForEndpoint(port, child);
    }

    if (options.mode === 'http') await overHTTP(port, token, options.examples);
    else await overBridge(bridgePath, environment, home, options.examples);

    if (options.mode === 'bridge-launch') {
      assert.ok(existsSync(pidFile), 'the bridge started the program');
      launchedPid = Number(readFileSync(pidFile, 'utf8').trim());
      assert.ok(isAlive(launchedPid), 'the program outlives the bridge that started it');
      console.log('the bridge started merrowby, which keeps running');
    }
    console.log(`${options.mode}: 1 passed, 0 failed`);
  } finally {
    if (child) await stopProcess(child.pid);
    if (!launchedPid && existsSync(pidFile)) launchedPid = Number(readFileSync(pidFile, 'utf8').trim());
    await stopProcess(launchedPid);
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
