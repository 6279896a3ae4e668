#pragma once

// A JSON value from a literal in a test; a literal that doesn't parse fails the test and gives null.

#include "core/json/JSONValue.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace TestJson {

inline JSONValue json(const char* text)
{
    JSONParseError error;
    std::optional<JSONValue> value = JSONValue::parse(QByteArray(text), &error);
    EXPECT_TRUE(value.has_value()) << text << ": " << error.message.toStdString();
    return value.value_or(JSONValue());
}

} // namespace TestJson
} // namespace merrowby
