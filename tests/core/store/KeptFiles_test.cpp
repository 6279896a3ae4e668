/*
 * Tests the folder where an app keeps its files, together with the ledger that records what a sync
 * still has to do. The id tests are pure text and JSON work; the others use a fresh store on disk.
 * A file comes in through `keep`, moves to `.trash` when a sweep gets no reference to it, and
 * returns or is purged on a later sweep. A purge or deletion of an uploaded file moves its id in
 * `.sync.json` from uploaded to deletes, so the folder and the ledger have to be checked together.
 */
#include "core/platform/FileInput.h"
#include "core/store/FileOps.h"
#include "core/store/KeptFiles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby {

namespace {

using namespace StoreTestSupport;

const QString idA = "f_aaaaaaaaaaaaaaaaaaaa";
const QString idB = "f_bbbbbbbbbbbbbbbbbbbb";
const QString idC = "f_cccccccccccccccccccc";
// 43 characters carry 258 bits and the key needs 256. "_" stands for 63, six one bits, which gives
// 42 x 6 = 252; "8" stands for 60, binary 111100, which adds the last four ones and two unused
// zeros.
const QString key = QString(42, u'_') + u'8'; // 32 bytes of 0xFF in base64url without padding

TEST(KeptFilesIds, IdsReferencesAndPaths)
{
    // `isID` wants the bare id, "f_" and 20 characters, and refuses capitals, 1 and 8. `id` also
    // finds it in a file name, ahead of the first dot: "files/", the id and ".jpg" give the id.
    const struct {
        QString text;
        bool isID;
        std::optional<QString> id;
    } cases[] = {
        {idA, true, idA},
        {"f_abcdefghijklmnopqrs", false, std::nullopt},   // 19
        {"f_abcdefghijklmnopqrstu", false, std::nullopt}, // 21
        {"f_Aaaaaaaaaaaaaaaaaaaa", false, std::nullopt},
        {"f_1aaaaaaaaaaaaaaaaaaa", false, std::nullopt},
        {"f_8aaaaaaaaaaaaaaaaaaa", false, std::nullopt},
        {"files/" + idA + ".jpg", false, idA},
        {idA + ".tar.gz", false, idA},
        {"photo.jpg", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(KeptFiles::isID(c.text), c.isID);
        EXPECT_EQ(KeptFiles::id(c.text), c.id);
    }
    // `isKept` looks at the exact, case-sensitive prefix and not for an id, so "files/x" passes.
    // `path` likewise returns the text without judging it, and an empty text when there is none.
    EXPECT_TRUE(KeptFiles::isKept("files/x"));
    EXPECT_FALSE(KeptFiles::isKept("File/x"));
    EXPECT_FALSE(KeptFiles::isKept("./files/x"));
    EXPECT_EQ(KeptFiles::path(JSONValue{{"path", "files/a"}}), "files/a");
    EXPECT_EQ(KeptFiles::path(JSONValue("files/b")), "files/b");
    EXPECT_EQ(KeptFiles::path(JSONValue()), "");
    const QString fresh = KeptFiles::newID();
    EXPECT_TRUE(KeptFiles::isID(fresh));
    EXPECT_NE(fresh, KeptFiles::newID());

    const std::optional<JSONValue> state = JSONValue::parse(QByteArray(
        R"({"list": [{"photo": {"path": "files/f_aaaaaaaaaaaaaaaaaaaa.jpg"}}], "note": "see f_bbbbbbbbbbbbbbbbbbbb here",
            "map": {"f_cccccccccccccccccccc": 1}})"));
    // An id counts anywhere inside a text value, even in the middle of a note, but not as a
    // member's name, which is why `idC` is absent. The set matters because `sweep` trashes kept
    // files whose ids it isn't given.
    EXPECT_EQ(KeptFiles::referenced(*state->objectValue()), (QSet<QString>{idA, idB}));
}

// RFC 4648 base64url: "-" and "_" for the last two letters, no padding, exactly 32 bytes.
TEST(KeptFilesIds, KeyTexts)
{
    EXPECT_EQ(KeptSync::keyBytes(key), QByteArray(32, char(0xFF)));
    EXPECT_EQ(KeptSync::keyBytes(QString(42, u'A') + u'A'), QByteArray(32, '\0'));
    // In turn: the standard alphabet's "/", padding, 42 characters (252 bits, too few for 32
    // bytes), 45 characters, and a character outside the alphabet.
    const QString refused[] = {QString(42, u'/') + u'8', key + u'=', key.left(42), key + "AA", QString(43, u'*')};
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(KeptSync::keyBytes(text), std::nullopt);
    }
    const QString fresh = KeptSync::newKey();
    EXPECT_EQ(fresh.size(), 43);
    EXPECT_EQ(KeptSync::keyBytes(fresh)->size(), 32);
    // The count rounds up, and an empty file still counts as one chunk. One byte past 4194304
    // starts a second.
    EXPECT_EQ(KeptSync::chunks(0), 1);
    EXPECT_EQ(KeptSync::chunks(4194304), 1);
    EXPECT_EQ(KeptSync::chunks(4194305), 2);
    EXPECT_EQ(KeptSync::chunks(KeptFiles::maxFileBytes), KeptSync::maxChunks);
}

TEST(KeptFilesIds, ReferencesAndKeys)
{
    const auto parse = [](const QString& text) { return *JSONValue::parse(text.toUtf8()); };
    const QString good = R"({"id": "%1", "path": "files/%1.jpg", "key": "%2"})";
    // The first entry is good and the second repeats its id with another key. The rest fail one by
    // one: a padded key, a subfolder, a path naming a different id, a leading dot, another folder,
    // a short key, and no key.
    const QString value = "[" + good.arg(idA, key) + "," + good.arg(idA, QString(43, u'A')) + ","
                          + R"({"id": "%1", "path": "files/%1", "key": "%2"},)"
                            R"({"id": "%1", "path": "files/sub/%1", "key": "%3"},)"
                            R"({"id": "%1", "path": "files/%4", "key": "%3"},)"
                            R"({"id": "%1", "path": "files/.%1", "key": "%3"},)"
                            R"({"id": "%1", "path": "other/%1", "key": "%3"},)"
                            R"({"id": "%1", "path": "files/%1", "key": "%5"},)"
                            R"({"id": "%1", "path": "files/%1"}])";
    // The two `good` entries are filled in already, so these five values go to the numbered places
    // in the other entries.
    const QList<KeptSync::Ref> refs =
        KeptSync::refs(parse(value.arg(idB, key.left(42) + "==", key, idC, key.left(40))));
    // The first entry for an id wins. The reference holds the file name without "files/" and the
    // key as decoded bytes.
    EXPECT_EQ(refs, (QList<KeptSync::Ref>{{idA, idA + ".jpg", QByteArray(32, char(0xFF))}}));

    // A key is taken out only where the object's id is a kept file's id; the object with id "x"
    // keeps its own.
    EXPECT_EQ(KeptSync::withoutKeys(parse(
                  QString(R"({"a": [{"id": "%1", "key": "k", "n": 1}], "b": {"id": "x", "key": "k"}})").arg(idA))),
              parse(QString(R"({"a": [{"id": "%1", "n": 1}], "b": {"id": "x", "key": "k"}})").arg(idA)));

    JSONObject state;
    state.insert("photos", parse(good.arg(idA, key)));
    const JSONValue bare =
        parse(QString(R"([{"id": "%1", "path": "files/%1.jpg"}, {"id": "%2", "path": "files/%2"}])").arg(idA, idB));
    // The key for `idA` is found in the old state and put back. `idB` isn't in that state, so it
    // stays without one.
    EXPECT_EQ(KeptSync::keepingKeys(bare, state),
              parse(QString(R"([{"id": "%1", "path": "files/%1.jpg", "key": "%3"}, {"id": "%2", "path": "files/%2"}])")
                        .arg(idA, idB, key)));
    const JSONValue keyed = parse(QString(R"({"id": "%1", "path": "files/%1.jpg", "key": "mine"})").arg(idA));
    // A key the value already has is left alone, even when the state holds a different one.
    EXPECT_EQ(KeptSync::keepingKeys(keyed, state), keyed);
    EXPECT_EQ(KeptSync::keepingKeys(bare, JSONObject()), bare);
}

class KeptFilesTest : public StoreTest {
protected:
    // These initialisers use `store` and `temp` from the base class, which C++ constructs before
    // the members of this one.
    QString folder = *store.keptFolder("notes");
    QString outside = temp.filePath("outside");

    QString source(const QString& name, qint64 bytes = 1)
    {
        put(outside + u'/' + name, QByteArray(bytes, 'x'));
        return outside + u'/' + name;
    }
    static QString failure(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const CapabilityFailure& failure) {
            return failure.message;
        }
        return "(no failure)";
    }
    // Makes a file of the given size without writing its content: truncate extends an empty file
    // with zeros, which takes little disk space where the file system supports holes. The 2 GB
    // cases depend on that.
    void sparse(const QString& path, qint64 size)
    {
        put(path, "");
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
    }
};

TEST_F(KeptFilesTest, KeepsWithinTheLimits)
{
    // The stored extension is the part after the last dot, in lower case. One that is too long or
    // has a character such as "_" is dropped from the stored name, though `base` is still cut
    // before it.
    const struct {
        const char* name;
        const char* storedExtension;
        const char* base;
    } names[] = {
        {"Receipt.HEIC", ".heic", "Receipt"},
        {"backup.tar.gz", ".gz", "backup.tar"},
        {"long.extension1", "", "long"},
        {"odd.a_b", "", "odd"},
        {"plain", "", "plain"},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        const JSONValue kept = KeptFiles::keep(source(c.name, 3), folder, false);
        const QString id = kept["id"].plainText();
        EXPECT_TRUE(KeptFiles::isID(id));
        EXPECT_EQ(kept["path"], JSONValue("files/" + id + c.storedExtension));
        EXPECT_EQ(kept["name"], JSONValue(c.name));
        EXPECT_EQ(kept["base"], JSONValue(c.base));
        EXPECT_EQ(kept["size"], JSONValue(3));
        EXPECT_FALSE(kept.member("key"));
        EXPECT_EQ(contents(folder + u'/' + id + c.storedExtension), QByteArray(3, 'x'));
    }

    const JSONValue keyed = KeptFiles::keep(source("k.txt"), folder, true);
    EXPECT_EQ(KeptSync::keyBytes(keyed["key"].plainText())->size(), 32);
    // Skips the six characters of "files/".
    const QString stored = keyed["path"].plainText().mid(6);
    // Keeping a file that already lies in the folder returns the stored one under its existing id,
    // and gives it no key even though one is asked for.
    const JSONValue again = KeptFiles::keep(folder + u'/' + stored, folder, true);
    EXPECT_EQ(again["name"], JSONValue(stored));
    EXPECT_EQ(again["base"], keyed["id"]);
    EXPECT_FALSE(again.member("key"));
    // Five files of 3 bytes and one of 1 byte make 16. The repeated keep added nothing.
    EXPECT_EQ(KeptFiles::usage(folder), (KeptFiles::Usage{6, 16}));

    QDir().mkpath(outside + "/folder");
    const struct {
        QString source;
        QString failure;
    } refused[] = {
        {outside + "/folder", "'folder' isn't a file, so it can't be kept"},
        {outside + "/missing.png", "'missing.png' isn't a file, so it can't be kept"},
        {source("empty.txt", 0), "'empty.txt' is empty, so there's nothing to keep"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.source.toStdString());
        EXPECT_EQ(failure([&] { KeptFiles::keep(c.source, folder, false); }), c.failure);
    }
    sparse(outside + "/exact.bin", KeptFiles::maxFileBytes);
    sparse(outside + "/over.bin", KeptFiles::maxFileBytes + 1);
    EXPECT_EQ(failure([&] { KeptFiles::keep(outside + "/over.bin", folder, false); }),
              "'over.bin' is over 25 MB, the most a card keeps in one file");
    EXPECT_EQ(failure([&] { KeptFiles::keep(outside + "/exact.bin", folder, false); }), "(no failure)");

    // Stored bytes up to exactly 2 GB are fine; one byte more is refused. Trash counts for nothing.
    const qint64 used = KeptFiles::usage(folder).bytes;
    // Leaves room for exactly one byte, so "two.txt" would go one over and "one.txt" fits. The
    // refused attempt comes first and must leave nothing behind, or the second would fail too.
    sparse(folder + u'/' + idA, KeptFiles::maxBytes - used - 1);
    sparse(folder + "/.trash/" + idB, KeptFiles::maxBytes);
    EXPECT_EQ(failure([&] { KeptFiles::keep(source("two.txt", 2), folder, false); }),
              "This card already keeps 2 GB of files on this device. Remove some to make room");
    EXPECT_EQ(failure([&] { KeptFiles::keep(source("one.txt", 1), folder, false); }), "(no failure)");
}

TEST_F(KeptFilesTest, CountLimit)
{
    // Fills the folder to one below the limit, so "a.txt" becomes the last file allowed and
    // "b.txt" is one too many.
    for (int i = KeptFiles::usage(folder).files; i < KeptFiles::maxFiles - 1; ++i)
        put(folder + u'/' + KeptFiles::newID(), "x");
    EXPECT_EQ(failure([&] { KeptFiles::keep(source("a.txt"), folder, false); }), "(no failure)");
    EXPECT_EQ(failure([&] { KeptFiles::keep(source("b.txt"), folder, false); }),
              "This card already keeps 2000 files on this device. Remove some to make room");
}

TEST_F(KeptFilesTest, ReferencesResolveOnlyInsideTheFolder)
{
    put(folder + u'/' + idA + ".jpg", "a");
    put(temp.filePath("secret.txt"), "s");
    // Both links have real targets, so they are refused for where they lead and not because
    // nothing is there.
    link(temp.filePath("secret.txt"), folder + u'/' + idB);
    put(*store.keptFolder("other") + u'/' + idC, "c");
    link(*store.keptFolder("other") + u'/' + idC, folder + u'/' + idC);
    const struct {
        QString reference;
        std::optional<QString> folder;
        bool found;
    } cases[] = {
        {"files/" + idA + ".jpg", folder, true},
        {"files/" + idA + ".jpg", std::nullopt, false},
        {"files/../x", folder, false},
        {"files/../" + idA + ".jpg", folder, false},
        {"files/photo.jpg", folder, false},
        {"files/" + idA + ".png", folder, false},
        {"files/ " + idA + ".jpg", folder, false},
        {"files/.trash/" + idA, folder, false},
        {idA + ".jpg", folder, false},
        {"files/" + idB, folder, false}, // a link out of the folder
        {"files/" + idC, folder, false}, // a link into another app's folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        // Without a folder nothing resolves. With one, the name has to match a stored file
        // exactly: a different extension, an added space or a step through ".trash" or ".." finds
        // nothing.
        const std::optional<QString> resolved = KeptFiles::resolve(c.reference, c.folder);
        EXPECT_EQ(resolved.has_value(), c.found);
        if (resolved) {
            // The result is a canonical path, so the expected one goes through the same function;
            // otherwise a temporary folder reached through a link would compare unequal.
            EXPECT_EQ(*resolved, FileInput::canonical(folder + u'/' + idA + ".jpg"));
        }
    }
}

TEST_F(KeptFilesTest, SweepTrashesRestoresAndPurges)
{
    // A fixed time keeps the age sums exact. They work because `sweep` counts the time in the
    // trash from the moments it is given, not from the system clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    put(folder + u'/' + idA + ".jpg", "a");
    put(folder + u'/' + idB, "b");
    put(folder + "/photo.jpg", "not kept");
    KeptSync::save({{idA, idB}, {}, {}}, folder);

    // The three counts are trashed, restored and purged. "photo.jpg" has no kept file's id, so the
    // sweep leaves it in place although nothing refers to it.
    EXPECT_EQ(KeptFiles::sweep(folder, {idB}, now), (KeptFiles::Sweep{1, 0, 0}));
    EXPECT_TRUE(QFile::exists(folder + "/.trash/" + idA + ".jpg"));
    EXPECT_TRUE(QFile::exists(folder + "/photo.jpg"));
    EXPECT_EQ(KeptFiles::trashUsage(folder), (KeptFiles::Usage{1, 1}));

    // Exactly thirty days in the trash stays; a second more goes, and the ledger owes its delete.
    EXPECT_EQ(KeptFiles::sweep(folder, {idB}, now.addSecs(KeptFiles::trashAge)), (KeptFiles::Sweep{0, 0, 0}));
    EXPECT_EQ(KeptFiles::sweep(folder, {idB}, now.addSecs(KeptFiles::trashAge + 1)), (KeptFiles::Sweep{0, 0, 1}));
    // `idA` had been uploaded, so its purge moves it from the first list, uploaded, to the second,
    // deletes. `idB` remains uploaded.
    EXPECT_EQ(KeptSync::ledger(folder), (KeptSync::Ledger{{idB}, {idA}, {}}));

    // A reference that comes back restores, unless a file of that name is there again.
    EXPECT_EQ(KeptFiles::sweep(folder, {}, now), (KeptFiles::Sweep{1, 0, 0}));
    EXPECT_EQ(KeptFiles::sweep(folder, {idB}, now), (KeptFiles::Sweep{0, 1, 0}));
    EXPECT_EQ(KeptFiles::sweep(folder, {}, now), (KeptFiles::Sweep{1, 0, 0}));
    put(folder + u'/' + idB, "new");
    // The newer file wins. The old copy leaves the trash without being counted as restored or
    // purged.
    EXPECT_EQ(KeptFiles::sweep(folder, {idB}, now), (KeptFiles::Sweep{0, 0, 0}));
    EXPECT_EQ(KeptFiles::trashUsage(folder).files, 0);
    EXPECT_EQ(contents(folder + u'/' + idB), "new");
}

TEST_F(KeptFilesTest, SweepOfAnAppNeedsItsState)
{
    put(folder + u'/' + idA, "a");
    put(folder + u'/' + idB, "b");
    const QDateTime now = QDateTime::currentDateTime();
    put(path("apps/notes/state.json"), "not json");
    // A state that can't be read isn't the same as one without references; taking it for that
    // would trash both files. The empty result tells the caller that no sweep took place.
    EXPECT_EQ(KeptFiles::sweepApp(store, "notes", now), std::nullopt);
    EXPECT_EQ(KeptFiles::usage(folder).files, 2);
    EXPECT_EQ(KeptFiles::sweepApp(store, "../x", now), std::nullopt);

    put(path("apps/notes/app.json"), "{}");
    store.saveState("notes", JSONObject{{"photo", JSONValue{{"path", "files/" + idA}}}});
    EXPECT_EQ(KeptFiles::sweepApp(store, "notes", now), (KeptFiles::Sweep{1, 0, 0}));
    EXPECT_TRUE(QFile::exists(folder + u'/' + idA));
}

TEST_F(KeptFilesTest, EmptyTrashAndDeleteAllKeepWhatTheLedgerOwes)
{
    put(folder + "/.trash/" + idA, "a");
    put(folder + "/.trash/notes.txt", "x");
    KeptSync::save({{idA}, {}, {}}, folder);
    // The returned list has kept ids only, so "notes.txt" isn't in it.
    EXPECT_EQ(KeptFiles::emptyTrash(folder), QStringList{idA});
    EXPECT_EQ(KeptSync::ledger(folder), (KeptSync::Ledger{{}, {idA}, {}}));

    put(folder + u'/' + idB, "b");
    put(folder + "/.trash/" + idC, "c");
    KeptSync::save({{idB}, {idA}, {}}, folder);
    QStringList deleted = KeptFiles::deleteAll(folder);
    deleted.sort();
    EXPECT_EQ(deleted, (QStringList{idB, idC}));
    // `idB` was uploaded and so joins the deletes, while `idC` never was and owes none. Both go
    // into the third list, dropped, and the older debt for `idA` survives.
    EXPECT_EQ(KeptSync::ledger(folder), (KeptSync::Ledger{{}, {idA, idB}, {idB, idC}}));
    EXPECT_EQ(KeptFiles::usage(folder).files, 0);
}

TEST_F(KeptFilesTest, LedgerFile)
{
    KeptSync::save({{idB, idA, idB}, {}, {}}, folder);
    // Saving sorts the ids and removes duplicates: idB, idA, idB is written as idA, idB. An empty
    // ledger takes the file away instead.
    EXPECT_EQ(contents(folder + "/.sync.json"), QByteArray(R"({"deletes":[],"dropped":[],"uploaded":[")"
                                                           + idA.toLatin1() + R"(",")" + idB.toLatin1() + R"("]})"));
    KeptSync::save({}, folder);
    EXPECT_FALSE(QFile::exists(folder + "/.sync.json"));

    // A missing list reads as empty and an unknown member is ignored, but one entry of the wrong
    // type empties the whole ledger.
    const struct {
        const char* text;
        KeptSync::Ledger ledger;
    } reads[] = {
        {R"({"uploaded": ["a"], "other": 1})", {{"a"}, {}, {}}},
        {R"({"uploaded": ["a", 1]})", {}},
        {R"({"deletes": "a"})", {}},
        {"[]", {}},
        {"not json", {}},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.text);
        put(folder + "/.sync.json", c.text);
        EXPECT_EQ(KeptSync::ledger(folder), c.ledger);
    }

    KeptSync::Ledger ledger{{"a"}, {}, {}};
    // "a" was uploaded, so it now owes a delete; "b" wasn't and doesn't. Both are marked dropped.
    KeptSync::applyForget(ledger, {"a", "b"}, true);
    EXPECT_EQ(ledger, (KeptSync::Ledger{{}, {"a"}, {"a", "b"}}));

    put(folder + "/.sync.json", "keep me");
    // With nothing to forget the file isn't rewritten, so even unreadable content stays as it was.
    KeptSync::forget({}, folder, true);
    EXPECT_EQ(contents(folder + "/.sync.json"), "keep me");

    const QString leftover = store.leftoverKeptFolder();
    const QString going = *store.keptFolder("gone");
    KeptSync::leave(going, leftover);
    EXPECT_FALSE(QFile::exists(leftover + "/.sync.json"));
    KeptSync::save({{idA}, {idB}, {}}, going);
    KeptSync::leave(going, leftover);
    // What the departing app had uploaded and what it still owed both become deletes of the
    // leftover folder. Its own ledger is left unchanged.
    EXPECT_EQ(KeptSync::ledger(leftover), (KeptSync::Ledger{{}, {idA, idB}, {}}));
    EXPECT_EQ(KeptSync::ledger(going), (KeptSync::Ledger{{idA}, {idB}, {}}));
    EXPECT_TRUE(KeptSync::owesDeletes(leftover));
    // "keep me" is still in this folder's ledger file and reads as an empty ledger, so nothing is
    // owed.
    EXPECT_FALSE(KeptSync::owesDeletes(folder));
}

} // namespace
} // namespace merrowby
