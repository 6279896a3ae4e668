// The setup sheet's inbox rows past their hook line: the public URL through the relay, its
// delivery target, the latest request winning, failures shown, and the copied curl line run
// through the shell with real curl against an inbox of the test's own.

#include "core/shell/SetupInboxes.h"
#include "core/shell/SetupView.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/async/TestLoop.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

const QString notConnected =
    "For a public URL (push from your server or shop), connect this computer in Settings › General.";

struct Requested {
    QString inbox;
    bool rotate = false;
    std::optional<QString> deliver;
    bool operator==(const Requested&) const = default;
};

struct Sheet {
    JSONValue document = *JSONValue::parse(QByteArray(R"({"app": "shop", "name": "Shop",
        "sources": {"a": {"inbox": "orders"}, "b": {"inbox": "stock"}}})"));
    SetupModel model;
    bool connected = true;
    std::vector<Requested> requests;
    QStringList removed, copied;

    view::Inspector draw()
    {
        AppFace face;
        face.id = "shop";
        face.document = document;
        SetupView view;
        view.app = face;
        view.document = document;
        view.model = model;
        view.copy = [this](const QString& text) { copied.append(text); };
        view.inboxActions.connected = connected;
        view.inboxActions.requestURL = [this](const QString& inbox, bool rotate, std::optional<QString> deliver) {
            requests.push_back({inbox, rotate, std::move(deliver)});
        };
        view.inboxActions.removeURL = [this](const QString& inbox) { removed.append(inbox); };
        return view::Inspector(view.body());
    }
    // Presses the one button under the view with that id.
    void press(const QString& id)
    {
        view::Inspector ins = draw();
        const view::Element* at = ins.find(id);
        ASSERT_NE(at, nullptr) << qPrintable(id);
        const std::vector<view::ButtonInfo> found = view::buttons(*at);
        ASSERT_EQ(found.size(), 1u) << qPrintable(id);
        found.front().element->as<view::Button>()->action();
    }
    void pressLabel(const QString& label)
    {
        view::Inspector ins = draw();
        ASSERT_TRUE(ins.press(label)) << qPrintable(label);
    }
    QStringList textsUnder(const QString& id)
    {
        view::Inspector ins = draw();
        const view::Element* at = ins.find(id);
        return at ? view::texts(*at) : QStringList{"<none>"};
    }
};

TEST(SetupInboxesTest, WithoutTheServiceEveryRowSaysHowToGetAPublicURL)
{
    Sheet sheet;
    sheet.connected = false;
    for (const QString inbox : {"orders", "stock"}) {
        EXPECT_EQ(sheet.textsUnder("public:" + inbox), QStringList{notConnected});
        EXPECT_EQ(sheet.textsUnder("inbox:" + inbox).back(), notConnected);
    }
    view::Inspector ins = sheet.draw();
    EXPECT_FALSE(ins.button("Get a Public URL"));
}

// Asked twice quickly, only the second answer lands; a failure of an older request is dropped too.
TEST(SetupInboxesTest, OnlyTheLatestRequestOfAnInboxIsApplied)
{
    Sheet sheet;
    sheet.press("get-url:orders");
    ASSERT_EQ(sheet.requests, (std::vector<Requested>{{"orders", false, std::nullopt}}));

    SetupInboxState& state = sheet.model.inboxes;
    const int first = SetupInboxes::begin(state, "orders", std::nullopt);
    const int second = SetupInboxes::begin(state, "orders", std::nullopt);
    const int other = SetupInboxes::begin(state, "stock", std::nullopt);
    EXPECT_EQ(other, 1); // counted per inbox
    EXPECT_TRUE(SetupInboxes::succeeded(state, "orders", second, "https://r.example/i/2", "here"));
    EXPECT_FALSE(SetupInboxes::succeeded(state, "orders", first, "https://r.example/i/1", "devices"));
    EXPECT_FALSE(SetupInboxes::failed(state, "orders", first, std::nullopt, "late"));
    EXPECT_EQ(state.publicURLs.value("orders"), "https://r.example/i/2");
    EXPECT_EQ(SetupInboxes::deliverOf(state, "orders"), "here");
    EXPECT_FALSE(state.relayProblem);
    EXPECT_EQ(sheet.textsUnder("url:orders"), QStringList{"https://r.example/i/2"});
    EXPECT_EQ(sheet.textsUnder("public:stock").value(0), "Get a Public URL");
}

// "All My Devices" shows at once; a refusal puts "This Computer" back and shows why, under every
// inbox, until a request succeeds.
TEST(SetupInboxesTest, ARefusedTargetFlipsBackAndIsShownEverywhere)
{
    Sheet sheet;
    SetupInboxState& state = sheet.model.inboxes;
    SetupInboxes::succeeded(state, "orders", SetupInboxes::begin(state, "orders", std::nullopt),
                            "https://r.example/i/o", "here");
    EXPECT_TRUE(sheet.textsUnder("public:orders")
                    .contains("Reaches this computer only. Pushes from outside aren't end-to-end encrypted."));

    // The target already chosen is no change: nothing is asked, so no refusal can flip it.
    sheet.press("deliver:here");
    EXPECT_TRUE(sheet.requests.empty());
    sheet.press("deliver:devices");
    ASSERT_EQ(sheet.requests, (std::vector<Requested>{{"orders", false, QStringLiteral("devices")}}));
    const int asked = SetupInboxes::begin(state, "orders", QStringLiteral("devices"));
    EXPECT_EQ(SetupInboxes::deliverOf(state, "orders"), "devices");
    EXPECT_TRUE(sheet.textsUnder("public:orders").value(4).startsWith("Also reaches this app on your iPhone"));

    EXPECT_TRUE(SetupInboxes::failed(state, "orders", asked, QStringLiteral("devices"), "Your plan has one device"));
    EXPECT_EQ(SetupInboxes::deliverOf(state, "orders"), "here");
    EXPECT_TRUE(sheet.textsUnder("public:orders").contains("Your plan has one device"));
    EXPECT_TRUE(sheet.textsUnder("public:stock").contains("Your plan has one device"));

    // "New URL" asks for a new address without a target; the answered target replaces the shown.
    sheet.requests.clear();
    sheet.pressLabel("New URL");
    ASSERT_EQ(sheet.requests, (std::vector<Requested>{{"orders", true, std::nullopt}}));
    EXPECT_TRUE(SetupInboxes::succeeded(state, "orders", SetupInboxes::begin(state, "orders", std::nullopt),
                                        "https://r.example/i/new", "devices"));
    EXPECT_EQ(SetupInboxes::deliverOf(state, "orders"), "devices");
    EXPECT_FALSE(sheet.textsUnder("public:stock").contains("Your plan has one device"));
    EXPECT_EQ(view::buttons(*sheet.draw().find("public:orders"))[4].help, "The current URL stops working");
}

TEST(SetupInboxesTest, CopyButtonsRemoveAndFailuresShown)
{
    Sheet sheet;
    sheet.model.inboxes.publicURLs.insert("orders", "https://r.example/i/o");
    sheet.pressLabel("Copy URL");
    sheet.pressLabel("Copy curl");
    ASSERT_EQ(sheet.copied.size(), 2);
    EXPECT_EQ(sheet.copied[0], "https://r.example/i/o");
    EXPECT_EQ(sheet.copied[1], "curl -X POST 'https://r.example/i/o' -H 'Content-Type: application/json' -d "
                               "'{\"orders_today\": 42}'");
    sheet.press("remove-url:orders");
    EXPECT_EQ(sheet.removed, QStringList{"orders"});

    // A failed removal or token replacement is said under its own inbox only.
    sheet.model.inboxes.problems.insert("orders", "Couldn't remove the public URL: the site is away");
    EXPECT_EQ(sheet.textsUnder("inbox-problem:orders"),
              QStringList{"Couldn't remove the public URL: the site is away"});
    EXPECT_EQ(sheet.textsUnder("inbox-problem:stock"), QStringList{"<none>"});
}

TEST(SetupInboxesTest, ShellQuotingKeepsAnyTextWhole)
{
    const QString sh = QStringLiteral("/bin/sh");
    for (const QString text : {"plain", "it's", "''", "a'b'c", "$(touch x) `id` \"q\" \\ ; | &", "", "new\nline"}) {
        SCOPED_TRACE(qPrintable(text));
        QProcess shell;
        shell.start(sh, {"-c", "printf %s " + SetupInboxes::shellQuoted(text)});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), text);
    }
}

// The copied line, pasted into a shell: real curl posts the JSON to exactly that URL, even one
// holding a quote and a command substitution, and the shell runs nothing else.
TEST(SetupInboxesTest, TheCopiedCurlLinePostsToTheInboxThroughTheShell)
{
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty())
        GTEST_SKIP() << "curl isn't installed";
    TestLoop::ensureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTcpServer inbox;
    ASSERT_TRUE(inbox.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&inbox, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = inbox.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &received] {
            received += socket->readAll();
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end >= 0 && received.size() >= end + 4 + 20) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            }
        });
    });
    const QString marker = dir.filePath("ran");
    // No space: curl takes none in a URL; $IFS becomes one only if a shell ever ran it.
    const QString path = "/in/it's$(touch$IFS" + marker + ")";
    const QString url = "http://127.0.0.1:" + QString::number(inbox.serverPort()) + path;

    QProcess shell;
    shell.start("/bin/sh", {"-c", SetupInboxes::curlLine(url) + " --silent --show-error --max-time 20"});
    ASSERT_TRUE(shell.waitForStarted());
    TestLoop::spinUntil([&] { return shell.state() == QProcess::NotRunning; }, 30000);
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    EXPECT_EQ(shell.readAllStandardOutput(), "ok");

    EXPECT_TRUE(received.startsWith("POST " + path.toUtf8() + " HTTP/1.1\r\n")) << received.constData();
    EXPECT_TRUE(received.contains("\r\nContent-Type: application/json\r\n"));
    EXPECT_TRUE(received.endsWith("\r\n\r\n{\"orders_today\": 42}"));
    EXPECT_FALSE(QFile::exists(marker)); // the substitution stayed text
}

} // namespace
} // namespace merrowby
