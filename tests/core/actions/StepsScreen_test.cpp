// The screen, picture, code scan, location and screen recording steps against scripted
// services, real files and a real activity log.

#include "core/actions/ActionRunner.h"
#include "core/actions/StepFamilies_p.h"
#include "core/async/ActionErrors.h"
#include "core/services/CaptureService.h"
#include "core/services/PersonalDataService.h"
#include "core/system/FileAccess.h"

#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Records what each call was given and answers as scripted.
class ScriptedCapture : public CaptureService {
public:
    QStringList calls;
    std::optional<JSONValue> scanned = JSONValue{{"type", "qr"}, {"value", "hi"}};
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
    std::optional<JSONValue> stopped = JSONValue{{"path", "/r.mp4"}};
    QCoro::Task<std::optional<JSONValue>> stopScreenRecording() override { co_return stopped; }
};

class ScriptedPlace : public PersonalDataService {
public:
    QStringList asked;
    std::optional<CancelToken> given;
    QCoro::Task<JSONValue> locate(QString accuracy, CancelToken cancel) override
    {
        asked << accuracy;
        given = cancel;
        co_return JSONValue{{"lat", 1}};
    }
};

} // namespace

class ScreenStepsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    std::shared_ptr<ScriptedPlace> place = std::make_shared<ScriptedPlace>();
    QStringList permissions{"screen.capture", "vision.ocr", "camera", "location", "screen.record"};

    void SetUp() override
    {
        host.capture = capture;
        host.personal = place;
        auto files = std::make_shared<FileAccess>();
        files->tmp = dir.filePath("tmp/notes");
        QDir().mkpath(files->tmp);
        host.files = files;
    }

    JSONValue run(const char* step, std::optional<Origin> via = Origin::user())
    {
        host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, log, std::move(via));
        Scope scope =
            host.scope.with({{"args", JSONValue{{"shot", dir.filePath("tmp/notes/a.png")}, {"mode", "window"}}}});
        const JSONValue value = json(step);
        const QString kind = value.objectValue()->begin()->key;
        std::optional<JSONValue> result;
        // The dispatcher refuses scan.code, whose camera scanner this build lacks; its group is
        // run as the dispatcher would hand it the step.
        if (kind == "scan.code") {
            StepCall call{value, kind, value[kind], scope, host, CancelToken()};
            result = TestLoop::run([&] { return ActionSteps::screenAndVision(call); });
        } else {
            TestLoop::run(
                [&]() -> QCoro::Task<void> { result = co_await ActionRunner::runStep(value, scope, host, {}); });
        }
        return result.value_or(JSONValue());
    }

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
    run(R"({"screen.capture": {}})");
    run(R"({"screen.capture": {"mode": 3}})");
    EXPECT_EQ(capture->calls, QStringList({"capture screen " + tmp, "capture window " + tmp, "capture region " + tmp,
                                           "capture region " + tmp}));
    permissions.removeAll("screen.capture");
    EXPECT_NE(failure(R"({"screen.capture": {"mode": "screen"}})"), "ran");
    EXPECT_EQ(capture->calls.size(), 4);
}

TEST_F(ScreenStepsTest, PicturesAreReadOnlyWhereTheAppMayRead)
{
    const QString inside = QFileInfo(file("tmp/notes/a.png")).canonicalFilePath();
    file("elsewhere.png");
    EXPECT_EQ(run(R"({"vision.ocr": "$args.shot"})"), JSONValue("read"));
    run(R"({"vision.codes": {"path": "$args.shot"}})");
    EXPECT_EQ(capture->calls, QStringList({"text " + inside, "codes " + inside}));
    const std::string outside = dir.filePath("elsewhere.png").toStdString();
    const std::string step = R"({"vision.ocr": ")" + outside + "\"}";
    EXPECT_TRUE(failure(step.c_str()).startsWith("'elsewhere.png'")) << failure(step.c_str()).toStdString();
    EXPECT_EQ(capture->calls.size(), 2);
}

TEST_F(ScreenStepsTest, ScanAndLocationReadTheirArgumentsFromAClick)
{
    EXPECT_EQ(run(R"({"scan.code": {"types": ["ean8", "qr"]}})"), JSONValue({{"type", "qr"}, {"value", "hi"}}));
    EXPECT_EQ(failure(R"({"scan.code": {"types": ["QR"]}})").left(30), "'QR' isn't a code type scan.co");
    capture->scanned = std::nullopt;
    EXPECT_EQ(failure(R"({"scan.code": {}})"), "cancelled");
    EXPECT_EQ(capture->calls, QStringList({"scan ean8,qr", "scan " + CodeScan::types().join(",")}));

    EXPECT_EQ(run(R"({"location.get": {"accuracy": "city"}})"), JSONValue({{"lat", 1}}));
    run(R"({"location.get": {}})");
    EXPECT_EQ(failure(R"({"location.get": {"accuracy": "City"}})"), R"(location.get's accuracy is "best" or "city")");
    EXPECT_NE(failure(R"({"location.get": {}})", Origin::source("weather")), "ran");
    EXPECT_EQ(place->asked, QStringList({"city", "best"}));
}

// Stopping the run reaches the location request, which would otherwise wait out its limit.
TEST_F(ScreenStepsTest, LocationWaitsOnTheRunsToken)
{
    host.grants = GrantSubject(QStringLiteral("notes"), permissions, permissions, log, Origin::user());
    Scope scope = host.scope;
    const CancelToken stop;
    TestLoop::run([&]() -> QCoro::Task<void> {
        co_await ActionRunner::runStep(json(R"({"location.get": {}})"), scope, host, stop);
    });
    ASSERT_TRUE(place->given);
    EXPECT_FALSE(place->given->isCancelled());
    stop.cancel();
    EXPECT_TRUE(place->given->isCancelled());
}

TEST_F(ScreenStepsTest, RecordingStartsWithItsRequestAndLogsIt)
{
    EXPECT_EQ(failure(R"({"screen.record.start": {"target": "Pick"}})"),
              "'Pick' isn't a screen.record target. Use pick, display, area, display:<id> or window:<id>");
    EXPECT_FALSE(capture->started);
    run(R"({"screen.record.start": {"target": "window:12", "max_seconds": 9000}})");
    ASSERT_TRUE(capture->started);
    EXPECT_EQ(capture->started->windowID(), 12u);
    const std::vector<JSONValue> events = loggedToday(log);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["type"], JSONValue("screen.started"));
    EXPECT_EQ(events.back()["data"], JSONValue({{"target_kind", "window"}, {"max_seconds", 3600}}));
    capture->starts = false;
    EXPECT_EQ(failure(R"({"screen.record.start": {}})"), "cancelled");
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

} // namespace merrowby
