// An OAuth 2 authorisation server for the sign-in tests: npm's oauth2-mock-server over HTTPS on
// a free loopback port, with the certificate the test made. It answers /authorize with a
// redirect to the given redirect_uri (code and state added) and /token with a token once the
// PKCE verifier matches. Prints "READY <port>" and stops when its standard input closes.
//
//   node oauth-provider.mjs <key.pem> <cert.pem>

import { OAuth2Server } from 'oauth2-mock-server';

const [key, cert] = process.argv.slice(2);
if (!key || !cert) {
  console.error('usage: node oauth-provider.mjs <key.pem> <cert.pem>');
  process.exit(2);
}

const server = new OAuth2Server(key, cert);
await server.issuer.keys.generate('RS256');
await server.start(0, '127.0.0.1');
const port = server.address().port;
console.log(`READY ${port}`);

process.stdin.resume();
process.stdin.on('end', async () => {
  await server.stop();
  process.exit(0);
});
