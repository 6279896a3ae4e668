#include "core/validate/CheckWords_p.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

TEST(CheckWordsTest, Closest)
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(CheckWords::closest(QString::fromUtf8(c.word), c.allowed), c.expected);
    }
}

TEST(CheckWordsTest, ClosestCountsUserPerceivedCharactersAndLowersFully)
{
    // A decomposed é is one character: one edit away from e.
    EXPECT_EQ(CheckWords::closest(QStringLiteral("cafe"), {QString::fromUtf8("cafe\u0301")}),
              QString::fromUtf8("cafe\u0301"));
    EXPECT_EQ(CheckWords::closest(QString::fromUtf8("ÉCRAN"), {QString::fromUtf8("écran")}), std::nullopt);
    // A decomposed é is the same character as a composed one: no edit, so no suggestion.
    EXPECT_EQ(CheckWords::closest(QString::fromUtf8("cafe\u0301s"), {QString::fromUtf8("caf\u00e9s")}), std::nullopt);
    EXPECT_EQ(CheckWords::closest(QString::fromUtf8("CAFE\u0301"), {QString::fromUtf8("caf\u00e9s")}),
              QString::fromUtf8("caf\u00e9s"));
    EXPECT_EQ(CheckWords::closest(QString::fromUtf8("ÉCRN"), {QString::fromUtf8("écran")}), QString::fromUtf8("écran"));
    // Five characters in ten UTF-16 units: the limit is still two edits.
    const QString five = QString::fromUtf8("👍👍👍👍👍");
    EXPECT_EQ(CheckWords::closest(five, {QString::fromUtf8("👍👍")}), std::nullopt);
    EXPECT_EQ(CheckWords::closest(five, {QString::fromUtf8("👍👍👍")}), QString::fromUtf8("👍👍👍"));
}

TEST(CheckWordsTest, DidYouMean)
{
    EXPECT_EQ(CheckWords::didYouMean(QStringLiteral("camra"), {"notify", "camera"}),
              QStringLiteral(" Did you mean 'camera'?"));
    EXPECT_EQ(CheckWords::didYouMean(QStringLiteral("zzzzzz"), {"notify", "camera"}), QString());
    EXPECT_EQ(CheckWords::didYouMean(QStringLiteral("Camera"), {"camera"}), QString());
}

TEST(CheckWordsTest, QuotedList)
{
    EXPECT_EQ(CheckWords::quotedList({}), QString());
    EXPECT_EQ(CheckWords::quotedList({"one"}), QStringLiteral("'one'"));
    EXPECT_EQ(CheckWords::quotedList({"b", "a", "c"}), QStringLiteral("'b', 'a', 'c'"));
}

TEST(CheckWordsTest, DescribeShowsValuesAsMessagesDo)
{
    const QString accented = QStringLiteral("e\u0301"); // one character in two units
    struct Case {
        JSONValue value;
        QString shown;
    };
    const Case cases[] = {
        {JSONValue("five"), QStringLiteral("'five'")},
        {JSONValue(""), QStringLiteral("''")},
        {JSONValue(QString(40, u'a')), "'" + QString(40, u'a') + "'"},
        {JSONValue(QString(41, u'a')), "'" + QString(40, u'a') + QStringLiteral("…'")},
        // Cut by user-perceived characters, never inside one.
        {JSONValue(accented.repeated(40)), "'" + accented.repeated(40) + "'"},
        {JSONValue(accented.repeated(41)), "'" + accented.repeated(40) + QStringLiteral("…'")},
        {JSONValue::array({1, 2}), QStringLiteral("an array")},
        {JSONValue(JSONObject()), QStringLiteral("an object")},
        {JSONValue(true), QStringLiteral("true")},
        {JSONValue(false), QStringLiteral("false")},
        {JSONValue(5), QStringLiteral("5")},
        {JSONValue(2.5), QStringLiteral("2.5")},
        {JSONValue(1e12), QStringLiteral("1000000000000")},
        {JSONValue(), QStringLiteral("null")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.shown));
        EXPECT_EQ(CheckWords::describe(c.value), c.shown);
    }
}

TEST(CheckWordsTest, Slugs)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"google-calendar", true}, {"a1", true},   {"a", true}, {"a-b-c", true}, {"-a", false},  {"a-", false},
        {"a--b", false},           {"Abc", false}, {"", false}, {"-", false},    {"a_b", false}, {"a b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckWords::isSlug(QString::fromUtf8(c.text)), c.valid);
    }
}

TEST(CheckWordsTest, JoinPath)
{
    EXPECT_EQ(CheckWords::joinPath(QString(), QStringLiteral("actions")), QStringLiteral("actions"));
    EXPECT_EQ(CheckWords::joinPath(QStringLiteral("actions"), QStringLiteral("save")), QStringLiteral("actions.save"));
    EXPECT_EQ(CheckWords::joinPath(QStringLiteral("actions.save.steps[2]"), QStringLiteral("notify")),
              QStringLiteral("actions.save.steps[2].notify"));
}

// A member path is the same text joined late as joined at once, through any number of levels.
TEST(CheckWordsTest, MemberPathJoinsAsJoinPath)
{
    const QString top;
    const QString step = QStringLiteral("actions.save.steps[2]");
    const CheckWords::MemberPath whole(step);
    const CheckWords::MemberPath set(step, u"set");
    const CheckWords::MemberPath key(set, u"count");
    EXPECT_EQ(whole.text(), step);
    EXPECT_EQ(set.text(), QStringLiteral("actions.save.steps[2].set"));
    EXPECT_EQ(QString(key), QStringLiteral("actions.save.steps[2].set.count"));
    EXPECT_EQ(CheckWords::MemberPath(top, u"actions").text(), QStringLiteral("actions"));
    // Elements, of a whole path and of a joined one, as indexed gives them.
    EXPECT_EQ(CheckWords::MemberPath::element(step, 0).text(), CheckWords::indexed(step, 0));
    EXPECT_EQ(CheckWords::MemberPath::element(key, 3).text(), QStringLiteral("actions.save.steps[2].set.count[3]"));
}

// Each key finds what JSONObject::find finds, also when a stored key is another spelling whose
// canonical form is the ASCII key asked for (U+212A KELVIN SIGN composes to "K").
TEST(CheckWordsTest, FindEachFindsWhatFindFinds)
{
    const QStringView keys[] = {u"size", u"tone", u"Kind", u"label"};
    const JSONObject plain{{QStringLiteral("text"), "a"}, {QStringLiteral("size"), "m"}, {QStringLiteral("label"), 1}};
    const JSONObject spelled{{QStringLiteral("text"), "a"}, {QStringLiteral("\u212Aind"), 2}};
    for (const JSONObject& object : {plain, spelled, JSONObject()}) {
        const auto found = CheckWords::findEach(object, keys);
        for (std::size_t k = 0; k < found.size(); ++k)
            EXPECT_EQ(found[k], object.find(keys[k].toString())) << keys[k].toString().toStdString();
    }
    EXPECT_NE(CheckWords::findEach(spelled, keys)[2], nullptr);
}

// Exactly as QStringList::contains: whole words, case and composition as written.
TEST(CheckWordsTest, ListedMatchesWholeWordsExactly)
{
    const QStringList words{QStringLiteral("text"), QStringLiteral("size"), QStringLiteral(""),
                            QStringLiteral("caf\u00e9")};
    struct Case {
        const char* word;
        bool listed;
    };
    const Case cases[] =
        {
            {"text", true},  {"size", true},          {"", true},     {"caf\xc3\xa9", true},
            {"tone", false}, {"Text", false},         {"tex", false}, {"texts", false},
            {"sizf", false}, {"cafe\xcc\x81", false}, // decomposed: another spelling, not the listed word
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const QString word = QString::fromUtf8(c.word);
        EXPECT_EQ(CheckWords::listed(words, word), c.listed);
        EXPECT_EQ(CheckWords::listed(words, word), words.contains(word));
    }
    EXPECT_FALSE(CheckWords::listed(QStringList(), QString()));
}

} // namespace
} // namespace merrowby
