// Every accepted inbox event takes effect exactly once, however the program dies: a real
// `merrowby` is killed with SIGKILL at random moments (some before its endpoint is up, most
// while it takes events) while two posters send numbered events into one app, through the
// endpoint's inbox route and through the inbox's own port. After a last clean start has taken
// every stored event, the app's state file holds each number answered 202 exactly once, no
// number twice, a number whose post got no answer at most once, and none that was refused; its
// counter, changed by the same runs, agrees. No post is ever refused 403.
//
//   node inbox-kill-client.mjs --merrowby <program> [--kills 100]
//
// Meant to run under tests/scripts/keyring-session.sh (each start asks the keyring for the key
// that verifies the app's approval). Everything lives in a temporary home and is removed.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { request as httpRequest } from 'node:http';
import { randomBytes } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { freePort, homeWithApp, sleep, stopProcess, waitForEndpoint } from './peer-process.mjs';

const options = { kills: '100' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
assert.ok(options.merrowby, 'needs --merrowby');
const kills = Number(options.kills);

function tallyApp(listenPort) {
  return {
    schema: 'merrowby/v0',
    app: 'tally',
    name: 'Tally',
    permissions: ['inbox:events', 'inbox:door', `listen:${listenPort}`],
    state: {
      seen: { type: 'list', default: [] },
      count: { type: 'number', default: 0 },
      events: { type: 'list' },
      door: { type: 'list' },
    },
    sources: {
      events: { inbox: 'events', mode: 'push', max: 1, on_receive: 'note' },
      door: { inbox: 'door', port: listenPort, mode: 'push', max: 1, on_receive: 'note' },
    },
    actions: { note: { steps: [{ push: { seen: '$args.event.n' }, at: 'end' }, { increment: { count: 1 } }] } },
    cards: [{ id: 'main', layout: { column: [{ text: 'Seen: {$count}' }] } }],
  };
}

// One POST; its status, or none when no answer came (refused connection, reset, time-out).
function post(port, path, headers, body) {
  return new Promise((resolve) => {
    const sent = httpRequest({ host: '127.0.0.1', port, method: 'POST', path, headers, timeout: 3000 }, (response) => {
      response.resume();
      response.on('end', () => resolve({ status: response.statusCode, retryAfter: response.headers['retry-after'] }));
      response.on('error', () => resolve({ status: null }));
    });
    sent.on('timeout', () => sent.destroy());
    sent.on('error', () => resolve({ status: null }));
    sent.end(body);
  });
}

async function main() {
  const listenPort = await freePort();
  const inboxToken = randomBytes(32).toString('hex');
  const { home, root, folder, port, env } = await homeWithApp(tallyApp(listenPort), { 'tally/events': inboxToken });

  const accepted = new Set();
  const unanswered = new Set();
  const refused = new Map(); // number → status
  let posting = true;
  let next = 0;
  // Each door a little under its inbox's limit of ten a second.
  const poster = async (door) => {
    while (posting) {
      const n = next++;
      const body = JSON.stringify({ n });
      const answer = door === 'events'
        ? await post(port, '/inbox/tally/events', { Authorization: `Bearer ${inboxToken}`,
          'Content-Type': 'application/json' }, body)
        : await post(listenPort, '/', { 'Content-Type': 'application/json' }, body);
      if (answer.status === 202) accepted.add(n);
      else if (answer.status === null) unanswered.add(n);
      else {
        refused.set(n, answer.status);
        if (answer.status === 503) assert.equal(answer.retryAfter, '1', 'a 503 says when to come back');
      }
      await sleep(110);
    }
  };

  let child;
  // Only the last start's lines are worth reading.
  const start = (quiet = true) => {
    child = spawn(options.merrowby, [], { env, stdio: ['ignore', 'ignore', quiet ? 'ignore' : 'inherit'] });
    child.exited = new Promise((resolve) => child.on('exit', resolve));
    return child;
  };
  // Right after a start: one post as soon as the endpoint takes connections, as a hook's would
  // come, before the keyring has given the key that verifies the app's approval.
  const first = async (running) => {
    while (running.exitCode === null && running.signalCode === null) {
      const n = next++;
      const answer = await post(port, '/inbox/tally/events', { Authorization: `Bearer ${inboxToken}` },
        JSON.stringify({ n }));
      if (answer.status === null) {
        unanswered.add(n);
        await sleep(5);
        continue;
      }
      if (answer.status === 202) accepted.add(n);
      else refused.set(n, answer.status);
      firstAnswers.push(answer.status);
      return;
    }
  };
  const firstAnswers = [];

  const started = Date.now();
  const posters = [poster('events'), poster('door')];
  try {
    for (let k = 0; k < kills; ++k) {
      const running = start();
      const firstPost = first(running);
      if (Math.random() < 0.3) {
        // Somewhere in its start.
        await sleep(Math.random() * 300);
      } else {
        await waitForEndpoint(port, running);
        await sleep(Math.random() * 500);
      }
      running.kill('SIGKILL');
      await running.exited;
      await firstPost;
    }
    posting = false;
    await Promise.all(posters);

    // A last start takes every event still stored; then a clean stop.
    const last = start(false);
    await waitForEndpoint(port, last);
    const pending = join(root, 'inbox-pending', 'tally');
    const deadline = Date.now() + 30_000;
    while (existsSync(pending) && readdirSync(pending).length > 0 && Date.now() < deadline) await sleep(100);
    assert.ok(!existsSync(pending) || readdirSync(pending).length === 0, 'every stored event was taken');
    await stopProcess(last.pid);
    await last.exited;

    const state = JSON.parse(readFileSync(join(folder, 'state.json'), 'utf8'));
    const times = new Map();
    for (const n of state.seen) times.set(n, (times.get(n) ?? 0) + 1);
    const twice = [...times].filter(([, count]) => count > 1).map(([n]) => n);
    const lost = [...accepted].filter((n) => times.get(n) !== 1);
    const refusedHeld = [...refused.keys()].filter((n) => times.has(n));
    const strangers = [...times.keys()].filter((n) => !accepted.has(n) && !unanswered.has(n) && !refused.has(n));
    const forbidden = [...refused].filter(([, status]) => status === 403).map(([n]) => n);
    assert.deepEqual(twice, [], 'numbers held twice');
    assert.deepEqual(lost, [], 'accepted numbers not held exactly once');
    assert.deepEqual(refusedHeld, [], 'refused numbers that took effect');
    assert.deepEqual(strangers, [], 'numbers nobody sent');
    assert.deepEqual(forbidden, [], 'posts refused 403');
    assert.equal(state.count, state.seen.length, 'the counter agrees with the list its runs filled');
    assert.ok(accepted.size >= kills, `only ${accepted.size} events were accepted`);
    assert.ok(firstAnswers.length > 0, 'some first posts were answered');
    const statuses = [...new Set(refused.values())].sort().join(', ') || 'none';
    console.log(`inbox kills: ${kills} kills in ${((Date.now() - started) / 1000).toFixed(1)} s; ${next} posts: `
      + `${accepted.size} accepted, ${unanswered.size} unanswered, ${refused.size} refused (${statuses}); `
      + `the first post after ${firstAnswers.length} starts answered ${[...new Set(firstAnswers)].sort().join(', ')}`);
    console.log('inbox kills: every accepted event took effect exactly once');
  } finally {
    posting = false;
    if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
