#pragma once

// Runs steps through the step frame for the tests of the kinds' own checks, and gives what they
// found as lines, so that a failing case prints everything it found.

#include "core/permissions/Permission.h"
#include "core/validate/CheckSteps_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace StepCases {

// One permission need per line: "<permission> @ <path>".
inline std::vector<std::string> needLines(const CheckContext& context)
{
    std::vector<std::string> out;
    for (const CheckContext::Need& need : context.needs)
        out.push_back(((need.need.permission ? need.need.permission->string() : need.need.binary)
                       + QStringLiteral(" @ ") + need.path)
                          .toStdString());
    return out;
}

// The step at "s", with the frame and every kind's own check.
inline void run(CheckContext& context, const char* step, const BindingContext& scope = {})
{
    StepChecker(context).checkStep(ValidatorTestSupport::parsed(step), QStringLiteral("s"), scope);
}

// A step, what it should find and the permissions it should need ("permission@path").
struct Case {
    const char* step;
    std::vector<ValidatorTestSupport::Expected> expected;
    QStringList needs = {};
};

// The step of the case at "s" on a context the caller prepared: its findings and its needs.
inline void expectCase(CheckContext& context, const Case& c)
{
    SCOPED_TRACE(c.step);
    run(context, c.step);
    EXPECT_EQ(ValidatorTestSupport::lines(context.errors), ValidatorTestSupport::lines(c.expected));
    QStringList needs;
    for (const CheckContext::Need& need : context.needs)
        needs.append(Permissions::suggestion(need.need) + u'@' + need.path);
    EXPECT_EQ(needs, c.needs);
}

} // namespace StepCases
} // namespace merrowby
