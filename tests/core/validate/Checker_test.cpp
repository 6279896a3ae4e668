#include "core/validate/Checker.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

TEST(CheckerTest, Closest)
{
    struct Case {
        const char* word;
        QStringList allowed;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        // Case-only and exact matches get no suggestion.
        {"Camera", {"camera"}, std::nullopt},
        {"camera", {"camera", "camerb"}, std::nullopt},
        {"camra", {"camera"}, QStringLiteral("camera")},
        {"notfy", {"notify", "note"}, QStringLiteral("notify")},
        {"notfy", {"note", "notify"}, QStringLiteral("notify")},
        // Ties go to the first listed.
        {"cat", {"bat", "hat"}, QStringLiteral("bat")},
        {"cat", {"hat", "bat"}, QStringLiteral("hat")},
        // The suggestion comes back as listed, not lower-cased.
        {"camra", {"CAMERA"}, QStringLiteral("CAMERA")},
        // Up to 5 characters: 1 or 2 edits.
        {"abcde", {"abxye"}, QStringLiteral("abxye")},
        {"abcde", {"axyze"}, std::nullopt},
        // 6 to 8 characters: 2 edits; 9 to 11: 3.
        {"abcdef", {"abcdxy"}, QStringLiteral("abcdxy")},
        {"abcdef", {"abcxyz"}, std::nullopt},
        {"abcdefgh", {"abcdexyz"}, std::nullopt},
        {"abcdefghi", {"abcdefxyz"}, QStringLiteral("abcdefxyz")},
        {"abcdefghi", {"abcdewxyz"}, std::nullopt},
        // An empty word: the first shortest allowed word, when it is 1 or 2 characters long.
        {"", {"abc", "ab", "xy"}, QStringLiteral("ab")},
        {"", {"abc"}, std::nullopt},
        {"", {""}, std::nullopt},
        {"anything", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Checker::closest(QString::fromUtf8(c.word), c.allowed), c.expected) << c.word;
}

TEST(CheckerTest, ClosestCountsUserPerceivedCharactersAndLowersFully)
{
    // A decomposed é is one character: one edit away from e.
    EXPECT_EQ(Checker::closest(QStringLiteral("cafe"), {QString::fromUtf8("cafe\u0301")}),
              QString::fromUtf8("cafe\u0301"));
    EXPECT_EQ(Checker::closest(QString::fromUtf8("ÉCRAN"), {QString::fromUtf8("écran")}),
              std::nullopt);
    // A decomposed é is the same character as a composed one: no edit, so no suggestion.
    EXPECT_EQ(Checker::closest(QString::fromUtf8("cafe\u0301s"), {QString::fromUtf8("caf\u00e9s")}),
              std::nullopt);
    EXPECT_EQ(Checker::closest(QString::fromUtf8("CAFE\u0301"), {QString::fromUtf8("caf\u00e9s")}),
              QString::fromUtf8("caf\u00e9s"));
    EXPECT_EQ(Checker::closest(QString::fromUtf8("ÉCRN"), {QString::fromUtf8("écran")}),
              QString::fromUtf8("écran"));
    // Five characters in ten UTF-16 units: the limit is still two edits.
    const QString five = QString::fromUtf8("👍👍👍👍👍");
    EXPECT_EQ(Checker::closest(five, {QString::fromUtf8("👍👍")}), std::nullopt);
    EXPECT_EQ(Checker::closest(five, {QString::fromUtf8("👍👍👍")}), QString::fromUtf8("👍👍👍"));
}

TEST(CheckerTest, DidYouMean)
{
    EXPECT_EQ(Checker::didYouMean(QStringLiteral("camra"), {"notify", "camera"}),
              QStringLiteral(" Did you mean 'camera'?"));
    EXPECT_EQ(Checker::didYouMean(QStringLiteral("zzzzzz"), {"notify", "camera"}), QString());
    EXPECT_EQ(Checker::didYouMean(QStringLiteral("Camera"), {"camera"}), QString());
}

TEST(CheckerTest, QuotedList)
{
    EXPECT_EQ(Checker::quotedList({}), QString());
    EXPECT_EQ(Checker::quotedList({"one"}), QStringLiteral("'one'"));
    EXPECT_EQ(Checker::quotedList({"b", "a", "c"}), QStringLiteral("'b', 'a', 'c'"));
}

} // namespace
} // namespace merrowby
