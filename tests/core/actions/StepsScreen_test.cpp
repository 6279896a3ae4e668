// The screen, picture, code scan, location and screen recording steps against scripted
// services, real files and a real activity log.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/grants/SystemAccess.h"
#include "core/services/CaptureService.h"
#include "core/services/PersonalDataService.h"
#include "core/services/SystemService.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace merrowby {

namespace {

using TestJson::json;

// Records what each call was given and answers as scripted.
class ScriptedCapture : public CaptureService {
public:
    // One line per call, in order, with the arguments the step settled on. A refused step should
    // add nothing, so tests also use its length to show that the service wasn't reached.
    QStringList calls;
    std::optional<JSONValue> scanned = JSONValue{{"type", "qr"}, {"value", "hi"}};
    // False plays a person who backs out of the start: the request still arrives in `started`, but
    // the step ends as cancelled.
    bool starts = true;
    std::optional<ScreenRecordRequest> started;

    QCoro::Task<QString> captureScreen(QString mode, QString folder) override
    {
        calls << "capture " + mode + " " + folder;
        co_return folder + "/capture-1.png";
    }
    QCoro::Task<QString> readText(QString path) override
    {
        calls << "text " + path;
        co_return QStringLiteral("read");
    }
    QCoro::Task<JSONValue> readCodes(QString path) override
    {
        calls << "codes " + path;
        co_return JSONValue(JSONArray());
    }
    QCoro::Task<std::optional<JSONValue>> scanCode(QStringList types) override
    {
        calls << "scan " + types.join(",");
        co_return scanned;
    }
    QCoro::Task<bool> startScreenRecording(ScreenRecordRequest request) override
    {
        started = request;
        co_return starts;
    }
    // Holds a path but no seconds or size, so a stop with this answer also shows how absent values
    // are logged. nullopt means there is no recording to give.
    std::optional<JSONValue> stopped = JSONValue{{"path", "/r.mp4"}};
    QCoro::Task<std::optional<JSONValue>> stopScreenRecording() override { co_return stopped; }
};

// Keeps every access asked for.
class AskingSystem : public SystemService {
public:
    std::vector<SystemAccess> asked;
    QCoro::Task<void> ask(SystemAccess access) override
    {
        // Asking changes nothing here. Whether the desktop allows an access is decided by the
        // systemAllows function that run sets up.
        asked.push_back(access);
        co_return;
    }
};

class ScriptedPlace : public PersonalDataService {
public:
    QStringList asked;
    // A copy of the run's token, kept after locate returns so a test can cancel the run's own
    // token and see whether this one follows.
    std::optional<CancelToken> given;
    QCoro::Task<JSONValue> locate(QString accuracy, CancelToken cancel) override
    {
        asked << accuracy;
        given = cancel;
        co_return JSONValue{{"lat", 1}};
    }
};

} // namespace

// Tests change permissions, refused or the scripted answers between calls. run reads them afresh
// each time, so one test can go through several refusals in a row.
class ScreenStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    std::shared_ptr<ScriptedPlace> place = std::make_shared<ScriptedPlace>();
    std::shared_ptr<AskingSystem> system = std::make_shared<AskingSystem>();
    QStringList permissions{"screen.capture", "vision.ocr", "camera", "location", "screen.record"};
    // The desktop's accesses that it doesn't allow.
    std::vector<SystemAccess> refused;

    void SetUp() override
    {
        host.capture = capture;
        host.personal = place;
        host.system = system;
        auto files = std::make_shared<FileAccess>();
        files->tmp = dir.filePath("tmp/notes");
        // file doesn't create folders, so tmp/notes has to exist before a test writes a picture
        // into it.
        QDir().mkpath(files->tmp);
        host.files = files;
    }

    JSONValue run(const char* step, std::optional<Origin> via = Origin::user())
    {
        host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, log, std::move(via));
        // Looks at `refused` at the moment of the check, so a test can refuse or allow an access
        // without rebuilding anything.
        host.grants.systemAllows = [this](SystemAccess access) {
            return std::find(refused.begin(), refused.end(), access) == refused.end();
        };
        // args.shot names a picture inside the app's temporary folder but doesn't create it; a
        // test that reads it must call file first.
        Scope scope =
            host.scope.with({{"args", JSONValue{{"shot", dir.filePath("tmp/notes/a.png")}, {"mode", "window"}}}});
        const JSONValue value = json(step);
        std::optional<JSONValue> result;
        TestLoop::run([&]() -> QCoro::Task<void> { result = co_await ActionRunner::runStep(value, scope, host, {}); });
        return result.value_or(JSONValue());
    }

    // Gives "cancelled" when the person backed out, the message when the step failed, and "ran"
    // when it finished, so one comparison covers the three endings.
    QString failure(const char* step, std::optional<Origin> via = Origin::user())
    {
        try {
            run(step, std::move(via));
        } catch (const ActionCancelled&) {
            return "cancelled";
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    }

    QString file(const QString& name)
    {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("png");
        return out.fileName();
    }
};

TEST_F(ScreenStepsTest, CaptureGoesToTheTemporaryFolderInTheNamedMode)
{
    const QString tmp = host.files->tmp;
    EXPECT_EQ(run(R"({"screen.capture": {"mode": "screen"}})"), JSONValue(tmp + "/capture-1.png"));
    run(R"({"screen.capture": {"mode": "$args.mode"}})");
    // With no mode, or one that isn't text such as the 3 below, the capture falls back to region.
    run(R"({"screen.capture": {}})");
    run(R"({"screen.capture": {"mode": 3}})");
    EXPECT_EQ(capture->calls, QStringList({"capture screen " + tmp, "capture window " + tmp, "capture region " + tmp,
                                           "capture region " + tmp}));
    permissions.removeAll("screen.capture");
    EXPECT_NE(failure(R"({"screen.capture": {"mode": "screen"}})"), "ran");
    // Still the four calls from before: without its permission the step stops short of the
    // service.
    EXPECT_EQ(capture->calls.size(), 4);
}

// The desktop's screen access comes right after the permission and before anything is shown;
// the folder after both.
TEST_F(ScreenStepsTest, CaptureNeedsTheScreenAccessThenAFolder)
{
    const QString screen = SystemAccesses::deniedText(SystemAccess::ScreenRecording);
    refused = {SystemAccess::ScreenRecording};
    EXPECT_EQ(failure(R"({"screen.capture": {}})"), screen);
    // The access is still refused here, yet the message is about the permission, which shows that
    // the permission is checked first.
    permissions.removeAll("screen.capture");
    EXPECT_EQ(failure(R"({"screen.capture": {}})"), "'notes' doesn't declare 'screen.capture', so it can't do this");
    permissions.append("screen.capture");
    // The folder and the access are both lacking now, and the access is the one named. The
    // folder's own message appears once the access is allowed again.
    host.files = nullptr;
    EXPECT_EQ(failure(R"({"screen.capture": {}})"), screen);
    refused.clear();
    EXPECT_EQ(failure(R"({"screen.capture": {}})"), "No capture folder");
    EXPECT_TRUE(capture->calls.isEmpty());
    // A capture looks at whether the access is allowed but doesn't ask the desktop for it.
    EXPECT_TRUE(system->asked.empty());
}

TEST_F(ScreenStepsTest, PicturesAreReadOnlyWhereTheAppMayRead)
{
    // The service is given the canonical path, so the expected text needs it too; on a system
    // whose temporary folder is reached through a link, the plain path would differ.
    const QString inside = QFileInfo(file("tmp/notes/a.png")).canonicalFilePath();
    file("elsewhere.png");
    EXPECT_EQ(run(R"({"vision.ocr": "$args.shot"})"), JSONValue("read"));
    run(R"({"vision.codes": {"path": "$args.shot"}})");
    EXPECT_EQ(capture->calls, QStringList({"text " + inside, "codes " + inside}));
    const std::string outside = dir.filePath("elsewhere.png").toStdString();
    const std::string step = R"({"vision.ocr": ")" + outside + "\"}";
    // The message names the file without its folder, and the count below stays at 2, so the
    // picture was refused before the service could open it.
    EXPECT_TRUE(failure(step.c_str()).startsWith("'elsewhere.png'")) << failure(step.c_str()).toStdString();
    EXPECT_EQ(capture->calls.size(), 2);
}

TEST_F(ScreenStepsTest, ScanAndLocationReadTheirArgumentsFromAClick)
{
    EXPECT_EQ(run(R"({"scan.code": {"types": ["ean8", "qr"]}})"), JSONValue({{"type", "qr"}, {"value", "hi"}}));
    // Types are matched by case, so "QR" is refused although "qr" is known. The first 30
    // characters are enough to show that the message names the bad type.
    EXPECT_EQ(failure(R"({"scan.code": {"types": ["QR"]}})").left(30), "'QR' isn't a code type scan.co");
    capture->scanned = std::nullopt;
    EXPECT_EQ(failure(R"({"scan.code": {}})"), "cancelled");
    // The refused "QR" left no call. Leaving types out asks for the full list from CodeScan.
    EXPECT_EQ(capture->calls, QStringList({"scan ean8,qr", "scan " + CodeScan::types().join(",")}));
    // Only the scan that read a code is logged, and only by its type.
    const std::vector<JSONValue> scans = loggedToday(log);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0]["type"], JSONValue("scan.code"));
    EXPECT_EQ(scans[0]["data"], JSONValue({{"type", "qr"}}));
    EXPECT_FALSE(scans[0].encoded().contains(R"("hi")"));
    // A scan whose answer has no type is still logged, with null as its type. The step's true, in
    // place of an object, also means the full list of types.
    capture->scanned = JSONValue{{"value", "untyped"}};
    run(R"({"scan.code": true})");
    EXPECT_EQ(loggedToday(log).back()["data"], JSONValue({{"type", JSONValue()}}));
    EXPECT_EQ(capture->calls.back(), "scan " + CodeScan::types().join(","));
    EXPECT_EQ(failure(R"({"scan.code": {"types": "qr"}})"), R"(scan.code's types is a list like ["qr", "ean13"])");
    EXPECT_EQ(failure(R"({"scan.code": {"types": []}})"), R"(scan.code's types is a list like ["qr", "ean13"])");
    EXPECT_EQ(failure(R"({"scan.code": {}})", Origin::agent("claude")),
              "The camera opens only when you tap a button in 'notes', not from an agent");
    // Three scans reached the service: the one with types, the one closed without a code, and the
    // one given true. The bad lists and the agent's run were turned away earlier.
    EXPECT_EQ(capture->calls.size(), 3);
    capture->scanned.reset();

    EXPECT_EQ(run(R"({"location.get": {"accuracy": "city"}})"), JSONValue({{"lat", 1}}));
    run(R"({"location.get": {}})");
    EXPECT_EQ(failure(R"({"location.get": {"accuracy": "City"}})"), R"(location.get's accuracy is "best" or "city")");
    EXPECT_NE(failure(R"({"location.get": {}})", Origin::source("weather")), "ran");
    EXPECT_EQ(failure(R"({"location.get": {}})", Origin::agent("claude")),
              "'notes' sees where you are only when you tap one of its buttons, not from an agent");
    // Accuracy defaults to "best". "City" with a capital and the two runs that weren't clicks
    // never reached the service.
    EXPECT_EQ(place->asked, QStringList({"city", "best"}));
}

// Stopping the run reaches the location request, which would otherwise wait out its limit.
TEST_F(ScreenStepsTest, LocationWaitsOnTheRunsToken)
{
    // Doesn't use run, which passes an empty token; this test needs to keep hold of the one the
    // run waits on.
    host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, log, Origin::user());
    Scope scope = host.scope;
    const CancelToken stop;
    TestLoop::run([&]() -> QCoro::Task<void> {
        co_await ActionRunner::runStep(json(R"({"location.get": {}})"), scope, host, stop);
    });
    ASSERT_TRUE(place->given);
    EXPECT_FALSE(place->given->isCancelled());
    // Cancelling `stop` has to show in the copy the service kept, so the step must hand on the
    // run's token and not a new one.
    stop.cancel();
    EXPECT_TRUE(place->given->isCancelled());
}

TEST_F(ScreenStepsTest, RecordingStartsWithItsRequestAndLogsIt)
{
    // The window's id goes to the recorder, but the log keeps just the kind of target. 9000
    // seconds is over the limit and is logged as 3600.
    run(R"({"screen.record.start": {"target": "window:12", "max_seconds": 9000}})");
    ASSERT_TRUE(capture->started);
    EXPECT_EQ(capture->started->windowID(), 12u);
    const std::vector<JSONValue> events = loggedToday(log);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["type"], JSONValue("screen.started"));
    EXPECT_EQ(events.back()["data"], JSONValue({{"target_kind", "window"}, {"max_seconds", 3600}}));
    capture->starts = false;
    EXPECT_EQ(failure(R"({"screen.record.start": {}})"), "cancelled");
    // The cancelled start added no record, so the log is as long as it was after the first one.
    EXPECT_EQ(loggedToday(log).size(), events.size());
    // A stop that gives a recording logs its length and size.
    const JSONValue recording{{"path", "/r.mp4"}, {"seconds", 2.5}, {"size", 4096}, {"width", 640}};
    capture->stopped = recording;
    EXPECT_EQ(run(R"({"screen.record.stop": {}})"), recording);
    const std::vector<JSONValue> stops = loggedToday(log);
    EXPECT_EQ(stops.back()["type"], JSONValue("screen.stopped"));
    EXPECT_EQ(stops.back()["data"], JSONValue({{"seconds", 2.5}, {"size", 4096}}));
    // A stop with nothing recorded and no kept recording says so, and logs nothing.
    capture->stopped.reset();
    EXPECT_EQ(failure(R"({"screen.record.stop": {}})"), "Nothing is recording. Run screen.record.start first");
    EXPECT_EQ(loggedToday(log).size(), stops.size());
}

// Who may start, the target, the microphone for sound and the screen's access, in that order:
// each case's first refusal is the one it names, and only a start that passes them all reaches
// the recorder.
TEST_F(ScreenStepsTest, ARecordingStartPassesItsChecksInOrder)
{
    // Begins with the closing quote of the name, so a case puts "'" and the target in front:
    // "'Pick" plus this gives the full message. A null target is quoted as empty text.
    const QString notATarget =
        "' isn't a target: use pick, display, area, or an id from the displays or windows source";
    const QString microphone = SystemAccesses::deniedText(SystemAccess::Microphone);
    const QString screen = SystemAccesses::deniedText(SystemAccess::ScreenRecording);
    // Longer than the message will quote: of these 200 characters, the first 60 are expected back.
    const QString long200 = QString(200, u'x');
    const std::string long200Step = R"({"screen.record.start": {"target": ")" + long200.toStdString() + R"("}})";
    QString thumbs;
    // Each of these characters takes two units in a QString, so 70 of them make 140. The first 60
    // characters end at unit 120, which is why the expected text is left(120); a cut at 60 units
    // would keep just 30.
    for (int i = 0; i < 70; ++i)
        thumbs += QString::fromUtf8("\xF0\x9F\x91\x8D");
    const std::string thumbsStep = R"({"screen.record.start": {"target": ")" + thumbs.toStdString() + R"("}})";
    // `without` lists permissions to take away, `refused` the accesses the desktop denies, and
    // `asked` the accesses the step must request. For example, sound "USB mic" with the microphone
    // refused must ask for Microphone once, fail with its denied text and start nothing.
    const struct {
        std::string step;
        QStringList without;
        std::vector<SystemAccess> refused;
        std::optional<Origin> via;
        QString outcome;
        std::vector<SystemAccess> asked;
    } cases[] = {
        {R"({"screen.record.start": {"target": "Pick"}})", {}, {}, Origin::user(), "'Pick" + notATarget, {}},
        {R"({"screen.record.start": {"target": "display:"}})", {}, {}, Origin::user(), "'display:" + notATarget, {}},
        {R"({"screen.record.start": {"target": "window:ab"}})", {}, {}, Origin::user(), "'window:ab" + notATarget, {}},
        {long200Step, {}, {}, Origin::user(), "'" + QString(60, u'x') + notATarget, {}},
        // Cut by characters, never inside one.
        {thumbsStep, {}, {}, Origin::user(), "'" + thumbs.left(120) + notATarget, {}},
        {R"({"screen.record.start": {"target": null}})", {}, {}, Origin::user(), "'" + notATarget, {}},
        {R"({"screen.record.start": {"target": "display:2"}})", {}, {}, Origin::user(), "ran", {}},
        // Who may start comes before the target.
        {R"({"screen.record.start": {"target": "Pick"}})",
         {},
         {},
         Origin::agent("claude"),
         "Screen recording starts only when you click a button in 'notes', not from an agent",
         {}},
        {R"({"screen.record.start": {}})",
         {},
         {},
         Origin::timer(),
         "Screen recording starts only when you click a button in 'notes', not from a run nobody clicked",
         {}},
        {R"({"screen.record.start": {}})",
         {"screen.record"},
         {},
         Origin::user(),
         "'notes' doesn't declare 'screen.record', so it can't do this",
         {}},
        // Sound needs the app's microphone permission, then the desktop's microphone, asked for first.
        {R"({"screen.record.start": {"sound": true}})",
         {"mic.record"},
         {},
         Origin::user(),
         "'notes' doesn't declare 'mic.record', so it can't do this",
         {}},
        {R"({"screen.record.start": {"sound": "USB mic"}})",
         {},
         {SystemAccess::Microphone},
         Origin::user(),
         microphone,
         {SystemAccess::Microphone}},
        {R"({"screen.record.start": {"sound": true}})", {}, {}, Origin::user(), "ran", {}},
        // Blanks name no microphone and leave the sound off.
        {R"({"screen.record.start": {"sound": "  "}})", {"mic.record"}, {}, Origin::user(), "ran", {}},
        // The picker asks for itself; any other target needs the screen's access, never asked for here.
        {R"({"screen.record.start": {"target": "pick"}})",
         {},
         {SystemAccess::ScreenRecording},
         Origin::user(),
         "ran",
         {}},
        {R"({"screen.record.start": {"target": "display"}})",
         {},
         {SystemAccess::ScreenRecording},
         Origin::user(),
         screen,
         {}},
        {R"({"screen.record.start": {"target": "area", "sound": true}})",
         {},
         {SystemAccess::ScreenRecording},
         Origin::user(),
         screen,
         {}},
        // From another device: only what needs nobody at the screen, and only when the app says so.
        {R"({"screen.record.start": {"target": "display"}})", {}, {}, Origin::device(), "ran", {}},
        {R"({"screen.record.start": {"target": "window:3"}})", {}, {}, Origin::device(), "ran", {}},
        {R"({"screen.record.start": {"target": "pick"}})",
         {},
         {},
         Origin::device(),
         "From another device, record target \"display\" or an id from the displays or windows source: the picker "
         "and the area need someone at the computer",
         {}},
        {R"({"screen.record.start": {"target": "area"}})",
         {},
         {},
         Origin::device(),
         "From another device, record target \"display\" or an id from the displays or windows source: the picker "
         "and the area need someone at the computer",
         {}},
        {R"({"screen.record.start": {"target": "display"}})",
         {"screen.record.remote"},
         {},
         Origin::device(),
         "Screen recording starts only when you click a button in 'notes'. To let your other devices start one, the "
         "app declares 'screen.record.remote' too",
         {}},
        {R"({"screen.record.start": {"target": "display"}})",
         {},
         {},
         Origin::relay(),
         "Screen recording starts only when you click a button in 'notes', not from a run nobody clicked",
         {}},
    };
    // The fixture's own list lacks these two, which only starts with sound or from another device
    // need. Cases begin with everything granted and take away what they test.
    const QStringList all = permissions + QStringList{"mic.record", "screen.record.remote"};
    // Counts the starts in the whole log. The log carries over from case to case, so the loop
    // compares the count before and after a run, not a fixed number.
    const auto started = [this] {
        const std::vector<JSONValue> records = loggedToday(log);
        return size_t(std::count_if(records.begin(), records.end(), [](const JSONValue& record) {
            return record["type"] == JSONValue("screen.started");
        }));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // removeAll changes the fixture's list in place, so it is put back first; otherwise a
        // permission removed by one case would be missing from the cases after it.
        permissions = all;
        for (const QString& without : c.without)
            permissions.removeAll(without);
        refused = c.refused;
        system->asked.clear();
        // The last request would otherwise stay here and make a refused case look as if it had
        // reached the recorder.
        capture->started.reset();
        const size_t before = started();
        EXPECT_EQ(failure(c.step.c_str(), c.via), c.outcome);
        EXPECT_EQ(system->asked, c.asked);
        EXPECT_EQ(capture->started.has_value(), c.outcome == "ran");
        // A start that ran adds exactly one record and a refused one adds none. With the check
        // above, this ties the message, the recorder and the log together in each case.
        EXPECT_EQ(started(), before + (c.outcome == "ran" ? 1 : 0));
    }
}

// A recording's stop comes from any run that holds the permission.
TEST_F(ScreenStepsTest, AStopNeedsOnlyThePermission)
{
    // An agent may not start a recording, but it may stop one, since a stop doesn't look at who
    // began the run.
    EXPECT_EQ(run(R"({"screen.record.stop": {}})", Origin::agent("claude")), JSONValue({{"path", "/r.mp4"}}));
    // The scripted answer has just a path, so seconds and size are logged as null instead of being
    // left out.
    EXPECT_EQ(loggedToday(log).back()["data"], JSONValue({{"seconds", JSONValue()}, {"size", JSONValue()}}));
    permissions.removeAll("screen.record");
    // The permission is still needed, even for the person's own click.
    EXPECT_EQ(failure(R"({"screen.record.stop": {}})"), "'notes' doesn't declare 'screen.record', so it can't do this");
}

} // namespace merrowby
