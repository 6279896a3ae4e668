#pragma once

// The case tables the text format tests share: a document and the JSON it reads as, or a document
// and the message its parse fails with, each checked against one format's parse.

#include "core/json/JSONValue.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace TestFormats {

struct Reads {
    const char* document;
    const char* expected; // JSON
};

struct Fails {
    const char* document;
    const char* message; // "Line n: ..."
};

using Parse = Result<JSONValue> (*)(QStringView text);

inline void expectReads(Parse parse, const Reads& c)
{
    SCOPED_TRACE(c.document);
    const Result<JSONValue> read = parse(QString::fromUtf8(c.document));
    ASSERT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(*read, TestJson::json(c.expected));
}

inline void expectFails(Parse parse, const Fails& c)
{
    SCOPED_TRACE(c.document);
    const Result<JSONValue> read = parse(QString::fromUtf8(c.document));
    ASSERT_FALSE(read) << read->encoded(false).toStdString();
    EXPECT_EQ(read.error(), QString::fromUtf8(c.message));
}

} // namespace TestFormats
} // namespace merrowby
