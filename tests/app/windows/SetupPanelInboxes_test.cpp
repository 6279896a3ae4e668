// The setup sheet's inbox rows as a window, offscreen, over a real store and a relay link of the
// test's own whose answers the test gives: a public URL shown once asked, only the latest answer
// applied, a refused target put back, a failed removal shown. The link's requests to the
// service's relay are held by tests/app/relay/RelayInboxes_test.cpp against the fake relay.

#include "app/library/Library.h"
#include "app/library/RelayLink.h"
#include "app/windows/SetupPanel.h"
#include "app/windows/WindowContext.h"
#include "core/store/Bundles.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QPromise>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace merrowby {
namespace {

using namespace RuntimeFixture;

// Each request waits until the test answers it, in any order.
class HeldLink : public RelayLink {
public:
    struct Pending {
        QString inbox;
        bool rotate = false;
        std::optional<QString> deliver;
        std::shared_ptr<QPromise<std::optional<PublicInbox>>> answer;
    };
    bool connected = true;
    std::deque<Pending> pending;
    QStringList removals;
    std::optional<QString> removeFailure;

    bool isConnected() const override { return connected; }
    void onConnectedChanged(QObject* context, std::function<void()> changed) override
    {
        watchers.push_back({QPointer<QObject>(context), std::move(changed)});
    }
    // Connects or disconnects, telling whoever watches.
    void setConnected(bool now)
    {
        connected = now;
        for (const auto& [context, changed] : watchers)
            if (context)
                changed();
    }
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> watchers;
    QCoro::Task<void> startInboxSync(QString, QString, bool) override { co_return; }
    QCoro::Task<void> stopInboxSync(QString, QString) override { co_return; }
    QCoro::Task<void> catchUpEvents() override { co_return; }
    QCoro::Task<void> publishState(QPointer<RunningApp>) override { co_return; }
    QCoro::Task<PublicInbox> publicInboxURL(QString, QString inbox, bool rotate,
                                            std::optional<QString> deliver) override
    {
        auto answer = std::make_shared<QPromise<std::optional<PublicInbox>>>();
        answer->start();
        QFuture<std::optional<PublicInbox>> future = answer->future();
        pending.push_back({inbox, rotate, deliver, answer});
        const std::optional<PublicInbox> got = co_await future;
        if (!got)
            throw Bundles::Failure(QStringLiteral("Inbox addresses need a paid plan."));
        co_return *got;
    }
    QCoro::Task<void> removePublicInbox(QString, QString inbox) override
    {
        removals.append(inbox);
        if (removeFailure)
            throw Bundles::Failure(*removeFailure);
        co_return;
    }
    // Answers the request at `index` with a URL, or refuses it.
    void answer(std::size_t index, std::optional<PublicInbox> with)
    {
        pending.at(index).answer->addResult(with);
        pending.at(index).answer->finish();
    }
};

class SetupPanelInboxesTest : public TestGui::Suite<SetupPanelInboxesTest, StoreFixture> {
protected:
    WindowContext windows;
    std::shared_ptr<HeldLink> link = std::make_shared<HeldLink>();
    std::unique_ptr<Library> library;

    void TearDown() override
    {
        for (SetupPanel* panel : SetupPanel::open().values())
            panel->cancel();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    SetupPanel* open()
    {
        install(json(R"({"schema": "merrowby/v0", "app": "shop", "name": "Shop", "permissions": ["inbox:orders"],
            "sources": {"orders": {"inbox": "orders", "mode": "push"}},
            "cards": [{"id": "main", "layout": {"column": [{"text": "Shop"}]}}]})"));
        LibraryServices relayed;
        relayed.relay = link;
        library =
            std::make_unique<Library>(store, services, relayed,
                                      Library::Defaults{temp.filePath("config/Merrowby.conf"),
                                                        temp.filePath("config/Former.conf"), temp.filePath("Former")});
        library->reload();
        RunningApp* app = library->app("shop");
        EXPECT_NE(app, nullptr);
        return app ? SetupPanel::show(*app, *library, windows, true) : nullptr;
    }
    static QStringList texts(SetupPanel* panel, const QString& id)
    {
        settle();
        panel->host().flush();
        const view::Element* at = view::findId(panel->host().element(), id);
        return at ? view::texts(*at) : QStringList{"<none>"};
    }
    // Presses the one button under the view with that id, as a click would.
    static bool press(SetupPanel* panel, const QString& id)
    {
        settle();
        panel->host().flush();
        const view::Element* at = view::findId(panel->host().element(), id);
        if (!at || view::buttons(*at).size() != 1)
            return false;
        const std::function<void()> action = view::buttons(*at).front().element->as<view::Button>()->action;
        action();
        settle();
        return true;
    }
};

TEST_F(SetupPanelInboxesTest, TheLatestAnswerShowsAndARefusedTargetFlipsBack)
{
    SetupPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(press(panel, "get-url:orders"));
    ASSERT_TRUE(press(panel, "get-url:orders"));
    ASSERT_EQ(link->pending.size(), 2u);
    // The second answer lands; the first, later, is dropped.
    link->answer(1, RelayLink::PublicInbox{"https://in.example/i/second", "here"});
    ASSERT_TRUE(
        TestGui::waitFor([&] { return texts(panel, "url:orders") == QStringList{"https://in.example/i/second"}; }));
    link->answer(0, RelayLink::PublicInbox{"https://in.example/i/first", "devices"});
    TestGui::wait(100);
    EXPECT_EQ(texts(panel, "url:orders"), QStringList{"https://in.example/i/second"});
    EXPECT_EQ(panel->model().inboxes.deliver.value("orders"), "here");

    // "All My Devices" is shown at once and sent; the relay refuses it: back to this computer,
    // and the refusal in red.
    ASSERT_TRUE(press(panel, "deliver:devices"));
    ASSERT_EQ(link->pending.size(), 3u);
    EXPECT_EQ(link->pending[2].deliver, QStringLiteral("devices"));
    EXPECT_FALSE(link->pending[2].rotate);
    EXPECT_EQ(panel->model().inboxes.deliver.value("orders"), "devices");
    link->answer(2, std::nullopt);
    ASSERT_TRUE(
        TestGui::waitFor([&] { return texts(panel, "public:orders").contains("Inbox addresses need a paid plan."); }));
    EXPECT_EQ(panel->model().inboxes.deliver.value("orders"), "here");

    // "New URL" sends no target.
    ASSERT_TRUE(press(panel, "new-url:orders"));
    ASSERT_EQ(link->pending.size(), 4u);
    EXPECT_TRUE(link->pending[3].rotate);
    EXPECT_EQ(link->pending[3].deliver, std::nullopt);
    link->answer(3, RelayLink::PublicInbox{"https://in.example/i/new", "devices"});
    ASSERT_TRUE(
        TestGui::waitFor([&] { return texts(panel, "url:orders") == QStringList{"https://in.example/i/new"}; }));
    EXPECT_FALSE(texts(panel, "public:orders").contains("Inbox addresses need a paid plan."));
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(panel->window()->grabWindow(), QDir(dir).filePath("setup-sheet-public-url.png"));
}

// A removal the relay refused may leave a URL that still works: the sheet forgets it all the
// same and says the removal failed; asked for again, it shows once more and can be removed.
TEST_F(SetupPanelInboxesTest, AFailedRemovalIsShownAndTheURLForgotten)
{
    SetupPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(press(panel, "get-url:orders"));
    ASSERT_EQ(link->pending.size(), 1u);
    link->answer(0, RelayLink::PublicInbox{"https://in.example/i/o", "here"});
    ASSERT_TRUE(TestGui::waitFor([&] { return texts(panel, "url:orders") == QStringList{"https://in.example/i/o"}; }));

    link->removeFailure = QStringLiteral("The site is down for maintenance");
    ASSERT_TRUE(press(panel, "remove-url:orders"));
    ASSERT_TRUE(TestGui::waitFor([&] {
        return texts(panel, "inbox-problem:orders")
               == QStringList{"Couldn't remove the public URL: The site is down for maintenance"};
    }));
    EXPECT_EQ(texts(panel, "url:orders"), QStringList{"<none>"});
    EXPECT_FALSE(panel->model().inboxes.deliver.contains("orders"));

    ASSERT_TRUE(press(panel, "get-url:orders"));
    ASSERT_EQ(link->pending.size(), 2u);
    link->answer(1, RelayLink::PublicInbox{"https://in.example/i/o", "here"});
    ASSERT_TRUE(TestGui::waitFor([&] { return texts(panel, "url:orders") == QStringList{"https://in.example/i/o"}; }));
    link->removeFailure.reset();
    ASSERT_TRUE(press(panel, "remove-url:orders"));
    // The button's label isn't among the drawn texts: the button itself is what shows.
    ASSERT_TRUE(TestGui::waitFor([&] {
        settle();
        return view::findId(panel->host().element(), "get-url:orders") != nullptr;
    }));
    EXPECT_EQ(texts(panel, "inbox-problem:orders"), QStringList{"<none>"});
    EXPECT_EQ(link->removals, (QStringList{"orders", "orders"}));

    // Not connected: the note, and no request can start.
    link->connected = false;
    // Any change redraws (a change that changes nothing redraws nothing).
    panel->change("x", [](const std::optional<JSONValue>&) { return JSONValue("redraw"); });
    ASSERT_TRUE(TestGui::waitFor([&] {
        return texts(panel, "public:orders").value(0).startsWith("For a public URL (push from your server or shop)");
    }));
}

// Connecting while the sheet is open offers the public URL at once; disconnecting takes it back.
TEST_F(SetupPanelInboxesTest, ThePublicURLAreaFollowsTheConnection)
{
    link->connected = false;
    SetupPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(texts(panel, "public:orders").value(0).startsWith("For a public URL (push from your server or shop)"));
    link->setConnected(true);
    ASSERT_TRUE(TestGui::waitFor([&] {
        settle();
        panel->host().flush();
        return view::findId(panel->host().element(), "get-url:orders") != nullptr;
    }));
    link->setConnected(false);
    ASSERT_TRUE(TestGui::waitFor([&] {
        return texts(panel, "public:orders").value(0).startsWith("For a public URL (push from your server or shop)");
    }));
}

// A new token the store couldn't write leaves the old one working: the row says so, until a
// replacement succeeds.
TEST_F(SetupPanelInboxesTest, AFailedTokenReplacementIsShown)
{
    SetupPanel* panel = open();
    ASSERT_NE(panel, nullptr);
    const QString file = store.root + "/inbox-tokens.json";
    const std::optional<QString> before = store.inboxToken("shop", "orders", false);
    ASSERT_TRUE(before);
    // A folder in the file's place can't be replaced, whoever runs the test.
    ASSERT_TRUE(QFile::rename(file, file + ".kept"));
    ASSERT_TRUE(QDir().mkpath(file));
    ASSERT_TRUE(press(panel, "new-token:orders"));
    EXPECT_EQ(texts(panel, "inbox-problem:orders"),
              QStringList{"Couldn't replace the token: the store couldn't be written. The old token still works."});

    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(QFile::rename(file + ".kept", file));
    ASSERT_TRUE(press(panel, "new-token:orders"));
    EXPECT_EQ(texts(panel, "inbox-problem:orders"), QStringList{"<none>"});
    const std::optional<QString> after = store.inboxToken("shop", "orders", false);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
}

} // namespace
} // namespace merrowby
