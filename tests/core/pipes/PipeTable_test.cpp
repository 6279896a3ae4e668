#include "core/agent/AgentGuide.h"
#include "core/catalogue/AgentCatalogue.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/pipes/PipeTable.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

using Formatters::PipeRow;

// Values of every kind, so that each pipe changes at least one of them.
const std::vector<JSONValue>& probes()
{
    static const std::vector<JSONValue> values = [] {
        std::vector<JSONValue> out;
        for (const char* json :
             {"null", "\"\"", "\"  Hello, World  \"", "\"42\"", "1234.5", "-3", "1700000000", "true", "[3, 1, 2, 2]",
              R"([{"a": 1, "done": true, "ms": 5, "title": "x"}, {"a": 2, "done": false, "ms": 7, "title": "y"}])",
              R"([{"updated": 1}, {"updated": 2}])", "[[2, 1], [3]]", R"({"a": 1, "data": {"items": [1]}})",
              "\"2024-05-01T10:00:00Z\"", "\"US\"", "\"90s\""})
            out.push_back(*JSONValue::parse(QByteArray(json)));
        return out;
    }();
    return values;
}

// The pipe of the row as its catalogue example writes it, each binding argument given a text
// in its place as the evaluation would.
Pipe examplePipe(const PipeRow& row)
{
    const Bindings::ParseResult parsed = Bindings::parse(row.example);
    if (parsed.expression) {
        for (const Binding& binding : parsed.expression->bindingsWithArguments()) {
            for (Pipe pipe : binding.pipes) {
                if (pipe.name != row.name)
                    continue;
                for (PipeArg& arg : pipe.args) {
                    if (arg.kind() == PipeArg::Kind::Binding)
                        arg = PipeArg::string(QStringLiteral("b"));
                }
                return pipe;
            }
        }
    }
    ADD_FAILURE() << row.name.toStdString() << ": the example does not use the pipe";
    return Pipe(row.name, {});
}

// The names of the pipes the bindings of a text run, wherever the text holds them: a $root and
// its chain of "| name:argument" pipes.
QStringList pipesUsedIn(const QString& text)
{
    static const QRegularExpression chain(
        QStringLiteral(R"(\$[A-Za-z_][A-Za-z0-9_.]*((?:\s*\|\s*[A-Za-z_][A-Za-z0-9_]*)"
                       R"((?::(?:'[^']*'|\{[^{}]*\}|\$[A-Za-z0-9_.]+|[-+A-Za-z0-9_.]+))*)+))"));
    static const QRegularExpression name(QStringLiteral(R"(\|\s*([A-Za-z_][A-Za-z0-9_]*))"));
    QStringList found;
    for (auto chains = chain.globalMatch(text); chains.hasNext();) {
        const QString pipes = chains.next().captured(1);
        for (auto names = name.globalMatch(pipes); names.hasNext();)
            found.append(names.next().captured(1));
    }
    return found;
}

// Every key and string inside a value.
void strings(const JSONValue& value, const std::function<void(const QString&)>& visit)
{
    if (auto string = value.stringValue()) {
        visit(*string);
    } else if (const JSONArray* array = value.arrayValue()) {
        for (const JSONValue& element : *array)
            strings(element, visit);
    } else if (const JSONObject* object = value.objectValue()) {
        for (const JSONObject::Member& member : *object) {
            visit(member.key);
            strings(member.value, visit);
        }
    }
}

} // namespace

TEST(PipeTable, NamesAndAliasesAreUniqueAndFindTheirRow)
{
    QSet<QString> seen;
    for (const PipeRow& row : Formatters::pipeRows()) {
        SCOPED_TRACE(row.name.toStdString());
        QStringList names{row.name};
        names += row.aliases;
        for (const QString& name : names) {
            EXPECT_FALSE(name.isEmpty());
            EXPECT_FALSE(seen.contains(name)) << name.toStdString() << " names two pipes";
            seen.insert(name);
            EXPECT_EQ(Formatters::findPipe(name), &row) << name.toStdString();
        }
        EXPECT_NE(row.handler, nullptr);
        EXPECT_FALSE(row.summary.isEmpty());
    }
    for (const char* other : {"shout", "Upper", " trim", "number ", ""})
        EXPECT_EQ(Formatters::findPipe(QString::fromLatin1(other)), nullptr) << other;
}

TEST(PipeTable, EveryRowDispatches)
{
    // An unknown pipe gives back whatever it is given; a pipe the dispatcher reaches changes at
    // least one of the probes.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    for (const PipeRow& row : Formatters::pipeRows()) {
        SCOPED_TRACE(row.name.toStdString());
        for (const QString& name : QStringList{row.name} + row.aliases) {
            Pipe pipe = examplePipe(row);
            pipe.name = name;
            bool changed = false;
            for (const JSONValue& probe : probes())
                changed = changed || Formatters::apply(probe, pipe, locale, QTimeZone::utc(), now) != probe;
            EXPECT_TRUE(changed) << name.toStdString() << " is answered as an unknown pipe";
        }
    }
}

TEST(PipeTable, DerivedListsKeepTheirOrder)
{
    const auto namesWhere = [](const std::function<bool(const PipeRow&)>& keep) {
        QStringList out;
        for (const PipeRow& row : Formatters::pipeRows()) {
            if (keep(row))
                out.append(row.name);
        }
        return out.join(u' ').toStdString();
    };
    using Formatters::Family;
    EXPECT_EQ(namesWhere([](const PipeRow& row) { return row.family == Family::TextTools; }),
              "trim wrap replace matches case reverse diff parse");
    EXPECT_EQ(namesWhere([](const PipeRow& row) { return row.family == Family::Detection; }), "detect sensitive mask");
    EXPECT_EQ(namesWhere([](const PipeRow& row) { return row.stage == Formatters::Stage::SeesNull; }),
              "map tone hue default count where share sum json search");
    EXPECT_EQ(namesWhere([](const PipeRow& row) { return row.showsSeconds != Formatters::ShowsSeconds::Never; }),
              "duration ago time");

    // The rows' places in the binding list run from 1 without a gap, so the list holds every
    // pipe that takes bindings once, in the order messages print.
    QStringList byPlace(Formatters::bindingArgs().size());
    for (const PipeRow& row : Formatters::pipeRows()) {
        if (row.bindingArgsPlace == 0)
            continue;
        ASSERT_GE(row.bindingArgsPlace, 1) << row.name.toStdString();
        ASSERT_LE(row.bindingArgsPlace, byPlace.size()) << row.name.toStdString();
        EXPECT_TRUE(byPlace[row.bindingArgsPlace - 1].isEmpty()) << row.name.toStdString();
        byPlace[row.bindingArgsPlace - 1] = row.name;
    }
    EXPECT_EQ(byPlace.join(u' ').toStdString(), Formatters::bindingArgs().join(u' ').toStdString());
    const std::vector<PipeArg> binding{PipeArg::binding(Binding(QStringLiteral("x"), {}, {}))};
    EXPECT_EQ(Formatters::argumentProblem(QStringLiteral("hash"), binding).value_or(QString()).toStdString(),
              "'hash' takes no $binding arguments; only add, time, offset, hour, zone, date, default, times, pick, "
              "currency, where, share, search, replace, matches, diff, start do. Write the value itself");

    // The catalogue lists the pipes in table order.
    const JSONValue* formatters = AgentCatalogue::document().member(QStringLiteral("formatters"));
    ASSERT_TRUE(formatters && formatters->objectValue());
    EXPECT_EQ(formatters->objectValue()->keys().join(u' ').toStdString(), Formatters::names().join(u' ').toStdString());
}

TEST(PipeTable, EveryRowCarriesItsWordsAndTheWordsNameNoOtherPipe)
{
    // The catalogue's words, the rows' own among them, and the guide's bindings use only pipes
    // of the table.
    const auto expectKnown = [](const QString& text, const char* where) {
        for (const QString& name : pipesUsedIn(text))
            EXPECT_NE(Formatters::findPipe(name), nullptr)
                << where << " uses '" << name.toStdString() << "' in " << text.toStdString();
    };
    strings(AgentCatalogue::document(), [&](const QString& text) { expectKnown(text, "the catalogue"); });
    const QString guide = AgentGuide::text();
    for (const QString& line : guide.split(u'\n'))
        expectKnown(line, "the guide");
    // The guide's code spans that write a pipe with its argument, such as `encode:'base64'`.
    static const QRegularExpression written(QStringLiteral("`([a-z]+):'[^'`]*'`"));
    for (auto spans = written.globalMatch(guide); spans.hasNext();) {
        const QString name = spans.next().captured(1);
        EXPECT_NE(Formatters::findPipe(name), nullptr) << "the guide writes '" << name.toStdString() << "'";
    }
    // Every row carries its own words, read from the row: what it gives, and an example that is
    // a binding using that very pipe under its name, with arguments the pipe takes.
    for (const PipeRow& row : Formatters::pipeRows()) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_FALSE(row.summary.trimmed().isEmpty()) << "the row has no summary";
        const Bindings::ParseResult parsed = Bindings::parse(row.example);
        ASSERT_TRUE(parsed.expression.has_value()) << "the example is no binding: " << row.example.toStdString();
        bool uses = false;
        for (const Binding& binding : parsed.expression->bindingsWithArguments())
            for (const Pipe& pipe : binding.pipes) {
                if (pipe.name != row.name)
                    continue;
                uses = true;
                const std::optional<QString> problem = Formatters::argumentProblem(pipe.name, pipe.args);
                EXPECT_FALSE(problem.has_value()) << problem.value_or(QString()).toStdString();
            }
        EXPECT_TRUE(uses) << "the example does not use the pipe: " << row.example.toStdString();
    }

    // The guide's list of the pipes that take bindings is the table's.
    static const QRegularExpression bindingLine(QStringLiteral(R"(\*\*Binding arguments:\*\* ([a-z, ]+) take a)"));
    const QRegularExpressionMatch line = bindingLine.match(guide);
    ASSERT_TRUE(line.hasMatch());
    QString listed = line.captured(1);
    listed.replace(QStringLiteral(" and "), QStringLiteral(", "));
    EXPECT_EQ(listed.toStdString(), Formatters::bindingArgs().join(QStringLiteral(", ")).toStdString());
}

} // namespace merrowby
