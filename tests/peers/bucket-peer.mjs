// The bucket the upload tests sign their requests for: s3rver, an S3-compatible server with
// one empty bucket "photos", behind an HTTPS front on a loopback port with a throw-away
// authority of its own. s3rver checks that a request names a known key id (S3RVER) and carries
// the headers the scheme requires, but doesn't check Signature Version 4 signatures, so the
// front does, as a bucket would: it rebuilds each request's canonical form from the bytes it
// received and signs it with the secret S3RVER; it refuses (403) a request or presigned link
// whose signature differs, that leaves host or an x-amz- header it carries unsigned, whose scope
// isn't the day it is dated and s3, that is dated over 15 minutes from now, or a link whose
// lifetime is outside 1 s to seven days or over; a body that isn't the one whose hash is signed
// gets 400. Everything else goes to s3rver as it came. Usage: bucket-peer.mjs <folder>; writes ca.pem into the folder, prints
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

// What a bucket says to a request whose signature doesn't hold: [status, code], or null when it
// holds. `payload` is set to the signed payload hash when the body must still be checked
// against it.
const skewMs = 15 * 60 * 1000;
const maxExpires = 604800;
const refusal = (code) => [403, code];
function amzTime(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text ?? '');
  return m ? Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]) : NaN;
}
function judged(request, check) {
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
  // The scope names the day the request is dated, the s3 service, and nothing more.
  const scopeFits = (scope, date) => {
    const parts = scope.split('/');
    return parts.length === 4 && parts[0] === date.slice(0, 8) && parts[1] !== '' && parts[2] === 's3'
      && parts[3] === 'aws4_request';
  };

  const header = request.headers.authorization ?? '';
  const signed = /^AWS4-HMAC-SHA256 Credential=[^/]+\/([^,]+), SignedHeaders=([^,]+), Signature=([0-9a-f]{64})$/.exec(header);
  if (signed) {
    const [, scope, list, signature] = signed;
    const names = list.split(';');
    const date = value('x-amz-date');
    const payload = value('x-amz-content-sha256');
    if (payload === '') return [400, 'MissingSecurityHeader'];
    // Host and every x-amz- header the request carries must be signed.
    const unsigned = Object.keys(request.headers).filter((n) => n === 'host' || n.startsWith('x-amz-'));
    if (unsigned.some((n) => !names.includes(n))) return refusal('AccessDenied');
    if (!scopeFits(scope, date)) return refusal('SignatureDoesNotMatch');
    if (!(Math.abs(Date.now() - amzTime(date)) <= skewMs)) return refusal('RequestTimeTooSkewed');
    if (signatureOf(canonicalRequest(names, items, payload), date, scope) !== signature)
      return refusal('SignatureDoesNotMatch');
    if (payload !== 'UNSIGNED-PAYLOAD') check.payload = payload;
    return null;
  }
  const given = Object.fromEntries(items);
  if (given['X-Amz-Algorithm'] !== 'AWS4-HMAC-SHA256' || !given['X-Amz-Signature']) return refusal('AccessDenied');
  const date = given['X-Amz-Date'] ?? '';
  const names = (given['X-Amz-SignedHeaders'] ?? '').split(';');
  const scope = (given['X-Amz-Credential'] ?? '').split('/').slice(1).join('/');
  const lifetime = given['X-Amz-Expires'] ?? '';
  if (!/^\d+$/.test(lifetime) || +lifetime < 1 || +lifetime > maxExpires || !names.includes('host')
      || !scopeFits(scope, date))
    return refusal('AuthorizationQueryParametersError');
  const issued = amzTime(date);
  if (!(issued - skewMs <= Date.now())) return refusal('RequestTimeTooSkewed');
  if (Date.now() > issued + 1000 * +lifetime) return refusal('AccessDenied');
  const canonical = canonicalRequest(names, items.filter(([n]) => n !== 'X-Amz-Signature'), 'UNSIGNED-PAYLOAD');
  return signatureOf(canonical, date, scope) === given['X-Amz-Signature'] ? null : refusal('SignatureDoesNotMatch');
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
  const refuse = ([status, code]) => {
    request.resume();
    const body = `<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code></Error>`;
    response.writeHead(status, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(body) });
    response.end(request.method === 'HEAD' ? undefined : body);
  };
  const check = {};
  let verdict;
  try {
    verdict = judged(request, check);
  } catch {
    verdict = refusal('AuthorizationQueryParametersError'); // a broken escape, say
  }
  if (verdict) return refuse(verdict);
  const forward = (body) => {
    const forwarded = http.request({ host: '127.0.0.1', port: backendPort, method: request.method, path: request.url,
                                     headers: request.headers }, (answer) => {
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    forwarded.on('error', () => response.destroy());
    if (body) forwarded.end(body);
    else request.pipe(forwarded);
  };
  if (!check.payload) return forward(null);
  // A hashed payload is held until its bytes are known to be the signed ones.
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const body = Buffer.concat(chunks);
    if (createHash('sha256').update(body).digest('hex') !== check.payload)
      return refuse([400, 'XAmzContentSHA256Mismatch']);
    forward(body);
  });
});
front.listen(0, '127.0.0.1', () => process.stdout.write(`READY ${front.address().port}\n`));
process.stdin.on('data', () => {});
process.stdin.on('end', async () => {
  front.close();
  await backend.close();
  process.exit(0);
});
