/*
 * Runs a StoreFiles object on a temporary folder and compares what its methods return with what is
 * really on disk. Most tests install a small document, then read the result twice, once through
 * the store and once with plain helpers that bypass it, so a wrong answer can't hide behind a
 * matching wrong write. The rest prepare awkward states first, such as links, clashing paths, a
 * writer killed part way or an older root, and check that the earlier content survives. Tests
 * using the fixture share its store, temp and path(), which resolves below the store's root. The
 * settings test builds its own store because it needs a signing key.
 */
#include "core/grants/EventLog.h"
#include "core/store/SourceMemory.h"
#include "core/store/StoreFiles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <limits>

namespace merrowby {

namespace {

using StoreTestSupport::contents;
using StoreTestSupport::link;
using StoreTestSupport::put;
using StoreTestSupport::StoreTest;

// Asks about the entry itself and not its target, so a link whose target is missing still counts.
bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// Follows links, as stat does. A missing path gives -1, which no masked mode can equal, so a
// comparison with an expected mode fails instead of passing by chance.
int mode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type bits and keeps the permissions: a folder whose st_mode is 040700 gives
    // 0700.
    return int(st.st_mode & 07777);
}

// Builds the smallest document the tests install. The number only makes versions differ in their
// bytes: doc("notes", 2) gives {"app":"notes","n":2}. The id goes in first, so it must not contain
// a "%2" of its own, or the second arg() would fill that too.
QByteArray doc(const QString& id, int n = 1)
{
    return QStringLiteral(R"({"app":"%1","n":%2})").arg(id).arg(n).toUtf8();
}

// Hidden and System are included so that dot folders and dangling links show up as well. Tests
// compare the whole list, so anything left behind makes them fail. Sorting by name makes the order
// predictable, and a missing folder gives an empty list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

class StoreFilesTest : public StoreTest {
protected:
    // A place under the temporary folder but beyond the store's root, used as the target of links.
    // An empty argument gives the folder itself, with a trailing slash.
    QString outside(const QString& relative) const { return temp.filePath(QStringLiteral("outside/") + relative); }
};

TEST_F(StoreFilesTest, FoldersAndWorkFolders)
{
    EXPECT_EQ(store.appsFolder(), path(QStringLiteral("apps")));
    EXPECT_EQ(store.scratchFolder(), path(QStringLiteral("scratch")));
    EXPECT_EQ(store.archivedFolder(), path(QStringLiteral("archived")));
    EXPECT_EQ(store.events().directory, path(QStringLiteral("events")));
    // Nothing is installed here, so folder() falls back to the place under apps, not scratch.
    EXPECT_EQ(store.folder(QStringLiteral("notes")), path(QStringLiteral("apps/notes")));
    EXPECT_EQ(store.tmpFolder(QStringLiteral("notes")), path(QStringLiteral("tmp/notes")));
    EXPECT_EQ(store.receivedFolder(QStringLiteral("notes")), path(QStringLiteral("received/notes")));
    EXPECT_EQ(store.drawingsFolder(QStringLiteral("notes")), path(QStringLiteral("drawings/notes")));
    EXPECT_EQ(store.keptFolder(QStringLiteral("notes")), path(QStringLiteral("files/notes")));
    EXPECT_EQ(store.leftoverKeptFolder(), path(QStringLiteral("files/.leftover")));
    // Nothing is created by asking.
    EXPECT_FALSE(QFileInfo::exists(store.root));
}

// The number install() returns is the version it just made. Its last argument asks for scratch,
// but it only decides the place of an app that isn't installed yet; both directions of a later
// disagreement are checked.
TEST_F(StoreFilesTest, InstallPlacesAppsAndNumbersVersions)
{
    const QString notes = QStringLiteral("notes");
    EXPECT_EQ(store.install(notes, doc(notes, 1), {}, true), 1);
    EXPECT_TRUE(store.isScratch(notes));
    EXPECT_TRUE(store.isInstalled(notes));
    EXPECT_EQ(store.folder(notes), path(QStringLiteral("scratch/notes")));
    // The root didn't exist before this install, so this is the mode the store itself gives it.
    EXPECT_EQ(mode(store.root), 0700);

    // An update without the flag stays where the app is.
    EXPECT_EQ(store.install(notes, doc(notes, 2), {}, false), 2);
    EXPECT_TRUE(store.isScratch(notes));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("apps/notes"))));
    EXPECT_EQ(store.versionNumbers(notes), (std::vector<int64_t>{1, 2}));
    // document() and versionData() return the bytes exactly as installed, while installedVersion()
    // returns the parsed value. That is why the last one is compared with a parsed document.
    EXPECT_EQ(store.document(notes), doc(notes, 2));
    EXPECT_EQ(store.versionData(notes, 1), doc(notes, 1));
    EXPECT_EQ(contents(path(QStringLiteral("scratch/notes/versions/2.json"))), doc(notes, 2));
    EXPECT_EQ(store.installedVersion(notes), JSONValue::parse(doc(notes, 2)));

    // A kept app stays kept when a later install asks for scratch.
    const QString kept = QStringLiteral("kept-app");
    EXPECT_EQ(store.install(kept, doc(kept), {}, false), 1);
    EXPECT_EQ(store.install(kept, doc(kept, 2), {}, true), 2);
    EXPECT_FALSE(store.isScratch(kept));
    EXPECT_EQ(store.folder(kept), path(QStringLiteral("apps/kept-app")));

    // An app that isn't there is an ordinary answer, false or nullopt, and not an exception.
    EXPECT_FALSE(store.isInstalled(QStringLiteral("absent")));
    EXPECT_EQ(store.document(QStringLiteral("absent")), std::nullopt);
    EXPECT_EQ(store.installedVersion(QStringLiteral("absent")), std::nullopt);
}

// Once there are more than twenty versions, each install drops the oldest: after 21 installs 2 to
// 21 remain, after 25 it is 6 to 25.
TEST_F(StoreFilesTest, KeepsTheNewestTwentyVersions)
{
    const QString id = QStringLiteral("counter");
    std::vector<int64_t> expected;
    for (int n = 1; n <= 25; ++n) {
        // Numbers keep rising although old files go, so dropping a version never frees its number.
        // A wrong number would make the lists below meaningless, hence the ASSERT.
        ASSERT_EQ(store.install(id, doc(id, n), {}, false), n);
        // The first install that has to drop something. An off-by-one in the limit shows here, at
        // the boundary itself.
        if (n == 21) {
            expected.clear();
            for (int v = 2; v <= 21; ++v)
                expected.push_back(v);
            EXPECT_EQ(store.versionNumbers(id), expected);
        }
    }
    expected.clear();
    for (int v = 6; v <= 25; ++v)
        expected.push_back(v);
    EXPECT_EQ(store.versionNumbers(id), expected);
    EXPECT_EQ(store.installedVersion(id), JSONValue::parse(doc(id, 25)));
}

// The versions folder is the only record of the numbering. The next number is the highest one
// found plus one, and gaps stay open: with 3 and 7 on disk the next install makes 8, not 4.
TEST_F(StoreFilesTest, VersionNumbersComeFromFileNames)
{
    const QString id = QStringLiteral("numbers");
    store.install(id, doc(id), {}, false);
    const QString versions = path(QStringLiteral("apps/numbers/versions/"));
    // With the installed version 1 gone, a remembered counter would go on with 2; the 8 below
    // shows that the names are read again.
    QFile::remove(versions + QStringLiteral("1.json"));
    put(versions + QStringLiteral("7.json"), doc(id, 7));
    put(versions + QStringLiteral("3.json"), doc(id, 3));
    put(versions + QStringLiteral("notes.txt"), "notes");
    EXPECT_EQ(store.versionNumbers(id), (std::vector<int64_t>{3, 7}));
    EXPECT_EQ(store.install(id, doc(id, 8), {}, false), 8);
    EXPECT_EQ(contents(versions + QStringLiteral("8.json")), doc(id, 8));

    // Hand-made names: a sign is allowed, every ".json" is dropped, anything else is skipped.
    const QStringList names{QStringLiteral("-2.json"),
                            QStringLiteral("+5.json"),
                            QStringLiteral("12.json.json"),
                            QStringLiteral("1e3.json"),
                            QStringLiteral(" 4.json"),
                            QStringLiteral(".json"),
                            QStringLiteral("99999999999999999999.json")};
    // The content is the same everywhere, as only the name decides whether a file counts.
    for (const QString& name : names)
        put(versions + name, "{}");
    // "-2" and "+5" read as -2 and 5, and "12.json.json" loses both endings and reads as 12. The
    // exponent, the leading space, the empty name and the twenty nines, which exceed an int64_t,
    // are skipped. The order is by value: sorted as text, 12 would come before 3.
    EXPECT_EQ(store.versionNumbers(id), (std::vector<int64_t>{-2, 3, 5, 7, 8, 12}));

    // The largest number leaves no next one: the install fails and changes nothing.
    put(versions + QStringLiteral("9223372036854775807.json"), doc(id, 99));
    EXPECT_THROW(store.install(id, doc(id, 100), {}, false), StoreError);
    // Still the bytes of install 8. The hand-placed version holding 99 has the highest number, yet
    // it doesn't become the current document, which is read from app.json.
    EXPECT_EQ(store.document(id), doc(id, 8));
}

// writeFiles() replaces the carried folders, scripts and assets, as a whole and doesn't merge into
// them, so a file absent from the new set disappears.
TEST_F(StoreFilesTest, WriteFilesReplacesScriptsAndAssets)
{
    const QString id = QStringLiteral("tools");
    store.install(id, doc(id), {{QStringLiteral("scripts/old.sh"), "old"}, {QStringLiteral("assets/old.png"), "old"}},
                  false);
    // Without this the later absence of old.sh would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("apps/tools/scripts/old.sh"))));
    // What a crash left half staged is cleared away.
    put(path(QStringLiteral("apps/tools/.files-Ab12Cd/new/scripts/x.sh")), "x");

    // Only two of the four entries land. A path outside scripts/ and assets/, like icon.png, and
    // one that climbs out, like ../x, are left out without failing the rest of the set.
    store.writeFiles(id, {{QStringLiteral("icon.png"), "icon"},
                          {QStringLiteral("scripts/run.sh"), "echo run"},
                          {QStringLiteral("assets/a.png"), "png"},
                          {QStringLiteral("../x"), "escape"}});
    const QString folder = path(QStringLiteral("apps/tools"));
    EXPECT_EQ(entries(folder + QStringLiteral("/scripts")), QStringList{QStringLiteral("run.sh")});
    EXPECT_EQ(entries(folder + QStringLiteral("/assets")), QStringList{QStringLiteral("a.png")});
    // The set holds only paths and bytes, no modes; the store makes scripts executable by itself.
    EXPECT_EQ(mode(folder + QStringLiteral("/scripts/run.sh")), 0755);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/icon.png")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("apps/x"))));
    // The complete listing, hidden names included, also proves that the old staging folder is gone
    // and that this call left none of its own.
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("app.json"), QStringLiteral("assets"),
                                            QStringLiteral("scripts"), QStringLiteral("versions")}));
    EXPECT_EQ(store.files(id), (AppFiles::FileSet{{QStringLiteral("assets/a.png"), "png"},
                                                  {QStringLiteral("scripts/run.sh"), "echo run"}}));

    // An empty set leaves no carried folders behind.
    store.writeFiles(id, {});
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("app.json"), QStringLiteral("versions")}));
}

// Scripts reach the scripts folder from two sources: the document's own "scripts" object and the
// files carried along with it. On disk they look alike, so the methods below need a document to
// tell them apart.
TEST_F(StoreFilesTest, InlineScriptsAndTheFilesAnUpdateKeeps)
{
    const QString id = QStringLiteral("scripted");
    const QByteArray document = R"({"app":"scripted","scripts":{"run.sh":"echo run"}})";
    store.install(id, document,
                  {{QStringLiteral("scripts/tool.sh"), "echo tool"}, {QStringLiteral("assets/a.png"), "png"}}, false);
    EXPECT_EQ(contents(path(QStringLiteral("apps/scripted/scripts/run.sh"))), QByteArray("echo run"));
    EXPECT_EQ(mode(path(QStringLiteral("apps/scripted/scripts/run.sh"))), 0755);

    // run.sh is on disk too but is left out, because this document supplies it itself. Only the
    // carried files remain.
    EXPECT_EQ(
        store.validationFiles(id, *JSONValue::parse(document)),
        (AppFiles::FileSet{{QStringLiteral("assets/a.png"), "png"}, {QStringLiteral("scripts/tool.sh"), "echo tool"}}));
    // The update now declares tool.sh inline, so the carried tool.sh gives way to it. run.sh came
    // from the old document and isn't carried over either, which leaves the asset alone.
    const auto update = JSONValue::parse(QByteArray(R"({"app":"scripted","scripts":{"tool.sh":"x"}})"));
    EXPECT_EQ(store.keptFiles(id, *update), (AppFiles::FileSet{{QStringLiteral("assets/a.png"), "png"}}));

    // A stored document that no longer reads keeps nothing.
    put(path(QStringLiteral("apps/scripted/app.json")), "{ not json");
    // Not even assets/a.png is kept, although it is still on disk.
    EXPECT_TRUE(store.keptFiles(id, *update).isEmpty());
    // An install over it still works: there is simply no previous document.
    EXPECT_EQ(store.install(id, document, {}, false), 2);
}

// The list follows the time each app folder was created, across apps and scratch together. The
// names are chosen so that creation order and name order are opposites.
TEST_F(StoreFilesTest, InstalledIDsInCreationOrder)
{
    store.install(QStringLiteral("zeta-app"), doc(QStringLiteral("zeta-app")), {}, false);
    // Puts the two folders' creation times clearly apart, as some file systems record times
    // coarsely.
    QThread::msleep(20);
    store.install(QStringLiteral("alpha-app"), doc(QStringLiteral("alpha-app")), {}, true);
    // Three entries that must not be listed, each with a single fault: no app.json, a name outside
    // the rule although a document is there, and a link with a good name to a real app.
    QDir().mkpath(path(QStringLiteral("apps/no-document/versions")));
    put(path(QStringLiteral("apps/Bad_Name/app.json")), "{}");
    link(path(QStringLiteral("apps/zeta-app")), path(QStringLiteral("apps/linked-app")));

    // Not every file system reports a birth time. Without one the ids come in name order, so the
    // expected list is chosen at run time.
    const bool hasBirthTimes = QFileInfo(path(QStringLiteral("apps/zeta-app"))).birthTime().isValid();
    EXPECT_EQ(store.installedIDs(), hasBirthTimes
                                        ? (QStringList{QStringLiteral("zeta-app"), QStringLiteral("alpha-app")})
                                        : (QStringList{QStringLiteral("alpha-app"), QStringLiteral("zeta-app")}));
    // A root that doesn't exist gives an empty list, not an error.
    EXPECT_TRUE(StoreFiles(temp.filePath(QStringLiteral("none")), Integrity::memory()).installedIDs().isEmpty());
}

// An id becomes part of a path, so it is checked before any path is built. The list mixes ids that
// would leave the folder with ones that merely break the rule, such as a capital letter or a
// double hyphen, and ends with a null string.
TEST_F(StoreFilesTest, IDsOutsideTheNamingRuleNeverReachTheDisk)
{
    const QStringList ids{QStringLiteral("../x"),  QStringLiteral(".."), QStringLiteral("a/b"),  QStringLiteral("/etc"),
                          QStringLiteral("Notes"), QStringLiteral("ab"), QStringLiteral("a--b"), QString()};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(store.folder(id), std::nullopt);
        EXPECT_EQ(store.tmpFolder(id), std::nullopt);
        EXPECT_EQ(store.keptFolder(id), std::nullopt);
        EXPECT_FALSE(store.isInstalled(id));
        EXPECT_FALSE(store.isScratch(id));
        EXPECT_EQ(store.document(id), std::nullopt);
        EXPECT_TRUE(store.versionNumbers(id).empty());
        EXPECT_TRUE(store.files(id).isEmpty());
        // The calls differ in how they refuse: install() and writeFiles() throw, the readers above
        // answer as if the app were absent, and the savers below do nothing and report nothing.
        EXPECT_THROW(store.install(id, "{}", {}, true), StoreError);
        EXPECT_THROW(store.writeFiles(id, {{QStringLiteral("assets/a.png"), "png"}}), StoreError);
        store.saveIcon(id, "icon");
        store.saveRuntime(id, SourceMemory());
    }
    // Looks at the whole temporary folder and not just the root, so a path that climbed out
    // through "../x" would show here, and so would a root created for a refused id.
    EXPECT_TRUE(entries(temp.path()).isEmpty());
}

// Links are planted at each level, the app folder, single files, scripts and versions, all
// pointing to one outside folder. Reading must act as if the linked entry were missing, and that
// outside folder must look the same at the end.
TEST_F(StoreFilesTest, SymbolicLinksAreNotFollowedOutOfAnAppFolder)
{
    // The targets exist and have content, so a read that followed a link would give something
    // other than the empty answers expected below.
    put(outside(QStringLiteral("app.json")), "{}");
    put(outside(QStringLiteral("secret.txt")), "secret");
    put(outside(QStringLiteral("runtime.json")), R"({"meta":{"a":1},"watched":{},"etags":{}})");
    const QStringList outsideBefore = entries(outside(QString()));

    // A linked app folder is no app, and nothing is written through it.
    QDir().mkpath(path(QStringLiteral("apps")));
    // The name itself is valid, so only the link can be the reason for the refusals.
    link(outside(QString()), path(QStringLiteral("apps/linked-app")));
    EXPECT_FALSE(store.isInstalled(QStringLiteral("linked-app")));
    EXPECT_EQ(store.document(QStringLiteral("linked-app")), std::nullopt);
    EXPECT_THROW(store.install(QStringLiteral("linked-app"), "{}", {}, false), StoreError);
    // Even an empty set is refused. On a real app it means removing the carried folders, which
    // here would act inside the link's target.
    EXPECT_THROW(store.writeFiles(QStringLiteral("linked-app"), {}), StoreError);

    // Links planted inside a real app folder are neither read nor written through.
    const QString id = QStringLiteral("real-app");
    store.install(id, doc(id), {{QStringLiteral("assets/a.png"), "png"}}, false);
    const QString folder = path(QStringLiteral("apps/real-app"));
    QFile::remove(folder + QStringLiteral("/app.json"));
    link(outside(QStringLiteral("app.json")), folder + QStringLiteral("/app.json"));
    link(outside(QStringLiteral("secret.txt")), folder + QStringLiteral("/icon.png"));
    link(outside(QStringLiteral("runtime.json")), folder + QStringLiteral("/runtime.json"));
    QDir(folder + QStringLiteral("/scripts")).removeRecursively();
    link(outside(QString()), folder + QStringLiteral("/scripts"));

    EXPECT_EQ(store.document(id), std::nullopt);
    // Being installed depends on app.json being a real file; the app's real folder isn't enough.
    EXPECT_FALSE(store.isInstalled(id));
    EXPECT_EQ(store.icon(id), std::nullopt);
    EXPECT_EQ(store.runtime(id), SourceMemory());
    EXPECT_EQ(store.files(id), (AppFiles::FileSet{{QStringLiteral("assets/a.png"), "png"}}));
    // secret.txt is an ordinary file, but the folder in the middle of the path is a link, so
    // read() must check more than the last part of the path.
    EXPECT_EQ(store.read(folder + QStringLiteral("/scripts/secret.txt")), std::nullopt);

    // Writing replaces each link with a real file or folder and leaves its target alone.
    EXPECT_EQ(store.install(id, doc(id, 2), {{QStringLiteral("scripts/run.sh"), "echo"}}, false), 2);
    store.saveIcon(id, "icon");
    store.saveRuntime(id, SourceMemory());
    StoreFiles::flushWrites(); // the memory goes through the background writer
    for (const QString& name : {QStringLiteral("app.json"), QStringLiteral("icon.png"), QStringLiteral("runtime.json"),
                                QStringLiteral("scripts")})
        EXPECT_FALSE(isLink(folder + u'/' + name)) << name.toStdString();
    EXPECT_EQ(store.document(id), doc(id, 2));
    EXPECT_EQ(store.icon(id), QByteArray("icon"));
    EXPECT_EQ(entries(folder + QStringLiteral("/scripts")), QStringList{QStringLiteral("run.sh")});
    // The listing alone wouldn't notice a target overwritten in place, so the contents are
    // compared as well.
    EXPECT_EQ(entries(outside(QString())), outsideBefore);
    EXPECT_EQ(contents(outside(QStringLiteral("app.json"))), QByteArray("{}"));
    EXPECT_EQ(contents(outside(QStringLiteral("secret.txt"))), QByteArray("secret"));

    // A linked versions folder is neither listed nor written into.
    QDir(folder + QStringLiteral("/versions")).removeRecursively();
    link(outside(QString()), folder + QStringLiteral("/versions"));
    EXPECT_TRUE(store.versionNumbers(id).empty());
    EXPECT_THROW(store.install(id, doc(id, 3), {}, false), StoreError);
    // The refused install must not leave app.json ahead of the versions it belongs to.
    EXPECT_EQ(store.document(id), doc(id, 2));
    EXPECT_EQ(entries(outside(QString())), outsideBefore);
}

// An install is all or nothing: document, version file, scripts and assets change together or not
// at all. Each failing call is followed by a look at the full state, since an exception by itself
// doesn't show that nothing was written.
TEST_F(StoreFilesTest, AFailedInstallLeavesThePreviousVersionWhole)
{
    const QString id = QStringLiteral("steady");
    store.install(id, doc(id), {{QStringLiteral("scripts/a.sh"), "v1"}, {QStringLiteral("assets/a.png"), "v1"}}, false);
    const QString folder = path(QStringLiteral("apps/steady"));
    auto expectVersionOne = [&] {
        EXPECT_EQ(store.document(id), doc(id));
        EXPECT_EQ(store.versionNumbers(id), std::vector<int64_t>{1});
        EXPECT_EQ(store.files(id),
                  (AppFiles::FileSet{{QStringLiteral("assets/a.png"), "v1"}, {QStringLiteral("scripts/a.sh"), "v1"}}));
        // An exact listing also catches a staging folder left behind by the failed attempt.
        EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("app.json"), QStringLiteral("assets"),
                                                QStringLiteral("scripts"), QStringLiteral("versions")}));
    };

    // A document that isn't JSON is refused before anything is written.
    EXPECT_THROW(store.install(id, "{ \"app\": ", {}, false), StoreError);
    expectVersionOne();

    // A file that can't be written (a file where its folder must go) fails the whole install.
    const AppFiles::FileSet clashing{{QStringLiteral("assets/x.png"), "file"},
                                     {QStringLiteral("assets/x.png/y.png"), "inside"},
                                     {QStringLiteral("scripts/a.sh"), "v2"}};
    // EXPECT_THROW would discard the exception, and the message has to name the path that failed.
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        store.install(id, doc(id, 2), clashing, false);
        ADD_FAILURE() << "install should fail";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message.contains(QStringLiteral("'assets/x.png/y.png'"))) << error.message.toStdString();
    }
    expectVersionOne();
    EXPECT_THROW(store.writeFiles(id, clashing), StoreError);
    expectVersionOne();

    // A new app whose install fails is not installed.
    EXPECT_THROW(store.install(QStringLiteral("fresh"), doc(QStringLiteral("fresh")), clashing, false), StoreError);
    EXPECT_FALSE(store.isInstalled(QStringLiteral("fresh")));
    EXPECT_TRUE(store.versionNumbers(QStringLiteral("fresh")).empty());
    // Nor does it leave its empty folders behind, kept or scratch.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("apps/fresh"))));
    // The same failure for a scratch app, whose folder lies elsewhere and has to be removed there.
    EXPECT_THROW(store.install(QStringLiteral("fresh"), doc(QStringLiteral("fresh")), clashing, true), StoreError);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("scratch/fresh"))));
}

// Shows that write() never exposes a partly written file under its final name. A child process is
// killed during the write, since an error returned to the writer would still let it tidy up.
TEST_F(StoreFilesTest, AWriterThatDiesMidWriteLeavesTheOldFile)
{
    const QString file = path(QStringLiteral("apps/notes/state.json"));
    store.write("old", file);
    ASSERT_EQ(contents(file), QByteArray("old"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must end by the signal or by _exit. If it returned from here, the copied process
    // would go on with the remaining tests and remove the temporary folder the parent still uses.
    if (child == 0) {
        // The file-size limit kills the writer with SIGXFSZ part way through its bytes.
        ::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 1 << 20 is 1048576 bytes, far beyond the limit of 4096, so the write can't finish. The
        // limit was set in the child only and doesn't touch the parent.
        store.write(QByteArray(1 << 20, 'n'), file);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the child reached _exit(0), this would stop the test. It proves the writer really died,
    // without which the unchanged file would mean little.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(contents(file), QByteArray("old"));
}

TEST_F(StoreFilesTest, TheCommonWriter)
{
    // It makes the root (owner only) and every missing parent.
    store.write("x", path(QStringLiteral("tmp/notes/deep/file.txt")));
    EXPECT_EQ(contents(path(QStringLiteral("tmp/notes/deep/file.txt"))), QByteArray("x"));
    EXPECT_EQ(mode(store.root), 0700);

    // A looser root is tightened by the next write.
    ::chmod(QFile::encodeName(store.root).constData(), 0755);
    store.write("y", path(QStringLiteral("config.json")));
    EXPECT_EQ(mode(store.root), 0700);

    // Failures are silent and leave what was there.
    store.write("z", path(QStringLiteral("config.json/inner")));
    // config.json is a file, so it can't serve as the parent folder of "inner". The write is
    // dropped without an exception and without clearing the file out of the way.
    EXPECT_EQ(contents(path(QStringLiteral("config.json"))), QByteArray("y"));

    // Icons and previews are saved only for installed apps.
    store.saveIcon(QStringLiteral("absent"), "icon");
    store.savePreview(QStringLiteral("absent"), "preview");
    // Saving for an app that isn't installed must not create its folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("apps/absent"))));
    store.install(QStringLiteral("present"), doc(QStringLiteral("present")), {}, false);
    store.saveIcon(QStringLiteral("present"), "icon");
    store.savePreview(QStringLiteral("present"), "preview");
    EXPECT_EQ(store.icon(QStringLiteral("present")), QByteArray("icon"));
    EXPECT_EQ(store.preview(QStringLiteral("present")), QByteArray("preview"));
}

// JSON has no notation for NaN or infinity. Only the number itself becomes null, so the array
// keeps its three places and the other keys keep their values, where failing the whole encoding
// would lose everything.
TEST_F(StoreFilesTest, StoredJSONKeepsFiniteNeighbours)
{
    const JSONValue value{
        {QStringLiteral("a"), JSONValue::array({1, std::nan(""), JSONValue{{QStringLiteral("b"), HUGE_VAL}}})},
        {QStringLiteral("c"), "x"}};
    EXPECT_EQ(StoreFiles::encodeStored(value, false), QByteArray(R"({"a":[1,null,{"b":null}],"c":"x"})"));
    const JSONValue finite{{QStringLiteral("k"), 1.5}};
    // With finite numbers only, the result equals the plain encoding, and the flag has the same
    // effect as in encoded().
    EXPECT_EQ(StoreFiles::encodeStored(finite, true), finite.encoded(true));
    EXPECT_EQ(StoreFiles::encodeStored(JSONValue(), false), QByteArray("null"));
    EXPECT_EQ(StoreFiles::storable(std::nan("")), JSONValue());
}

// Puts an environment variable back as it was when the scope ends, even if an ASSERT leaves the
// test early. The environment belongs to the whole process, so a changed HOME would otherwise
// reach the tests that run later.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name)
        : m_name(name),
          m_had(qEnvironmentVariableIsSet(name)),
          m_value(qgetenv(name))
    {}
    ~EnvironmentGuard()
    {
        // An unset variable has to be unset again: setting it to the empty value that qgetenv
        // returned would leave it existing.
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

TEST_F(StoreFilesTest, DefaultRootsFollowTheDataHome)
{
    EnvironmentGuard data("XDG_DATA_HOME");
    EnvironmentGuard home("HOME");
    // The guards above have already saved the real values. HOME points into the temporary folder
    // so that the fallback paths don't depend on who runs the test.
    qputenv("HOME", QFile::encodeName(temp.filePath(QStringLiteral("home"))));

    qputenv("XDG_DATA_HOME", QFile::encodeName(temp.filePath(QStringLiteral("data"))));
    EXPECT_EQ(StoreFiles::defaultRoot(), temp.filePath(QStringLiteral("data/Merrowby")));
    EXPECT_EQ(StoreFiles::legacyRoot(), temp.filePath(QStringLiteral("data/Pellinor")));

    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(StoreFiles::defaultRoot(), temp.filePath(QStringLiteral("home/.local/share/Merrowby")));
    // The XDG convention only accepts absolute paths, so a relative value counts as unset and the
    // result is the same as above.
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(StoreFiles::defaultRoot(), temp.filePath(QStringLiteral("home/.local/share/Merrowby")));
}

// The whole folder is moved, and only when the old root exists and the new one doesn't. The steps
// go through no source, a target in the way, then the real move.
TEST_F(StoreFilesTest, LegacyMigrationMovesTheStoreOnce)
{
    const QString from = temp.filePath(QStringLiteral("Pellinor"));
    const QString to = temp.filePath(QStringLiteral("Merrowby"));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1709618828, Qt::UTC); // 2024-03-05T06:07:08Z

    // Neither folder exists yet: there is nothing to move, and that isn't an error.
    EXPECT_FALSE(StoreFiles::migrateLegacy(from, to, now));

    put(from + QStringLiteral("/apps/notes/app.json"), "{}");
    QDir().mkpath(to);
    // An empty target folder already blocks the move, so an existing new store is never merged
    // with or replaced by the old one.
    EXPECT_FALSE(StoreFiles::migrateLegacy(from, to, now));
    EXPECT_TRUE(QFileInfo::exists(from + QStringLiteral("/apps/notes/app.json")));
    EXPECT_TRUE(entries(to).isEmpty());

    QDir(to).removeRecursively();
    EXPECT_TRUE(StoreFiles::migrateLegacy(from, to, now));
    EXPECT_FALSE(QFileInfo::exists(from));
    // A new store opened on the target finds the app, so the content came along and not just the
    // folder.
    EXPECT_TRUE(StoreFiles(to, Integrity::memory()).isInstalled(QStringLiteral("notes")));
    EXPECT_EQ(contents(to + QStringLiteral("/migrated-from-Pellinor.txt")),
              (QStringLiteral("Moved here from ") + from
               + QStringLiteral(" when Pellinor was renamed Merrowby (2024-03-05T06:07:08Z).\n"))
                  .toUtf8());
    EXPECT_EQ(mode(to), 0700);
}

} // namespace

namespace {

// Settings are signed when they are saved, so the key is made before the store is built. An
// install compares the stored settings with the new document's declarations and rewrites the file
// only if something has to go.
TEST(StoreFilesSettingsTest, InstallCarriesOnlyTheSettingsTheNewVersionCanTake)
{
    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles store(temp.filePath(QStringLiteral("Merrowby")), integrity);
    const QString id = QStringLiteral("notes");
    store.install(id, R"({"app":"notes","settings":{"dir":{"type":"folder"}}})", {}, false);
    // "n" isn't declared by any of the documents below. It survives every update, so only a value
    // whose declaration changed is dropped.
    const JSONObject saved{{QStringLiteral("dir"), QStringLiteral("/home/u")}, {QStringLiteral("n"), 3}};
    store.saveSettings(id, saved);
    const QString file = store.root + QStringLiteral("/apps/notes/settings.json");
    // Tells a rewritten file from an untouched one even when the bytes are equal: replacing a file
    // by renaming a new one over it gives another inode number. A missing file gives 0.
    auto inode = [&file] {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t written = inode();

    // Same declaration: nothing to change, the file is not rewritten.
    store.install(id, R"({"app":"notes","settings":{"dir":{"type":"folder"}},"v":2})", {}, false);
    EXPECT_EQ(store.settings(id), saved);
    EXPECT_EQ(inode(), written) << "an atomic rewrite would give a new file";

    // The folder setting became a file setting: its value is dropped, the rest kept and signed.
    store.install(id, R"({"app":"notes","settings":{"dir":{"type":"file"}}})", {}, false);
    EXPECT_EQ(store.settings(id), (JSONObject{{QStringLiteral("n"), 3}}));

    // Without stored settings nothing is written.
    store.install(QStringLiteral("plain"), R"({"app":"plain"})", {}, false);
    EXPECT_FALSE(QFile::exists(store.root + QStringLiteral("/apps/plain/settings.json")));
}

} // namespace
} // namespace merrowby
