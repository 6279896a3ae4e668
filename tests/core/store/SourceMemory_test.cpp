/*
 * Saves an app's runtime memory through the store and checks both the exact JSON in runtime.json
 * and the value read back. Saves are queued for a background writer, yet store.runtime sees them
 * at once, so tests that look at the disk flush first. A file that can't be decoded reads as the
 * empty memory and is replaced by the next save. Further tests follow the file itself: how it
 * trades places with a spare, how it moves into the archive, and that an app which isn't installed
 * gets none.
 */
#include "core/store/SourceMemory.h"
#include "core/store/StoreFiles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <unordered_set>

namespace merrowby {

namespace {

using StoreTestSupport::StoreTest;

// Each test starts with the app memo installed and without any runtime saved.
class SourceMemoryTest : public StoreTest {
protected:
    // The install has to come first, because a save for an app that isn't installed is dropped.
    void SetUp() override { store.install(id, R"({"app":"memo"})", {}, false); }

    QString file() const { return store.root + QStringLiteral("/apps/memo/runtime.json"); }
    // Saves go through the background writer; these wait for it so that the file is the truth.
    void putRuntime(const QByteArray& bytes) const
    {
        // A save still waiting in the queue could otherwise land after these bytes and replace
        // them.
        StoreFiles::flushWrites();
        store.write(bytes, file());
    }
    // A file that is missing or can't be opened gives empty bytes, which no expected JSON in these
    // tests equals.
    QByteArray stored() const
    {
        StoreFiles::flushWrites();
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    const QString id = QStringLiteral("memo");
};

// Fills every field, so a field lost in encoding, decoding or comparison shows up. The fraction
// .625 is exact in binary, which lets the time be compared with ==. The title stamp has an empty
// name, which must survive as an empty string.
SourceMemory fullMemory()
{
    SourceMemory memory;
    memory.meta.insert(QStringLiteral("last_run"), JSONValue(QStringLiteral("ok")));
    memory.watched.insert(QStringLiteral("feed"), JSONValue::array({1, "two", nullptr}));
    memory.etags.insert(QStringLiteral("feed"), QStringLiteral("W/\"abc\""));
    memory.timersCheckedAt = 1709618828.625;
    memory.alarmsCheckedAt = 1709618800;
    memory.synced =
        QMap<QString, SyncedState::Stamp>{{QStringLiteral("count"), {1709618828625, QStringLiteral("dev_abc234")}},
                                          {QStringLiteral("title"), {1, QString()}}};
    memory.unsent = QStringList{QStringLiteral("count")};
    memory.joined = true;
    return memory;
}

TEST_F(SourceMemoryTest, TheEmptyMemoryWritesThreeEmptyObjects)
{
    store.saveRuntime(id, SourceMemory());
    // The three maps are written even when empty; optional fields that are not set leave no key
    // behind.
    EXPECT_EQ(stored(), QByteArray(R"({"meta":{},"watched":{},"etags":{}})"));
    EXPECT_EQ(store.runtime(id), SourceMemory());
}

TEST_F(SourceMemoryTest, SavesAndReadsEveryField)
{
    const SourceMemory memory = fullMemory();
    store.saveRuntime(id, memory);
    // The bytes are compared whole, so the order of the keys is part of the format. Whole numbers
    // appear without a fraction or exponent, even the 13-digit stamp.
    EXPECT_EQ(stored(),
              QByteArray(R"({"meta":{"last_run":"ok"},"watched":{"feed":[1,"two",null]},)"
                         R"("etags":{"feed":"W/\"abc\""},"timersCheckedAt":1709618828.625,)"
                         R"("alarmsCheckedAt":1709618800,)"
                         R"("synced":{"count":{"at":1709618828625,"by":"dev_abc234"},"title":{"at":1,"by":""}},)"
                         R"("unsent":["count"],"joined":true})"));
    const SourceMemory back = store.runtime(id);
    EXPECT_EQ(back, memory);
    EXPECT_EQ(back.timersCheckedAt, 1709618828.625);
    // Equal memories must hash alike, or a hash set would hold both.
    EXPECT_EQ(back.hash(), memory.hash());
}

// Decoding is all or nothing: one wrong field discards the whole memory, including the fields that
// were fine.
TEST_F(SourceMemoryTest, DamagedFilesReadAsTheEmptyMemory)
{
    // The three maps are required and must be objects, and each etag must be text. Optional fields
    // may be missing, but one that is there must have its proper type: 1 is no boolean and true is
    // no number. A stamp needs both a numeric at and a text by.
    const QByteArray damaged[] = {
        "",
        "not json",
        R"(["meta"])",
        R"({"meta":{},"watched":{}})",
        R"({"meta":null,"watched":{},"etags":{}})",
        R"({"meta":[],"watched":{},"etags":{}})",
        R"({"meta":{},"watched":"x","etags":{}})",
        R"({"meta":{},"watched":{},"etags":{"feed":1}})",
        R"({"meta":{},"watched":{},"etags":{},"timersCheckedAt":"1"})",
        R"({"meta":{},"watched":{},"etags":{},"alarmsCheckedAt":true})",
        R"({"meta":{},"watched":{},"etags":{},"synced":{"k":{"at":5}}})",
        R"({"meta":{},"watched":{},"etags":{},"synced":{"k":{"at":"5","by":""}}})",
        R"({"meta":{},"watched":{},"etags":{},"synced":{"k":null}})",
        R"({"meta":{},"watched":{},"etags":{},"unsent":["a",1]})",
        R"({"meta":{},"watched":{},"etags":{},"joined":1})",
    };
    for (const QByteArray& bytes : damaged) {
        putRuntime(bytes);
        EXPECT_EQ(store.runtime(id), SourceMemory()) << bytes.toStdString();
        // decode reports the failure, while store.runtime hides it behind the empty memory.
        EXPECT_EQ(SourceMemory::decode(bytes), std::nullopt) << bytes.toStdString();
    }
    // The next save overwrites the damaged file.
    store.saveRuntime(id, fullMemory());
    EXPECT_EQ(store.runtime(id), fullMemory());
}

// For the optional fields null means the same as absent. Unknown keys are skipped, both at the top
// level and inside a stamp.
TEST_F(SourceMemoryTest, NullOptionalsAndUnknownKeysAreAllowed)
{
    putRuntime(R"({"meta":{"a":1},"watched":{},"etags":{},"timersCheckedAt":null,"synced":null,)"
               R"("unsent":null,"joined":null,"extra":[1],"synced_at":5})");
    SourceMemory expected;
    expected.meta.insert(QStringLiteral("a"), 1);
    EXPECT_EQ(store.runtime(id), expected);

    putRuntime(R"({"meta":{},"watched":{},"etags":{},"synced":{"k":{"at":7,"by":"x","extra":1}}})");
    // Copied out, because the memory returned by runtime is a temporary.
    const auto synced = store.runtime(id).synced;
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->value(QStringLiteral("k")), (SyncedState::Stamp{7, QStringLiteral("x")}));
}

// JSON has no way to write NaN or infinity. In free-form values null takes their place, so a list
// keeps its length and its order.
TEST_F(SourceMemoryTest, NonFiniteNumbersAreStoredAsNullWhereTheyStand)
{
    SourceMemory memory;
    memory.meta.insert(QStringLiteral("bad"), std::nan(""));
    memory.meta.insert(QStringLiteral("good"), 2);
    memory.watched.insert(QStringLiteral("list"), JSONValue::array({1, HUGE_VAL}));
    memory.timersCheckedAt = HUGE_VAL;
    // A stamp without a finite time is left out entirely, and the other stamps are kept.
    memory.synced = QMap<QString, SyncedState::Stamp>{{QStringLiteral("lost"), {std::nan(""), QString()}},
                                                      {QStringLiteral("kept"), {3, QString()}}};
    store.saveRuntime(id, memory);
    EXPECT_EQ(stored(), QByteArray(R"({"meta":{"bad":null,"good":2},"watched":{"list":[1,null]},"etags":{},)"
                                   R"("timersCheckedAt":null,"synced":{"kept":{"at":3,"by":""}}})"));
    // Fields are checked one by one because this memory does not come back equal: what was NaN or
    // infinite is now null or absent.
    const SourceMemory back = store.runtime(id);
    EXPECT_EQ(back.meta.value(QStringLiteral("good")), JSONValue(2));
    EXPECT_TRUE(back.meta.value(QStringLiteral("bad")).isNull());
    EXPECT_EQ(back.timersCheckedAt, std::nullopt);
    EXPECT_EQ(back.synced->keys(), QStringList{QStringLiteral("kept")});
}

TEST_F(SourceMemoryTest, SavesReadBackAtOnceAndTheLastLandsWhole)
{
    // A burst, as inbox events make it: each save reads back before the disk has it, and the
    // file ends with the last one.
    for (int n = 1; n <= 40; ++n) {
        SourceMemory memory;
        memory.meta.insert(QStringLiteral("events"), n);
        store.saveRuntime(id, memory);
        // No flush here on purpose: the value must come back even while its write is still
        // waiting.
        EXPECT_EQ(store.runtime(id), memory);
    }
    EXPECT_EQ(stored(), QByteArray(R"({"meta":{"events":40},"watched":{},"etags":{}})"));

    // Archived right after a save: the memory goes along, and no app folder comes back.
    store.saveRuntime(id, fullMemory());
    // The archive call follows the save directly, so the write may still be queued when the folder
    // moves.
    store.archive(id, QDateTime::fromSecsSinceEpoch(1000));
    // Gives a late write its chance to recreate apps/memo before the check below looks for it.
    StoreFiles::flushWrites();
    QFile archived(store.root + QStringLiteral("/archived/memo-1000/runtime.json"));
    ASSERT_TRUE(archived.open(QIODevice::ReadOnly));
    EXPECT_EQ(SourceMemory::decode(archived.readAll()), fullMemory());
    EXPECT_FALSE(QFileInfo::exists(store.root + QStringLiteral("/apps/memo")));
}

// The inode of a file, without following a link; 0 when there is none.
ino_t inodeOf(const QString& path)
{
    // The word struct is needed because a function named stat exists as well.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The inodes show the turns: after the first save the file is A; after the second the file is B
// and the spare A; after the third the file is A and the spare B.
TEST_F(SourceMemoryTest, RepeatedSavesSwapTheFileWithItsSpare)
{
    // The first save makes the file; later ones write the spare beside it and swap the two, so
    // the same two files take turns and none is made or deleted.
    const QString spare = store.root + QStringLiteral("/apps/memo/.runtime.json.spare");
    SourceMemory memory;
    memory.meta.insert(QStringLiteral("n"), 1);
    store.saveRuntime(id, memory);
    StoreFiles::flushWrites();
    const ino_t first = inodeOf(file());
    // 0 would mean there is no file, and the comparisons below would then prove nothing.
    ASSERT_NE(first, ino_t(0));
    EXPECT_FALSE(QFileInfo::exists(spare));
    memory.meta.insert(QStringLiteral("n"), 2);
    store.saveRuntime(id, memory);
    EXPECT_EQ(stored(), QByteArray(R"({"meta":{"n":2},"watched":{},"etags":{}})"));
    const ino_t second = inodeOf(file());
    EXPECT_NE(second, first);
    EXPECT_EQ(inodeOf(spare), first);
    memory.meta.insert(QStringLiteral("n"), 3);
    store.saveRuntime(id, memory);
    EXPECT_EQ(stored(), QByteArray(R"({"meta":{"n":3},"watched":{},"etags":{}})"));
    EXPECT_EQ(inodeOf(file()), first);
    EXPECT_EQ(inodeOf(spare), second);

    // A link planted as the spare is never written through: the save takes the plain way.
    const QString outside = temp.filePath(QStringLiteral("outside.txt"));
    StoreTestSupport::put(outside, "untouched");
    // The name must be free before a link can be made there.
    QFile::remove(spare);
    StoreTestSupport::link(outside, spare);
    memory.meta.insert(QStringLiteral("n"), 4);
    store.saveRuntime(id, memory);
    EXPECT_EQ(stored(), QByteArray(R"({"meta":{"n":4},"watched":{},"etags":{}})"));
    EXPECT_EQ(StoreTestSupport::contents(outside), QByteArray("untouched"));

    // A watched value saved at once is synced and renamed over the file, as every other file.
    memory.watched.insert(QStringLiteral("feed"), 1);
    store.saveRuntimeNow(id, memory);
    // Read without a flush, since saveRuntimeNow must have the file on disk when it returns.
    EXPECT_EQ(SourceMemory::decode(*StoreTestSupport::contents(file())), memory);
}

TEST_F(SourceMemoryTest, OnlyInstalledAppsGetARuntimeFile)
{
    store.saveRuntime(QStringLiteral("absent"), fullMemory());
    EXPECT_FALSE(QFileInfo::exists(store.root + QStringLiteral("/apps/absent")));
    EXPECT_EQ(store.runtime(QStringLiteral("absent")), SourceMemory());
}

// An optional that is set to false, or to an empty list or map, is not equal to one that is unset.
TEST(SourceMemoryEquality, AbsentDiffersFromPresent)
{
    SourceMemory a;
    SourceMemory b;
    b.joined = false;
    SourceMemory c;
    c.unsent = QStringList();
    SourceMemory d;
    d.synced = QMap<QString, SyncedState::Stamp>();
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a, d);
    const std::unordered_set<SourceMemory> set{a, b, c, d, fullMemory(), fullMemory()};
    // Six entries go in and the two full memories fall together, which leaves five.
    EXPECT_EQ(set.size(), 5u);
}

} // namespace
} // namespace merrowby
