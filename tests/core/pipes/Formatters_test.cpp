/*
 * Checks that every pipe name reaches its handler through one routing table, and that the lists of
 * names and words stay free of repeats and in a fixed order. The helpers walk Formatters::names()
 * and ask detail::route about each name, so the tests can compare the table, by stage and by
 * family, with sets written out by hand. Values sent through Formatters::apply get a fixed locale,
 * zone and moment, which keeps results independent of the machine and the clock. The family entry
 * points applyTextTool and applyDetection are also called directly and must agree with apply.
 */
#include "core/pipes/Formatters.h"
#include "core/pipes/PipeRoutes_p.h"
#include "core/pipes/PipeTable.h"

#include <QSet>
#include <gtest/gtest.h>

namespace merrowby {

using Formatters::Family;
using Formatters::Stage;

namespace {

JSONValue run(const JSONValue& value, const QString& name, std::vector<PipeArg> args = {})
{
    return Formatters::apply(value, Pipe(name, std::move(args)), QLocale(QLocale::English, QLocale::UnitedStates),
                             QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
}

// A name without a route is skipped instead of failing, so a gap in the table shows only as a
// shorter result. Callers therefore compare the exact set or the total.
QStringList namesAt(Stage stage)
{
    QStringList found;
    for (const QString& name : Formatters::names()) {
        const auto* route = Formatters::detail::route(name);
        if (route && route->stage == stage)
            found.push_back(name);
    }
    return found;
}

// The stage is read from the route itself, but the family from the table row the route points to.
QStringList namesIn(Family family)
{
    QStringList found;
    for (const QString& name : Formatters::names()) {
        const auto* route = Formatters::detail::route(name);
        if (route && route->row->family == family)
            found.push_back(name);
    }
    return found;
}

// Drops order and repeats: two lists then compare by membership alone, and a set smaller than its
// list means a repeated name.
QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

TEST(FormattersDispatch, EveryPipeNameHasExactlyOneRoute)
{
    const QStringList& names = Formatters::names();
    // Sixty names and sixty distinct names together rule out a repeat. A new pipe changes this
    // number, the sum of the two stages below, and the ordered list in
    // ListsKeepTheOrderMessagesPrint.
    EXPECT_EQ(names.size(), 60);
    EXPECT_EQ(asSet(names).size(), 60);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto* route = Formatters::detail::route(name);
        EXPECT_NE(route, nullptr) << name.toStdString();
        // EXPECT_NE records the failure and carries on, so a null route has to be skipped before
        // it is dereferenced.
        if (!route)
            continue;
        EXPECT_NE(route->handler, nullptr) << name.toStdString();
        // Catches a lookup that finds a row, but that of another pipe.
        EXPECT_EQ(route->row->name, name);
    }
    // The two stages have to share out all the names. One pipe without a route would make the sum
    // 59.
    EXPECT_EQ(namesAt(Stage::SeesNull).size() + namesAt(Stage::NullRule).size(), 60);
}

TEST(FormattersDispatch, OnlyTenPipesSeeNullAndTheFamiliesGoToTheirEntryPoints)
{
    const QStringList seesNull{"default", "count", "where", "share", "search", "json", "sum", "map", "tone", "hue"};
    EXPECT_EQ(asSet(namesAt(Stage::SeesNull)), asSet(seesNull));
    EXPECT_EQ(asSet(namesIn(Family::TextTools)),
              (QSet<QString>{"trim", "wrap", "replace", "matches", "case", "reverse", "diff", "parse"}));
    EXPECT_EQ(asSet(namesIn(Family::Detection)), (QSet<QString>{"detect", "sensitive", "mask"}));
    // Both families keep the null rule, and their entry points run each of their pipes as apply does.
    const JSONValue text(QStringLiteral("  Hello, world  "));
    // Must equal the moment and zone that run passes, since the direct calls below are compared
    // with its results.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    for (const QString& name : namesIn(Family::TextTools)) {
        // The route needs no null check here: namesIn returns only names that have one.
        EXPECT_EQ(Formatters::detail::route(name)->stage, Stage::NullRule) << name.toStdString();
        EXPECT_EQ(Formatters::applyTextTool(text, name, {}, now, QTimeZone::utc()), run(text, name))
            << name.toStdString();
    }
    for (const QString& name : namesIn(Family::Detection)) {
        EXPECT_EQ(Formatters::detail::route(name)->stage, Stage::NullRule) << name.toStdString();
        EXPECT_EQ(Formatters::applyDetection(text, name, {}), run(text, name)) << name.toStdString();
    }
    // The arithmetic pipes that look like sum do not see null.
    for (const char* name : {"avg", "min", "max", "number", "upper"})
        EXPECT_EQ(Formatters::detail::route(QString::fromLatin1(name))->stage, Stage::NullRule) << name;
}

TEST(FormattersDispatch, NullRuleGivesNullWhateverTheFamily)
{
    // The first four names belong to neither TextTools nor Detection, trim and parse to the
    // former, detect and mask to the latter, so the null rule is seen to hold in front of each
    // kind of handler.
    for (const char* name : {"avg", "number", "upper", "date", "trim", "parse", "detect", "mask"})
        EXPECT_TRUE(run(JSONValue(), QString::fromLatin1(name)).isNull()) << name;
}

TEST(FormattersDispatch, UnknownAndWrongCaseNamesLeaveTheValueAlone)
{
    // Lookup is exact: letter case and a space at either end count, and the empty name has no
    // route. "Upper" is not upper, and "number " is not number.
    for (const char* name : {"shout", "Upper", "SUM", " trim", "", "number "}) {
        EXPECT_EQ(Formatters::detail::route(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_EQ(run("Hello", QString::fromLatin1(name)), JSONValue("Hello")) << name;
        // An argument makes no difference to an unknown name: the list comes back whole, not cut
        // or indexed by 3.
        EXPECT_EQ(run(JSONValue::array({1, 2}), QString::fromLatin1(name), {PipeArg::number(3)}),
                  JSONValue::array({1, 2}))
            << name;
        EXPECT_TRUE(run(JSONValue(), QString::fromLatin1(name)).isNull()) << name;
    }
}

TEST(FormattersDispatch, FamilyEntryPointsPassOtherNamesThrough)
{
    const JSONValue value{{"a", 1}};
    // Reading the real clock does no harm here, as the value is expected back unchanged whatever
    // the moment.
    EXPECT_EQ(Formatters::applyTextTool(value, "shout", {}, QDateTime::currentDateTimeUtc(), QTimeZone::utc()), value);
    EXPECT_EQ(Formatters::applyDetection(value, "shout", {}), value);
    // A pipe of another family is another name to them.
    EXPECT_EQ(Formatters::applyTextTool(value, "count", {}, QDateTime::currentDateTimeUtc(), QTimeZone::utc()), value);
    EXPECT_EQ(Formatters::applyDetection(value, "trim", {}), value);
}

TEST(FormattersTables, ListsAreWithoutRepeatsAndReferToKnownPipes)
{
    const QStringList& names = Formatters::names();
    const QStringList& bindingArgs = Formatters::bindingArgs();
    EXPECT_EQ(bindingArgs.size(), 17);
    for (const QString& name : bindingArgs)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    // The loop holds pointers because an initializer list cannot hold references. Taking the
    // addresses relies on the functions returning references to lists that outlive the call.
    for (const QStringList* list :
         {&bindingArgs, &Formatters::dateStyles(), &Formatters::zoneForms(), &Formatters::throughUnits(),
          &Formatters::throughForms(), &Formatters::encodings(), &Formatters::decodings(), &Formatters::hashes(),
          &Formatters::tones(), &Formatters::hues()})
        EXPECT_EQ(asSet(*list).size(), list->size()) << list->join(',').toStdString();
    EXPECT_EQ(Formatters::hues().size(), 13);
    EXPECT_EQ(Formatters::tones(), (QStringList{"good", "warn", "bad", "accent", "neutral"}));
}

TEST(FormattersTables, ListsKeepTheOrderMessagesPrint)
{
    // Order matters here, unlike in the set comparisons above, so moving a member fails the test
    // even when nothing is added or lost.
    const struct {
        const QStringList& list;
        const char* members;
    } tables[] = {
        {Formatters::names(),
         "number compact currency percent delta duration ago until date bytes truncate upper lower map "
         "tone hue default count add time offset hour zone flag url where share times pick encode "
         "decode hash seconds sum avg min max sort limit pluck flat unique join split round json "
         "search through start trim wrap replace matches case reverse diff parse detect sensitive mask"},
        {Formatters::bindingArgs(),
         "add time offset hour zone date default times pick currency where share search replace "
         "matches diff start"},
        {Formatters::dateStyles(), "short medium long day year iso"},
        {Formatters::zoneForms(), "short city name"},
        {Formatters::throughUnits(), "year quarter month week day"},
        {Formatters::throughForms(), "day days left"},
        {Formatters::encodings(), "base64 base64url hex wifi vcard html backslash php"},
        {Formatters::decodings(), "base64 base64url hex url html backslash"},
        {Formatters::hashes(), "sha256 sha1 md5 sha512"},
        {Formatters::hues(), "red orange yellow green mint teal cyan blue indigo purple pink brown gray"},
    };
    // Joining with a space is unambiguous only while no member contains one.
    for (const auto& table : tables)
        EXPECT_EQ(table.list.join(' '), QString::fromLatin1(table.members));
}
} // namespace merrowby
