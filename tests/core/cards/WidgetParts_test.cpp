/*
 * Pins WidgetParts with literal inputs: which kinds of part it shows, which rows of a list it
 * keeps, and which time range a timer gets. The timer cases pass in a fixed now, so their results
 * do not hang on the machine's clock.
 */
#include "core/cards/WidgetParts_p.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The items count up from 1, so the first row kept tells its own position: a front of 17 means
// sixteen were dropped.
JSONArray numbers(int count)
{
    JSONArray items;
    for (int i = 1; i <= count; ++i)
        items.push_back(i);
    return items;
}

TEST(WidgetPartsTest, HiddenKinds)
{
    EXPECT_FALSE(WidgetParts::shows(QStringLiteral("field")));
    EXPECT_FALSE(WidgetParts::shows(QStringLiteral("canvas")));
    EXPECT_FALSE(WidgetParts::shows(QStringLiteral("menu")));
    EXPECT_TRUE(WidgetParts::shows(QStringLiteral("text")));
    EXPECT_TRUE(WidgetParts::shows(QStringLiteral("tree")));
    EXPECT_TRUE(WidgetParts::shows(QStringLiteral("Field")));
}

TEST(WidgetPartsTest, RowsOfAList)
{
    // Twelve rows are kept from the front, or four from the back: 20 at end leaves 17 to 20. With
    // no rows, first is not compared.
    struct Case {
        int count;
        bool atEnd;
        int first;
        int shown;
    } cases[] = {{12, false, 1, 12}, {13, false, 1, 12}, {0, false, 0, 0},
                 {4, true, 1, 4},    {5, true, 2, 4},    {20, true, 17, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.atEnd ? " at end" : ""));
        const JSONArray rows = WidgetParts::rows(numbers(c.count), c.atEnd);
        EXPECT_EQ(int(rows.size()), c.shown);
        if (!rows.empty()) {
            EXPECT_EQ(rows.front(), JSONValue(c.first));
        }
    }
}

TEST(WidgetPartsTest, TimerRange)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    EXPECT_FALSE(WidgetParts::timerRange(now.addSecs(60), now, QStringLiteral("until"), QStringLiteral("short")));
    EXPECT_FALSE(WidgetParts::timerRange(now.addSecs(60), now, QStringLiteral("until"), QStringLiteral("Clock")));
    // A full day either way is already too far: 86400 seconds gives no range, 86399 does.
    EXPECT_FALSE(WidgetParts::timerRange(now.addSecs(86400), now, QStringLiteral("until"), QStringLiteral("clock")));
    EXPECT_FALSE(WidgetParts::timerRange(now.addSecs(-86400), now, QStringLiteral("since"), QStringLiteral("clock")));

    const auto ahead =
        WidgetParts::timerRange(now.addSecs(86399), now, QStringLiteral("until"), QStringLiteral("clock"));
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->first, now);
    EXPECT_EQ(ahead->second, now.addSecs(86399));

    const auto passed =
        WidgetParts::timerRange(now.addSecs(-10), now, QStringLiteral("until"), QStringLiteral("clock"));
    ASSERT_TRUE(passed);
    // A target already passed gives a range of no length, both ends on the target.
    EXPECT_EQ(passed->first, now.addSecs(-10));
    EXPECT_EQ(passed->second, now.addSecs(-10));

    const auto since = WidgetParts::timerRange(now.addSecs(-10), now, QStringLiteral("since"), QStringLiteral("clock"));
    ASSERT_TRUE(since);
    EXPECT_EQ(since->first, now.addSecs(-10));
    // Counting up has no end, so distantFuture() closes the range.
    EXPECT_EQ(since->second, WidgetParts::distantFuture());
}
} // namespace
} // namespace merrowby
