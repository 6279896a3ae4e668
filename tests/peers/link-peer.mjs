// Runs linkify-it over the rows of link-cases.json that come from its own fixtures and checks
// that it finds what the row says: the addresses the card links, or, where the card's rule
// differs, the addresses in the row's "linkify" (so every difference the table claims is real).
// The card's side of the same table is checked by core_tests (RichText).
//
//   node link-peer.mjs <link-cases.json>

import { readFileSync } from "node:fs";
import LinkifyIt from "linkify-it";

const linkify = new LinkifyIt({ fuzzyIP: true });
const rows = JSON.parse(readFileSync(process.argv[2], "utf8"));
let failed = 0;
let checked = 0;
for (const row of rows) {
  if (row.from !== "linkify-it") continue;
  const expected = row.linkify ?? row.links.map((link) => (Array.isArray(link) ? link[1] : link));
  const found = (linkify.match(row.text) ?? []).map((match) => match.url);
  checked++;
  if (JSON.stringify(found) !== JSON.stringify(expected)) {
    failed++;
    console.log(`${JSON.stringify(row.text)}: linkify-it finds ${JSON.stringify(found)}, the table says ${JSON.stringify(expected)}`);
  }
}
console.log(`${checked - failed} of ${checked} rows agree with linkify-it`);
process.exit(failed === 0 && checked > 0 ? 0 : 1);
