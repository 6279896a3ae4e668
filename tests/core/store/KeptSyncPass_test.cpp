/*
 * Runs whole sync passes between a kept-files folder on disk and an in-memory site.
 * `KeptSync::pass` reaches the site through the four functions of a Transport, which `FakeSite`
 * supplies while it logs the calls and, where a test says so, fails them or gives a fixed answer.
 * A pass sends owed deletions first, then checks what the ledger lists as uploaded if it runs in
 * both directions, then moves chunks, and the ledger it leaves steers the next pass. The tests
 * therefore compare three things: the returned counts and failure lines, the order of calls, and
 * the ledger with the files on disk.
 */
#include "core/sealing/FileSealing.h"
#include "core/store/KeptFiles.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <map>

namespace merrowby {
namespace {

using namespace StoreTestSupport;

// The site's storage of kept files, in memory: chunks as uploaded, a file whole once every
// chunk of its latest count arrived. Every call is noted; answers can be set per path, and a
// path can be made to fail.
struct FakeSite {
    struct Stored {
        qint64 count = 0;
        std::map<qint64, QByteArray> chunks;
    };
    std::map<QString, Stored> files;
    QStringList calls;
    QList<QByteArray> checks;
    QHash<QString, QByteArray> answers; // a fixed answer to a get or post of the path
    QSet<QString> failing;              // "<method> <path>" that throw
    std::function<void(const QString&)> onGet;
    bool suspends = false; // every call waits on the event loop first, as a network call does

    void note(const QString& call)
    {
        // The call is logged before it can fail, so tests see failed calls in `calls` too. The
        // text must match an entry of `failing` in full, including a query such as "?count=2".
        calls << call;
        if (failing.contains(call))
            throw Error(QStringLiteral("the site is down"));
    }

    // The id is the third part of the path: "devices/kept/<id>/1?count=2" gives <id>, and the
    // second cut handles a path that has its query right behind the id.
    static QString idOf(const QString& path) { return path.section(u'/', 2, 2).section(u'?', 0, 0); }

    void put(const QString& path, const QByteArray& body)
    {
        note("put " + path);
        Stored& file = files[idOf(path)];
        const qint64 count = path.section(QStringLiteral("?count="), 1).toLongLong();
        // Chunks cut for a different count don't belong together with these, so a new count starts
        // the file afresh.
        if (count != file.count)
            file = Stored{count, {}};
        file.chunks[path.section(u'/', 3, 3).section(u'?', 0, 0).toLongLong()] = body;
    }

    QByteArray get(const QString& path)
    {
        note("get " + path);
        if (onGet)
            onGet(path);
        // A fixed answer takes precedence over what is stored, and `onGet` has run by then, so a
        // test can change the disk between the request and its answer.
        if (answers.contains(path))
            return answers.value(path);
        const auto found = files.find(idOf(path));
        // Three slashes mean a chunk, as in "devices/kept/<id>/0"; two mean the file's status.
        if (path.count(u'/') == 3) {
            if (found == files.end() || !found->second.chunks.count(path.section(u'/', 3).toLongLong()))
                throw Error(QStringLiteral("404"));
            return found->second.chunks.at(path.section(u'/', 3).toLongLong());
        }
        // An unknown file has a status of its own and isn't an error, unlike a missing chunk.
        if (found == files.end())
            return R"({"chunks":0,"complete":false,"received":[]})";
        // The map is ordered by index, so the list comes out ascending whatever order the chunks
        // arrived in.
        JSONArray received;
        for (const auto& [index, chunk] : found->second.chunks)
            received.push_back(qint64(index));
        return JSONValue{{"chunks", found->second.count},
                         {"complete", qint64(found->second.chunks.size()) == found->second.count},
                         {"received", JSONValue(std::move(received))}}
            .encoded();
    }

    void remove(const QString& path)
    {
        note("delete " + path);
        files.erase(idOf(path));
    }

    QByteArray post(const QString& path, const QByteArray& body)
    {
        note("post " + path);
        checks << body;
        if (answers.contains(path))
            return answers.value(path);
        JSONArray missing;
        const JSONValue ids = (*JSONValue::parse(body))["ids"];
        // An id counts as present once any chunk of it has arrived, even if the file isn't whole.
        // The body must be JSON with an `ids` array, because neither step is checked here.
        for (const JSONValue& id : *ids.arrayValue())
            if (!files.count(*id.stringValue()))
                missing.push_back(id);
        return JSONValue{{"missing", JSONValue(std::move(missing))}}.encoded();
    }

    // With `suspends` off this ends without suspending, so the call runs straight through. With it
    // on, the caller really goes back to the event loop.
    QCoro::Task<void> wait() const
    {
        if (suspends)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }

    KeptSync::Transport transport()
    {
        // The order is put, get, remove, post. Parameters are taken by value so that each
        // coroutine has its own copy across the wait. `this` is read through the lambda object, so
        // the Transport must outlive its running calls, and the FakeSite must outlive both.
        return KeptSync::Transport{
            [this](QString path, QByteArray body) -> QCoro::Task<void> {
                co_await wait();
                put(path, body);
            },
            [this](QString path) -> QCoro::Task<QByteArray> {
                co_await wait();
                co_return get(path);
            },
            [this](QString path) -> QCoro::Task<void> {
                co_await wait();
                remove(path);
            },
            [this](QString path, QByteArray body) -> QCoro::Task<QByteArray> {
                co_await wait();
                co_return post(path, body);
            },
        };
    }
};

struct KeptFile {
    QString id;
    QString name;
    QString key;
    QByteArray bytes;
    // The shape `KeptSync::refs` accepts: the id, a path directly under the prefix whose name
    // starts with that id, and a key.
    JSONValue value() const { return JSONValue{{"id", id}, {"path", KeptFiles::prefix() + name}, {"key", key}}; }
};

// Builds the file in memory only. Nothing is on disk until `place` writes it, so a test can also
// describe a file that this device lacks.
KeptFile makeFile(qint64 size, char fill = 'k')
{
    const QString id = KeptFiles::newID();
    return KeptFile{id, id + ".bin", KeptSync::newKey(), QByteArray(size, fill)};
}

class KeptSyncPassTest : public StoreTest {
protected:
    // Two folders with separate ledgers play two devices that sync through the same site.
    QString folder = *store.keptFolder("notes");
    QString other = *store.keptFolder("diary");
    FakeSite site;

    void place(const KeptFile& file, const QString& where) { put(where + u'/' + file.name, file.bytes); }

    KeptSync::Pass run(const QList<JSONValue>& values, const QString& in, bool upload = true, bool download = true)
    {
        TestLoop::ensureApp(); // the pass starts at once, and a transport that waits needs the loop
        return TestLoop::wait(KeptSync::pass(values, in, upload, download, site.transport()), 60000);
    }

    void setLedger(const KeptSync::Ledger& ledger) { KeptSync::save(ledger, folder); }
};

TEST_F(KeptSyncPassTest, FilesTravelSealedInChunksToAnotherDevice)
{
    const KeptFile small = makeFile(10);
    const KeptFile two = makeFile(KeptSync::chunkSize + 1, 't');
    place(small, folder);
    place(two, folder);
    const QList<JSONValue> values{JSONValue::array({small.value(), two.value()})};

    // The counts are uploaded, downloaded, restored and deleted, followed by the failure lines.
    // The references sit inside an array, and the pass finds them there.
    EXPECT_EQ(run(values, folder), (KeptSync::Pass{2, 0, 0, 0, {}}));
    EXPECT_EQ(site.files.at(small.id).count, 1);
    EXPECT_EQ(site.files.at(two.id).count, 2);
    const QByteArray sealed = site.files.at(small.id).chunks.at(0);
    // Sealing adds 28 bytes to each chunk, so the second chunk of `two`, which holds a single
    // byte, is 29 bytes long.
    EXPECT_EQ(sealed.size(), 10 + 28);
    EXPECT_FALSE(sealed.contains(small.bytes));
    EXPECT_FALSE(sealed.contains(small.key.toLatin1()));
    // Opening takes the id, the chunk's index and the count as well as the key; a chunk presented
    // under another index or count doesn't open.
    EXPECT_EQ(E2E::openKeptChunk(sealed, E2E::Key(*KeptSync::keyBytes(small.key)), small.id, 0, 1), small.bytes);
    EXPECT_EQ(site.files.at(two.id).chunks.at(1).size(), 1 + 28);
    EXPECT_TRUE(site.calls.contains("put devices/kept/" + two.id + "/1?count=2"));
    QStringList both{small.id, two.id};
    both.sort();
    EXPECT_EQ(KeptSync::ledger(folder).uploaded, both);

    // The other device lacks both and fetches them.
    site.calls.clear();
    EXPECT_EQ(run(values, other), (KeptSync::Pass{0, 2, 0, 0, {}}));
    EXPECT_EQ(QFile(other + u'/' + small.name).open(QIODevice::ReadOnly) ? QFile(other + u'/' + small.name).size() : -1,
              10);
    QFile fetched(other + u'/' + two.name);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), two.bytes);
    EXPECT_FALSE(QFile::exists(other + "/.download-" + two.id));
    // Fetched files are listed as uploaded too, because the site holds them. That is why the next
    // pass has nothing to send and only checks.
    EXPECT_EQ(KeptSync::ledger(other).uploaded.size(), 2);

    // A second pass finds the work done and only checks.
    site.calls.clear();
    EXPECT_EQ(run(values, other), KeptSync::Pass());
    EXPECT_EQ(site.calls, (QStringList{"post devices/kept/check"}));
}

TEST_F(KeptSyncPassTest, OwedDeletionsGoFirstAndAFailedOneStaysOwed)
{
    const KeptFile gone = makeFile(3);
    const KeptFile stuck = makeFile(3);
    const KeptFile here = makeFile(3);
    place(here, folder);
    setLedger({{}, {gone.id, stuck.id}, {}});
    site.failing.insert("delete devices/kept/" + stuck.id);

    // A pass with no values that only downloads does the deletions alone.
    KeptSync::Pass done = run({}, folder, false, true);
    EXPECT_EQ(done.deleted, 1);
    EXPECT_EQ(done.failures, (QStringList{"delete: the site is down"}));
    // The ids are random, so which of the two deletions goes first varies from run to run; both
    // lists are sorted before they are compared.
    site.calls.sort();
    QStringList deletions{"delete devices/kept/" + gone.id, "delete devices/kept/" + stuck.id};
    deletions.sort();
    EXPECT_EQ(site.calls, deletions);
    EXPECT_EQ(KeptSync::ledger(folder).deletes, (QStringList{stuck.id}));

    // The check and the transfers still run after a failed deletion.
    setLedger({{here.id}, {stuck.id}, {}});
    site.calls.clear();
    done = run({here.value()}, folder);
    EXPECT_EQ(done.failures, (QStringList{"delete: the site is down"}));
    EXPECT_EQ(done.uploaded, 1); // the check called it missing
    EXPECT_EQ(site.calls.mid(0, 2), (QStringList{"delete devices/kept/" + stuck.id, "post devices/kept/check"}));

    // A damaged ledger's entry that isn't a kept file's id never becomes a path on the site.
    setLedger({{}, {"../../account", "a/b", gone.id}, {}});
    site.calls.clear();
    done = run({}, folder, false, true);
    EXPECT_EQ(site.calls, (QStringList{"delete devices/kept/" + gone.id}));
    EXPECT_EQ(done.deleted, 1);
    EXPECT_TRUE(KeptSync::ledger(folder).deletes.isEmpty());
}

// A real transport returns to the event loop inside every call; the pass holds its place across
// each of them: the owed deletions, the check and every chunk both ways.
TEST_F(KeptSyncPassTest, HoldsItsPlaceWhenEveryCallSuspends)
{
    site.suspends = true;
    const KeptFile gone = makeFile(3);
    const KeptFile stuck = makeFile(3);
    const KeptFile lost = makeFile(5);
    const KeptFile two = makeFile(KeptSync::chunkSize + 7, 's');
    place(lost, folder);
    place(two, folder);
    // `lost` is listed as uploaded although the site lacks it, so this pass needs the check's
    // answer before it can send the file. With `two`, which is new, that makes two uploads, and
    // one of the two deletions succeeds.
    setLedger({{lost.id}, {gone.id, stuck.id}, {}});
    site.failing.insert("delete devices/kept/" + stuck.id);
    const QList<JSONValue> values{JSONValue::array({lost.value(), two.value()})};

    EXPECT_EQ(run(values, folder), (KeptSync::Pass{2, 0, 0, 1, {"delete: the site is down"}}));
    EXPECT_EQ(KeptSync::ledger(folder).deletes, (QStringList{stuck.id}));
    EXPECT_EQ(site.files.at(two.id).chunks.size(), 2u);

    EXPECT_EQ(run(values, other), (KeptSync::Pass{0, 2, 0, 0, {}}));
    for (const KeptFile& file : {lost, two}) {
        QFile fetched(other + u'/' + file.name);
        ASSERT_TRUE(fetched.open(QIODevice::ReadOnly)) << file.name.toStdString();
        EXPECT_EQ(fetched.readAll(), file.bytes);
    }
}

TEST_F(KeptSyncPassTest, MakesNoCallWithoutDebtsOrReferences)
{
    // Neither value holds a reference: one is plain text, and the other has an id that isn't a
    // kept file's.
    EXPECT_EQ(run({JSONValue("plain"), JSONValue{{"id", "x"}}}, folder), KeptSync::Pass());
    EXPECT_TRUE(site.calls.isEmpty());
}

TEST_F(KeptSyncPassTest, ChecksOnlyBothWaysAndAtMostTwoThousandIds)
{
    JSONArray refs;
    QStringList ids;
    for (int i = 0; i < 2500; ++i) {
        const KeptFile file = makeFile(1);
        refs.push_back(file.value());
        ids << file.id;
        place(file, folder);
    }
    setLedger({ids, {}, {}});
    const QList<JSONValue> values{JSONValue(refs)};

    // With uploads alone there is no check, and since the ledger lists all the files, nothing is
    // sent.
    EXPECT_EQ(run(values, folder, true, false), KeptSync::Pass());
    EXPECT_TRUE(site.checks.isEmpty());

    // The fake site holds none of these files and would call the ids missing, which would set off
    // uploads; the fixed answer keeps the pass to the check.
    site.answers["devices/kept/check"] = R"({"missing":[]})";
    EXPECT_EQ(run(values, folder), KeptSync::Pass());
    ASSERT_EQ(site.checks.size(), 1);
    const JSONValue sentIDs = (*JSONValue::parse(site.checks[0]))["ids"];
    const JSONArray sent = *sentIDs.arrayValue();
    ASSERT_EQ(sent.size(), 2000u);
    // The ids go out in the order of the references, cut off after the first 2000. The ledger's
    // order would differ, since saving sorts it.
    EXPECT_EQ(sent.front(), JSONValue(ids.front()));
    EXPECT_EQ(sent.back(), JSONValue(ids[1999]));
    EXPECT_TRUE(site.checks[0].startsWith(R"({"ids":[")"));
}

TEST_F(KeptSyncPassTest, ACheckChangesTheLedgerOnlyForIdsItCallsMissing)
{
    const KeptFile file = makeFile(5);
    place(file, folder);
    const struct {
        const char* what;
        QByteArray answer;
        bool failing;
        QStringList failures;
        qint64 uploaded;
    } cases[] = {
        {"no missing", R"({"other":[]})", false, {}, 0},
        {"only numbers", R"({"missing":[1,2]})", false, {}, 0},
        {"not an array", R"({"missing":"x"})", false, {}, 0},
        {"not JSON", "<html>", false, {"check: "}, 0},
        {"the call fails", "", true, {"check: the site is down"}, 0},
        {"missing it", QByteArray(R"({"missing":[")") + file.id.toLatin1() + R"("]})", false, {}, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row starts from the same ledger, whatever the row before it did.
        setLedger({{file.id}, {}, {}});
        site.answers["devices/kept/check"] = row.answer;
        site.failing.clear();
        if (row.failing)
            site.failing.insert("post devices/kept/check");
        const KeptSync::Pass done = run({file.value()}, folder);
        ASSERT_EQ(done.failures.size(), row.failures.size());
        // Only the start is compared, because the row that isn't JSON goes on with the parser's
        // own words.
        if (!row.failures.isEmpty()) {
            EXPECT_TRUE(done.failures[0].startsWith(row.failures[0])) << done.failures[0].toStdString();
        }
        EXPECT_EQ(done.uploaded, row.uploaded);
        // The list looks the same in the last row, but there the id was taken off and added again
        // after the upload, as the count of 1 shows.
        EXPECT_EQ(KeptSync::ledger(folder).uploaded, (QStringList{file.id}));
    }
}

TEST_F(KeptSyncPassTest, ChunksBySizeAndRefusesEmptyAndOversizedFiles)
{
    const struct {
        qint64 size;
        qint64 chunks;
        qint64 last;
    } sizes[] = {
        {1, 1, 1},
        {KeptSync::chunkSize, 1, KeptSync::chunkSize},
        {KeptSync::chunkSize + 1, 2, 1},
        {KeptFiles::maxFileBytes, 7, 1048576},
    };
    for (const auto& row : sizes) {
        SCOPED_TRACE(row.size);
        const KeptFile file = makeFile(row.size);
        place(file, folder);
        EXPECT_EQ(run({file.value()}, folder, true, false).uploaded, 1);
        ASSERT_EQ(qint64(site.files.at(file.id).chunks.size()), row.chunks);
        EXPECT_EQ(site.files.at(file.id).chunks.rbegin()->second.size(), row.last + 28);
        // The first chunk is full unless the whole file is smaller than one.
        EXPECT_EQ(site.files.at(file.id).chunks.begin()->second.size(), std::min(row.size, KeptSync::chunkSize) + 28);
    }
    for (const qint64 size : {qint64(0), KeptFiles::maxFileBytes + 1}) {
        SCOPED_TRACE(size);
        const KeptFile file = makeFile(size);
        place(file, folder);
        site.calls.clear();
        const KeptSync::Pass done = run({file.value()}, folder, true, false);
        EXPECT_EQ(done.failures, (QStringList{"upload: size"}));
        // The size is checked before anything is sent, so the site never hears of such a file.
        EXPECT_TRUE(site.calls.isEmpty());
        EXPECT_FALSE(KeptSync::ledger(folder).uploaded.contains(file.id));
    }
}

TEST_F(KeptSyncPassTest, AnUploadResumesFromWhatTheSiteHolds)
{
    // Two full chunks and five bytes over make three chunks, the count that the site's answer has
    // to agree with.
    const qint64 three = 2 * KeptSync::chunkSize + 5;
    const struct {
        const char* what;
        QByteArray status; // empty: the status call fails
        QList<qint64> sent;
    } cases[] = {
        {"complete", R"({"chunks":3,"complete":true})", {}},
        {"some received", R"({"chunks":3,"received":[0,2]})", {1}},
        {"received with junk", R"({"chunks":3,"received":[0,"1",2.5,2]})", {1}},
        {"every index, not complete", R"({"chunks":3,"received":[0,1,2],"complete":false})", {}},
        {"another count", R"({"chunks":2,"received":[0,1],"complete":true})", {0, 1, 2}},
        {"complete but no count", R"({"complete":true})", {0, 1, 2}},
        {"not JSON", "nope", {0, 1, 2}},
        {"the call fails", "", {0, 1, 2}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const KeptFile file = makeFile(three);
        place(file, folder);
        site.calls.clear();
        site.failing.clear();
        site.answers.clear();
        if (row.status.isEmpty())
            site.failing.insert("get devices/kept/" + file.id);
        else
            site.answers["devices/kept/" + file.id] = row.status;
        const KeptSync::Pass done = run({file.value()}, folder, true, false);
        // A status call that fails or returns nonsense costs repeated chunks but isn't reported as
        // a failure, and a file the site already has in full still counts as uploaded.
        EXPECT_EQ(done, (KeptSync::Pass{1, 0, 0, 0, {}}));
        QStringList puts;
        for (const qint64 index : row.sent)
            puts << QString("put devices/kept/%1/%2?count=3").arg(file.id).arg(index);
        // The first call is the request for the status, so it is left out of the comparison.
        EXPECT_EQ(site.calls.mid(1), puts);
        EXPECT_TRUE(KeptSync::ledger(folder).uploaded.contains(file.id));
    }
}

TEST_F(KeptSyncPassTest, AFailedChunkUploadLeavesTheFileUnlistedForTheNextPass)
{
    const KeptFile file = makeFile(KeptSync::chunkSize * 2);
    place(file, folder);
    // The first chunk arrives and the second doesn't, which leaves the site with half a file.
    site.failing.insert("put devices/kept/" + file.id + "/1?count=2");
    const KeptSync::Pass failed = run({file.value()}, folder, true, false);
    EXPECT_EQ(failed.failures, (QStringList{"upload: the site is down"}));
    EXPECT_EQ(failed.uploaded, 0);
    EXPECT_TRUE(KeptSync::ledger(folder).uploaded.isEmpty());

    site.failing.clear();
    site.calls.clear();
    EXPECT_EQ(run({file.value()}, folder, true, false).uploaded, 1);
    // The site reports chunk 0 as received under the same count of 2, so the second pass sends
    // just chunk 1.
    EXPECT_EQ(site.calls, (QStringList{"get devices/kept/" + file.id, "put devices/kept/" + file.id + "/1?count=2"}));
}

TEST_F(KeptSyncPassTest, RefusesDownloadsThatAreIncompleteDamagedOrMisplaced)
{
    const KeptFile file = makeFile(20);
    const E2E::Key key(*KeptSync::keyBytes(file.key));
    const QByteArray good = E2E::sealKeptChunk(file.bytes, key, file.id, 0, 1);
    QByteArray altered = good;
    // Flips one bit, which leaves the length as it was, so the error comes from the tag and not
    // from the shape.
    altered[15] = char(altered[15] ^ 1);
    const QString status = "devices/kept/" + file.id;
    const QString chunk = status + "/0";
    const struct {
        const char* what;
        QByteArray status;
        QByteArray chunk;
        const char* failure;
    } cases[] = {
        {"not complete", R"({"chunks":1,"complete":false})", good, "download: not uploaded yet"},
        {"complete missing", R"({"chunks":1})", good, "download: not uploaded yet"},
        {"complete as a text", R"({"chunks":1,"complete":"true"})", good, "download: not uploaded yet"},
        {"no chunks", R"({"chunks":0,"complete":true})", good, "download: not uploaded yet"},
        {"eight chunks", R"({"chunks":8,"complete":true})", good, "download: not uploaded yet"},
        {"27 bytes", R"({"chunks":1,"complete":true})", good.left(27), "download: malformed"},
        {"an altered byte", R"({"chunks":1,"complete":true})", altered, "download: badTag"},
        {"sealed for another index", R"({"chunks":1,"complete":true})",
         E2E::sealKeptChunk(file.bytes, key, file.id, 1, 2), "download: badTag"},
        {"another file's key", R"({"chunks":1,"complete":true})",
         E2E::sealKeptChunk(file.bytes, E2E::newKey(), file.id, 0, 1), "download: badTag"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        site.answers = {{status, row.status}, {chunk, row.chunk}};
        const KeptSync::Pass done = run({file.value()}, folder, false, true);
        EXPECT_EQ(done.failures, (QStringList{QString::fromLatin1(row.failure)}));
        EXPECT_FALSE(done.failures.join(u' ').contains(file.key)); // the key never leaves in a line
        EXPECT_EQ(done.downloaded, 0);
        // Hidden files are listed as well, so a partial ".download-" file or a ledger that was
        // written would show up here.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    site.answers = {{status, R"({"chunks":1,"complete":true})"}};
    site.failing.insert("get " + chunk);
    EXPECT_EQ(run({file.value()}, folder, false, true).failures, (QStringList{"download: the site is down"}));
    // Assigning replaces the earlier entry, so this time the status call fails and the chunk call
    // isn't reached.
    site.failing = {"get " + status};
    EXPECT_EQ(run({file.value()}, folder, false, true).failures, (QStringList{"download: the site is down"}));
}

TEST_F(KeptSyncPassTest, AFileThatTurnsUpDuringItsDownloadIsKept)
{
    const KeptFile file = makeFile(20);
    site.answers["devices/kept/" + file.id] = R"({"chunks":1,"complete":true})";
    site.answers["devices/kept/" + file.id + "/0"] =
        E2E::sealKeptChunk(file.bytes, E2E::Key(*KeptSync::keyBytes(file.key)), file.id, 0, 1);
    // By the time the chunk is asked for, the pass has already found the file missing here.
    // Writing it at that moment makes it appear in the middle of the download; this `put` writes
    // to disk and isn't the site's.
    site.onGet = [&](const QString& path) {
        if (path.endsWith("/0"))
            put(folder + u'/' + file.name, "mine");
    };
    // The file found on disk stays as it is and the fetched bytes are discarded, yet the download
    // is still counted.
    EXPECT_EQ(run({file.value()}, folder, false, true), (KeptSync::Pass{0, 1, 0, 0, {}}));
    QFile kept(folder + u'/' + file.name);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    EXPECT_FALSE(QFile::exists(folder + "/.download-" + file.id));
}

TEST_F(KeptSyncPassTest, ARestoredFileIsUploadedAndDroppedOrOwedOnesAreLeftAlone)
{
    const KeptFile trashed = makeFile(4);
    const KeptFile dropped = makeFile(4);
    const KeptFile owed = makeFile(4);
    for (const KeptFile& each : {trashed, dropped, owed})
        place(each, folder + u'/' + KeptFiles::trashName);
    setLedger({{}, {owed.id}, {dropped.id}});
    // The deletion has to fail, so that the id is still owed when the pass comes to restoring
    // files.
    site.failing.insert("delete devices/kept/" + owed.id);

    const KeptSync::Pass done = run({JSONValue::array({trashed.value(), dropped.value(), owed.value()})}, folder);
    // Only the file with no entry in the ledger comes back from the trash, and the same pass then
    // uploads it. A reference alone doesn't bring back a file that was dropped or still owes a
    // delete.
    EXPECT_EQ(done.restored, 1);
    EXPECT_EQ(done.uploaded, 1);
    EXPECT_TRUE(QFile::exists(folder + u'/' + trashed.name));
    for (const KeptFile& each : {dropped, owed}) {
        EXPECT_FALSE(QFile::exists(folder + u'/' + each.name));
        EXPECT_TRUE(QFile::exists(folder + u'/' + KeptFiles::trashName + u'/' + each.name));
        EXPECT_FALSE(site.files.count(each.id));
    }
    EXPECT_EQ(KeptSync::ledger(folder).dropped, (QStringList{dropped.id}));
}

} // namespace
} // namespace merrowby
