/*
 * Drives the shared job registry through whole lives of jobs: start, progress, end, cancel and
 * reset, then the notification that announces an end. Job bodies wait on a gate that the test
 * fires, so records can be read while a run is still going, and overlapping runs can be ended in a
 * chosen order. The registry is one object for the whole process, so the tests that run jobs use
 * app ids of their own and reset them at the end. Announcing needs no registry state: it takes an
 * end and a host with recording notifications.
 */
#include "core/actions/ActionHost.h"
#include "core/actions/Jobs.h"
#include "core/async/ActionErrors.h"
#include "core/async/Cancellation.h"
#include "core/text/Unicode.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace merrowby {

namespace {

using TestJson::json;

// A fixed whole second, so the started field can be compared with a literal.
const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// The application object is ensured before the shared registry is first touched. Going through
// this function keeps that order in every test.
Jobs& jobs()
{
    TestLoop::ensureApp();
    return Jobs::shared();
}

// The stored record of a job; null when there is none.
JSONValue record(const QString& app, const QString& action)
{
    const Jobs::States& states = jobs().states();
    const auto stored = states.constFind(app);
    // An unknown app and a known app without this action both give null, so callers needn't tell
    // the two apart.
    if (stored == states.constEnd() || !stored->contains(action))
        return JSONValue();
    return stored->value(action);
}

// Reads one member of a job's record. A member that isn't there gives the text "<missing>" instead
// of null, because null is a real value in a record, such as the error of a job that went well.
JSONValue field(const QString& app, const QString& action, const char* key)
{
    const JSONValue* value = record(app, action).member(QString::fromUtf8(key));
    return value ? *value : JSONValue("<missing>");
}

// A body that waits until `gate` fires, or until its run is cancelled, then ends with `then`.
Jobs::Body gated(Wakeup gate, std::function<JSONValue()> then)
{
    // The gate is captured by value, yet firing the test's own copy wakes the body, so copies
    // share one event. Cancelling fires the same gate, which is why a cancelled body never hangs.
    // It then still runs the given function, so a cancelled run can return a value or throw, and
    // the registry has to decide what that counts as.
    return [gate, then](CancelToken token) -> QCoro::Task<JSONValue> {
        const auto wake = token.onCancel([gate] { gate.fire(); });
        co_await gate;
        co_return then();
    };
}

// For tests that care about the record and not the timing: the body ends without waiting for
// anything.
Jobs::Body returning(JSONValue value)
{
    return [value](CancelToken) -> QCoro::Task<JSONValue> { co_return value; };
}

double nowSeconds()
{
    return std::round(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

} // namespace

TEST(JobsRun, RecordsHowTheRunEnded)
{
    using End = Jobs::End;
    // Each row pairs what the body does with the end returned to the caller and with the status
    // and error left in the record. The last two rows matter most: once a run was cancelled,
    // neither the value 7 nor the failure "late" counts any more. A nullptr in the error column
    // stands for JSON null.
    const struct {
        const char* name;
        std::function<JSONValue()> then;
        bool cancel; // cancelled while it waits
        End end;
        const char* status;
        JSONValue error;
    } cases[] = {
        {"returns", [] { return JSONValue(7); }, false, End::done(7), "done", nullptr},
        {"fails", []() -> JSONValue { throw ActionFailure("Couldn't reach 'feed'"); }, false,
         End::failed("Couldn't reach 'feed'"), "failed", "Couldn't reach 'feed'"},
        {"other error", []() -> JSONValue { throw std::runtime_error("disk full"); }, false, End::failed("disk full"),
         "failed", "disk full"},
        // A failure's code goes with its text, whatever its type.
        {"fails with a code", []() -> JSONValue { throw ActionFailure("Unauthorised", ErrorCode::Unauthorised); },
         false, End::failed("Unauthorised", ErrorCode::Unauthorised), "failed", "Unauthorised"},
        {"refused with a code", []() -> JSONValue { throw Error("Script changed", ErrorCode::ScriptChanged); }, false,
         End::failed("Script changed", ErrorCode::ScriptChanged), "failed", "Script changed"},
        {"person gave up", []() -> JSONValue { throw ActionCancelled(); }, false, End::cancelled(), "cancelled",
         nullptr},
        {"stopped", []() -> JSONValue { throw TaskCancelled(); }, false, End::cancelled(), "cancelled", nullptr},
        {"cancelled, then returns", [] { return JSONValue(7); }, true, End::cancelled(), "cancelled", nullptr},
        {"cancelled, then fails", []() -> JSONValue { throw ActionFailure("late"); }, true, End::cancelled(),
         "cancelled", nullptr},
    };
    const QString app = QStringLiteral("outcomes");
    const QString action = QStringLiteral("sync");
    // The rows share one app and action, so each run also has to replace the record of the row
    // before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wakeup gate;
        const double before = nowSeconds();
        // The run starts at this call, not when its task is awaited: the record already says
        // running on the next line, while the body waits at the gate.
        auto running = jobs().run(app, action, start, gated(gate, c.then));
        EXPECT_EQ(field(app, action, "status"), JSONValue("running"));
        if (c.cancel) {
            // True means that there was a run to cancel. The token fires the gate through the
            // body's cancel handler.
            EXPECT_TRUE(jobs().cancel(app, action));
        }
        // For the cancelled rows the gate has been fired already, and a second firing does no
        // harm.
        gate.fire();
        EXPECT_EQ(TestLoop::run(std::move(running)), c.end);

        EXPECT_EQ(field(app, action, "status"), JSONValue(c.status));
        EXPECT_EQ(field(app, action, "error"), c.error);
        EXPECT_EQ(field(app, action, "started"), JSONValue(1700000000));
        const std::optional<double> ended = field(app, action, "ended").numberValue();
        EXPECT_TRUE(ended);
        // The EXPECT above doesn't end the test, so the optional is checked again before it is
        // read.
        if (ended) {
            EXPECT_GE(*ended, before);
            EXPECT_LE(*ended, nowSeconds());
        }
        // Never reported progress: no fraction, even when done.
        EXPECT_EQ(field(app, action, "progress"), JSONValue());
        // The seven members are status, progress, done, total, started, ended and error. They are
        // all present from the start, with null or 0 where there is nothing to tell.
        EXPECT_EQ(record(app, action).objectValue()->size(), 7);
        // The run is no longer registered.
        EXPECT_FALSE(jobs().cancel(app, action));
    }
    // Removes the record from the process-wide registry, so later tests don't find it.
    jobs().reset(app);
}

TEST(JobsRun, StartTimeIsRoundedToWholeSecondsHalvesAwayFromZero)
{
    // Half a second goes away from zero on both sides: 1700000000500 ms gives 1700000001, and
    // -1500 ms gives -2, where rounding half up would give -1. The -1499 ms row shows that less
    // than half goes towards zero.
    const struct {
        qint64 msecs;
        double seconds;
    } cases[] = {{1700000000499, 1700000000}, {1700000000500, 1700000001}, {-1499, -1}, {-1500, -2}};
    const QString app = QStringLiteral("rounding");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msecs);
        const auto now = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC);
        TestLoop::run(jobs().run(app, QStringLiteral("sync"), now, returning(nullptr)));
        EXPECT_EQ(field(app, QStringLiteral("sync"), "started"), JSONValue(c.seconds));
    }
    jobs().reset(app);
}

TEST(JobsRun, ABodyThatThrowsWhenCalledStillEnds)
{
    const QString app = QStringLiteral("sync-throw");
    // Plain functions, not coroutines: they throw before any task exists.
    const Jobs::Body failing = [](CancelToken) -> QCoro::Task<JSONValue> { throw ActionFailure("broken"); };
    // An int isn't derived from std::exception, so there is no text to take and the end gets the
    // fixed "Unknown error".
    const Jobs::Body throwingAnything = [](CancelToken) -> QCoro::Task<JSONValue> { throw 42; };
    // The exception leaves the call of the body itself, before there is a task to await. The run
    // must still turn it into an end, or the record would stay at running.
    EXPECT_EQ(TestLoop::run(jobs().run(app, QStringLiteral("a"), start, failing)), Jobs::End::failed("broken"));
    EXPECT_EQ(TestLoop::run(jobs().run(app, QStringLiteral("b"), start, throwingAnything)),
              Jobs::End::failed("Unknown error"));
    EXPECT_EQ(field(app, QStringLiteral("b"), "status"), JSONValue("failed"));
    jobs().reset(app);
}

TEST(JobsProgress, FractionOfARunningJobOnly)
{
    const QString app = QStringLiteral("progress");
    const QString action = QStringLiteral("export");
    Wakeup gate;
    // Held at the gate, because reports count only while the job runs.
    auto running = jobs().run(app, action, start, gated(gate, [] { return JSONValue(); }));

    // A total of 0 gives null and avoids a division by zero, while 0 of 3 gives a real 0. The
    // fraction isn't capped, so 5 of 4 gives 1.25. The order matters at the end: 5 of 10 comes
    // last, and those counts are what the finished record must still hold.
    const struct {
        int done;
        int total;
        JSONValue progress;
    } reports[] = {{3, 4, 0.75}, {1, 0, nullptr}, {5, 4, 1.25}, {0, 3, 0}, {5, 10, 0.5}};
    for (const auto& r : reports) {
        SCOPED_TRACE(std::to_string(r.done) + "/" + std::to_string(r.total));
        jobs().progress(app, action, r.done, r.total);
        EXPECT_EQ(field(app, action, "progress"), r.progress);
        EXPECT_EQ(field(app, action, "done"), JSONValue(r.done));
        EXPECT_EQ(field(app, action, "total"), JSONValue(r.total));
    }

    // Jobs that never ran get no record from a report.
    jobs().progress(app, QStringLiteral("other"), 1, 2);
    // Neither an unknown action nor an unknown app may gain an entry, or a stray report would show
    // a job that never started.
    jobs().progress(QStringLiteral("nobody"), action, 1, 2);
    EXPECT_EQ(record(app, QStringLiteral("other")), JSONValue());
    EXPECT_FALSE(jobs().states().contains(QStringLiteral("nobody")));

    gate.fire();
    EXPECT_EQ(TestLoop::run(std::move(running)).kind, Jobs::End::Kind::Done);
    // Finished with a known total: the whole, with the last counts kept.
    EXPECT_EQ(field(app, action, "progress"), JSONValue(1));
    // The counts stay at 5 of 10 although the fraction now says 1: finishing sets the fraction and
    // leaves the last report alone.
    EXPECT_EQ(field(app, action, "done"), JSONValue(5));
    EXPECT_EQ(field(app, action, "total"), JSONValue(10));

    // A report after the end changes nothing.
    const JSONValue ended = record(app, action);
    // A body may report late. Taking 1 of 2 here would pull a finished job back from 1 to 0.5.
    jobs().progress(app, action, 1, 2);
    EXPECT_EQ(record(app, action), ended);
    jobs().reset(app);
}

TEST(JobsProgress, AFailedJobKeepsItsFractionAndANewRunStartsFromIdle)
{
    const QString app = QStringLiteral("restart");
    const QString action = QStringLiteral("import");
    Wakeup gate;
    auto running = jobs().run(app, action, start, gated(gate, []() -> JSONValue { throw ActionFailure("gone"); }));
    // Reported while the job waits, so 1 of 4 leaves 0.25 for the failure to keep.
    jobs().progress(app, action, 1, 4);
    gate.fire();
    TestLoop::run(std::move(running));
    // Done sets the fraction to 1, failing doesn't: the record goes on showing how far the job
    // came.
    EXPECT_EQ(record(app, action).objectValue()->value(QStringLiteral("progress")), JSONValue(0.25));
    EXPECT_EQ(field(app, action, "error"), JSONValue("gone"));

    Wakeup again;
    // A minute later, so that the started field shows which run the record belongs to.
    const QDateTime later = start.addSecs(60);
    auto second = jobs().run(app, action, later, gated(again, [] { return JSONValue(); }));
    // Compared as a whole, so a value left over from the failed run, be it the fraction, the
    // counts, the end or the error, would be noticed.
    EXPECT_EQ(record(app, action), json(R"({"status": "running", "progress": null, "done": 0, "total": 0,
                                            "started": 1700000060, "ended": null, "error": null})"));
    again.fire();
    TestLoop::run(std::move(second));
    jobs().reset(app);
}

TEST(JobsRun, AnOlderRunNeverTouchesTheNewerRunsRecordOrTask)
{
    const QString app = QStringLiteral("overlap");
    const QString action = QStringLiteral("sync");

    // The older run ends first, while the newer one still runs.
    Wakeup first, second;
    auto older = jobs().run(app, action, start, gated(first, [] { return JSONValue(1); }));
    // Started while the older run still waits, and from here on the record belongs to this run.
    // The start five seconds later makes that visible as 1700000005.
    auto newer = jobs().run(app, action, start.addSecs(5), gated(second, [] { return JSONValue(2); }));
    first.fire();
    // The older run still tells its own caller how it ended, though the record no longer follows
    // it.
    EXPECT_EQ(TestLoop::run(std::move(older)), Jobs::End::done(1));
    EXPECT_EQ(field(app, action, "status"), JSONValue("running"));
    EXPECT_EQ(field(app, action, "started"), JSONValue(1700000005));
    // A report carries an app and an action but no run, so it goes to the record of the newest
    // one.
    jobs().progress(app, action, 1, 2);
    EXPECT_EQ(field(app, action, "progress"), JSONValue(0.5));
    EXPECT_TRUE(jobs().cancel(app, action)); // the newer run's task is still registered
    second.fire();
    // Cancelled and not done(2): the cancel came before the body could return its value.
    EXPECT_EQ(TestLoop::run(std::move(newer)), Jobs::End::cancelled());
    EXPECT_EQ(field(app, action, "status"), JSONValue("cancelled"));

    // The older run ends last, with a failure the record must not show.
    Wakeup third, fourth;
    // Both runs now have the same start time, so the registry can't rely on that time to tell them
    // apart.
    older = jobs().run(app, action, start, gated(third, []() -> JSONValue { throw ActionFailure("old"); }));
    newer = jobs().run(app, action, start, gated(fourth, [] { return JSONValue(2); }));
    fourth.fire();
    EXPECT_EQ(TestLoop::run(std::move(newer)), Jobs::End::done(2));
    third.fire();
    // Its failure reaches whoever awaited the run, while the two checks below show the record
    // untouched by it.
    EXPECT_EQ(TestLoop::run(std::move(older)), Jobs::End::failed("old"));
    EXPECT_EQ(field(app, action, "status"), JSONValue("done"));
    EXPECT_EQ(field(app, action, "error"), JSONValue());
    jobs().reset(app);
}

TEST(JobsReset, StopsAndForgetsTheAppsJobsOnly)
{
    const QString app = QStringLiteral("tidy");
    const QString neighbour = QStringLiteral("tidy-more"); // shares the app id as a prefix
    // Marks both actions as jobs, so the root can be compared after the reset, when no record is
    // left.
    const JSONValue document = json(R"({"actions": {"sync": {"job": true}, "export": {"job": true}}})");
    Wakeup a, b, c;
    auto sync = jobs().run(app, QStringLiteral("sync"), start, gated(a, [] { return JSONValue(1); }));
    auto exporting = jobs().run(app, QStringLiteral("export"), start, gated(b, [] { return JSONValue(1); }));
    auto other = jobs().run(neighbour, QStringLiteral("sync"), start, gated(c, [] { return JSONValue(1); }));

    // All three runs are waiting at their gates now, so the reset has to stop live runs and not
    // just delete records.
    jobs().reset(app);
    // The app's whole entry is gone, not merely emptied. The root below still lists both jobs as
    // idle, because it takes its keys from the document.
    EXPECT_FALSE(jobs().states().contains(app));
    EXPECT_EQ(jobs().root(document, app), JSONValue(JSONObject{{"sync", Jobs::idle()}, {"export", Jobs::idle()}}));
    EXPECT_FALSE(jobs().cancel(app, QStringLiteral("sync")));

    // The stopped runs end cancelled and write nothing.
    EXPECT_EQ(TestLoop::run(std::move(sync)), Jobs::End::cancelled());
    // The test never fires the gates of these two runs. They wake because the reset cancelled
    // them, and their ends must not bring the removed entry back.
    EXPECT_EQ(TestLoop::run(std::move(exporting)), Jobs::End::cancelled());
    EXPECT_FALSE(jobs().states().contains(app));

    // The neighbour's id begins with this app's id, so a reset that matched by prefix would have
    // stopped this run too.
    EXPECT_EQ(field(neighbour, QStringLiteral("sync"), "status"), JSONValue("running"));
    c.fire();
    EXPECT_EQ(TestLoop::run(std::move(other)), Jobs::End::done(1));
    EXPECT_EQ(field(neighbour, QStringLiteral("sync"), "status"), JSONValue("done"));
    jobs().reset(neighbour);
}

TEST(JobsRoot, OneRecordPerJobOfTheCurrentDocument)
{
    const QString app = QStringLiteral("rooted");
    TestLoop::run(jobs().run(app, QStringLiteral("sync"), start, returning(nullptr)));
    // Leaves a record behind for an action that the document below doesn't count as a job, so the
    // test can show that records alone don't put an action in the root.
    TestLoop::run(jobs().run(app, QStringLiteral("retired"), start, returning(nullptr)));

    // "retired" has a record but is no longer a job; "export" never ran.
    const JSONValue document = json(R"({"actions": {"sync": {"job": true}, "export": {"job": true},
                                        "retired": {"job": "true"}, "plain": {}}})");
    const std::optional<JSONValue> root = jobs().root(document, app);
    // Fatal, because the lines below read through the optional.
    ASSERT_TRUE(root);
    // "sync" and "export" are left. "retired" has the text "true" where the boolean is needed, and
    // "plain" has no job member.
    EXPECT_EQ(root->objectValue()->keys().size(), 2);
    EXPECT_EQ(*root->member(QStringLiteral("sync")), record(app, QStringLiteral("sync")));
    EXPECT_EQ(*root->member(QStringLiteral("export")), Jobs::idle());

    // Without a job in the document there is no root at all, rather than an empty object, even
    // though the app still has records in the registry.
    for (const char* text : {R"({"actions": {"sync": {"job": "true"}}})", R"({})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(jobs().root(json(text), app), std::nullopt);
    }
    jobs().reset(app);
}

TEST(JobsObserving, ChangesAreSignalledAndTrackedReadsFollowThem)
{
    const QString app = QStringLiteral("watched");
    const QString action = QStringLiteral("sync");
    const JSONValue document = json(R"({"actions": {"sync": {"job": true}}})");
    // Counts changes of the whole registry, since the callback isn't tied to an app.
    int changes = 0;
    // The notifier has to stay in scope: a QPropertyNotifier ends its subscription when it is
    // destroyed, and the count would stop.
    const QPropertyNotifier notifier = jobs().onChanged([&changes] { ++changes; });
    // A QProperty binding depends on the properties it reads while it is evaluated. It follows the
    // registry only because reading the root goes through such a property; otherwise it would stay
    // at its first value.
    QProperty<QString> shown([&] {
        const std::optional<JSONValue> root = jobs().root(document, app);
        return root ? root->member(action)->member(QStringLiteral("status"))->stringValue().value_or(QString())
                    : QString();
    });
    // This first read evaluates the binding. With no record yet, the job is shown as idle.
    EXPECT_EQ(shown.value(), QStringLiteral("idle"));

    Wakeup gate;
    auto running = jobs().run(app, action, start, gated(gate, [] { return JSONValue(); }));
    // A start is one signal, not one for each member of the record.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shown.value(), QStringLiteral("running"));
    jobs().progress(app, action, 1, 2);
    jobs().progress(app, QStringLiteral("idle-one"), 1, 2); // ignored: no change
    // Two reports but one change, since the report for an unknown job was ignored.
    EXPECT_EQ(changes, 2);
    gate.fire();
    TestLoop::run(std::move(running));
    // Status, end time and fraction change together in a single signal, so an observer doesn't see
    // a half-finished record.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(shown.value(), QStringLiteral("done"));
    jobs().reset(app);
    jobs().reset(app); // nothing left to remove
    // Two resets but one change: the second one found nothing to remove and stayed silent.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(shown.value(), QStringLiteral("idle"));
}

namespace {

// Builds on makeHost and then replaces the grants, so that a case can declare and allow
// notifications separately, and the notifications service, so that the test keeps hold of what was
// sent. There is no log. The app id also serves as the title when the document has no usable name.
ActionHost noticeHost(const JSONValue& document, const QStringList& declared, const QStringList& granted,
                      std::shared_ptr<RecordingNotifications> notices)
{
    ActionHost host = makeHost(document, std::make_shared<RecordingState>());
    host.grants = GrantSubject(QStringLiteral("tidy-app"), declared, granted, std::nullopt, Origin::user());
    host.notifications = std::move(notices);
    return host;
}

} // namespace

TEST(JobsAnnounce, NotifiesTheEndThroughTheHost)
{
    using End = Jobs::End;
    // An e followed by a combining accent: two code points that a reader sees as one character.
    // Code that counts or cuts by code unit would split the pair.
    const QString decomposed = QString::fromUtf8("e\u0301");
    const QString longMessage = decomposed.repeated(300);
    const QStringList notify{QStringLiteral("notify")};
    // A notice is sent only when the run wasn't cancelled, isn't quiet, and the app has notify
    // both declared and granted; the last four rows each break one of these. The title is the
    // document's name if that is text. In the body underscores become spaces and the first
    // character is upper-cased along with its accent. For the long message, "Daily sync failed: "
    // takes 19 characters, so 200 - 19 = 181 of the 300 accented letters remain.
    const struct {
        const char* name;
        const char* document;
        QStringList declared;
        QStringList granted;
        QString action;
        End end;
        bool quiet;
        std::optional<std::pair<QString, QString>> notice;
    } cases[] = {
        {"done", R"({"name": "Tidy"})", notify, notify, "daily_sync", End::done(1), false,
         std::pair{QStringLiteral("Tidy"), QStringLiteral("Daily sync finished")}},
        {"failed", R"({"name": "Tidy"})", notify, notify, "export", End::failed("Disk full"), false,
         std::pair{QStringLiteral("Tidy"), QStringLiteral("Export failed: Disk full")}},
        {"first character is a whole cluster", R"({"name": "Tidy"})", notify, notify, decomposed + "lan_go",
         End::done(1), false, std::pair{QStringLiteral("Tidy"), QString::fromUtf8("E\u0301lan go finished")}},
        {"cut to 200 characters", R"({"name": "Tidy"})", notify, notify, "daily_sync", End::failed(longMessage), false,
         std::pair{QStringLiteral("Tidy"), "Daily sync failed: " + decomposed.repeated(181)}},
        {"name that is not text", R"({"name": 5})", notify, notify, "sync", End::done(1), false,
         std::pair{QStringLiteral("tidy-app"), QStringLiteral("Sync finished")}},
        {"cancelled", R"({})", notify, notify, "sync", End::cancelled(), false, std::nullopt},
        {"quiet", R"({})", notify, notify, "sync", End::done(1), true, std::nullopt},
        {"not declared", R"({})", {}, notify, "sync", End::done(1), false, std::nullopt},
        {"declared, not allowed", R"({})", notify, {}, "sync", End::failed("x"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto notices = std::make_shared<RecordingNotifications>();
        const ActionHost host = noticeHost(json(c.document), c.declared, c.granted, notices);
        TestLoop::run(Jobs::announce(c.action, c.end, host, c.quiet));
        // Cases without an expected notice end here, as there is nothing sent to compare.
        if (!c.notice) {
            EXPECT_TRUE(notices->sent.empty());
            continue;
        }
        EXPECT_EQ(notices->sent.size(), 1u);
        // The size check above doesn't stop the test, so this keeps the next lines from reading an
        // empty list.
        if (notices->sent.empty())
            continue;
        EXPECT_EQ(notices->sent[0], *c.notice);
        // The limit counts whole characters as a reader sees them. The cut body has 200 of them
        // but 19 + 2 * 181 = 381 UTF-16 units.
        EXPECT_LE(Unicode::graphemeCount(notices->sent[0].second), Jobs::maxNoticeBody);
    }
}

TEST(JobsAnnounce, AFailingNotificationIsIgnored)
{
    auto notices = std::make_shared<RecordingNotifications>();
    // The fake records the notice first and throws afterwards, so the attempt can still be seen.
    notices->fails = true;
    const ActionHost host =
        noticeHost(json(R"({"name": "Tidy"})"), {QStringLiteral("notify")}, {QStringLiteral("notify")}, notices);
    // The job itself has ended well by now, so trouble with telling the person must not surface as
    // an error of its own.
    EXPECT_NO_THROW(TestLoop::run(Jobs::announce(QStringLiteral("sync"), Jobs::End::done(1), host, false)));
    // Shows that the notification was really tried; otherwise a silent skip would pass the check
    // above as well.
    EXPECT_EQ(notices->sent.size(), 1u);
}
} // namespace merrowby
