#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

QString fromUcs4(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

TEST(Entities, EveryNamedReferenceGivesWhatPythonsUnescapeGives)
{
    // Expected characters produced with Python's html.unescape on "&name;".
    const QStringList names = QStringLiteral("amp lt gt quot apos nbsp copy reg trade hellip mdash ndash lsquo rsquo "
                                             "ldquo rdquo euro pound yen cent sect deg plusmn times divide laquo raquo "
                                             "bull middot para shy")
                                  .split(u' ');
    const QString expected = QStringLiteral("&<>\"'\u00A0\u00A9\u00AE\u2122\u2026\u2014\u2013\u2018\u2019\u201C\u201D"
                                            "\u20AC\u00A3\u00A5\u00A2\u00A7\u00B0\u00B1\u00D7\u00F7\u00AB\u00BB\u2022"
                                            "\u00B7\u00B6\u00AD");
    ASSERT_EQ(names.size(), expected.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(Formatters::decodeEntities(u'&' + names[i] + u';'), QString(expected[i]));
    }
}

TEST(Entities, DecodingReadsEachReferenceOnceAndLeavesBadOnesAsWritten)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;b&gt;", "<b>"},
        {"&amp;lt;", "&lt;"}, // the output is not scanned again
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#x1F600;", fromUcs4(U'\U0001F600')},
        {"&#xD800;", "&#xD800;"},
        {"&#1114112;", "&#1114112;"},
        {"&#4294967296;", "&#4294967296;"}, // past 32 bits
        {"&AMP;", "&AMP;"},
        {"&hellip;", "\u2026"},
        {"& b;", "& b;"},
        {"&verylongname;", "&verylongname;"}, // ";" is the 14th character
        {"&;", "&;"},
        {"a & b", "a & b"},
        {"&#+65;", "A"},
        {"&#-0;", QString(QChar(u'\0'))},
        {"&#-1;", "&#-1;"},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&&amp;", "&&"}, // a failed attempt gives back only its "&"
        {"&#0;", QString(QChar(u'\0'))},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(Formatters::decodeEntities(c.in), c.out);
    }
}

TEST(Entities, EscapingHtmlReplacesTheFiveSpecialCharactersOnly)
{
    EXPECT_EQ(Formatters::escapeHTML(QStringLiteral("<\"a'>")), QStringLiteral("&lt;&quot;a&#39;&gt;"));
    EXPECT_EQ(Formatters::escapeHTML(QStringLiteral("a & b / é")), QStringLiteral("a &amp; b / é"));
    // A special character carrying a combining mark is another character.
    EXPECT_EQ(Formatters::escapeHTML(QStringLiteral("<\u0338")), QStringLiteral("<\u0338"));
}

TEST(Entities, BackslashEscapesGoBothWays)
{
    EXPECT_EQ(Formatters::escapeBackslashes(QStringLiteral("\t\"\x1b") + QChar(0x7F)),
              QStringLiteral("\\t\\\"\\u001b\\u007f"));
    EXPECT_EQ(Formatters::escapeBackslashes(QStringLiteral("a\\b\nc\r\x08 é/'")),
              QStringLiteral("a\\\\b\\nc\\r\\u0008 é/'"));
    EXPECT_EQ(Formatters::escapeBackslashes(QString()), QString());

    const struct {
        QString in;
        std::optional<QString> out;
    } cases[] = {
        {"\\u00e9", QStringLiteral("é")},
        {"\\ud83d\\ude00", fromUcs4(U'\U0001F600')},
        {"\\ud83d", std::nullopt},
        {"\\ud83dx", std::nullopt},
        {"\\ud83d\\u0041", std::nullopt},
        {"\\ude00", std::nullopt}, // a lone low surrogate
        {"\\u12", std::nullopt},
        {"\\xZZ", std::nullopt},
        {"\\x41", QStringLiteral("A")},
        {"\\q", QStringLiteral("q")},
        {"\\\\", QStringLiteral("\\")},
        {"end\\", QStringLiteral("end\\")},
        {"\\0", QString(QChar(u'\0'))},
        {"\\b\\f\\n\\r\\t\\v\\\"\\/", QStringLiteral("\b\f\n\r\t\v\"/")},
        {"", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(Formatters::unescapeBackslashes(c.in), c.out);
    }
    // Escaping and unescaping give the text back, control characters and astral ones included.
    const QString mixed = QStringLiteral("a\"b\\c\td\x01") + fromUcs4(U'\U0001F600') + QStringLiteral("é'");
    EXPECT_EQ(Formatters::unescapeBackslashes(Formatters::escapeBackslashes(mixed)), mixed);
}

} // namespace merrowby
