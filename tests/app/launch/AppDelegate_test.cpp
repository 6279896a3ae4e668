// The launch steps that exist so far: the store's loopback configuration read (or made), the
// agent endpoint started from it, a listener that can't start logged without stopping the
// launch, and the desktop opener behind the running apps' links.

#include "app/agent/MCPTools.h"
#include "app/inbox/InboxEndpoint.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/LinkDispatch.h"
#include "app/library/RelayLink.h"
#include "app/mcp/ClientName.h"
#include "app/relay/RelayClient.h"
#include "app/runtime/AppSandbox.h"
#include "app/server/MCPServer.h"
#include "app/signin/OAuthSignIn.h"
#include "app/windows/AppCardHost.h"
#include "core/actions/ActionHost.h"
#include "core/async/BootClock.h"
#include "core/messaging/LoopbackProof.h"
#include "core/platform/DeviceSync.h"
#include "core/process/Sandbox.h"
#include "core/review/AppDiff.h"
#include "core/shell/AppHeader.h"
#include "core/store/MCPConfig.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/app/server/TestHTTP.h"
#include "tests/app/system/FakeTool.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/process/TestSandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Sixty-four lowercase hex digits, the same shape the test without a configuration expects of a
// generated token. The proof test computes its expected answer from this constant, so it has to be
// the value writeConfig puts in the file.
const QString token = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Gives each test a temporary folder and a store root inside it that does not exist yet. A test
// that skips writeConfig and installs no app therefore launches on an empty store, which is how
// the making of the configuration is reached.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt's event loop needs an application object, so it has to be there before a test
        // launches a delegate or runs the loop.
        TestLoop::ensureApp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // root built from an invalid folder.
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath(QStringLiteral("Merrowby"));
    }
    // The port is written as given: 0 lets the system choose one, and a port that is already held
    // forces the clash the taken-port test needs. Call it before launch(), which reads the file.
    // The file is closed when the helper returns, so its content is complete by then.
    void writeConfig(int port)
    {
        // QFile does not create missing directories, so the root has to be made first; mkpath also
        // succeeds when the folder is already there.
        QDir().mkpath(root);
        QFile file(root + QStringLiteral("/config.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(MCPConfig(port, token).encoded());
    }

    // Makes a new object over the same root at each call. The tests that put apps in the store
    // first keep one StoreFiles and hand that same one to the delegate.
    StoreFiles store() const { return StoreFiles(root, Integrity::memory()); }
    // The user settings of these launches stay in the test's folder.
    Library::Defaults defaults() const
    {
        // The tests that turn an app off write to settingsPath of this same value, so the delegate
        // must be given defaults() as well or it would read other settings.
        return {folder.filePath(QStringLiteral("Merrowby.conf")), folder.filePath(QStringLiteral("Pellinor.conf")),
                folder.filePath(QStringLiteral("Pellinor"))};
    }

    // The folder is deleted with the fixture. Delegates local to a test body, and those held by a
    // derived fixture, are destroyed before it.
    QTemporaryDir folder;
    QString root;
};

// A Qt message handler is a plain function and can capture nothing, so it finds its list through
// these pointers. Null means that kind of message is dropped. They point at locals of a test,
// which must set them back to null before it ends.
QStringList* capturedWarnings = nullptr;
QStringList* capturedInfo = nullptr;

// Warnings (and, when asked, information) of the endpoint's log only.
void captureWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // qstrcmp gives 0 for equal strings, so this leaves on every other category. Nothing is passed
    // on to the previous handler: while this one is installed, the messages it does not keep are
    // not printed either.
    if (qstrcmp(context.category, "merrowby.mcp") != 0)
        return;
    if (capturedWarnings && type == QtWarningMsg)
        capturedWarnings->append(message);
    if (capturedInfo && type == QtInfoMsg)
        capturedInfo->append(message);
}

TEST_F(AppDelegateTest, ServesTheEndpointOfTheStoresConfiguration)
{
    writeConfig(0); // the system picks a free port
    AppDelegate delegate(store(), defaults());
    // The constructor alone starts no endpoint; that is left to launch().
    ASSERT_EQ(delegate.mcp(), nullptr);

    QStringList info;
    capturedInfo = &info;
    // The handler is in place just around launch(). The list is set before it is installed and
    // cleared after the previous handler is back, so no message arrives while the pointer is out
    // of step.
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    delegate.launch();
    qInstallMessageHandler(previous);
    capturedInfo = nullptr;

    ASSERT_NE(delegate.mcp(), nullptr);
    // The configuration keeps the 0 that was asked for, while port() gives the one the system
    // picked; the address in the log and the request below need the latter.
    EXPECT_EQ(delegate.mcp()->config(), MCPConfig(0, token));
    EXPECT_EQ(delegate.program().storeRoot, QDir(root).absolutePath());
    const quint16 port = delegate.mcp()->port();
    ASSERT_NE(port, 0);
    // Where it listens is said once it does.
    EXPECT_EQ(info,
              QStringList{QStringLiteral("Merrowby MCP: agents reach Merrowby at http://127.0.0.1:%1/mcp").arg(port)});

    // The listener proves it holds the configured token.
    const QString nonce = LoopbackProof::newNonce();
    // The nonce is new for this request, so the right answer can't be a fixed text: it has to be
    // worked out from the token and this nonce. The whole body is compared further down, so an
    // extra member or a space would fail too.
    const TestHTTP::Reply reply =
        TestHTTP::exchange(port, TestHTTP::request("GET", "/proof", {{"X-Merrowby-Nonce", nonce.toLatin1()}}));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"proof\":\"" + LoopbackProof::proof(token, nonce).toLatin1() + "\"}");
}

TEST_F(AppDelegateTest, DecidesTheSandboxOnceAtLaunch)
{
    writeConfig(0);
    AppDelegate delegate(store(), defaults());
    ASSERT_EQ(delegate.sandbox(), nullptr);
    delegate.launch();
    ASSERT_NE(delegate.sandbox(), nullptr);
    // The backend is awaited on the event loop before the store folder is looked at, so the canary
    // check sees the folder as it is once the decision has been made.
    const SandboxBackend backend = TestLoop::run([&] { return delegate.sandbox()->backend(); });
    // The store is what a confined run must not read; the canary the self-test put there is gone.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/.sandbox-canary")));
    if (backend != SandboxBackend::Bubblewrap)
        REQUIRE_SANDBOX();
    EXPECT_EQ(backend, SandboxBackend::Bubblewrap);
}

TEST_F(AppDelegateTest, PutsTheSyncRulesInForce)
{
    writeConfig(0);
    AppDelegate delegate(store(), defaults());
    delegate.launch();
    // The platform layer's own answer offers sync to every app; the messaging rules only to an
    // app with something that crosses devices.
    const JSONValue local{{"state", JSONValue{{"count", JSONValue{{"default", 0}}}}}};
    // This state is a plain counter with a default and nothing that crosses devices, so the rules
    // the launch put in force must refuse it.
    EXPECT_FALSE(DeviceSync::current()->offers(local));
    // Installing null brings back the platform layer's own answer, which the opposite result for
    // the same document shows. The rules are reached through a static call and would otherwise
    // stay in force after this test.
    DeviceSync::install(nullptr);
    EXPECT_TRUE(DeviceSync::current()->offers(local));
}

TEST_F(AppDelegateTest, MakesTheConfigurationWhenTheStoreHasNone)
{
    AppDelegate delegate(store(), defaults());
    QStringList warnings;
    capturedWarnings = &warnings; // the default port may be taken on this machine
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    delegate.launch();
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;

    QFile file(root + QStringLiteral("/config.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Decoded from the bytes on disk and not taken from the delegate, so the comparison at the end
    // shows that the endpoint runs with what was saved.
    const std::optional<MCPConfig> written = MCPConfig::decode(file.readAll());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->port, MCPConfig::defaultPort);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(written->token).hasMatch());
    // Masks out all bits but group read and other read, and both must be off. A file of mode 0600
    // passes, 0640 and 0644 fail; the owner's bits don't matter here.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    // Holds even when the default port is taken, because the endpoint object stays when it can't
    // listen. That is why this test captures the warnings but doesn't check them.
    ASSERT_NE(delegate.mcp(), nullptr);
    EXPECT_EQ(delegate.mcp()->config(), *written);
}

TEST_F(AppDelegateTest, ALaunchWhosePortIsTakenLogsItAndGoesOn)
{
    QTcpServer taken;
    // Port 0 gives a free port, which this server then holds until the end of the test. The launch
    // meets a real clash without relying on a fixed number.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    writeConfig(taken.serverPort());
    AppDelegate delegate(store(), defaults());

    QStringList warnings;
    capturedWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    delegate.launch();
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;

    ASSERT_EQ(warnings.size(), 1);
    // QString::arg replaces every occurrence of the lowest marker, so the one argument fills both
    // places of %1.
    EXPECT_EQ(warnings.front(), QStringLiteral("Merrowby MCP: couldn't start: Merrowby couldn't listen on 127.0.0.1 "
                                               "port %1: another program already listens on port %1.")
                                    .arg(taken.serverPort()));
    EXPECT_NE(delegate.mcp(), nullptr) << "the endpoint stays made, only not listening";
    EXPECT_EQ(delegate.program().storeRoot, QDir(root).absolutePath());
}

QStringList* capturedLibrary = nullptr;

// Works like captureWarning for the library's category, and keeps information messages alone,
// since the status lines are said at that level.
void captureLibrary(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (capturedLibrary && type == QtInfoMsg && qstrcmp(context.category, "merrowby.library") == 0)
        capturedLibrary->append(message);
}

// The expected numbers follow from the setup: 20 apps less one without approval and one turned off
// leave 18 running, and 20 status lines plus one summary make 21 messages.
TEST_F(AppDelegateTest, LoadsAStoreOfTwentyAppsAndReportsTheirStatuses)
{
    writeConfig(0);
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles apps(root, integrity);
    // Twenty apps with two sources and a card each: one waits for approval, one is turned off.
    for (int i = 1; i <= 20; ++i) {
        // Pads the number to two digits, so 7 becomes app-07. Alphabetical and numerical order
        // then agree, and the line of app number n is said[n - 1].
        const QString id = QStringLiteral("app-%1").arg(i, 2, 10, QLatin1Char('0'));
        const JSONValue document = *JSONValue::parse(
            QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "App %1", "permissions": ["usage.read"],
                "state": {"device": {"type": "object"}, "usage": {"type": "object"}},
                "sources": {"device": {"system": "device", "every": 60}, "usage": {"system": "usage", "every": 60}},
                "cards": [{"id": "main", "layout": {"column": [{"text": "$device.name"}, {"text": "$usage.cpu"}]}}]})")
                .arg(id)
                .toUtf8());
        apps.install(id, document.encoded(), {}, false);
        // App 7 gets no grant record, and that alone makes it wait for approval. The others get
        // one that carries the fingerprint of the very document installed above.
        if (i != 7)
            apps.saveGrants(id, GrantRecord({QStringLiteral("usage.read")}, 1, QStringLiteral("user"), {}, {}, {},
                                            false, AppDiff::fingerprint(document)));
    }
    // The temporary QSettings is destroyed at the end of the statement, which writes the file
    // before the delegate is made.
    QSettings(defaults().settingsPath, QSettings::IniFormat).setValue("turnedOffApps", QStringList{"app-12"});

    AppDelegate delegate(apps, defaults());
    QStringList said;
    capturedLibrary = &said;
    const QtMessageHandler previous = qInstallMessageHandler(captureLibrary);
    delegate.launch();
    qInstallMessageHandler(previous);
    capturedLibrary = nullptr;

    // Both sizes are asserted and not just expected, because the lines below index into the
    // messages up to said[20].
    ASSERT_EQ(delegate.library().apps().size(), 20u);
    EXPECT_EQ(delegate.program().library, &delegate.library());
    // The clipboard is watched only where Qt draws on a display.
    EXPECT_EQ(delegate.clipboard() != nullptr, QGuiApplication::platformName() != QLatin1String("offscreen"));
    ASSERT_EQ(said.size(), 21) << said.join("\n").toStdString();
    EXPECT_EQ(said[0], "Merrowby: app-01: running");
    EXPECT_EQ(said[6], "Merrowby: app-07: waiting for approval");
    EXPECT_EQ(said[11], "Merrowby: app-12: turned off");
    EXPECT_EQ(said[20], "Merrowby: 20 apps loaded, 18 running");
    // An app that is not started still has its source loop; being turned off or unapproved shows
    // in isStarted() alone.
    for (const auto& app : delegate.library().apps()) {
        EXPECT_EQ(app->isStarted(), app->id() != "app-07" && app->id() != "app-12") << app->id().toStdString();
        ASSERT_TRUE(app->sources().loop());
    }
    // The running apps' sources run through the program's own loops.
    RunningApp* first = delegate.library().app("app-01");
    // The sources run on the event loop after launch() has returned, so the test spins until both
    // have left an entry in meta().
    EXPECT_TRUE(RuntimeFixture::spinUntil(
        [&] { return first->sources().meta().contains("device") && first->sources().meta().contains("usage"); }));
}

TEST_F(AppDelegateTest, RunsOfALaunchedAppSendToAnotherAppsInbox)
{
    writeConfig(0);
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles apps(root, integrity);
    // Permissions come in as the raw inside of a JSON array, quotes included, and members as raw
    // JSON that starts with its own comma. Empty strings give an app with no permissions and no
    // further members.
    const auto put = [&](const QString& id, const QString& permissions, const QString& members) {
        const JSONValue document = *JSONValue::parse(
            QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "App %1", "permissions": [%2],
                "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}]%3})")
                .arg(id, permissions, members)
                .toUtf8());
        apps.install(id, document.encoded(), {}, false);
        QStringList granted;
        // The grants are read back from the parsed document, so the record names exactly the
        // permissions the app asks for.
        for (const JSONValue& permission : *document["permissions"].arrayValue())
            granted.append(*permission.stringValue());
        apps.saveGrants(
            id, GrantRecord(granted, 1, QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(document)));
    };
    // The receiving side: the inbox pushes into the list state of the same name, and from_apps
    // names jotter, the app that sends below.
    put(QStringLiteral("notes"), QStringLiteral(R"("inbox:in")"), QStringLiteral(R"(, "state": {"in": {"type": "list"}},
            "sources": {"in": {"inbox": "in", "mode": "push", "from_apps": ["jotter"]}})"));
    put(QStringLiteral("jotter"), QString(), QString());

    AppDelegate delegate(apps, defaults());
    delegate.launch();
    RunningApp* jotter = delegate.library().app(QStringLiteral("jotter"));
    ASSERT_TRUE(jotter);
    // The relay is taken from the sending app's own action host, so the message goes out as one
    // from jotter and not as one from the test.
    const std::shared_ptr<RelayService> relay = jotter->actions().host(Origin::user(), false, 0, false)->relay;
    EXPECT_EQ(TestLoop::run(relay->sendLocal(QStringLiteral("notes"), QStringLiteral("in"), JSONValue(7), 1, false)),
              1);
    // Deliveries may still be under way when the send has answered, so they have to go idle before
    // the state is read.
    TestLoop::run(inboxDeliveriesIdle());
    // The state is a list: the delivered 7 is expected as its single element, [7], not as a bare
    // 7.
    EXPECT_EQ(delegate.library().app(QStringLiteral("notes"))->state().values().value(QStringLiteral("in")),
              JSONValue(JSONArray{JSONValue(7)}));
}

// The library reaches the program's one relay client, and the client takes plain events from
// outside the user's devices (a post to a public inbox address) only into an inbox the app
// declares, never into the reserved inboxes of synced state.
TEST_F(AppDelegateTest, TheRelayClientServesTheLibraryAndItsInboxRules)
{
    writeConfig(0);
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles apps(root, integrity);
    const JSONValue document = *JSONValue::parse(QByteArrayView(
        R"({"schema": "merrowby/v0", "app": "shop", "name": "Shop", "permissions": ["inbox:orders"],
            "state": {"orders": {"type": "list"}}, "sources": {"orders": {"inbox": "orders", "mode": "push"},
            "elsewhere": {"inbox": "phone", "platforms": ["ios"]}},
            "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}]})"));
    apps.install(QStringLiteral("shop"), document.encoded(), {}, false);
    apps.saveGrants(QStringLiteral("shop"), GrantRecord({QStringLiteral("inbox:orders")}, 1, QStringLiteral("user"), {},
                                                        {}, {}, false, AppDiff::fingerprint(document)));

    AppDelegate delegate(apps, defaults());
    delegate.launch();
    ASSERT_TRUE(delegate.library().app(QStringLiteral("shop")));
    const std::shared_ptr<RelayLink> link = delegate.library().services().relay;
    ASSERT_NE(link, nullptr);
    // The link is compared with the client's own answer and not with a fixed value, so the check
    // holds whether or not the client is connected.
    EXPECT_EQ(link->isConnected(), delegate.relay().isConnected());

    // This is a callable the launch fills in. Calling it while empty would fail in the first row
    // of the table, so it is asserted first.
    ASSERT_TRUE(delegate.relay().acceptsOutside);
    const struct {
        const char* app;
        const char* inbox;
        bool takes;
    } cases[] = {
        {"shop", "orders", true},
        {"shop", "phone", false},                  // declared for another platform
        {"shop", "state-0123456789abcdef", false}, // synced state comes from the user's devices only
        {"shop", "returns", false},                // not declared
        {"gone", "orders", false},                 // not installed
    };
    // The app and inbox are added to the message, since a failure inside the loop would otherwise
    // not tell which row it belongs to.
    for (const auto& c : cases)
        EXPECT_EQ(delegate.relay().acceptsOutside(QString::fromLatin1(c.app), QString::fromLatin1(c.inbox)), c.takes)
            << c.app << "/" << c.inbox;
}

TEST_F(AppDelegateTest, WithoutADisplayNothingAsksOnAWindow)
{
    // A QCoreApplication, as the program is where there is no display.
    if (TestGui::elsewhereWithoutDisplay())
        return;
    // The cast gives null when the application object is not a QGuiApplication. The test stops
    // here otherwise, because the checks below would say nothing about a program without a
    // display.
    ASSERT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    writeConfig(0);
    AppDelegate delegate(store(), defaults());
    delegate.launch();
    Program& program = delegate.program();
    // These hooks are left empty when there is no window to ask on, and the tool calls below show
    // what an agent is told in that case.
    EXPECT_FALSE(program.askQuestion);
    EXPECT_FALSE(program.install.askApproval);
    EXPECT_FALSE(program.install.showSetup);
    EXPECT_FALSE(delegate.library().services().snapshotCardPNG);
    EXPECT_EQ(delegate.appearance(), nullptr);

    // The agent hears that nobody can be asked, and the program goes on.
    const auto call = [&](const QString& name, const char* arguments) {
        return TestLoop::run(MCPTools::callTool(program, name, *JSONValue::parse(QByteArray(arguments)),
                                                std::make_shared<ClientName>(), CancelToken()));
    };
    const MCPTools::ToolAnswer install = call(QStringLiteral("create_app"), R"({"app": {"schema": "merrowby/v0",
        "app": "tea", "name": "Tea", "permissions": ["notify"], "cards": [{"id": "main", "layout": {"text": "hi"}}]}})");
    // The two tools report it differently: create_app gives a reason in its result, while show_ui
    // answers with an error and a list of codes.
    EXPECT_EQ(install.result["reason"], JSONValue("no_screen"));
    const MCPTools::ToolAnswer asked =
        call(QStringLiteral("show_ui"), R"({"title": "Which?", "card": {"button": "Done", "submit": "done"}})");
    EXPECT_TRUE(asked.isError);
    // arrayValue() gives a pointer that is null when the member is no array, so it is checked
    // before front() is reached through it.
    ASSERT_TRUE(asked.result["errors"].arrayValue());
    EXPECT_EQ(asked.result["errors"].arrayValue()->front()["code"], JSONValue("not_available"));
}

TEST_F(AppDelegateTest, TheLaunchArchivesScratchAppsNobodyUsedForADay)
{
    writeConfig(0);
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles apps(root, integrity);
    for (const char* id : {"idle", "fresh"}) {
        const JSONValue document =
            *JSONValue::parse(QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%1", "permissions": [],
                "cards": [{"id": "main", "layout": {"text": "hi"}}]})")
                                  .arg(id)
                                  .toUtf8());
        apps.install(id, document.encoded(), {}, /*scratch=*/true);
    }
    // Two days, or 172800 seconds, back is well past the one-day limit, and the other app is used
    // just now. Neither is near the edge, so a slow run doesn't change the outcome.
    apps.touch("idle", QDateTime::currentDateTimeUtc().addSecs(-2 * 86400));
    apps.touch("fresh", QDateTime::currentDateTimeUtc());

    AppDelegate delegate(apps, defaults());
    delegate.launch();
    EXPECT_EQ(delegate.library().app("idle"), nullptr);
    ASSERT_NE(delegate.library().app("fresh"), nullptr);
    // The archive is read through the test's own StoreFiles over the same root, so the move is
    // seen in the store and not just in the library's list.
    ASSERT_EQ(apps.archivedApps().size(), 1u);
    EXPECT_EQ(apps.archivedApps().front().id, "idle");
}

TEST_F(AppDelegateTest, ACardsLinkOpensOnTheDesktopThroughTheAppsOpenerInEveryHost)
{
    writeConfig(0);
    Integrity integrity = Integrity::memory();
    ASSERT_TRUE(integrity.makeKey());
    StoreFiles apps(root, integrity);
    // One web link, one file link and one mail link. The web address holds %20, & and ; to show
    // that it reaches the opener unchanged. The text must not go through QString::arg, which would
    // take %20 for a place marker.
    const JSONValue document = *JSONValue::parse(QByteArray(R"({"schema": "merrowby/v0", "app": "links",
        "name": "Links", "permissions": ["open:url"], "cards": [{"id": "main", "layout": {"column": [
            {"link": "Docs", "url": "https://example.org/docs?q=two%20words&x=1;ls"},
            {"link": "Passwords", "url": "file:///etc/passwd"},
            {"link": "Mail", "url": "mailto:ann@example.org"}]}}]})"));
    apps.install("links", document.encoded(), {}, false);
    apps.saveGrants("links", GrantRecord({QStringLiteral("open:url")}, 1, QStringLiteral("user"), {}, {}, {}, false,
                                         AppDiff::fingerprint(document)));
    // Made before the launch, so it is in place before a link can be pressed.
    FakeOpener opener(0);
    AppDelegate delegate(apps, defaults());
    delegate.launch();
    RunningApp* app = delegate.library().app("links");
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(app->actions().canRun());

    const QString docs = QStringLiteral("https://example.org/docs?q=two%20words&x=1;ls");
    // calls is the total since the start of the test, not the number for this press: the first
    // press waits for 1, the second for 2. The wait is needed because the opener is reached after
    // press() has returned.
    const auto pressed = [&](view::Inspector& host, const QString& label, int calls) {
        EXPECT_TRUE(host.press(label)) << label.toStdString();
        return RuntimeFixture::spinUntil([&] { return opener.arguments().size() >= calls; });
    };
    // The app's card window.
    view::Inspector window(AppCards::cardView(*app, &delegate.library(), delegate.windows().cards, AppCardView()));
    EXPECT_TRUE(pressed(window, "Docs", 1));
    // A link the app may not open reaches no opener; the card says why.
    EXPECT_TRUE(window.press("Passwords"));
    // Read straight after the press without spinning, so the refusal has to be there at once. With
    // no error under this key, value() gives an empty string and the check fails.
    EXPECT_TRUE(app->actions().errors().value("open").startsWith("'file:///etc/passwd' isn't a web or mail link"));
    // Its tile in the status menu.
    view::Inspector tile(AppCards::tile(*app, delegate.library(), delegate.windows().cards, {}, {}, {}));
    EXPECT_TRUE(pressed(tile, "Mail", 2));
    // The complete list is compared, so this also shows that the file link pressed in between
    // never got to the opener.
    EXPECT_EQ(opener.arguments(), (QStringList{docs, "mailto:ann@example.org"}));
}

// The sandbox's sentences send the person to the Trusted switch of the app's ⋯ menu: the cards
// the launch makes offer it under that word, and the switch reaches the library.
TEST_F(AppDelegateTest, TheTrustedSwitchTheSandboxsSentencesNameIsInTheCardsMenu)
{
    // Offscreen the program has no display to ask on; on one, the question would stay open.
    if (TestGui::elsewhereOffscreen())
        return;
    writeConfig(0);
    StoreFiles apps = store();
    const JSONValue document = *JSONValue::parse(QByteArray(R"({"schema": "merrowby/v0", "app": "tools",
        "name": "Tools", "permissions": ["cli:ls"], "cards": [{"id": "main", "layout": {"text": "Tools"}}]})"));
    apps.install("tools", document.encoded(), {}, false);
    apps.saveGrants("tools", GrantRecord({QStringLiteral("cli:ls")}, 1, QStringLiteral("user"), {}, {}, {}, false,
                                         AppDiff::fingerprint(document)));
    AppDelegate delegate(apps, defaults());
    delegate.launch();
    RunningApp* app = delegate.library().app("tools");
    ASSERT_NE(app, nullptr);

    AppHeader header;
    header.app = AppCards::faceOf(*app, delegate.windows().cards);
    header.handlers = AppCards::handlersFor(*app, &delegate.library(), delegate.windows().cards);
    header.library = AppCards::libraryFaceOf(*app, &delegate.library(), delegate.windows().cards);
    const std::vector<AppMenuItem> menu = AppMenu::items(header);
    // Searched by the full title: renaming the menu item fails here, and the sentences below are
    // checked for the same word.
    const auto trusted = std::find_if(menu.begin(), menu.end(), [](const AppMenuItem& item) {
        return item.title == QStringLiteral("Trusted (Full Access)");
    });
    ASSERT_NE(trusted, menu.end());
    for (const QString& sentence :
         {AppSandbox::notice(SandboxBackend::Helper)->text, AppSandbox::notice(SandboxBackend::Unavailable)->text,
          Sandbox::unavailableMessage()}) {
        EXPECT_TRUE(sentence.contains(QStringLiteral("Trusted")) && sentence.contains(QStringLiteral("⋯ menu")))
            << sentence.toStdString();
    }
    // Without a display the question is declined: nothing changes.
    trusted->action();
    // The condition is never true, so this just runs the event loop for 100 ms and gives a wrongly
    // accepted question time to change the grants.
    RuntimeFixture::spinUntil([] { return false; }, 100);
    EXPECT_FALSE(delegate.store().grants("tools")->trusted);
}

} // namespace
} // namespace merrowby

namespace merrowby {
namespace {

// A shell that writes down what it is asked, in order.
struct TestShell {
    // Each operation adds one line of text, so a single comparison checks what was called, with
    // which arguments and in what order.
    QStringList calls;
    bool confirm = false;
    QSet<QString> cardApps;

    // The handlers capture this object's address, so it must not be moved or copied after filling
    // and expected to follow.
    void fill(ShellOperations& shell)
    {
        shell.openApp = [this](RunningApp& app) { calls.append("open " + app.id()); };
        // The flag is written out as a word, so the expected lists also check whether the window
        // was to take the focus.
        shell.openPopOut = [this](RunningApp& app, bool activate) {
            calls.append(QStringLiteral("pop-out %1 %2").arg(app.id(), activate ? "active" : "quiet"));
        };
        shell.showSetup = [this](RunningApp& app, bool activate) {
            calls.append(QStringLiteral("setup %1 %2").arg(app.id(), activate ? "active" : "quiet"));
        };
        shell.hasCardApp = [this](const QString& id) { return cardApps.contains(id); };
        shell.askToTrashCardApp = [this](const QString& id) { calls.append("trash? " + id); };
        // The id is taken by value because a coroutine keeps its own copy of such a parameter.
        // confirm is read when the question is asked, so a test can change the answer between two
        // links. Nothing is awaited and QCoro tasks start at once, so the line is in calls as soon
        // as the operation has been called.
        shell.confirmTurnOn = [this](QString id) -> QCoro::Task<bool> {
            calls.append("turn on? " + id);
            co_return confirm;
        };
        shell.finishRelaySignIn = [this](QString link) -> QCoro::Task<void> {
            calls.append("relay " + link);
            co_return;
        };
        shell.installFromLink = [this](QString link) -> QCoro::Task<void> {
            calls.append("install link " + link);
            co_return;
        };
        shell.installFromFile = [this](QString path) -> QCoro::Task<void> {
            calls.append("install file " + path);
            co_return;
        };
    }
};

// Prepares a store with a ready app, a turned-off app and one that lacks a required setting, and a
// delegate with the recording shell. It does not launch: each test does, so links, apps and hooks
// can be put in place first.
class AppDelegateOpenTest : public AppDelegateTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls just the overriding SetUp, so the base one has to be called here, and
        // first, since root is set there.
        AppDelegateTest::SetUp();
        writeConfig(0);
        ASSERT_TRUE(integrity.makeKey());
        apps = std::make_unique<StoreFiles>(root, integrity);
        install("tea-timer", "");
        install("off-app", "");
        // The setting is required and gets no value, so this app is approved and turned on but
        // still needs its setup.
        install("needs-key", R"(, "settings": {"key": {"type": "text", "label": "Key", "required": true}})");
        QSettings(defaults().settingsPath, QSettings::IniFormat).setValue("turnedOffApps", QStringList{"off-app"});
        delegate = std::make_unique<AppDelegate>(*apps, defaults());
        // The operations are replaced before launch(), because links that are waiting get handed
        // to them during it.
        shell.fill(delegate->shell());
    }

    // more is raw JSON that starts with its own comma, or empty. The grant record is saved even
    // though it lists no permissions. Apps added by a test have to come before launch().
    void install(const QString& id, const char* more)
    {
        const JSONValue document =
            *JSONValue::parse(QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%1", "permissions": [],
                "cards": [{"id": "main", "layout": {"text": "hi"}}]%2})")
                                  .arg(id, QString::fromUtf8(more))
                                  .toUtf8());
        apps->install(id, document.encoded(), {}, false);
        apps->saveGrants(id,
                         GrantRecord({}, 1, QStringLiteral("user"), {}, {}, {}, false, AppDiff::fingerprint(document)));
    }

    Integrity integrity = Integrity::memory();
    // Members are destroyed in reverse order, so the delegate goes before the store files and the
    // key they were made with.
    std::unique_ptr<StoreFiles> apps;
    std::unique_ptr<AppDelegate> delegate;
    TestShell shell;
};

TEST_F(AppDelegateOpenTest, LinksThatComeBeforeTheLaunchAreHandedOnOnceThenAtOnce)
{
    delegate->links().open({"merrowby://card/tea-timer", "file:///tmp/a.quillet"});
    delegate->links().open({"merrowby://connected?code=1"});
    EXPECT_TRUE(shell.calls.isEmpty());
    // Two from the first call and one from the second: entries are added up across calls, and none
    // reaches the shell before the launch.
    EXPECT_EQ(delegate->links().pending().size(), 3);
    EXPECT_FALSE(delegate->links().launched());

    delegate->launch();
    EXPECT_TRUE(delegate->links().launched());
    EXPECT_TRUE(delegate->links().pending().isEmpty());
    // One call, links first, then the file.
    EXPECT_EQ(shell.calls,
              (QStringList{"open tea-timer", "relay merrowby://connected?code=1", "install file /tmp/a.quillet"}));

    shell.calls.clear();
    delegate->links().open({"merrowby://card/tea-timer"});
    // Checked without spinning the event loop: after the launch, open() hands a link on before it
    // returns.
    EXPECT_EQ(shell.calls, QStringList{"open tea-timer"});
}

TEST_F(AppDelegateOpenTest, EachLinkGoesWhereItsHostSays)
{
    delegate->launch();
    delegate->links().open({
        "merrowby://card/off-app",          // turned off: nothing
        "merrowby://card/no-such-app",      // unknown: nothing
        "merrowby://oauth/callback?code=1", // a sign-in reply no sign-in waits for
        "merrowby://CARD/tea-timer",        // not the card host
        "https://example.org/app.json",     // not ours
        "file:///tmp/tea.JSON",             // not an app file
        "file:///tmp/tea.json",
        "merrowby://card/tea-timer",
    });
    // Three of the eight entries lead to a call. The link with CARD in capitals is passed on as an
    // install link with its text unchanged. The file ending is compared by case, so tea.JSON is
    // dropped and tea.json taken. The file comes last although it stood before the card link, as
    // links go first.
    EXPECT_EQ(shell.calls,
              (QStringList{"install link merrowby://CARD/tea-timer", "open tea-timer", "install file /tmp/tea.json"}));
}

TEST_F(AppDelegateOpenTest, ASignInReplyReachesTheSignInThatWaitsForIt)
{
    // Added after the fixture made the delegate but before launch(), which is when the library
    // loads its apps.
    install("signs-in", R"(, "oauth": {"svc": {"name": "Service", "authorize": "https://sign.example/a",
        "token": "https://sign.example/t", "client_id": "c", "redirect": "app", "hosts": ["sign.example"]}})");
    delegate->launch();
    // Takes the place of the desktop's browser. It opens nothing and never reports back, so the
    // attempt stays waiting for the reply link.
    OAuthSignIn::setOpener([](const QUrl&, std::function<void(bool)>) {});
    // A shared_ptr made from null with a deleter still calls that deleter, so the opener is put
    // back on every way out, a failed assertion included. A unique_ptr would not do so for null.
    const std::shared_ptr<void> restore(nullptr, [](void*) { OAuthSignIn::setOpener(nullptr); });
    // Shared with the attempt, which may outlive this test when an assertion leaves it early.
    struct Outcome {
        int calls = 0;
        std::optional<QString> problem;
    };
    const auto outcome = std::make_shared<Outcome>();
    OAuthSignIn::start(
        *delegate->library().app("signs-in"), "svc",
        [outcome](std::optional<QString> said) {
            ++outcome->calls;
            outcome->problem = said;
        },
        &delegate->library(), delegate->program().showPanel);
    // Attempts are kept under the app's id and the service's key from its document, joined by a
    // slash. The reply below must carry this attempt's own state value.
    const std::shared_ptr<OAuthSignIn> attempt = OAuthSignIn::active().value("signs-in/svc");
    ASSERT_TRUE(attempt);

    // The service said no: the answer ends the attempt without reaching the service again.
    delegate->links().open({"merrowby://oauth/callback?error=access_denied&state=" + attempt->pending().state});
    // The result may come through the event loop, so the test spins until the handler has been
    // called.
    ASSERT_TRUE(TestLoop::spinUntil([&] { return outcome->calls > 0; }));
    EXPECT_EQ(outcome->problem, "Service sign-in was cancelled");
    EXPECT_TRUE(OAuthSignIn::active().isEmpty());
    // The reply was used up by the waiting sign-in, so nothing of it went on to the shell as an
    // install link or the like.
    EXPECT_TRUE(shell.calls.isEmpty());
}

TEST_F(AppDelegateOpenTest, ALinkFromACardLauncherTurnsTheAppOnWhenThePersonAgrees)
{
    // Says which apps have a card launcher on the desktop. gone-app has one but is not installed,
    // which is the case where the launcher is offered for the trash.
    shell.cardApps = {"off-app", "gone-app", "tea-timer", "needs-key"};
    delegate->launch();

    delegate->links().open({"merrowby://card/gone-app?from=mac-app"});
    EXPECT_EQ(shell.calls, QStringList{"trash? gone-app"});

    shell.calls.clear();
    delegate->links().open({"merrowby://card/off-app?from=mac-app"});
    EXPECT_EQ(shell.calls, QStringList{"turn on? off-app"});
    // confirm is still false here, so the question was asked, the app stays off and no window
    // opens.
    EXPECT_TRUE(delegate->library().disabled().contains("off-app"));

    shell.calls.clear();
    shell.confirm = true;
    delegate->links().open({"merrowby://card/off-app?from=mac-app"});
    // With consent, the app is turned on and its card pops out in the same step; the next check
    // shows the change was kept in the library.
    EXPECT_EQ(shell.calls, (QStringList{"turn on? off-app", "pop-out off-app active"}));
    EXPECT_FALSE(delegate->library().disabled().contains("off-app"));

    // Turned on already: no question; an app that misses a setting gets its setup sheet.
    shell.calls.clear();
    // Makes sure the second link below tests what it is meant to: without a missing setting the
    // app would get a pop-out instead of the setup sheet.
    ASSERT_TRUE(delegate->library().app("needs-key")->setup().needsSetup());
    delegate->links().open({"merrowby://card/tea-timer?from=mac-app", "merrowby://card/needs-key?from=mac-app"});
    EXPECT_EQ(shell.calls, (QStringList{"pop-out tea-timer active", "setup needs-key active"}));
}

// cardApps stays empty, so hasCardApp answers no for every id and the from mark in the links
// carries no weight.
TEST_F(AppDelegateOpenTest, ALauncherMarkWithoutALauncherIsAnOrdinaryCardLink)
{
    delegate->launch();
    delegate->links().open({"merrowby://card/gone-app?from=mac-app", "merrowby://card/off-app?from=mac-app",
                            "merrowby://card/tea-timer?from=mac-app"});
    // Nothing offered for the trash, nothing turned on: only the turned-on app opens.
    EXPECT_EQ(shell.calls, QStringList{"open tea-timer"});
    EXPECT_TRUE(delegate->library().disabled().contains("off-app"));
}

// The quit with a recorder: `stop` is answered when the test says so, or never.
struct TestRecorder {
    bool recording = true;
    QStringList reasons;
    // Shared with the waiting coroutine, which may still be polling it when the recorder itself
    // has gone.
    std::shared_ptr<bool> release = std::make_shared<bool>(false);

    void fill(ShellOperations& shell)
    {
        shell.screenRecording = [this] { return recording; };
        shell.stopScreenRecordings = [this](QString reason) -> QCoro::Task<void> {
            reasons.append(reason);
            // The coroutine takes its own hold on the flag before its first wait, and from then on
            // no longer touches the recorder.
            std::shared_ptr<bool> go = release;
            // Looks at the flag about every 20 ms and does not answer until it is set; a test that
            // leaves it false has a recorder that never answers.
            while (!*go)
                co_await BootClock::sleep(0.02, CancelToken());
        };
    }
};

TEST_F(AppDelegateOpenTest, QuitEndsAtOnceWithoutARecordingAfterItsLastSteps)
{
    QStringList steps;
    // Overrides or adds to what the fixture filled in. With no recording, quit() has nothing to
    // wait for.
    delegate->shell().screenRecording = [] { return false; };
    delegate->shell().rememberOpenSurfaces = [&] { steps.append("remember"); };
    delegate->shell().cancelMicRecordings = [&] { steps.append("mic"); };
    delegate->shell().restoreDock = [&] { steps.append("dock"); };
    // Replaces the real end of the program, which would take the test process with it.
    delegate->terminate = [&] { steps.append("end"); };
    delegate->launch();
    delegate->quit();
    // Checked right after quit() with no spinning, so all four steps ran inside the call, and the
    // end came after the other three.
    EXPECT_EQ(steps, (QStringList{"remember", "mic", "dock", "end"}));
    EXPECT_TRUE(delegate->quitting());
    // A second quit repeats none of the steps; the count stays at 4.
    delegate->quit();
    EXPECT_EQ(steps.size(), 4);
}

TEST_F(AppDelegateOpenTest, QuitWaitsForTheRecordingToBeSaved)
{
    TestRecorder recorder;
    recorder.fill(delegate->shell());
    int ended = 0;
    delegate->terminate = [&] { ++ended; };
    delegate->launch();
    delegate->quit();
    // Sent while the first quit is still waiting. The single reason in the list shows that the
    // recorder is not asked again.
    delegate->quit();
    EXPECT_EQ(recorder.reasons, QStringList{"quit"});
    // Expecting a timeout: for 300 ms the program must not end, since the recording has not been
    // saved yet.
    EXPECT_FALSE(RuntimeFixture::spinUntil([&] { return ended > 0; }, 300));
    *recorder.release = true;
    EXPECT_TRUE(RuntimeFixture::spinUntil([&] { return ended > 0; }));
    // Spins a little longer, because a second end from the repeated quit would come later than the
    // first.
    EXPECT_FALSE(RuntimeFixture::spinUntil([&] { return ended > 1; }, 200));
}

TEST_F(AppDelegateOpenTest, QuitEndsAfterItsWaitWhenTheRecorderNeverAnswers)
{
    TestRecorder recorder;
    recorder.fill(delegate->shell());
    int ended = 0;
    delegate->terminate = [&] { ++ended; };
    // Shortened so the test need not sit through the usual wait; it is set before quit(), which
    // starts the wait.
    delegate->quitWaitSeconds = 0.5;
    delegate->launch();
    QElapsedTimer clock;
    clock.start();
    delegate->quit();
    // The 30 seconds are just an upper bound for a slow machine. The lower bound is the next line:
    // 450 ms and not the full 500, which leaves room for a timer that fires slightly early.
    EXPECT_TRUE(RuntimeFixture::spinUntil([&] { return ended > 0; }, 30000));
    EXPECT_GE(clock.elapsed(), 450);
    // The recorder coming back late ends nothing twice.
    *recorder.release = true;
    // The recorder's task ends after the wait has already ended the program, and that late answer
    // must not call terminate a second time.
    EXPECT_FALSE(RuntimeFixture::spinUntil([&] { return ended > 1; }, 200));
}

} // namespace
} // namespace merrowby
