// The file steps over real temporary folders: chosen folders holding links, fifos, hidden and
// unreadable files, grants of folder settings, kept files and saves into chosen folders.

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/store/KeptFiles.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

using TestJson::json;

// Members are built in the order they are declared, so the folder must stay ahead of the log that
// lives in it, and the log ahead of the host that records into it. Tests change `allowed`,
// `access` or `host` between steps, and the next run() works with the changed values.
class FileStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString top;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<PickedFiles> picked = std::make_shared<PickedFiles>();
    std::shared_ptr<FileAccess> access = std::make_shared<FileAccess>();
    // The gaps are deliberate inputs for the tests: inbox may be read but not written, and nowhere
    // has a grant but no folder, so a step gets past the grant and fails on the folder. notes, out
    // and done have write grants alone, and files in notes are still read through them.
    QStringList allowed{"files.read:inbox",  "files.write:done",   "files.write:out",
                        "files.write:notes", "files.write:bucket", "files.write:nowhere"};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Steps answer with resolved paths and the tests compare them as plain strings. Where the
        // temporary folder is itself reached through a link, dir.path() would differ from every
        // answer.
        top = QFileInfo(dir.path()).canonicalFilePath();
        // elsewhere is made but never handed to `access`, which makes it the place an app must not
        // reach. tmp and kept are handed over by their own fields below, not as chosen folders.
        for (const char* folder : {"inbox", "done", "out", "notes", "tmp", "kept", "elsewhere"})
            ASSERT_TRUE(QDir().mkpath(top + '/' + folder));
        access->tmp = top + "/tmp";
        access->folders = {
            {"inbox", top + "/inbox"}, {"done", top + "/done"}, {"out", top + "/out"}, {"notes", top + "/notes"}};
        // out is both a folder and a storage setting, so a save there answers with an object
        // holding kind, path, key and url. notes is a folder alone and a save there answers with
        // the bare path.
        access->storage = {"out", "bucket"};
        access->buckets.insert("bucket", S3Target());
        access->kept = top + "/kept";
        access->app = "notes";
        // The host and the file access share one record of picks. A test that swaps it has to set
        // both pointers, or the two would disagree about what was handed over.
        access->picked = picked;
        host.files = access;
        host.picked = picked;
    }

    // Makes missing parent folders first, so "inbox/sub/inner.txt" works in one call. The file is
    // closed when `out` goes out of scope, so its bytes are written before the returned path
    // reaches a step.
    QString put(const QString& name, const QByteArray& bytes = "hello")
    {
        const QString path = top + '/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // A file that can't be opened gives the marker "<missing>" instead of empty bytes, which keeps
    // a lost file apart from an empty one in a failed comparison.
    QByteArray contents(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    JSONValue run(const JSONValue& step)
    {
        // The grants are built anew from `allowed` at each call, so emptying that list in the
        // middle of a test takes effect on the next step.
        host.grants = GrantSubject(QStringLiteral("notes"), allowed, allowed, log, Origin::user());
        // The inbox setting holds "x", which is no path, and the other folder settings have no
        // value here at all. Folders are found by the setting's name in `access`, never by the
        // value in the scope.
        Scope scope = host.scope.with({{"settings", json(R"({"inbox": "x"})")}});
        std::optional<JSONValue> result;
        // The loop runs the step to its end before returning, which is what lets the lambda hold
        // references to locals. A step's exception comes out of this call, and failure() relies on
        // that.
        TestLoop::run([&]() -> QCoro::Task<void> { result = co_await ActionRunner::runStep(step, scope, host, {}); });
        return result.value_or(JSONValue());
    }
    JSONValue run(const char* step) { return run(json(step)); }

    // The sentence a step fails with, "denied: " before a grant's refusal.
    QString failure(const JSONValue& step)
    {
        // Handlers are tried in order, so the refusal stands ahead of the general error to get its
        // prefix. Anything that is neither kind passes through and fails the test.
        try {
            run(step);
        } catch (const GrantDenied& denied) {
            return "denied: " + denied.message;
        } catch (const Error& error) {
            return error.message;
        }
        // Success has a text of its own, so a table can mix steps that must fail with steps that
        // must run.
        return "ran";
    }
    QString failure(const char* step) { return failure(json(step)); }

    // Builds a step with one key from C++ values, for arguments such as temporary paths that
    // aren't known until the test runs.
    static JSONValue step(const char* kind, JSONValue main) { return JSONValue{{QString::fromUtf8(kind), main}}; }

    // The sentence carries the last part of the path and not the folders before it. For a link
    // that is the link's own name, so the answer doesn't tell where the link leads.
    static QString unreadable(const QString& name)
    {
        return "'" + name
               + "' isn't one of this app's captures, a file you dropped or picked for it in the last day, or inside "
                 "a folder you chose for it, so it can't be read. Drop or pick it again";
    }
};

TEST_F(FileStepsTest, ListGivesTheVisibleRegularFilesOfTheChosenFolder)
{
    put("inbox/file 10.txt");
    put("inbox/File 2.txt");
    put("inbox/.hidden");
    put("inbox/sub/inner.txt");
    put("elsewhere/outside.txt");
    // The link's target is a regular file, so a listing that followed links would show link.txt
    // and let a file from outside the folder in.
    ASSERT_EQ(::symlink(QFile::encodeName(top + "/elsewhere/outside.txt").constData(),
                        QFile::encodeName(top + "/inbox/link.txt").constData()),
              0);
    // Opening a fifo for reading waits until something writes to it, so a listing that opened its
    // entries would hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(top + "/inbox/pipe").constData(), 0600), 0);

    const JSONValue listed = run(R"({"files.list": "$settings.inbox"})");
    ASSERT_TRUE(listed.arrayValue());
    QStringList names;
    for (const JSONValue& entry : *listed.arrayValue())
        names << entry["name"].plainText();
    // Of six entries two remain: the dot file, the subfolder, the link and the fifo are left out.
    // The order matters too, since a sort blind to case that went digit by digit would put "file
    // 10.txt" first, 1 coming before 2.
    EXPECT_EQ(names, (QStringList{"File 2.txt", "file 10.txt"}));
    EXPECT_EQ((*listed.arrayValue())[0]["path"].plainText(), top + "/inbox/File 2.txt");
}

TEST_F(FileStepsTest, ListAndMoveFailWithTheirSentences)
{
    // Takes the folder away but leaves files.read:inbox in `allowed`, the state of an app whose
    // user hasn't chosen a folder yet.
    access->folders.remove("inbox");
    // The rows pin the order of the checks. The `secret` setting has neither grant nor folder and
    // gets the grant's refusal, so the grant comes first. The file to move doesn't exist, yet it
    // is complained about in the last row alone, where the target's form, grant and folder are all
    // in order. Listing done runs on its write grant, and the filter after the name changes
    // nothing.
    const struct {
        const char* step;
        QString sentence;
    } cases[] = {
        {R"({"files.list": "inbox"})", "files.list takes a folder setting like $settings.inbox"},
        {R"({"files.list": "$state.inbox"})", "files.list takes a folder setting like $settings.inbox"},
        // The read grant passes, then the folder is missing.
        {R"({"files.list": "$settings.inbox"})", "Choose a folder for 'inbox' first (⋯ › Settings…)"},
        {R"({"files.list": "$settings.done | upper"})", "ran"},
        {R"({"files.list": "$settings.secret"})",
         "denied: 'notes' doesn't declare 'files.read:secret', so it can't do this"},
        {R"({"files.move": {"file": "/nowhere/a.txt", "to": "done"}})",
         "files.move takes a folder setting like $settings.inbox"},
        // The target's write grant is asked before the file is looked at.
        {R"({"files.move": {"file": "/nowhere/a.txt", "to": "$settings.inbox"}})",
         "denied: 'notes' doesn't declare 'files.write:inbox', so it can't do this"},
        {R"({"files.move": {"file": "/nowhere/a.txt", "to": "$settings.nowhere"}})",
         "Choose a folder for 'nowhere' first (⋯ › Settings…)"},
        {R"({"files.move": {"file": "/nowhere/a.txt", "to": "$settings.done"}})", unreadable("a.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // The comparison covers the length of the expected text, so a row may give just the
        // beginning of a longer sentence.
        EXPECT_EQ(failure(c.step).left(c.sentence.size()), c.sentence);
    }
}

TEST_F(FileStepsTest, InfoReadsOnlyRegularFilesTheAppMayReach)
{
    const QString file = put("notes/today.md", "# today");
    ASSERT_EQ(::mkfifo(QFile::encodeName(top + "/done/pipe").constData(), 0600), 0);
    put("elsewhere/secret.txt");
    ASSERT_EQ(::symlink(QFile::encodeName(top + "/elsewhere/secret.txt").constData(),
                        QFile::encodeName(top + "/done/escape.txt").constData()),
              0);

    // The path is given inside an object here and as a bare string in the table below; the step
    // takes both. "# today" is seven bytes, hence the size.
    const JSONValue info = run(step("files.info", JSONValue{{"path", file}}));
    EXPECT_EQ(info["name"].plainText(), "today.md");
    EXPECT_EQ(info["size"].numberValue(), 7.0);

    // The path with ".." begins with the chosen folder's own path, so comparing the text of the
    // two would let it through; it has to be resolved first. The same goes for the link, which
    // lies in done but leads to elsewhere.
    const struct {
        QString path;
        QString sentence;
    } cases[] = {
        {top + "/done/pipe", unreadable("pipe")},
        {top + "/done/escape.txt", unreadable("escape.txt")}, // a link out of the chosen folder
        {top + "/elsewhere/secret.txt", unreadable("secret.txt")},
        {top + "/done/../elsewhere/secret.txt", unreadable("secret.txt")},
        {top + "/notes", unreadable("notes")}, // the chosen folder itself isn't inside it
        {"today.md", unreadable("today.md")},  // relative paths aren't taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(failure(step("files.info", JSONValue(c.path))), c.sentence);
    }
    put("notes/sub/inner.txt");
    // A subfolder is within reach, so it passes the check that stops the chosen folder itself and
    // fails later, with a sentence about its kind.
    EXPECT_EQ(failure(step("files.info", JSONValue(top + "/notes/sub"))), "'sub' is a folder, not a file");
}

TEST_F(FileStepsTest, InfoAsksForTheFolderGrantUnlessTheFileWasHandedOver)
{
    const QString file = put("inbox/mail.txt");
    // With no grants left, lying in a chosen folder isn't enough to read the file.
    allowed = {};
    EXPECT_EQ(failure(step("files.info", JSONValue(file))).left(8), "denied: ");
    // The time given is that of the pick. An hour ago is within the day a pick lasts, so the file
    // is read without a folder grant.
    picked->grant("notes", {file}, QDateTime::currentDateTime().addSecs(-3600));
    EXPECT_EQ(run(step("files.info", JSONValue(file)))["name"].plainText(), "mail.txt");
    // Two days on, the pick has lapsed and the folder grant is needed again.
    auto stale = std::make_shared<PickedFiles>();
    // A fresh record is needed, since the first one still holds the pick from an hour ago and
    // would go on allowing the file.
    stale->grant("notes", {file}, QDateTime::currentDateTime().addDays(-2));
    host.picked = stale;
    access->picked = stale;
    EXPECT_EQ(failure(step("files.info", JSONValue(file))).left(8), "denied: ");
    // A step output in the temporary folder needs no grant.
    access->folders.insert("scratch", top + "/tmp");
    // tmp is now a chosen folder as well, one without a grant. The step still runs, so the rule
    // for the temporary folder wins over the folder's grant.
    EXPECT_EQ(run(step("files.info", JSONValue(put("tmp/shot.png"))))["name"].plainText(), "shot.png");
}

TEST_F(FileStepsTest, KeepCopiesWithinTheLimitAndLogsOnlyTheSize)
{
    const QString file = put("notes/photo.jpg", "JPEGDATA");
    const JSONValue kept = run(step("files.keep", JSONValue(file)));
    EXPECT_TRUE(KeptFiles::isKept(kept["path"].plainText()) || kept["path"].plainText().startsWith(top + "/kept"))
        << kept.plainText().toStdString();
    EXPECT_EQ(kept["size"].numberValue(), 8.0);
    const std::vector<JSONValue> events = loggedToday(log);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["type"].plainText(), "files.kept");
    // The whole data object is compared, so a name or path added to the event would fail here.
    // "JPEGDATA" is eight bytes.
    EXPECT_EQ(events.back()["data"], json(R"({"size": 8})"));

    // One byte over the kept-file limit, as a sparse file.
    const QString big = put("notes/big.bin", "");
    // Growing the file with truncate sets its length without writing the bytes, so the limit is
    // crossed by exactly one byte at almost no cost in time or disk.
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), KeptFiles::maxFileBytes + 1), 0);
    EXPECT_EQ(failure(step("files.keep", JSONValue(big))),
              "'big.bin' is over 25 MB, the most a card keeps in one file");
    // The one file is the photo kept earlier; the refused file left no partial copy.
    EXPECT_EQ(QDir(top + "/kept").entryList(QDir::Files).size(), 1);

    ASSERT_EQ(::mkfifo(QFile::encodeName(top + "/notes/pipe").constData(), 0600), 0);
    EXPECT_EQ(failure(step("files.keep", JSONValue(top + "/notes/pipe"))), unreadable("pipe"));
    // Without a folder for kept files the step fails even for the file it kept before.
    access->kept.reset();
    EXPECT_EQ(failure(step("files.keep", JSONValue(file))), "This app can't keep files on this device");
}

TEST_F(FileStepsTest, KeepAndSaveRefuseAFileTheyCannotReadAndLeaveNothingBehind)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, where a file without read permission is still read";
    const QString file = put("notes/locked.txt", "x");
    // The file is in a folder the app may use, so the grant check passes and the failure comes
    // from the system when the file is opened.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
    EXPECT_EQ(failure(step("files.keep", JSONValue(file))).left(26), "Couldn't keep 'locked.txt'");
    EXPECT_TRUE(QDir(top + "/kept").entryList(QDir::Files).isEmpty());
    // The data names a file within the app's reach, so the step sets out to copy it. Being unable
    // to open it is an error, and the path isn't saved as text instead.
    EXPECT_EQ(failure(step("files.save", JSONValue{{"to", "$settings.out"}, {"data", file}, {"name", "copy.txt"}})),
              "Couldn't save 'copy.txt': Permission denied");
    // Hidden entries are listed too, so a half-written file under a dot name would also be found.
    EXPECT_TRUE(QDir(top + "/out").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(FileStepsTest, RenameAndMoveStayInsideTheChosenFolders)
{
    const QString file = put("done/draft.txt", "one");
    put("done/final.txt", "taken");
    // The new name has no suffix and takes over ".txt" from the file. final.txt exists, so the
    // result is "final 2.txt", with the number ahead of the suffix.
    JSONValue renamed = run(JSONValue{{"files.rename", JSONValue{{"file", file}, {"name", "final"}}}});
    EXPECT_EQ(renamed["path"].plainText(), top + "/done/final 2.txt");
    EXPECT_EQ(contents(top + "/done/final 2.txt"), "one");

    // The rename's result is passed on whole as the file to move, the way one step hands a file to
    // the next.
    const JSONValue moved = run(JSONValue{{"files.move", JSONValue{{"file", renamed}, {"to", "$settings.notes"}}}});
    EXPECT_EQ(moved["path"].plainText(), top + "/notes/final 2.txt");
    EXPECT_FALSE(QFile::exists(top + "/done/final 2.txt"));

    // The app may read the temporary folder without a grant, but reading isn't enough to rename:
    // the file must lie in a chosen folder.
    const QString outside = put("tmp/capture.png");
    EXPECT_EQ(failure(JSONValue{{"files.rename", JSONValue{{"file", outside}, {"name", "x"}}}}),
              "'capture.png' isn't in a folder you chose for this app, so it can't be renamed or moved");
    // Moving out of a folder whose write grant the app lacks.
    const QString mail = put("inbox/mail.txt");
    // A move takes the file away from its old folder, so that folder's write grant is needed too.
    // The target done is granted and inbox can be read, and the move is still refused.
    EXPECT_EQ(failure(JSONValue{{"files.move", JSONValue{{"file", mail}, {"to", "$settings.done"}}}}).left(8),
              "denied: ");
    EXPECT_TRUE(QFile::exists(mail));
    // A rename trims "../up" down to "up" and carries on, where a save refuses such a name
    // outright. The file must end up in notes and not one folder higher.
    EXPECT_EQ(failure(JSONValue{{"files.rename", JSONValue{{"file", top + "/notes/final 2.txt"}, {"name", "../up"}}}}),
              "ran");
    EXPECT_TRUE(QFile::exists(top + "/notes/up.txt"));
}

TEST_F(FileStepsTest, SaveReadsItsTargetAsWrittenBeforeAnyCheck)
{
    // The target has to be spelled as a setting, so text, a state value, bare "$settings" and a
    // missing "to" share one sentence. Next come the grant, the place and the name, in that order:
    // inbox fails on its grant, nowhere on its place, and the bucket rows get as far as the name.
    // A missing name counts as an empty one.
    const struct {
        const char* step;
        QString sentence;
    } cases[] = {
        {R"({"files.save": {"to": "notes", "data": "x", "name": "a.txt"}})",
         "files.save 'to' must be $settings.<folder setting>"},
        {R"({"files.save": {"to": "$state.notes", "data": "x", "name": "a.txt"}})",
         "files.save 'to' must be $settings.<folder setting>"},
        {R"({"files.save": {"to": "$settings", "data": "x", "name": "a.txt"}})",
         "files.save 'to' must be $settings.<folder setting>"},
        {R"({"files.save": {"data": "x", "name": "a.txt"}})", "files.save 'to' must be $settings.<folder setting>"},
        {R"({"files.save": {"to": "$settings.inbox", "data": "x", "name": "a.txt"}})",
         "denied: 'notes' doesn't declare 'files.write:inbox', so it can't do this"},
        {R"({"files.save": {"to": "$settings.nowhere", "data": "x", "name": "a.txt"}})",
         "Choose where 'nowhere' saves first (⋯ › Settings…)"},
        {R"({"files.save": {"to": "$settings.bucket", "data": "x", "name": "a/b.txt"}})",
         "'a/b.txt' isn't a plain file name"},
        {R"({"files.save": {"to": "$settings.bucket", "data": "x", "name": "~"}})", "'~' isn't a plain file name"},
        {R"({"files.save": {"to": "$settings.bucket", "data": "x"}})", "'' isn't a plain file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(failure(c.step).left(c.sentence.size()), c.sentence);
    }
    // A host with no file access at all fails the step with a sentence, even though the target and
    // the grant are in order.
    host.files.reset();
    EXPECT_EQ(failure(R"({"files.save": {"to": "$settings.notes", "data": "x", "name": "a.txt"}})"), "No file access");
    EXPECT_TRUE(QDir(top + "/notes").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FileStepsTest, SaveWritesANewFileInTheChosenFolder)
{
    EXPECT_EQ(run(R"({"files.save": {"to": "$settings.notes | upper", "data": "first", "name": "log.md"}})"),
              JSONValue(top + "/notes/log.md"));
    // Saving the same name again neither replaces nor extends the first file; the second text goes
    // into a numbered file beside it.
    EXPECT_EQ(run(R"({"files.save": {"to": "$settings.notes", "data": "second", "name": "log.md"}})"),
              JSONValue(top + "/notes/log 2.md"));
    EXPECT_EQ(contents(top + "/notes/log.md"), "first");
    EXPECT_EQ(contents(top + "/notes/log 2.md"), "second");

    // A storage setting's folder gives the folder object.
    EXPECT_EQ(run(R"({"files.save": {"to": "$settings.out", "data": 42, "name": "n.txt"}})"),
              (JSONValue{{"kind", "folder"},
                         {"path", top + "/out/n.txt"},
                         {"key", "n.txt"},
                         {"url", "file://" + top + "/out/n.txt"}}));
    // The number is written as its text, two characters here.
    EXPECT_EQ(contents(top + "/out/n.txt"), "42");

    // Data naming a file the app may read copies it; one it may not read is saved as text.
    const QString shot = put("tmp/shot.png", "PNGDATA");
    const QString secret = put("elsewhere/secret.txt", "SECRET");
    run(step("files.save", JSONValue{{"to", "$settings.notes"}, {"data", shot}, {"name", "copy.png"}}));
    run(step("files.save", JSONValue{{"to", "$settings.notes"}, {"data", secret}, {"name", "path.txt"}}));
    EXPECT_EQ(contents(top + "/notes/copy.png"), "PNGDATA");
    // The saved text is the path the step was given. The content "SECRET" never reaches the app's
    // folder.
    EXPECT_EQ(contents(top + "/notes/path.txt"), secret.toUtf8());
    // A fifo is no readable file: its path is the text saved, and the save never blocks on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(top + "/tmp/pipe").constData(), 0600), 0);
    run(step("files.save", JSONValue{{"to", "$settings.notes"}, {"data", top + "/tmp/pipe"}, {"name", "p.txt"}}));
    EXPECT_EQ(contents(top + "/notes/p.txt"), (top + "/tmp/pipe").toUtf8());
}

TEST_F(FileStepsTest, SaveNeverLeavesTheChosenFolder)
{
    put("elsewhere/target.txt", "untouched");
    ASSERT_EQ(::symlink(QFile::encodeName(top + "/elsewhere/target.txt").constData(),
                        QFile::encodeName(top + "/notes/planted.txt").constData()),
              0);
    // A link already at the name is taken, never written through.
    EXPECT_EQ(run(R"({"files.save": {"to": "$settings.notes", "data": "x", "name": "planted.txt"}})"),
              JSONValue(top + "/notes/planted 2.txt"));
    // Had the save followed the link, this file outside the folder would now hold "x".
    EXPECT_EQ(contents(top + "/elsewhere/target.txt"), "untouched");

    // These names are refused, not trimmed to something usable, so the app is told that its name
    // was wrong.
    for (const char* name : {"../escape.txt", "a/b.txt", "..", ".", "~", ".hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure(step("files.save", JSONValue{{"to", "$settings.notes"}, {"data", "x"}, {"name", name}})),
                  QStringLiteral("'") + name + "' isn't a plain file name (no '/', '..', '~' or leading '.')");
    }
    // "../escape.txt" seen from notes would land here, directly under the top folder.
    EXPECT_FALSE(QFile::exists(top + "/escape.txt"));
    // The listing takes in hidden and system entries, so it shows leftovers of any kind. What
    // remains is the planted link and the one file saved beside it.
    EXPECT_EQ(QDir(top + "/notes").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"planted 2.txt", "planted.txt"}));
}

} // namespace
} // namespace merrowby
