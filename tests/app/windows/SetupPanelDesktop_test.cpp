// The setup sheet as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows) over a real keyring (gnome-keyring from tests/scripts/keyring-session.sh, which
// hides the display: the entry hands it over in SETUP_DISPLAY). xdotool clicks and types like a
// person: Done flags what is missing, settings and a key are typed, Return in the key's field
// does nothing, Done saves the key in the keyring and the settings in the store and starts the
// app. Screenshots go to MERROWBY_PNG_DIR.
// Skips outside that session (the ctest entry fails when it skips).

#include "app/windows/SetupPanel.h"
#include "app/windows/WindowContext.h"

#include "app/library/Library.h"
#include "core/network/Secrets.h"
#include "core/review/AppDiff.h"
#include "tests/app/TestGui.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

const char* tea = R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea",
    "permissions": ["net:api.example.com"],
    "settings": {"brew": {"type": "text", "required": true, "label": "Brew"},
                 "cups": {"type": "number", "label": "Cups"}},
    "state": {"count": {"type": "number", "default": 0}},
    "sources": {"feed": {"fetch": "https://api.example.com/feed", "auth": "stripe"}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"}]}}]})";

class SetupPanelDesktop : public TestGui::Suite<SetupPanelDesktop> {
public:
    static constexpr unsigned options = TestGui::Fonts;
    static bool wanted()
    {
        const QByteArray display = qgetenv("SETUP_DISPLAY");
        if (qEnvironmentVariable("MERROWBY_KEYRING_TEST") != QLatin1String("session") || display.isEmpty()
            || QCoreApplication::instance())
            return false;
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    static constexpr const char* needs = "needs watch-session.sh --windows around keyring-session.sh session";

protected:
    WindowContext windows;
};

// Clicks the middle of the view with that id through the X server.
void click(SetupPanel* panel, const QString& id)
{
    panel->host().flush();
    QQuickItem* item = panel->host().itemFor(id);
    ASSERT_NE(item, nullptr) << qPrintable(id);
    const QPoint at =
        panel->window()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    run("xdotool", {"click", "1"});
    wait(150);
}

void type(const QString& text)
{
    run("xdotool", {"type", "--delay", "30", text});
    wait(200);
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
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    run("import", {"-window", QString::number(panel->window()->winId()), QDir(dir).filePath(name)});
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

TEST_F(SetupPanelDesktop, AnAgentsOpeningLeavesTheFocusWhereItWas)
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
    const QString focused = run("xdotool", {"getwindowfocus"}).trimmed();

    QPointer<SetupPanel> panel = SetupPanel::show(*library.app("tea"), library, windows, false);
    ASSERT_TRUE(waitFor([&] { return panel->window()->isExposed(); }));
    wait(500);
    EXPECT_TRUE(other.isActive());
    EXPECT_FALSE(panel->window()->isActive());
    EXPECT_EQ(run("xdotool", {"getwindowfocus"}).trimmed(), focused);
    // Escape reaches the sheet once the person clicks into it, and closes it.
    click(panel, "name");
    ASSERT_TRUE(waitFor([&] { return panel->window()->isActive(); }));
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return !panel; }));
}

} // namespace
} // namespace merrowby
