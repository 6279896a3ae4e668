// Renders the same 200 one-binding templates as bindings_bench's EvaluateOneBindingTemplates
// with LiquidJS (parsed once, as a cache would keep them) and prints the median microseconds of
// one pass over all 200.
import { Liquid } from 'liquidjs';

const engine = new Liquid();
const data = {};
for (let i = 0; i < 50; ++i) data[`key_${i}`] = i % 2 ? i * 1.5 : `value ${i}`;
const templates = [];
for (let i = 0; i < 200; ++i) templates.push(engine.parse(`Item ${i}: {{ key_${i % 50} }} left`));

const passes = [];
for (let run = 0; run < 2000; ++run) {
  const start = process.hrtime.bigint();
  for (const t of templates) engine.renderSync(t, data);
  passes.push(Number(process.hrtime.bigint() - start) / 1000);
}
passes.sort((a, b) => a - b);
console.log(passes[passes.length >> 1].toFixed(1));
