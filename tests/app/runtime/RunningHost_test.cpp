// The host each run of a running app gets: the app's own folders, the desktop's services, and
// what a replayed send or a run for synced values may not do.

#include "app/system/DesktopOpener.h"
#include "core/actions/ActionHost.h"
#include "core/actions/ActionRunner.h"
#include "core/actions/Jobs.h"
#include "core/async/ActionErrors.h"
#include "core/cards/Toasts.h"
#include "core/services/AuthService.h"
#include "core/services/AwakeService.h"
#include "core/services/CaptureService.h"
#include "core/services/ClipboardService.h"
#include "core/services/NotificationService.h"
#include "core/services/PersonalDataService.h"
#include "core/services/RelayService.h"
#include "core/services/StateService.h"
#include "core/services/WindowService.h"
#include "core/shell/CardStacks.h"
#include "core/system/FileAccess.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/app/system/FakeTool.h"
#include "tests/core/actions/HostFixture.h"

namespace merrowby {

using namespace RuntimeFixture;

namespace {

// Asks a running app for the host of one run and uses the host's services by hand, with fakes
// behind them that note in one Seen what got through. After the origin, host() takes whether the
// run is a replayed one, its hop count, and whether it runs for synced values; the tests vary
// these and compare what reached Seen, the shared toasts and card stacks, and the app's state. A
// service has to be in services before the load() of the app that uses it, so tests that add one
// load their app after that.
const char* synced = R"({"schema": "merrowby/v0", "app": "shared", "name": "Shared", "permissions": ["open:url"],
    "state": {"n": {"type": "number", "default": 0, "sync": true}},
    "cards": [{"id": "main", "layout": {"stat": "$n"}}]})";

// What reached the desktop's services.
struct Seen {
    QStringList notices;
    int clipboardWrites = 0;
    int systemApplies = 0;
    // Each step with its value, in the order they arrived, so a test can tell which value was put
    // back.
    QList<std::pair<QString, JSONValue>> applied;
    QList<QUrl> opened;
    QStringList ownerChecks; // "<app's name>: <reason>"
};

// The app gets these from a factory that makes a new one per call, so the notes are kept in Seen
// and not in the object.
class CountingNotices : public NotificationService {
public:
    explicit CountingNotices(Seen& seen) : m_seen(seen) {}
    QCoro::Task<void> notify(QString title, QString) override
    {
        m_seen.notices.append(title);
        co_return;
    }

private:
    Seen& m_seen;
};

// Only the number of writes matters here; the item itself is dropped.
class CountingClipboard : public ClipboardService {
public:
    explicit CountingClipboard(Seen& seen) : m_seen(seen) {}
    QCoro::Task<void> write(ClipboardItem) override
    {
        ++m_seen.clipboardWrites;
        co_return;
    }

private:
    Seen& m_seen;
};

class CountingSystem : public SystemService {
public:
    explicit CountingSystem(Seen& seen) : m_seen(seen) {}
    // Reports the setting as having been false before, whatever the step. With a value of true,
    // that is a change from false to true.
    QCoro::Task<SystemControls::Change> apply(QString step, JSONValue value) override
    {
        ++m_seen.systemApplies;
        m_seen.applied.append({step, value});
        co_return SystemControls::Change{step, false, value, std::nullopt, JSONValue(false)};
    }

private:
    Seen& m_seen;
};

// Says yes to each question, so a "no" in a test comes from the host and shows that the desktop
// wasn't asked.
class AskingOwner : public AuthService {
public:
    AskingOwner(Seen& seen, QString name) : m_seen(seen), m_name(std::move(name)) {}
    QCoro::Task<bool> confirm(QString reason) override
    {
        m_seen.ownerChecks.append(m_name + QStringLiteral(": ") + reason);
        co_return true;
    }

private:
    Seen& m_seen;
    QString m_name;
};

class RunningHostTest : public StoreFixture {
protected:
    RunningHostTest()
    {
        services.notifications = [this](QString, bool) { return std::make_shared<CountingNotices>(seen); };
        services.clipboard = std::make_shared<CountingClipboard>(seen);
        services.system = std::make_shared<CountingSystem>(seen);
        // Built with the app's display name, which is how a test can see under whose name the
        // person is asked.
        services.auth = [this](const QString&, const QString& name) {
            return std::make_shared<AskingOwner>(seen, name);
        };
        // Reads desktop at the time of the call, so a test can switch to the real opener after the
        // app is loaded. Otherwise it reports success at once, if anyone is waiting to hear.
        services.openURL = [this](QUrl url, std::function<void(bool)> done) {
            seen.opened.append(url);
            if (desktop)
                DesktopOpener::open(url, std::move(done));
            else if (done)
                done(true);
        };
        // Comes after the services are filled in, since the app is loaded with them.
        install(json(synced));
        app = load(QStringLiteral("shared"));
    }

    // Every member a replayed run must keep quiet, used once.
    void useEverything(const ActionHost& host)
    {
        // Each call is waited for, so what it did is noted when this returns. None of them may
        // throw, also in a replayed run, where they have to do nothing without failing. The toast
        // and the card go to shared objects and not to Seen; takeToast() and takeCards() read
        // those.
        TestLoop::wait(host.notifications->notify(QStringLiteral("Hi"), QString()));
        TestLoop::wait(host.clipboard->write(ClipboardItem{ClipboardItem::Text{QStringLiteral("x")}}));
        TestLoop::wait(host.windows->open(QUrl(QStringLiteral("https://example.com"))));
        TestLoop::wait(host.system->apply(QStringLiteral("audio.mute"), true));
        TestLoop::wait(host.windows->toast(ToastNote::from(JSONValue(QStringLiteral("Saved")))));
        TestLoop::wait(host.windows->openCard(CardScreen{QUuid::createUuid(), QStringLiteral("main"), {}}));
    }
    // How many card screens the app has open, closed again.
    int takeCards()
    {
        // The stacks are shared by the whole process, so the depth is read first and the stack
        // then emptied, or the next count would include these cards.
        const int depth = CardStacks::shared().depth(QStringLiteral("shared"));
        CardStacks::shared().reset(QStringLiteral("shared"));
        return depth;
    }
    // The app's toast on screen, taken away again.
    std::optional<QString> takeToast()
    {
        if (!Toasts::shared().shown().contains(QStringLiteral("shared")))
            return std::nullopt;
        // Copied before it is dismissed, because the text is still needed afterwards and
        // dismissing goes by the toast's own id.
        const ToastNote shown = Toasts::shared().shown().value(QStringLiteral("shared"));
        Toasts::shared().dismiss(shown.id, QStringLiteral("shared"));
        return shown.text;
    }

    Seen seen;
    bool desktop = false; // links go to the desktop's opener
    // Declared after seen and so destroyed before it: whatever the app still does on its way out
    // finds the notes in place.
    std::unique_ptr<RunningApp> app;
};

TEST_F(RunningHostTest, APlainRunReachesTheDesktopInTheAppsOwnFolders)
{
    // A plain run for the person, two hops along; the count comes back unchanged in host->hops.
    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::user(), false, 2, false);
    EXPECT_EQ(Origin::textOf(host->grants.via), std::optional<QString>(QStringLiteral("user")));
    EXPECT_EQ(host->hops, 2);
    EXPECT_EQ(host->drawingsFolder, store.drawingsFolder(QStringLiteral("shared")));
    EXPECT_EQ(host->recordings, store.tmpFolder(QStringLiteral("shared")));
    EXPECT_NE(host->drawingsFolder, std::optional<QString>(store.root + QStringLiteral("/drawings")));
    // With no other devices the list is there but empty, which isn't the same as having no list.
    // No device id was given to the services, so the host has none either.
    ASSERT_TRUE(host->devices);
    EXPECT_TRUE(host->devices->empty());
    EXPECT_FALSE(host->deviceID);
    ASSERT_TRUE(host->files);
    EXPECT_EQ(host->files->app, std::optional<QString>(QStringLiteral("shared")));

    useEverything(*host);
    EXPECT_EQ(seen.notices, QStringList{QStringLiteral("Hi")});
    EXPECT_EQ(seen.clipboardWrites, 1);
    EXPECT_EQ(seen.opened.size(), 1);
    EXPECT_EQ(seen.systemApplies, 1);
    EXPECT_EQ(takeToast(), std::optional<QString>(QStringLiteral("Saved")));
    EXPECT_EQ(takeCards(), 1);

    // A change that can be undone is offered; the device-owner check is the desktop's, asked
    // under the app's name.
    TestLoop::wait(host->system->changed(SystemControls::Change{"audio.mute", false, true, std::nullopt, false}));
    // The setting went from false to true and its earlier value is known, so the app keeps it as
    // the change to undo.
    ASSERT_TRUE(app->actions().lastSystemChange());
    EXPECT_EQ(app->actions().lastSystemChange()->step, QStringLiteral("audio.mute"));
    EXPECT_TRUE(TestLoop::wait(host->auth->confirm(QStringLiteral("it's you"))));
    EXPECT_EQ(seen.ownerChecks, QStringList{QStringLiteral("Shared: it's you")});

    // A synced key written by a plain run waits to be sent.
    TestLoop::wait(host->state->set(QStringLiteral("n"), 4));
    EXPECT_EQ(app->state().values().value(QStringLiteral("n")), JSONValue(4));
    // The document marks n with "sync", so the write is kept in the state and its key is also
    // listed as unsent.
    EXPECT_EQ(app->sources().memory().unsent.value_or(QStringList()), QStringList{QStringLiteral("n")});
}

// Where sends go to, as the relay tells: one to another app on this device is delivered here, and
// a device no longer signed in is left out.
class RoutedSends : public RelayService {
public:
    // One line per send: "here notes/in" for a delivery on this device, "dev_3a4b5c notes/in" for
    // one sent to that device, and "*" in the device's place when none is named.
    QStringList calls;
    QCoro::Task<int> sendLocal(QString app, QString inbox, JSONValue, int, bool) override
    {
        calls.append(QStringLiteral("here ") + app + u'/' + inbox);
        co_return 1;
    }
    QCoro::Task<int> sendApp(QString app, QString inbox, JSONValue, std::optional<QString> device,
                             std::optional<QString>, int) override
    {
        calls.append(device.value_or(QStringLiteral("*")) + u' ' + app + u'/' + inbox);
        co_return 1;
    }
};

TEST_F(RunningHostTest, ARunKnowsThisDeviceAndTheOtherDevicesAsTheRelayDoes)
{
    auto relay = std::make_shared<RoutedSends>();
    // The factory holds the same relay as the test, so the calls can be read after the run.
    services.relay = [relay](const QString&) { return relay; };
    services.stateSync.deviceID = [] { return std::optional<QString>(QStringLiteral("dev_here22")); };
    const std::vector<Relay::Device> others{{QStringLiteral("Tablet"), QStringLiteral("dev_3a4b5c")}};
    services.devices = [others] { return others; };
    install(json(R"({"schema": "merrowby/v0", "app": "sender", "name": "Sender", "permissions": ["send:notes/in"],
        "cards": [{"id": "main", "layout": {"text": "Sender"}}]})"));
    const std::unique_ptr<RunningApp> sender = load(QStringLiteral("sender"));
    ASSERT_TRUE(sender);
    const std::shared_ptr<ActionHost> host = sender->actions().host(Origin::user(), false, 0, false);
    EXPECT_EQ(host->deviceID, std::optional<QString>(QStringLiteral("dev_here22")));
    EXPECT_EQ(host->devices, std::optional<std::vector<Relay::Device>>(others));

    // Synced to the user's devices, so its sends may leave this one.
    host->grants.sync = true;
    // Set by hand on this host; the app was loaded without it.
    Scope scope = host->scope;
    // The three ids take three routes: dev_here22 is this device, so the item is delivered here;
    // dev_3a4b5c is in the list of devices, so it goes through the relay; dev_9z9z9z is neither
    // and is skipped without failing the step.
    const JSONValue steps =
        json(R"([{"send": {"in": 1}, "app": "notes", "to": ["dev_here22", "dev_3a4b5c", "dev_9z9z9z"]}])");
    TestLoop::wait(ActionRunner::runSteps(*steps.arrayValue(), scope, *host, {}));
    EXPECT_EQ(relay->calls, (QStringList{QStringLiteral("here notes/in"), QStringLiteral("dev_3a4b5c notes/in")}));
}

TEST_F(RunningHostTest, AnOpenTheDesktopCantCarryOutFailsTheStep)
{
    desktop = true;
    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::user(), false, 0, false);
    const QUrl link(QStringLiteral("https://example.com/page"));
    // Opens the link once and gives the failure's sentence, or nothing when the step succeeded, so
    // the three cases can be compared in the same way.
    const auto failure = [&]() -> std::optional<QString> {
        try {
            TestLoop::wait(host->windows->open(link));
        } catch (const ActionFailure& error) {
            return error.message;
        }
        return std::nullopt;
    };
    {
        // Each fake opener lives in its own block, so it is gone before the next one takes its
        // place.
        FakeOpener opens(0);
        EXPECT_EQ(failure(), std::nullopt);
        // The opener gets the link as its one argument, in its fully encoded form.
        EXPECT_EQ(opens.arguments(), QStringList{link.toString(QUrl::FullyEncoded)});
    }
    {
        FakeOpener fails(4); // xdg-open: the action failed
        EXPECT_EQ(failure(), std::optional<QString>(QStringLiteral("The desktop couldn't open the link")));
        // A failed open isn't tried a second time.
        EXPECT_EQ(fails.arguments().size(), 1);
    }
    {
        FakeOpener none(0);
        // With nothing to be found on PATH the opener can't even be started. The person reads the
        // same sentence as when it starts and fails.
        qputenv("PATH", QByteArray("/nonexistent"));
        EXPECT_EQ(failure(), std::optional<QString>(QStringLiteral("The desktop couldn't open the link")));
    }
}

TEST_F(RunningHostTest, AQuestionGoesToTheDesktopUnderTheAppsNameAndClosesWhenTheAppStops)
{
    std::vector<std::pair<QString, AskRequest>> asked;
    std::vector<CancelToken> closes;
    // Looked at each time a question arrives: false has it answered at once, true leaves it open
    // until its token is cancelled.
    bool holdOpen = false;
    services.question = [&](QString name, AskRequest question,
                            CancelToken closing) -> QCoro::Task<std::optional<JSONValue>> {
        asked.emplace_back(name, question);
        closes.push_back(closing);
        if (holdOpen) {
            // As a panel left open: it closes unanswered when told to.
            const Wakeup closed;
            // The callback and the wait below share one Wakeup through copies, so firing the copy
            // wakes the coroutine. The registration is kept in a local for as long as the wait
            // lasts.
            const CancelToken::Registration closingNow = closing.onCancel([closed] { closed.fire(); });
            co_await closed;
            co_return std::nullopt;
        }
        co_return JSONValue("Earl Grey");
    };
    // The app from the fixture was loaded before there was a question service, so it is loaded
    // again to get this one.
    app = load(QStringLiteral("shared"));
    const AskRequest question{"Which tea?", std::nullopt, "text", std::nullopt, std::nullopt};

    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::user(), false, 0, false);
    // This run's own token is never cancelled, so the token the question gets is the thing under
    // test: it must still be open after the answer.
    EXPECT_EQ(TestLoop::wait(host->windows->ask(question, CancelToken())), JSONValue("Earl Grey"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "Shared");
    EXPECT_EQ(asked[0].second.title, "Which tea?");
    EXPECT_FALSE(closes[0].isCancelled());

    // The run that asks being stopped (its time budget, a job cancelled) closes its open question
    // unanswered, and leaves the app's other questions open.
    {
        holdOpen = true;
        const CancelToken run;
        // The question reaches the service during this call, before anything waits for it, which
        // is why closes already has its second entry on the next line.
        QCoro::Task<std::optional<JSONValue>> open = host->windows->ask(question, run);
        ASSERT_EQ(closes.size(), 2u);
        EXPECT_FALSE(closes[1].isCancelled());
        run.cancel();
        // The token given to the service follows the run's token at once, with no turn of the
        // event loop between.
        EXPECT_TRUE(closes[1].isCancelled());
        EXPECT_EQ(TestLoop::wait(std::move(open)), std::nullopt);
        EXPECT_FALSE(closes[0].isCancelled());
        holdOpen = false;
        // Takes the ended question out of both lists, so the first question stays at 0 and the
        // next one lands at 1 again.
        closes.erase(closes.begin() + 1);
        asked.erase(asked.begin() + 1);
    }

    // Stopping the app closes what it asks; a run after it asks afresh.
    app->stop();
    // The question was answered long ago, yet its token is cancelled: it is tied to the app and
    // not to the answer.
    EXPECT_TRUE(closes[0].isCancelled());
    const std::shared_ptr<ActionHost> later = app->actions().host(Origin::user(), false, 0, false);
    TestLoop::wait(later->windows->ask(question, CancelToken()));
    ASSERT_EQ(closes.size(), 2u);
    // Stopping isn't final for later runs: the new question gets a token the stop hasn't touched.
    EXPECT_FALSE(closes[1].isCancelled());

    // A replayed run asks nobody; the app going closes the rest.
    const std::shared_ptr<ActionHost> replayed = app->actions().host(Origin::user(), true, 0, false);
    // Refusing means throwing here, so getting past the call is itself the failure. The count
    // below shows that the service wasn't reached either.
    try {
        TestLoop::wait(replayed->windows->ask(question, CancelToken()));
        ADD_FAILURE() << "a replayed run asked";
    } catch (const ActionFailure& error) {
        EXPECT_EQ(error.message, "Questions can't be asked here");
    }
    EXPECT_EQ(asked.size(), 2u);
    app.reset();
    // Destroying the app cancels open tokens just as stopping it does, without stop() being called
    // first.
    EXPECT_TRUE(closes[1].isCancelled());
}

// A share goes to the program's share menu with the item as the step made it, and answers what
// the menu answered; a replayed run shows nobody a menu.
TEST_F(RunningHostTest, AShareGoesToTheProgramsMenuExceptInAReplayedRun)
{
    std::vector<ShareItem> shared;
    services.share = [&](ShareItem item) -> QCoro::Task<bool> {
        shared.push_back(item);
        // Yes for "Tea" and no for anything else, so the two shares below show that both answers
        // come back as the menu gave them.
        co_return item.text == QStringLiteral("Tea");
    };
    app = load(QStringLiteral("shared"));
    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::user(), false, 0, false);
    EXPECT_TRUE(TestLoop::wait(host->windows->share(ShareItem{.url = "https://example.com", .text = "Tea"})));
    EXPECT_FALSE(TestLoop::wait(host->windows->share(ShareItem{.text = "Coffee"})));
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].url, QStringLiteral("https://example.com"));

    const std::shared_ptr<ActionHost> replayed = app->actions().host(Origin::user(), true, 0, false);
    try {
        TestLoop::wait(replayed->windows->share(ShareItem{.text = "Tea"}));
        ADD_FAILURE() << "a replayed run shared";
    } catch (const ActionFailure& error) {
        EXPECT_EQ(error.message, "Sharing isn't available here");
    }
    // Still the two from the plain run: the replayed one was refused before the menu was reached.
    EXPECT_EQ(shared.size(), 2u);
}

TEST_F(RunningHostTest, AReplayedRunChangesStateButDoesNothingOutsideAgain)
{
    // The second argument makes this a replayed run, here one that another app started.
    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::app(QStringLiteral("other")), true, 1, false);
    useEverything(*host);
    EXPECT_TRUE(seen.notices.isEmpty());
    EXPECT_EQ(seen.clipboardWrites, 0);
    EXPECT_TRUE(seen.opened.isEmpty());
    EXPECT_EQ(seen.systemApplies, 0);
    EXPECT_EQ(takeToast(), std::nullopt);
    EXPECT_EQ(takeCards(), 0);

    // Answers as if the step had been done, but with nothing known before or after. Such a change
    // is never offered for undoing, since the earlier value is unknown.
    const SystemControls::Change change = TestLoop::wait(host->system->apply(QStringLiteral("audio.mute"), true));
    EXPECT_EQ(change.step, QStringLiteral("audio.mute"));
    EXPECT_TRUE(change.before.isNull());
    EXPECT_TRUE(change.after.isNull());
    // A replayed run asks nobody whether it's the owner: it is declined.
    EXPECT_FALSE(TestLoop::wait(host->auth->confirm(QStringLiteral("it's you"))));
    EXPECT_TRUE(seen.ownerChecks.isEmpty());
    // Steps whose result can be empty answer with nothing: no reminder, and zero devices reached.
    EXPECT_TRUE(TestLoop::wait(host->personal->addReminder(JSONValue{{"title", "x"}})).isNull());
    EXPECT_EQ(TestLoop::wait(host->relay->send(QStringLiteral("inbox"), 1, std::nullopt, std::nullopt)), 0);
    // A recording is different: later steps would count on one that doesn't exist, so the start
    // fails with a sentence and doesn't pretend.
    try {
        TestLoop::wait(host->capture->startScreenRecording(ScreenRecordRequest()));
        ADD_FAILURE() << "a replayed run started a recording";
    } catch (const ActionFailure& failure) {
        EXPECT_TRUE(failure.message.startsWith(QStringLiteral("A screen recording from another device")));
    }

    // The app's own state is inside, not outside, so the write goes through in a replayed run too.
    TestLoop::wait(host->state->set(QStringLiteral("n"), 5));
    EXPECT_EQ(app->state().values().value(QStringLiteral("n")), JSONValue(5));
}

TEST_F(RunningHostTest, ARunForSyncedValuesSendsNothingAndKeepsItsWritesHere)
{
    // The last argument makes this a run for synced values; it isn't a replayed one, so the
    // desktop's services remain open to it.
    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::device(), false, 0, true);
    EXPECT_EQ(TestLoop::wait(
                  host->relay->sendApp(QStringLiteral("a"), QStringLiteral("b"), 1, std::nullopt, std::nullopt, 0)),
              0);
    TestLoop::wait(host->state->set(QStringLiteral("n"), 6));
    EXPECT_EQ(app->state().values().value(QStringLiteral("n")), JSONValue(6));
    // The key n is a synced one and its new value is kept, but unlike in a plain run it isn't
    // listed as unsent. A missing list and an empty one both count as nothing to send.
    EXPECT_FALSE(app->sources().memory().unsent && !app->sources().memory().unsent->isEmpty());
    // Its notices still show.
    TestLoop::wait(host->notifications->notify(QStringLiteral("Synced"), QString()));
    EXPECT_EQ(seen.notices, QStringList{QStringLiteral("Synced")});
}

TEST_F(RunningHostTest, AJobCancelledTwiceAnswersForTheRunStillEndingThenForNone)
{
    // A job of the app that runs until it is stopped.
    Wakeup gate;
    // The job starts within this call and is registered before the steps below try to cancel it.
    // It waits at the gate, which cancelling opens; the gate is captured by copy, and the copies
    // share one signal.
    QCoro::Task<Jobs::End> sync =
        Jobs::shared().run(QStringLiteral("shared"), QStringLiteral("sync"), QDateTime::currentDateTimeUtc(),
                           [gate](CancelToken token) -> QCoro::Task<JSONValue> {
                               const auto wake = token.onCancel([gate] { gate.fire(); });
                               co_await gate;
                               co_return JSONValue();
                           });
    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::user(), false, 0, false);
    ASSERT_TRUE(host->grants.log);
    // Both steps are in one run, so the second comes right after the first, before the test waits
    // for the job's end. The scope is copied, which leaves the host's own as it was for the next
    // call.
    const auto cancelTwice = [&] {
        Scope scope = host->scope;
        const JSONValue steps = json(R"([{"job.cancel": "sync"}, {"job.cancel": "sync"}])");
        TestLoop::wait(ActionRunner::runSteps(*steps.arrayValue(), scope, *host, {}));
    };
    // Reads the whole log of the day, so the answers add up: the second look finds the first two
    // again, followed by the new ones.
    const auto answers = [&] {
        std::vector<JSONValue> found;
        for (const JSONValue& record : loggedToday(*host->grants.log))
            if (record["type"] == JSONValue("job.cancel") && record["name"] == JSONValue("sync"))
                found.push_back(record["data"]["was_running"]);
        return found;
    };

    // Stopping only asks: the run is still registered until it ends, so both ask it.
    cancelTwice();
    EXPECT_EQ(answers(), (std::vector<JSONValue>{true, true}));
    // The job's body returns normally once it is woken, but a run that was told to stop still ends
    // as cancelled.
    EXPECT_EQ(TestLoop::run(std::move(sync)), Jobs::End::cancelled());
    EXPECT_EQ(Jobs::shared().states().value(QStringLiteral("shared")).value(QStringLiteral("sync"))["status"],
              JSONValue("cancelled"));

    // Once it has ended there is nothing to stop.
    cancelTwice();
    EXPECT_EQ(answers(), (std::vector<JSONValue>{true, true, false, false}));
    // The jobs are shared by the whole process, so this app's record is cleared for the tests that
    // follow.
    Jobs::shared().reset(QStringLiteral("shared"));
}

TEST_F(RunningHostTest, AHostThatOutlivesItsAppChangesNothing)
{
    // The test keeps the host alive past its app, as a run that is still under way would. Each
    // call has to come back without touching the app that is gone.
    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::user(), false, 0, false);
    app.reset();
    TestLoop::wait(host->state->set(QStringLiteral("n"), 9));
    TestLoop::wait(host->state->refresh(QStringLiteral("feed")));
    TestLoop::wait(host->system->changed(SystemControls::Change{"audio.mute", false, true, std::nullopt, false}));
    // Looks in the store because there is no app left to ask; no saved state at all is fine too.
    EXPECT_NE(store.state(QStringLiteral("shared")).value_or(JSONObject()).value(QStringLiteral("n")), JSONValue(9));
}

TEST_F(RunningHostTest, OnlyAChangeThatCanBeUndoneIsOffered)
{
    const std::shared_ptr<ActionHost> host = app->actions().host(Origin::user(), false, 0, false);
    // A plain value change needs nothing more to be put back.
    const SystemControls::Change volume{"audio.volume.set", 30, 50};
    TestLoop::wait(host->system->changed(volume));
    EXPECT_EQ(app->actions().lastSystemChange(), std::optional<SystemControls::Change>(volume));

    const std::vector<SystemControls::Change> kept{
        {"audio.mute", true, true, std::nullopt, JSONValue(true)},            // nothing changed
        {"audio.volume.set", JSONValue(), 40},                                // the setting before is unknown
        {"display.sleep", JSONValue(), true, std::nullopt, JSONValue(false)}, // no way back
    };
    // After each of these the volume change is still the one on offer, so a change that can't be
    // undone neither takes its place nor clears it.
    for (const SystemControls::Change& change : kept) {
        SCOPED_TRACE(change.step.toStdString());
        TestLoop::wait(host->system->changed(change));
        EXPECT_EQ(app->actions().lastSystemChange(), std::optional<SystemControls::Change>(volume));
    }
}

class SystemUndoTest : public RunningHostTest {
protected:
    // The app "shared" is already installed and loaded by the base class. The false in the second
    // install leaves "waiting" without approval, while "volume" is ready to run.
    SystemUndoTest()
    {
        services.alert = [this](QString message, QString detail) { alerts.append(message + u'|' + detail); };
        install(json(R"({"schema": "merrowby/v0", "app": "volume", "name": "Volume",
            "permissions": ["audio.control"], "cards": [{"id": "main", "layout": {"text": "Loud"}}]})"));
        install(json(R"({"schema": "merrowby/v0", "app": "waiting", "name": "Waiting",
            "permissions": ["audio.control"], "cards": [{"id": "main", "layout": {"text": "Later"}}]})"),
                false);
    }

    // Each as "message|detail", so one string shows both parts.
    QStringList alerts;
};

TEST_F(SystemUndoTest, UndoPutsTheLastChangeBackForThePerson)
{
    std::unique_ptr<RunningApp> volume = load(QStringLiteral("volume"));
    ASSERT_TRUE(volume->actions().canRun());
    // Noted directly and not carried out, so the count of applied changes is still zero and the
    // one seen later is the undo.
    volume->actions().noteSystemChange({"audio.volume.set", 30, 50});
    int announced = 0;
    QObject::connect(&volume->actions(), &RunningActions::lastSystemChangeChanged, [&] { ++announced; });
    volume->actions().undoLastSystemChange();
    // The offer is taken back at once, before the desktop has done anything, and that is announced
    // once. The change itself follows through the event loop, hence the wait below.
    EXPECT_FALSE(volume->actions().lastSystemChange());
    EXPECT_EQ(announced, 1);
    ASSERT_TRUE(spinUntil([&] { return seen.systemApplies == 1; }));
    // The value sent is 30, the one before the change, and not the 50 it was changed to.
    EXPECT_EQ(seen.applied.front(), std::make_pair(QStringLiteral("audio.volume.set"), JSONValue(30)));
    EXPECT_TRUE(alerts.isEmpty());

    JSONValue logged;
    // Goes through the whole day and keeps the last match, the record of the undo, which is marked
    // as one and as the person's doing.
    for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
        if (record["type"] == JSONValue("system.changed"))
            logged = record;
    EXPECT_EQ(logged["data"]["undo"], JSONValue(true));
    EXPECT_EQ(logged["via"], JSONValue("user"));

    // Nothing left to undo: nothing happens.
    volume->actions().undoLastSystemChange();
    EXPECT_EQ(seen.systemApplies, 1);
}

TEST_F(SystemUndoTest, AnUndoThatFailsTellsThePersonAndOneThatCantRunWaits)
{
    // The app may not control the sound: the undo is refused and the person is told.
    std::unique_ptr<RunningApp> shared = load(QStringLiteral("shared"));
    // This app's document asks only for "open:url", so setting the volume isn't among the things
    // it may do.
    shared->actions().noteSystemChange({"audio.volume.set", 30, 50});
    shared->actions().undoLastSystemChange();
    // The offer goes even when the undo then fails, so it can't be tried again from here.
    EXPECT_FALSE(shared->actions().lastSystemChange());
    ASSERT_TRUE(spinUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_TRUE(alerts.front().startsWith(QStringLiteral("Couldn't undo|"))) << alerts.front().toStdString();
    // Longer than the fixed part means there is a reason after the bar, whatever its wording.
    EXPECT_GT(alerts.front().size(), QStringLiteral("Couldn't undo|").size());
    EXPECT_EQ(seen.systemApplies, 0);

    // An app waiting for approval keeps the change on offer.
    std::unique_ptr<RunningApp> waiting = load(QStringLiteral("waiting"));
    ASSERT_FALSE(waiting->actions().canRun());
    waiting->actions().noteSystemChange({"audio.volume.set", 30, 50});
    // An app that can't run yet returns without trying: nothing is applied and, unlike with the
    // refused undo above, the change stays on offer.
    waiting->actions().undoLastSystemChange();
    EXPECT_TRUE(waiting->actions().lastSystemChange());
    EXPECT_EQ(seen.systemApplies, 0);
}

} // namespace
} // namespace merrowby
