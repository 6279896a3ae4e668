#include "core/text/LinkText.h"
#include "tests/core/TestText.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace LinkText {
void PrintTo(const Found& found, std::ostream* out)
{
    *out << found.start << "+" << found.length << " " << found.url.toStdString();
}
} // namespace LinkText

namespace {

using LinkText::Found;

// The finder itself reports every scheme; the card's own filter is tested with RichText.
TEST(LinkText, FindsAddressesWithTheirRangeAndScheme)
{
    struct Case {
        const char* text;
        std::vector<Found> expected;
        std::vector<QString> schemes;
    };
    const Case cases[] = {
        {"get ftp://x.org/a now", {{4, 13, "ftp://x.org/a"}}, {"ftp"}},
        {"HTTPS://X.ORG and me@x.org", {{0, 13, "HTTPS://X.ORG"}, {18, 8, "mailto:me@x.org"}}, {"https", "mailto"}},
        {"x.org/a", {{0, 7, "http://x.org/a"}}, {"http"}},
        // Positions count UTF-16 units: the mushroom takes two.
        {"\xF0\x9F\x8D\x84 http://\xF0\x9F\x8D\x84.ga/", {{3, 13, "http://\xF0\x9F\x8D\x84.ga/"}}, {"http"}},
        {"ahttp://x.org", {{0, 13, "ahttp://x.org"}}, {"ahttp"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Found> found = LinkText::find(QString::fromUtf8(c.text));
        EXPECT_EQ(found, c.expected);
        std::vector<QString> schemes;
        for (const Found& f : found)
            schemes.push_back(f.scheme());
        EXPECT_EQ(schemes, c.schemes);
    }
}

TEST(LinkText, SearchesOnlyTheFirstPartOfAHugeText)
{
    const QString head = QString(u' ').repeated(LinkText::maxText - 10);
    EXPECT_EQ(LinkText::find(head + "a.org b.org").size(), 1u) << "the second address runs past the end";
    EXPECT_TRUE(LinkText::find(head + "          https://x.org").empty());
}

// An address is linked whole or not at all: a link over part of a longer address would open
// another address than the one shown.
TEST(LinkText, AnAddressLongerThanTheBoundIsNoAddress)
{
    const QString start = QStringLiteral("https://x.org/");
    const struct {
        qsizetype length;
        qsizetype found;
    } cases[] = {
        {LinkText::maxAddress - 1, LinkText::maxAddress - 1},
        {LinkText::maxAddress, LinkText::maxAddress},
        {LinkText::maxAddress + 1, 0},
        {5'000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QString address = start + QString(u'a').repeated(c.length - start.size());
        for (const QString& text : {address, "see " + address + " now", "(" + address + ")."}) {
            const std::vector<Found> found = LinkText::find(text);
            qsizetype length = found.empty() ? 0 : found.front().length;
            EXPECT_EQ(length, c.found);
            EXPECT_LE(found.size(), 1u);
        }
    }
}

} // namespace
} // namespace merrowby
