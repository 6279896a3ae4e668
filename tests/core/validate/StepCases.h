#pragma once

// Runs steps through the step frame for the tests of the kinds' own checks, and gives what they
// found as lines, so that a failing case prints everything it found.

#include "core/validate/CheckSteps_p.h"

#include "tests/core/validate/ValidatorTestSupport.h"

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

} // namespace StepCases
} // namespace merrowby
