// What changed since approval, as the running app holds it: carried files against the pinned
// hashes (gone, new, edited), protected files edited behind the program's back, and a document
// whose behaviour is no longer the approved one.

#include "app/runtime/ApprovalChanges.h"
#include "core/store/AppFiles.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <QFile>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

const char* notes = R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes", "permissions": [],
    "state": {"text": {"type": "text", "default": ""}},
    "cards": [{"id": "main", "layout": {"text": "$text"}}]})";

class ApprovalChangesTest : public StoreFixture {
protected:
    // Installs the app with carried files and approves it with those files pinned.
    void installPinned(const AppFiles::FileSet& files)
    {
        const JSONValue document = json(notes);
        store.install(QStringLiteral("notes"), document.encoded(), files, false);
        store.saveGrants(QStringLiteral("notes"),
                         GrantRecord({}, 1, QStringLiteral("user"), {}, {}, AppFiles::hashes(files), false,
                                     AppDiff::fingerprint(document)));
    }
};

TEST_F(ApprovalChangesTest, CarriedFilesAgainstThePinnedHashes)
{
    installPinned({{"scripts/fetch.sh", "echo 1"}, {"scripts/keep.sh", "echo 2"}, {"assets/list.txt", "a"}});
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("notes"));
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->approval().changedFiles().isEmpty()) << app->approval().changedFiles().join(",").toStdString();
    EXPECT_TRUE(app->approval().changedOutside().isEmpty());

    Announcements announced(*app);
    // One edited, one deleted, one added.
    store.writeFiles(
        QStringLiteral("notes"),
        {{"scripts/fetch.sh", "echo changed"}, {"scripts/keep.sh", "echo 2"}, {"scripts/new.sh", "echo 3"}});
    app->approval().refreshChanges();
    EXPECT_EQ(app->approval().changedFiles(), (QStringList{"assets/list.txt", "scripts/fetch.sh", "scripts/new.sh"}));
    EXPECT_TRUE(app->approval().changedOutside().isEmpty());
    EXPECT_EQ(announced.names, QStringList{"changedFiles"});

    // Nothing new: no announcement.
    announced.names.clear();
    app->approval().refreshChanges();
    EXPECT_TRUE(announced.names.isEmpty());
}

TEST_F(ApprovalChangesTest, ProtectedFilesAndBehaviourChangedOutside)
{
    installPinned({});
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("notes"));
    ASSERT_TRUE(app);
    store.saveSettings(QStringLiteral("notes"), JSONObject{{"a", 1}});
    app->approval().refreshChanges();
    EXPECT_TRUE(app->approval().changedOutside().isEmpty());

    // Settings edited behind the program's back, and an approval on disk of another behaviour.
    QFile settings(QDir(store.root).filePath(QStringLiteral("apps/notes/settings.json")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(R"({"a": 2})");
    settings.close();
    store.saveGrants(QStringLiteral("notes"),
                     GrantRecord({}, 1, QStringLiteral("user"), {}, {}, {}, false, QStringLiteral("0000")));
    app->approval().refreshChanges();
    EXPECT_EQ(app->approval().changedOutside(), (QStringList{"settings.json", "app.json"}));

    // No store: nothing can have changed.
    const ApprovalChanges none =
        ApprovalChanges::of(QStringLiteral("notes"), json(notes), app->approval().grants(), std::nullopt);
    EXPECT_TRUE(none.changedFiles.isEmpty());
    EXPECT_TRUE(none.changedOutside.isEmpty());
}

} // namespace
} // namespace merrowby
