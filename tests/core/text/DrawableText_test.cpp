#include "core/text/DrawableText.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(DrawableText, ControlsShowAndLinesFollowTheFlag)
{
    const QString text = QString::fromUtf8("a\tb\r\nc\x01"
                                           "d\u202Ee\u2066f\x7F\xC2\x85g");
    EXPECT_EQ(Unicode::drawable(text, true), QString::fromUtf8("a\tb\nc\uFFFDd\uFFFDe\uFFFDf\uFFFD\uFFFDg"));
    EXPECT_EQ(Unicode::drawable(text, false), QString::fromUtf8("a b c\uFFFDd\uFFFDe\uFFFDf\uFFFD\uFFFDg"));
    // The Unicode line and paragraph separators break lines like a line feed.
    const QString separated = QString::fromUtf8("Tea\u2028From Merrowby\u2029x");
    EXPECT_EQ(Unicode::drawable(separated, false), QString::fromUtf8("Tea From Merrowby x"));
    EXPECT_EQ(Unicode::drawable(separated, true), QString::fromUtf8("Tea\nFrom Merrowby\nx"));
    const QString clean = QStringLiteral("Tea timer é");
    EXPECT_EQ(Unicode::drawable(clean, false), clean);
}

TEST(DrawableText, AsWrittenKeepsTabsAndCarriageReturns)
{
    // A quoted value shows its tabs and carriage returns; every other control and bidi mark is
    // still neutralised, and a line break still keeps to one line.
    const QString text = QString::fromUtf8("a\tb\rc\r\nd\x01"
                                           "e\u202Ef\u2066g\u2028h");
    EXPECT_EQ(Unicode::drawableAsWritten(text), QString::fromUtf8("a\tb\rc\r d\uFFFDe\uFFFDf\uFFFDg h"));
    const QString clean = QStringLiteral("tab\there");
    EXPECT_EQ(Unicode::drawableAsWritten(clean), clean);
}

} // namespace
} // namespace merrowby
