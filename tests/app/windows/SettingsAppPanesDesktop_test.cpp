// The Settings window's Apps, Storage and Permissions tabs as a real X window (Xvfb and openbox
// from tests/scripts/watch-session.sh --windows), each main control clicked with xdotool as a
// person would and read back from the settings file, the store and the activity log: an app
// switched off, an archived app restored, a card's trash emptied and its files deleted after the
// question, "Show in File Manager" reaching a dbusmock file manager, a permission revoked and
// allowed again through the approval sheet. Screenshots go to MERROWBY_PNG_DIR. Skips outside
// that session (the ctest entry fails then).

#include "app/cardsources/CardSourceList.h"
#include "app/library/Library.h"
#include "app/library/LibraryArchive.h"
#include "app/windows/ApprovalSheet.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowContext.h"
#include "core/async/Cancellation.h"
#include "core/shell/Settings.h"
#include "core/store/KeptFiles.h"
#include "core/view/Inspect.h"
#include "tests/app/MockService.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/SettingsDesktop.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QUrl>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using SettingsDesktop::click;
using SettingsDesktop::shows;
using SettingsWindow::Tab;
using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;
using WindowsDesktop::click;

// Tea asks for two permissions and SetUp grants both, so the Permissions test can revoke "notify"
// and check that the net one stays. Its id ends the row ids the tests click, as in "switch:tea" or
// "revoke:tea/notify".
const char* tea = R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea Timer",
    "permissions": ["notify", "net:api.example.com"],
    "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}]})";
// Notes asks for no permission and keeps no files. The Storage tab therefore has no card for it,
// while the Permissions tab still lists it.
const char* notes = R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes", "permissions": [],
    "cards": [{"id": "main", "layout": {"column": [{"text": "notes"}]}}]})";

// Every test starts from the same state: tea and notes installed and approved, tea with both its
// permissions granted, and the library open on that store. Tests then act through the window and
// read the result from the store, the settings file or the event log.
class SettingsAppPanesDesktop : public WindowsDesktop::Suite<SettingsAppPanesDesktop> {
public:
    // Widgets: the export's chooser falls back to Qt's own dialog where no portal runs, as here.

protected:
    void SetUp() override
    {
        TestGui::Suite<SettingsAppPanesDesktop>::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be checked
        // here before anything is installed.
        if (IsSkipped())
            return;
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(integrity.makeKey());
        installApproved("tea", tea);
        // The record is read, changed in one field and saved whole, which keeps what the approved
        // install wrote in the others. It has to exist already, so the install comes first.
        GrantRecord record = *store.grants("tea");
        record.granted = {"notify", "net:api.example.com"};
        store.saveGrants("tea", record);
        installApproved("notes", notes);
        // The library opens last, when both apps and tea's grants are already in the store.
        openLibrary();
        // Allow Again asks on the approval sheet, as the launch has it.
        library->services().askApproval = [](ApprovalRequest request) -> QCoro::Task<bool> {
            // The flag is shared because two sides hold it: the completion that writes it and this
            // coroutine, which reads it after waking. The lambda captures nothing, since captures
            // would live in the lambda object and not in the coroutine's frame; the request is
            // taken by value for the same reason.
            auto allowed = std::make_shared<bool>(false);
            const Wakeup answered;
            PendingApproval pending;
            pending.request = std::move(request);
            pending.completion = [allowed, answered](bool yes) {
                *allowed = yes;
                // The answer is stored before the wakeup fires, as the coroutine reads it once it
                // resumes.
                answered.fire();
            };
            ApprovalSheet::ask(std::move(pending));
            co_await answered;
            co_return *allowed;
        };
    }
    void TearDown() override
    {
        // The window was opened with the fixture's library, windows and services, so it goes
        // before they are destroyed. GoogleTest calls TearDown after a skipped SetUp too, when no
        // window was opened.
        SettingsWindow::discard();
        wait(100);
    }

    QQuickWindow* open(Tab tab) { return SettingsDesktop::open(*library, tab, windows, services); }

    // Gives one "app|name" text for each logged event of the type, with "-" where the record has
    // no name: revoking notify gives "tea|notify", restoring notes gives "notes|-". Tests compare
    // the whole list, so an event logged twice fails as well as one that is missing.
    QStringList events(const QString& type) const
    {
        QStringList found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTime()))
            if (record["type"] == JSONValue(type))
                found << record["app"].plainText() + u'|' + record["name"].stringValue().value_or("-");
        return found;
    }

    // Puts a 2048-byte file straight into the app's kept folder, or into ".trash" below it,
    // without going through the app. A failed ASSERT here leaves only this helper; the calling
    // test runs on.
    void keep(const QString& app, const QString& name, bool trash)
    {
        QString folder = *store.keptFolder(app) + (trash ? "/.trash" : "");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
    }

    // Handed to the window by open(), so it is a member and outlives the test body.
    SettingsWindow::Services services;
};

TEST_F(SettingsAppPanesDesktop, AppsTabTurnsAnAppOffAndRestoresAnArchivedOne)
{
    // Archived before the window opens, so the tab's first drawing already has notes among the
    // archived apps.
    library->archiving().archive(*library->app("notes"), "user");
    QQuickWindow* window = open(Tab::Apps);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shows("app:tea"));
    EXPECT_FALSE(shows("app:notes"));
    // The archived row's id is built from the folder name, which the archive chose, so the test
    // reads it from the store.
    const std::vector<StoreFiles::ArchivedApp> archived = store.archivedApps();
    ASSERT_EQ(archived.size(), 1u);
    ASSERT_TRUE(shows("archived:" + archived[0].folder));
    shot(window, "settings-apps-pane.png");

    click("switch:tea");
    ASSERT_TRUE(waitFor([&] { return library->disabled().contains("tea"); }, 30000)) << "tea is still on";
    // A fresh QSettings on the same path shows that the switch reached the settings file and not
    // just the library's memory.
    EXPECT_EQ(QSettings(settingsPath(), QSettings::IniFormat).value("turnedOffApps").toStringList(),
              QStringList{"tea"});
    // An app switched off keeps its row, or there would be no switch to turn it on again.
    EXPECT_TRUE(shows("app:tea"));

    // The Export menu opens with its two forms, in a menu of its own.
    click("export:tea");
    ASSERT_TRUE(waitFor(
        [] {
            return !WindowsDesktop::menuRow(".quillet File…").isEmpty()
                   && !WindowsDesktop::menuRow("JSON File…").isEmpty();
        },
        3000));
    shot(nullptr, "settings-apps-export-menu.png");
    // A second click on the button closes the menu. The test waits until it is gone, so that the
    // Restore click below lands on the window.
    click("export:tea");
    ASSERT_TRUE(waitFor([] { return !ui::MenuWindow::current(); }, 30000));

    click("restore:" + archived[0].folder);
    // The app is null until the restore has brought it back, so that is tested before its store is
    // asked for.
    ASSERT_TRUE(waitFor([&] { return library->app("notes") && library->app("notes")->store(); }, 30000))
        << "notes didn't come back";
    EXPECT_TRUE(store.archivedApps().empty());
    EXPECT_EQ(events("app.restored"), QStringList{"notes|-"});
    EXPECT_TRUE(waitFor([&] { return shows("app:notes") && shows("archived.empty"); }, 30000));
    shot(window, "settings-apps-pane-after.png");
}

// No portal answers in this session, so the export asks in Qt's own save dialog: titled with the
// verb and the app's name (as the window manager reads it), the sentence of what an export holds
// shown inside it, it proposes the file name at home, and Return takes it.
TEST_F(SettingsAppPanesDesktop, ExportingAsJSONAsksWhereWithTheProposedNameAndWritesIt)
{
    QQuickWindow* window = open(Tab::Apps);
    ASSERT_NE(window, nullptr);
    click("export:tea");
    ASSERT_TRUE(waitFor([] { return !WindowsDesktop::menuRow("JSON File…").isEmpty(); }, 30000));
    WindowsDesktop::clickMenuRow("JSON File…");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // The chooser is a window of its own, not part of the Settings view, so it is looked
            // for by object name among the top-level widgets. A widget of that name that is no
            // QFileDialog casts to null and the wait goes on.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QLatin1String("merrowby-chooser") && widget->isVisible())
                    dialog = qobject_cast<QFileDialog*>(widget);
            return dialog != nullptr;
        },
        5000))
        << "no save dialog";
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.json"});
    const QLabel* line = dialog->findChild<QLabel*>("merrowby-chooser-message");
    ASSERT_NE(line, nullptr) << "the dialog shows no sentence of its own";
    EXPECT_EQ(line->text(), "Exports the app and its files only: no settings, data, grants or keys.");
    EXPECT_TRUE(line->isVisible());
    // A label can count as visible and still be cut off, so its rectangle is mapped into the
    // dialog's coordinates and has to lie wholly inside.
    EXPECT_TRUE(dialog->rect().contains(QRect(line->mapTo(dialog, QPoint(0, 0)), line->size())));
    const QString path = QDir::home().filePath("tea.quillet.json");
    // If the file were there already, the wait for it below would pass at once and prove nothing.
    ASSERT_FALSE(QFile::exists(path));
    // With --sync, xdotool returns once the dialog is the active window, so the Return sent later
    // goes to it.
    run("xdotool", {"windowactivate", "--sync", QString::number(dialog->winId())});
    EXPECT_EQ(run("xprop", {"-id", QString::number(dialog->winId()), "_NET_WM_NAME"}).trimmed(),
              "_NET_WM_NAME(UTF8_STRING) = \"Export Tea Timer\"");
    wait(400);
    run("import",
        {"-window", "root",
         QDir(qEnvironmentVariable("MERROWBY_PNG_DIR", temp.path())).filePath("settings-apps-export-save.png")});
    // No name is typed, so the file can only get the one the dialog proposed.
    run("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(path); }, 30000)) << "nothing written at home";
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::optional<JSONValue> bundle = JSONValue::parse(written.readAll());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(events("app.exported"), QStringList{"tea|-"});
}

TEST_F(SettingsAppPanesDesktop, TheArchivedSearchFiltersAsItIsTypedAndKeepBringsAScratchAppBackKept)
{
    library->archiving().archive(*library->app("notes"), "user");
    const char* scratch = R"({"schema": "merrowby/v0", "app": "draft", "name": "Draft Pad", "permissions": [],
        "cards": [{"id": "main", "layout": {"column": [{"text": "d"}]}}]})";
    // Draft goes in as a scratch app, so its archived row offers "keep:" where the one for notes
    // is used with "restore:" in the test above.
    store.install("draft", QByteArray(scratch), {}, true);
    store.archive("draft", QDateTime::currentDateTimeUtc().addDays(-1));
    QQuickWindow* window = open(Tab::Apps);
    ASSERT_NE(window, nullptr);
    std::vector<StoreFiles::ArchivedApp> archived = store.archivedApps();
    ASSERT_EQ(archived.size(), 2u);
    // An id that isn't archived gives an empty folder name, and the row check that follows then
    // fails.
    auto folderOf = [&](const QString& id) {
        for (const StoreFiles::ArchivedApp& app : archived)
            if (app.id == id)
                return app.folder;
        return QString();
    };
    // Despite its name, "kept" is the folder of notes, the row the search has to hide.
    const QString draft = folderOf("draft"), kept = folderOf("notes");
    ASSERT_TRUE(shows("archived:" + draft) && shows("archived:" + kept));

    // Typed key by key, each redraw keeping the field's focus and text; upper case still matches.
    click("archived.search");
    run("xdotool", {"type", "--delay", "60", "DRAF"});
    ASSERT_TRUE(waitFor([&] { return shows("archived:" + draft) && !shows("archived:" + kept); }, 30000))
        << "the search didn't narrow the list";
    // The field now holds "DRAFx", which matches neither app. The BackSpace further down returns
    // it to "DRAF" and brings the draft row back to be clicked.
    run("xdotool", {"type", "--delay", "60", "x"});
    ASSERT_TRUE(waitFor([] { return shows("archived.empty"); }, 30000)) << "no \"No matches.\"";
    const view::Element* empty = view::findId(SettingsWindow::host()->element(), "archived.empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(view::texts(*empty), QStringList{"No matches."});
    shot(window, "settings-apps-archived-search.png");
    run("xdotool", {"key", "BackSpace"});
    ASSERT_TRUE(waitFor([&] { return shows("keep:" + draft); }, 30000));

    click("keep:" + draft);
    ASSERT_TRUE(waitFor([&] { return library->app("draft") && library->app("draft")->store(); }, 30000))
        << "the scratch app didn't come back";
    // Coming back isn't enough: Keep also has to take away the scratch mark.
    EXPECT_FALSE(store.isScratch("draft"));
    EXPECT_TRUE(waitFor([&] { return shows("app:draft") && !shows("archived:" + draft); }, 30000));
}

TEST_F(SettingsAppPanesDesktop, StorageTabEmptiesTheTrashShowsTheFolderAndDeletesAfterTheQuestion)
{
    MockService fileManager;
    ASSERT_TRUE(fileManager.start(QDBusConnection::sessionBus(), "org.freedesktop.FileManager1",
                                  QStringLiteral(MERROWBY_SOURCE_DIR "/tests/scripts/file_manager.py")));
    // One live file and one in the trash, so emptying the trash can be told from deleting: the
    // first must leave the live file for the second.
    keep("tea", "f_aaaaaaaaaaaaaaaaaaaa.jpg", false);
    keep("tea", "f_bbbbbbbbbbbbbbbbbbbb.jpg", true);
    const QString folder = *store.keptFolder("tea");
    QQuickWindow* window = open(Tab::Storage);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shows("card:tea"));
    EXPECT_FALSE(shows("card:notes"));
    shot(window, "settings-storage-pane.png");

    click("show:tea");
    // The call arrives in another process, so its log is polled.
    ASSERT_TRUE(waitFor([&] { return !fileManager.logged("ShowItems").isEmpty(); }, 30000)) << "no ShowItems call";
    EXPECT_TRUE(
        fileManager.logged("ShowItems").front().contains(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)))
        << qPrintable(fileManager.logged("ShowItems").front());

    click("empty:tea");
    ASSERT_TRUE(waitFor([&] { return KeptFiles::trashUsage(folder).files == 0; }, 30000));
    EXPECT_EQ(events("files.trash_emptied"), QStringList{"tea|-"});
    EXPECT_TRUE(waitFor([&] { return !shows("empty:tea"); }, 30000)) << "Empty Trash still shows";

    // Cancelled: everything stays; then confirmed.
    click("delete:tea");
    ASSERT_TRUE(waitFor([] { return !QuestionPanel::openPanels().empty(); }, 30000));
    wait(400);
    shot(QuestionPanel::openPanels().back()->window(), "settings-storage-delete.png");
    // Answer "1" cancels and "0" confirms.
    QuestionPanel::openPanels().back()->submit("1");
    // The panel has to be gone before Delete is clicked again, or the next wait would be met by
    // this old one.
    ASSERT_TRUE(waitFor([] { return QuestionPanel::openPanels().empty(); }, 30000));
    // The one file left is the live one; the trash was emptied above.
    EXPECT_EQ(KeptFiles::usage(folder).files, 1);
    EXPECT_TRUE(events("files.deleted").isEmpty());
    click("delete:tea");
    ASSERT_TRUE(waitFor([] { return !QuestionPanel::openPanels().empty(); }, 30000));
    QuestionPanel::openPanels().back()->submit("0");
    ASSERT_TRUE(waitFor([&] { return KeptFiles::usage(folder).files == 0; }, 30000));
    EXPECT_EQ(events("files.deleted"), QStringList{"tea|-"});
    EXPECT_TRUE(waitFor([] { return shows("cards.empty"); }, 30000));
}

TEST_F(SettingsAppPanesDesktop, PermissionsTabRevokesAndAllowsAgainOnTheApprovalSheet)
{
    QQuickWindow* window = open(Tab::Permissions);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shows("perms:tea") && shows("perms:notes"));
    shot(window, "settings-permissions-pane.png");

    click("revoke:tea/notify");
    // The store is checked before the window, so the new row is only looked for once the grant is
    // really gone.
    ASSERT_TRUE(waitFor([&] { return !store.grants("tea")->granted.contains("notify"); }, 30000));
    EXPECT_EQ(store.grants("tea")->granted, QStringList{"net:api.example.com"});
    EXPECT_EQ(events("permission.revoked"), QStringList{"tea|notify"});
    ASSERT_TRUE(waitFor([] { return shows("missing:tea"); }, 30000)) << "no missing row";
    shot(window, "settings-permissions-missing.png");

    click("allow:tea");
    ASSERT_TRUE(waitFor([] { return ApprovalSheet::openSheets().size() == 1; }, 30000)) << "no approval sheet";
    ApprovalSheet* sheet = *ApprovalSheet::openSheets().begin();
    // The sheet has to be armed as well as on screen before Allow is clicked.
    ASSERT_TRUE(waitFor([&] { return sheet->armed() && sheet->window()->isExposed(); }, 30000));
    wait(300);
    shot(sheet->window(), "settings-permissions-sheet.png");
    // The sheet is a window with a view host of its own, so this click names both; the short form
    // clicks in the Settings window.
    click(sheet->window(), &sheet->host(), "allow");
    ASSERT_TRUE(waitFor([&] { return store.grants("tea")->granted.contains("notify"); }, 30000)) << "not granted";
    // Granting through the sheet logs the app without a permission's name, unlike the revoke
    // above.
    EXPECT_EQ(events("permission.granted"), QStringList{"tea|-"});
    EXPECT_TRUE(waitFor([] { return !shows("missing:tea") && shows("granted:tea/notify"); }, 30000));
}

// The Apps tab's "Card Sources": a folder path typed into its field and added with Return is
// read and counted, a text that names nothing is refused with the sentence under the field, and
// Remove takes the source away, all on the program's own list.
TEST_F(SettingsAppPanesDesktop, CardSourcesAreTypedInCountedAndRemoved)
{
    // The program's list starts empty under a sandbox run, as this one is.
    qputenv("MERROWBY_SANDBOX", "1");
    // The list is one for the whole process, so the sandbox variable is set before it is asked
    // for, and sources left in it are removed.
    CardSourceList& list = CardSourceList::shared();
    for (const QString& text : list.saved())
        list.remove(text);
    const QString cards = temp.filePath("Desk Cards");
    ASSERT_TRUE(QDir().mkpath(cards));
    for (const char* id : {"sun", "moon"}) {
        QFile file(cards + u'/' + QString::fromUtf8(id) + ".json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // arg() replaces both "%1" marks, so the first file reads {"app": "sun", "name": "sun"}.
        // Two such files make the "2 cards" waited for below.
        file.write(QStringLiteral(R"({"app": "%1", "name": "%1"})").arg(QString::fromUtf8(id)).toUtf8());
    }

    QQuickWindow* window = open(Tab::Apps);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([] { return shows("section.Card Sources"); }, 30000));
    EXPECT_TRUE(shows("sources.empty"));
    EXPECT_TRUE(shows("sources.official"));

    click("sources.field");
    WindowsDesktop::type(cards);
    run("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return list.saved() == QStringList{cards}; }, 30000)) << "the folder wasn't added";
    // The count is waited for on its own, as the source can be saved before its folder has been
    // read.
    ASSERT_TRUE(waitFor([&] { return SettingsDesktop::shownTexts().contains("2 cards"); }, 30000))
        << "the folder's cards were never counted";
    EXPECT_TRUE(shows("source:" + cards));
    EXPECT_TRUE(shows("source.show:" + cards));

    click("sources.field");
    // Neither an absolute path nor a full link, so it is refused and the saved list keeps just the
    // folder.
    WindowsDesktop::type(QStringLiteral("github.com/ada"));
    run("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitFor([] { return shows("sources.problem"); }, 30000)) << "no refusal";
    EXPECT_TRUE(SettingsDesktop::shownTexts().contains(
        "Use an absolute folder path, or a link like https://github.com/owner/repo/tree/main/cards."));
    EXPECT_EQ(list.saved(), QStringList{cards});
    shot(window, "settings-card-sources.png");

    click("source.remove:" + cards);
    ASSERT_TRUE(waitFor([&] { return list.saved().isEmpty(); }, 30000)) << "the source stayed";
    EXPECT_TRUE(waitFor([] { return shows("sources.empty"); }, 30000));
}

} // namespace
} // namespace merrowby
