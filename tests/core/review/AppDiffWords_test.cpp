/*
 * Pins the exact English and Markdown that AppDiff's wording helpers return, from quoting and list
 * joining up to whole phrases for sources, steps, new entries and card elements. Most tests are
 * tables of JSON text and expected words, with results turned into std::string so that a failure
 * prints readably. The small conventions checked first come back inside the longer phrases:
 * escaped underscores, quoted names, shortened labels and addresses cut to their host. The tests
 * share no state, so they can run in any order.
 */
#include "core/review/AppDiffWords.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace merrowby {

using TestJson::json;

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

// An empty list and a list holding one empty string both come out as "", so an expected "" below
// means no visible words rather than strictly no entries.
std::string texts(const QStringList& values)
{
    return values.join(QStringLiteral(" | ")).toStdString();
}

// ICU's own count of user-perceived characters, the oracle for the shortening.
qsizetype icuCharacters(const QString& value)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // The length is in UTF-16 units, not characters. The iterator goes on reading from u after
    // setText, so u has to live until the loop is done.
    const icu::UnicodeString u(reinterpret_cast<const UChar*>(value.utf16()), int32_t(value.size()));
    it->setText(u);
    qsizetype count = 0;
    // The iterator starts at boundary 0 and next() returns the end of each character, so three
    // characters give three steps. Empty text gives DONE at once and a count of 0.
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        ++count;
    return count;
}

TEST(AppDiffWords, TextConventions)
{
    // A backtick inside quoted text would end the code span early, so it becomes an apostrophe.
    // Outside code spans, escaped() puts a backslash before Markdown punctuation instead, while
    // "x", "." and "+" pass through.
    EXPECT_EQ(text(AppDiff::quoted(QStringLiteral("a`b"))), "`a'b`");
    EXPECT_EQ(text(AppDiff::escaped(QStringLiteral(R"(\`*_~[]<>#!x.+)"))), R"(\\\`\*\_\~\[\]\<\>\#\!x.+)");
    EXPECT_EQ(text(AppDiff::escaped({})), "");

    const QStringList six{"a", "b", "c", "d", "e", "f"};
    struct Case {
        qsizetype count;
        const char* spoken;
    };
    // Up to four items are named in full. From five on, the first three are named and the rest
    // counted, so five items end in "2 more" and "1 more" does not occur.
    for (const Case& c : {Case{0, ""}, Case{1, "a"}, Case{2, "a and b"}, Case{3, "a, b and c"},
                          Case{4, "a, b, c and d"}, Case{5, "a, b, c and 2 more"}, Case{6, "a, b, c and 3 more"}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(text(AppDiff::spokenList(six.mid(0, c.count))), c.spoken);
    }
    EXPECT_EQ(text(AppDiff::countWord(1, QStringLiteral("line"))), "1 line");
    EXPECT_EQ(text(AppDiff::countWord(0, QStringLiteral("line"))), "0 lines");

    struct Lines {
        const char* script;
        qsizetype lines;
    };
    // A line break ends a line and does not open another: "a\n" is one line and "\n" is one empty
    // line. Blank lines in the middle count, so "a\n\nb" is three, and "\r\n" is a single break.
    for (const Lines& c :
         {Lines{"", 0}, Lines{"a", 1}, Lines{"a\n", 1}, Lines{"a\n\nb", 3}, Lines{"\n", 1}, Lines{"a\r\nb\r\n", 2}}) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(AppDiff::scriptLines(QString::fromUtf8(c.script)).size(), c.lines);
    }
    EXPECT_EQ(text(AppDiff::singular(QStringLiteral("settings"))), "setting");
    EXPECT_EQ(text(AppDiff::singular(QStringLiteral("shortcuts"))), "shortcut");
    // "sync" has no plural ending to drop; its entries are spoken of as shortcuts.
    EXPECT_EQ(text(AppDiff::singular(QStringLiteral("sync"))), "shortcut");
}

TEST(AppDiffWords, ShorteningCountsWholeCharacters)
{
    // Each of these is one character as a reader sees it, and more than one UTF-16 unit.
    const QString clusters[] = {
        QStringLiteral("e\u0301"), QString::fromUtf8("👨‍👩‍👧"),
        QString::fromUtf8("🇫🇷"),   QStringLiteral("\u1100\u1161\u11A8"),
        QStringLiteral("\r\n"),    QStringLiteral("e\u0301\u0302\u0303\u0304\u0305\u0306\u0307\u0308")};
    for (const QString& cluster : clusters) {
        SCOPED_TRACE(text(cluster));
        QString sixty;
        for (int i = 0; i < 60; ++i)
            sixty += cluster;
        // Checks the premise first: repeated clusters must not merge with their neighbours. Sixty
        // flags, for example, are 120 regional indicators that have to pair up as 60 characters.
        ASSERT_EQ(icuCharacters(sixty), 60);
        EXPECT_EQ(AppDiff::shortened(sixty, 60), sixty);
        // The ellipsis comes on top of the limit: 61 clusters are cut to 60 and "…" is added,
        // which makes 61 characters again.
        const QString longer = AppDiff::shortened(sixty + cluster, 60);
        EXPECT_EQ(longer, sixty + QStringLiteral("\u2026"));
        EXPECT_EQ(icuCharacters(longer), 61);
    }
    EXPECT_EQ(text(AppDiff::shortened(QStringLiteral("abc"), 2)), "ab…");
}

TEST(AppDiffWords, Addresses)
{
    const QString sixtyOne(61, u'x');
    struct Case {
        QString address;
        std::string words;
    };
    // Only an address with a scheme and a literal host is reduced to that host. Templates,
    // settings references and text without a scheme stay whole, up to 60 characters. The host is
    // escaped as well, and a punycode name stays in its encoded form.
    const Case cases[] = {
        {QStringLiteral("https://api.example.com/v1?q=1"), "api.example.com"},
        {QStringLiteral("https://{{host}}/x"), "https://{{host}}/x"},
        {QStringLiteral("$settings.base/items"), "$settings.base/items"},
        {QStringLiteral("example.com/x"), "example.com/x"},
        {QStringLiteral("https://a_b.example/x"), R"(a\_b.example)"},
        {QStringLiteral("https://xn--80ak6aa92e.com/x"), "xn--80ak6aa92e.com"},
        {sixtyOne, std::string(60, 'x') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.address));
        EXPECT_EQ(text(AppDiff::hostOrText(c.address)), c.words);
    }
}

TEST(AppDiffWords, SourcesStepsAndShortcuts)
{
    EXPECT_EQ(texts(AppDiff::sourceWords(json(R"({"fetch":"https://api.example.com/x","every":300})"))),
              "fetches from api.example.com | every 300 s");
    // Numbers print with six significant digits at most, hence 1e+06. Known platforms get friendly
    // names, an unknown one is shown escaped, and the number 3 is skipped; in the next check, a
    // platform list without any text adds no phrase.
    EXPECT_EQ(texts(AppDiff::sourceWords(json(R"({"script":"a`b","cli":"jq .","inbox":"hooks","url":"{{u}}",
        "every":1000000,"platforms":["ios","macos","win_32",3]})"))),
              "runs script `a'b` | runs `jq .` | listens on inbox `hooks` | fetches from {{u}} | every 1e+06 s | "
              "on your iPhone, your computer and win\\_32");
    EXPECT_EQ(texts(AppDiff::sourceWords(json(R"({"every":0.5,"platforms":[1]})"))), "every 0.5 s");
    EXPECT_EQ(texts(AppDiff::sourceWords(json(R"(["fetch"])"))), "");

    struct Case {
        const char* steps;
        const char* words;
    };
    // Phrases keep the order of first appearance and each is listed once, so set, push and set
    // give a single "updates its state". Nested steps under then, else and do are followed.
    // Entries that are not objects or have no known kind are skipped, and a known kind with an
    // unusable value still shows, as "?" or a general phrase.
    const Case cases[] = {
        {R"([{"set":{"a":1}},{"push":{"b":2}},{"set":{"c":3}}])", "updates its state"},
        {R"([{"if":"$x","then":[{"fetch":"https://a.org/p"}],"else":[{"each":"$l","do":[{"notify":{}}]}]}])",
         "fetches from a.org | shows a notification"},
        {R"([{"each":"$l","steps":[{"toast":"x"}],"do":[{"notch":{}}]}])", "shows a notification"},
        {R"([{"send":{"messages":{"x":1}}},{"send":"all"},{"send":{}}])",
         "sends to `messages` | sends to your devices"},
        {R"([{"speak":"hi"},{"nothing":1},3,{"unknown":1,"zzz":2}])", "`speak`"},
        {R"([{"cli":["git","pull"]},{"cli":[1]},{"script":7},{"open":"https://x.org/a"},{"open":1},
            {"refresh":"feed"},{"refresh":{}},{"fetch":{"url":"https://b.org"}},{"fetch":3}])",
         "runs `git` | runs `?` | runs script `?` | opens x.org | opens a link | refreshes `feed` | "
         "refreshes `a source` | fetches from b.org | fetches from ?"},
        // The kind is the first key in code-point order that is a step kind.
        {R"([{"toast":"x","fetch":"https://c.org"}])", "fetches from c.org"},
        {R"({"set":{}})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(texts(AppDiff::stepWords(json(c.steps))), c.words);
    }

    // Under "actions" the object's keys name what runs, in sorted order, and the key bindings
    // themselves are not shown. Another name gives the general phrase whatever its value is.
    EXPECT_EQ(texts(AppDiff::shortcutWords(QStringLiteral("actions"), json(R"({"b":"k","a":"j"})"))),
              "a key that runs `a` | a key that runs `b`");
    EXPECT_EQ(texts(AppDiff::shortcutWords(QStringLiteral("actions"), json(R"(["a"])"))), "");
    EXPECT_EQ(texts(AppDiff::shortcutWords(QStringLiteral("open"), json("7"))), "a key that opens it");
}

TEST(AppDiffWords, NewEntries)
{
    struct Case {
        const char* section;
        const char* entry;
        const char* words;
    };
    // Source phrases are joined with commas, action phrases as a spoken list. An action may be a
    // bare array or an object with "steps". The "\n" inside the raw strings is a JSON escape, so
    // the parser makes the line breaks.
    const Case cases[] = {
        {"scripts", R"("echo a\necho b\n")", "2 lines"},
        {"scripts", R"("echo")", "1 line"},
        {"scripts", R"(5)", "0 lines"},
        {"sources", R"({"fetch":"https://a.org","every":60,"cli":"x"})", "runs `x`, fetches from a.org, every 60 s"},
        {"actions", R"({"steps":[{"set":{}},{"open":"https://a.org"}]})", "updates its state and opens a.org"},
        {"actions", R"([{"toast":"x"}])", "shows a notification"},
        {"shortcuts", R"({"x":"k"})", "a key that opens it"},
        {"settings", R"({"type":"toggle"})", "a toggle setting"},
        {"settings", R"({"type":"in_list"})", "a in\\_list setting"},
        {"settings", R"({"type":1})", ""},
        {"sync", R"({})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.entry);
        EXPECT_EQ(text(AppDiff::newEntryWords(QString::fromLatin1(c.section), QStringLiteral("name"), json(c.entry))),
                  c.words);
    }
}

TEST(AppDiffWords, CardElements)
{
    struct Case {
        QString effect;
        std::string words;
    };
    // Text that does not parse is shown as code and cut at 80 characters, not 60: the brace and 79
    // of the 90 x's remain, then the ellipsis.
    const QString notJSON = QStringLiteral("{") + QString(90, u'x');
    // The name comes from one member: "button" wins over "text", and "label" over "title"; without
    // any, it is "something". Addresses are spoken in a fixed order, and "open":5 adds nothing
    // because it is not text.
    const Case cases[] = {
        {R"({"action":"save","button":"Save","confirm":"Sure?"})", "“Save”, which runs `save` and asks before it runs"},
        {R"({"confirm":"x"})", "something, which asks before it runs"},
        {R"({"on":{"action":"go"},"label":"L","title":"T"})", "“L”, which runs `go`"},
        {R"({"args":{"n":1},"text":"[x]"})", "“\\[x\\]”, which passes values to an action"},
        {R"({"action":{"steps":[]},"args":1,"submit":"send"})",
         "something, which runs `an action` and runs `send` when submitted"},
        {R"({"url":"https://a.org/x","link":"mailto:x","href":"https://b.org","open":5,"preview":"https://c.org"})",
         "something, which opens a.org, opens mailto:x, opens b.org and opens c.org"},
        {R"({"on_change":"save","on_long_press":{"action":"more"},"title":"T"})",
         "“T”, which runs `save` on change and runs `more` on long press"},
        {R"({"image":"https://img.example/p.png","text":"https://t.example","button":"B"})",
         "“B”, which loads from img.example"},
        {QStringLiteral(R"({"button":")") + QString(61, u'b') + QStringLiteral(R"(","action":"a"})"),
         "“" + std::string(60, 'b') + "…”, which runs `a`"},
        {QStringLiteral("[1]"), "`[1]`"},
        {notJSON, "`{" + std::string(79, 'x') + "…`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.effect));
        EXPECT_EQ(text(AppDiff::effectWords(c.effect)), c.words);
    }
}

} // namespace
} // namespace merrowby
