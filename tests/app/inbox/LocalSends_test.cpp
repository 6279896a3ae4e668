#include "app/inbox/InboxEndpoint.h"
#include "app/inbox/LocalSends.h"
#include "app/library/LibraryGrants.h"
#include "app/program/Program.h"
#include "app/runtime/RunningActions.h"
#include "app/runtime/RunningApp.h"
#include "core/actions/ActionHost.h"
#include "core/async/ActionErrors.h"
#include "core/messaging/Inbox.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using namespace LibraryOps;

// Two installed apps over one store: "notes" takes values from "jotter" into its inbox "in" and
// keeps who sent the last one, and takes none from other apps into "closed"; "jotter" sends to
// it through the host its runs get.
class LocalSendsTest : public Fixture {
protected:
    LocalSendsTest()
    {
        put(QStringLiteral("notes"),
            document(QStringLiteral("notes"), QStringLiteral(R"("permissions": ["inbox:in", "inbox:closed"],
            "state": {"in": {"type": "list"}, "count": {"type": "number", "default": 0}, "last": {"type": "text"},
                      "from": {"type": "text"}, "fromName": {"type": "text"}, "closed": {"type": "list"}},
            "sources": {"in": {"inbox": "in", "mode": "push", "on_receive": "got", "from_apps": ["jotter"]},
                        "closed": {"inbox": "closed", "mode": "push"}},
            "actions": {"got": {"steps": [{"increment": {"count": 1}},
                {"set": {"last": "$args.event", "from": "$args.from_app", "fromName": "$args.from_app_name"}}]}})")));
        put(QStringLiteral("jotter"),
            document(QStringLiteral("jotter"), QStringLiteral(R"("permissions": ["send:notes/in", "send:notes/out"],
            "actions": {"share": {"args": {"n": "number"}, "steps": [{"send": {"in": {"n": "$args.n"}}, "app": "notes"}]},
                        "stray": {"steps": [{"send": {"out": 1}, "app": "notes"}]},
                        "big": {"args": {"text": "text"}, "steps": [{"send": {"in": "$args.text"}, "app": "notes"}]}})")));
        runtime.relay = [this](const QString& app) { return std::make_shared<LocalSends>(program, app); };
        open().reload();
        program.library = library.get();
    }
    ~LocalSendsTest() override { TestLoop::run(inboxDeliveriesIdle()); }

    Program program;

    RunningApp& notes() { return *library->app(QStringLiteral("notes")); }
    // The relay of a run of "jotter".
    std::shared_ptr<RelayService> relay(bool replay = false, bool synced = false)
    {
        return library->app(QStringLiteral("jotter"))->actions().host(Origin::user(), replay, 0, synced)->relay;
    }
    // The count of deliveries, or the failure's sentence.
    QString sent(const QString& app, const QString& inbox, const JSONValue& value, bool optional = false)
    {
        const std::shared_ptr<RelayService> sends = relay();
        try {
            return QString::number(TestLoop::run(sends->sendLocal(app, inbox, value, 1, optional)));
        } catch (const ActionFailure& failure) {
            return failure.message;
        }
    }
};

TEST_F(LocalSendsTest, AValueReachesTheOtherAppsInboxAndItsOnReceive)
{
    EXPECT_EQ(sent("notes", "in", json(R"({"n": 1})")), "1");
    TestLoop::run(inboxDeliveriesIdle());
    EXPECT_EQ(notes().state().values().value("count"), JSONValue(1));
    EXPECT_EQ(notes().state().values().value("in"), json(R"([{"n": 1}])"));
    EXPECT_EQ(notes().state().values().value("last"), json(R"({"n": 1})"));
    EXPECT_EQ(notes().state().values().value("from"), JSONValue("jotter"));
    EXPECT_EQ(notes().state().values().value("fromName"), JSONValue("App jotter"));

    const std::vector<JSONValue> received = events("inbox.received");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["app"], JSONValue("notes"));
    EXPECT_EQ(received[0]["via"], JSONValue("app:jotter"));
    EXPECT_EQ(received[0]["data"], json(R"({"size": 7, "sender": "jotter", "from_app": "jotter"})"));
    // The receiving app remembers who sent to it, for its ⋯ menu.
    EXPECT_EQ(notes().approval().grants()->appSenders.value_or(QStringList()), QStringList{"jotter"});
}

TEST_F(LocalSendsTest, MissingAppsAndInboxesAndRefusalsOfTheInbox)
{
    const struct {
        const char* name;
        QString app;
        QString inbox;
        JSONValue value;
        bool optional;
        QString outcome;
    } cases[] = {
        {"not installed", "ghost", "in", 1, false, "'ghost' isn't installed on this computer (unknown_app)"},
        {"not installed, optional", "ghost", "in", 1, true, "0"},
        {"no such inbox", "notes", "out", 1, false, "'App notes' has no inbox 'out' (unknown_inbox)"},
        {"no such inbox, optional", "notes", "out", 1, true, "0"},
        {"over 64 KB", "notes", "in", QString(Inbox::maxPayload, u'x'), false, "Events are at most 64 KB"},
        {"an inbox that takes nothing from apps", "notes", "closed", 1, true,
         "Inbox 'closed' doesn't take messages from other apps (not_accepting). Its app lists who may send in "
         "\"from_apps\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sent(c.app, c.inbox, c.value, c.optional), c.outcome);
    }

    library->turn(notes(), false);
    EXPECT_EQ(sent("notes", "in", 1), "'notes' isn't running (turned off or not set up)");
    EXPECT_EQ(sent("notes", "in", 1, true), "'notes' isn't running (turned off or not set up)");
    TestLoop::run(inboxDeliveriesIdle());
    EXPECT_EQ(notes().state().values().value("count"), JSONValue(0));
}

// A send step of one app's action, run as a person's click, through the real inbox route.
TEST_F(LocalSendsTest, ASendStepOfOneAppLandsInTheOtherAppsState)
{
    const auto run = [this](const QString& action, JSONObject args = {}) {
        RunningActions::Request request;
        request.action = action;
        request.args = std::move(args);
        const RunningActions::Outcome outcome =
            TestLoop::run(library->app(QStringLiteral("jotter"))->actions().runRequest(std::move(request)));
        TestLoop::run(inboxDeliveriesIdle());
        return outcome.ok ? QStringLiteral("ok") : outcome.message;
    };
    EXPECT_EQ(run("share", {{QStringLiteral("n"), 5}}), "ok");
    EXPECT_EQ(notes().state().values().value("in"), json(R"([{"n": 5}])"));
    EXPECT_EQ(notes().state().values().value("from"), JSONValue("jotter"));
    const std::vector<JSONValue> sent = events("app.sent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"], json(R"({"to_app": "notes", "size": 7, "delivered": 1, "local": true, "devices": 0})"));

    EXPECT_EQ(run("stray"), "'App notes' has no inbox 'out' (unknown_inbox)");
    EXPECT_EQ(run("big", {{QStringLiteral("text"), QString(65'535, u'x')}}), "What send would send is over 64 KB");
    library->grants().setBlocked(QStringLiteral("notes"), QStringLiteral("jotter"), true);
    EXPECT_EQ(run("share", {{QStringLiteral("n"), 6}}), "You blocked 'jotter' from sending to this app (blocked)");
    EXPECT_EQ(notes().state().values().value("in"), json(R"([{"n": 5}])"));
}

TEST_F(LocalSendsTest, ReplayedAndSyncedRunsSendNothing)
{
    for (const bool replay : {true, false}) {
        SCOPED_TRACE(replay);
        EXPECT_EQ(TestLoop::run(relay(replay, !replay)->sendLocal("notes", "in", 1, 1, false)), 0);
    }
    TestLoop::run(inboxDeliveriesIdle());
    EXPECT_EQ(notes().state().values().value("count"), JSONValue(0));
    EXPECT_TRUE(events("inbox.received").empty());
    // Sends to other devices keep the engine's answer while no relay client is there.
    EXPECT_THROW(TestLoop::run(relay()->send("in", 1, std::nullopt, std::nullopt)), ActionFailure);
}

} // namespace
} // namespace merrowby
