#include "core/messaging/InboxFeed.h"

#include "core/text/Unicode.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(InboxFeed, AlertTextCleansSpaceAndControls)
{
    const struct {
        QString in;
        std::optional<QString> out;
    } cases[] = {
        {QStringLiteral("\t\n\r\n  done  "), QStringLiteral("done")},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("a\u0007b\u0000c"), QStringLiteral("a b c")},
        {QStringLiteral("one\u2028two\u00a0three"), QStringLiteral("one two three")},
        // A zero-width joiner is a format character: it stays.
        {QStringLiteral("a\u200db"), QStringLiteral("a\u200db")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(InboxFeed::alertText(c.in), c.out);
    }
}

TEST(InboxFeed, AlertTextCutsAtWholeCharacters)
{
    const QString exact(120, u'x');
    EXPECT_EQ(InboxFeed::alertText(exact), exact);
    const std::optional<QString> cut = InboxFeed::alertText(exact + u'y');
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, QString(119, u'x') + QChar(0x2026));

    // Letters with a combining accent and flags count one each and are never split.
    const QString accented = QStringLiteral("e\u0301");
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    for (const QString& unit : {accented, flag}) {
        SCOPED_TRACE(unit.toStdString());
        EXPECT_EQ(InboxFeed::alertText(unit.repeated(120)), unit.repeated(120));
        const std::optional<QString> long_ = InboxFeed::alertText(unit.repeated(130));
        ASSERT_TRUE(long_);
        EXPECT_EQ(*long_, unit.repeated(119) + QChar(0x2026));
        EXPECT_EQ(Unicode::graphemeCount(*long_), 120);
    }
}

} // namespace
} // namespace merrowby
