/*
 * Checks how a step's JSON becomes a state and a label. The state is read from the value handed
 * in, and the label from the whole step. Neither reports an error: an unknown state falls back to
 * Pending and a step without a label gives empty text.
 */
#include "core/cards/StepMath_p.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using FlowMath::StepState;

TEST(StepMathTest, AStateIsOneOfTheFiveElsePending)
{
    struct Case {
        const char* value;
        StepState state;
    };
    // Case and surrounding spaces and tabs are ignored, but a line feed isn't trimmed, so "done\n"
    // is Pending. An object isn't searched for its "state"; the caller passes that member's value.
    const Case cases[] = {
        {R"("done")", StepState::Done},
        {R"("DONE")", StepState::Done},
        {R"(" \tDone\t ")", StepState::Done},
        // Blanks as the validator trims them: a no-break space and an ideographic space.
        {"\"\u00A0done\"", StepState::Done},
        {"\"\u3000Active \"", StepState::Active},
        {R"("active")", StepState::Active},
        {R"("Failed")", StepState::Failed},
        {R"("skipped")", StepState::Skipped},
        {R"("pending")", StepState::Pending},
        {R"("finished")", StepState::Pending},
        {R"("")", StepState::Pending},
        {"null", StepState::Pending},
        {"true", StepState::Pending},
        {"3", StepState::Pending},
        {R"("done\n")", StepState::Pending},
        {R"(["done"])", StepState::Pending},
        {R"({"state": "done"})", StepState::Pending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FlowMath::stepState(TestJson::json(c.value)), c.state);
    }
    // Pending would come back from an unknown name as well, so the round trip tells something just
    // for these four.
    for (StepState state : {StepState::Done, StepState::Active, StepState::Failed, StepState::Skipped})
        EXPECT_EQ(FlowMath::stepState(JSONValue(FlowMath::stepStateName(state))), state);
    EXPECT_EQ(FlowMath::stepStateName(StepState::Skipped), QStringLiteral("skipped"));
}

TEST(StepMathTest, ALabelIsTheFirstOfLabelNameTitle)
{
    struct Case {
        const char* value;
        QString label;
    };
    // A null member is passed over, but a number isn't: label 4 wins over name "n" and reads "4".
    // A step that is no object is its own label, so [1,2] gives "[1,2]", while null gives empty
    // text.
    const Case cases[] = {
        {R"({"label": "Pack", "name": "n", "title": "t"})", "Pack"},
        {R"({"label": null, "name": "Build"})", "Build"},
        {R"({"title": "Ship", "name": null})", "Ship"},
        {R"({"label": 4, "name": "n"})", "4"},
        {R"({"label": ""})", ""},
        {R"({"state": "done"})", ""},
        {"3", "3"},
        {R"("Plain step")", "Plain step"},
        {"null", ""},
        {"[1,2]", "[1,2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FlowMath::stepLabel(TestJson::json(c.value)), c.label);
    }
}

} // namespace
} // namespace merrowby
