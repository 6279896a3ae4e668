// The status menu's header over the one relay client, without a site: it says the client's
// connection as it changes, and its click while not connected starts the sign-in in the browser.

#include "app/relay/RelayClient.h"
#include "app/tray/RelayMenuStatus.h"
#include "app/tray/Tray.h"
#include "app/windows/WindowContext.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "ui/view/ViewHost.h"

#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

class RelayMenuStatusTest : public TestGui::Suite<RelayMenuStatusTest, LibraryOps::Fixture> {
public:
protected:
    WindowContext windows;
    QList<QUrl> browsed;

    std::unique_ptr<RelayClient> client()
    {
        const QString settings = temp.filePath(QStringLiteral("relay.ini"));
        QSettings(settings, QSettings::IniFormat)
            .setValue(QString::fromLatin1(RelayClient::siteKey), QStringLiteral("https://relay.example.org"));
        RelayClient::Services services;
        services.secrets = Secrets::memory();
        services.settingsPath = settings;
        services.eventsFolder = [] { return std::nullopt; };
        services.openBrowser = [this](const QUrl& page) { browsed.append(page); };
        services.machine = QStringLiteral("machine-1");
        return std::make_unique<RelayClient>(services);
    }
    // The header's relay status, as its button reads to a screen reader, once the menu has drawn
    // what changed.
    static QString header(Tray& tray)
    {
        LibraryOps::settle();
        const view::Element* status = view::findId(tray.statusMenu().popover().host().element(), "relayStatus");
        return status ? view::buttonLabel(*status) : QStringLiteral("(no relay status)");
    }
};

TEST_F(RelayMenuStatusTest, TheHeaderFollowsTheClientAndItsClickSignsIn)
{
    Library& library = open();
    library.reload();
    std::unique_ptr<RelayClient> relay = client();
    StatusMenuServices services;
    RelayMenuStatus::serve(services, *relay);
    Tray tray(library, std::move(services), windows);
    RelayMenuStatus::follow(*relay, &tray, [&tray] { tray.statusMenu().schedule(); });
    tray.statusMenu().open(std::nullopt, QPoint(300, 10));

    EXPECT_EQ(header(tray), "Merrowby site: Not connected");
    const auto help = [&] { return RelayStatus{RelayMenuStatus::face(*relay), {}, {}, {}}.helpText(); };
    EXPECT_EQ(help(), "Connect this computer to relay.example.org for public inbox URLs");

    relay->setConnected(true);
    EXPECT_EQ(header(tray), "Merrowby site: Connected");
    relay->setRealtime(true);
    relay->setDeviceName(QStringLiteral("desk"));
    EXPECT_EQ(header(tray), "Merrowby site: Live");
    EXPECT_EQ(help(), "relay.example.org as desk: Pushes arrive instantly");
    relay->setProblem(QStringLiteral("Socket closed"));
    EXPECT_EQ(header(tray), "Merrowby site: Reconnecting…");
    relay->setProblem(std::nullopt);
    relay->setConnected(false);
    EXPECT_EQ(header(tray), "Merrowby site: Not connected");

    // Not connected, its click closes the menu and opens the site's sign-in page.
    RelayStatus clicked{RelayMenuStatus::face(*relay), {}, {}, {}};
    StatusMenuServices served;
    RelayMenuStatus::serve(served, *relay);
    clicked.connect = served.commands.connectRelay;
    view::Inspector(clicked.body()).press("Not connected");
    ASSERT_EQ(browsed.size(), 1);
    EXPECT_TRUE(browsed[0].host().endsWith("relay.example.org")) << browsed[0].toString().toStdString();

    // Once the client is gone the header shows no relay, and its command does nothing.
    relay.reset();
    EXPECT_FALSE(served.relay());
    served.commands.connectRelay();
    EXPECT_EQ(browsed.size(), 1);
    tray.statusMenu().schedule();
    EXPECT_EQ(header(tray), "(no relay status)");
    tray.statusMenu().close();
}

} // namespace
} // namespace merrowby
