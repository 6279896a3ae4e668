// The setup sheet as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows) over a real keyring (gnome-keyring from tests/scripts/keyring-session.sh, which
// hides the display: the entry hands it over again). xdotool clicks and types like a
// person: Done flags what is missing, settings and a key are typed, Return in the key's field
// does nothing, Done saves the key in the keyring and the settings in the store and starts the
// app. Screenshots go to MERROWBY_PNG_DIR.
// Skips outside that session (the ctest entry fails when it skips).

#include "app/library/Library.h"
#include "app/windows/SetupPanel.h"
#include "app/windows/WindowContext.h"
#include "core/async/ActionErrors.h"
#include "core/network/S3Target.h"
#include "core/network/Secrets.h"
#include "core/review/AppDiff.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;
using WindowsDesktop::type;

const char* tea = R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea",
    "permissions": ["net:api.example.com"],
    "settings": {"brew": {"type": "text", "required": true, "label": "Brew"},
                 "cups": {"type": "number", "label": "Cups"}},
    "state": {"count": {"type": "number", "default": 0}},
    "sources": {"feed": {"fetch": "https://api.example.com/feed", "auth": "stripe"}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"}]}}]})";

class SetupPanelDesktop : public TestGui::Suite<SetupPanelDesktop> {
public:
    // Widgets: the choosers fall back to Qt's own dialog where no portal runs, as here.
    static bool wanted() { return WindowsDesktop::inKeyringSession(); }
    static constexpr const char* needs = "needs watch-session.sh --windows around keyring-session.sh session";

protected:
    WindowContext windows;
};

// Clicks the middle of the view with that id through the X server.
void click(SetupPanel* panel, const QString& id)
{
    WindowsDesktop::click(panel->window(), &panel->host(), id);
}

// The text the control with that id holds now.
QString shown(SetupPanel* panel, const QString& id)
{
    QQuickItem* item = panel->host().itemFor(id);
    if (!item)
        return QStringLiteral("<no view>");
    for (QQuickItem* editor : item->findChildren<QQuickItem*>())
        if (editor->inherits("QQuickTextInput"))
            return editor->property("text").toString();
    return QStringLiteral("<no field>");
}

void shot(SetupPanel* panel, const QString& name)
{
    WindowsDesktop::shot(panel->window(), name);
}

TEST_F(SetupPanelDesktop, TypedSettingsAndKeyStartTheApp)
{
    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles store(temp.filePath("Merrowby"), integrity);
    const JSONValue document = *JSONValue::parse(QByteArray(tea));
    store.install("tea", document.encoded(), {}, false);
    store.saveGrants("tea", GrantRecord({"net:api.example.com"}, double(QDateTime::currentSecsSinceEpoch()),
                                        QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(document)));
    RuntimeServices services;
    services.secrets = Secrets::keychain();
    Library library(
        store, services, LibraryServices(),
        {temp.filePath("config/Merrowby.conf"), temp.filePath("config/Former.conf"), temp.filePath("Former")});
    library.reload();
    RunningApp* tea = library.app("tea");
    ASSERT_NE(tea, nullptr);
    ASSERT_TRUE(tea->setup().needsSetup());

    QPointer<SetupPanel> panel = SetupPanel::show(*tea, library, windows, true);
    ASSERT_TRUE(waitFor([&] { return panel->window()->isExposed() && panel->window()->isActive(); }));
    wait(300);
    const QString id = QString::number(panel->window()->winId());
    const QString state = run("xprop", {"-id", id, "_NET_WM_STATE", "WM_NAME"});
    EXPECT_TRUE(state.contains("\"Set up Tea\"")) << qPrintable(state);
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << qPrintable(state);
    // Sized to its content, which the person doesn't resize: no resize handle under it.
    EXPECT_TRUE(TestGui::framedAtOneSize(panel->window()));

    // Done with nothing filled: the sheet stays and marks what is missing.
    click(panel, "done");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->model().triedDone);
    wait(200);
    shot(panel, "setup-sheet-required.png");

    click(panel, "text:brew");
    type("green");
    EXPECT_EQ(panel->model().values.value("brew"), JSONValue("green"));
    // A number being typed keeps its own text: "-" isn't a number yet.
    click(panel, "number:cups");
    type("-");
    EXPECT_EQ(shown(panel, "number:cups"), "-");
    type("2.");
    EXPECT_EQ(shown(panel, "number:cups"), "-2.");
    EXPECT_EQ(panel->model().values.value("cups"), JSONValue(-2));
    click(panel, "key");
    type("sk_test_42");
    EXPECT_EQ(panel->model().secrets.value("stripe"), "sk_test_42");
    EXPECT_EQ(shown(panel, "key"), "sk_test_42"); // drawn as bullets, held as typed
    shot(panel, "setup-sheet-filled.png");

    // Return in the key's field is the field's own: it does nothing, though all is filled in.
    click(panel, "key");
    run("xdotool", {"key", "Return"});
    wait(300);
    ASSERT_TRUE(panel) << "Return in the key's field pressed Done";
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(Secrets::keychainLookup(Secrets::service, "stripe"), std::nullopt) << "nothing was saved";

    // Return in a setting's field is "Done".
    click(panel, "number:cups");
    run("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !panel; }));
    EXPECT_EQ(Secrets::keychainLookup(Secrets::service, "stripe"), "sk_test_42");
    EXPECT_EQ(run("secret-tool", {"lookup", "service", "com.merrowby.connections", "account", "stripe"}).trimmed(),
              "sk_test_42");
    EXPECT_EQ(store.settings("tea")->value("brew"), JSONValue("green"));
    EXPECT_EQ(store.settings("tea")->value("cups"), JSONValue(-2));
    EXPECT_FALSE(tea->setup().needsSetup());
    EXPECT_TRUE(tea->isStarted());
}

// An agent's install opens the sheet as the key window whatever has the keyboard, so what is
// typed goes into it; its Escape closes it at once.
TEST_F(SetupPanelDesktop, AnAgentsOpeningMakesTheSheetTheKeyWindow)
{
    QTemporaryDir temp;
    StoreFiles store(temp.filePath("Merrowby"), Integrity::memory());
    store.install("tea", QByteArray(tea), {}, false);
    RuntimeServices services;
    services.secrets = Secrets::keychain();
    Library library(
        store, services, LibraryServices(),
        {temp.filePath("config/Merrowby.conf"), temp.filePath("config/Former.conf"), temp.filePath("Former")});
    library.reload();

    // Another window has the focus.
    QQuickWindow other;
    other.resize(200, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(waitFor([&] { return other.isActive(); }));

    QPointer<SetupPanel> panel = SetupPanel::show(*library.app("tea"), library, windows, false);
    ASSERT_TRUE(waitFor([&] { return panel->window()->isActive(); }));
    EXPECT_FALSE(other.isActive());
    EXPECT_EQ(run("xdotool", {"getwindowfocus"}).trimmed(), QString::number(panel->window()->winId()));
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !panel; }));
}

// The visible top-level widget with that object name (a chooser or a question), once it shows.
QWidget* dialogNamed(const char* name)
{
    QWidget* found = nullptr;
    waitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String(name) && widget->isVisible())
                found = widget;
        return found != nullptr;
    });
    return found;
}

// Gives the dialog the keyboard, then types into it as a person would, and presses a key.
void answer(QWidget* dialog, const QString& text, const char* key = "Return")
{
    ASSERT_NE(dialog, nullptr);
    run("xdotool", {"windowactivate", "--sync", QString::number(dialog->winId())});
    wait(300);
    const QPointer<QWidget> shown(dialog);
    if (!text.isEmpty())
        type(text);
    run("xdotool", {"key", key});
    // A completion list may take the first Return: the second is the dialog's.
    if (!waitFor([&] { return !shown || !shown->isVisible(); }, 1500))
        run("xdotool", {"key", key});
    EXPECT_TRUE(waitFor([&] { return !shown || !shown->isVisible(); })) << "the dialog stayed open";
    wait(200);
}

void clickIn(ui::ViewHost& host, QQuickWindow* window, const QString& id)
{
    WindowsDesktop::click(window, &host, id);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

bool storeUp = false;

QCoro::Task<QStringList> calendarNames(bool)
{
    if (!storeUp)
        throw ActionFailure("Calendars aren't available here");
    co_return QStringList{"Home", "Work"};
}

const char* chooser = R"({"schema": "merrowby/v0", "app": "shots", "name": "Shots", "permissions": ["calendar.read"],
    "settings": {"folder": {"type": "folder", "label": "Where shots go", "default": "~/Shots Here", "create": true},
                 "key": {"type": "file", "label": "Key file"},
                 "tools": {"type": "apps", "label": "Tools"},
                 "media": {"type": "storage", "label": "Upload to", "allow": ["s3"]},
                 "cals": {"type": "calendar.calendars", "label": "Calendars"}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "Shots"}]}}]})";

TEST_F(SetupPanelDesktop, ChoosersAndTheBucketFormWriteTheirAnswersIntoTheSheet)
{
    const QString home = QDir::homePath();
    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles store(temp.filePath("Merrowby"), integrity);
    store.install("shots", QByteArray(chooser), {}, false);
    // Two applications in the system's applications folder, one of them a copy of the other's id.
    const QString system = temp.filePath("share");
    writeFile(system + "/applications/org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=true\n");
    writeFile(system + "/applications/org.example.Sketch.desktop",
              "[Desktop Entry]\nType=Application\nName=Sketchpad\nExec=true\n");
    writeFile(system + "/applications/readme.desktop", "[Desktop Entry]\nType=Link\nName=Read me\nURL=x\n");
    // First among the data folders, so the chooser opens there; the system's stay after it.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", system.toUtf8() + ':' + (dataDirs.isEmpty() ? "/usr/local/share:/usr/share" : dataDirs));
    writeFile(home + "/keys/.hidden/tea.key", "k");

    RuntimeServices services;
    services.secrets = Secrets::keychain();
    Library library(
        store, services, LibraryServices(),
        {temp.filePath("config/Merrowby.conf"), temp.filePath("config/Former.conf"), temp.filePath("Former")});
    library.reload();
    RunningApp* app = library.app("shots");
    ASSERT_NE(app, nullptr);
    // The calendar store: none at first, then one with two calendars.
    storeUp = false;
    SetupPanel::setNamesSource(calendarNames);
    QPointer<SetupPanel> panel = SetupPanel::show(*app, library, windows, true);
    ASSERT_TRUE(waitFor([&] { return panel->window()->isExposed() && panel->window()->isActive(); }));
    wait(300);

    // The folder: its default doesn't exist yet, so the sheet asks before making it under home.
    click(panel, "choose:folder");
    answer(dialogNamed("merrowby-create-folder"), QString()); // Return: "Create"
    EXPECT_TRUE(QFileInfo(home + "/Shots Here").isDir());
    QWidget* folders = dialogNamed("merrowby-chooser");
    ASSERT_NE(folders, nullptr);
    shot(panel, "setup-folder-chooser.png");
    run("import",
        {"-window", "root",
         QDir(qEnvironmentVariable("MERROWBY_PNG_DIR", temp.path())).filePath("setup-folder-chooser-screen.png")});
    answer(folders, home + "/Shots Here");
    ASSERT_TRUE(waitFor([&] { return panel->model().values.contains("folder"); }));
    EXPECT_EQ(panel->model().values.value("folder"), JSONValue(home + "/Shots Here"));

    // A cancelled chooser leaves the value as it was.
    click(panel, "choose:folder");
    answer(dialogNamed("merrowby-chooser"), QString(), "Escape");
    wait(300);
    EXPECT_EQ(panel->model().values.value("folder"), JSONValue(home + "/Shots Here"));

    // The file: typed by its whole path, hidden folder and all. With nothing chosen yet the
    // chooser opens at home, not in the program's working directory.
    click(panel, "choose:key");
    QWidget* files = dialogNamed("merrowby-chooser");
    ASSERT_NE(qobject_cast<QFileDialog*>(files), nullptr);
    EXPECT_EQ(qobject_cast<QFileDialog*>(files)->directory().absolutePath().toStdString(),
              QDir(home).absolutePath().toStdString());
    answer(files, home + "/keys/.hidden/tea.key");
    ASSERT_TRUE(waitFor([&] { return panel->model().values.contains("key"); }));
    EXPECT_EQ(panel->model().values.value("key"), JSONValue(home + "/keys/.hidden/tea.key"));

    // Apps: two picked at once from the applications folder; a link entry has no id and is skipped.
    click(panel, "add-apps:tools");
    answer(dialogNamed("merrowby-chooser"),
           "\"org.example.Editor.desktop\" \"org.example.Sketch.desktop\" \"readme.desktop\"");
    ASSERT_TRUE(waitFor([&] { return panel->model().values.contains("tools"); }));
    EXPECT_EQ(panel->model().values.value("tools"),
              *JSONValue::parse(QByteArray(R"([{"id": "org.example.Editor", "name": "Editor"},
                                    {"id": "org.example.Sketch", "name": "Sketchpad"}])")));
    // Picking one of them again adds nothing.
    click(panel, "add-apps:tools");
    answer(dialogNamed("merrowby-chooser"), "\"org.example.Editor.desktop\"");
    wait(300);
    EXPECT_EQ(panel->model().values.value("tools").arrayValue()->size(), 2u);

    // Calendars: the first load failed with the store's sentence; "Try Again" loads the names
    // once the store answers, and they are ticked with the mouse.
    ASSERT_TRUE(waitFor([&] { return panel->model().eventKitProblem.contains("cals"); }));
    EXPECT_EQ(panel->model().eventKitProblem.value("cals"), "Calendars aren't available here");
    shot(panel, "setup-calendars-problem.png");
    storeUp = true;
    run("xdotool", {"windowactivate", "--sync", QString::number(panel->window()->winId())});
    ASSERT_TRUE(waitFor([&] { return panel->window()->isActive(); }));
    click(panel, "try-again");
    waitFor([&] { return panel->model().eventKitNames.contains("cals"); });
    shot(panel, "setup-calendars-after.png");
    run("import", {"-window", "root",
                   QDir(qEnvironmentVariable("MERROWBY_PNG_DIR", temp.path())).filePath("setup-calendars-screen.png")});
    ASSERT_TRUE(panel->model().eventKitNames.contains("cals"))
        << qPrintable(panel->model().eventKitProblem.value("cals"));
    EXPECT_FALSE(panel->model().eventKitProblem.contains("cals"));
    wait(200);
    click(panel, "calendar:Work");
    EXPECT_EQ(panel->model().values.value("cals"), *JSONValue::parse(QByteArray(R"(["Work"])")));
    shot(panel, "setup-sheet-chosen.png");

    // The bucket form: opened over the sheet, cancelled, then filled and saved.
    click(panel, "bucket:media");
    ASSERT_TRUE(waitFor([&] { return panel->bucketWindow() && panel->bucketWindow()->isExposed(); }));
    EXPECT_EQ(panel->model().editingBucket, "media");
    wait(300);
    clickIn(*panel->bucketHost(), panel->bucketWindow(), "cancel");
    ASSERT_TRUE(waitFor([&] { return !panel->bucketWindow(); }));
    EXPECT_FALSE(panel->model().editingBucket);
    EXPECT_FALSE(panel->model().values.contains("media"));

    click(panel, "bucket:media");
    ASSERT_TRUE(waitFor([&] { return panel->bucketWindow() && panel->bucketWindow()->isExposed(); }));
    wait(300);
    ui::ViewHost& form = *panel->bucketHost();
    QQuickWindow* formWindow = panel->bucketWindow();
    const auto fill = [&](const char* id, const QString& text) {
        clickIn(form, formWindow, id);
        run("xdotool", {"key", "ctrl+a"});
        type(text);
    };
    fill("connection", "r2-shots");
    fill("endpoint", "https://acct.r2.example.com");
    fill("bucket", "media");
    fill("prefix", "/2026/");
    fill("access-key-id", "AKIDSHOTS");
    fill("secret", "s3cr3t-shots");
    run("import", {"-window", QString::number(formWindow->winId()),
                   QDir(qEnvironmentVariable("MERROWBY_PNG_DIR", temp.path())).filePath("bucket-form.png")});
    clickIn(form, formWindow, "save");
    ASSERT_TRUE(waitFor([&] { return !panel->bucketWindow(); }));
    EXPECT_EQ(panel->model().values.value("media"),
              *JSONValue::parse(
                  QByteArray(R"({"kind": "s3", "connection": "r2-shots", "bucket": "media", "prefix": "2026/"})")));
    EXPECT_EQ(run("secret-tool", {"lookup", "service", "com.merrowby.connections", "account", "r2-shots"}).trimmed(),
              QString::fromUtf8(S3::secret("AKIDSHOTS", "s3cr3t-shots").toUtf8()));
    EXPECT_EQ(store.connections().value("r2-shots")["endpoint"], JSONValue("https://acct.r2.example.com"));
    // The key is in no file of the store.
    for (const QString& path : run("grep", {"-rl", "s3cr3t-shots", store.root}).split('\n', Qt::SkipEmptyParts))
        ADD_FAILURE() << "the key is written in " << qPrintable(path);
    shot(panel, "setup-sheet-bucket.png");

    Secrets::keychain().remove("r2-shots");
    QDir(home + "/Shots Here").removeRecursively();
    QDir(home + "/keys").removeRecursively();
    panel->cancel();
    ASSERT_TRUE(waitFor([&] { return !panel; }));
    SetupPanel::setNamesSource({});
    qputenv("XDG_DATA_DIRS", dataDirs);
}

} // namespace
} // namespace merrowby
