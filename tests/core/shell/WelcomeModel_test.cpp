/*
 * Drives the model that offers starter cards, from the first load to the installs and their
 * failures. Fake services take the place of the outside world: each load queues a request in reads
 * until answer() replies, installs are recorded and given prepared answers, and timers fire only
 * when a test calls them. That lets a test choose the order in which asynchronous steps end. The
 * usual path is make(), load(), answer(), then a choice of ticks and addAll(), and the counter
 * told shows how often observers heard of a change.
 */
#include "core/grants/EventLog.h"
#include "core/shell/WelcomeModel.h"
#include "tests/core/shell/FakeWelcome.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using FakeWelcome::notify;
using FakeWelcome::sha;
using FakeWelcome::starter;

class WelcomeModelTest : public ::testing::Test, public FakeWelcome::Fixture {
protected:
    // The hook is set for every test of the fixture, so each run of add() also tries a load
    // between installs. The model is checked first because the hook exists before any test has
    // made one.
    void SetUp() override
    {
        // Between two installs a load may be asked for: it must not start.
        duringInstall = [this] {
            if (model)
                model->load();
        };
    }
    // Runs the task returned by add() to its end, so the checks after it see the finished state.
    void addAll() { TestLoop::run(model->add()); }
};

TEST_F(WelcomeModelTest, ANewModelTicksTheFirstFourAndOffersNothingUntilALoadEnds)
{
    WelcomeModel& m = make();
    // The ticks are there before any load and don't depend on what is offered. pickedCount(), by
    // contrast, counts just the ticked ones that are on offer.
    EXPECT_EQ(m.picked(), (QSet<QString>{"todo", "world-clock", "timer", "system-monitor"}));
    EXPECT_EQ(m.origin(), WelcomeModel::Origin::loading());
    EXPECT_EQ(m.agent(), AgentSetup::Agent::ClaudeCode);
    EXPECT_TRUE(m.items().empty());
    EXPECT_TRUE(reads.empty()) << "making the model loads nothing";
    m.load();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads.front()->ids, QStringList({"todo", "world-clock", "timer", "system-monitor", "notes", "keep-awake",
                                               "device-status", "currency"}));
    EXPECT_TRUE(m.items().empty()) << "still loading";
}

// Where the offer comes from for each answer of the repository, and what the window says of it.
TEST_F(WelcomeModelTest, TheOfferAndItsOriginForEachAnswer)
{
    const QByteArray goodTodo = starter("todo", "Fresh To-Do", notify);
    // The same card as goodTodo with one more permission, camera. That is beyond the built-in
    // copy, so the fetched one is refused and the built-in one offered.
    const QByteArray asksMore = starter("todo", "Fresh To-Do", notify + QStringLiteral(R"(, "camera")"));
    struct Case {
        const char* what;
        bool sandboxed;
        Result<WelcomeModel::StarterFiles> answer;
        WelcomeModel::Origin origin;
        bool todoFromGitHub;
    };
    // The commit is cut to its first seven characters in this text, as it is in the requester's
    // name when a card is installed.
    const QString unusable =
        QStringLiteral("At merrowby/starters 0123456 each was missing, invalid for this build, or asked for more "
                       "than the copy built in.");
    // The origin and an item's fromGitHub are separate facts. With no head commit the origin says
    // GitHub couldn't be reached, yet a good file that came along is still offered as GitHub's.
    const std::vector<Case> cases{
        {"a good fetched copy", false, WelcomeModel::StarterFiles{sha, {{"todo", goodTodo}}},
         WelcomeModel::Origin::github(sha), true},
        {"a fetched copy asking for more", false, WelcomeModel::StarterFiles{sha, {{"todo", asksMore}}},
         WelcomeModel::Origin::bundled("GitHub's copies weren't usable here", unusable), false},
        {"no fetched file at all", false, WelcomeModel::StarterFiles{sha, {}},
         WelcomeModel::Origin::bundled("GitHub's copies weren't usable here", unusable), false},
        {"no head commit", false, WelcomeModel::StarterFiles{std::nullopt, {{"todo", goodTodo}}},
         WelcomeModel::Origin::bundled("GitHub couldn't be reached", ""), true},
        {"the read failed", false, failed(QStringLiteral("GitHub answered HTTP 500")),
         WelcomeModel::Origin::bundled("GitHub couldn't be reached", "GitHub answered HTTP 500"), false},
        {"a sandbox run", true, WelcomeModel::StarterFiles{sha, {{"todo", goodTodo}}},
         WelcomeModel::Origin::bundled("A sandbox run doesn't read GitHub", "MERROWBY_SANDBOX is set."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty queue, so the sandbox check speaks of this case's load
        // alone.
        reads.clear();
        WelcomeModel& m = make(c.sandboxed);
        m.load();
        // A sandbox load ends at once from the built-in copies. There is no request to answer, and
        // the answer in its table row is never sent.
        if (c.sandboxed)
            EXPECT_TRUE(reads.empty()) << "nothing goes to GitHub";
        else
            answer(c.answer);
        EXPECT_EQ(m.origin(), c.origin);
        // Stops the test on a wrong count, because the first two items are read below without a
        // check.
        ASSERT_EQ(m.items().size(), Starters::all().size());
        const WelcomeModel::Item todo = m.items().front();
        EXPECT_EQ(todo.fromGitHub, c.todoFromGitHub);
        EXPECT_EQ(WelcomeModel::displayName(todo.app, "todo"), c.todoFromGitHub ? "Fresh To-Do" : "TODO");
        EXPECT_EQ(m.items()[1].fromGitHub, false) << "a starter GitHub didn't answer keeps its built-in copy";
    }
}

TEST_F(WelcomeModelTest, OnlyTheNewestLoadsAnswerIsUsed)
{
    WelcomeModel& m = make();
    m.load();
    m.load();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(m.loadNumber(), 2);
    // answer() replies to the oldest waiting request, here the one from the first load. The second
    // load has already outdated it, so its card must not appear even for a moment.
    answer(WelcomeModel::StarterFiles{sha, {{"todo", starter("todo", "First", notify)}}});
    EXPECT_EQ(m.origin(), WelcomeModel::Origin::loading()) << "the first answer is dropped";
    answer(WelcomeModel::StarterFiles{std::nullopt, {}});
    EXPECT_EQ(m.origin(), WelcomeModel::Origin::bundled("GitHub couldn't be reached", ""));
    // The built-in name shows that nothing of the dropped answer was kept.
    EXPECT_EQ(WelcomeModel::displayName(m.items().front().app, "todo"), "TODO");
}

TEST_F(WelcomeModelTest, AnOfferWhollyFromGitHubIsntLoadedAgain)
{
    // A usable copy for each starter, which is what it takes for an offer to be wholly GitHub's.
    QMap<QString, QByteArray> all;
    for (const Starters::Starter& each : Starters::all())
        all.insert(each.id, starter(each.id, "Fresh", notify));
    WelcomeModel& m = make();
    m.load();
    answer(WelcomeModel::StarterFiles{sha, {{"todo", all.value("todo")}}});
    ASSERT_EQ(m.origin(), WelcomeModel::Origin::github(sha));
    // Some starters came from the built-in copies: the next showing asks again.
    m.load();
    ASSERT_EQ(reads.size(), 1u);
    answer(WelcomeModel::StarterFiles{sha, all});
    m.load();
    EXPECT_TRUE(reads.empty()) << "every chosen copy is GitHub's already";
    // The third load is skipped and so takes no number: the first gave a partial offer, the second
    // a full one.
    EXPECT_EQ(m.loadNumber(), 2);
}

TEST_F(WelcomeModelTest, InstalledStartersAndBadBytesAreNotOffered)
{
    writeBuiltIn("notes", "{not json");
    QFile::remove(QDir(builtIn()).filePath("currency.json"));
    // The installed id is "timers", not "timer", and still the starter "timer" is missing from the
    // offer below.
    store.install("timers", starter("timers", "Timers"), {}, false);
    store.install("world-clock", starter("world-clock", "Clock"), {}, false);
    // A sandboxed model takes the built-in copies as soon as load() is called, so this test needs
    // no answer().
    WelcomeModel& m = make(true);
    m.load();
    EXPECT_EQ(offered(), QStringList({"todo", "system-monitor", "keep-awake", "device-status"}));
    // The store is read at every look: an app installed since drops out.
    store.install("todo", starter("todo", "To-Do"), {}, false);
    EXPECT_EQ(offered(), QStringList({"system-monitor", "keep-awake", "device-status"}));
    EXPECT_EQ(m.pickedCount(), 1) << "only system-monitor of the ticked ones is still offered";
}

TEST_F(WelcomeModelTest, AddInstallsTheTickedOnesInOrderAndKeepsTheFailures)
{
    WelcomeModel& m = make();
    m.load();
    answer(WelcomeModel::StarterFiles{sha, {{"todo", starter("todo", "Fresh To-Do", notify)}}});
    // A set has no order of its own, so the order of the installs checked below comes from the
    // offer.
    m.setPicked({"todo", "timer", "notes", "world-clock"});
    answers.insert("timer", JSONValue({{"status", "rejected"},
                                       {"reason", "user"},
                                       {"message", "The user chose Not now. Nothing was installed."}}));
    // This answer carries no message, so the failure gets the general text "it couldn't be
    // installed". The answer for timer has one, and it is shown word for word.
    answers.insert("notes", JSONValue({{"status", "pending_approval"}}));
    agentInstalling.insert("world-clock");
    addAll();

    // One at a time, in offer order; the one an agent is adding isn't tried.
    ASSERT_EQ(installs.size(), 3u);
    QStringList ids;
    for (const Install& install : installs) {
        const JSONValue document = *JSONValue::parse(install.arguments["app"].stringValue()->toUtf8());
        ids << document["app"].plainText();
        EXPECT_EQ(install.arguments["wait"], JSONValue(true));
        EXPECT_EQ(install.requester.id, "starter");
    }
    EXPECT_EQ(ids, QStringList({"todo", "timer", "notes"}));
    EXPECT_EQ(installs[0].requester.display, "Merrowby cards on GitHub (merrowby/starters at 0123456)");
    EXPECT_EQ(installs[1].requester.display, "the starter cards built into Merrowby");
    // The GitHub copy's bytes are what was installed.
    EXPECT_EQ(installs[0].arguments["app"].stringValue()->toUtf8(), starter("todo", "Fresh To-Do", notify));

    EXPECT_EQ(m.added(), QStringList({"Fresh To-Do"}));
    EXPECT_EQ(m.addedIDs(), QStringList({"todo"}));
    // Failures stand in offer order too. The skipped world-clock comes before timer, although no
    // install was ever tried for it.
    EXPECT_EQ(m.failed(),
              (std::vector<WelcomeModel::Failure>{{"WORLD-CLOCK", "an agent is adding a card with the same id"},
                                                  {"TIMER", "The user chose Not now. Nothing was installed."},
                                                  {"NOTES", "it couldn't be installed"}}));
    EXPECT_EQ(m.picked(), (QSet<QString>{"timer", "notes", "world-clock"})) << "the failed ones stay ticked";
    EXPECT_FALSE(m.adding());
    // The hook from SetUp() called load() during the installs. The number is still that of the
    // first load, so those calls had no effect.
    EXPECT_EQ(m.loadNumber(), 1) << "no load starts while adding";
    EXPECT_EQ(offered().first(), "world-clock") << "the added one left the offer";

    // Each refusal is in the log with the whole answer.
    std::vector<JSONValue> logged;
    for (const JSONValue& record : store.events().read(QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC)))
        if (record["type"].stringValue() == QStringLiteral("starter.failed"))
            logged.push_back(record);
    // Two records for three failures: world-clock never reached an install, so there was no answer
    // to log.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0]["app"], JSONValue("timer"));
    EXPECT_EQ(logged[0]["via"], JSONValue("starter"));
    EXPECT_EQ(logged[0]["data"]["reason"], JSONValue("user"));
    EXPECT_EQ(logged[1]["app"], JSONValue("notes"));
}

TEST_F(WelcomeModelTest, AddWithNothingTickedChangesNothing)
{
    WelcomeModel& m = make(true);
    // While loading nothing is added.
    WelcomeModel::Services none;
    // This model is never loaded and has no services to call, so add() has to finish by itself
    // without them.
    WelcomeModel loading(store, none);
    TestLoop::run(loading.add());
    EXPECT_FALSE(loading.adding());

    m.load();
    m.setPicked({"todo"});
    // Leaves one failure behind, so that the later add() has something it could wrongly clear.
    answers.insert("todo", JSONValue({{"status", "rejected"}, {"reason", "invalid"}}));
    addAll();
    ASSERT_EQ(m.failed().size(), 1u);
    // "ghost" isn't on offer, so something is ticked but there is nothing to install.
    m.setPicked({"ghost"});
    // Read after setPicked(), which is a change observers hear of by itself.
    const int before = told;
    addAll();
    EXPECT_EQ(installs.size(), 1u);
    EXPECT_EQ(m.failed().size(), 1u) << "earlier failures stay";
    EXPECT_EQ(told, before);
}

TEST_F(WelcomeModelTest, CopiedShowsForTwoSecondsUnderTheLatestKey)
{
    WelcomeModel& m = make();
    m.copy("claude mcp add …", "setup");
    EXPECT_EQ(m.copied(), std::optional<QString>("setup"));
    m.copy("Make me a card", "prompt");
    EXPECT_EQ(copies, QStringList({"claude mcp add …", "Make me a card"}));
    EXPECT_EQ(m.copied(), std::optional<QString>("prompt"));
    // Each copy starts its own timer and the earlier one isn't stopped, so a timer that fires late
    // has to find out that its key is no longer the latest.
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].seconds, 2);
    // The first copy's two seconds end first: the second key keeps showing.
    (*timers[0].fired.lock())();
    EXPECT_EQ(m.copied(), std::optional<QString>("prompt"));
    (*timers[1].fired.lock())();
    EXPECT_EQ(m.copied(), std::nullopt);

    // A model gone drops its pending clear.
    m.copy("again", "setup");
    // The test holds the callback only weakly. Once the model is gone the pointer has expired, so
    // no timer can call into a destroyed model.
    const std::weak_ptr<std::function<void()>> pending = timers.back().fired;
    model.reset();
    EXPECT_TRUE(pending.expired());
}

TEST_F(WelcomeModelTest, SettersTellOnlyOnAChange)
{
    WelcomeModel& m = make();
    m.setAgent(AgentSetup::Agent::ClaudeCode);
    m.setPicked(m.picked());
    EXPECT_EQ(told, 0);
    m.setAgent(AgentSetup::Agent::Cursor);
    m.toggle("todo");
    // One for the agent and one for the toggle; the two calls above that set the same values again
    // added nothing.
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(m.picked().contains("todo"));
    m.toggle("todo");
    EXPECT_TRUE(m.picked().contains("todo"));
}

} // namespace
} // namespace merrowby
