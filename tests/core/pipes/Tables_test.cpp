/*
 * Checks how tables of arguments steer pipes, and how number conditions written as text are read.
 * The condition tests call the parser and the table classifier directly. The pipe tests go through
 * run, which applies one pipe to a value under a fixed locale, time zone and clock, so results
 * don't vary with the machine. The last test pins the hue that a text gets when no table decides
 * it.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

#include <limits>

namespace merrowby {

namespace {

// Pins US English, UTC and a constant time, so a case differs from the next only in value, pipe
// name and arguments.
JSONValue run(const JSONValue& value, const char* name, std::vector<PipeArg> args = {})
{
    return Formatters::apply(value, Pipe(QString::fromLatin1(name), std::move(args)),
                             QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
}

PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

// Appends pairs in the order given and keeps repeated keys. The case with two "a" entries needs
// this, because it checks that map takes the first.
PipeArg table(std::initializer_list<std::pair<const char*, PipeArg>> entries)
{
    PipeArg::Object object;
    for (const auto& [key, value] : entries)
        object.emplace_back(QString::fromUtf8(key), value);
    return PipeArg::object(std::move(object));
}

} // namespace

TEST(Conditions, ClausesAreAlternatives)
{
    // NaN fails ordered comparisons and equality but satisfies "not equal", so it fails "<7 or
    // >=23" and holds for "!=200".
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* text;
        std::vector<double> holds;
        std::vector<double> fails;
    } cases[] = {
        {"<7 or >=23", {5, 23, -1e300}, {7, 22.5, nan}},
        {" >= 0.5 ", {0.5, 1}, {0.49}},
        {"= 200", {200}, {199}},
        {"!=200", {199, nan}, {200}},
        {"<= 1e3", {1000}, {1000.5}},
        {">0x10", {17}, {16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Formatters::Condition> condition = Formatters::parseConditions(QString::fromUtf8(c.text));
        // Stops the test here when parsing fails, since the loops below dereference the optional.
        ASSERT_TRUE(condition);
        for (double x : c.holds)
            EXPECT_TRUE(Formatters::anyConditionHolds(*condition, x)) << x;
        for (double x : c.fails)
            EXPECT_FALSE(Formatters::anyConditionHolds(*condition, x)) << x;
    }
    // One bad clause spoils the whole text. The joining word must be lowercase, an operator is
    // required, and neither trailing words nor a dangling "or" is tolerated.
    for (const char* notCondition : {"<300 OR >900", "", "300", "=>5", "==5", "< 5 apples", "<7 or", "<7 or "})
        EXPECT_FALSE(Formatters::parseConditions(QString::fromUtf8(notCondition))) << notCondition;
}

TEST(Conditions, WhichTablesHoldThresholds)
{
    // The else entry is no condition and may hold any kind of value, here a text and then a
    // number.
    EXPECT_TRUE(Formatters::isConditionsTable(
        *table({{"good", text("<300")}, {"warn", text("<800")}, {"else", text("bad")}}).objectValue()));
    EXPECT_TRUE(
        Formatters::isConditionsTable(*table({{"good", text("<300")}, {"else", PipeArg::number(5)}}).objectValue()));
    // These are not threshold tables: else needs a condition beside it, and the key "done"
    // disqualifies a table even though its value "<5" would parse.
    for (const PipeArg& choice :
         {table({{"else", text("bad")}}), table({}), table({{"good", text("<300")}, {"done", text("<5")}}),
          table({{"good", text("yes")}}), table({{"good", PipeArg::number(300)}})})
        EXPECT_FALSE(Formatters::isConditionsTable(*choice.objectValue()));
}

TEST(TablePipes, MapToneAndHue)
{
    const PipeArg withElse = table({{"a", PipeArg::number(1)}, {"else", PipeArg::number(0)}});
    // Table keys are texts, so a value is looked up by its text form: the number 2.5 finds "2.5",
    // and null finds "null".
    const PipeArg keys =
        table({{"2", text("two")}, {"2.5", text("half")}, {"true", text("yes")}, {"null", text("none")}});
    // Order decides between overlapping conditions: 90 meets both and gets "good" from the first,
    // 60 fails the first and gets "warn", and 10 falls to else.
    const PipeArg thresholds = table({{"good", text(">= 80")}, {"warn", text(">= 50")}, {"else", text("bad")}});
    const PipeArg choices = table({{"done", text("good")}, {"late", text("bad")}});
    const PipeArg hues = table({{"task", text("red")}, {"else", text("blue")}});
    // Without a table, tone follows the sign of a number or numeric text. With one, a matched
    // entry that names no tone gives "neutral" and doesn't fall through to else: "done" mapped to
    // "green" is neutral although else says "good". A hue table with an unknown colour falls back
    // to the stable hue, so "task" gives "brown".
    const struct {
        JSONValue value;
        const char* name;
        std::vector<PipeArg> args;
        JSONValue out;
    } cases[] = {
        {"a", "map", {withElse}, 1},
        {"b", "map", {withElse}, 0},
        {"b", "map", {table({{"a", PipeArg::number(1)}})}, "b"},
        {2, "map", {keys}, "two"},
        {2.5, "map", {keys}, "half"},
        {true, "map", {keys}, "yes"},
        {JSONValue(), "map", {keys}, "none"},
        {"a", "map", {}, "a"},
        {"a", "map", {table({{"a", text("first")}, {"a", text("second")}})}, "first"},
        {3, "tone", {}, "good"},
        {-0.1, "tone", {}, "bad"},
        {0, "tone", {}, "neutral"},
        {" 5 ", "tone", {}, "good"},
        {"1e2", "tone", {}, "good"},
        {"abc", "tone", {}, "neutral"},
        {true, "tone", {}, "neutral"},
        {JSONValue(), "tone", {}, "neutral"},
        {90, "tone", {thresholds}, "good"},
        {60, "tone", {thresholds}, "warn"},
        {10, "tone", {thresholds}, "bad"},
        {"n/a", "tone", {thresholds}, "bad"},
        {10, "tone", {table({{"good", text(">= 80")}})}, "neutral"},
        {10, "tone", {table({{"good", text(">= 80")}, {"else", PipeArg::number(5)}})}, 5},
        {"done", "tone", {choices}, "good"},
        {"other", "tone", {choices}, "neutral"},
        {"done", "tone", {table({{"done", text("green")}, {"else", text("good")}})}, "neutral"},
        {"good", "tone", {table({{"good", text("yes")}})}, "neutral"},
        {"task", "hue", {hues}, "red"},
        {"other", "hue", {hues}, "blue"},
        {"task", "hue", {table({{"task", text("crimson")}})}, "brown"},
        {"Bob", "hue", {}, "mint"},
        {JSONValue(), "hue", {}, "green"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value.plainText().toStdString());
        EXPECT_EQ(run(c.value, c.name, c.args), c.out);
    }
}

// These hues are fixed expectations: a change to the hash or to the order of hues would recolour
// existing texts. Null piped through hue above gives the same "green" as the empty text here.
TEST(TablePipes, StableHueIsFnv1aOverUtf8)
{
    const struct {
        const char* text;
        const char* hue;
    } cases[] = {{"", "green"}, {"a", "orange"}, {"abc", "blue"}, {"Bob", "mint"}, {"task", "brown"}};
    for (const auto& c : cases)
        EXPECT_EQ(Formatters::stableHue(QString::fromUtf8(c.text)), QString::fromUtf8(c.hue)) << c.text;
}

} // namespace merrowby
