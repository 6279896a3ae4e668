// The file checks of steps against real files: what each check takes and what it refuses.

#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Lays out one real folder tree with a file for each ground on which access can be given or
// refused: a chosen folder with write access, one without, a single picked file, and the app's
// temporary folder. The document is empty, since the checks are called directly and not through a
// run.
class FileChecksTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>());
    std::shared_ptr<PickedFiles> picked = std::make_shared<PickedFiles>();
    // Canonical paths, set in SetUp. The checks are expected to return exactly these, so a path
    // with a symbolic link left in it would not compare equal.
    QString inbox, done, loose, sub, picture;

    void SetUp() override
    {
        // A fatal assertion in SetUp keeps GoogleTest from running the test body, so no check runs
        // against a half-built tree.
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"inbox/sub", "done", "elsewhere", "tmp"})
            ASSERT_TRUE(QDir().mkpath(dir.filePath(folder)));
        inbox = make("inbox/report.pdf");
        done = make("done/old.txt");
        loose = make("elsewhere/picked.txt");
        // Taken after the folders are made, because canonicalFilePath gives an empty text for a
        // path that doesn't exist.
        sub = QFileInfo(dir.filePath("inbox/sub")).canonicalFilePath();
        picture = make("tmp/photo.jpg");
        // Granted to the same app id that the file access gets below; a pick for another id
        // wouldn't count.
        picked->grant("notes", {loose}, QDateTime::currentDateTime());
        auto files = std::make_shared<FileAccess>();
        files->tmp = dir.filePath("tmp");
        // The keys are the names that grants refer to, as in files.write:inbox. Both folders can
        // be read, and the grant alone sets them apart for moving.
        files->folders = {{"inbox", dir.filePath("inbox")}, {"done", dir.filePath("done")}};
        files->app = "notes";
        files->picked = picked;
        host.files = files;
        // The app may write to its inbox only.
        host.grants = GrantSubject("notes", {"files.write:inbox"}, {"files.write:inbox"}, std::nullopt, Origin::user());
    }

    // Creates a file of one byte. The parent folder has to exist, since opening a QFile doesn't
    // make folders, and the canonical path is asked for after the file is there, or it would be
    // empty.
    QString make(const QString& name)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return QFileInfo(file.fileName()).canonicalFilePath();
    }

    // Folds the three ways a check can end into one text, so a table can state them side by side:
    // the path it returns, "denied" for a missing grant, or the sentence of the failure. A
    // template lets the same code call each of the checks.
    template <typename Check>
    QString outcome(Check check, const QString& path)
    {
        try {
            return check(path, host);
        } catch (const GrantDenied&) {
            return "denied";
        } catch (const ActionFailure& failure) {
            return failure.message;
        }
    }
};

// Takes the bare file name, not the path, because the refusal shows no more than that.
QString unreadable(const QString& name)
{
    return "'" + name
           + "' isn't one of this app's captures, a file you dropped or picked for it in the last day, or inside a "
             "folder you chose for it, so it can't be read. Drop or pick it again";
}

} // namespace

TEST(FileChecks, AFileValueAndItsBarePathAreTheSamePath)
{
    // The path member wins and the name beside it is ignored. Values that are no text are turned
    // into their plain text, so 12 becomes "12" and is left for the later checks to refuse.
    EXPECT_EQ(ActionRunner::filePath(json(R"({"path": "/a/b.txt", "name": "b.txt"})")), "/a/b.txt");
    EXPECT_EQ(ActionRunner::filePath(JSONValue("/a/b.txt")), "/a/b.txt");
    EXPECT_EQ(ActionRunner::filePath(JSONValue(12)), "12");
    // An object without a text path is no file value: its plain text.
    EXPECT_EQ(ActionRunner::filePath(json(R"({"path": 3})")), json(R"({"path": 3})").plainText());
}

TEST_F(FileChecksTest, EachCheckTakesWhatItMayAndRefusesTheRestByName)
{
    const QString readable = "readable", regular = "regular";
    // One lies in a chosen folder but is never created, the other exists but lies where the app
    // has no access. Both must get the same refusal, so the answer doesn't tell whether a file
    // exists.
    const QString missing = dir.filePath("inbox/gone.pdf"), outside = make("elsewhere/secret.txt");
    // A column that repeats the path means that the check accepts it. The checks grow stricter
    // from left to right: old.txt can be read but not moved, as the write grant covers the inbox
    // alone, and a subfolder can be read but is no regular file. A relative path is refused even
    // though it would name an existing file in the tree.
    const struct {
        QString path;
        QString readable, regular, movable;
    } cases[] = {
        {inbox, inbox, inbox, inbox},
        {done, done, done, "denied"},
        {loose, loose, loose, "'picked.txt' isn't in a folder you chose for this app, so it can't be renamed or moved"},
        {picture, picture, picture,
         "'photo.jpg' isn't in a folder you chose for this app, so it can't be renamed or moved"},
        {sub, sub, "'sub' is a folder, not a file", "'sub' is a folder, not a file"},
        {outside, unreadable("secret.txt"), unreadable("secret.txt"), unreadable("secret.txt")},
        {missing, unreadable("gone.pdf"), unreadable("gone.pdf"), unreadable("gone.pdf")},
        {"inbox/report.pdf", unreadable("report.pdf"), unreadable("report.pdf"), unreadable("report.pdf")},
        {"", unreadable(""), unreadable(""), unreadable("")},
        // A chosen folder itself is no file inside it.
        {dir.filePath("inbox"), unreadable("inbox"), unreadable("inbox"), unreadable("inbox")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path.toStdString());
        EXPECT_EQ(outcome(ActionRunner::readableFile, each.path), each.readable);
        EXPECT_EQ(outcome(ActionRunner::regularFile, each.path), each.regular);
        EXPECT_EQ(outcome(ActionRunner::movableFile, each.path), each.movable);
    }
    // Without any file access nothing can be read, and the refusal never shows the whole path.
    host.files = nullptr;
    // This same file passed in the first row, so the refusal now comes from the missing file
    // access and nothing else.
    EXPECT_EQ(outcome(ActionRunner::readableFile, inbox), unreadable("report.pdf"));
}

TEST(FileChecks, AFolderArgumentNamesAFolderSetting)
{
    // What counts is a reference that starts with $settings and a name; a filter or a deeper
    // member after the name is dropped, so "$settings.inbox.sub" still gives "inbox". A template
    // in braces, another root, a plain name, a number and null are all refused.
    const struct {
        JSONValue argument;
        QString outcome;
    } cases[] = {
        {"$settings.inbox", "inbox"},
        {"$settings.inbox | lower", "inbox"},
        {"$settings.inbox.sub", "inbox"},
        {"$settings", "files.list takes a folder setting like $settings.inbox"},
        {"inbox", "files.list takes a folder setting like $settings.inbox"},
        {"$state.inbox", "files.list takes a folder setting like $settings.inbox"},
        {"{$settings.inbox}/x", "files.list takes a folder setting like $settings.inbox"},
        {"{$settings.", "files.list takes a folder setting like $settings.inbox"},
        {7, "files.list takes a folder setting like $settings.inbox"},
        {JSONValue(), "files.list takes a folder setting like $settings.inbox"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.argument.plainText().toStdString());
        // Holds either the folder name or the failure's sentence, so accepted and refused
        // arguments share one column and one comparison.
        QString got;
        try {
            got = ActionRunner::folderSetting(each.argument, "files.list");
        } catch (const ActionFailure& failure) {
            got = failure.message;
        }
        EXPECT_EQ(got, each.outcome);
    }
}

} // namespace merrowby
