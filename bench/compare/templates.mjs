// Renders the same 200 templates as bindings_bench with LiquidJS (parsed once, as a cache would
// keep them) and prints the median microseconds of one pass over all 200. "one": one binding
// each (EvaluateOneBindingTemplates); "two": one binding and two filters each, in four forms
// taken in turn (EvaluateTwoPipeTemplates); "dates": a grouped decimal and a day in a named zone
// each (EvaluateDatePipeTemplates), with LiquidJS's own date filter and, since it has no grouping
// filter, one of Intl's number formats made once, rounding half to even as ICU does. With "lines"
// after the form, prints the 200 rendered lines instead of timing them.
import { Liquid } from 'liquidjs';

const engine = new Liquid();
const data = {};
const sources = [];
if (process.argv[2] === 'two') {
  for (let i = 0; i < 50; ++i) {
    data[`name_${i}`] = `  Market Stall ${i}  `;
    data[`price_${i}`] = i * 1234.567;
  }
  const forms = [
    (k) => `{{ name_${k} | strip | upcase }}`,
    (k) => `{{ price_${k} | round: 2 | default: 'none' }}`,
    (k) => `{{ name_${k} | replace: ' ', '-' | downcase }}`,
    (k) => `{{ name_${k} | downcase | truncate: 12 }}`,
  ];
  for (let i = 0; i < 200; ++i) sources.push(`Item ${i}: ${forms[i % 4](i % 50)} left`);
} else if (process.argv[2] === 'dates') {
  const grouped = new Intl.NumberFormat('en-US', {
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
    roundingMode: 'halfEven',
  });
  engine.registerFilter('number', (value) => grouped.format(value));
  for (let i = 0; i < 50; ++i) {
    data[`price_${i}`] = i * 1234.567;
    data[`due_${i}`] = new Date((1800000000 + i * 284400) * 1000).toISOString().replace('.000Z', 'Z');
  }
  for (let i = 0; i < 200; ++i) {
    const k = i % 50;
    sources.push(`Item ${i}: {{ price_${k} | number }} due {{ due_${k} | date: '%a, %b %-d', 'America/New_York' }} left`);
  }
} else {
  for (let i = 0; i < 50; ++i) data[`key_${i}`] = i % 2 ? i * 1.5 : `value ${i}`;
  for (let i = 0; i < 200; ++i) sources.push(`Item ${i}: {{ key_${i % 50} }} left`);
}
const templates = sources.map((s) => engine.parse(s));

if (process.argv[3] === 'lines') {
  for (const t of templates) console.log(engine.renderSync(t, data));
} else {
  const passes = [];
  for (let run = 0; run < 2000; ++run) {
    const start = process.hrtime.bigint();
    for (const t of templates) engine.renderSync(t, data);
    passes.push(Number(process.hrtime.bigint() - start) / 1000);
  }
  passes.sort((a, b) => a - b);
  console.log(passes[passes.length >> 1].toFixed(1));
}
