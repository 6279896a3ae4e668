/*
 * Exercises CheckContext, which reads JSON values and records what is wrong with them as it goes.
 * The tests call its readers and recorders, then compare the recorded issues with an expected
 * path, code, message and allowed list. What a reader returns is checked apart from what it
 * records, because text() and number() can give a value back and still add an error. Issues are
 * compared by position, so the expected lists also fix the order in which checks run. A context
 * accumulates findings across calls, so loops over cases build a new one per case.
 */
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckWords_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

namespace {

// What a reading operation recorded, flattened for comparison.
struct Finding {
    QString path;
    QString code;
    QString message;
    // Nullopt and an empty list are different results: an error recorded with no list compares as
    // nullopt, one recorded with an empty QStringList compares as an empty list.
    std::optional<QStringList> allowed;
};

// Keeps the recorded order, since expectFindings pairs issues with expectations by index.
std::vector<Finding> findings(const std::vector<Issue>& issues)
{
    std::vector<Finding> out;
    for (const Issue& issue : issues)
        out.push_back({issue.path, issue.code, issue.message, issue.allowed});
    return out;
}

// A wrong count doesn't stop the comparison: the loop still goes over the part both lists share,
// so a failure shows which finding is missing or extra. With 3 found and 2 expected, the size
// check fails and findings 0 and 1 are still compared.
void expectFindings(const std::vector<Issue>& issues, const std::vector<Finding>& expected, const char* label)
{
    // Adds to the traces the caller already opened, so a failure names both the case and the list
    // it came from.
    SCOPED_TRACE(label);
    const std::vector<Finding> got = findings(issues);
    EXPECT_EQ(got.size(), expected.size());
    // Stops at the shorter list, because the size check above is an EXPECT and execution goes on
    // past a mismatch.
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        EXPECT_EQ(got[i].path, expected[i].path) << "#" << i;
        EXPECT_EQ(got[i].code, expected[i].code) << "#" << i;
        EXPECT_EQ(got[i].message, expected[i].message) << "#" << i;
        EXPECT_EQ(got[i].allowed, expected[i].allowed) << "#" << i;
    }
}

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A value of the wrong kind must give exactly one wrong_type error at the path passed in, with no
// allowed list and no warning. The message names what was wanted and then what was found: scalars
// are shown with kind and value, such as "number 5", while arrays and objects are named by kind
// alone.
TEST(CheckContextTest, ReadersRecordWrongType)
{
    using Read = std::function<void(CheckContext&)>;
    struct Case {
        const char* label;
        Read read;
        QString message;
    };
    // The lambdas below capture this by reference, so it has to outlive the loop that runs them.
    const QString at = QStringLiteral("actions.save");
    const Case cases[] = {
        {"text of a number", [&](CheckContext& c) { c.text(JSONValue(5), at); },
         QStringLiteral("Expected text, found number 5")},
        {"text of an array", [&](CheckContext& c) { c.text(JSONValue::array({}), at); },
         QStringLiteral("Expected text, found an array")},
        {"text of null", [&](CheckContext& c) { c.text(JSONValue(), at); },
         QStringLiteral("Expected text, found null null")},
        {"number of a text", [&](CheckContext& c) { c.number(JSONValue("five"), at); },
         QStringLiteral("Expected a number, found string 'five'")},
        {"number of a boolean", [&](CheckContext& c) { c.number(JSONValue(true), at); },
         QStringLiteral("Expected a number, found boolean true")},
        {"whole number of a text",
         [&](CheckContext& c) { c.number(JSONValue("2"), at, std::nullopt, std::nullopt, true); },
         QStringLiteral("Expected a whole number, found string '2'")},
        {"bool of a number", [&](CheckContext& c) { c.boolean(JSONValue(1), at); },
         QStringLiteral("Expected true or false, found number 1")},
        {"object of an array",
         [&](CheckContext& c) { c.object(JSONValue::array({}), at, QStringLiteral("an object")); },
         QStringLiteral("Expected an object, found an array")},
        {"array of an object",
         [&](CheckContext& c) { c.array(JSONValue(JSONObject()), at, QStringLiteral("a list of steps")); },
         QStringLiteral("Expected a list of steps, found an object")},
        {"one of a number",
         [&](CheckContext& c) {
             // A value that isn't text is a wrong_type here, not the invalid_value that a wrong
             // word gets. The words appear in the message, yet the issue itself carries no allowed
             // list.
             c.oneOf(JSONValue(3), {"allowed", "never"}, at);
         },
         QStringLiteral("Expected one of 'allowed', 'never', found number 3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new context per case, as errors left by one case would otherwise be counted in the
        // next.
        CheckContext context;
        c.read(context);
        expectFindings(context.errors, {{at, "wrong_type", c.message, std::nullopt}}, "errors");
        EXPECT_TRUE(context.warnings.empty());
    }
}

// One context serves the whole test, so the steps depend on each other: the first half must leave
// no errors for the count of four at the end to hold.
TEST(CheckContextTest, ReadersGiveTheValueOfTheRightShape)
{
    CheckContext context;
    // object() and array() hand back pointers, so the document is a named local that outlives
    // their use below.
    const JSONValue document = JSONValue({{"steps", JSONValue::array({1})}, {"on", true}});
    const JSONObject* members = context.object(document, QString(), QStringLiteral("an object"));
    // An ASSERT, because the next line dereferences the pointer; a plain EXPECT would go on and
    // crash.
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->size(), 2);
    const JSONArray* steps = context.array(document["steps"], QStringLiteral("steps"), QStringLiteral("x"));
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->size(), 1u);
    // The reader's result isn't looked at here or for oneOf below; the empty error list further
    // down is what shows the value was accepted.
    context.boolean(document["on"], QStringLiteral("on"));
    EXPECT_EQ(context.text(JSONValue("hi"), QStringLiteral("t")), QStringLiteral("hi"));
    // All optional arguments at once: 3 lies within 0 to 10 and has no fraction, so it comes back
    // as a double with nothing recorded.
    EXPECT_EQ(context.number(JSONValue(3), QStringLiteral("n"), 0, 10, true), 3.0);
    context.oneOf(JSONValue("never"), {"allowed", "never"}, QStringLiteral("sync"));
    EXPECT_TRUE(context.errors.empty());

    // Wrong shapes give none.
    EXPECT_EQ(context.object(JSONValue(1), QString(), QStringLiteral("x")), nullptr);
    EXPECT_EQ(context.array(JSONValue("a"), QString(), QStringLiteral("x")), nullptr);
    EXPECT_EQ(context.text(JSONValue(1), QString()), std::nullopt);
    EXPECT_EQ(context.number(JSONValue("1"), QString()), std::nullopt);
    // Each of the four failed reads added one error to a list that was empty before them.
    EXPECT_EQ(context.errors.size(), 4u);
}

// The limit counts characters as a user sees them, not UTF-16 units. Five times "e" with a
// combining accent is 10 units but passes a limit of 5. Forty-one thumbs are 82 units, and the
// message must still say 41. Empty text passes even a limit of 0.
TEST(CheckContextTest, TextLimitCountsUserPerceivedCharacters)
{
    struct Case {
        QString text;
        qsizetype max;
        // Nullopt means the text fits and no error is expected.
        std::optional<QString> message;
    };
    const Case cases[] = {
        {QStringLiteral("abcde"), 5, std::nullopt},
        {QStringLiteral("abcdef"), 5, QStringLiteral("Text is 6 characters; the limit is 5")},
        {repeated(QStringLiteral("e\u0301"), 5), 5, std::nullopt},
        {repeated(QStringLiteral("👍"), 41), 40, QStringLiteral("Text is 41 characters; the limit is 40")},
        {QString(), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // The pointer from qPrintable is valid only within this statement; that is enough because
        // the trace copies the text.
        SCOPED_TRACE(qPrintable(c.text));
        CheckContext context;
        // The text is given even when it is too long, so callers go on with it.
        EXPECT_EQ(context.text(JSONValue(c.text), QStringLiteral("name"), c.max), c.text);
        // The path is the one given to text() above, and too_long carries no allowed list.
        if (c.message)
            expectFindings(context.errors, {{"name", "too_long", *c.message, std::nullopt}}, "errors");
        else
            EXPECT_TRUE(context.errors.empty());
    }
}

// Three checks run in a fixed order, whole number, then minimum, then maximum, and a failed one
// doesn't stop the others. For 0.5 with minimum 1 and whole set, that gives a wrong_type followed
// by an out_of_range. A missing bound is simply not tested.
TEST(CheckContextTest, NumberFindingsAreIndependentAndInOrder)
{
    struct Case {
        double value;
        std::optional<double> min;
        std::optional<double> max;
        bool whole;
        std::vector<Finding> expected;
    };
    // The path in both helpers has to match the one passed to number() in the loop.
    const auto wrong = [](const char* message) { return Finding{"version", "wrong_type", message, std::nullopt}; };
    const auto range = [](const char* message) { return Finding{"version", "out_of_range", message, std::nullopt}; };
    // The cases also fix how numbers print in messages. 1e15 prints as 1e+15 while the bound 1e14
    // prints in full, so one case covers both sides of that switch, and 1.0 / 3 prints with
    // sixteen digits. Negative zero counts as whole and as equal to a bound of 0.
    const Case cases[] = {
        {0.5,
         1,
         std::nullopt,
         true,
         {wrong("Expected a whole number, found 0.5"), range("0.5 is too small; the minimum is 1")}},
        {-1.5,
         0,
         std::nullopt,
         true,
         {wrong("Expected a whole number, found -1.5"), range("-1.5 is too small; the minimum is 0")}},
        {11, std::nullopt, 10, false, {range("11 is too large; the maximum is 10")}},
        {2.5, 0.5, 2, false, {range("2.5 is too large; the maximum is 2")}},
        {-3, -2.5, std::nullopt, false, {range("-3 is too small; the minimum is -2.5")}},
        {1e15, std::nullopt, 1e14, false, {range("1e+15 is too large; the maximum is 100000000000000")}},
        // Below and above at once can't happen, but both bounds are tested on their own.
        {5, 10, 1, false, {range("5 is too small; the minimum is 10"), range("5 is too large; the maximum is 1")}},
        // Bounds are inclusive; whole means no fraction.
        {10, 1, 10, true, {}},
        {1, 1, 10, true, {}},
        {-0.0, 0, 0, true, {}},
        {2.5, std::nullopt, std::nullopt, false, {}},
        // Small fractions print in exponent form only below 1e-4.
        {0.0001, std::nullopt, std::nullopt, true, {wrong("Expected a whole number, found 0.0001")}},
        {0.00001, std::nullopt, std::nullopt, true, {wrong("Expected a whole number, found 1e-05")}},
        {1.0 / 3, std::nullopt, std::nullopt, true, {wrong("Expected a whole number, found 0.3333333333333333")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(JSONValue::numberText(c.value)));
        CheckContext context;
        // The value is returned even when findings were recorded: 0.5 with two errors still gives
        // 0.5. Nullopt is kept for values that aren't numbers.
        EXPECT_EQ(context.number(JSONValue(c.value), QStringLiteral("version"), c.min, c.max, c.whole), c.value);
        expectFindings(context.errors, c.expected, "errors");
    }
}

// A word outside the list gives invalid_value with the full list attached. A suggestion is added
// only for a near miss: "nevr" is one letter short of "never", while "sometimes" is close to
// neither word. Empty text is refused like other unlisted words, not treated as absent.
TEST(CheckContextTest, OneOf)
{
    // Used both as the argument and as the expected allowed list, so the list must come back with
    // the same words in the same order.
    const QStringList modes = {"allowed", "never"};
    struct Case {
        const char* value;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"never", std::nullopt},
        {"nevr", QStringLiteral("'nevr' is not allowed here. Did you mean 'never'?")},
        // A case-only difference is refused with no suggestion.
        {"Never", QStringLiteral("'Never' is not allowed here.")},
        {"sometimes", QStringLiteral("'sometimes' is not allowed here.")},
        {"", QStringLiteral("'' is not allowed here.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CheckContext context;
        context.oneOf(JSONValue(c.value), modes, QStringLiteral("sync"));
        if (c.message)
            expectFindings(context.errors, {{"sync", "invalid_value", *c.message, modes}}, "errors");
        else
            EXPECT_TRUE(context.errors.empty());
    }

    // Words must be exactly as listed: a decomposed spelling of a listed word is refused, with
    // no suggestion since it only differs in form.
    const QStringList accented = {QStringLiteral("caf\u00e9")};
    // The message quotes the word in the document's own spelling, while the allowed list keeps the
    // composed one. Normalising either would break this comparison.
    CheckContext context;
    context.oneOf(JSONValue(QStringLiteral("cafe\u0301")), accented, QStringLiteral("style"));
    expectFindings(context.errors,
                   {{"style", "invalid_value", QStringLiteral("'cafe\u0301' is not allowed here."), accented}},
                   "decomposed");
}

// Keys that are in the allowed list produce nothing, and "confirm", allowed but absent, isn't
// reported either, since missing keys belong to requireKeys. A finding's path is the base path, a
// dot and the key.
TEST(CheckContextTest, UnknownKeysInCodePointOrderWithTheWholeAllowedList)
{
    const QStringList allowed = {"steps", "args", "confirm"};
    // Written in a different order from the one expected below, so reporting in written order
    // would fail. The last two keys tell code point order from UTF-16 order: U+1F600 is stored
    // with a lead unit of D83D, which is below FF21, so comparing unit by unit would put it before
    // U+FF21.
    const JSONValue action = JSONValue({{"zeta", 1},
                                        {"steps", 1},
                                        {"stpes", 1},
                                        {"alpha", 1},
                                        {"Beta", 1},
                                        {"args", 1},
                                        {QStringLiteral("\U0001F600"), 1},
                                        {QStringLiteral("\uFF21"), 1}});
    CheckContext context;
    context.unknownKeys(*action.objectValue(), allowed, QStringLiteral("actions.save"), QStringLiteral("an action"));
    // Upper case before lower case; a character beyond U+FFFF after U+FF21.
    expectFindings(
        context.errors,
        {
            {"actions.save.Beta", "unknown_key", "Unknown key 'Beta' in an action.", allowed},
            {"actions.save.alpha", "unknown_key", "Unknown key 'alpha' in an action.", allowed},
            {"actions.save.stpes", "unknown_key", "Unknown key 'stpes' in an action. Did you mean 'steps'?", allowed},
            {"actions.save.zeta", "unknown_key", "Unknown key 'zeta' in an action.", allowed},
            {QStringLiteral("actions.save.\uFF21"), "unknown_key", QStringLiteral("Unknown key '\uFF21' in an action."),
             allowed},
            {QStringLiteral("actions.save.\U0001F600"), "unknown_key",
             QStringLiteral("Unknown key '\U0001F600' in an action."), allowed},
        },
        "action");

    // At the top, a key's path is the key alone.
    CheckContext top;
    // An empty base path must not leave a leading dot. The temporary JSONValue lives until the
    // call ends, which is as long as the pointer from objectValue() is needed.
    top.unknownKeys(*JSONValue{{"stat", 1}}.objectValue(), {"state"}, QString(), QStringLiteral("the app"));
    expectFindings(
        top.errors,
        {{"stat", "unknown_key", "Unknown key 'stat' in the app. Did you mean 'state'?", QStringList{"state"}}}, "top");

    // Keys are compared exactly: a decomposed spelling of an allowed key is unknown.
    CheckContext decomposed;
    // Holds the composed form, one code point for the accented letter, while the key below uses
    // "e" plus a combining accent. They look the same on screen but are different strings.
    const QStringList accented = {QStringLiteral("caf\u00e9")};
    decomposed.unknownKeys(*JSONValue({{QStringLiteral("cafe\u0301"), 1}}).objectValue(), accented, QString(),
                           QStringLiteral("the app"));
    expectFindings(decomposed.errors,
                   {{QStringLiteral("cafe\u0301"), "unknown_key",
                     QStringLiteral("Unknown key 'cafe\u0301' in the app."), accented}},
                   "decomposed");
}

// Missing keys are reported in the order the caller lists them, unlike unknown keys, which are
// sorted: "schema" comes before "app" here. The phrase starts the message, so its first letter is
// raised, including a letter outside ASCII.
TEST(CheckContextTest, RequireKeysInTheGivenOrderWithACapitalisedPhrase)
{
    CheckContext context;
    context.requireKeys(JSONObject(), {"schema", "app", "name"}, QString(), QStringLiteral("a show_ui request"));
    // "id" is present and so gives nothing; only "layout" is reported, at "cards[0].layout". The
    // three calls share one context, and their findings follow one another in its list.
    context.requireKeys(*JSONValue({{"id", "main"}}).objectValue(), {"id", "layout"}, QStringLiteral("cards[0]"),
                        QStringLiteral("a card"));
    context.requireKeys(JSONObject(), {"x"}, QStringLiteral("p"), QStringLiteral("écran"));
    expectFindings(context.errors,
                   {
                       {"schema", "missing_key", "A show_ui request needs 'schema'", std::nullopt},
                       {"app", "missing_key", "A show_ui request needs 'app'", std::nullopt},
                       {"name", "missing_key", "A show_ui request needs 'name'", std::nullopt},
                       {"cards[0].layout", "missing_key", "A card needs 'layout'", std::nullopt},
                       {"p.x", "missing_key", QStringLiteral("Écran needs 'x'"), std::nullopt},
                   },
                   "required");
}

// A name starts with a letter or "_", continues with letters, digits, "_" or "-", and has at most
// 40 characters. The boundary is tested from both sides: "a" with 39 more letters is 40 and
// passes, with 40 more it is 41 and fails. The accented letter is refused, so letter means an
// ASCII one.
TEST(CheckContextTest, Names)
{
    struct Case {
        QString name;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("save"), true},  {QStringLiteral("_private"), true},   {QStringLiteral("a-_9Z"), true},
        {QStringLiteral("_"), true},     {"a" + repeated("b", 39), true},      {"a" + repeated("b", 40), false},
        {QStringLiteral("1abc"), false}, {QStringLiteral("-abc"), false},      {QStringLiteral("a b"), false},
        {QStringLiteral("a.b"), false},  {QStringLiteral("caf\u00e9"), false}, {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        // Both entry points run on the same names so that they can't drift apart: isName only
        // answers, checkName also records.
        EXPECT_EQ(CheckWords::isName(c.name), c.valid);
        CheckContext context;
        EXPECT_EQ(context.checkName(c.name, QStringLiteral("state.x"), QStringLiteral("State key")), c.valid);
        // The message is the same whichever part of the rule was broken. Its start comes from the
        // caller's label, so an empty name gives "State key '' must start with...".
        if (c.valid)
            EXPECT_TRUE(context.errors.empty());
        else
            expectFindings(context.errors,
                           {{"state.x", "invalid_name",
                             "State key '" + c.name
                                 + "' must start with a letter or '_' and use only letters, "
                                   "digits, '_' or '-' (max 40)",
                             std::nullopt}},
                           "errors");
    }
}

TEST(CheckContextTest, RecordingGoesToItsListInOrder)
{
    // The third argument is the one that turns on showUI; the other two are left empty.
    CheckContext context({}, {}, true);
    EXPECT_TRUE(context.showUI);
    // The calls alternate between the lists: the errors must come out as "a" then "c", without the
    // warning recorded between them.
    context.error(QStringLiteral("a"), QStringLiteral("one"), QStringLiteral("First."));
    context.warning(QStringLiteral("b"), QStringLiteral("two"), QStringLiteral("Second."), QStringList{"x", "y"});
    context.error(QStringLiteral("c"), QStringLiteral("three"), QStringLiteral("Third."), QStringList{});
    expectFindings(context.errors, {{"a", "one", "First.", std::nullopt}, {"c", "three", "Third.", QStringList{}}},
                   "errors");
    expectFindings(context.warnings, {{"b", "two", "Second.", QStringList{"x", "y"}}}, "warnings");

    // A need is stored together with the path of the place that asked for it, so that a later
    // check can report a missing permission there.
    context.need(PermissionNeed::exact(Permission(Permission::Kind::Camera)),
                 QStringLiteral("actions.snap.steps[0].camera.take"));
    context.need(PermissionNeed::cli(QStringLiteral("git"), {QStringLiteral("status")}),
                 QStringLiteral("sources.repo"));
    // Guards the indexing below, which would read past the end if a need had not been recorded.
    ASSERT_EQ(context.needs.size(), 2u);
    EXPECT_EQ(context.needs[0].need, PermissionNeed::exact(Permission(Permission::Kind::Camera)));
    EXPECT_EQ(context.needs[0].path, QStringLiteral("actions.snap.steps[0].camera.take"));
    EXPECT_EQ(context.needs[1].need.binary, QStringLiteral("git"));
    EXPECT_EQ(context.needs[1].path, QStringLiteral("sources.repo"));
}

} // namespace
} // namespace merrowby
