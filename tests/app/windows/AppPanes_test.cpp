// The Apps, Storage and Permissions panes over a real library and store, without a display: what
// the controls change in the library, the store and the activity log, read back from there; the
// archived list's reload and problem; the export's file, its refusal of a folder and its notice;
// and the delete question's two answers.

#include "app/cardsources/CardSourceList.h"
#include "app/library/Library.h"
#include "app/library/LibraryArchive.h"
#include "app/windows/AppPanes.h"
#include "app/windows/WindowContext.h"
#include "core/async/Cancellation.h"
#include "core/store/Bundles.h"
#include "core/store/KeptFiles.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/cardsources/FolderSources.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/async/TestLoop.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QSettings>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Two permissions and a source that signs in through the connection "work", so a test can take one
// grant away and see that the others stay.
const char* tea =
    R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea Timer", "permissions": ["notify", "net:api.example.com"],
    "sources": {"feed": {"fetch": "https://api.example.com/feed", "auth": "work"}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "hi"}]}}]})";
// No permissions and no sources, yet the Permissions pane is still expected to list it. The
// Storage pane is not, since no test gives it a file.
const char* notes = R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes", "permissions": [],
    "cards": [{"id": "main", "layout": {"column": [{"text": "hi"}]}}]})";

// The store in the temporary folder lasts for the whole test, while the library and the panes over
// it can be rebuilt with open(). The tests press controls through an Inspector and read the result
// back from the store, the settings file or the lists the fake desktop fills.
class AppPanesTest : public RuntimeFixture::StoreFixture {
protected:
    // Grants are saved before open(), so the library's first reload already sees tea with its
    // connection. The record is dereferenced unchecked: install() has to have written one.
    void SetUp() override
    {
        install(*JSONValue::parse(QByteArray(tea)));
        install(*JSONValue::parse(QByteArray(notes)));
        // The connection approved too.
        GrantRecord record = *store.grants("tea");
        // Changes the connections alone; the permissions that install() granted are saved back as
        // they were read.
        record.connections = {"work"};
        store.saveGrants("tea", record);
        open();
    }

    // The same paths on each call, all under the temporary folder. That is how a second open()
    // finds the settings the first library wrote, and how a test can read them for itself.
    Library::Defaults defaults() const
    {
        return {temp.filePath("config/Merrowby.conf"), temp.filePath("config/Former.conf"), temp.filePath("Former")};
    }

    // Called by SetUp, and again by a test that wants a restart or has changed libraryServices.
    // The Inspectors made before a second call still hold the old panes' view until they are
    // updated.
    void open()
    {
        // The panes were built on *library, so they go before the next assignment destroys the old
        // library.
        panes.reset();
        library = std::make_unique<Library>(store, services, libraryServices, defaults());
        library->reload();
        AppPanes::Desktop desktop;
        // Stands in for the question box: notes the wording and replies with `answer`, an index
        // into the buttons. With "Delete Files|Cancel", 0 is the yes and 1 the no; an empty answer
        // picks neither.
        desktop.ask = [this](QString title, QString message, QStringList buttons) -> QCoro::Task<std::optional<int>> {
            asked << title << message << buttons.join(u'|');
            co_return answer;
        };
        // Stands in for the save dialog. An empty `target` is a cancelled chooser; otherwise its
        // path is returned whatever name was proposed.
        desktop.exporting.choose = [this](QString name, bool, QString title,
                                          QString message) -> QCoro::Task<std::optional<QString>> {
            proposed << name;
            titled << title + u'|' + message;
            std::optional<QString> chosen = target;
            co_return chosen;
        };
        // Adds two entries for one warning, title then detail, so a size of 2 means one warning
        // and 4 means two.
        desktop.exporting.warn = [this](QString title, QString detail) -> QCoro::Task<void> {
            warned << title << detail;
            co_return;
        };
        desktop.showFolder = [this](const QString& folder) { shown << folder; };
        // Made once and kept over a second open(), so the sources already read stay while the
        // library is replaced.
        if (!sources)
            sources = std::make_unique<CardSourceList>(
                FolderSources::options(defaults().settingsPath, temp.filePath("home")));
        desktop.cardSources = sources.get();
        // The same folder the source list was given as its home. A typed "~/Cards" therefore ends
        // up inside the temporary folder and not in the home of whoever runs the test.
        desktop.home = temp.filePath("home");
        desktop.chooseFolder = [this](FileChooser::Request request) -> QCoro::Task<std::optional<QStringList>> {
            // Notes the button label together with the kind asked for, so "Add Source folders"
            // checks both in one string.
            chooser << request.acceptLabel + (request.directory ? " folders" : " files");
            std::optional<QStringList> chosen = chosenFolder;
            co_return chosen;
        };
        panes = std::make_unique<AppPanes>(*library, windows, desktop);
        // The connection ends with the panes it was made on, so each open() connects anew; the
        // count itself is not reset.
        QObject::connect(panes.get(), &AppPanes::changed, [this] { ++changes; });
    }

    // Records of one type as "app|name|via", with "-" where there is no name: a revoked permission
    // reads "tea|notify|user", an export "tea|-|user".
    QStringList events(const QString& type) const
    {
        QStringList found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTime()))
            if (record["type"] == JSONValue(type))
                found << record["app"].plainText() + u'|' + record["name"].stringValue().value_or("-") + u'|'
                             + record["via"].plainText();
        return found;
    }

    // Presses the first button found in the element with this id, which may be a whole row. The
    // asserts return from this helper and not from the test, so a missing id is reported and the
    // test goes on. The Inspector is not redrawn here; call update() to see what the press
    // changed.
    static void pressIn(view::Inspector& ins, const QString& id)
    {
        const view::Element* found = ins.find(id);
        ASSERT_TRUE(found) << qPrintable(id);
        const std::vector<view::ButtonInfo> buttons = view::buttons(*found);
        ASSERT_FALSE(buttons.empty()) << qPrintable(id);
        // Copied out before the call, so the running function doesn't depend on an element that
        // its own work may replace.
        const std::function<void()> action = buttons.front().element->as<view::Button>()->action;
        action();
    }

    LibraryServices libraryServices;
    WindowContext windows;
    // Declared before `panes`, so it is destroyed after them; they refer to it.
    std::unique_ptr<Library> library;
    std::unique_ptr<AppPanes> panes;
    int changes = 0;
    QStringList asked, proposed, titled, warned, shown;
    std::optional<int> answer;
    std::optional<QString> target;
    std::unique_ptr<CardSourceList> sources;
    std::optional<QStringList> chosenFolder;
    QStringList chooser;
};

TEST_F(AppPanesTest, TheSwitchTurnsTheAppOffAndTheChoiceOutlivesTheLibrary)
{
    view::Inspector ins(panes->apps());
    EXPECT_TRUE(ins.find("app:tea") && ins.find("app:notes"));
    pressIn(ins, "switch:tea");
    EXPECT_TRUE(library->disabled().contains("tea"));
    EXPECT_GE(changes, 1);
    // Read through separate QSettings and not from the library, so the choice is known to have
    // left it; the list holds app ids.
    EXPECT_EQ(QSettings(defaults().settingsPath, QSettings::IniFormat).value("turnedOffApps").toStringList(),
              QStringList{"tea"});
    // The row stays, switched off; so after a restart.
    open();
    // Until this call the Inspector shows the view of the panes that open() destroyed.
    ins.update(panes->apps());
    ASSERT_TRUE(ins.find("switch:tea"));
    EXPECT_EQ(view::buttons(*ins.find("switch:tea")).front().element->view.node().kind(), view::Kind::Button);
    EXPECT_TRUE(library->disabled().contains("tea"));
    // Neither the press nor the reopening leaves a record of this type in the activity log.
    EXPECT_TRUE(events("app.turned_off").isEmpty());
}

TEST_F(AppPanesTest, ArchivedAppsComeBackAndAFailedRestoreSaysWhy)
{
    // Archived through the library, which takes notes out of the running apps too; tea below is
    // archived in the store directly.
    library->archiving().archive(*library->app("notes"), "user");
    // A second copy of tea, archived while the first is installed.
    store.archive("tea", QDateTime::currentDateTimeUtc().addDays(-2));
    // Archive first, then install: the id is free again by then, and tea ends up both archived and
    // installed, which is the clash the restore has to meet.
    store.install("tea", QByteArray(tea), {}, false);
    // The store was changed without the library, so it has to read the apps again. The same goes
    // for the panes' archived list, which showingApps() reads.
    library->reload();
    panes->showingApps();
    ASSERT_EQ(panes->archived().apps.size(), 2u);

    view::Inspector ins(panes->apps());
    // notes was archived just now and tea is dated two days back, so notes is at 0 and tea at 1.
    const QString teaRow = "archived:" + panes->archived().apps[1].folder;
    ASSERT_TRUE(ins.find(teaRow));
    pressIn(ins, teaRow);
    EXPECT_EQ(panes->archived().problem, "An app called 'tea' is already installed");
    // The refused copy stays in the archive and can be tried again.
    EXPECT_EQ(panes->archived().apps.size(), 2u);
    ins.update(panes->apps());
    EXPECT_EQ(view::texts(*ins.find("archived.problem")), QStringList{"An app called 'tea' is already installed"});

    // Restoring notes works: the list is read again, the problem goes, the app is installed.
    pressIn(ins, "archived:" + panes->archived().apps[0].folder);
    EXPECT_FALSE(panes->archived().problem);
    ASSERT_EQ(panes->archived().apps.size(), 1u);
    ASSERT_NE(library->app("notes"), nullptr);
    EXPECT_TRUE(library->app("notes")->store().has_value());
    // One record, for notes: the refused restore of tea was not logged.
    EXPECT_EQ(events("app.restored"), QStringList{"notes|-|user"});
    ins.update(panes->apps());
    EXPECT_TRUE(ins.find("app:notes"));
}

TEST_F(AppPanesTest, ExportWritesTheChosenFileAndRefusesAFolder)
{
    target = temp.filePath("out/tea.quillet.json");
    QDir().mkpath(temp.filePath("out"));
    // The flag picks the form of the export. With true the proposed name is tea.quillet.json and
    // the file parses as JSON; with false the name is tea.quillet.
    TestLoop::wait(panes->exportApp("tea", true));
    EXPECT_EQ(proposed, QStringList{"tea.quillet.json"});
    // The chooser's title is short; the sentence goes inside it.
    EXPECT_EQ(titled,
              QStringList{"Export Tea Timer|Exports the app and its files only: no settings, data, grants or keys."});
    QFile written(*target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::optional<JSONValue> bundle = JSONValue::parse(written.readAll());
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(warned.isEmpty());
    EXPECT_EQ(events("app.exported"), QStringList{"tea|-|user"});

    // A folder where the file would go: refused, the folder and what it holds untouched.
    target = temp.filePath("out/folder.quillet");
    QDir().mkpath(*target);
    QFile inside(*target + "/keep.txt");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("kept");
    inside.close();
    TestLoop::wait(panes->exportApp("tea", false));
    EXPECT_EQ(proposed.last(), "tea.quillet");
    // One warning, as title and detail.
    ASSERT_EQ(warned.size(), 2);
    EXPECT_EQ(warned[0], "Couldn't export Tea Timer");
    EXPECT_TRUE(QFileInfo(*target).isDir());
    EXPECT_TRUE(QFile::exists(*target + "/keep.txt"));
    // Still the first export's record; a refused one adds none.
    EXPECT_EQ(events("app.exported").size(), 1);

    // Cancelling the chooser does nothing; an app whose files are gone says so.
    target.reset();
    // No target, so the chooser counts as cancelled: the warnings stay at two entries.
    TestLoop::wait(panes->exportApp("tea", false));
    EXPECT_EQ(warned.size(), 2);
    target = temp.filePath("out/notes.quillet");
    // Removed behind the library's back. The app is still loaded, so the warning can name it
    // although its document can't be read.
    QFile::remove(*store.folder("notes") + "/app.json");
    TestLoop::wait(panes->exportApp("notes", false));
    ASSERT_EQ(warned.size(), 4);
    EXPECT_EQ(warned[2], "Couldn't export Notes");
    EXPECT_EQ(warned[3], "The app's files are missing");
    // The failure leaves no empty or partial file at the chosen path.
    EXPECT_FALSE(QFile::exists(*target));
}

TEST_F(AppPanesTest, DeleteFilesAsksAndOnlyAYesDeletes)
{
    const QString folder = *store.keptFolder("tea");
    // One kept file and one in the trash below it, so the two counts can be told apart.
    QDir().mkpath(folder + "/.trash");
    for (const QString& path :
         {folder + "/f_aaaaaaaaaaaaaaaaaaaa.jpg", folder + "/.trash/f_bbbbbbbbbbbbbbbbbbbb.jpg"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("12345");
    }
    view::Inspector ins(panes->storage());
    EXPECT_TRUE(ins.find("card:tea"));
    // notes keeps no files, so it gets no card.
    EXPECT_FALSE(ins.find("card:notes"));
    pressIn(ins, "show:tea");
    EXPECT_EQ(shown, QStringList{folder});

    answer = 1; // Cancel
    TestLoop::wait(panes->deleteFiles("tea"));
    EXPECT_EQ(asked, (QStringList{"Delete every file Tea Timer keeps on this computer?",
                                  "Its rows stay, without their photos and files. Copies in Merrowby cloud are "
                                  "deleted too. This can't be undone.",
                                  "Delete Files|Cancel"}));
    // Two files are on disk, but usage() gives 1: the one in .trash is counted by trashUsage()
    // alone.
    EXPECT_EQ(KeptFiles::usage(folder).files, 1);
    EXPECT_TRUE(events("files.deleted").isEmpty());

    pressIn(ins, "empty:tea");
    EXPECT_EQ(KeptFiles::trashUsage(folder).files, 0);
    EXPECT_EQ(events("files.trash_emptied"), QStringList{"tea|-|user"});
    ins.update(panes->storage());
    // With nothing left in the trash the button to empty it is gone, while the kept file is still
    // there for the next step.
    EXPECT_FALSE(ins.find("empty:tea"));

    // The index of "Delete Files".
    answer = 0;
    TestLoop::wait(panes->deleteFiles("tea"));
    EXPECT_EQ(KeptFiles::usage(folder).files, 0);
    EXPECT_EQ(events("files.deleted"), QStringList{"tea|-|user"});
    ins.update(panes->storage());
    // The card goes with the last file, and the empty text takes its place.
    EXPECT_FALSE(ins.find("card:tea"));
    EXPECT_TRUE(ins.find("cards.empty"));
}

// The question outlives the pane that asked it (another tab chosen meanwhile): a yes still
// deletes, as the person was told it would.
TEST_F(AppPanesTest, DeleteFilesConfirmedAfterThePaneWentStillDeletes)
{
    const QString folder = *store.keptFolder("tea");
    QDir().mkpath(folder);
    QFile file(folder + "/f_aaaaaaaaaaaaaaaaaaaa.jpg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // Holds the question open until the test fires it. The lambda below keeps its own copy, and
    // firing this one wakes it.
    const Wakeup answered;
    AppPanes::Desktop desktop;
    desktop.ask = [answered](QString, QString, QStringList) -> QCoro::Task<std::optional<int>> {
        co_await answered;
        co_return 0;
    };
    // A second set of panes on the fixture's library, so it can be destroyed while the library
    // lives on.
    auto pane = std::make_unique<AppPanes>(*library, windows, desktop);
    // A QCoro task starts running at the call, so it has reached the question and waits there
    // before the pane is destroyed on the next line.
    QCoro::Task<void> asking = pane->deleteFiles("tea");
    pane.reset();
    // The task resumes with its pane gone. What it needs after the answer can't come from the
    // pane, or this would read freed memory.
    answered.fire();
    TestLoop::wait(std::move(asking));
    EXPECT_EQ(KeptFiles::usage(folder).files, 0);
    EXPECT_EQ(events("files.deleted"), QStringList{"tea|-|user"});
}

TEST_F(AppPanesTest, RevokeMovesTheEntryToTheMissingRowAndAllowAgainAsksTheSheet)
{
    std::vector<ApprovalRequest> requests;
    // Keeps each request for the checks below and says yes without waiting.
    libraryServices.askApproval = [&](ApprovalRequest request) -> QCoro::Task<bool> {
        requests.push_back(std::move(request));
        co_return true;
    };
    // SetUp built the library before askApproval was set, so it is built again with it.
    open();
    view::Inspector ins(panes->permissions());
    EXPECT_TRUE(ins.find("perms:tea") && ins.find("perms:notes"));
    EXPECT_FALSE(ins.find("missing:tea"));
    pressIn(ins, "revoke:tea/connection:work");
    // Pressed in the view drawn before the first revoke. The second must start from the saved
    // record and not from that view, or it would bring "work" back.
    pressIn(ins, "revoke:tea/notify");
    EXPECT_EQ(store.grants("tea")->connections, QStringList());
    // Each revoke takes out its own entry only; the net permission was not touched.
    EXPECT_EQ(store.grants("tea")->granted, QStringList{"net:api.example.com"});
    EXPECT_EQ(events("permission.revoked"), (QStringList{"tea|connection:work|user", "tea|notify|user"}));

    // Drawn from the reloaded app: the two now show as missing.
    ins.update(panes->permissions());
    EXPECT_FALSE(ins.find("granted:tea/notify"));
    ASSERT_TRUE(ins.find("missing:tea"));
    // The two are the connection and notify; net:api.example.com is still granted and not counted.
    EXPECT_EQ(view::texts(*ins.find("missing:tea")).value(0), "2 not allowed: parts of this app won't run");

    pressIn(ins, "allow:tea");
    // The press returns before the approval is saved, so the loop runs until the grant shows up in
    // the store.
    EXPECT_TRUE(TestLoop::spinUntil([&] { return store.grants("tea")->granted.contains("notify"); }, 30000));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].from, "Settings");
    // Only what is missing is asked for as new: net:api.example.com is not in the list, and the
    // connection comes in a list of its own.
    EXPECT_EQ(requests[0].newOnly, QStringList{"notify"});
    EXPECT_EQ(requests[0].connections, QStringList{"work"});
    EXPECT_EQ(store.grants("tea")->connections, QStringList{"work"});
    ins.update(panes->permissions());
    EXPECT_FALSE(ins.find("missing:tea"));
}

TEST_F(AppPanesTest, TornOrHostileFilesKeepTheDefaults)
{
    // An archived copy whose record is torn and whose name is written to look like markup.
    store.install("odd", R"x({"app": "odd", "name": "**Odd** [x](https://evil.example)"})x", {}, false);
    // The first archived app in this test, so front() on the next line is this one.
    store.archive("odd", QDateTime::currentDateTimeUtc());
    const QString archivedFolder = store.archivedFolder() + u'/' + store.archivedApps().front().folder;
    QFile record(archivedFolder + "/archived.json");
    ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The closing brace is missing, so the text doesn't parse at all; the values are of the wrong
    // kind besides.
    record.write(R"({"kind": 7, "archived_at": "soon")");
    record.close();
    panes->showingApps();
    ASSERT_EQ(panes->archived().apps.size(), 1u);
    view::Inspector ins(panes->apps());
    const view::Element* row = ins.find("archived:" + panes->archived().apps[0].folder);
    ASSERT_TRUE(row);
    // The name is shown letter for letter, with its asterisks and brackets, and is not turned into
    // bold text or a link.
    EXPECT_EQ(view::texts(*row).value(0), "**Odd** [x](https://evil.example)");
    // With the record unreadable the row falls back to "Kept". Only the start is compared, as what
    // follows isn't fixed.
    EXPECT_TRUE(view::texts(*row).value(1).startsWith("Kept · archived ")) << qPrintable(view::texts(*row).value(1));
    EXPECT_FALSE(view::buttons(*row).size() > 1) << "a kept app has only Restore";

    // A grant record torn after the pane was drawn: Revoke saves, logs and reloads nothing.
    view::Inspector perms(panes->permissions());
    ASSERT_TRUE(perms.find("revoke:tea/notify"));
    const QString grants = *store.folder("tea") + "/grants.json";
    QFile torn(grants);
    ASSERT_TRUE(torn.open(QIODevice::WriteOnly | QIODevice::Truncate));
    torn.write(R"({"granted": ["notify")");
    torn.close();
    pressIn(perms, "revoke:tea/notify");
    EXPECT_TRUE(events("permission.revoked").isEmpty());
    ASSERT_TRUE(torn.open(QIODevice::ReadOnly));
    // Byte for byte what was written above. Saving here would have replaced a record that couldn't
    // be read with one made from nothing.
    EXPECT_EQ(torn.readAll(), R"({"granted": ["notify")");
    // Drawn again, the app no longer counts as approved.
    library->reloadApp("tea");
    // Needs the reload just before it: the pane draws tea from the library, which still had the
    // grants it read earlier.
    perms.update(panes->permissions());
    EXPECT_FALSE(perms.find("perms:tea"));
    EXPECT_TRUE(perms.find("perms:notes"));
}

// The card sources section over a real list reading real folders: typed and chosen folders
// saved to the settings file, each read's count, a refusal kept under the field, the rows'
// File Manager and Remove, and each showing of the pane reading the folders again.
TEST_F(AppPanesTest, CardSourcesAreAddedCountedAndRemovedFromTheAppsPane)
{
    const QString home = temp.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home + "/Cards") && QDir().mkpath(home + "/More"));
    const auto write = [](const QString& path, const QString& id) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"app": "%1", "name": "%1"})").arg(id).toUtf8());
    };
    write(home + "/Cards/sun.json", "sun");
    // The sources as saved, in the order they were added.
    const auto saved = [this] {
        return QSettings(defaults().settingsPath, QSettings::IniFormat).value("cardSources").toStringList();
    };
    view::Inspector ins(panes->apps());
    const auto redrawn = [&] {
        // The condition is never true, so this just runs the event loop for a short while and lets
        // pending work finish before the view is made again.
        TestLoop::spinUntil([] { return false; }, 50);
        ins.update(panes->apps());
    };
    // Looks the field up afresh on each call, because a redraw may replace the element; null when
    // the section or its input isn't there.
    const auto input = [&]() -> const view::TextInput* {
        const view::Element* field = ins.find("sources.field");
        const auto inputs =
            field ? view::findAll(*field, [](const view::Element& e) { return e.kind() == view::Kind::TextInput; })
                  : std::vector<const view::Element*>();
        return inputs.empty() ? nullptr : inputs.front()->as<view::TextInput>();
    };
    const auto typeAndAdd = [&](const QString& text) {
        ASSERT_TRUE(input());
        const auto edit = input()->onEdit;
        edit(text);
        // The edit has to be drawn before the submit handler is taken, so that the handler belongs
        // to the field holding the new text.
        ins.refresh();
        const auto submit = input()->onSubmit;
        submit();
        redrawn();
    };
    EXPECT_TRUE(ins.texts().contains("No sources yet. Add a folder of cards, or a public GitHub repo."));

    // A typed folder is saved expanded and read at once; a text that names nothing is refused.
    typeAndAdd("~/Cards");
    EXPECT_EQ(saved(), QStringList{home + "/Cards"});
    // The folder appears as a key here once it has been read, which happens some time after it was
    // added.
    ASSERT_TRUE(TestLoop::spinUntil([&] { return sources->cards().contains(home + "/Cards"); }, 30000));
    redrawn();
    EXPECT_TRUE(view::texts(*ins.find("source:" + home + "/Cards")).contains("1 card"));
    typeAndAdd("Cards");
    // "Cards" is no full path, doesn't start with ~ and isn't a repository, so it is not looked up
    // under home, although a folder of that name is there.
    EXPECT_EQ(saved(), QStringList{home + "/Cards"});
    EXPECT_TRUE(ins.find("sources.problem"));

    // Choose Folder… asks the chooser for a folder and saves the one chosen.
    chosenFolder = QStringList{home + "/More"};
    pressIn(ins, "sources.choose");
    redrawn();
    EXPECT_EQ(chooser, QStringList{"Add Source folders"});
    EXPECT_EQ(saved(), (QStringList{home + "/Cards", home + "/More"}));
    // An empty folder gets its key as well. That tells "read, 0 cards" from "not read yet".
    ASSERT_TRUE(TestLoop::spinUntil([&] { return sources->cards().contains(home + "/More"); }, 30000));
    redrawn();
    EXPECT_TRUE(view::texts(*ins.find("source:" + home + "/More")).contains("0 cards"));

    // Each showing of the pane reads the folders again.
    write(home + "/More/moon.json", "moon");
    write(home + "/More/rain.json", "rain");
    panes->showingApps();
    // The key is there from the first read, so the wait is for the count: moon and rain make 2.
    ASSERT_TRUE(TestLoop::spinUntil([&] { return sources->cards().value(home + "/More").size() == 2; }, 30000));
    redrawn();
    EXPECT_TRUE(view::texts(*ins.find("source:" + home + "/More")).contains("2 cards"));

    pressIn(ins, "source.show:" + home + "/More");
    EXPECT_EQ(shown, QStringList{home + "/More"});
    pressIn(ins, "source.remove:" + home + "/Cards");
    redrawn();
    EXPECT_EQ(saved(), QStringList{home + "/More"});
    EXPECT_FALSE(ins.find("source:" + home + "/Cards"));
    EXPECT_GE(changes, 1);
}

// The Apps pane drawn offscreen with its card sources: a folder read, and a repository whose
// read failed, its sentence in its text's place; the section stands between the installed apps
// and the archive. Set MERROWBY_PNG_DIR to keep the picture.
class AppPanesDrawn : public TestGui::Suite<AppPanesDrawn, AppPanesTest> {};

TEST_F(AppPanesDrawn, TheCardSourcesSectionStandsBetweenTheAppsAndTheArchive)
{
    const QString home = temp.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home + "/Cards"));
    for (const char* id : {"sun", "moon"}) {
        QFile file(home + "/Cards/" + QString::fromUtf8(id) + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"app": "%1", "name": "%1"})").arg(QString::fromUtf8(id)).toUtf8());
    }
    const QString repo = QStringLiteral("https://github.com/ada/cards");
    sources->add(CardSources::Source::folder(home + "/Cards"));
    // Dereferenced at once, so the address must be one that parse() accepts.
    sources->add(*CardSources::parse(repo, home));
    // Both have to be settled, the folder with its cards and the repository with its problem, or
    // the picture would show a section still being read.
    ASSERT_TRUE(TestLoop::spinUntil(
        [&] { return sources->cards().contains(home + "/Cards") && sources->problems().contains(repo); }, 20000))
        << "the sources were never read";

    ui::OffscreenView drawn({.width = 640, .height = 900});
    drawn.setView(panes->apps());
    const QImage image = drawn.grab();
    // Empty when the variable isn't set, and then no picture is written.
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(image, QDir(dir).filePath("settings-apps-card-sources.png"));

    // The item's distance from the top of the scene, so a smaller number stands higher. A missing
    // item fails the test and gives -1.
    const auto top = [&](const QString& id) -> double {
        QQuickItem* item = drawn.host().itemFor(id);
        EXPECT_NE(item, nullptr) << qPrintable(id);
        return item ? item->mapToScene(QPointF(0, 0)).y() : -1;
    };
    EXPECT_LT(top("section.Installed"), top("section.Card Sources"));
    EXPECT_LT(top("section.Card Sources"), top("section.Archived"));
    const QStringList texts = view::texts(drawn.host().element());
    EXPECT_TRUE(texts.contains("2 cards"));
    EXPECT_TRUE(texts.contains(sources->problems().value(repo)));
    // contains() compares whole entries, so a problem sentence that mentions the address would
    // still pass; the address on its own line would not.
    EXPECT_FALSE(texts.contains(repo)) << "the problem takes the text's place";
}

} // namespace
} // namespace merrowby
