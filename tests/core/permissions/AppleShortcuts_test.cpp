#include "core/permissions/AppleShortcuts.h"

#include <QUrlQuery>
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

TEST(AppleShortcutsTest, TheLinkCarriesTheNameAndTheInputEncodedWhole)
{
    const auto link = [](const QString& name, const std::optional<QString>& input) {
        const std::optional<QUrl> url = AppleShortcuts::url(name, input);
        return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("none");
    };
    const struct {
        QString name;
        std::optional<QString> input;
        QString link;
    } cases[] = {
        {QStringLiteral("A&B"), std::nullopt, QStringLiteral("shortcuts://run-shortcut?name=A%26B")},
        {QStringLiteral("A&B"), QString(), QStringLiteral("shortcuts://run-shortcut?name=A%26B")},
        {QStringLiteral("A&B"), QStringLiteral("hi"),
         QStringLiteral("shortcuts://run-shortcut?name=A%26B&input=text&text=hi")},
        // What would end or split a value is encoded; what a query holds as it is stays.
        {QStringLiteral("Log Water"), QStringLiteral("1+1=2?#x"),
         QStringLiteral("shortcuts://run-shortcut?name=Log%20Water&input=text&text=1%2B1%3D2%3F%23x")},
        {QStringLiteral("a/b:c;d@e!$'()*,-._~"), std::nullopt,
         QStringLiteral("shortcuts://run-shortcut?name=a/b:c;d@e!$'()*,-._~")},
        {QString::fromUtf8("Café"), QStringLiteral("%20\n"),
         QStringLiteral("shortcuts://run-shortcut?name=Caf%C3%A9&input=text&text=%2520%0A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(link(c.name, c.input), c.link);
    }
    // The link reads back to the name and input it was made of.
    const QUrlQuery query(*AppleShortcuts::url(QStringLiteral("A&B=C"), QStringLiteral("x&text=y")));
    EXPECT_EQ(query.queryItemValue("name", QUrl::FullyDecoded), "A&B=C");
    EXPECT_EQ(query.queryItemValue("text", QUrl::FullyDecoded), "x&text=y");

    // A long input is cut to its first 65536 characters, never inside one.
    const QString accented = QString::fromUtf8("e\u0301");
    const QString cut =
        QUrlQuery(*AppleShortcuts::url(QStringLiteral("N"), repeated(accented, AppleShortcuts::maxText + 3)))
            .queryItemValue("text", QUrl::FullyDecoded);
    EXPECT_EQ(cut, repeated(accented, AppleShortcuts::maxText));
}

TEST(AppleShortcutsTest, TheOutputFileGivesTrimmedTextOrNull)
{
    const struct {
        const char* name;
        std::optional<QByteArray> bytes;
        JSONValue value;
    } cases[] = {
        {"no file", std::nullopt, JSONValue()},
        {"empty", QByteArray(), JSONValue()},
        {"white space only", QByteArray(" \t\r\n\xC2\xA0\xE2\x80\xA8"), JSONValue()},
        {"a number between spaces", QByteArray("  42 \n"), JSONValue("42")},
        {"inner lines stay", QByteArray("a\n\nb\n"), JSONValue("a\n\nb")},
        {"bad UTF-8", QByteArray("ok \xFF"), JSONValue(QString::fromUtf8("ok \xEF\xBF\xBD"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppleShortcuts::output(c.bytes), c.value);
    }
    // Only the first 65536 bytes are read: a character they cut in two ends as U+FFFD.
    const QByteArray big = QByteArray(AppleShortcuts::maxText - 1, 'x') + QByteArray("\xC3\xA9tail");
    EXPECT_EQ(AppleShortcuts::output(big),
              JSONValue(QString(AppleShortcuts::maxText - 1, u'x') + QChar(QChar::ReplacementCharacter)));
}

} // namespace
} // namespace merrowby
