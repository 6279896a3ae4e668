/*
 * Checks that errorCode reads the code an Error carries and gives None for an Error without one or
 * another exception type.
 */
#include "core/base/Error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace merrowby {

namespace {

TEST(ErrorTest, TheCodeOfAnyException)
{
    EXPECT_EQ(errorCode(Error(QStringLiteral("Script changed"), ErrorCode::ScriptChanged)), ErrorCode::ScriptChanged);
    EXPECT_EQ(errorCode(Error(QStringLiteral("Plain"))), ErrorCode::None);
    EXPECT_EQ(errorCode(std::runtime_error("disk full")), ErrorCode::None);
}

} // namespace
} // namespace merrowby
