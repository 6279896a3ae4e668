// The bucket the upload tests sign their requests for: s3rver, an S3-compatible server with
// one empty bucket "photos", behind an HTTPS front on a loopback port with a throw-away
// authority of its own. s3rver checks that a request names a known key id (S3RVER) and carries
// the headers the scheme requires, but doesn't check Signature Version 4 signatures, so the
// front does: it rebuilds each request's canonical form from the bytes it received, signs it
// with the secret S3RVER, and refuses with 403 SignatureDoesNotMatch a request (or presigned
// link) whose signature differs, or one that is neither. Everything else goes to s3rver as it
// came. Usage: bucket-peer.mjs <folder>; writes ca.pem into the folder, prints
// "READY <port>" and serves until standard input closes.

import { execFileSync } from 'node:child_process';
import { createHash, createHmac } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { join } from 'node:path';
import S3rver from 's3rver';

const secret = 'S3RVER';
const folder = process.argv[2];
const run = (...args) => execFileSync('openssl', args, { cwd: folder, stdio: ['ignore', 'ignore', 'inherit'] });
const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
run('req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Test authority',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
run('req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=localhost');
writeFileSync(join(folder, 'ext.cnf'),
              'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
run('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-out',
    'server.pem', '-days', '2', '-extfile', 'ext.cnf');

// RFC 3986 encoding: everything but A-Z a-z 0-9 - . _ ~
const encode = (text) =>
  encodeURIComponent(text).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
const decode = (text) => decodeURIComponent(text);
const hmac = (key, text) => createHmac('sha256', key).update(text, 'utf8').digest();
const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

function signatureOf(canonical, date, scope) {
  const [day, region, service] = scope.split('/');
  const toSign = ['AWS4-HMAC-SHA256', date, scope, sha256(canonical)].join('\n');
  let key = hmac('AWS4' + secret, day);
  key = hmac(key, region);
  key = hmac(key, service);
  key = hmac(key, 'aws4_request');
  return createHmac('sha256', key).update(toSign, 'utf8').digest('hex');
}

// Whether the request's signature, in its headers or its query, is the one its bytes give.
function verified(request) {
  const [path, query = ''] = request.url.split(/\?(.*)/s);
  const items = query === '' ? [] : query.split('&').map((item) => {
    const [name, value = ''] = item.split(/=(.*)/s);
    return [decode(name), decode(value)];
  });
  const value = (name) => String(request.headers[name] ?? '').trim().replace(/ +/g, ' ');
  const canonicalQuery = (pairs) =>
    pairs.map(([n, v]) => [encode(n), encode(v)]).sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0))
      .map(([n, v]) => `${n}=${v}`).join('&');
  const canonicalRequest = (names, pairs, payload) =>
    [request.method, path, canonicalQuery(pairs), names.map((n) => `${n}:${value(n)}\n`).join(''), names.join(';'),
     payload].join('\n');

  const header = request.headers.authorization ?? '';
  const signed = /^AWS4-HMAC-SHA256 Credential=[^/]+\/([^,]+), SignedHeaders=([^,]+), Signature=([0-9a-f]{64})$/.exec(header);
  if (signed) {
    const [, scope, names, signature] = signed;
    const canonical = canonicalRequest(names.split(';'), items, value('x-amz-content-sha256'));
    return signatureOf(canonical, value('x-amz-date'), scope) === signature;
  }
  const given = Object.fromEntries(items);
  if (given['X-Amz-Algorithm'] !== 'AWS4-HMAC-SHA256' || !given['X-Amz-Signature']) return false;
  const date = given['X-Amz-Date'];
  const issued = Date.UTC(+date.slice(0, 4), +date.slice(4, 6) - 1, +date.slice(6, 8), +date.slice(9, 11),
                          +date.slice(11, 13), +date.slice(13, 15));
  if (Date.now() > issued + 1000 * Number(given['X-Amz-Expires'])) return false;
  const scope = given['X-Amz-Credential'].split('/').slice(1).join('/');
  const canonical = canonicalRequest(given['X-Amz-SignedHeaders'].split(';'),
                                     items.filter(([n]) => n !== 'X-Amz-Signature'), 'UNSIGNED-PAYLOAD');
  return signatureOf(canonical, date, scope) === given['X-Amz-Signature'];
}

const backend = new S3rver({
  address: '127.0.0.1',
  port: 0,
  silent: true,
  directory: join(folder, 'buckets'),
  configureBuckets: [{ name: 'photos' }],
});
const { port: backendPort } = await backend.run();

const front = https.createServer({
  key: readFileSync(join(folder, 'server.key')),
  cert: readFileSync(join(folder, 'server.pem')),
}, (request, response) => {
  if (!verified(request)) {
    request.resume();
    const body = '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>SignatureDoesNotMatch</Code></Error>';
    response.writeHead(403, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(body) });
    response.end(request.method === 'HEAD' ? undefined : body);
    return;
  }
  const forwarded = http.request({ host: '127.0.0.1', port: backendPort, method: request.method, path: request.url,
                                   headers: request.headers }, (answer) => {
    response.writeHead(answer.statusCode, answer.headers);
    answer.pipe(response);
  });
  forwarded.on('error', () => response.destroy());
  request.pipe(forwarded);
});
front.listen(0, '127.0.0.1', () => process.stdout.write(`READY ${front.address().port}\n`));
process.stdin.on('data', () => {});
process.stdin.on('end', async () => {
  front.close();
  await backend.close();
  process.exit(0);
});
