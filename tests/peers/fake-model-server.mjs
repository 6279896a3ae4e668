// A fake of a local model server's two calls that the program makes, as Ollama's HTTP API has
// them: GET /api/tags lists the models, POST /api/chat answers one chat. It listens on
// 127.0.0.1, prints {"port": N} on its first line and ends when its standard input closes.
//
// Control, under /_fake/:
//   POST models {"models": ["name", …]}  what /api/tags lists from now on
//   POST chat {"status", "content", "error", "hold"}  how the next chats answer, in order; "hold"
//        keeps the request open until the client gives up on it
//   GET log  the chats received: [{"body": the request's JSON}]; DELETE log empties it

import { createServer } from 'node:http';

let models = ['tiny:latest'];
const answers = [];
const chats = [];

function send(response, status, body) {
  const text = JSON.stringify(body);
  response.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  response.end(text);
}

async function bodyOf(request) {
  const parts = [];
  for await (const part of request) parts.push(part);
  const text = Buffer.concat(parts).toString('utf8');
  try {
    return text ? JSON.parse(text) : null;
  } catch {
    return { unreadable: text };
  }
}

const server = createServer(async (request, response) => {
  const body = await bodyOf(request);
  const path = new URL(request.url, 'http://127.0.0.1').pathname;
  if (path === '/_fake/models' && request.method === 'POST') {
    models = body.models;
    return send(response, 200, { ok: true });
  }
  if (path === '/_fake/chat' && request.method === 'POST') {
    answers.push(body);
    return send(response, 200, { ok: true });
  }
  if (path === '/_fake/log') {
    if (request.method === 'DELETE') chats.length = 0;
    return send(response, 200, { chats });
  }
  if (path === '/api/tags' && request.method === 'GET') {
    return send(response, 200, {
      models: models.map((name) => ({ name, model: name, size: 1024, details: { format: 'gguf' } })),
    });
  }
  if (path === '/api/chat' && request.method === 'POST') {
    chats.push({ body });
    const answer = answers.shift() ?? {};
    if (answer.hold) return; // left open
    const status = answer.status ?? 200;
    if (status !== 200) return send(response, status, { error: answer.error ?? 'failed' });
    if (!models.includes(body?.model)) return send(response, 404, { error: `model "${body?.model}" not found, try pulling it first` });
    return send(response, 200, {
      model: body.model,
      created_at: new Date().toISOString(),
      message: { role: 'assistant', content: answer.content ?? `Hello from ${body.model}` },
      done: true,
      done_reason: 'stop',
    });
  }
  send(response, 404, { error: 'not found' });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
