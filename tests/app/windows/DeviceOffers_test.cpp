// Offering an installed app to the other devices, offscreen over a real store: what is sent and
// logged, when Sync to My Devices turns on after it (only when the question said so), the ready
// panel's other-devices row through its steps, and the ⋯ menu's question and outcome alerts.
// Set MERROWBY_PNG_DIR to keep a picture of the row.

#include "app/library/Library.h"
#include "app/library/LibrarySync.h"
#include "app/windows/DeviceOffers.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/ReadyPanel.h"
#include "app/windows/WindowContext.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/store/Bundles.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using namespace RuntimeFixture;

// Tea declares an inbox source, which is what makes it an app that syncs; the plain app below has
// neither a permission nor a source. The tests use the pair to compare "Add and Sync" with "Add
// There", and a send that turns sync on with one that can't.
const char* tea = R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea", "permissions": ["inbox:cups"],
    "sources": {"cups": {"inbox": "cups"}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "Cups today"}]}}]})";
const char* plain = R"({"schema": "merrowby/v0", "app": "plain", "name": "Plain", "permissions": [],
    "cards": [{"id": "main", "layout": {"column": [{"text": "plain"}]}}]})";

// The relay's callbacks capture the fixture and read its fields when they are called. A test
// therefore changes what the next call does by assigning connected, others, reached or fails, even
// after the relay has been copied into a panel's actions.
class DeviceOffersTest : public TestGui::Suite<DeviceOffersTest, StoreFixture> {
public:
protected:
    void SetUp() override
    {
        TestGui::Suite<DeviceOffersTest, StoreFixture>::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before anything is built. TearDown then finds no library and leaves too.
        if (IsSkipped())
            return;
        DeviceSyncRules::install();
        install(json(tea));
        install(json(plain));
        // The test keeps its own share of the fake relay, so it can read what the library asked of
        // it after handing it over.
        link = std::make_shared<LibraryOps::FakeRelay>();
        LibraryServices given;
        given.relay = link;
        library =
            std::make_unique<Library>(store, services, given,
                                      Library::Defaults{temp.filePath("config/Merrowby.conf"),
                                                        temp.filePath("config/Former.conf"), temp.filePath("Former")});
        // Both apps were installed before this library existed. The reload makes them findable,
        // and the tests dereference library->app(...) without checking it.
        library->reload();
        relay.isConnected = [this] { return connected; };
        relay.encrypted = [] { return false; };
        relay.otherDeviceNames = [this] { return others; };
        relay.refreshOtherDevices = [this]() -> QCoro::Task<void> {
            asked << "refresh";
            co_return;
        };
        // The call and its bundle are recorded before the failure is thrown, so a failed attempt
        // still shows in asked and sent. The exception doesn't leave this call directly: the task
        // holds it and throws it again where it is awaited.
        relay.offer = [this](QString app, QString name, QByteArray bundle) -> QCoro::Task<std::int64_t> {
            asked << "offer " + app + " as " + name;
            sent = bundle;
            if (fails)
                throw Bundles::Failure(QStringLiteral("The Merrowby site isn't answering"));
            co_return reached;
        };
    }
    void TearDown() override
    {
        if (!library)
            return;
        // Loops over a copy, because closing a panel changes the list of open ones. The copied
        // shared pointers also keep each panel alive until its close has returned.
        for (const std::shared_ptr<QuestionPanel>& panel : std::vector(QuestionPanel::openPanels()))
            panel->close();
        if (ReadyPanel* panel = ReadyPanel::shown())
            panel->close();
        // Panels were given references to the library, so their deferred deletion has to run while
        // it still exists. Resetting the library first would leave them pointing at a destroyed
        // object.
        settle();
        library.reset();
        DeviceSync::install(nullptr);
    }
    // Outside a running event loop, processEvents doesn't carry out deferred deletes, so they are
    // sent explicitly. Several rounds are run because handling one event can post another; the
    // number is fixed and doesn't prove that the queue is empty.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Reads the store's events afresh each time and keeps their order, so size() counts the offers
    // logged so far in a test and back() is the last one read.
    std::vector<JSONValue> offered() const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTime()))
            if (record["type"].stringValue() == "app.offered")
                found.push_back(record);
        return found;
    }
    // Dereferences the app's grant, so it may only be asked about an app that has one.
    bool syncOn(const QString& id) const { return store.grants(id)->sync; }
    // The texts of the one question panel open, once it shows.
    static QStringList panelTexts()
    {
        // Returns an empty list when the wait ends without exactly one panel, or when that panel
        // has no window. A caller's contains() check then fails instead of crashing.
        TestGui::waitFor([] { return QuestionPanel::openPanels().size() == 1; });
        if (QuestionPanel::openPanels().size() != 1 || !QuestionPanel::openPanels()[0]->window())
            return {};
        TestGui::wait(50);
        QStringList shown;
        // Collects every non-empty "text" property, parents before children. An item without that
        // property yields an empty string and is passed over, though its children are still
        // visited. It is a std::function so that the lambda can call itself by name.
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->property("text").toString().isEmpty())
                shown << item->property("text").toString();
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(QuestionPanel::openPanels()[0]->window()->contentItem());
        return shown;
    }
    static void answer(const QString& button)
    {
        // A failed ASSERT returns from this helper only, and the test goes on. A panel must
        // already be open, so callers go through panelTexts() first, which waits for one.
        ASSERT_EQ(QuestionPanel::openPanels().size(), 1u);
        QuestionPanel::openPanels()[0]->submit(button);
        TestGui::waitFor([] { return QuestionPanel::openPanels().empty(); });
    }

    WindowContext windows;
    std::shared_ptr<LibraryOps::FakeRelay> link;
    std::unique_ptr<Library> library;
    DeviceOffersRelay relay;
    bool connected = true;
    QStringList others{"Phone"};
    std::int64_t reached = 1;
    bool fails = false;
    // The relay calls in the order they came. Nothing empties it between the steps of a test, so a
    // step that compares the whole list clears it first.
    QStringList asked;
    QByteArray sent;
};

TEST_F(DeviceOffersTest, ASendLogsItsCountAndTurnsSyncOnOnlyWhenReachedAndConsented)
{
    // Sync should end up on only when the send reached a device, the question announced it and the
    // app syncs. The first row meets all three, and each later row lacks exactly one.
    struct Case {
        const char* name;
        const char* app;
        std::int64_t reached;
        bool consented;
        bool syncAfter;
    };
    const Case cases[] = {
        {"reached, consented", "tea", 2, true, true},
        {"reached none", "tea", 0, true, false},
        // The question didn't say sync turns on: it doesn't.
        {"reached, not consented", "tea", 2, false, false},
        {"an app that doesn't sync", "plain", 1, true, false},
    };
    // Offers pile up in the store across the cases, so the expected count goes 1, 2, 3, 4. The
    // send that reaches nobody is logged as well, with 0 as its data.
    std::size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tea comes up three times and its first case turns sync on. Without this reset the next
        // two would start with it on and couldn't show that the send left it off.
        library->sync().saveSync(c.app, false);
        reached = c.reached;
        asked.clear();
        const std::int64_t count =
            TestLoop::wait(DeviceOffers::sendOffer(*library->app(c.app), *library, relay, c.consented), 10000);
        EXPECT_EQ(count, c.reached);
        // The std::string makes this a comparison of characters; comparing two const char* would
        // compare addresses.
        EXPECT_EQ(
            asked,
            QStringList{QStringLiteral("offer %1 as %2").arg(c.app, c.app == std::string("tea") ? "Tea" : "Plain")});
        // Reads back the bytes handed to the relay, which shows that they form a readable bundle
        // of the right app and not just that something was sent.
        const Result<Bundles::Contents> bundle = Bundles::read(sent);
        ASSERT_TRUE(bundle) << bundle.error().toStdString();
        EXPECT_EQ(bundle->app["app"], JSONValue(c.app));
        ASSERT_EQ(offered().size(), ++logged);
        EXPECT_EQ(offered().back()["data"], JSONValue(static_cast<long long>(c.reached)));
        EXPECT_EQ(offered().back()["via"], JSONValue("user"));
        EXPECT_EQ(syncOn(c.app), c.syncAfter);
    }
    // Turned on without a question and without asking for history; its inbox registered.
    EXPECT_TRUE(link->asked.contains("start:tea/cups"));

    // An app whose files are gone sends nothing and logs nothing.
    QFile::remove(store.root + "/apps/plain/app.json");
    asked.clear();
    // The library isn't reloaded after the file is removed, so it still hands out the app and the
    // failure comes from the send itself. The empty asked list below shows that it fails before
    // the relay is called.
    try {
        TestLoop::wait(DeviceOffers::sendOffer(*library->app("plain"), *library, relay, true), 10000);
        ADD_FAILURE() << "sent";
    } catch (const Bundles::Failure& failure) {
        EXPECT_EQ(failure.message, "The app's files are missing");
    }
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(offered().size(), logged);
}

TEST_F(DeviceOffersTest, TheReadyPanelsRowAsksSendsAndSaysHowItWent)
{
    // Settles and flushes before returning, so that a caller can look up the row's items and texts
    // straight away. The relay is copied, but its callbacks still read this fixture's fields.
    const auto show = [this](bool asks) {
        ReadyPanel::Actions actions;
        actions.asksOtherDevices = asks;
        actions.relay = relay;
        ReadyPanel* panel = ReadyPanel::show(*library->app("tea"), *library, windows, "tea.quillet", actions);
        settle();
        panel->host()->flush();
        return panel;
    };
    // Not asked for, not connected, or no other device: no row.
    EXPECT_EQ(show(false)->otherDevices(), nullptr);
    connected = false;
    EXPECT_EQ(show(true)->otherDevices(), nullptr);
    connected = true;
    others.clear();
    EXPECT_EQ(show(true)->otherDevices(), nullptr);
    others = QStringList{"Phone"};

    ReadyPanel* panel = show(true);
    ASSERT_NE(panel->otherDevices(), nullptr);
    const QStringList shown = view::texts(panel->host()->element());
    EXPECT_TRUE(shown.contains("Also add Tea to Phone?")) << qPrintable(shown.join('|'));
    const ReadyView::OtherDevices row = panel->otherDevices()->view();
    EXPECT_TRUE(row.syncs) << "the button reads Add and Sync";
    EXPECT_NE(panel->host()->itemFor("other-devices"), nullptr);
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(panel->window()->grabWindow(), QDir(dir).filePath("ready-panel-other-devices.png"));

    // Captures the panel variable by reference, so after it is assigned a newer panel the same
    // helper clicks that one.
    const auto press = [&] {
        QQuickItem* item = panel->host()->itemFor("other-devices");
        ASSERT_NE(item, nullptr);
        // The click needs window coordinates, so the item's centre is mapped to the scene. A 100
        // by 30 button at 20, 200 is clicked at 70, 215.
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(panel->window(), Qt::LeftButton, {}, centre);
        // This only waits for a send under way to finish. If the click had missed, the step
        // wouldn't be Sending and the wait would end at once, which is why each press is followed
        // by a check of the outcome.
        TestGui::waitFor([&] { return panel->otherDevices()->step() != ReadyView::OtherDevices::Step::Sending; });
        settle();
        panel->host()->flush();
    };

    // A failure: the row says so, keeps its button, and the alert gives the reason.
    fails = true;
    press();
    EXPECT_EQ(panel->otherDevices()->step(), ReadyView::OtherDevices::Step::Failed);
    EXPECT_TRUE(view::texts(panel->host()->element()).contains("It wasn't sent. Try again, or later from its ⋯ menu."));
    const QStringList alert = panelTexts();
    EXPECT_TRUE(alert.contains("Couldn't send Tea")) << qPrintable(alert.join('|'));
    EXPECT_TRUE(alert.contains("The Merrowby site isn't answering"));
    answer("ok");
    EXPECT_FALSE(syncOn("tea"));

    // Again: sent, no button left, sync on.
    fails = false;
    press();
    EXPECT_EQ(panel->otherDevices()->step(), ReadyView::OtherDevices::Step::Sent);
    const QStringList after = view::texts(panel->host()->element());
    EXPECT_TRUE(after.contains("Sent. It asks there before it's added.")) << qPrintable(after.join('|'));
    // The row object remains and still reports its step; it is the button's item that has gone, so
    // a finished send can't be pressed again.
    EXPECT_EQ(panel->host()->itemFor("other-devices"), nullptr);
    EXPECT_TRUE(syncOn("tea"));

    // A new panel starts at the question; a send that reaches nobody ends the row there.
    library->sync().saveSync("tea", false);
    // Sync was turned off again just above because the successful send had turned it on; otherwise
    // the last check couldn't tell what this send did.
    reached = 0;
    panel = show(true);
    press();
    EXPECT_TRUE(
        view::texts(panel->host()->element()).contains("None of your other devices is signed in to the site now."));
    EXPECT_EQ(panel->host()->itemFor("other-devices"), nullptr);
    EXPECT_FALSE(syncOn("tea"));
}

TEST_F(DeviceOffersTest, TheMenusOfferAsksFirstAndTellsTheOutcome)
{
    // No other device: refreshed first, then told, nothing sent.
    others.clear();
    // The task stays suspended while its panel waits for an answer. The test has to answer first
    // and only then wait for the task; the other way round, the wait would run out.
    QCoro::Task<void> none = DeviceOffers::offerToOtherDevices(*library->app("tea"), *library, relay, windows);
    EXPECT_TRUE(panelTexts().contains("None of your other devices is signed in"));
    answer("ok");
    TestLoop::wait(std::move(none), 5000);
    EXPECT_EQ(asked, QStringList{"refresh"});

    // Cancel sends nothing and logs nothing.
    others = QStringList{"Phone", "Studio"};
    asked.clear();
    QCoro::Task<void> cancelled = DeviceOffers::offerToOtherDevices(*library->app("tea"), *library, relay, windows);
    const QStringList question = panelTexts();
    EXPECT_TRUE(question.contains("Also add Tea to Phone and Studio?")) << qPrintable(question.join('|'));
    EXPECT_TRUE(question.contains("Add and Sync"));
    // Closing the panel without submitting a button counts as cancelling. The device names had
    // been refreshed by then, so one "refresh" is expected but no offer.
    QuestionPanel::openPanels()[0]->close();
    TestLoop::wait(std::move(cancelled), 5000);
    EXPECT_EQ(asked, QStringList{"refresh"});
    EXPECT_TRUE(offered().empty());

    // Add and Sync: sent, on its way, sync on here.
    asked.clear();
    QCoro::Task<void> added = DeviceOffers::offerToOtherDevices(*library->app("tea"), *library, relay, windows);
    // Called for its waiting, not its texts: the question opens some time after the task starts,
    // and answer() asserts that a panel is already there.
    panelTexts();
    answer("confirm");
    EXPECT_TRUE(panelTexts().contains("Tea is on its way"));
    answer("ok");
    TestLoop::wait(std::move(added), 5000);
    EXPECT_EQ(asked, (QStringList{"refresh", "offer tea as Tea"}));
    EXPECT_TRUE(syncOn("tea"));

    // An app that doesn't sync is offered with "Add There".
    QCoro::Task<void> there = DeviceOffers::offerToOtherDevices(*library->app("plain"), *library, relay, windows);
    EXPECT_TRUE(panelTexts().contains("Add There"));
    QuestionPanel::openPanels()[0]->close();
    TestLoop::wait(std::move(there), 5000);
}

} // namespace
} // namespace merrowby
