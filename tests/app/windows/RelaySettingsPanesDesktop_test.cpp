// The relay sections in the Settings window's General tab as a real X window (Xvfb and openbox
// from tests/scripts/watch-session.sh --windows), over a relay client signed in to the fake relay
// (tests/peers/fake-relay.mjs) with a simulated tablet on the other side: xdotool's pointer adds a
// device, the QR code on the screenshot is read back with zbarimg, the code's copy is checked on
// the clipboard, and Disconnect asks first once this computer is encrypted. Screenshots go to
// MERROWBY_PNG_DIR. Skips outside that session (the ctest entry fails then).

#include "app/clipboard/ConcealedCopy.h"
#include "app/relay/RelayClient.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/RelaySettingsPanes.h"
#include "app/windows/SettingsWindow.h"
#include "core/async/BootClock.h"
#include "core/shell/Settings.h"
#include "core/view/Inspect.h"
#include "tests/app/relay/FakeRelay.h"
#include "tests/app/windows/SettingsDesktop.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using SettingsDesktop::click;
using SettingsDesktop::shownTexts;
using SettingsWindow::Tab;
using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

class RelaySettingsPanesDesktop : public WindowsDesktop::Suite<RelaySettingsPanesDesktop> {
protected:
    void SetUp() override
    {
        TestGui::Suite<RelaySettingsPanesDesktop>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("MERROWBY_PEERS_DIR")) << "the ctest entry names the peers folder";
        relay.emplace();
        ASSERT_TRUE(relay->ok()) << "the fake relay didn't start";
        ASSERT_TRUE(integrity.makeKey());
        openLibrary();

        const QString settings = temp.filePath(QStringLiteral("relay.ini"));
        QSettings(settings, QSettings::IniFormat).setValue(QString::fromLatin1(RelayClient::siteKey), relay->origin());
        RelayClient::Services made;
        made.secrets = secrets;
        made.settingsPath = settings;
        made.openBrowser = [this](const QUrl& page) { opened.push_back(page); };
        made.machine = QStringLiteral("machine-1");
        made.computerName = QStringLiteral("Desk");
        client = std::make_unique<RelayClient>(std::move(made));
        client->sleep = [](double, CancelToken cancel) { return BootClock::sleep(0.05, std::move(cancel)); };
        client->keyWait = [](double) { return BootClock::sleep(0.05, CancelToken()); };
        client->connect();
        ASSERT_EQ(opened.size(), 1u);
        const std::optional<QString> back = relay->browse(opened.back());
        ASSERT_TRUE(back);
        TestLoop::wait(client->finishSignIn(*back), 30000);
        ASSERT_TRUE(client->isConnected());
        client->stopLoop();

        tablet = relay
                     ->control("POST", QStringLiteral("e2e/devices"),
                               JSONValue{{QStringLiteral("name"), "Tablet"}})["public_id"]
                     .stringValue()
                     .value_or(QString());
        TestLoop::wait(client->reloadProfile(), 30000);
        RelayClient* relayClient = client.get();
        services.relaySections = [relayClient](SettingsWindow::PaneContext& context) {
            return settingsSections(*relayClient, context);
        };
    }
    void TearDown() override
    {
        SettingsWindow::discard();
        wait(100);
        client.reset();
    }

    QQuickWindow* open() { return SettingsDesktop::open(*library, Tab::General, windows, services); }
    static bool shows(const QString& id)
    {
        SettingsWindow::host()->flush();
        return SettingsWindow::host()->itemFor(id) != nullptr;
    }
    // The pairing code on screen, eight groups of four.
    static QString shownCode()
    {
        static const QRegularExpression code(QStringLiteral("^[a-z0-9]{4}(-[a-z0-9]{4}){7}$"));
        for (const QString& text : shownTexts())
            if (code.match(text).hasMatch())
                return text;
        return {};
    }
    // Waits for the question panel with the title, screenshots it and answers with a button.
    void answer(const QString& title, const QString& button, const QString& shotName)
    {
        ASSERT_TRUE(waitFor(
            [&] {
                for (const auto& panel : QuestionPanel::openPanels())
                    if (panel->window() && panel->window()->title().contains(title))
                        return true;
                return !QuestionPanel::openPanels().empty();
            },
            20000))
            << "no question: " << qPrintable(title);
        wait(300);
        shot(QuestionPanel::openPanels().back()->window(), shotName);
        QuestionPanel::openPanels().back()->submit(button);
        wait(200);
    }

    std::optional<FakeRelay> relay;
    Secrets secrets = Secrets::memory();
    std::vector<QUrl> opened;
    std::unique_ptr<RelayClient> client;
    QString tablet;
    SettingsWindow::Services services;
};

TEST_F(RelaySettingsPanesDesktop, AddingATabletShowsAReadableQRAndDisconnectingThenAsksFirst)
{
    QQuickWindow* window = open();
    ASSERT_NE(window, nullptr);
    // Tall enough for the whole General pane with a code shown, so the screenshot holds its QR.
    run("xdotool", {"windowsize", QString::number(window->winId()), "720", "1000"});
    ASSERT_TRUE(waitFor([&] { return window->height() == 1000; }, 30000)) << window->height();
    wait(300);
    const QStringList before = shownTexts();
    for (const char* expected : {"Merrowby site", "Connected", "127.0.0.1", "Your devices", "Desk", "This computer",
                                 "Tablet", "End-to-end encryption"})
        EXPECT_TRUE(before.contains(expected)) << expected << " in " << qPrintable(before.join(" | "));
    EXPECT_TRUE(shows(QStringLiteral("encryption.turnOn")));
    EXPECT_TRUE(shows(QStringLiteral("addDevice.add")));
    shot(window, "relay-general.png");

    // "Add a Device…" with encryption off asks first, then shows the code and its QR picture.
    click(QStringLiteral("addDevice.add"));
    answer(QStringLiteral("Turn on"), QStringLiteral("0"), "relay-turn-on.png");
    ASSERT_TRUE(waitFor([] { return !shownCode().isEmpty(); }, 30000)) << qPrintable(shownTexts().join(" | "));
    const QString code = shownCode();
    EXPECT_TRUE(client->encrypted());
    wait(500);
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    const QString picture = QDir(dir.isEmpty() ? temp.path() : dir).filePath(QStringLiteral("relay-pairing-code.png"));
    QDir().mkpath(QFileInfo(picture).path());
    run("import", {"-window", QString::number(window->winId()), picture});
    // The QR on screen reads back as exactly the code's QR text.
    EXPECT_EQ(run("zbarimg", {"--quiet", "--raw", picture}).trimmed(), "merrowby-pair:" + code);

    // Copy: on the clipboard marked concealed.
    click(QStringLiteral("pairingCode.copy"));
    ASSERT_TRUE(waitFor([&] { return ConcealedCopy::holds(code); }, 30000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);

    // Another device signing in while the code shows moves the add row down the list: the code,
    // its copy and the wait stay.
    relay->control("POST", QStringLiteral("e2e/devices"), JSONValue{{QStringLiteral("name"), "Phone"}});
    TestLoop::wait(client->reloadProfile(), 30000);
    ASSERT_TRUE(waitFor([] { return shownTexts().contains("Phone"); }, 30000)) << qPrintable(shownTexts().join(" | "));
    EXPECT_EQ(shownCode(), code);
    EXPECT_TRUE(ConcealedCopy::holds(code));

    // The tablet uses the code; the question names it; "Add" hands it the keys.
    ASSERT_EQ(relay
                  ->control("POST", QStringLiteral("e2e/join"),
                            JSONValue{{QStringLiteral("public_id"), tablet}, {QStringLiteral("code"), code}})["ok"]
                  .boolValue(),
              true);
    answer(QStringLiteral("Add Tablet"), QStringLiteral("0"), "relay-add-tablet.png");
    ASSERT_TRUE(waitFor([] { return shownTexts().contains("Tablet is added."); }, 30000))
        << qPrintable(shownTexts().join(" | "));
    // The code no longer works, so its copy is gone from the clipboard.
    EXPECT_FALSE(ConcealedCopy::holds(code));
    EXPECT_NE(QGuiApplication::clipboard()->text(), code);
    const QStringList added = shownTexts();
    EXPECT_TRUE(added.contains("Paired")) << qPrintable(added.join(" | "));
    EXPECT_TRUE(added.contains("Paired: sends and receives end-to-end encrypted"));
    shot(window, "relay-added.png");

    // Encrypted now: Disconnect asks; Cancel keeps it, Disconnect forgets it.
    click(QStringLiteral("relay.disconnect"));
    answer(QStringLiteral("Disconnect"), QStringLiteral("1"), "relay-disconnect.png");
    EXPECT_TRUE(client->isConnected());
    click(QStringLiteral("relay.disconnect"));
    answer(QStringLiteral("Disconnect"), QStringLiteral("0"), "relay-disconnect-2.png");
    ASSERT_TRUE(waitFor([&] { return !client->isConnected(); }, 30000));
    ASSERT_TRUE(waitFor([] { return !shownTexts().contains("Your devices"); }, 30000));
    const QStringList after = shownTexts();
    EXPECT_FALSE(after.contains("End-to-end encryption"));
    EXPECT_TRUE(shows(QStringLiteral("relay.connect")));
    EXPECT_FALSE(shows(QStringLiteral("addDevice.add")));
    shot(window, "relay-disconnected.png");
}

TEST_F(RelaySettingsPanesDesktop, AnotherTabOrClosingTheWindowEndsAShownCodeWithoutAProblem)
{
    TestLoop::wait(client->turnOnEncryption(), 30000);
    QQuickWindow* window = open();
    ASSERT_NE(window, nullptr);
    const auto showCode = [&] {
        click(QStringLiteral("addDevice.add"));
        EXPECT_TRUE(waitFor([] { return !shownCode().isEmpty(); }, 30000)) << qPrintable(shownTexts().join(" | "));
        const QString code = shownCode();
        click(QStringLiteral("pairingCode.copy"));
        EXPECT_TRUE(waitFor([&] { return ConcealedCopy::holds(code); }, 30000));
        return code;
    };
    // Paired already: no question, straight to the code.
    const QString first = showCode();
    EXPECT_TRUE(QuestionPanel::openPanels().empty());

    click(SettingsView::rowID(Tab::Connections));
    click(SettingsView::rowID(Tab::General));
    EXPECT_TRUE(shows(QStringLiteral("addDevice.add")));
    EXPECT_TRUE(shownCode().isEmpty());
    EXPECT_FALSE(ConcealedCopy::holds(first));
    EXPECT_FALSE(shownTexts().contains("The pairing code expired. Make a new one and try again."));

    const QString second = showCode();
    // Alt+F4 pressed as a person does, in the window with the keyboard: sent to a window it
    // closes, xdotool ends on the window being gone before it lets Alt go, and Alt stays down.
    window->requestActivate();
    ASSERT_TRUE(waitFor([&] { return window->isActive(); }));
    run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }, 30000)) << "alt+F4 didn't close the window";
    EXPECT_TRUE(waitFor([&] { return !ConcealedCopy::holds(second); }, 30000));
    open();
    EXPECT_TRUE(shownCode().isEmpty());
    EXPECT_TRUE(shows(QStringLiteral("addDevice.add")));
    const QStringList shown = shownTexts();
    EXPECT_FALSE(shown.contains("The pairing code expired. Make a new one and try again."))
        << qPrintable(shown.join(" | "));

    // A request's question goes with the row that asked it: nothing is left to answer in vain.
    const QString third = showCode();
    ASSERT_EQ(relay
                  ->control("POST", QStringLiteral("e2e/join"),
                            JSONValue{{QStringLiteral("public_id"), tablet}, {QStringLiteral("code"), third}})["ok"]
                  .boolValue(),
              true);
    ASSERT_TRUE(waitFor([] { return !QuestionPanel::openPanels().empty(); }, 30000));
    wait(300);
    click(SettingsView::rowID(Tab::Connections));
    EXPECT_TRUE(waitFor([] { return QuestionPanel::openPanels().empty(); }, 30000));
    EXPECT_FALSE(ConcealedCopy::holds(third));
}

} // namespace
} // namespace merrowby
