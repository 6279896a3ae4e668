/*
 * Follows a relay event through the feed: its alert text is cleaned and shortened, the event
 * becomes an item, the item is put into a bounded list, and the list is saved as JSON and loaded
 * again. `received` builds a sample event and `numbered` passes one through InboxFeed::item, so
 * the list and file tests work on items made by the code under test. The file tests each write
 * inside their own temporary directory, and the tests share only constants, so they can run in any
 * order.
 */
#include "core/messaging/InboxFeed.h"
#include "core/text/Unicode.h"
#include "tests/core/TestJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(InboxFeed, AlertTextCleansSpaceAndControls)
{
    // `out` is none where nothing readable is left, which is different from an empty text.
    // Characters removed between words leave one space behind, so "a", a bell, "b", a NUL and "c"
    // give "a b c". QStringLiteral takes its length from the literal, so the NUL doesn't end the
    // input early.
    const struct {
        QString in;
        std::optional<QString> out;
    } cases[] = {
        {QStringLiteral("\t\n\r\n  done  "), QStringLiteral("done")},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("a\u0007b\u0000c"), QStringLiteral("a b c")},
        {QStringLiteral("one\u2028two\u00a0three"), QStringLiteral("one two three")},
        // A zero-width joiner is a format character: it stays.
        {QStringLiteral("a\u200db"), QStringLiteral("a\u200db")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(InboxFeed::alertText(c.in), c.out);
    }
}

TEST(InboxFeed, AlertTextCutsAtWholeCharacters)
{
    // The limit is 120 characters with the ellipsis included: 120 pass unchanged, while 121 become
    // 119 and the ellipsis.
    const QString exact(120, u'x');
    EXPECT_EQ(InboxFeed::alertText(exact), exact);
    const std::optional<QString> cut = InboxFeed::alertText(exact + u'y');
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, QString(119, u'x') + QChar(0x2026));

    // Letters with a combining accent and flags count one each and are never split.
    const QString accented = QStringLiteral("e\u0301");
    // One flag is two code points and four UTF-16 units, so 120 flags are 480 units in a QString.
    // A limit counted in units or code points would cut the uncut case below.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    for (const QString& unit : {accented, flag}) {
        SCOPED_TRACE(unit.toStdString());
        EXPECT_EQ(InboxFeed::alertText(unit.repeated(120)), unit.repeated(120));
        const std::optional<QString> long_ = InboxFeed::alertText(unit.repeated(130));
        ASSERT_TRUE(long_);
        EXPECT_EQ(*long_, unit.repeated(119) + QChar(0x2026));
        // 119 whole units and the ellipsis make 120, so the cut text fills the limit exactly.
        EXPECT_EQ(Unicode::graphemeCount(*long_), 120);
    }
}

// ---- the feed ----

using TestJson::json;

// The 250 milliseconds matter: the file test expects them to survive as .25, which a double holds
// exactly.
const QDateTime at = QDateTime::fromMSecsSinceEpoch(1772357400250, Qt::UTC);

// The event has an alert, no file and no replay mark, which is enough to give an item. App, inbox
// and sequence make up the item's id, here "tea/orders/7".
Relay::Event received(std::int64_t sequence = 7)
{
    Relay::Event event;
    event.appID = QStringLiteral("tea");
    event.inbox = QStringLiteral("orders");
    event.sequence = sequence;
    event.payload = "{}";
    event.from = QStringLiteral("Phone");
    event.alert = QStringLiteral("Tea is ready");
    return event;
}

// The result of InboxFeed::item is dereferenced unchecked, which holds only while `received` gives
// an event with an alert that is no replay. Each number gives its own id and a time that many
// seconds after `at`.
InboxFeed::Item numbered(int n)
{
    InboxFeed::Item item = *InboxFeed::item(received(n), std::nullopt, at.addSecs(n));
    return item;
}

TEST(InboxFeed, AnEventGivesAnItemOnlyWhenItHasAnAlertOrAFileAndIsNoReplay)
{
    const DeviceFiles::File photo{QStringLiteral("f1"), QStringLiteral("p.png"), QStringLiteral("image/png"), 5, {}};
    // `saved` is the path the file was stored under. None together with a file means the saving
    // failed, and the item is still made, with `fileFailed` set.
    const struct {
        const char* name;
        bool alert;
        bool file;
        std::optional<QString> saved;
        bool replay;
        bool made;
        bool fileFailed;
    } cases[] = {
        {"an alert and a saved file", true, true, QStringLiteral("/home/me/Received/p.png"), false, true, false},
        {"a file that wasn't saved", true, true, std::nullopt, false, true, true},
        {"a file alone", false, true, QStringLiteral("/r/p.png"), false, true, false},
        {"an alert alone", true, false, std::nullopt, false, true, false},
        {"neither", false, false, std::nullopt, false, false, false},
        {"a replay", true, true, QStringLiteral("/r/p.png"), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new event for each case, so an alert or file changed for one row can't leak into the
        // next.
        Relay::Event event = received();
        if (!c.alert)
            event.alert.reset();
        if (c.file)
            event.file = photo;
        event.replay = c.replay;
        const std::optional<InboxFeed::Item> item = InboxFeed::item(event, c.saved, at);
        ASSERT_EQ(item.has_value(), c.made);
        // The assertion above has ended the test on a mismatch, so an empty item here is an
        // expected one with nothing more to compare.
        if (!item)
            continue;
        EXPECT_EQ(item->id, "tea/orders/7");
        EXPECT_EQ(item->app, "tea");
        EXPECT_EQ(item->inbox, "orders");
        EXPECT_EQ(item->from, "Phone");
        EXPECT_EQ(item->alert, event.alert);
        // The path comes from the caller, while name and type come from the event. An item whose
        // file wasn't saved therefore has no path but still shows what was sent.
        EXPECT_EQ(item->file, c.saved);
        EXPECT_EQ(item->fileName, c.file ? std::optional<QString>("p.png") : std::nullopt);
        EXPECT_EQ(item->fileType, c.file ? std::optional<QString>("image/png") : std::nullopt);
        // Holds for the unsaved file too: the type decides, not whether there is a path.
        EXPECT_EQ(item->isImage(), c.file);
        EXPECT_EQ(item->fileFailed, c.fileFailed);
        EXPECT_EQ(item->at, at);
        EXPECT_FALSE(item->seen);
    }
}

TEST(InboxFeed, AddingPutsNewItemsFirstKeepsTwoHundredAndNeverTakesAnIdTwice)
{
    InboxFeed::Feed feed;
    for (int n = 1; n <= InboxFeed::kept; ++n)
        feed = InboxFeed::adding(numbered(n), feed);
    ASSERT_EQ(feed.size(), size_t(InboxFeed::kept));
    // 200 items were added in rising order, so the last one added stands first.
    EXPECT_EQ(feed.front().id, "tea/orders/200");
    EXPECT_EQ(feed.back().id, "tea/orders/1");

    // An id already there leaves the feed as it was: the old item keeps its seen mark.
    feed[5].seen = true;
    // Index 5 counts from the newest, so this is item 195. The copy keeps its id and differs in
    // the seen mark and the alert; if adding replaced by id, the comparison below would fail.
    InboxFeed::Item again = feed[5];
    again.seen = false;
    again.alert = QStringLiteral("changed");
    EXPECT_EQ(InboxFeed::adding(again, feed), feed);
    // One of the 200 was marked seen, which leaves 199.
    EXPECT_EQ(InboxFeed::unseen(feed), InboxFeed::kept - 1);

    // A new one goes in front and the oldest drops out.
    const InboxFeed::Feed grown = InboxFeed::adding(numbered(201), feed);
    // 201 goes in and 1 falls out, so the size stays at 200 and the oldest left is 2.
    ASSERT_EQ(grown.size(), size_t(InboxFeed::kept));
    EXPECT_EQ(grown.front().id, "tea/orders/201");
    EXPECT_EQ(grown.back().id, "tea/orders/2");
    EXPECT_EQ(InboxFeed::unseen({}), 0);
}

TEST(InboxFeed, TheFeedFileRoundTripsAndAnyFaultLoadsAsEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither folder exists yet, so the first load meets a missing file and must give an empty
    // feed rather than fail.
    const QString path = dir.filePath(QStringLiteral("deep/er/inbox.json"));
    EXPECT_TRUE(InboxFeed::load(path).empty());

    // One item with its optional members filled and one with few of them, so the round trip covers
    // present and absent values as well as the order.
    InboxFeed::Item full = numbered(2);
    full.file = QStringLiteral("/r/p.png");
    full.fileName = QStringLiteral("p.png");
    full.fileType = QStringLiteral("image/png");
    full.seen = true;
    InboxFeed::Item bare = numbered(1);
    bare.from.reset();
    const InboxFeed::Feed feed{full, bare};
    InboxFeed::save(feed, path); // the folders are made
    EXPECT_EQ(InboxFeed::load(path), feed);

    // Optional members that are none are left out; the time is seconds with its fraction.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const JSONValue written = *JSONValue::parse(file.readAll());
    file.close();
    // Index 1 is `bare`, which has no sender and no file, so those keys must be missing rather
    // than null. Its time is `at` plus one second: 1772357400.25 becomes 1772357401.25.
    EXPECT_EQ(written.arrayValue()->at(1),
              json(R"({"id": "tea/orders/1", "app": "tea", "inbox": "orders", "alert": "Tea is ready",
                       "fileFailed": false, "at": 1772357401.25, "seen": false})"));

    // Replaces the whole feed file with the given bytes and loads it. The file is closed first, so
    // that buffered bytes are written before the load reads them.
    const auto loaded = [&](const QByteArray& bytes) {
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        return InboxFeed::load(path);
    };
    // The smallest item that loads: alert, sender and file members may be missing.
    const QByteArray good = R"({"id": "a/b/1", "app": "a", "inbox": "b", "fileFailed": false, "at": 1, "seen": true})";
    EXPECT_EQ(loaded("[" + good + "]").size(), 1u);
    // A null optional member reads like a missing one.
    EXPECT_EQ(loaded(R"([{"id": "a/b/1", "app": "a", "inbox": "b", "alert": null, "fileFailed": false, "at": 1,
                          "seen": true}])")
                  .size(),
              1u);
    // Covers bytes that aren't JSON, a top level that isn't an array, a missing required member, a
    // time given as text and an optional member of the wrong type. No item is rescued from a
    // faulty file.
    for (const QByteArray& bad : {
             QByteArray("not json"),
             QByteArray(R"({"items": []})"),
             // One item without its seen mark spoils the whole file.
             "[" + good + R"(, {"id": "a/b/2", "app": "a", "inbox": "b", "fileFailed": false, "at": 2}])",
             QByteArray(R"([{"id": "a/b/1", "app": "a", "inbox": "b", "fileFailed": false, "at": "1", "seen": true}])"),
             QByteArray(R"([{"id": "a/b/1", "app": "a", "inbox": "b", "fileFailed": false, "at": 1, "seen": true,
                             "from": 7}])"),
         }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_TRUE(loaded(bad).empty());
    }
}

TEST(InboxFeed, ASaveThatCantWriteChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("inbox.json"));
    // The state that the failed saves below must leave alone.
    InboxFeed::save({numbered(1)}, path);
    // A path under the file makes no folder and writes nothing; a folder in the file's place
    // stays a folder.
    InboxFeed::save({numbered(2)}, path + QStringLiteral("/inner.json"));
    EXPECT_EQ(InboxFeed::load(path), InboxFeed::Feed{numbered(1)});
    const QString folder = dir.filePath(QStringLiteral("folder.json"));
    ASSERT_TRUE(QDir().mkpath(folder));
    InboxFeed::save({numbered(2)}, folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A folder can't be read as a feed file, so loading it gives an empty feed like other faults.
    EXPECT_TRUE(InboxFeed::load(folder).empty());
}

} // namespace
} // namespace merrowby
