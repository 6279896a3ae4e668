#include "core/catalogue/Catalogue.h"
#include "core/catalogue/StepKinds.h"
#include "core/validate/CheckSteps_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;
using ValidatorTestSupport::PlacesAndCodes;
using ValidatorTestSupport::placesAndCodes;

QString shadows(const char* name)
{
    return QStringLiteral("'as' name '") + QString::fromUtf8(name)
           + QStringLiteral("' is already a state key or built-in root. Pick another name");
}

// Each case checks one step at "s" on a checker with the state key "count" and no jobs, and
// compares the findings and the answered "as" name.
TEST(CheckStepsTest, Frame)
{
    const QStringList kinds = Catalogue::stepOrder();
    struct Case {
        const char* step;
        std::vector<Expected> expected;
        std::optional<QString> answer;
    };
    const Case cases[] = {
        {R"({"notify": "Done"})", {}, std::nullopt},
        {R"({"location.get": {}, "as": "here"})", {}, QStringLiteral("here")},
        {R"("notify")",
         {{"s", "wrong_type",
           "Expected a step like { \"notify\": \"Done\" }, found string "
           "'notify'"}},
         std::nullopt},
        // No kind: every key listed in ascending order, a suggestion from the first key that
        // has one ('as' before 'notfy'), and no "as" check.
        {R"({})", {{"s", "unknown_step", "This step has no step kind (keys: ).", kinds}}, std::nullopt},
        {R"({"zzz": 1, "notfy": "Hi", "as": "x"})",
         {{"s", "unknown_step", "This step has no step kind (keys: 'as', 'notfy', 'zzz'). Did you mean 'ask'?", kinds}},
         std::nullopt},
        {R"({"zzz": 1, "notfy": "Hi"})",
         {{"s", "unknown_step", "This step has no step kind (keys: 'notfy', 'zzz'). Did you mean 'notify'?", kinds}},
         std::nullopt},
        {R"({"qqqqqqqq": 1})",
         {{"s", "unknown_step", "This step has no step kind (keys: 'qqqqqqqq').", kinds}},
         std::nullopt},
        // Several kinds, named in the kinds' own order; no "as" check either.
        {R"({"push": 1, "set": 2, "as": "x"})",
         {{"s", "ambiguous_step", "One step per object; found 'set', 'push'. Split them into separate steps", kinds}},
         std::nullopt},
        // Keys the kind does not take; "a" also before a vowel.
        {R"({"increment": {"count": 2}, "by": 2, "max": 10})",
         {{"s.by", "unknown_key", "Unknown key 'by' in a increment step.", QStringList{"increment", "min", "max"}}},
         std::nullopt},
        // A set step takes no "as": reported, and the name is still the answer.
        {R"({"set": {"count": 1}, "as": "saved"})",
         {{"s.as", "unknown_key", "Unknown key 'as' in a set step.", QStringList{"set"}}},
         QStringLiteral("saved")},
        {R"({"clipboard.read": {}, "as": 5})", {{"s.as", "wrong_type", "Expected text, found number 5"}}, std::nullopt},
        // A malformed name is reported and still answered.
        {R"({"clipboard.read": {}, "as": "my clip"})",
         {{"s.as", "invalid_name",
           "'as' name 'my clip' must start with a letter or '_' and use only letters, digits, "
           "'_' or '-' (max 40)"}},
         QStringLiteral("my clip")},
        // Built-in roots and state keys can't be shadowed; "job" is free without job actions.
        {R"({"clipboard.read": {}, "as": "now"})", {{"s.as", "as_shadows_root", shadows("now")}}, std::nullopt},
        {R"({"clipboard.read": {}, "as": "args"})", {{"s.as", "as_shadows_root", shadows("args")}}, std::nullopt},
        {R"({"clipboard.read": {}, "as": "ui"})", {{"s.as", "as_shadows_root", shadows("ui")}}, std::nullopt},
        {R"({"clipboard.read": {}, "as": "count"})", {{"s.as", "as_shadows_root", shadows("count")}}, std::nullopt},
        {R"({"clipboard.read": {}, "as": "job"})", {}, QStringLiteral("job")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        CheckContext context;
        context.declared.stateTypes.insert(QStringLiteral("count"), QStringLiteral("number"));
        const std::optional<QString> answer = StepChecker(context).checkStep(parsed(c.step), QStringLiteral("s"), {});
        EXPECT_EQ(lines(context.errors), lines(c.expected));
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(context.warnings.empty());
    }
}

TEST(CheckStepsTest, JobNameShadowsOnceAnActionIsAJob)
{
    CheckContext context;
    context.declared.jobNames = {QStringLiteral("export")};
    const std::optional<QString> answer =
        StepChecker(context).checkStep(parsed(R"({"clipboard.read": {}, "as": "job"})"), QStringLiteral("s"), {});
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(lines(context.errors), lines(std::vector<Expected>{{"s.as", "as_shadows_root", shadows("job")}}));
}

TEST(CheckStepsTest, WalkNumbersEachStep)
{
    CheckContext context;
    StepChecker(context).checkSteps(*parsed(R"([{"notify": "a"}, 7, {"sound": "tap", "as": "h"}])").arrayValue(),
                                    QStringLiteral("actions.a.steps"), {});
    EXPECT_EQ(
        lines(context.errors),
        lines(std::vector<Expected>{
            {"actions.a.steps[1]", "wrong_type", "Expected a step like { \"notify\": \"Done\" }, found number 7"},
            {"actions.a.steps[2].as", "unknown_key", "Unknown key 'as' in a sound step.", QStringList{"sound"}}}));
}

// A kind's row sees the step once the frame has taken it and its keys, with the "as" names of
// the steps before it; what the row finds comes before the "as" name's findings. Steps the
// frame refuses never reach a row.
TEST(CheckStepsTest, KindChecksRunFromTheTable)
{
    std::vector<std::string> calls; // "<kind> at <path> after <results>"
    const StepChecker::KindCheck record = [&](StepChecker& steps, const StepChecker::Site& site) {
        const QStringList results(site.context.results.begin(), site.context.results.end());
        calls.push_back((site.kind + " at " + site.path + " after " + results.join(u',')).toStdString());
        steps.context().error(site.path + u'.' + site.kind, QStringLiteral("kind_check"),
                              QStringLiteral("Found by the row"));
    };
    const StepChecker::KindChecks kinds{{QStringLiteral("location.get"), record}, {QStringLiteral("toast"), record}};
    CheckContext context;
    StepChecker(context, kinds)
        .checkSteps(*parsed(R"([{"clipboard.read": {}, "as": "clip"},
                    {"location.get": {}, "as": "now", "by": 1}, {"toast": "Hi"},
                    {"location.get": {}, "toast": "b"}, {"notfy": "x"}, "toast"])")
                         .arrayValue(),
                    QStringLiteral("s"), {});

    EXPECT_EQ(calls, (std::vector<std::string>{"location.get at s[1] after clip", "toast at s[2] after clip"}));
    EXPECT_EQ(placesAndCodes(context.errors), (PlacesAndCodes{{"s[1].by", "unknown_key"},
                                                              {"s[1].location.get", "kind_check"},
                                                              {"s[1].as", "as_shadows_root"},
                                                              {"s[2].toast", "kind_check"},
                                                              {"s[3]", "ambiguous_step"},
                                                              {"s[4]", "unknown_step"},
                                                              {"s[5]", "wrong_type"}}));

    // Every row names a step kind: a row under another name would never run.
    for (const QString& kind : StepChecker::kindChecks().keys()) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_TRUE(Catalogue::steps().contains(kind));
    }
}

// The table holds a check for exactly the kinds whose row names one: a StepCheck that maps to
// no check would leave its kinds with the frame's checks alone.
TEST(CheckStepsTest, EveryKindWhoseRowNamesACheckHasIt)
{
    for (const StepKind& kind : StepKinds::all()) {
        SCOPED_TRACE(kind.name.toStdString());
        EXPECT_EQ(StepChecker::kindChecks().contains(kind.name), kind.check != StepCheck::None);
    }
}

} // namespace
} // namespace merrowby
