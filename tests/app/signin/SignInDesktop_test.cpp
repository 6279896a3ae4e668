// An app's sign-in end to end on a real desktop: a card's sign-in notice in an X window (Xvfb and
// openbox, tests/scripts/watch-session.sh --windows) pressed with xdotool; the browser is a small
// xdg-open on PATH that follows the sign-in address against npm's oauth2-mock-server over HTTPS
// and hands the callback link to the running program with the real `merrowby --open` over the
// session bus; the token lands in a real gnome-keyring (tests/scripts/keyring-session.sh). The
// waiting window's Escape cancels first. Skips outside that session (the ctest entry fails when
// it skips). Screenshots go to MERROWBY_PNG_DIR.

#include "app/launch/OpenLinks.h"
#include "app/launch/SingleInstance.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/signin/OAuthSignIn.h"
#include "app/windows/WindowContext.h"
#include "core/grants/Integrity.h"
#include "core/network/HTTPSession.h"
#include "core/review/AppDiff.h"
#include "core/store/StoreFiles.h"
#include "core/view/View.h"
#include "tests/app/TestGui.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

class SignInDesktop : public TestGui::Suite<SignInDesktop> {
public:
    static bool wanted()
    {
        return TestGui::onDesktop("MERROWBY_DESKTOP_TEST")
               && qEnvironmentVariable("MERROWBY_KEYRING_TEST") == QLatin1String("session")
               && !qEnvironmentVariableIsEmpty("MERROWBY_PEERS_DIR");
    }
    static constexpr const char* needs = "needs tests/scripts/watch-session.sh --windows around keyring-session.sh "
                                         "session, QT_QPA_PLATFORM=xcb and MERROWBY_PEERS_DIR";
};

// Runs a tool while the program keeps handling its events; its standard output.
QString run(const QString& program, const QStringList& arguments, int ms = 10000)
{
    QProcess process;
    process.start(program, arguments);
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(5);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void shoot(const QString& name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR", QStringLiteral("/tmp"));
    QDir().mkpath(dir);
    run("import", {"-window", "root", QDir(dir).filePath(name)});
}

// Clicks the middle of the item with xdotool, as a person would.
void click(QQuickItem* item)
{
    ASSERT_TRUE(item);
    const QPointF middle = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
    // No --sync: it waits for a move that never comes when the pointer is there already.
    run("xdotool", {"mousemove", QString::number(int(middle.x())), QString::number(int(middle.y())), "click", "1"});
}

} // namespace

TEST_F(SignInDesktop, SignsInThroughTheBrowserAndKeepsTheTokenInTheKeyring)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());

    // The service: its own certificate, trusted only by this test's session and its browser.
    const QString key = temp.filePath("key.pem");
    const QString cert = temp.filePath("cert.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                              "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
    QProcess provider;
    provider.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    provider.start("node",
                   {QDir(qEnvironmentVariable("MERROWBY_PEERS_DIR")).filePath("oauth-provider.mjs"), key, cert});
    ASSERT_TRUE(waitFor([&] { return provider.canReadLine(); }, 30000));
    const QList<QByteArray> ready = provider.readLine().trimmed().split(' ');
    ASSERT_EQ(ready.size(), 2);
    ASSERT_EQ(ready[0], "READY");
    const QString origin = "https://127.0.0.1:" + QString::fromLatin1(ready[1]);

    // The browser: follows the sign-in address to the service's redirect and opens what it
    // names, the callback link, with the program; while "away" exists it never comes back.
    const QString bin = temp.filePath("bin");
    QDir().mkpath(bin);
    {
        QFile script(bin + "/xdg-open");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"$1\" >> '%1/opened'\n"
                                    "[ -e '%1/away' ] && exit 0\n"
                                    "next=$(curl -s --cacert '%2' -o /dev/null -w '%{redirect_url}' \"$1\") || exit 4\n"
                                    "exec '%3' --open \"$next\"\n")
                         .arg(temp.path(), cert, QStringLiteral(MERROWBY_PATH))
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", (bin + ':' + qEnvironmentVariable("PATH")).toUtf8());
    QFile(temp.filePath("away")).open(QIODevice::WriteOnly);

    // The running program's hold on the session bus: callback links reach the sign-in as the
    // launch hands them on.
    SingleInstance::Claim claim = SingleInstance::claim(QDBusConnection::sessionBus(), {});
    ASSERT_EQ(claim.outcome, SingleInstance::Outcome::Running);
    QStringList handed;
    claim.instance->onOpen = [&handed](const QStringList& links) {
        handed.append(links);
        for (const OpenStep& step : OpenLinks::plan(links))
            if (step.kind == OpenStep::Kind::OAuthCallback)
                OAuthSignIn::callback(step.link);
    };

    // The app, installed and approved, waiting for its sign-in.
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles store(temp.filePath("Merrowby"), integrity);
    const QString text = QStringLiteral(R"({"schema": "merrowby/v0", "app": "tracker", "name": "Tracker",
        "permissions": ["net:127.0.0.1"],
        "oauth": {"mock": {"name": "Mock Service", "authorize": "%1/authorize", "token": "%1/token",
                           "client_id": "merrowby-test", "redirect": "app", "hosts": ["127.0.0.1"]}},
        "sources": {"me": {"fetch": "%1/userinfo", "auth": "oauth:mock"}},
        "cards": [{"id": "main", "layout": {"text": "Signed in"}}]})")
                             .arg(origin);
    const JSONValue document = *JSONValue::parse(text.toUtf8());
    store.install("tracker", document.encoded(), {}, false);
    store.saveGrants("tracker", GrantRecord({"net:127.0.0.1"}, double(QDateTime::currentSecsSinceEpoch()), "user", {},
                                            {}, {}, false, AppDiff::fingerprint(document)));
    RuntimeServices runtime;
    runtime.session = std::make_shared<HTTPSession>();
    QFile pem(cert);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    runtime.session->addCertificateAuthorities(pem.readAll());
    runtime.signInTokens = OAuth::keychain();
    WindowContext windows;
    Library library(store, runtime, LibraryServices(),
                    {temp.filePath("config/Merrowby.conf"), temp.filePath("config/P.conf"), temp.filePath("data/P")});
    library.reload();
    const std::shared_ptr<void> unset(nullptr, [](void*) {
        for (const std::shared_ptr<OAuthSignIn>& attempt : OAuthSignIn::active().values())
            attempt->cancel();
    });
    RunningApp& tracker = *library.app("tracker");
    ASSERT_EQ(tracker.setup().missingSignIns(), QStringList{"mock"});

    // The card's place: the sign-in notice while a sign-in is missing, the card's text after.
    QQuickWindow card;
    card.setTitle("Tracker card");
    card.setColor(ui::windowColor(view::ColorScheme::Light));
    auto* host = new ui::ViewHost(card.contentItem());
    host->setWidth(420);
    const auto draw = [&] {
        const view::View content = tracker.setup().missingSignIns().isEmpty()
                                       ? view::text("Signed in").id("signed-in")
                                       : OAuthSignIn::notice(tracker, &library, windows.floatingPanels()).body();
        host->setView(content.padding(16));
        host->flush();
    };
    draw();
    QObject::connect(&tracker.setup(), &RunningSetup::signInsChanged, &card, [&] { draw(); });
    card.setGeometry(40, 40, 420, int(host->contentSize().height()));
    card.show();
    ASSERT_TRUE(waitFor([&] { return card.isExposed(); }));
    run("xdotool", {"sync"});
    shoot("sign-in-notice.png");

    // First a browser that doesn't come back: the waiting window, cancelled with Escape.
    click(host->itemFor("sign-in-button/mock"));
    ASSERT_TRUE(waitFor([] { return OAuthSignIn::active().contains("tracker/mock"); }));
    const std::shared_ptr<OAuthSignIn> first = OAuthSignIn::active().value("tracker/mock");
    ASSERT_TRUE(first->window());
    ASSERT_TRUE(waitFor([&] { return first->window() && first->window()->isExposed(); }));
    const QString waiting = QString::number(first->window()->winId());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(temp.filePath("opened")); }));
    const QString state = run("xprop", {"-id", waiting, "_NET_WM_STATE", "WM_NAME"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << qPrintable(state);
    EXPECT_TRUE(state.contains("\"Sign in with Mock Service\"")) << qPrintable(state);
    shoot("sign-in-waiting.png");
    run("xdotool", {"windowactivate", "--sync", waiting});
    run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(waitFor([] { return OAuthSignIn::active().isEmpty(); }));
    EXPECT_EQ(host->itemFor("sign-in-problem"), nullptr);
    EXPECT_TRUE(handed.isEmpty());

    // Then the browser that signs in.
    QFile::remove(temp.filePath("away"));
    click(host->itemFor("sign-in-button/mock"));
    ASSERT_TRUE(waitFor([&] { return tracker.setup().missingSignIns().isEmpty(); }, 30000))
        << "handed: " << qPrintable(handed.join(' '));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_TRUE(handed.front().startsWith("merrowby://oauth/callback?code="));
    EXPECT_TRUE(OAuthSignIn::active().isEmpty());
    EXPECT_TRUE(tracker.isStarted());
    ASSERT_TRUE(waitFor([&] { return host->itemFor("signed-in") != nullptr; }));
    shoot("sign-in-done.png");

    // The token is in the keyring, as secret-tool reads it, and is the service's JWT.
    const OAuth::Provider mock = OAuth::providers(document, {}).value("mock");
    const QString stored =
        run("secret-tool", {"lookup", "service", "com.merrowby.oauth", "account", OAuth::account("tracker", mock)});
    const std::optional<JSONValue> token = JSONValue::parse(stored.trimmed().toUtf8());
    ASSERT_TRUE(token) << qPrintable(stored);
    EXPECT_EQ((*token)["client_id"], JSONValue("merrowby-test"));
    EXPECT_EQ((*token)["access_token"].stringValue().value_or("").count(u'.'), 2);
    EXPECT_TRUE((*token)["refresh_token"].stringValue());

    provider.closeWriteChannel();
    provider.waitForFinished(5000);
}

} // namespace merrowby
