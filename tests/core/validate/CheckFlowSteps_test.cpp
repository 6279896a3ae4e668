/*
 * Checks the steps that steer other steps: each, if and job.cancel. The tests feed JSON step lists
 * to the StepChecker, by way of StepCases or directly, and compare the errors left in the
 * CheckContext, by full text or just by path and code. What has to hold is that nested lists are
 * walked at any depth, that a finding carries the whole path to its step, and that $item, $index
 * and "as" names are visible only where they exist. One test goes through the validation of a
 * whole document instead, to show that nested steps are reached from there too.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckFlowSteps_p.h"
#include "core/validate/CheckWords_p.h"
#include "tests/core/validate/StepCases.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ValidatorTestSupport::Expected;
using ValidatorTestSupport::lines;
using ValidatorTestSupport::parsed;
using ValidatorTestSupport::PlacesAndCodes;
using ValidatorTestSupport::placesAndCodes;

// Puts the step kind in quotes at the front of the message, so 'ask', 'camera.take' and a nested
// 'each' share one text.
QString notInEach(const char* kind)
{
    return u'\'' + QString::fromUtf8(kind)
           + QStringLiteral("' can't run inside each: it would stop at every item (a picker, a question, the "
                            "camera) or nest a second batch. Run it once before each, and use its result inside");
}

const Expected emptyDo{"s.do", "no_steps", "each needs at least one step in 'do'"};

TEST(CheckFlowStepsTest, Findings)
{
    // Only errors are compared here, so a row needs no columns for warnings or permission uses.
    struct Case {
        const char* step;
        std::vector<Expected> expected;
    };
    // The limit on max is inclusive: 1000 passes and 1001 fails. An empty "do" is an error, but an
    // empty "then" is accepted. A nested each gives two findings, one for standing inside another
    // each and one for its own empty "do", so its own keys are still checked although its steps
    // are not searched for kinds barred from an outer each.
    const Case cases[] = {
        {R"({"each": "$items", "do": [{"notify": "$item"}], "max": 1000})", {}},
        {R"({"each": "$items", "do": []})", {emptyDo}},
        {R"({"each": "$items", "do": [{"notify": "x"}], "max": 1001})",
         {{"s.max", "out_of_range", "1001 is too large; the maximum is 1000"}}},
        {R"({"each": "$items", "do": {"notify": "x"}})",
         {{"s.do", "wrong_type", "Expected an array of steps, found an object"}}},
        {R"({"each": "$items"})",
         {{"s.do", "missing_key", "each needs 'do': the steps to run for every item, with $item and $index"}}},
        {R"({"each": "$items", "do": [{"ask": {"title": "?"}, "as": "a"}]})",
         {{"s.do[0].ask", "not_in_each", notInEach("ask"), QStringList()}}},
        // The branches of an if inside do are looked into; the do of a nested each is not.
        {R"({"each": "$items", "do": [{"if": "$item", "then": [], "else": [{"camera.take": {}}]}]})",
         {{"s.do[0].else[0].camera.take", "not_in_each", notInEach("camera.take"), QStringList()}}},
        {R"({"each": "$items", "do": [{"each": "$item", "do": []}]})",
         {{"s.do[0].each", "not_in_each", notInEach("each"), QStringList()},
          {"s.do[0].do", "no_steps", "each needs at least one step in 'do'"}}},
        // Outside each the same kinds are free.
        {R"({"if": "$ok", "then": [{"toast": "Hi"}], "else": [{"open_card": "main"}]})", {}},
        {R"({"if": "$ok", "then": []})", {}},
        {R"({"if": "$ok"})", {{"s.then", "missing_key", "An if step needs 'then': an array of steps"}}},
        {R"({"if": "$ok", "then": 1, "else": "x"})",
         {{"s.then", "wrong_type", "Expected an array of steps, found number 1"},
          {"s.else", "wrong_type", "Expected an array of steps, found string 'x'"}}},
        {R"({"job.cancel": "export"})", {}},
        {R"({"job.cancel": "exprt"})",
         {{"s.job.cancel", "not_a_job", "'exprt' isn't one of this app's jobs. Did you mean 'export'?",
           QStringList{"export"}}}},
        {R"({"job.cancel": 3})", {{"s.job.cancel", "wrong_type", "Expected text, found number 3"}}},
    };
    for (const Case& c : cases) {
        // Prints the step's JSON with a failure, which otherwise would not show which row it came
        // from.
        SCOPED_TRACE(c.step);
        CheckContext context;
        // The declarations below cover every state key, card and job the passing rows refer to.
        // Without them those rows would fail with findings about unknown names that have nothing
        // to do with flow steps.
        context.declared.stateTypes.insert(QStringLiteral("items"), QStringLiteral("list"));
        context.declared.stateTypes.insert(QStringLiteral("ok"), QStringLiteral("bool"));
        context.declared.cardIDs = {QStringLiteral("main")};
        context.declared.jobNames = {QStringLiteral("export")};
        StepCases::run(context, c.step);
        EXPECT_EQ(lines(context.errors), lines(c.expected));
    }
}

TEST(CheckFlowStepsTest, CancelWithoutJobsSaysHowToMakeOne)
{
    CheckContext context;
    // With no jobs declared there is nothing to suggest or list, so the message explains how to
    // make a job. The name is taken literally: "$args.job" is reported as a job that does not
    // exist and is not read as a binding.
    StepCases::run(context, R"({"job.cancel": "$args.job"})");
    EXPECT_EQ(lines(context.errors),
              lines(std::vector<Expected>{{"s.job.cancel", "not_a_job",
                                           "'$args.job' isn't one of this app's jobs. Add \"job\": true to the action "
                                           "to make it one.",
                                           QStringList()}}));
}

// Findings deep inside nested lists keep their whole path, and only the steps of a do list
// may read $item.
TEST(CheckFlowStepsTest, NestedListsReportAtTheirPath)
{
    // No state is declared, so "$items" itself is an unknown root. The walk must go on into "do"
    // regardless, or the findings below it would be lost.
    CheckContext context;
    StepChecker(context).checkSteps(*parsed(R"([
        {"each": "$items", "do": [
            {"if": "$item.done", "then": [{"notfy": "x"}, {"toast": "{$index}"}], "else": [{"share": {"text": "$item"}}]}
        ]},
        {"if": "$item", "then": [{"toast": "a"}]}
    ])")
                                         .arrayValue(),
                                    QStringLiteral("actions.a.steps"), {});
    // The same "$item" is fine inside "do" but unavailable in the second step, which stands
    // outside the each. The toast with {$index} is missing from the list because it is allowed
    // there.
    EXPECT_EQ(placesAndCodes(context.errors), (PlacesAndCodes{{"actions.a.steps[0].each", "unknown_root"},
                                                              {"actions.a.steps[0].do[0].else[0].share", "not_in_each"},
                                                              {"actions.a.steps[0].do[0].then[0]", "unknown_step"},
                                                              {"actions.a.steps[1].if", "unavailable_root"}}));
    // Index 2 is the step under then[0]: the finding from the else branch comes before it. A
    // change in the order of findings would make this read another message.
    EXPECT_EQ(context.errors[2].message.toStdString(),
              "This step has no step kind (keys: 'notfy'). Did you mean 'notify'?");
}

// An "as" name inside a nested list is seen by the later steps of that list only.
TEST(CheckFlowStepsTest, NamesStayInTheirList)
{
    CheckContext context;
    StepChecker(context).checkSteps(*parsed(R"([
        {"if": "x", "then": [{"clipboard.read": {}, "as": "clip"}, {"toast": "$clip"}]},
        {"toast": "$clip"}
    ])")
                                         .arrayValue(),
                                    QStringLiteral("s"), {});
    // Only the toast after the if is reported. The one inside "then" follows the clipboard step in
    // the same list and may use its result.
    EXPECT_EQ(placesAndCodes(context.errors), (PlacesAndCodes{{"s[1].toast", "unknown_root"}}));
}

// Through the whole document: a step of no kind inside an if inside an each is reported at its
// own path, and a step deep inside needs its permission like any other.
TEST(CheckFlowStepsTest, WholeDocumentFindsDeepSteps)
{
    const char* members = R"({"state": {"items": {"type": "list", "default": []}}, "actions": {"go": {"steps": [
        {"each": "$items", "do": [{"if": "$item.done", "then": [{"notfy": "x"}], "else": [{"notch": "$item"}]}]}
    ]}}})";
    const std::vector<std::string> found = WholeDocument::findings(members, {QStringLiteral("actions")});
    // Stops the test here if the count is off, as the lines below index into the vector, and
    // prints what was found instead.
    ASSERT_EQ(found.size(), 2u) << ::testing::PrintToString(found);
    // The allowed kinds are joined from the Catalogue, so the expectation follows its order and
    // needs no edit when a step kind is added.
    EXPECT_EQ(found[0], "E actions.go.steps[0].do[0].then[0] | unknown_step | This step has no step kind (keys: "
                        "'notfy'). Did you mean 'notify'? | allowed: "
                            + Catalogue::stepOrder().join(QStringLiteral(", ")).toStdString());
    // The first 64 characters are exactly the path and the code with their separators, so the
    // wording of the permission message is left free.
    EXPECT_EQ(found[1].substr(0, 64), "E actions.go.steps[0].do[0].else[0].notch | missing_permission |");
}

// The walks go as deep as the JSON reader lets a document nest.
TEST(CheckFlowStepsTest, DeepestNestingIsWalked)
{
    // Each if adds an object and an array; the list, the each and the ask add five more: 511.
    const int depth = 253;
    std::string json = R"([{"each": "$x", "do": [)";
    for (int i = 0; i < depth; ++i)
        json += R"({"if": "$x", "then": [)";
    json += R"({"ask": {"title": "t"}, "as": "a"})";
    for (int i = 0; i < depth; ++i)
        json += "]}";
    json += "]}]";
    const std::optional<JSONValue> steps = JSONValue::parse(QByteArray::fromStdString(json));
    // Fails at once if the reader refuses this depth; the walk below needs a parsed document.
    ASSERT_TRUE(steps);
    CheckContext context;
    BindingContext scope;
    // Makes "$x" a known result, so the each and all the ifs pass and the single finding left is
    // the ask at the bottom.
    scope.results = {QStringLiteral("x")};
    StepChecker(context).checkSteps(*steps->arrayValue(), QStringLiteral("s"), scope);
    // This is the path of the outermost if. The loop adds one .then[0] for each of the 252 ifs
    // inside it, and the expectation below adds the last one, which leads to the ask.
    QString deepest = QStringLiteral("s[0].do[0]");
    for (int i = 1; i < depth; ++i)
        deepest += QStringLiteral(".then[0]");
    EXPECT_EQ(placesAndCodes(context.errors),
              (PlacesAndCodes{{(deepest + QStringLiteral(".then[0].ask")).toStdString(), "not_in_each"}}));
}

TEST(CheckFlowStepsTest, SuggestionText)
{
    // The leading space belongs to the result, so the text can be appended to a finished sentence.
    // With no suggestion the result is empty and the sentence stays as it was.
    EXPECT_EQ(CheckWords::suggestionText(QStringLiteral("notify")), QStringLiteral(" Did you mean 'notify'?"));
    EXPECT_EQ(CheckWords::suggestionText(std::nullopt), QString());
}

} // namespace
} // namespace merrowby
