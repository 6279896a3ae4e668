// What the peer tests share about the program they run: a free port, waiting for its endpoint,
// stopping it, and the text of a tool's answer.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:net';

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
