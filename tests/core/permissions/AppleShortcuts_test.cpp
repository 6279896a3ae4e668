#include "core/permissions/AppleShortcuts.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

QString repeated(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(AppleShortcutsTest, AcceptsAndRefusesNames)
{
    struct Case {
        QString name;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("Morning"), true},
        {QStringLiteral("Log water 250 ml"), true},
        {QString::fromUtf8("Café ☕"), true},
        {QStringLiteral("a-b"), true},
        {QString::fromUtf8("e\u0301"), true}, // ends in a combining mark, not white space
        {QString(), false},
        {QStringLiteral(" Morning"), false},
        {QStringLiteral("Morning "), false},
        {QStringLiteral("\tMorning"), false},
        {QString::fromUtf8("Morning\u00A0"), false},
        {QString::fromUtf8("\u3000Morning"), false},
        {QStringLiteral(" "), false},
        {QStringLiteral("Pay $5"), false},
        {QStringLiteral("-flag"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\u000Bb"), false},
        {QStringLiteral("a\u000Cb"), false},
        {QStringLiteral("a\rb"), false},
        {QString::fromUtf8("a\u0085b"), false},
        {QString::fromUtf8("a\u2028b"), false},
        {QString::fromUtf8("a\u2029b"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppleShortcuts::isName(c.name), c.valid) << c.name.toStdString();
}

TEST(AppleShortcutsTest, LengthCountsScalars)
{
    EXPECT_EQ(AppleShortcuts::maxName, 100);
    EXPECT_TRUE(AppleShortcuts::isName(repeated(QStringLiteral("a"), 100)));
    EXPECT_FALSE(AppleShortcuts::isName(repeated(QStringLiteral("a"), 101)));
    // One scalar each, two UTF-16 units each.
    const QString thumb = QString::fromUtf8("👍");
    EXPECT_TRUE(AppleShortcuts::isName(repeated(thumb, 100)));
    EXPECT_FALSE(AppleShortcuts::isName(repeated(thumb, 101)));
    // Two scalars each, one user-perceived character each.
    const QString accented = QString::fromUtf8("e\u0301");
    EXPECT_TRUE(AppleShortcuts::isName(repeated(accented, 50)));
    EXPECT_FALSE(AppleShortcuts::isName(repeated(accented, 51)));
}

} // namespace
} // namespace merrowby
