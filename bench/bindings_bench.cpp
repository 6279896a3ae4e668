// Evaluating a card's worth of strings against an app's scope.

#include "core/expr/Bindings.h"
#include "core/expr/Scope.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace merrowby {

namespace {

Scope appScope()
{
    JSONObject roots;
    for (int i = 0; i < 50; ++i)
        roots.insert(QStringLiteral("key_%1").arg(i),
                     i % 2 ? JSONValue(i * 1.5) : JSONValue(QStringLiteral("value %1").arg(i)));
    roots.insert(QStringLiteral("items"),
                 JSONValue::array({JSONValue{{QStringLiteral("name"), QStringLiteral("first")}}}));
    return Scope(roots, QLocale(QStringLiteral("en_US")), QTimeZone("Europe/Paris"),
                 QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
}

// The texts of each benchmark are made once and kept, as a loaded document keeps its texts from
// one redraw to the next: each repetition draws the same document again.

// 200 templates, each with a binding and two pipes, reading the 50 state keys in turn.
const QStringList& cardTemplates()
{
    static const QStringList texts = [] {
        QStringList made;
        for (int i = 0; i < 200; ++i)
            made.append(QStringLiteral("Item %1: {$key_%2 | number:2 | default:'none'} left").arg(i).arg(i % 50));
        return made;
    }();
    return texts;
}

void EvaluateCardTemplates(benchmark::State& state)
{
    const Scope scope = appScope();
    const QStringList& texts = cardTemplates();
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(Bindings::evaluate(text, scope));
    state.SetItemsProcessed(int64_t(state.iterations()) * texts.size());
}
BENCHMARK(EvaluateCardTemplates)->Unit(benchmark::kMicrosecond);

// 200 templates, each with one binding and no pipe: the figure that bench/compare-templates.sh
// sets beside other template engines rendering the same texts.
void EvaluateOneBindingTemplates(benchmark::State& state)
{
    const Scope scope = appScope();
    static const QStringList texts = [] {
        QStringList made;
        for (int i = 0; i < 200; ++i)
            made.append(QStringLiteral("Item %1: {$key_%2} left").arg(i).arg(i % 50));
        return made;
    }();
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(Bindings::evaluate(text, scope));
    state.SetItemsProcessed(int64_t(state.iterations()) * texts.size());
}
BENCHMARK(EvaluateOneBindingTemplates)->Unit(benchmark::kMicrosecond);

// 200 card templates, each with one binding and two pipes, in four forms taken in turn over 50
// names and 50 prices; bench/compare/templates.mjs and templates.py build the same texts with
// the same data and the nearest filters of their engines.
Scope shopScope()
{
    JSONObject roots;
    for (int i = 0; i < 50; ++i) {
        roots.insert(QStringLiteral("name_%1").arg(i), QStringLiteral("  Market Stall %1  ").arg(i));
        roots.insert(QStringLiteral("price_%1").arg(i), i * 1234.567);
    }
    return Scope(roots, QLocale(QStringLiteral("en_US")), QTimeZone("Europe/Paris"),
                 QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
}

void EvaluateTwoPipeTemplates(benchmark::State& state)
{
    const Scope scope = shopScope();
    static const char* const forms[] = {"{$name_%2 | trim | upper}", "{$price_%2 | number:2 | default:'none'}",
                                        "{$name_%2 | replace:' ':'-' | lower}", "{$name_%2 | lower | truncate:12}"};
    static const QStringList texts = [] {
        QStringList made;
        for (int i = 0; i < 200; ++i)
            made.append((QStringLiteral("Item %1: ") + QLatin1String(forms[i % 4]) + QStringLiteral(" left"))
                            .arg(i)
                            .arg(i % 50));
        return made;
    }();
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(Bindings::evaluate(text, scope));
    state.SetItemsProcessed(int64_t(state.iterations()) * texts.size());
}
BENCHMARK(EvaluateTwoPipeTemplates)->Unit(benchmark::kMicrosecond);

// 200 card templates, each with a grouped decimal and a day in a named zone, over 50 prices and
// 50 moments; bench/compare/templates.mjs and templates.py write the same lines with their
// engines. With MERROWBY_TEMPLATE_LINES naming a file, the lines are written there first, one a
// line, for bench/compare-templates.sh to check against theirs.
Scope datedScope()
{
    JSONObject roots;
    for (int i = 0; i < 50; ++i) {
        roots.insert(QStringLiteral("price_%1").arg(i), i * 1234.567);
        const QDateTime due = QDateTime::fromSecsSinceEpoch(1800000000 + i * 284400, QTimeZone::utc());
        roots.insert(QStringLiteral("due_%1").arg(i), due.toString(Qt::ISODate));
    }
    return Scope(roots, QLocale(QStringLiteral("en_US")), QTimeZone("Europe/Paris"),
                 QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
}

void EvaluateDatePipeTemplates(benchmark::State& state)
{
    const Scope scope = datedScope();
    static const QStringList texts = [] {
        QStringList made;
        for (int i = 0; i < 200; ++i)
            made.append(
                QStringLiteral("Item %1: {$price_%2 | number:2} due {$due_%2 | date:'day':'America/New_York'} left")
                    .arg(i)
                    .arg(i % 50));
        return made;
    }();
    if (const QString path = qEnvironmentVariable("MERROWBY_TEMPLATE_LINES"); !path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the template lines");
            return;
        }
        for (const QString& text : texts)
            file.write((Bindings::evaluate(text, scope).plainText() + u'\n').toUtf8());
    }
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(Bindings::evaluate(text, scope));
    state.SetItemsProcessed(int64_t(state.iterations()) * texts.size());
}
BENCHMARK(EvaluateDatePipeTemplates)->Unit(benchmark::kMicrosecond);

// A text made as a document's are, with storage of its own (a literal of the code has none and
// is parsed on every call).
void EvaluateSimpleBinding(benchmark::State& state)
{
    const Scope scope = appScope();
    static const QString text = QString::fromUtf8("$key_17");
    for (auto _ : state)
        benchmark::DoNotOptimize(Bindings::evaluate(text, scope));
}
BENCHMARK(EvaluateSimpleBinding);

void EvaluateRowBinding(benchmark::State& state)
{
    const Scope scope = appScope();
    const JSONValue item{{QStringLiteral("name"), QStringLiteral("row")}};
    static const QString text = QString::fromUtf8("$item.name");
    for (auto _ : state) {
        const Scope row = scope.with(JSONObject{{QStringLiteral("item"), item}, {QStringLiteral("index"), 3}});
        benchmark::DoNotOptimize(Bindings::evaluate(text, row));
    }
}
BENCHMARK(EvaluateRowBinding);

} // namespace
} // namespace merrowby
