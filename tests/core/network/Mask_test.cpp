/*
 * Checks that Mask replaces each occurrence of a listed secret with four bullets, in text and in
 * nested JSON strings, while three-character secrets, object keys and numbers stay as they are.
 */
#include "core/network/Mask.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(Mask, HidesEveryKnownSecretOfFourOrMoreCharacters)
{
    const QString dots = QString::fromUtf8("\u2022\u2022\u2022\u2022");
    const QStringList secrets{"abc", "key-1234"};
    EXPECT_EQ(Mask::text("abc and key-1234, key-1234", secrets), "abc and " + dots + ", " + dots);
    const JSONValue value{{"key-1234", JSONValue::array({"x key-1234", 5, JSONValue{{"n", "abc"}}})}};
    EXPECT_EQ(Mask::value(value, secrets),
              (JSONValue{{"key-1234", JSONValue::array({"x " + dots, 5, JSONValue{{"n", "abc"}}})}}));
}

} // namespace
} // namespace merrowby
