/*
 * Builds results through the one failed() helper and by plain conversion, then reads back success,
 * text, code and value. It covers a Result that carries an int and one that carries nothing, since
 * the same helper has to convert to both.
 */
#include "core/base/Result.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

// The code rides where the optional failure text kept its flag: no bigger than before.
static_assert(sizeof(Result<void>) == sizeof(std::optional<QString>));

TEST(ResultTest, AFailureKeepsItsSentenceAndCode)
{
    const Result<int> plain = failed(QStringLiteral("No port"));
    const Result<int> coded = failed(QStringLiteral("HTTP 401 from example.com"), ErrorCode::Unauthorised);
    // A failure given no code reports ErrorCode::None, so None alone does not mean success; ok()
    // tells the two apart.
    const Result<> none = failed(QStringLiteral("Not written"));
    const Result<> changed = failed(QStringLiteral("Script changed"), ErrorCode::ScriptChanged);
    EXPECT_FALSE(plain.ok());
    EXPECT_EQ(plain.error(), QStringLiteral("No port"));
    EXPECT_EQ(plain.code(), ErrorCode::None);
    EXPECT_EQ(coded.error(), QStringLiteral("HTTP 401 from example.com"));
    EXPECT_EQ(coded.code(), ErrorCode::Unauthorised);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.error(), QStringLiteral("Not written"));
    EXPECT_EQ(none.code(), ErrorCode::None);
    EXPECT_FALSE(changed.ok());
    EXPECT_EQ(changed.code(), ErrorCode::ScriptChanged);

    const Result<int> value = 8080;
    // A default-made Result<> counts as success.
    const Result<> done;
    EXPECT_TRUE(value.ok());
    EXPECT_EQ(*value, 8080);
    EXPECT_TRUE(done.ok());
}

} // namespace
} // namespace merrowby
