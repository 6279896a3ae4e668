// Each part of a running app announces its own changes: a whole value only when it differs, a
// change in place every time, and nothing for what another part holds.

#include "core/store/AppFiles.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/pictures/TestPictures.h"

#include <functional>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

// The one document every test here installs. The count has a default, so setting it to 0 on a new
// state writes the value it already holds. The settings pair a folder with a text because the two
// behave differently when an agent sets them, and the action has a single increment so that a run
// writes the state once.
const char* notes = R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes", "permissions": [],
    "state": {"count": {"type": "number", "default": 0}},
    "settings": {"dir": {"type": "folder", "label": "Folder"}, "name": {"type": "text", "label": "Name"}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"}, {"button": "Add", "on": "add"}]}}],
    "actions": {"add": {"steps": [{"increment": {"count": 1}}]}}})";

class RunningPartsTest : public StoreFixture {};

// Each row makes one change to a newly loaded app and compares the full list of announcements, so
// a missing, extra or reordered name fails as much as a wrong one.
TEST_F(RunningPartsTest, EachChangeAnnouncesWhatChangedAndNothingElse)
{
    install(json(notes));
    const struct {
        const char* name;
        std::function<void(RunningApp&)> change;
        // Names in the order they are announced, with repeats kept; an empty list means the change
        // must stay silent.
        QStringList announced;
    } cases[] = {
        {"a key set to the value it has", [](RunningApp& app) { app.state().set("count", 0); }, {"state"}},
        {"a key set twice",
         [](RunningApp& app) {
             // The second call leaves the count at 1 but is still announced, because a set counts
             // as a change in place and isn't compared with the old value.
             app.state().set("count", 1);
             app.state().set("count", 1);
         },
         {"state", "state"}},
        {"the same whole state", [](RunningApp& app) { app.state().replace(app.state().values()); }, {}},
        {"another whole state",
         [](RunningApp& app) {
             app.state().replace(JSONObject{{"count", 5}});
         },
         {"state"}},
        {"a card's write to a key the app doesn't declare",
         [](RunningApp& app) { app.state().setAt("meta", {}, 1); },
         {}},
        {"the same settings", [](RunningApp& app) { app.setup().setSettings(app.setup().settings()); }, {}},
        {"other settings",
         [](RunningApp& app) {
             app.setup().setSettings(JSONObject{{"name", "Bo"}});
         },
         {"settings"}},
        {"an agent's text setting",
         [](RunningApp& app) {
             // A text takes effect at once, unlike the folder in the next row, which comes through
             // the same call.
             app.setup().setSettingsFromAgent({{"name", "Bo"}});
         },
         {"settings"}},
        {"an agent's folder waits for the person",
         [](RunningApp& app) {
             app.setup().setSettingsFromAgent({{"dir", "/tmp"}});
         },
         {}},
        {"a waiting folder the person confirms",
         [](RunningApp& app) {
             // This call is silent, as the row above shows, so the one announcement expected here
             // comes from settling the folder.
             app.setup().setSettingsFromAgent({{"dir", "/tmp"}});
             app.setup().settlePendingFolders(true);
         },
         {"settings"}},
        {"a waiting folder the person declines",
         [](RunningApp& app) {
             app.setup().setSettingsFromAgent({{"dir", "/tmp"}});
             app.setup().settlePendingFolders(false);
         },
         {}},
        {"the missing connections and sign-ins read again", [](RunningApp& app) { app.setup().refreshMissing(); }, {}},
        {"a source's status noted twice",
         [](RunningApp& app) {
             // Statuses are changes in place, so an equal one is announced again; the equal system
             // change further down is compared as a whole and isn't.
             app.sources().note("feed", "running");
             app.sources().note("feed", "running");
         },
         {"meta", "meta"}},
        {"a source's status put back", [](RunningApp& app) { app.sources().restore("feed", JSONValue()); }, {"meta"}},
        {"the same grants", [](RunningApp& app) { app.approval().setGrants(app.approval().grants()); }, {}},
        {"no grants", [](RunningApp& app) { app.approval().setGrants(std::nullopt); }, {"grants"}},
        {"the sandboxed run, once",
         [](RunningApp& app) {
             app.approval().noteSandboxedRun();
             app.approval().noteSandboxedRun();
         },
         {"grants"}},
        {"the changes since approval read again, none new",
         [](RunningApp& app) { app.approval().refreshChanges(); },
         {}},
        {"a run from start to end",
         [](RunningApp& app) {
             // The wait lasts until the run has ended, so both its start and its end are in the
             // list, with the increment's state write between them.
             EXPECT_TRUE(TestLoop::wait(app.actions().runRequest({"add", {}})).ok);
         },
         {"running", "state", "running"}},
        {"a failure text", [](RunningApp& app) { app.actions().noteFailure("Boom", "add"); }, {"errors"}},
        {"the same system change twice",
         [](RunningApp& app) {
             app.actions().noteSystemChange({"audio.volume.set", 30, 50});
             app.actions().noteSystemChange({"audio.volume.set", 30, 50});
         },
         {"lastSystemChange"}},
        {"the status ticked twice",
         [](RunningApp& app) {
             app.look().advanceStatusTick();
             app.look().advanceStatusTick();
         },
         {"statusTick", "statusTick"}},
        {"the icon read again, unchanged", [](RunningApp& app) { app.look().reloadIcon(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each row, so that nothing a part holds in memory carries over; the store,
        // though, is shared by all rows.
        const std::unique_ptr<RunningApp> app = load(QStringLiteral("notes"));
        // A failed assertion here leaves the whole test, so the remaining rows don't run.
        ASSERT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
        ASSERT_TRUE(app->actions().canRun());
        // Listening starts after the load and just before the change, so nothing announced while
        // loading gets into the list.
        Announcements announced(*app);
        c.change(*app);
        EXPECT_EQ(announced.names, c.announced) << announced.names.join(u' ').toStdString();
    }
}

TEST_F(RunningPartsTest, TheIconAnnouncesOnlyAnotherPicture)
{
    install(json(notes));
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("notes"));
    Announcements announced(*app);
    // Saving touches only the store; the app sees the picture when it reads the icon again. Of the
    // three reads below, the first finds red, the second finds red again and stays silent, and the
    // third finds blue: two announcements.
    store.saveIcon(QStringLiteral("notes"), TestPictures::png(4, 4, Qt::red));
    app->look().reloadIcon();
    app->look().reloadIcon();
    store.saveIcon(QStringLiteral("notes"), TestPictures::png(4, 4, Qt::blue));
    app->look().reloadIcon();
    EXPECT_EQ(announced.names, (QStringList{"customIcon", "customIcon"}));
    EXPECT_FALSE(app->look().customIcon().isNull());
}

TEST_F(RunningPartsTest, ChangedFilesAndOutsideAnnounceApart)
{
    const JSONValue document = json(notes);
    const QString id = QStringLiteral("notes");
    store.install(id, document.encoded(), {{QStringLiteral("scripts/tidy.sh"), QByteArray("echo a")}}, false);
    // The grant records the hash of the same script bytes and the fingerprint of the same
    // document, so the app loads with no changes since approval.
    store.saveGrants(id, GrantRecord(QStringList(), 1, std::nullopt, {}, {},
                                     {{QStringLiteral("scripts/tidy.sh"), AppFiles::sha256("echo a")}}, false,
                                     AppDiff::fingerprint(document)));
    const std::unique_ptr<RunningApp> app = load(id);
    ASSERT_TRUE(app->approval().changedFiles().isEmpty());
    Announcements announced(*app);
    // The script now differs from its approved hash, while the document still matches its
    // fingerprint. That is why changedFiles is expected below without changedOutside.
    store.writeFiles(id, {{"scripts/tidy.sh", "echo b"}});
    // A failed run that names a changed script reads the changes again.
    app->actions().noteFailure(QStringLiteral("Script changed since you approved it: tidy.sh"), "add",
                               ErrorCode::ScriptChanged);
    // The order matters: the changes are read again before the error is announced.
    EXPECT_EQ(announced.names, (QStringList{"changedFiles", "errors"}));
    // A grant record of another behaviour names the document as changed outside.
    announced.names.clear();
    // This record also leaves out the script's hash, yet only changedOutside is expected.
    store.saveGrants(id, GrantRecord(QStringList(), 1, std::nullopt, {}, {}, {}, false, QStringLiteral("0000")));
    app->approval().refreshChanges();
    EXPECT_EQ(announced.names, QStringList{"changedOutside"});
}

} // namespace
} // namespace merrowby
