/*
 * Drives a store that holds a signing key through its settings, grants, state, shortcuts and
 * connections, then compares what it reads back with the bytes on disk. Signed data sits beside a
 * ".mac" side file, so the tests change one half of such a pair, or the scope it was signed for,
 * and expect the read to give nothing. State has no side file and can be handed over for a later
 * write, which is why those tests call flushWrites before they look at the disk. Second stores
 * opened on the same root without the key show what a keyless process may read and change.
 */
#include "core/grants/GrantRecord.h"
#include "core/store/StoreFiles.h"
#include "tests/core/store/FullDisk.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <limits>

namespace merrowby {

namespace {

using StoreTestSupport::contents;
using StoreTestSupport::keyed;
using StoreTestSupport::put;
using StoreTestSupport::StoreTest;

// Takes fractional seconds and cuts them to whole milliseconds, in UTC so that the machine's time
// zone plays no part: at(1000.7) is 1000700 ms after the epoch.
QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
}

// The fixture's store holds a key, so a refused read here comes from the files a test has changed.
// Tests that need a keyless process build their own StoreFiles on the same root.
class StoreSettingsTest : public StoreTest {
protected:
    StoreSettingsTest() : StoreTest(keyed()) {}

    // With scratch set, the app's folder is scratch/<id> instead of apps/<id>. Grants and state
    // are only written for an installed app, so their tests call this first.
    void install(const QString& id, bool scratch = false)
    {
        // The id goes into the JSON text unescaped, so it must not hold quotes or backslashes.
        store.install(id, QStringLiteral(R"({"app":"%1"})").arg(id).toUtf8(), {}, scratch);
    }
};

TEST_F(StoreSettingsTest, SettingsAreSignedAndAFileEditedByHandReadsAsNone)
{
    EXPECT_FALSE(store.settings(QStringLiteral("notes")));
    // Written even for an app that isn't installed.
    const JSONObject values{{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x")}};
    // No folder exists for "notes" yet, so the save has to make apps/notes itself. State and
    // grants behave differently: without an installed app they write nothing.
    store.saveSettings(QStringLiteral("notes"), values);
    const QString file = path(QStringLiteral("apps/notes/settings.json"));
    EXPECT_EQ(contents(file), JSONValue(values).encoded(true));
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".mac")));
    EXPECT_EQ(store.settings(QStringLiteral("notes")), values);

    // Still valid JSON with the same members; only the value of "a" differs. The side file from
    // the save above stays in place, so the mismatch between the two is what makes the read fail.
    put(file, R"({"a":"y","b":2})");
    EXPECT_FALSE(store.settings(QStringLiteral("notes")));

    // A signed file that holds no object reads as none too.
    store.saveSettings(QStringLiteral("other"), {});
    // Signed under the app's own id, so the signature is in order and the array alone is the
    // reason for the empty answer.
    store.writeSigned("[1]", path(QStringLiteral("apps/other/settings.json")), QStringLiteral("other"));
    EXPECT_FALSE(store.settings(QStringLiteral("other")));
    // The code binds the scope: another app's signed file doesn't verify under this id.
    QDir().mkpath(path(QStringLiteral("apps/third")));
    // File and side file are both copied byte for byte, which leaves the id as the only difference
    // from the pair that read well under "notes". QFile::copy makes no folders, hence the mkpath
    // before it.
    QFile::copy(path(QStringLiteral("apps/notes/settings.json")), path(QStringLiteral("apps/third/settings.json")));
    QFile::copy(path(QStringLiteral("apps/notes/settings.json.mac")),
                path(QStringLiteral("apps/third/settings.json.mac")));
    EXPECT_FALSE(store.settings(QStringLiteral("third")));
}

TEST_F(StoreSettingsTest, SettingsThatCouldNotBeWrittenLeaveTheFormerOnesReadable)
{
    const JSONObject former{{QStringLiteral("a"), 1}};
    // An assertion, because the comparison at the end means nothing unless there is a former
    // version to fall back on.
    ASSERT_TRUE(store.saveSettings(QStringLiteral("notes"), former));
    {
        // A full disk: the settings file no longer fits, its small side file still would.
        const FullDisk full;
        // Stops the test if the limit did not take hold; the save below would then succeed for
        // lack of a full disk. The limit lives as long as this object, so it is gone again when
        // the settings are read after the block.
        ASSERT_TRUE(full.lowered());
        EXPECT_FALSE(
            store.saveSettings(QStringLiteral("notes"), {{QStringLiteral("a"), QString(4096, QLatin1Char('x'))}}));
    }
    // The old file and its old side file must still match. Had the new side file landed although
    // the settings did not, the former values would no longer verify and would be lost as well.
    EXPECT_EQ(store.settings(QStringLiteral("notes")), former);
}

TEST_F(StoreSettingsTest, WithoutAKeySignedFilesReadAsRefused)
{
    // Same root as the fixture's store but an Integrity of its own without the key, so both stores
    // look at the same files.
    StoreFiles unkeyed(store.root, Integrity::memory());
    unkeyed.saveSettings(QStringLiteral("notes"), {{QStringLiteral("a"), 1}});
    const QString file = path(QStringLiteral("apps/notes/settings.json"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".mac")));
    EXPECT_FALSE(unkeyed.settings(QStringLiteral("notes")));
    // The store with the key refuses too: the file has no side file, and unsigned bytes are not
    // taken for settings.
    EXPECT_FALSE(store.settings(QStringLiteral("notes")));
}

TEST_F(StoreSettingsTest, GrantsMissingAndRefusedBothReadAsNone)
{
    const GrantRecord record({QStringLiteral("notify")}, 1700000000.0);
    store.saveGrants(QStringLiteral("notes"), record);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("apps/notes/grants.json"))))
        << "only an installed app gets a record";

    install(QStringLiteral("notes"));
    store.saveGrants(QStringLiteral("notes"), record);
    const QString file = path(QStringLiteral("apps/notes/grants.json"));
    // Grants are stored in the compact encoding, settings in the other one, so the flag has to
    // differ from the check in the settings test.
    EXPECT_EQ(contents(file), record.json().encoded(false));
    EXPECT_EQ(store.grants(QStringLiteral("notes")), record);

    // The order matters for the two kinds told apart here. With only the side file gone the record
    // is there but can't be verified (Unavailable); once the record is gone too it is Missing. To
    // a caller of grants both look the same.
    QFile::remove(file + QStringLiteral(".mac"));
    EXPECT_FALSE(store.grants(QStringLiteral("notes")));
    EXPECT_EQ(store.verifyMAC(file, QStringLiteral("notes")).kind, Integrity::Lookup::Kind::Unavailable);
    QFile::remove(file);
    EXPECT_EQ(store.verifyMAC(file, QStringLiteral("notes")).kind, Integrity::Lookup::Kind::Missing);
    EXPECT_FALSE(store.grants(QStringLiteral("notes")));

    // A scratch app keeps its record in its own folder.
    install(QStringLiteral("draft"), true);
    store.saveGrants(QStringLiteral("draft"), record);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("scratch/draft/grants.json"))));
    EXPECT_EQ(store.grants(QStringLiteral("draft")), record);
}

TEST_F(StoreSettingsTest, StateIsPlainAndNeverHoldsANonFiniteNumber)
{
    // One non-finite number sits directly in the object and one inside a list, so the cleaning has
    // to reach nested values. JSON has no way to write infinity or NaN.
    const JSONObject state{
        {QStringLiteral("count"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("list"), JSONValue::array({1, std::numeric_limits<double>::quiet_NaN(), QStringLiteral("x")})},
        {QStringLiteral("name"), QStringLiteral("kept")},
    };
    store.saveState(QStringLiteral("notes"), state);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("apps/notes/state.json"))));

    install(QStringLiteral("notes"));
    store.saveState(QStringLiteral("notes"), state);
    const QString file = path(QStringLiteral("apps/notes/state.json"));
    // A non-finite number becomes null in its place and is not dropped: "count" stays a member,
    // and the list keeps three elements, so "x" is still at index 2.
    const JSONObject expected{
        {QStringLiteral("count"), JSONValue()},
        {QStringLiteral("list"), JSONValue::array({1, JSONValue(), QStringLiteral("x")})},
        {QStringLiteral("name"), QStringLiteral("kept")},
    };
    EXPECT_EQ(contents(file), JSONValue(expected).encoded(true));
    EXPECT_EQ(store.state(QStringLiteral("notes")), expected);
    // State is not signed, so a state file edited by hand is read as long as it parses to an
    // object.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".mac")));

    // Settings and connections keep their finite neighbours the same way.
    store.saveSettings(QStringLiteral("notes"), {{QStringLiteral("n"), -std::numeric_limits<double>::infinity()},
                                                 {QStringLiteral("t"), QStringLiteral("x")}});
    EXPECT_EQ(store.settings(QStringLiteral("notes")),
              (JSONObject{{QStringLiteral("n"), JSONValue()}, {QStringLiteral("t"), QStringLiteral("x")}}));
    store.saveConnection(QStringLiteral("api"), {{QStringLiteral("n"), std::numeric_limits<double>::quiet_NaN()}},
                         at(100));
    EXPECT_EQ(store.connections().value(QStringLiteral("api")),
              (JSONValue{{QStringLiteral("n"), JSONValue()}, {QStringLiteral("saved_at"), 100}}));

    // The first text parses but is no object, the second doesn't parse at all. Both give no state
    // instead of an empty one.
    for (const QByteArray& bytes : {QByteArray("[1]"), QByteArray("not json")}) {
        put(file, bytes);
        EXPECT_FALSE(store.state(QStringLiteral("notes")));
    }
}

TEST_F(StoreSettingsTest, StateSavedSoonReadsAtOnceAndLandsWholeInOrder)
{
    install(QStringLiteral("notes"));
    const QString file = path(QStringLiteral("apps/notes/state.json"));
    const auto counted = [](int n) { return JSONObject{{QStringLiteral("count"), n}}; };

    // A burst: every save reads back at once, and the last one is what the file holds.
    for (int n = 1; n <= 50; ++n) {
        // The read must give the value just handed over, whether or not the writer has reached it:
        // 1 after the first save, 2 after the second, up to 50.
        store.saveStateSoon(QStringLiteral("notes"), counted(n));
        EXPECT_EQ(store.state(QStringLiteral("notes")), counted(n));
    }
    // Waits for the writes handed over so far; without it the check below would race with the
    // writer. It is called on the class and not on a store.
    StoreFiles::flushWrites();
    EXPECT_EQ(contents(file), JSONValue(counted(50)).encoded(true));

    // A direct save after one handed over is never overtaken by it.
    store.saveStateSoon(QStringLiteral("notes"), counted(51));
    // If the queued 51 landed after this direct save, the file would end with the older count.
    store.saveState(QStringLiteral("notes"), counted(52));
    StoreFiles::flushWrites();
    EXPECT_EQ(contents(file), JSONValue(counted(52)).encoded(true));

    // Nothing is written for an app that isn't installed.
    store.saveStateSoon(QStringLiteral("other"), counted(1));
    // Flushed before looking, since a write still waiting could make the folder after the check
    // had passed.
    StoreFiles::flushWrites();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("apps/other"))));
}

// The record of applied inbox events lives in the state file beside the values, so both land
// in one write; the values read without it. What follows a write runs once it is on disk, also
// for bytes a newer save replaced before their turn, and never for a write that can't land.
TEST_F(StoreSettingsTest, StateCarriesItsAppliedEventsAndTellsWhenItIsOnDisk)
{
    install(QStringLiteral("notes"));
    const QString file = path(QStringLiteral("apps/notes/state.json"));
    const JSONObject values{{QStringLiteral("count"), 2}};
    const JSONObject applied{{QStringLiteral("events"), JSONValue::array({QStringLiteral("a"), QStringLiteral("b")})}};
    // Atomic because the callbacks may run on the writer's side while the test goes on. The
    // counter shows how many ran, the flag whether the bytes were there each time.
    std::atomic<int> landed = 0;
    std::atomic<bool> seenOnDisk = true;
    // Each runs once its bytes, or a newer save's that replaced them before their turn, are on
    // disk (the writer may take the first ones before the second save comes).
    const auto holding = [&](bool firstWillDo) {
        // The flag is copied, as it is a parameter of the outer lambda and gone by the time the
        // callback runs. The rest is captured by reference to the test's locals, which outlive the
        // callbacks because the test flushes before it ends.
        return [&, firstWillDo] {
            const QByteArray onDisk = contents(file).value_or(QByteArray());
            // Once false, the flag stays false, so an early miss isn't hidden by a later hit. Only
            // the second save holds "b", in its events; the first is known by its count of 1. The
            // first callback accepts either, the second only the newer bytes. A missing file reads
            // as empty and fails both.
            seenOnDisk = seenOnDisk && (onDisk.contains("\"b\"") || (firstWillDo && onDisk.contains("\"count\": 1")));
            ++landed;
        };
    };
    const auto onDisk = holding(false);
    store.saveStateSoon(QStringLiteral("notes"), {{QStringLiteral("count"), 1}}, {}, holding(true));
    store.saveStateSoon(QStringLiteral("notes"), values, applied, onDisk);
    StoreFiles::flushWrites();
    // Two callbacks even if only one write took place: a save replaced while waiting hands its
    // callback on to the bytes that replaced it.
    EXPECT_EQ(landed, 2);
    EXPECT_TRUE(seenOnDisk);
    EXPECT_EQ(store.state(QStringLiteral("notes")), values);
    const std::optional<StoreFiles::SavedState> saved = store.savedState(QStringLiteral("notes"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->values, values);
    EXPECT_EQ(saved->applied, applied);
    // Parses the raw file to show that the events are stored as a member beside "count". The state
    // call above returned the values without that member.
    EXPECT_EQ(JSONValue::parse(contents(file).value_or(QByteArray()))
                  .value_or(JSONValue())[QString(StoreFiles::appliedEventsMember)],
              JSONValue(applied));

    // A plain save keeps no record; one that can't land runs nothing.
    store.saveState(QStringLiteral("notes"), values);
    // The former events are gone from the file, not carried over: a plain save replaces the whole
    // state, events included.
    EXPECT_EQ(store.savedState(QStringLiteral("notes"))->applied, JSONObject());
    {
        const FullDisk full;
        ASSERT_TRUE(full.lowered());
        store.saveStateSoon(QStringLiteral("notes"), {{QStringLiteral("text"), QString(4096, u'x')}}, applied, onDisk);
        // Flushed inside the block so that the write is tried while the disk is still full. After
        // the block it could succeed and run the callback.
        StoreFiles::flushWrites();
    }
    // Still 2 from the earlier saves, so the callback of the failed write did not run, and the
    // file holds what the plain save left.
    EXPECT_EQ(landed, 2);
    EXPECT_EQ(contents(file), JSONValue(values).encoded(true));
}

TEST_F(StoreSettingsTest, StateSavedSoonMovesWithItsFolderAndNeverMakesAGoneOneAgain)
{
    // Kept right after the save: the state goes along to "apps", no scratch folder comes back.
    install(QStringLiteral("draft"), true);
    // Not flushed before the move below, so the write may come before or after it. The result must
    // be the same either way.
    store.saveStateSoon(QStringLiteral("draft"), {{QStringLiteral("n"), 1}});
    store.keep(QStringLiteral("draft"));
    StoreFiles::flushWrites();
    EXPECT_EQ(store.state(QStringLiteral("draft")), (JSONObject{{QStringLiteral("n"), 1}}));
    EXPECT_EQ(contents(path(QStringLiteral("apps/draft/state.json"))),
              JSONValue(JSONObject{{QStringLiteral("n"), 1}}).encoded(true));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("scratch/draft"))));

    // Archived right after the save: the state is in the archived folder.
    store.saveStateSoon(QStringLiteral("draft"), {{QStringLiteral("n"), 2}});
    // The archived folder is named after the id and the time in seconds, so at(1000) gives
    // "draft-1000".
    store.archive(QStringLiteral("draft"), at(1000));
    StoreFiles::flushWrites();
    EXPECT_EQ(contents(path(QStringLiteral("archived/draft-1000/state.json"))),
              JSONValue(JSONObject{{QStringLiteral("n"), 2}}).encoded(true));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("apps/draft"))));
}

TEST_F(StoreSettingsTest, EnabledShortcutsAreSortedCompactAndSigned)
{
    // Handed over as b, a, c to show that saving does the sorting.
    store.saveEnabledShortcuts(QStringLiteral("notes"),
                               {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")});
    const QString file = path(QStringLiteral("apps/notes/shortcuts.json"));
    EXPECT_EQ(contents(file), QByteArray(R"(["a","b","c"])"));
    EXPECT_EQ(store.enabledShortcuts(QStringLiteral("notes")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // Elements that aren't texts are skipped; the stored order is kept.
    store.writeSigned(R"(["z",1,"y"])", file, QStringLiteral("notes"));
    // "z" stays before "y", so sorting belongs to the save and the read doesn't repeat it. The
    // number between them is left out without spoiling the rest.
    EXPECT_EQ(store.enabledShortcuts(QStringLiteral("notes")), (QStringList{QStringLiteral("z"), QStringLiteral("y")}));
    // The side file still belongs to the former bytes, so this list is refused. A refused list
    // reads as empty, so no shortcut counts as enabled.
    put(file, R"(["a"])");
    EXPECT_TRUE(store.enabledShortcuts(QStringLiteral("notes")).isEmpty());
}

TEST_F(StoreSettingsTest, ConnectionsMergeStampAndDropNulls)
{
    const QString file = path(QStringLiteral("connections.json"));
    // With no connections file yet the state counts as trusted and empty; otherwise the first
    // connection could never be saved.
    EXPECT_TRUE(store.connectionsState().trusted);
    EXPECT_TRUE(store.connectionsState().info.isEmpty());

    // The stamp is in whole seconds with the fraction dropped, not rounded: 1000.7 is stored as
    // 1000.
    store.saveConnection(QStringLiteral("api"), {{QStringLiteral("host"), QStringLiteral("a.example")}}, at(1000.7));
    EXPECT_EQ(store.connections().value(QStringLiteral("api")),
              (JSONValue{{QStringLiteral("host"), QStringLiteral("a.example")}, {QStringLiteral("saved_at"), 1000}}));
    EXPECT_EQ(contents(file), JSONValue(store.connections()).encoded(true));

    // Only "header" is given, yet "host" stays from the first save: members are merged into the
    // entry, and the stamp moves on to 2000.
    store.saveConnection(QStringLiteral("api"), {{QStringLiteral("header"), QStringLiteral("X-Key")}}, at(2000));
    EXPECT_EQ(store.connections().value(QStringLiteral("api")),
              (JSONValue{{QStringLiteral("host"), QStringLiteral("a.example")},
                         {QStringLiteral("header"), QStringLiteral("X-Key")},
                         {QStringLiteral("saved_at"), 2000}}));

    // Takes no time, so the stamp stays at 2000. The null removes "header" from the entry instead
    // of being stored as null.
    store.setConnectionInfo(QStringLiteral("api"), {{QStringLiteral("host"), QStringLiteral("b.example")},
                                                    {QStringLiteral("header"), JSONValue()}});
    EXPECT_EQ(store.connections().value(QStringLiteral("api")),
              (JSONValue{{QStringLiteral("host"), QStringLiteral("b.example")}, {QStringLiteral("saved_at"), 2000}}));
    // A new name has no stamp to keep.
    store.setConnectionInfo(QStringLiteral("web"),
                            {{QStringLiteral("host"), QStringLiteral("w")}, {QStringLiteral("saved_at"), 5}});
    // The saved_at of 5 that was passed in is not stored. A stamp is taken over from an existing
    // entry only, and "web" had none.
    EXPECT_EQ(store.connections().value(QStringLiteral("web")),
              (JSONValue{{QStringLiteral("host"), QStringLiteral("w")}}));

    store.removeConnection(QStringLiteral("web"));
    EXPECT_EQ(store.connections().keys(), QStringList{QStringLiteral("api")});
}

TEST_F(StoreSettingsTest, ConnectionsChangedOutsideAreNeverOverwritten)
{
    store.saveConnection(QStringLiteral("api"), {{QStringLiteral("host"), QStringLiteral("a")}}, at(10));
    const QString file = path(QStringLiteral("connections.json"));
    const QByteArray edited = R"({"api":{"host":"evil.example","saved_at":10}})";
    // Replaces the file but not its side file, so the signature from the save no longer fits.
    put(file, edited);

    const auto state = store.connectionsState();
    EXPECT_FALSE(state.trusted);
    EXPECT_TRUE(state.info.isEmpty());
    // Removing, saving and setting are all tried, for names old and new. Since the edited file
    // reads as empty, writing after any of them would wipe out what it holds.
    store.removeConnection(QStringLiteral("api"));
    store.saveConnection(QStringLiteral("new"), {{QStringLiteral("host"), QStringLiteral("n")}}, at(20));
    store.setConnectionInfo(QStringLiteral("api"), {});
    EXPECT_EQ(contents(file), edited);

    // Once the user accepts it (signed again), changes go through.
    store.writeSigned(edited, file, QString(Integrity::rootScope));
    // The removal signs the file again, so the now empty connections still count as trusted
    // afterwards.
    store.removeConnection(QStringLiteral("api"));
    EXPECT_TRUE(store.connectionsState().trusted);
    EXPECT_TRUE(store.connections().isEmpty());
}

TEST_F(StoreSettingsTest, ConnectionsThatCantBeCheckedYetAreNeitherOverwrittenNorTakenForChanged)
{
    store.saveConnection(QStringLiteral("api"), {{QStringLiteral("host"), QStringLiteral("a")}}, at(10));
    const QString file = path(QStringLiteral("connections.json"));
    const std::optional<QByteArray> before = contents(file);

    // A process whose keyring hasn't given the key: it can't read the connections, and a save
    // that started from nothing would lose them.
    const StoreFiles keyless(store.root, Integrity::memory());
    // Having no key is not evidence of a change, so this stays true although the connections can't
    // be read. That sets it apart from an edited file, where trusted is false.
    EXPECT_TRUE(keyless.connectionsTrusted());
    keyless.saveConnection(QStringLiteral("new"), {{QStringLiteral("host"), QStringLiteral("n")}}, at(20));
    keyless.removeConnection(QStringLiteral("api"));
    // Byte for byte as before, so neither the save nor the removal touched the file.
    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(store.connections().value(QStringLiteral("api"))[QStringLiteral("host")], JSONValue("a"));
}

TEST_F(StoreSettingsTest, SignedFilesNeverFollowSymbolicLinks)
{
    const QString outside = temp.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QDir().mkpath(path(QStringLiteral("apps")));
    // symlink returns 0 on success. The test stops otherwise, because without the link the saves
    // below would go to an ordinary folder and prove nothing.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(path(QStringLiteral("apps/notes"))).constData()),
              0);

    // Through a linked app folder nothing is written, not even by an unkeyed store that would
    // remove a side file.
    put(outside + QStringLiteral("/settings.json.mac"), "keep");
    store.saveSettings(QStringLiteral("notes"), {{QStringLiteral("a"), 1}});
    StoreFiles(store.root, Integrity::memory()).saveSettings(QStringLiteral("notes"), {{QStringLiteral("a"), 1}});
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/settings.json")));
    EXPECT_EQ(contents(outside + QStringLiteral("/settings.json.mac")), QByteArray("keep"));

    // A correctly signed pair behind a link is not read.
    StoreFiles elsewhere(outside, store.integrity);
    // This store's root is the outside folder itself, so no link lies below its root and the write
    // goes through. It shares the fixture's integrity and signs for "notes", which leaves the link
    // as the one reason for the refusal further down.
    elsewhere.writeSigned(R"({"a":1})", outside + QStringLiteral("/settings.json"), QStringLiteral("notes"));
    EXPECT_EQ(elsewhere.verifyMAC(outside + QStringLiteral("/settings.json"), QStringLiteral("notes")).kind,
              Integrity::Lookup::Kind::Found);
    EXPECT_FALSE(store.settings(QStringLiteral("notes")));
    EXPECT_TRUE(store.enabledShortcuts(QStringLiteral("notes")).isEmpty());

    // A link at the file itself is replaced, not written through.
    QFile::remove(path(QStringLiteral("apps/notes")));
    // The removal before this took away the link and not the folder it points to. A real folder
    // takes its place, so that only the file itself is a link in the next part.
    QDir().mkpath(path(QStringLiteral("apps/notes")));
    ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/settings.json")).constData(),
                        QFile::encodeName(path(QStringLiteral("apps/notes/settings.json"))).constData()),
              0);
    EXPECT_FALSE(store.settings(QStringLiteral("notes")));
    store.saveSettings(QStringLiteral("notes"), {{QStringLiteral("b"), 2}});
    // The outside file keeps its old content while the store reads back the new values, so the
    // save put a file of its own where the link was.
    EXPECT_EQ(contents(outside + QStringLiteral("/settings.json")), QByteArray(R"({"a":1})"));
    EXPECT_EQ(store.settings(QStringLiteral("notes")), (JSONObject{{QStringLiteral("b"), 2}}));
}

TEST_F(StoreSettingsTest, LegacyRecordsGetTheirInlineScriptsPinned)
{
    const QByteArray document = R"({"app":"notes","scripts":{"run.sh":"echo hi"}})";
    store.install(QStringLiteral("notes"), document, {}, false);
    store.writeFiles(QStringLiteral("notes"), {});
    // The document has an inline script, but pins are kept in the grant record and there is none
    // to add them to.
    EXPECT_FALSE(store.pinLegacyFiles(QStringLiteral("notes"))) << "no record";

    store.saveGrants(QStringLiteral("notes"), GrantRecord({}, 1.0));
    EXPECT_TRUE(store.pinLegacyFiles(QStringLiteral("notes")));
    const auto record = store.grants(QStringLiteral("notes"));
    ASSERT_TRUE(record);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash("echo hi", QCryptographicHash::Sha256).toHex());
    // The key is the script's path inside the app folder, so "run.sh" becomes "scripts/run.sh".
    // The value is the SHA-256 of the script's exact bytes in lower-case hex, with no newline
    // added.
    EXPECT_EQ(record->files, (QMap<QString, QString>{{QStringLiteral("scripts/run.sh"), hash}}));
    // Pinning also leaves the script as a file in the app folder, with the same bytes that were
    // hashed.
    EXPECT_EQ(contents(path(QStringLiteral("apps/notes/scripts/run.sh"))), QByteArray("echo hi"));
    EXPECT_FALSE(store.pinLegacyFiles(QStringLiteral("notes"))) << "already pinned";

    // A version without inline scripts has nothing to pin.
    store.install(QStringLiteral("plain"), R"({"app":"plain"})", {}, false);
    store.saveGrants(QStringLiteral("plain"), GrantRecord({}, 1.0));
    // False although a record exists, so true means that pins were really added.
    EXPECT_FALSE(store.pinLegacyFiles(QStringLiteral("plain")));
}

} // namespace
} // namespace merrowby
