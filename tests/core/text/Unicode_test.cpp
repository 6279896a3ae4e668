#include "core/text/SpacesAndTabs.h"
#include "core/text/Unicode.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

TEST(Unicode, GraphemeClusters)
{
    struct Case {
        const char* text;
        qsizetype count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},
        {"e\xcc\x81", 1},                        // e + combining acute
        {"$\xcc\x81x", 2},                       // dollar + combining mark is one
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", 1}, // thumbs up + skin tone
        {"\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", 1}, // regional indicator pair
        {"\xe0\xa4\xa8\xe0\xa4\xbf", 1},         // Devanagari syllable
        {"caf\xc3\xa9", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unicode::graphemeCount(u(c.text)), c.count) << c.text;
        auto bounds = Unicode::graphemeBoundaries(u(c.text));
        EXPECT_EQ(qsizetype(bounds.size()), c.count + 1) << c.text;
        EXPECT_EQ(bounds.back(), u(c.text).size());
    }
}

// A cut keeps whole clusters: never half a pair of surrogates, a letter without its accent or
// an emoji without its skin tone.
TEST(Unicode, FirstGraphemes)
{
    struct Case {
        const char* text;
        qsizetype count;
        const char* kept;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"e\xcc\x81"
         "e\xcc\x81",
         1, "e\xcc\x81"}, // e + combining acute, twice
        {"e\xcc\x81"
         "e\xcc\x81",
         2,
         "e\xcc\x81"
         "e\xcc\x81"}, // four units, but two clusters: all kept
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbdx", 1, "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"}, // thumbs up + skin tone
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unicode::firstGraphemes(u(c.text), c.count), u(c.kept)) << c.text << " " << c.count;
}

// One emoji is one cluster that shows as an emoji: drawn so by default, or made so by what
// follows its first code point; letters, symbol names and two emoji are not.
TEST(Unicode, OneEmoji)
{
    const struct {
        const char* text;
        bool emoji;
    } cases[] = {
        {"\xe2\x98\x95", true},                     // hot beverage, emoji by default
        {"\xf0\x9f\x8c\x8d", true},                 // globe, outside the first plane
        {"\xe2\x9d\xa4\xef\xb8\x8f", true},         // heart with the emoji selector
        {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", true}, // thumbs up with a skin tone
        {"\xf0\x9f\x87\xab\xf0\x9f\x87\xb7", true}, // a flag
        {"1\xef\xb8\x8f\xe2\x83\xa3", true},        // a keycap
        {"\xe2\x9d\xa4", false},                    // heart drawn as text by default
        {"A", false},
        {"globe", false},
        {"", false},
        {"\xe2\x98\x95\xe2\x98\x95", false}, // two
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unicode::isOneEmoji(u(c.text)), c.emoji) << c.text;
}

// Every length around the four-unit blocks, with one unit past ASCII at every place.
TEST(Unicode, AsciiAtEveryPlace)
{
    for (qsizetype size = 0; size <= 9; ++size) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(Unicode::isAscii(QString(size, u'\x7f')));
        for (qsizetype at = 0; at < size; ++at)
            for (const char16_t unit : {u'\x80', u'\u00e9', u'\u0100', u'\xd83d'}) {
                QString text(size, u'a');
                text[at] = QChar(unit);
                EXPECT_FALSE(Unicode::isAscii(text)) << at << ' ' << int(unit);
            }
    }
}

TEST(Unicode, NormalisationAndOrder)
{
    EXPECT_EQ(Unicode::nfc(u("cafe\xcc\x81")), u("caf\xc3\xa9"));
    EXPECT_TRUE(Unicode::canonicallyEqual(u("cafe\xcc\x81"), u("caf\xc3\xa9")));
    EXPECT_FALSE(Unicode::canonicallyEqual(u("Cafe"), u("cafe")));
    EXPECT_LT(Unicode::compareCodePoints(u(""), u("a")), 0);
    EXPECT_LT(Unicode::compareCodePoints(u("a"), u("ab")), 0);
    // U+FFFF is below U+1F600 as a code point, though not as a UTF-16 unit.
    EXPECT_LT(Unicode::compareCodePoints(u("\xef\xbf\xbf"), u("\xf0\x9f\x98\x80")), 0);
    EXPECT_EQ(Unicode::compareCodePoints(u("x"), u("x")), 0);
}

TEST(Unicode, CaseClassesTrimAndDistance)
{
    EXPECT_EQ(Unicode::toLower(u("\xc3\x89T\xc3\x89")), u("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(Unicode::toUpper(u("stra\xc3\x9f"
                                 "e")),
              u("STRASSE"));
    EXPECT_TRUE(Unicode::isAlphabetic(U'\u00e9'));
    EXPECT_FALSE(Unicode::isAlphabetic(U'5'));
    EXPECT_TRUE(Unicode::hasNumericType(U'\u0663')); // Arabic-Indic three
    EXPECT_TRUE(Unicode::hasNumericType(U'\u00bd')); // vulgar fraction one half
    EXPECT_FALSE(Unicode::hasNumericType(U'x'));
    EXPECT_EQ(Unicode::trimmed(u("\t\xc2\xa0 a b \xe3\x80\x80")), u("a b"));
    EXPECT_EQ(Unicode::trimmed(u("\na\n")), u("\na\n")) << "line breaks stay";
    EXPECT_EQ(Unicode::trimmedOfSpacesAndTabs(u(" \t a b\t ")), u("a b"));
    EXPECT_EQ(Unicode::trimmedOfSpacesAndTabs(u("\xc2\xa0"
                                                "a\n")),
              u("\xc2\xa0"
                "a\n"))
        << "other separators and line breaks stay";
    EXPECT_EQ(Unicode::trimmedOfSpacesAndTabs(u(" \t ")), QString());
    EXPECT_EQ(Unicode::levenshtein(u("camra"), u("camera")), 1);
    EXPECT_EQ(Unicode::levenshtein(u(""), u("abc")), 3);
    EXPECT_EQ(Unicode::levenshtein(u("cafe\xcc\x81"), u("cafe")), 1) << "one cluster, not two units";
}

} // namespace
} // namespace merrowby
