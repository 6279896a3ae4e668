#include "core/expr/Scope.h"
#include "core/surfaces/Dragging.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

Scope scope()
{
    JSONArray many;
    for (int i = 0; i < 150; ++i)
        many.push_back(QStringLiteral("/tmp/f%1").arg(i));
    return Scope({{"note", "hello"}, {"file", JSONValue{{"path", "/tmp/a.txt"}}}, {"many", JSONValue(many)}},
                 QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(0));
}

TEST(DraggingTest, PayloadByKind)
{
    struct Case {
        const char* drag;
        std::optional<DragPayload> expected;
    };
    const Case cases[] = {
        {R"({"text": "{$note}!"})", DragPayload::ofText("hello!")},
        {R"({"text": 42})", DragPayload::ofText("42")},
        {R"({"text": "$missing"})", std::nullopt},
        // A text that gives nothing does not fall back to files.
        {R"({"text": "", "files": ["/a"]})", std::nullopt},
        {R"({"files": ["/a", {"path": "/b"}, "", 3, {"path": ""}]})", DragPayload::ofFiles({"/a", "/b"})},
        {R"({"files": ["", 1, null]})", std::nullopt},
        {R"({"files": "/a"})", std::nullopt},
        {R"("$file")", DragPayload::ofFiles({"/tmp/a.txt"})},
        {R"("/tmp/{$note}.txt")", DragPayload::ofFiles({"/tmp/hello.txt"})},
        {R"("{$")", std::nullopt},
        {R"(true)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag);
        EXPECT_EQ(Dragging::payload(TestJson::json(c.drag), scope()), c.expected);
    }

    const std::optional<DragPayload> many = Dragging::payload(TestJson::json(R"({"files": "$many"})"), scope());
    ASSERT_TRUE(many);
    EXPECT_EQ(many->files.size(), Dragging::maxFiles);
    EXPECT_EQ(many->files.back(), "/tmp/f99");
}

TEST(DraggingTest, ValueAndKind)
{
    EXPECT_EQ(DragPayload::ofFiles({"/a"}).value(), JSONValue("/a"));
    EXPECT_EQ(DragPayload::ofFiles({"/a", "/b"}).value(), JSONValue::array({"/a", "/b"}));
    EXPECT_EQ(DragPayload::ofFiles({}).value(), JSONValue(JSONArray{}));
    EXPECT_EQ(DragPayload::ofFiles({"/a"}).kindValue(), JSONValue("file"));
    EXPECT_EQ(DragPayload::ofText("x").kindValue(), JSONValue("text"));
}

TEST(DraggingTest, TextIsCutAtWholeCharactersWithinTheByteLimit)
{
    const QString ascii(70000, u'a');
    EXPECT_EQ(Dragging::payload(JSONValue{{"text", ascii}}, Scope())->text.size(), 65536);

    struct Case {
        const char* name;
        QString text;
        qsizetype expectedBytes;
    };
    const QString e = QStringLiteral("é");                                                  // 2 bytes
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 18 bytes, one character
    const Case cases[] = {
        // The 65536th byte falls inside "é": the cut ends before it.
        {"two-byte", QString(65535, u'a') + e + u'b', 65535},
        {"fits exactly", QString(65534, u'a') + e + u'b', 65536},
        // A joined emoji is one character: it goes whole or not at all.
        {"cluster", QString(65530, u'a') + family, 65530},
        {"four-byte", QString(65533, u'a') + QString::fromUtf8("\U0001F600"), 65533},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = Dragging::payload(JSONValue{{"text", c.text}}, Scope())->text;
        EXPECT_EQ(cut.toUtf8().size(), c.expectedBytes);
        EXPECT_TRUE(c.text.startsWith(cut));
    }
}

} // namespace
} // namespace merrowby
