// A running app's state and the inbox events applied to it: while an event runs, the state's
// writes wait, and the write after it carries the event's mark with its effect; the record of
// marks is bounded; no write waits past the longest hold; a value a source run brought waits at
// most a second, unless another write takes it along.

#include "tests/app/runtime/RuntimeFixture.h"

#include <atomic>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

const char* watcher = R"({"schema": "merrowby/v0", "app": "watcher", "name": "Watcher",
    "permissions": ["inbox:events"],
    "state": {"count": {"type": "number", "default": 0}, "note": {"type": "text", "default": ""},
              "events": {"type": "list"}},
    "sources": {"events": {"inbox": "events", "mode": "push"}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"}]}}]})";

const QString id = QStringLiteral("watcher");
const QString inbox = QStringLiteral("events");

class RunningStateTest : public StoreFixture {
protected:
    RunningStateTest() { install(json(watcher)); }

    // What the state file holds once every write handed over has landed.
    StoreFiles::SavedState onDisk() const
    {
        StoreFiles::flushWrites();
        return store.savedState(id).value_or(StoreFiles::SavedState{});
    }

    static QStringList marks(const StoreFiles::SavedState& saved)
    {
        QStringList ids;
        if (const JSONArray* list = saved.applied.value(inbox).arrayValue())
            for (const JSONValue& one : *list)
                ids.append(one.stringValue().value_or(QString()));
        return ids;
    }
};

TEST_F(RunningStateTest, AnEventsEffectAndItsMarkReachTheDiskInOneWrite)
{
    const std::unique_ptr<RunningApp> app = load(id);
    ASSERT_TRUE(app);
    app->state().set(QStringLiteral("count"), 1);
    app->state().flush();
    EXPECT_EQ(onDisk().values.value("count"), JSONValue(1));

    // While the event runs nothing of it, nor anything else, is written.
    app->state().beginInboxEvent(inbox, QStringLiteral("e1"));
    app->state().set(QStringLiteral("count"), 2);
    app->state().setAt(QStringLiteral("note"), {}, JSONValue("typed"));
    app->state().flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(onDisk().values.value("count"), JSONValue(1));
    EXPECT_EQ(app->state().applied(inbox, QStringLiteral("e1")), RunningState::Applied::No);

    std::atomic<bool> written = false;
    app->state().endInboxEvent(inbox, QStringLiteral("e1"), [&] { written = true; });
    const StoreFiles::SavedState saved = onDisk();
    EXPECT_TRUE(written);
    EXPECT_EQ(saved.values.value("count"), JSONValue(2));
    EXPECT_EQ(saved.values.value("note"), JSONValue("typed"));
    EXPECT_EQ(marks(saved), QStringList{"e1"});
    EXPECT_FALSE(saved.values.contains(QString(StoreFiles::appliedEventsMember)));
    EXPECT_EQ(app->state().applied(inbox, QStringLiteral("e1")), RunningState::Applied::Since);

    // Loaded again, the app finds the mark as the store held it, and writes it on.
    const std::unique_ptr<RunningApp> again = load(id);
    EXPECT_EQ(again->state().applied(inbox, QStringLiteral("e1")), RunningState::Applied::Stored);
    EXPECT_EQ(again->state().applied(inbox, QStringLiteral("e2")), RunningState::Applied::No);
    EXPECT_EQ(again->state().applied(QStringLiteral("other"), QStringLiteral("e1")), RunningState::Applied::No);
    again->state().set(QStringLiteral("count"), 3);
    again->state().flush();
    EXPECT_EQ(marks(onDisk()), QStringList{"e1"});

    // Two events at once: the first to end waits for the second, which writes both.
    again->state().beginInboxEvent(inbox, QStringLiteral("e2"));
    again->state().beginInboxEvent(inbox, QStringLiteral("e3"));
    again->state().set(QStringLiteral("count"), 4);
    again->state().endInboxEvent(inbox, QStringLiteral("e2"), {});
    EXPECT_EQ(marks(onDisk()), QStringList{"e1"});
    again->state().endInboxEvent(inbox, QStringLiteral("e3"), {});
    const StoreFiles::SavedState both = onDisk();
    EXPECT_EQ(marks(both), (QStringList{"e1", "e2", "e3"}));
    EXPECT_EQ(both.values.value("count"), JSONValue(4));
}

TEST_F(RunningStateTest, TheRecordKeepsTheLastThousandEventsOfEachDeclaredInbox)
{
    // A mark of an inbox the document no longer declares goes at the load.
    store.saveState(id, {{QStringLiteral("count"), 0}},
                    {{QStringLiteral("gone"), JSONValue::array({QStringLiteral("old")})}});
    const std::unique_ptr<RunningApp> app = load(id);
    EXPECT_EQ(app->state().applied(QStringLiteral("gone"), QStringLiteral("old")), RunningState::Applied::No);

    const int events = RunningState::appliedPerInbox + 5;
    for (int n = 0; n < events; ++n) {
        const QString event = QStringLiteral("e%1").arg(n);
        app->state().beginInboxEvent(inbox, event);
        app->state().endInboxEvent(inbox, event, {});
    }
    const StoreFiles::SavedState saved = onDisk();
    const QStringList kept = marks(saved);
    ASSERT_EQ(kept.size(), RunningState::appliedPerInbox);
    EXPECT_EQ(kept.first(), QStringLiteral("e5"));
    EXPECT_EQ(kept.last(), QStringLiteral("e%1").arg(events - 1));
    EXPECT_FALSE(saved.applied.contains(QStringLiteral("gone")));

    const std::unique_ptr<RunningApp> again = load(id);
    EXPECT_EQ(again->state().applied(inbox, QStringLiteral("e4")), RunningState::Applied::No);
    EXPECT_EQ(again->state().applied(inbox, QStringLiteral("e5")), RunningState::Applied::Stored);
}

// An event that runs long holds the state back no longer than the longest hold: then the write
// goes, with the event counted as applied, so that a crash after it cuts its run short instead
// of running it a second time over what it already changed.
TEST_F(RunningStateTest, AWriteWaitsForARunningEventNoLongerThanTheLongestHold)
{
    const std::unique_ptr<RunningApp> app = load(id);
    // Timed from before the write is asked for, so a slow machine only lengthens what is measured.
    QElapsedTimer waited;
    waited.start();
    app->state().beginInboxEvent(inbox, QStringLiteral("slow"));
    app->state().set(QStringLiteral("count"), 9);
    app->state().flush();
    ASSERT_TRUE(TestLoop::spinUntil([&] { return onDisk().values.value("count") == JSONValue(9); }, 30000));
    EXPECT_GE(waited.elapsed(), RunningState::longestHold.count() - 100);
    EXPECT_EQ(marks(onDisk()), QStringList{"slow"});

    // Its later changes and its end are written as usual.
    std::atomic<bool> written = false;
    app->state().set(QStringLiteral("count"), 10);
    app->state().endInboxEvent(inbox, QStringLiteral("slow"), [&] { written = true; });
    const StoreFiles::SavedState saved = onDisk();
    EXPECT_EQ(saved.values.value("count"), JSONValue(10));
    EXPECT_EQ(marks(saved), QStringList{"slow"});
    EXPECT_TRUE(written);
}

TEST_F(RunningStateTest, ASourcesValueIsWrittenWithinASecondOrWithTheNextWrite)
{
    const std::unique_ptr<RunningApp> app = load(id);
    app->state().set(QStringLiteral("note"), JSONValue("fetched"), true, RunningState::Write::Paced);
    EXPECT_EQ(app->state().values().value("note"), JSONValue("fetched"));
    // Not at the next turn, as a run's change goes, but within the pace.
    QCoreApplication::processEvents();
    EXPECT_NE(onDisk().values.value("note"), JSONValue("fetched"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return onDisk().values.value("note") == JSONValue("fetched"); },
                                    10 * int(RunningState::pacedWrite.count())));

    // A run's change takes the waiting value along at once, and so does an inbox event's end.
    app->state().set(QStringLiteral("note"), JSONValue("again"), true, RunningState::Write::Paced);
    app->state().set(QStringLiteral("count"), 4);
    app->state().flush();
    StoreFiles::SavedState saved = onDisk();
    EXPECT_EQ(saved.values.value("note"), JSONValue("again"));
    EXPECT_EQ(saved.values.value("count"), JSONValue(4));

    app->state().beginInboxEvent(inbox, QStringLiteral("e1"));
    app->state().set(QStringLiteral("note"), JSONValue("third"), true, RunningState::Write::Paced);
    app->state().endInboxEvent(inbox, QStringLiteral("e1"), {});
    saved = onDisk();
    EXPECT_EQ(saved.values.value("note"), JSONValue("third"));
    EXPECT_EQ(marks(saved), QStringList{"e1"});

    // Before the object is replaced everything is handed over, the paced value too.
    app->state().set(QStringLiteral("note"), JSONValue("last"), true, RunningState::Write::Paced);
    app->state().flushAll();
    EXPECT_EQ(onDisk().values.value("note"), JSONValue("last"));
}

} // namespace
} // namespace merrowby
