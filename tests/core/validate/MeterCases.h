#pragma once

// Parts walked at the path "p" in a context whose number state keys are lo, ends_at and done,
// for the tests of the parts that measure and their breakdowns: only the errors they find.

#include "core/validate/CheckParts_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace merrowby {

namespace MeterCases {

struct Case {
    const char* part;
    std::vector<ValidatorTestSupport::Expected> errors;
};

inline void run(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        CheckContext context;
        context.declared.stateTypes = {{"lo", "number"}, {"ends_at", "number"}, {"done", "number"}};
        PartChecker(context).checkPart(ValidatorTestSupport::parsed(c.part), QStringLiteral("p"), 0, {});
        EXPECT_EQ(ValidatorTestSupport::lines(context.errors), ValidatorTestSupport::lines(c.errors));
    }
}

} // namespace MeterCases
} // namespace merrowby
