// The Settings window's Connections tab as a real X window (Xvfb and openbox from tests/scripts/watch-session.sh
// --windows) over a real keyring (gnome-keyring from tests/scripts/keyring-session.sh, which
// hides the display: the entry hands it over again). xdotool clicks and types like a
// person: a connection is added with its key pasted with spaces around it, the key is found by
// secret-tool and in no file of the store, the detail names the app that uses it, a test GET to a
// loopback http.server peer that echoes the Authorization header shows the answer with the key
// masked, the connection is deleted through the question panel, and a "connections.json" changed
// outside the program is reviewed with "Review…" and accepted. Screenshots go to
// MERROWBY_PNG_DIR. Skips outside that session (the ctest entry fails when it skips).

#include "app/library/Library.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SettingsConnections.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowContext.h"
#include "core/network/Secrets.h"
#include "core/review/AppDiff.h"
#include "core/shell/ConnectionsModel.h"
#include "core/shell/ConnectionsView.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/SettingsDesktop.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

using SettingsDesktop::click;
using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;
using WindowsDesktop::shot;
using WindowsDesktop::type;

const char* tea = R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea",
    "permissions": ["net:127.0.0.1"],
    "sources": {"feed": {"fetch": "http://127.0.0.1/feed", "auth": "github-work"}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "hi"}]}}]})";

// A plain http peer on loopback: GET answers with the Authorization header it was sent.
const char* echoPeer = R"(
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = ("auth=" + (self.headers.get("Authorization") or "none")).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

class SettingsConnectionsDesktop : public TestGui::Suite<SettingsConnectionsDesktop> {
public:
    static bool wanted() { return WindowsDesktop::inKeyringSession(); }
    static constexpr const char* needs = "needs watch-session.sh --windows around keyring-session.sh session";

protected:
    void TearDown() override { SettingsWindow::discard(); }

    WindowContext windows;
    SettingsWindow::Services settings;
};

// The tab's model, which each show of the tab makes anew.
ConnectionsModel& model()
{
    ConnectionsModel* shown = SettingsWindow::shownConnections();
    EXPECT_NE(shown, nullptr) << "the Connections tab doesn't show";
    return *shown;
}

// The files under the folder whose bytes hold the text.
QStringList filesHolding(const QString& folder, const QByteArray& text)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found.append(file.fileName());
    }
    return found;
}

TEST_F(SettingsConnectionsDesktop, AKeyAddedAndTestedThroughTheTabStaysInTheKeyring)
{
    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles store(temp.filePath("Merrowby"), integrity);
    const JSONValue document = *JSONValue::parse(QByteArray(tea));
    store.install("tea", document.encoded(), {}, false);
    store.saveGrants("tea",
                     GrantRecord({"net:127.0.0.1"}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"),
                                 {}, {"github-work"}, {}, false, AppDiff::fingerprint(document)));
    RuntimeServices services;
    services.secrets = Secrets::keychain();
    Library library(
        store, services, LibraryServices(),
        {temp.filePath("config/Merrowby.conf"), temp.filePath("config/Former.conf"), temp.filePath("Former")});
    library.reload();
    RunningApp* app = library.app("tea");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->setup().missingConnections(), QStringList{"github-work"});

    QProcess peer;
    peer.start("python3", {"-c", echoPeer});
    ASSERT_TRUE(peer.waitForReadyRead(20000));
    const QString port = QString::fromUtf8(peer.readLine().trimmed());

    openSettings(library, SettingsWindow::Tab::Connections, windows, settings);
    QQuickWindow* window = SettingsWindow::window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([&] { return window->isExposed() && window->isActive(); }));
    wait(300);
    const QString state = run("xprop", {"-id", QString::number(window->winId()), "WM_NAME"});
    EXPECT_TRUE(state.contains("\"Merrowby Settings\"")) << qPrintable(state);
    shot(window, "connections-empty.png");

    // The add form, typed into as a person would; the key is pasted with spaces around it.
    click("add");
    ASSERT_TRUE(model().adding());
    click("form.name");
    type("GitHub-Work");
    click("form.host");
    type("127.0.0.1");
    click("form.key");
    type("  sk-desk-4242  ");
    EXPECT_EQ(model().form().key, "  sk-desk-4242  ");
    shot(window, "connections-add.png");
    // Return presses Add, the form's default button, from the key field.
    run("xdotool", {"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !model().adding(); })) << qPrintable(model().form().problem.value_or(""));
    EXPECT_EQ(model().selected(), "github-work");

    EXPECT_EQ(run("secret-tool", {"lookup", "service", "com.merrowby.connections", "account", "github-work"}).trimmed(),
              "sk-desk-4242");
    EXPECT_EQ(filesHolding(store.root, "sk-desk-4242"), QStringList());
    EXPECT_TRUE(app->setup().missingConnections().isEmpty());
    SettingsWindow::host()->flush();
    const QStringList texts = view::texts(SettingsWindow::host()->element());
    EXPECT_TRUE(texts.contains("Saved in the keyring")) << qPrintable(texts.join(" | "));
    EXPECT_TRUE(texts.contains("Tea"));
    EXPECT_FALSE(texts.join(' ').contains("sk-desk-4242"));

    // A test GET to the loopback peer: the answer shows, the key masked.
    click("detail.testURL");
    type("http://127.0.0.1:" + port + "/v1/me");
    click("detail.send");
    ASSERT_TRUE(waitFor([&] {
        const ConnectionsModel::ConnectionDetail* d = model().detail();
        return d && d->result;
    }));
    const ConnectionsModel::TestResult result = *model().detail()->result;
    EXPECT_TRUE(result.ok) << qPrintable(result.text);
    EXPECT_EQ(result.text, "HTTP 200\nauth=••••");
    wait(300);
    shot(window, "connections-tested.png");

    // Delete, answered in the question panel; the button is at the foot of the pane.
    for (int i = 0; i < 10; ++i)
        run("xdotool", {"click", "5"});
    wait(300);
    click("detail.delete");
    ASSERT_TRUE(waitFor([] { return !QuestionPanel::openPanels().empty(); }));
    wait(400);
    shot(QuestionPanel::openPanels().back()->window(), "connections-delete.png");
    QuestionPanel::openPanels().back()->submit("0");
    ASSERT_TRUE(waitFor([&] { return model().names().isEmpty(); }));
    EXPECT_EQ(run("secret-tool", {"lookup", "service", "com.merrowby.connections", "account", "github-work"}).trimmed(),
              "");
    EXPECT_EQ(app->setup().missingConnections(), QStringList{"github-work"});

    // connections.json edited outside: the banner shows until the review is accepted.
    QFile edited(store.root + "/connections.json");
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write(R"({"mail": {"kind": "api_key", "header": "X-Mail"}})");
    edited.close();
    // Shown again from elsewhere (the status menu opens the General tab): the person goes to the
    // Connections tab, which reads the file again and shows the banner.
    run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    openSettings(library, SettingsWindow::Tab::General, windows, settings);
    ASSERT_EQ(SettingsWindow::window(), window);
    ASSERT_TRUE(waitFor([&] { return window->isActive(); }));
    wait(300);
    click(SettingsView::rowID(SettingsWindow::Tab::Connections));
    ASSERT_TRUE(waitFor([] { return SettingsWindow::shownConnections() != nullptr; }));
    EXPECT_FALSE(model().trusted());
    wait(300);
    shot(window, "connections-changed.png");
    const size_t before = QuestionPanel::openPanels().size();
    click("review");
    ASSERT_TRUE(waitFor([&] { return QuestionPanel::openPanels().size() > before; }));
    wait(400);
    shot(QuestionPanel::openPanels().back()->window(), "connections-review.png");
    QuestionPanel::openPanels().back()->submit("0");
    ASSERT_TRUE(waitFor([&] { return model().trusted(); }));
    EXPECT_EQ(model().names(), QStringList{"mail"});

    // The list keeps its width; at the window's narrowest the pane still gets its least. The
    // pane reaches the window's right edge, and its placeholder is centred in it.
    const double list = SettingsView::sidebarWidth + 1 + ConnectionsView::sidebarWidth + 1;
    const auto paneSpan = [&] {
        SettingsWindow::host()->flush();
        const QQuickItem* text = SettingsWindow::host()->itemFor("placeholder");
        if (!text)
            return std::pair(-1.0, -1.0);
        const double right = window->width();
        const double left = 2 * (text->mapToScene(QPointF(0, 0)).x() + text->width() / 2) - right;
        return std::pair(left, right - left);
    };
    // Within a pixel: the centred text may stand on a whole pixel.
    const auto spans = [&](double left, double width) {
        const std::pair span = paneSpan();
        return std::abs(span.first - left) <= 1 && std::abs(span.second - width) <= 1;
    };
    EXPECT_TRUE(spans(list, window->width() - list)) << paneSpan().first;
    window->resize(window->minimumSize());
    EXPECT_TRUE(waitFor([&] { return spans(list, ConnectionsView::detailMin); }))
        << paneSpan().first << " " << paneSpan().second << " in " << window->width();
    shot(window, "connections-narrowest.png");

    peer.kill();
    peer.waitForFinished(3000);
}

} // namespace
} // namespace merrowby
