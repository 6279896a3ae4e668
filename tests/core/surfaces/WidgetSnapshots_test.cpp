/*
 * Checks widget snapshots all the way from the app document they are made of to the files they are
 * read back from. The helpers makeOf and sample turn JSON text into records, and the tests without
 * a fixture look at those records, their fingerprints and their links in memory alone. The tests
 * on WidgetFilesTest write, read and index records in a folder under a temporary XDG_DATA_HOME.
 * That variable belongs to the whole process, so the fixture saves it before each test and puts it
 * back after. The id water, which sample gives by default, is also the name of the water.json that
 * the file tests replace by hand.
 */
#include "core/network/Secrets.h"
#include "core/platform/Platforms.h"
#include "core/surfaces/WidgetSnapshots.h"
#include "tests/core/TestJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace merrowby {

namespace {

using TestJson::json;
using namespace WidgetSnapshots;

// The fraction is above one half, so FillsTheRecord can tell rounding down (1767225600) from
// rounding to the nearest second (1767225601).
const QDateTime at = QDateTime::fromSecsSinceEpoch(1767225600).addMSecs(750); // 2026-01-01, plus a fraction

// Returns the optional as it is, because several cases expect make to refuse the document.
std::optional<WidgetSnapshot> makeOf(const char* document)
{
    return make(json(document), {}, {}, {}, {}, Platforms::current(), at);
}

// Uses lstat, so a symbolic link would report its own mode rather than its target's. The mask
// drops the file type bits: a regular file's 0100600 becomes 0600. A failed call is reported and
// leaves the zeroed struct, which gives 0.
unsigned modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

// Replaces the whole file, and the bytes are flushed when the QFile is destroyed on return, so the
// next read sees them. It creates no folder: the parent must exist, or the open fails.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Sets the id on the finished record and not in the document, so a test can hand write an id such
// as "../evil" without make judging it first. The state passed in, 3, differs from the declared
// default 0, which shows where the value in the roots comes from.
WidgetSnapshot sample(const QString& app = QStringLiteral("water"))
{
    std::optional<WidgetSnapshot> made =
        make(json(R"({"app": "water", "name": "Water", "style": {"accent": "#2255aa"},
                      "state": {"glasses": {"type": "number", "default": 0}},
                      "cards": [{"id": "main", "layout": [{"text": "$glasses glasses"}],
                                 "footer": [{"button": "Drink", "action": "drink"}],
                                 "style": {"poster": "blue"}}],
                      "actions": {"drink": {"steps": []}}})"),
             JSONObject{{QStringLiteral("glasses"), 3}}, {}, {}, {{QStringLiteral("drink"), QStringLiteral("why")}},
             Platforms::current(), at);
    // A function that returns a value can't use ASSERT, so a failed make is reported here and an
    // empty record goes back.
    EXPECT_TRUE(made);
    WidgetSnapshot snapshot = made.value_or(WidgetSnapshot{});
    snapshot.app = app;
    return snapshot;
}

// A group folder under a temporary XDG_DATA_HOME, as the program and the widget host find it.
class WidgetFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
        // m_had records the difference for TearDown.
        m_saved = qgetenv("XDG_DATA_HOME");
        m_had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
        // Asked for after the variable has changed, because the path is built from it; earlier,
        // the tests would work in the user's own data folder. This yields only a path: nothing
        // exists there until a test writes.
        m_folder = folder(Secrets::widgetGroup).value_or(QString());
        ASSERT_FALSE(m_folder.isEmpty());
    }
    void TearDown() override
    {
        if (m_had)
            qputenv("XDG_DATA_HOME", m_saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // Deletes its whole tree when the fixture is destroyed. GoogleTest builds a new fixture for
    // each test, so no files carry over.
    QTemporaryDir m_home;
    QByteArray m_saved;
    bool m_had = false;
    QString m_folder;
};

// The card that the floating view names wins, even over an earlier one without params. Failing
// that, the first card with no params member is taken. In the second case no card is "z", "a" is
// passed over because even empty params count, and "b" gives "B". The third case shows that a card
// needs no id to be chosen.
TEST(WidgetSnapshotsMake, ChoosesTheCard)
{
    struct Case {
        const char* label;
        const char* document;
        const char* layoutText; // the first layout element's "text"; null: no snapshot
    };
    const Case cases[] = {
        {"the floating view's card", R"({"app": "abc", "views": {"floating": {"card": "b"}},
            "cards": [{"id": "a", "layout": [{"text": "A"}]}, {"id": "b", "layout": [{"text": "B"}]}]})",
         "B"},
        {"a wanted id no card has: the first without params", R"({"app": "abc", "views": {"floating": {"card": "z"}},
            "cards": [{"id": "a", "params": {}, "layout": [{"text": "A"}]}, {"id": "b", "layout": [{"text": "B"}]}]})",
         "B"},
        {"no view: the first card without params", R"({"app": "abc",
            "cards": [{"id": "a", "params": {"x": {}}, "layout": [{"text": "A"}]}, {"layout": [{"text": "C"}]}]})",
         "C"},
        {"every card takes params", R"({"app": "abc", "cards": [{"id": "a", "params": {}, "layout": []}]})", nullptr},
        {"a card without a layout", R"({"app": "abc", "cards": [{"id": "a"}]})", nullptr},
        {"no cards", R"({"app": "abc", "cards": []})", nullptr},
        {"cards that aren't a list", R"({"app": "abc", "cards": {"id": "a", "layout": []}})", nullptr},
        {"an app that isn't a text", R"({"app": 7, "cards": [{"id": "a", "layout": [{"text": "A"}]}]})", nullptr},
        {"a card that isn't an object", R"({"app": "abc", "cards": [3]})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<WidgetSnapshot> snapshot = makeOf(c.document);
        if (!c.layoutText) {
            EXPECT_FALSE(snapshot);
            continue;
        }
        ASSERT_TRUE(snapshot);
        // Checked with ASSERT because the next line dereferences the pointer, which is null for a
        // layout that isn't a list.
        ASSERT_TRUE(snapshot->layout.arrayValue());
        EXPECT_EQ(snapshot->layout.arrayValue()->front()["text"].stringValue(), QString::fromUtf8(c.layoutText));
    }
}

TEST(WidgetSnapshotsMake, FillsTheRecord)
{
    const WidgetSnapshot snapshot = sample();
    EXPECT_EQ(snapshot.app, u"water");
    EXPECT_EQ(snapshot.name, u"Water");
    EXPECT_EQ(snapshot.layout, json(R"([{"text": "$glasses glasses"}])"));
    EXPECT_EQ(snapshot.footer, json(R"([{"button": "Drink", "action": "drink"}])"));
    EXPECT_EQ(snapshot.cardStyle, json(R"({"poster": "blue"})"));
    EXPECT_EQ(snapshot.style, json(R"({"accent": "#2255aa"})"));
    // Bindings stay as text; the roots carry the values they read later.
    EXPECT_EQ(snapshot.roots.value(QStringLiteral("glasses")), JSONValue(3));
    // The document declares neither settings nor meta, yet both roots are there.
    EXPECT_TRUE(snapshot.roots.contains(QStringLiteral("settings")));
    EXPECT_TRUE(snapshot.roots.contains(QStringLiteral("meta")));
    EXPECT_EQ(snapshot.unavailable.value(QStringLiteral("drink")), u"why");
    EXPECT_EQ(snapshot.written, 1767225600.0); // rounded down

    // Without a text name the id names it, and absent members stay absent.
    const std::optional<WidgetSnapshot> bare = makeOf(R"({"app": "abc", "name": 5, "cards": [{"layout": 1}]})");
    // A layout only has to be present: the number 1 will do here, while ChoosesTheCard has a card
    // without one refused.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, u"abc");
    EXPECT_FALSE(bare->footer);
    EXPECT_FALSE(bare->style);
    EXPECT_FALSE(bare->cardStyle);

    // Null members are absent too, as the file reads them back: the record made is the one read.
    const std::optional<WidgetSnapshot> nulls =
        makeOf(R"({"app": "abc", "style": null, "cards": [{"layout": 1, "footer": null, "style": null}]})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->footer);
    EXPECT_FALSE(nulls->style);
    EXPECT_FALSE(nulls->cardStyle);
    EXPECT_EQ(WidgetSnapshot::fromJSON(nulls->toJSON()), nulls);
}

TEST(WidgetSnapshotsJSON, RoundTripsAndRefusesMissingOrMistypedKeys)
{
    const WidgetSnapshot snapshot = sample();
    EXPECT_EQ(WidgetSnapshot::fromJSON(snapshot.toJSON()), snapshot);

    // Copies the object out, since the value that toJSON returns is gone at the end of this
    // statement.
    const JSONObject whole = *snapshot.toJSON().objectValue();
    // The six required keys of the loop below plus footer, style and cardStyle, all of which the
    // sample fills.
    EXPECT_EQ(whole.keys().size(), 9);
    for (const char* key : {"app", "name", "layout", "roots", "unavailable", "written"}) {
        SCOPED_TRACE(key);
        JSONObject without = whole;
        without.remove(QString::fromLatin1(key));
        EXPECT_FALSE(WidgetSnapshot::fromJSON(without));
    }
    struct Mistyped {
        const char* key;
        JSONValue value;
    };
    // A null is refused for a required key, and digits in a text are not converted to a number.
    // The key unavailable comes twice: once as no object at all, once as an object whose value
    // isn't a text.
    const Mistyped mistyped[] = {{"app", 3},           {"name", JSONValue()},     {"roots", JSONValue::array({})},
                                 {"unavailable", "x"}, {"written", "1767225600"}, {"unavailable", json(R"({"a": 1})")}};
    for (const Mistyped& m : mistyped) {
        SCOPED_TRACE(m.key);
        JSONObject changed = whole;
        changed.insert(QString::fromLatin1(m.key), m.value);
        EXPECT_FALSE(WidgetSnapshot::fromJSON(changed));
    }
    // An optional member that is null reads back as absent.
    JSONObject nulls = whole;
    nulls.insert(QStringLiteral("footer"), JSONValue());
    nulls.insert(QStringLiteral("cardStyle"), JSONValue());
    const std::optional<WidgetSnapshot> read = WidgetSnapshot::fromJSON(nulls);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->footer);
    EXPECT_FALSE(read->cardStyle);
    // The style was left alone, so the nulls removed only their own members.
    EXPECT_TRUE(read->style);
}

// A footer counts as much as the layout. A progress of 0.5 alone stands still, but with a "from"
// beside it the card ticks. The pipes until and ago are matched as whole names, with or without a
// space after the bar, so "agony" doesn't count, nor do the same words in plain text.
TEST(WidgetSnapshotsTicks, TellsCardsThatShowChangingTime)
{
    struct Case {
        const char* layout;
        const char* footer; // null: none
        bool ticks;
    };
    const Case cases[] = {
        {R"([{"text": "It is {$now | time}"}])", nullptr, true},
        {R"([{"text": "plain"}])", R"([{"text": "$now"}])", true},
        {R"([{"timer": {"to": "$end"}}])", nullptr, true},
        {R"([{"progress": 0.5, "from": "$start"}])", nullptr, true},
        {R"([{"progress": 0.5}])", nullptr, false},
        {R"([{"text": "{$due |until}"}])", nullptr, true},
        {R"([{"text": "{$at | ago}"}])", nullptr, true},
        {R"([{"text": "{$at | agony}"}])", nullptr, false},
        {R"([{"text": "until ago"}])", nullptr, false},
        // Keys are not searched.
        {R"([{"note": {"timer_x": 1}, "$now": "x"}])", nullptr, false},
        {R"([{"text": "$glasses"}])", R"([{"button": "Go"}])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // Only layout and footer are filled, so the answer can't rest on any other member.
        WidgetSnapshot snapshot;
        snapshot.layout = json(c.layout);
        if (c.footer)
            snapshot.footer = json(c.footer);
        EXPECT_EQ(ticks(snapshot), c.ticks);
    }
}

TEST(WidgetSnapshotsFingerprint, IgnoresTheTimeWrittenAndMetaTheCardDoesNotShow)
{
    WidgetSnapshot a = sample();
    WidgetSnapshot b = a;
    b.written += 3600;
    JSONObject meta{{QStringLiteral("feed"), json(R"({"status": "ok"})")}};
    // The sample's card reads $glasses and not $meta, so a different meta root must not change its
    // fingerprint.
    b.roots.insert(QStringLiteral("meta"), meta);
    EXPECT_EQ(fingerprint(a), fingerprint(b));

    // A card that reads $meta sees the change.
    a.footer = json(R"([{"text": "$meta.feed.status"}])");
    // Both records get the same footer, which leaves the meta root as the difference that counts;
    // the later time was shown above to be ignored.
    b.footer = a.footer;
    EXPECT_NE(fingerprint(a), fingerprint(b));

    // A state value the card shows changes it; member order doesn't.
    WidgetSnapshot c = sample();
    c.roots.insert(QStringLiteral("glasses"), 4);
    EXPECT_NE(fingerprint(sample()), fingerprint(c));
    const WidgetSnapshot original = sample();
    WidgetSnapshot d = original;
    d.roots = JSONObject();
    // Walks the roots backwards, so d holds the same members inserted in the opposite order.
    for (auto it = original.roots.members().rbegin(); it != original.roots.members().rend(); ++it)
        d.roots.insert(it->key, it->value);
    EXPECT_EQ(fingerprint(original), fingerprint(d));
}

TEST(WidgetSnapshotsLink, FormsAndReadsTheCardLink)
{
    EXPECT_EQ(link(QStringLiteral("water")), QUrl(QStringLiteral("merrowby://card/water")));
    EXPECT_EQ(app(QUrl(QStringLiteral("merrowby://card/water"))), u"water");
    // The id is the last part of the path, so a part before it is passed over.
    EXPECT_EQ(app(QUrl(QStringLiteral("merrowby://card/x/water"))), u"water");
    // The host must be exactly "card", and the id must have the form of an app id: "Water" fails
    // for its capital, "ab" for its length.
    for (const char* url : {"other://card/water", "merrowby://cards/water", "merrowby://card/Water",
                            "merrowby://card/..", "merrowby://card/", "merrowby://card/ab", "https://card/water"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(app(QUrl(QString::fromLatin1(url))));
    }
    // From the link's text, the scheme and the host are compared as written, without folding case.
    EXPECT_EQ(app(QStringLiteral("merrowby://card/water")), u"water");
    for (const char* text :
         {"MERROWBY://card/water", "Merrowby://card/water", "merrowby://CARD/water", "merrowby://Card/water",
          "merrowby://card/Water", "merrowby://evil@card/water", "merrowby://card:80/water", "merrowby:card/water"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(app(QString::fromLatin1(text)));
    }
}

TEST_F(WidgetFilesTest, WritesAndReadsForTheOwnerOnly)
{
    EXPECT_EQ(m_folder, m_home.path() + QStringLiteral("/Merrowby/group/widgets"));
    // The other group gets no widget folder.
    EXPECT_FALSE(folder(Secrets::appGroup));

    const WidgetSnapshot snapshot = sample();
    Result<bool> written = write(snapshot, m_folder);
    ASSERT_TRUE(written) << written.error().toStdString();
    // The result carries two answers: whether the call succeeded, and whether a file was written.
    // An oversized snapshot succeeds with false.
    EXPECT_TRUE(*written);
    EXPECT_EQ(read(QStringLiteral("water"), m_folder), snapshot);

    EXPECT_EQ(modeOf(m_home.path() + QStringLiteral("/Merrowby/group")), 0700u);
    EXPECT_EQ(modeOf(m_folder), 0700u);
    EXPECT_EQ(modeOf(m_folder + QStringLiteral("/water.json")), 0600u);

    // A group folder made wider by someone else is tightened at the next write.
    ASSERT_EQ(::chmod(QFile::encodeName(m_home.path() + QStringLiteral("/Merrowby/group")).constData(), 0755), 0);
    // The record is the same as before, so the folder's mode is put right even when the content
    // hasn't changed.
    ASSERT_TRUE(write(snapshot, m_folder));
    EXPECT_EQ(modeOf(m_home.path() + QStringLiteral("/Merrowby/group")), 0700u);
}

TEST_F(WidgetFilesTest, BuildsNoPathFromAnIdThatIsNotAnAppID)
{
    // A file planted outside the folder, where a climbing id would lead.
    ASSERT_TRUE(QDir().mkpath(m_folder));
    // This sits one level above the widgets folder, just where "../evil" with ".json" added would
    // lead from m_folder.
    put(m_home.path() + QStringLiteral("/Merrowby/group/evil.json"), sample().toJSON().encoded());
    // Each id breaks the form in its own way: path separators and dots, capitals, too few letters,
    // a hyphen at either end, an underscore, or nothing at all.
    for (const char* id : {"../evil", "..", "a/b", "AB-c", "ab", "-abc", "abc-", "x_x", ""}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(read(QString::fromLatin1(id), m_folder));
        EXPECT_FALSE(write(sample(QString::fromLatin1(id)), m_folder));
    }
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/../evil.json.json")));
}

TEST_F(WidgetFilesTest, ReadsNothingFromATornHostileOrLinkedFile)
{
    // Creates the folder that put needs and gives the cases a file to replace.
    ASSERT_TRUE(write(sample(), m_folder));
    const QByteArray whole = sample().toJSON().encoded();
    const QString file = m_folder + QStringLiteral("/water.json");
    struct Case {
        const char* label;
        QByteArray bytes;
    };
    // The oversized case is valid JSON, since leading spaces mean nothing, so its length is what
    // counts against it. The nested case has balanced brackets, and a parser that recursed without
    // a limit would go 4000 levels deep.
    const Case cases[] = {
        {"torn in half", whole.left(whole.size() / 2)},
        {"empty", QByteArray()},
        {"not an object", "[1, 2]"},
        {"oversized", QByteArray(maxBytes + 1, ' ') + whole},
        {"nested past the reader's depth", QByteArray(4000, '[') + QByteArray(4000, ']')},
        {"a required key mistyped", R"({"app": "water", "name": "W", "layout": [], "roots": [], "unavailable": {},
            "written": 0})"},
        // Its buttons and its link would reach the other app.
        {"another app's snapshot under this one's name", R"({"app": "bank", "name": "Water", "layout": [],
            "roots": {}, "unavailable": {}, "written": 0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put(file, c.bytes);
        EXPECT_FALSE(read(QStringLiteral("water"), m_folder));
    }
    // A link in the snapshot's place is not followed.
    const QString elsewhere = m_home.path() + QStringLiteral("/elsewhere.json");
    // The target is a whole, valid snapshot for this very id, so the refusal below comes from the
    // link and not from the content.
    put(elsewhere, whole);
    // QFile::link doesn't replace an existing file, so the name has to be free first.
    QFile::remove(file);
    ASSERT_TRUE(QFile::link(elsewhere, file));
    EXPECT_FALSE(read(QStringLiteral("water"), m_folder));
}

TEST_F(WidgetFilesTest, AnOversizedSnapshotRemovesTheOldFile)
{
    ASSERT_TRUE(write(sample(), m_folder));
    WidgetSnapshot big = sample();
    // This value alone has maxBytes characters, so the encoded record is sure to exceed the limit.
    big.roots.insert(QStringLiteral("glasses"), QString(maxBytes, u'x'));
    Result<bool> written = write(big, m_folder);
    ASSERT_TRUE(written);
    // Not an error: the call succeeds and says that no file was written. The earlier snapshot goes
    // as well, so a reader finds nothing rather than an outdated state.
    EXPECT_FALSE(*written);
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/water.json")));

    // Exactly maxBytes is still written.
    WidgetSnapshot edge = sample();
    // Measures the record with an empty text first, so the key and the quotes are already counted.
    // Each x then adds one byte: if the empty form took 500 bytes, room would be maxBytes - 500.
    edge.roots.insert(QStringLiteral("glasses"), QString());
    const qsizetype room = maxBytes - edge.toJSON().encoded().size();
    edge.roots.insert(QStringLiteral("glasses"), QString(room, u'x'));
    ASSERT_EQ(edge.toJSON().encoded().size(), maxBytes);
    written = write(edge, m_folder);
    ASSERT_TRUE(written);
    EXPECT_TRUE(*written);
    EXPECT_EQ(read(QStringLiteral("water"), m_folder), edge);
}

TEST_F(WidgetFilesTest, TheIndexListsInOrderAndPrunesTheRest)
{
    // A missing folder reads as an empty index, not as a failure.
    EXPECT_TRUE(index(m_folder).empty()); // no folder yet
    for (const char* id : {"water", "steps", "gone"})
        ASSERT_TRUE(write(sample(QString::fromLatin1(id)), m_folder));
    put(m_folder + QStringLiteral("/stray.txt"), "x");
    // Leaves out "gone", whose file must then disappear together with the stray one. The empty
    // name and the second "steps" come back as given: the index neither fills in names nor merges
    // duplicates.
    const std::vector<Entry> entries{{QStringLiteral("steps"), QStringLiteral("Steps")},
                                     {QStringLiteral("water"), QStringLiteral("")},
                                     {QStringLiteral("steps"), QStringLiteral("Again")}};
    ASSERT_TRUE(writeIndex(entries, m_folder));
    EXPECT_EQ(index(m_folder), entries);
    EXPECT_EQ(modeOf(m_folder + QStringLiteral("/index.json")), 0600u);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show
    // up.
    QStringList left = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, QStringList({"index.json", "steps.json", "water.json"}));

    // One bad entry is enough to empty the whole index, whether its name is missing or its id is a
    // number.
    for (const char* bytes :
         {"", "{", R"({"id": "a", "name": "b"})", R"([{"id": "a"}])", R"([{"id": 1, "name": "b"}])"}) {
        SCOPED_TRACE(bytes);
        put(m_folder + QStringLiteral("/index.json"), bytes);
        EXPECT_TRUE(index(m_folder).empty());
    }
}

// A writer in another process replaces the snapshot over and over while this one reads it: every
// read is one whole snapshot or the other, never a part.
TEST_F(WidgetFilesTest, AReaderNeverSeesAHalfWrittenSnapshot)
{
    WidgetSnapshot small = sample();
    WidgetSnapshot large = sample();
    // Long enough that a write in place could be caught halfway, yet it must stay within maxBytes,
    // or write would remove the file and the reader would find none.
    large.roots.insert(QStringLiteral("glasses"), QString(100000, u'x'));
    // Written before the fork, so the reader's first pass already finds a file.
    ASSERT_TRUE(write(small, m_folder));

    constexpr int rounds = 400;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child leaves through _exit on both paths. Returning would run the fixture's destructor
    // and delete the folder that the parent is still reading, and would carry on with the test run
    // in a second process.
    if (writer == 0) {
        for (int i = 0; i < rounds; ++i)
            if (!write(i % 2 ? small : large, m_folder))
                ::_exit(1);
        ::_exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    do {
        const std::optional<WidgetSnapshot> got = read(QStringLiteral("water"), m_folder);
        ASSERT_TRUE(got);
        ASSERT_TRUE(*got == small || *got == large);
        // With WNOHANG the call returns 0 while the writer runs, which keeps the loop reading. The
        // writer's id, or -1 on an error, ends it.
        ended = ::waitpid(writer, &status, WNOHANG);
    } while (ended == 0);
    // The exit code means something only after a normal exit, so that is asked first. It is also
    // how a failed write in the child reaches this process.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace merrowby
