#include "core/base/WordIndex.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Every word is found at its place and nothing else is: not a prefix, a longer word, another case,
// a word of a length the list lacks or the empty word of a list without one.
TEST(WordIndex, FindsEachWordAtItsPlaceAndNothingElse)
{
    const QStringList words{"text", "stat", "row", "column", "progress", "tabs", "text", "gauge", "\u00e9tat", "t"};
    const WordIndex index(words);
    for (qsizetype i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(words[i].toStdString());
        // A word listed twice keeps its first place.
        EXPECT_EQ(index.placeOf(words[i]), words.indexOf(words[i]));
    }
    for (const char* other : {"tex", "texts", "Text", "TEXT", "rows", "ro", "colum", "columns", "tab", "etat", "", "x",
                              "longer than every word here"})
        EXPECT_EQ(index.placeOf(QString::fromUtf8(other)), -1) << other;
    EXPECT_TRUE(index.contains(QStringView(u"gauge")));
    EXPECT_EQ(index.words(), words);

    const WordIndex withEmpty(QStringList{"", "a"});
    EXPECT_EQ(withEmpty.placeOf(QString()), 0);
    EXPECT_EQ(WordIndex().placeOf(QStringLiteral("a")), -1);
    EXPECT_EQ(WordIndex().placeOf(QString()), -1);
}

} // namespace
} // namespace merrowby
