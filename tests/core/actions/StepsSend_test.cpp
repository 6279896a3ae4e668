/*
 * Runs send steps through ActionRunner::runStep against a relay that writes its calls down instead
 * of making them. SendRun builds a host with grants, three known devices and an event log in a
 * temporary folder; a test changes that host or the relay and then calls run(). What comes back is
 * compared with the expected result or error text, and often with the relay calls and the log
 * records too. Calls and records pile up within one SendRun, so a check that nothing was sent has
 * to come before a successful send, or use a new SendRun.
 */
#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/services/RelayService.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Every relay call as one line; a call whose device (or app, for local sends) is in `failing`
// throws with the text "offline" after it is recorded. Each call reports `reach` deliveries.
class RecordingRelay : public RelayService {
public:
    // Kept in call order, so comparing the whole list also checks which send came first.
    QStringList calls;
    // Matched against the `who` passed to record(): a device id, "*" for a call without a device,
    // or "local" for sendLocal. Listing "*" therefore fails a broadcast but leaves sends to a
    // named device alone.
    QStringList failing;
    int reach = 1;

    // An absent device is written as "*" and an absent alert as "-", so "send pings 1 * -" reads
    // as payload 1 to all other devices with no alert.
    QCoro::Task<int> send(QString inbox, JSONValue value, std::optional<QString> device,
                          std::optional<QString> alert) override
    {
        return record(
            QStringLiteral("send %1 %2 %3 %4").arg(inbox, value.encoded(), device.value_or("*"), alert.value_or("-")),
            device.value_or("*"));
    }
    // The line keeps only the file's base name, because the temporary folder's path differs from
    // run to run. The payload and alert are left out, so tests can't check them through this call.
    QCoro::Task<int> sendFile(QString inbox, JSONValue, QString file, std::optional<QString> device,
                              std::optional<QString>) override
    {
        return record(QStringLiteral("file %1 %2 %3").arg(inbox, QFileInfo(file).fileName(), device.value_or("*")),
                      device.value_or("*"));
    }
    // Failure is keyed by the fixed word "local", whatever the app. The trailing " optional" makes
    // the flag visible to tests that compare lines.
    QCoro::Task<int> sendLocal(QString app, QString inbox, JSONValue value, int hops, bool optional) override
    {
        return record(QStringLiteral("local %1/%2 %3 hops=%4%5")
                          .arg(app, inbox, value.encoded())
                          .arg(hops)
                          .arg(optional ? " optional" : ""),
                      "local");
    }
    // Failure is keyed by device, as in send(), not by app. A null device is the broadcast to the
    // app's copies elsewhere.
    QCoro::Task<int> sendApp(QString app, QString inbox, JSONValue, std::optional<QString> device,
                             std::optional<QString>, int hops) override
    {
        return record(QStringLiteral("app %1/%2 %3 hops=%4").arg(app, inbox, device.value_or("*")).arg(hops),
                      device.value_or("*"));
    }

private:
    // Appending comes before the throw so that a failed attempt still counts as a call. Thrown
    // inside the coroutine, the failure is kept in the task and reaches whoever awaits it.
    QCoro::Task<int> record(QString line, QString who)
    {
        calls.append(line);
        if (failing.contains(who))
            throw ActionFailure(QStringLiteral("offline"));
        co_return reach;
    }
};

// `dir` is declared first and so destroyed last: the folder outlives the host whose log writes
// into it.
struct SendRun {
    QTemporaryDir dir;
    // Shared with the host, so a test can change `failing` or `reach` between two runs and the
    // next run sees it.
    std::shared_ptr<RecordingRelay> relay = std::make_shared<RecordingRelay>();
    ActionHost host = makeHost(json(R"({"app": "notes"})"), std::make_shared<RecordingState>());

    // The default grants cover one inbox of this app, one inbox of pomodoro, and the inbox "any"
    // of whatever app is named. That is why a send to timer/any goes through while timer/in is
    // refused.
    explicit SendRun(QStringList permissions = {"send:pings", "send:pomodoro/in", "send:*/any"},
                     Origin via = Origin::user(), bool sync = true)
    {
        // One list fills both permission arguments, so no test here depends on the two differing.
        host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, EventLog(dir.path()), via);
        host.grants.sync = sync;
        host.relay = relay;
        // Not among the devices below, yet accepted as a target in app sends, where it means
        // delivery on this device through sendLocal.
        host.deviceID = QStringLiteral("dev_here22");
        // Ids in a 'to' list that are missing here are dropped, and the labels name failed
        // targets. Resetting the optional turns that filter off and leaves only ids for messages.
        host.devices = std::vector<Relay::Device>{{"Phone", QStringLiteral("dev_7k2m9q")},
                                                  {"Tablet", QStringLiteral("dev_3a4b5c")},
                                                  {"Laptop", QStringLiteral("dev_6d7e8f")}};
    }

    // The step's result as compact JSON, or its failure's message.
    QString run(const QString& step)
    {
        // Gives steps $args.text and $args.who. It extends host.scope rather than replacing it, so
        // names a test adds there stay readable.
        Scope scope = host.scope.with({{"args", json(R"({"text": "hi", "who": "pomodoro"})")}});
        try {
            std::optional<JSONValue> result = TestLoop::wait(
                ActionRunner::runStep(json(step.toUtf8().constData()), scope, host, CancelToken()), 5000);
            return result ? QString::fromUtf8(result->encoded()) : QStringLiteral("none");
        } catch (const Error& error) {
            // Success and failure both come back as one string, which lets a table hold a single
            // expected outcome. An exception that isn't an Error isn't caught here and fails the
            // test.
            return error.message;
        }
    }

    // "type name data" of each record logged today.
    QStringList logged() const
    {
        QStringList lines;
        // Data is compared as encoded text, so expected strings must list their keys in the
        // encoder's order, which is alphabetical in the strings below.
        for (const JSONValue& record : loggedToday(*host.grants.log))
            lines.append(record["type"].plainText() + u' ' + record["name"].plainText() + u' '
                         + QString::fromUtf8(record["data"].encoded()));
        return lines;
    }
};

const QString oneInbox = QStringLiteral("A send step names exactly one inbox");
const QString overLimit = QStringLiteral("What send would send is over 64 KB");
// The sentence a person gets when sync is off; runs nobody waits on get a skipped result instead.
// The name in it is the app the fixture runs as.
const QString syncOff = QStringLiteral("Sync to My Devices is off for 'notes' on this device. Turn it on in its ⋯ "
                                       "menu to let it send to your other devices");

// A payload whose compact encoding is `bytes` long: a text of bytes - 2 letters in quotes.
QString payloadOf(qsizetype bytes)
{
    // The two quotes count towards the size: 65536 gives 65534 letters plus 2. `bytes` must be at
    // least 2.
    return QStringLiteral(R"({"send": {"pings": "%1"}})").arg(QString(bytes - 2, u'x'));
}

} // namespace

// Pins the edges of each field. A payload of 65536 bytes passes and 65537 is refused. A blank
// alert counts as none, and a control character in one becomes a space. A null or empty 'to' means
// all other devices, but an empty list is an error. A repeated id is sent to once, and an object
// with value and label counts as its value.
TEST(SendStep, FormPayloadAlertAndTargetsAreCheckedBeforeAnythingIsSent)
{
    const struct {
        QString step;
        // Empty means the grant check must refuse; the loop then looks for the missing permission
        // in the message instead of comparing all of it.
        QString outcome;
        // "*" asks for exactly one call without comparing its text, which spares the 64 KB payload
        // from being spelled out.
        QString call; // the one relay call, or empty for none
    } cases[] = {
        {R"({"send": {}})", oneInbox, ""},
        {R"({"send": {"a": 1, "b": 2}, "app": "x"})", oneInbox, ""},
        {R"({"send": "pings"})", oneInbox, ""},
        {payloadOf(65536), R"({"delivered":1})", "*"},
        {payloadOf(65537), overLimit, ""},
        {R"({"send": {"pings": "$args.text"}, "alert": " \t\n "})", R"({"delivered":1})", "send pings \"hi\" * -"},
        {R"({"send": {"pings": 1}, "alert": "a\u0007b"})", R"({"delivered":1})", "send pings 1 * a b"},
        {R"({"send": {"pings": 1}, "to": null})", R"({"delivered":1})", "send pings 1 * -"},
        {R"({"send": {"pings": 1}, "to": ""})", R"({"delivered":1})", "send pings 1 * -"},
        {R"({"send": {"pings": 1}, "to": ["dev_7k2m9q", "dev_7k2m9q"]})", R"({"delivered":1})",
         "send pings 1 dev_7k2m9q -"},
        {R"({"send": {"pings": 1}, "to": [{"value": "dev_7k2m9q", "label": "Phone"}]})", R"({"delivered":1})",
         "send pings 1 dev_7k2m9q -"},
        {R"({"send": {"pings": 1}, "to": ["phone"]})",
         "send 'to' has \"phone\", which isn't a device id like dev_7k2m9q", ""},
        {R"({"send": {"pings": 1}, "to": "phone"})", "send 'to' is \"phone\", which isn't a device id like dev_7k2m9q",
         ""},
        {R"({"send": {"pings": 1}, "to": "devices"})",
         "send 'to' is \"devices\", which isn't a device id like dev_7k2m9q", ""},
        {R"({"send": {"pings": 1}, "to": []})", "Pick at least one device to send to", ""},
        {R"({"send": {"pings": 1}, "to": ["dev_2a2a2a"]})",
         "The devices you picked aren't signed in any more. Pick again", ""},
        // One id given as text is never filtered.
        {R"({"send": {"pings": 1}, "to": "dev_2a2a2a"})", R"({"delivered":1})", "send pings 1 dev_2a2a2a -"},
        {R"({"send": {"other": 1}})", "", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.step.toStdString());
        // A new fixture per case, so calls from an earlier case can't be counted in this one.
        SendRun send;
        const QString outcome = send.run(each.step);
        if (!each.outcome.isEmpty())
            EXPECT_EQ(outcome, each.outcome);
        else
            EXPECT_NE(outcome.indexOf("send:other"), -1) << outcome.toStdString(); // the grant check's refusal
        if (each.call.isEmpty())
            EXPECT_TRUE(send.relay->calls.isEmpty()) << send.relay->calls.join('\n').toStdString();
        else if (each.call == "*")
            EXPECT_EQ(send.relay->calls.size(), 1);
        else
            EXPECT_EQ(send.relay->calls, QStringList{each.call});
    }
}

TEST(SendStep, ElevenTargetsAreTooMany)
{
    QStringList ids;
    // Eleven different letters give eleven distinct ids. They have to differ, since repeated ids
    // collapse into one send and the count of ten would come out short.
    for (char letter : QByteArray("abcdefghjkm"))
        ids.append(QStringLiteral("\"dev_aaaaa") + QChar(letter) + u'"');
    SendRun ten, eleven;
    // With the device list in place these invented ids would be dropped as no longer signed in,
    // and the ten would not be sent.
    ten.host.devices.reset();
    eleven.host.devices.reset();
    // Ten separate sends, each reporting one delivery, add up to 10.
    EXPECT_EQ(ten.run(R"({"send": {"pings": 1}, "to": [)" + ids.mid(0, 10).join(',') + "]}"), R"({"delivered":10})");
    EXPECT_EQ(eleven.run(R"({"send": {"pings": 1}, "to": [)" + ids.join(',') + "]}"),
              "send 'to' lists 11 devices; at most 10");
}

// The result counts what the relay reports, not the calls made, while a partial failure counts
// targets. The step fails if any target failed, yet what did go out is still logged.
TEST(SendStep, DeviceSendsCountDeliveriesAndNameWhatFailed)
{
    {
        SendRun send;
        // One broadcast call reaching three devices gives delivered 3. The logged size is 4
        // because "hi" is measured encoded, with its quotes.
        send.relay->reach = 3;
        EXPECT_EQ(send.run(R"({"send": {"pings": "$args.text"}})"), R"({"delivered":3})");
        EXPECT_EQ(send.logged(), QStringList{R"(device.sent pings {"delivered":3,"size":4})"});
    }
    {
        // The second of three fails: the third is still sent and the failure names the device.
        SendRun send;
        send.relay->failing = {"dev_3a4b5c"};
        EXPECT_EQ(send.run(R"({"send": {"pings": 1}, "to": ["dev_7k2m9q", "dev_3a4b5c", "dev_6d7e8f"]})"),
                  "Sent to 2 of 3 devices. Not to Tablet: offline");
        EXPECT_EQ(send.relay->calls.size(), 3);
        // `delivered` and `failed` split the three targets, 2 and 1. `to` says only that targets
        // were named; the ids stay out of the record.
        EXPECT_EQ(send.logged(),
                  QStringList{R"(device.sent pings {"delivered":2,"failed":1,"size":1,"targets":3,"to":true})"});
    }
    {
        // An unknown device is named by its id; when every target fails its error stands alone.
        SendRun send;
        send.relay->failing = {"dev_2a2a2a", "dev_7k2m9q"};
        // Needed twice over: dev_2a2a2a would otherwise be filtered out before sending, and there
        // must be no label for the message to use.
        send.host.devices.reset();
        EXPECT_EQ(send.run(R"({"send": {"pings": 1}, "to": ["dev_2a2a2a", "dev_6d7e8f"]})"),
                  "Sent to 1 of 2 devices. Not to dev_2a2a2a: offline");
        SendRun all;
        all.relay->failing = {"*"};
        EXPECT_EQ(all.run(R"({"send": {"pings": 1}, "alert": "Hi"})"), "offline");
        // Nothing was delivered, so no device.sent record is written.
        EXPECT_TRUE(all.logged().isEmpty());
    }
    {
        // Without a relay client the base service's sentence is the step's failure.
        SendRun send;
        send.host.relay = std::make_shared<RelayService>();
        EXPECT_EQ(send.run(R"({"send": {"pings": 1}})"),
                  "This device isn't connected to the Merrowby site, so it can't send to your other devices");
    }
}

// The same step with sync off ends in two ways, decided by the origin. A run started from an inbox
// succeeds with a skipped result and leaves no record; a person's tap gets the explanation and a
// permission.denied record. Neither reaches the relay.
TEST(SendStep, SyncOffSkipsRunsNobodyWaitsOnAndRefusesThePerson)
{
    SendRun inbox({"send:pings"}, Origin::inbox("pings"), false);
    EXPECT_EQ(inbox.run(R"({"send": {"pings": 1}})"), R"({"delivered":0,"skipped":"sync_off"})");
    EXPECT_TRUE(inbox.relay->calls.isEmpty());
    EXPECT_TRUE(inbox.logged().isEmpty());

    SendRun button({"send:pings"}, Origin::user(), false);
    EXPECT_EQ(button.run(R"({"send": {"pings": 1}})"), syncOff);
    EXPECT_TRUE(button.relay->calls.isEmpty());
    // ASSERT rather than EXPECT, because front() on an empty list below would be invalid.
    ASSERT_EQ(button.logged().size(), 1);
    EXPECT_TRUE(button.logged().front().startsWith("permission.denied sync_off"));
}

TEST(SendStep, FilesTravelWhenReadableNotEmptyAndUnderTenMegabytes)
{
    SendRun send;
    auto access = std::make_shared<FileAccess>();
    // Files under this folder are the ones the step accepts, so it must be set before the host
    // runs a step with 'file'.
    access->tmp = send.dir.path() + "/tmp";
    QDir().mkpath(access->tmp);
    send.host.files = access;
    const auto make = [&](const QString& name, qint64 size) {
        QFile file(access->tmp + u'/' + name);
        // EXPECT is used because ASSERT returns without a value, which a lambda that returns the
        // path can't do.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing the contents, so the 10 MB files need no buffer.
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    };
    // The limit is inclusive: 10 * 1024 * 1024 = 10485760 bytes still travels, one byte more does
    // not. The last entry lies outside the temporary folder.
    send.host.scope = send.host.scope.with({{"empty", make("empty.bin", 0)},
                                            {"full", make("full.bin", 10'485'760)},
                                            {"over", make("over.bin", 10'485'761)},
                                            {"away", QStringLiteral("/etc/hostname")}});
    EXPECT_EQ(send.run(R"({"send": {"pings": 1}, "file": "$empty"})"),
              "'empty.bin' is empty, so there's nothing to send");
    EXPECT_EQ(send.run(R"({"send": {"pings": 1}, "file": "$over"})"),
              "'over.bin' is over 10 MB, the most send can carry");
    EXPECT_TRUE(send.run(R"({"send": {"pings": 1}, "file": "$away"})").startsWith("'hostname' isn't one of this app"));
    // Checked before the successful send below, since `calls` keeps growing within this fixture.
    EXPECT_TRUE(send.relay->calls.isEmpty());
    EXPECT_EQ(send.run(R"({"send": {"pings": 1}, "file": "$full", "to": ["dev_7k2m9q", "dev_3a4b5c"]})"),
              R"({"delivered":2})");
    // A file goes out once per named device, in the order of 'to'.
    EXPECT_EQ(send.relay->calls, (QStringList{"file pings full.bin dev_7k2m9q", "file pings full.bin dev_3a4b5c"}));
    EXPECT_TRUE(send.logged().back().contains(R"("file_size":10485760)"));
}

// An app send splits into a local delivery and a remote one. Without 'to' it stays here.
// "devices", refused in a send without 'app', means here plus a broadcast, with the local part
// marked optional. In a list, this device's own id becomes the local delivery, not marked
// optional, and ids no longer known are dropped as long as one target remains.
TEST(SendStep, AppSendsRouteHereAndToDevices)
{
    const struct {
        QString step;
        QStringList failing;
        // Empty means the grant check must refuse with the full inbox name, send:timer/in.
        QString outcome;
        QStringList calls;
    } cases[] = {
        {R"({"send": {"in": 1}, "app": "Pomodoro"})",
         {},
         "send 'app' is \"Pomodoro\", which isn't an app id like \"pomodoro\"",
         {}},
        {R"({"send": {"in": 1}, "app": null})", {}, "send 'app' is \"\", which isn't an app id like \"pomodoro\"", {}},
        {R"({"send": {"in": 1}, "app": "notes", "file": "x"})",
         {},
         "send 'app' names this app itself. Leave 'app' out to send to its copies on your other devices",
         {}},
        {R"({"send": {"in": 1}, "app": "pomodoro", "file": "x"})",
         {},
         "A send to another app can't carry a file yet",
         {}},
        {R"({"send": {"in": "$args.text"}, "app": "$args.who"})",
         {},
         R"({"delivered":1})",
         {"local pomodoro/in \"hi\" hops=1"}},
        {R"({"send": {"in": 1}, "app": "pomodoro", "to": "devices"})",
         {},
         R"({"delivered":2})",
         {"local pomodoro/in 1 hops=1 optional", "app pomodoro/in * hops=1"}},
        {R"({"send": {"in": 1}, "app": "pomodoro", "to": "devices"})",
         {"local"},
         "Sent to 1 of 2. Not to this device: offline",
         {"local pomodoro/in 1 hops=1 optional", "app pomodoro/in * hops=1"}},
        {R"({"send": {"in": 1}, "app": "pomodoro", "to": "devices"})",
         {"*"},
         "Sent to 1 of 2. Not to your other devices: offline",
         {"local pomodoro/in 1 hops=1 optional", "app pomodoro/in * hops=1"}},
        {R"({"send": {"in": 1}, "app": "pomodoro", "to": ["dev_here22", "dev_7k2m9q"]})",
         {},
         R"({"delivered":2})",
         {"local pomodoro/in 1 hops=1", "app pomodoro/in dev_7k2m9q hops=1"}},
        {R"({"send": {"in": 1}, "app": "pomodoro", "to": "dev_here22"})",
         {},
         R"({"delivered":1})",
         {"local pomodoro/in 1 hops=1"}},
        {R"({"send": {"in": 1}, "app": "pomodoro", "to": ["dev_here22", "dev_2a2a2a"]})",
         {},
         R"({"delivered":1})",
         {"local pomodoro/in 1 hops=1"}},
        {R"({"send": {"in": 1}, "app": "pomodoro", "to": ["dev_2a2a2a"]})",
         {},
         "The devices you picked aren't signed in any more. Pick again",
         {}},
        {R"({"send": {"in": 1}, "app": "pomodoro"})", {"local"}, "offline", {"local pomodoro/in 1 hops=1"}},
        {R"({"send": {"in": 1}, "app": "timer"})", {}, "", {}},
        {R"({"send": {"any": 1}, "app": "timer"})", {}, R"({"delivered":1})", {"local timer/any 1 hops=1"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.step.toStdString());
        SendRun send;
        send.relay->failing = each.failing;
        const QString outcome = send.run(each.step);
        if (each.outcome.isEmpty())
            EXPECT_NE(outcome.indexOf("send:timer/in"), -1) << outcome.toStdString();
        else
            EXPECT_EQ(outcome, each.outcome);
        // Compared as a list, so the local delivery must come before the remote one, and a failed
        // local delivery must not stop the remote one.
        EXPECT_EQ(send.relay->calls, each.calls);
    }
}

// `devices` is 0 for a purely local send and 1 when the broadcast was tried and failed, so it
// counts remote targets rather than deliveries. `failed` appears only when something failed.
TEST(SendStep, AppSendsLogTheirOutcome)
{
    SendRun send;
    EXPECT_EQ(send.run(R"({"send": {"in": 1}, "app": "pomodoro"})"), R"({"delivered":1})");
    send.relay->failing = {"*"};
    EXPECT_EQ(send.run(R"({"send": {"in": 1}, "app": "pomodoro", "to": "devices"})"),
              "Sent to 1 of 2. Not to your other devices: offline");
    EXPECT_EQ(send.logged(),
              (QStringList{R"(app.sent in {"delivered":1,"devices":0,"local":true,"size":1,"to_app":"pomodoro"})",
                           R"(app.sent in {"delivered":1,"devices":1,"failed":1,"local":true,"size":1,)"
                           R"("to_app":"pomodoro"})"}));
}

// The relay gets the host's hop count plus one: a host at 3 sends on with hops=4, and a host
// already at 4 is refused. This bound is what ends a chain of apps sending to each other.
TEST(SendStep, HopsStopLoopsAndCarryOn)
{
    SendRun three;
    three.host.hops = 3;
    EXPECT_EQ(three.run(R"({"send": {"in": 1}, "app": "pomodoro"})"), R"({"delivered":1})");
    EXPECT_EQ(three.relay->calls, QStringList{"local pomodoro/in 1 hops=4"});

    SendRun four;
    four.host.hops = 4;
    EXPECT_EQ(four.run(R"({"send": {"in": 1}, "app": "pomodoro"})"),
              "This value has already passed between apps 4 times, so it isn't sent on again (send_loop)");
    EXPECT_TRUE(four.relay->calls.isEmpty());
    // The refusal is logged as app.refused, with the reason as a short code instead of the
    // sentence shown.
    EXPECT_EQ(four.logged(), QStringList{R"(app.refused in {"reason":"send_loop","to_app":"pomodoro"})"});
}

// With sync off, a run nobody waits on drops only its remote part and still succeeds, while a
// person's tap is refused as a whole.
TEST(SendStep, SelfStartedAppSendsSkipQuietlyButKeepTheirFailures)
{
    {
        // Sync off, run from an inbox: only the delivery here goes.
        SendRun send({"send:pomodoro/in"}, Origin::inbox("in"), false);
        EXPECT_EQ(send.run(R"({"send": {"in": 1}, "app": "pomodoro", "to": "devices"})"), R"({"delivered":1})");
        EXPECT_EQ(send.relay->calls, QStringList{"local pomodoro/in 1 hops=1 optional"});
        EXPECT_TRUE(send.logged().front().contains(R"("devices":0)"));
        // Only remote, sync off: skipped without a call.
        EXPECT_EQ(send.run(R"({"send": {"in": 1}, "app": "pomodoro", "to": "dev_7k2m9q"})"),
                  R"({"delivered":0,"skipped":"sync_off"})");
        // Still the one call from the step before, so the remote-only send added none.
        EXPECT_EQ(send.relay->calls.size(), 1);
    }
    {
        SendRun button({"send:pomodoro/in"}, Origin::user(), false);
        EXPECT_EQ(button.run(R"({"send": {"in": 1}, "app": "pomodoro", "to": "devices"})"), syncOff);
        // Even the delivery on this device is held back: the person gets the refusal before any
        // part is sent.
        EXPECT_TRUE(button.relay->calls.isEmpty());
    }
    {
        // A failed delivery here, in a run nobody waits on, ends quietly but is in the activity log.
        SendRun timer({"send:pomodoro/in"}, Origin::timer());
        timer.relay->failing = {"local"};
        // Sync is on here; the relay's own error text becomes the skipped reason, and the same
        // text goes into the app.failed record.
        EXPECT_EQ(timer.run(R"({"send": {"in": 1}, "app": "pomodoro"})"), R"({"delivered":0,"skipped":"offline"})");
        EXPECT_EQ(timer.logged(), QStringList{R"(app.failed in {"reason":"offline","to_app":"pomodoro"})"});
    }
}

} // namespace merrowby
