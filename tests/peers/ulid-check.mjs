// Checks message ids against the ulid package: reads lines "<milliseconds> <id>" on standard
// input, and for each asks the package for the time the id holds and whether it is valid; then
// makes the package's own id for every time and checks that ours and its sort together in time
// order. Prints "ulid: <n> checked" or the first disagreement, and exits 1 on one.
//
//   node ulid-check.mjs < pairs   (from the folder the peers' packages are installed in)

import { decodeTime, isValid, ulid } from "ulid";
import { readFileSync } from "node:fs";

const pairs = readFileSync(0, "utf8").split("\n").filter(Boolean).map((line) => {
  const [ms, id] = line.split(" ");
  return { ms: Number(ms), id };
});
const fail = (why) => { console.log(`ulid: ${why}`); process.exit(1); };
for (const { ms, id } of pairs) {
  if (!isValid(id)) fail(`${id} isn't valid`);
  if (decodeTime(id) !== ms) fail(`${id} holds ${decodeTime(id)}, not ${ms}`);
}
// The package takes a seed time of 0 for "now", so it makes no id of its own at 0.
const mixed = pairs.flatMap(({ ms, id }) => (ms > 0 ? [{ ms, id }, { ms, id: ulid(ms) }] : [{ ms, id }]));
const byText = [...mixed].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
for (let i = 1; i < byText.length; ++i)
  if (byText[i - 1].ms > byText[i].ms) fail(`${byText[i - 1].id} sorts before ${byText[i].id}`);
console.log(`ulid: ${pairs.length} checked`);
