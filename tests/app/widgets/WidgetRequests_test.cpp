/*
 * Plays the widget host against a real library: a test leaves click requests as files in a
 * temporary folder, has WidgetRequests take them, then checks the ".done" marks, the app's
 * "widget.click" events, its state and the reloads. The order matters: install the apps, open and
 * reload the library, start the feed, and only then run or observe the requests, which are built
 * on that feed. A click that starts a run stays in feed.clicked() until that run ends, and its
 * mark comes no earlier. Runs finish on the event loop, so tests that start one spin until the
 * mark exists before they read the state.
 */
#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningActions.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningEnvironment.h"
#include "app/runtime/RunningState.h"
#include "app/widgets/WidgetFeed.h"
#include "app/widgets/WidgetRequests.h"
#include "core/surfaces/WidgetActions.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/grants/HeldKeyring.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace LibraryOps;
using namespace std::chrono_literals;

// A counter whose card holds one button per way a click can go.
QByteArray counter(const QString& id)
{
    // The button's argument is bound to $step, so with the default step of 1 the card sends {"by":
    // 1}. "Hidden" is drawn only while open is true, and no action here sets it. The amounts 100,
    // 7 and 9 differ from any bump in the tests, so a run that shouldn't have happened shows in
    // the count.
    return document(id, QStringLiteral(R"("state": {"count": {"type": "number", "default": 0},
                                                 "step": {"type": "number", "default": 1},
                                                 "open": {"type": "bool", "default": false}},
        "actions": {"bump": {"args": {"by": "number"}, "steps": [{"increment": {"count": "$args.by"}}]},
                    "hidden": {"steps": [{"increment": {"count": 100}}]},
                    "reset": {"confirm": "Reset the count?", "steps": [{"set": {"count": 0}}]},
                    "guarded": {"confirm": {"auth": "biometric", "text": "Set it to seven?"},
                                "steps": [{"set": {"count": 7}}]},
                    "phone": {"runs_on": ["ios"], "steps": [{"set": {"count": 9}}]}})"))
        .replace(R"({"text": "hello"})", R"({"text": "$count"},
            {"button": "Bump", "on": "bump", "args": {"by": "$step"}},
            {"button": "Hidden", "on": "hidden", "when": "$open"},
            {"button": "Reset", "on": "reset"},
            {"button": "Guarded", "on": "guarded"},
            {"button": "Phone", "on": "phone"})");
}

class WidgetRequestsTest : public Fixture {
protected:
    // The folder can be asked for here because temp isn't a member of this class and so exists
    // before feed and requests are built.
    WidgetRequestsTest() : feed([this] { ++reloads; }), requests(feed, actionsFolder())
    {
        // Only the flush is shortened. The feed keeps its real clock here, so reload spacing can't
        // be stepped through as with a clock the test sets.
        feed.flushDelay = 30ms;
        // Links are recorded instead of opened, which lets a test see that a click was sent on to
        // the card.
        requests.openLink = [this](const QUrl& link) { opened.append(link.toString()); };
    }

    // Kept apart from the snapshots' folder, so that a "*.json" left here can only be a request
    // nobody took.
    QString actionsFolder() const { return temp.filePath(QStringLiteral("group/widget-actions")); }
    void startFeed() { feed.start(*library, temp.filePath(QStringLiteral("group/widgets"))); }

    // Leaves a click as the widget host does, made `ago` before now.
    WidgetActions::Request click(const QString& app, const QString& action, const JSONObject& args,
                                 std::chrono::milliseconds ago = 0ms)
    {
        // A fresh id for each click gives each its own request and mark, even for the same action
        // twice. An `ago` of 1500ms dates the click 1.5 seconds back.
        const WidgetActions::Request request(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), app, action,
                                             args, QDateTime::currentDateTime().addMSecs(-ago.count()));
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and can't
        // stand in a function that returns one.
        EXPECT_TRUE(WidgetActions::post(request, actionsFolder()));
        return request;
    }
    bool done(const WidgetActions::Request& request) const
    {
        // The mark says that the click was answered, not that anything ran: a click refused as
        // "not shown" gets one too.
        return QFileInfo::exists(actionsFolder() + u'/' + request.id + QStringLiteral(".done"));
    }
    // The "widget.click" events of the app, and each as its action and result.
    std::vector<JSONValue> clickEvents(const QString& app) const
    {
        std::vector<JSONValue> found;
        // The app is dereferenced unchecked, so the id must be one the library still holds. An app
        // that was turned off is still held; a removed one isn't.
        for (const JSONValue& event : library->app(app)->environment().eventLog().read(QDateTime::currentDateTime()))
            if (event["type"].stringValue() == u"widget.click")
                found.push_back(event);
        return found;
    }
    QStringList clicks(const QString& app) const
    {
        QStringList found;
        // A click on bump that ran reads "bump:started". A missing name or result becomes an empty
        // string and fails the comparison instead of crashing.
        for (const JSONValue& event : clickEvents(app))
            found << event["name"].stringValue().value_or(QString()) + u':'
                         + event["data"]["result"].stringValue().value_or(QString());
        return found;
    }
    double count(const QString& app) const
    {
        // A count that is missing or not a number gives -1, which no test expects, so it can't
        // pass for a real 0.
        return library->app(app)->state().values().value(QStringLiteral("count")).numberValue().value_or(-1);
    }

    int reloads = 0;
    QStringList opened;
    // Must stay declared before requests, which is constructed with it and has to be destroyed
    // first.
    WidgetFeed feed;
    WidgetRequests requests;
};

TEST_F(WidgetRequestsTest, EachClickIsCheckedAgainstTheCardAsItIsNow)
{
    put("water", counter("water"));
    open().reload();
    startFeed();

    struct Case {
        const char* action;
        const char* args;
        const char* result;
        double countAfter;
        bool opensCard;
    };
    // In this order, each on the count the one before left.
    const Case cases[] = {
        {"bump", R"({"by": 1})", "started", 1, false},
        // Not what the button sends now (a widget that drew an older card, or a made-up click).
        {"bump", R"({"by": 2})", "not shown", 1, false},
        {"bump", "{}", "not shown", 1, false},
        {"hidden", "{}", "not shown", 1, false},
        {"phone", "{}", "not shown", 1, false},
        {"missing", "{}", "not shown", 1, false},
        {"reset", "{}", "opened the card to confirm", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.args);
        // Cleared for each case, or the link opened by one would count against the next.
        opened.clear();
        const WidgetActions::Request request = click("water", c.action, *json(c.args).objectValue());
        requests.run();
        ASSERT_TRUE(spinUntil([&] { return done(request); }));
        EXPECT_EQ(count("water"), c.countAfter);
        EXPECT_EQ(clicks("water").last(), QString::fromLatin1(c.action) + u':' + QString::fromLatin1(c.result));
        EXPECT_EQ(opened, c.opensCard ? QStringList({"merrowby://card/water"}) : QStringList());
        // Whatever the answer, no click is still listed as running once its mark is there.
        EXPECT_TRUE(feed.clicked().isEmpty());
    }
    // The arguments follow the app's state, not what the widget drew.
    library->app("water")->state().set(QStringLiteral("step"), 2);
    // The same {"by": 2} was refused above while step was 1. Now the button sends it, and the
    // count goes from 1 to 3.
    const WidgetActions::Request stepped = click("water", "bump", {{"by", 2}});
    requests.run();
    ASSERT_TRUE(spinUntil([&] { return done(stepped); }));
    EXPECT_EQ(count("water"), 3);

    // Every request file was taken.
    EXPECT_TRUE(QDir(actionsFolder()).entryList({"*.json"}, QDir::Files).isEmpty());
}

// Unlike "reset", whose plain confirmation opens the card, an action confirmed by a device owner
// check is started straight from the widget, and the run itself does the asking. The count isn't
// checked, only that the run started and no card opened.
TEST_F(WidgetRequestsTest, ADeviceOwnerCheckIsTheRunsToAsk)
{
    put("water", counter("water"));
    open().reload();
    startFeed();
    const WidgetActions::Request request = click("water", "guarded", {});
    requests.run();
    ASSERT_TRUE(spinUntil([&] { return done(request); }));
    EXPECT_EQ(clicks("water"), QStringList({"guarded:started"}));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WidgetRequestsTest, AppsThatAreGoneOrNotOffered)
{
    put("water", counter("water"));
    put("steps", counter("steps"));
    open().reload();
    startFeed();
    library->setDisabled({QStringLiteral("steps")});

    const WidgetActions::Request off = click("steps", "bump", {{"by", 1}});
    const WidgetActions::Request gone = click("removed", "bump", {{"by", 1}});
    requests.run();
    // No spinning here: with no run to wait for, both clicks are answered before run() returns.
    EXPECT_TRUE(done(off));
    EXPECT_TRUE(done(gone));
    // Only the app that was turned off has a log to write to; for the removed one the mark is the
    // whole answer.
    EXPECT_EQ(clicks("steps"), QStringList({"bump:card not offered"}));
    EXPECT_EQ(count("steps"), 0);
}

// Right after a start no app can be offered before the keyring gives the key that verifies its
// approval: a click then waits for it and runs, rather than being answered "card not offered".
TEST_F(WidgetRequestsTest, AClickRightAfterAStartWaitsForTheGrants)
{
    put("water", counter("water"));
    // Taken before the store is replaced below. The held keyring must give this same key, or the
    // approval made by put() wouldn't verify once it opens.
    const QByteArray key = store.integrity.cachedKey().value_or(QByteArray());
    ASSERT_FALSE(key.isEmpty());
    const HeldKeyring keyring(key);
    store = StoreFiles(store.root, keyring.integrity());
    open().reload();
    ASSERT_TRUE(library->grants().waitsForKeyring());
    startFeed();

    const WidgetActions::Request request = click("water", "bump", {{"by", 1}});
    // Called while the keyring is still held, so the click is taken at a time when no app can be
    // offered.
    requests.run();
    keyring.open();
    ASSERT_TRUE(spinUntil([&] { return done(request); }, 30000));
    EXPECT_FALSE(library->grants().waitsForKeyring());
    EXPECT_EQ(clicks("water"), QStringList({"bump:started"}));
    EXPECT_EQ(count("water"), 1);
}

TEST_F(WidgetRequestsTest, ClicksOfAnotherTimeAreAnsweredUnrun)
{
    put("water", counter("water"));
    open().reload();
    startFeed();
    // Left while the program wasn't running: the young one is answered, the old one dropped.
    const WidgetActions::Request young = click("water", "bump", {{"by", 1}}, 20s);
    const WidgetActions::Request old = click("water", "bump", {{"by", 1}}, 40s);
    requests.observe();
    EXPECT_TRUE(done(young));
    // The dropped click gets no mark, yet its file is gone as well, as the next check shows.
    EXPECT_FALSE(done(old));
    EXPECT_TRUE(QDir(actionsFolder()).entryList({"*.json"}, QDir::Files).isEmpty());
    // Gives a run started by mistake time to change the count before it is read.
    settle();
    EXPECT_EQ(count("water"), 0);
    EXPECT_TRUE(clicks("water").isEmpty());
}

TEST_F(WidgetRequestsTest, ClicksRunOldestFirstWithTheirWaitLogged)
{
    put("water", counter("water"));
    open().reload();
    startFeed();
    // Left newest first: the folder's order is not the clicks' order.
    const WidgetActions::Request second = click("water", "hidden", {}, 100ms);
    const WidgetActions::Request first = click("water", "bump", {{"by", 1}}, 1500ms);
    requests.run();
    ASSERT_TRUE(spinUntil([&] { return done(first) && done(second); }));
    EXPECT_EQ(clicks("water"), QStringList({"bump:started", "hidden:not shown"}));
    EXPECT_EQ(count("water"), 1);

    const std::vector<JSONValue> events = clickEvents("water");
    ASSERT_FALSE(events.empty());
    const JSONValue& logged = events.front();
    EXPECT_EQ(logged["via"], JSONValue("widget"));
    // The click was dated 1500 ms back and is logged later than it was made, so the wait can only
    // be that or longer.
    EXPECT_GE(logged["data"]["waited_ms"].numberValue().value_or(0), 1500);

    // A click dated after now (the other process's clock runs ahead) waited no time.
    WidgetActions::Request ahead(QUuid::createUuid().toString(QUuid::WithoutBraces), "water", "bump", {},
                                 QDateTime::currentDateTime().addSecs(5));
    // Logged directly, without a request file. The plain difference would be about -5000 ms; it is
    // logged as 0.
    WidgetRequests::logClick(*library->app("water"), ahead, QStringLiteral("not shown"));
    EXPECT_EQ(clickEvents("water").back()["data"]["waited_ms"], JSONValue(0));
}

TEST_F(WidgetRequestsTest, TheDoneMarkWaitsForTheEndOfItsOwnRun)
{
    // A run that asks a question goes on until it is answered.
    const Wakeup answered;
    // The lambda's copy of the wakeup is released by firing the original. Captures live in the
    // stored function, not in the coroutine's frame, so runtime.question must not be replaced
    // while a run waits in it.
    runtime.question = [answered](QString, AskRequest, CancelToken) -> QCoro::Task<std::optional<JSONValue>> {
        co_await answered;
        co_return JSONValue("yes");
    };
    // "asked" is set only after the question, so it tells whether the slow run got past it, while
    // bump's 10 shows that the other run went through meanwhile.
    put("water", document("water", QStringLiteral(R"("state": {"count": {"type": "number", "default": 0},
                                                                  "asked": {"type": "bool", "default": false}},
        "actions": {"slow": {"steps": [{"ask": {"title": "Sure?"}, "as": "answer"}, {"set": {"asked": true}}]},
                    "bump": {"steps": [{"increment": {"count": 10}}]}})"))
                     .replace(R"({"text": "hello"})", R"({"button": "Slow", "on": "slow"},
                                                             {"button": "Bump", "on": "bump"})"));
    open().reload();
    startFeed();

    // Dated 50 ms earlier so that it is taken first and is already waiting when the quick one
    // runs.
    const WidgetActions::Request slow = click("water", "slow", {}, 50ms);
    const WidgetActions::Request quick = click("water", "bump", {});
    requests.run();
    // The later click's run doesn't wait for the earlier one, nor does its mark.
    ASSERT_TRUE(spinUntil([&] { return done(quick); }));
    EXPECT_EQ(count("water"), 10);
    EXPECT_FALSE(done(slow));
    EXPECT_EQ(feed.clicked(), QSet<QString>({"water/slow"}));
    // "started" is logged when a run begins, so the slow click has its event although its mark is
    // still to come.
    EXPECT_EQ(clicks("water"), QStringList({"slow:started", "bump:started"}));

    answered.fire();
    ASSERT_TRUE(spinUntil([&] { return done(slow); }));
    EXPECT_EQ(library->app("water")->state().values().value(QStringLiteral("asked")), JSONValue(true));
    EXPECT_TRUE(feed.clicked().isEmpty());
}

TEST_F(WidgetRequestsTest, AWidgetThatStoppedWaitingGetsAReloadWhenTheRunChangedItsCard)
{
    put("water", counter("water"));
    open().reload();
    startFeed();
    // Starting the feed has already reloaded once, so later reloads are measured from here.
    const int before = reloads;
    const WidgetActions::Request late = click("water", "bump", {{"by", 1}}, 2600ms);
    requests.run();
    ASSERT_TRUE(spinUntil([&] { return done(late); }));
    EXPECT_EQ(count("water"), 1);
    // The reload after the run is spaced by ten seconds at most, so it comes at once or is due.
    EXPECT_TRUE(reloads > before || feed.reloadDue().has_value());
    // A card changed during a click's run is noted there until the run ends; an empty set shows
    // that the end of the run dealt with it.
    EXPECT_TRUE(feed.clickedChanged().isEmpty());
}

} // namespace
} // namespace merrowby
