/*
 * Runs system steps, sources and undos through SystemControls against a fake backend, with a real
 * event log in a temporary directory. Each test sets what the fake will answer, in change or
 * reading, then makes a call and looks at what the fake recorded and what the log holds. Together
 * they fix the order of work: the word and the permissions are checked before the backend is
 * touched, and a change is logged and told to the host after it was applied. The last test reads
 * wallpaper arguments directly, without the fake.
 */
#include "core/async/ActionErrors.h"
#include "core/grants/Grants.h"
#include "core/system/SystemSteps.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/system/FakeSystem.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using TestJson::json;

// GoogleTest builds a new fixture for each test, so the log directory and the fake's records start
// out empty and no test sees another's events.
struct SystemStepsTest : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();

    // The subject logs into the fixture's directory, which is where events() looks, and its origin
    // is what appears as "via" in a record. Both permission parameters get the same list.
    GrantSubject app(const QStringList& permissions)
    {
        return GrantSubject(QStringLiteral("demo"), permissions, permissions, EventLog(dir.path()), Origin::user());
    }
    // A separate EventLog is opened on the directory, so this finds what was written there rather
    // than anything the subject's own log object holds.
    std::vector<JSONValue> events(const QString& type)
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : EventLog(dir.path()).read(QDateTime::currentDateTime()))
            if (record["type"] == JSONValue(type))
                found.push_back(record);
        return found;
    }
    // Waiting here makes the call synchronous for the test, and a refusal comes out of this method
    // as an exception that the test can catch.
    JSONValue step(const QString& word, const JSONValue& value, const GrantSubject& subject)
    {
        return TestLoop::wait(SystemControls::runStep(word, value, subject, system));
    }
    JSONValue source(const char* declaration, const GrantSubject& subject)
    {
        return TestLoop::wait(SystemControls::runSource(json(declaration), subject, system));
    }
};

TEST_F(SystemStepsTest, AStepAppliesLogsAndTellsTheHostOnce)
{
    // The fake will report a change from 40 to 30. Its step name is left empty, yet the logged
    // record below carries the word of the step that ran.
    system->change = {QString(), 40, 30};
    EXPECT_EQ(step("audio.volume.set", 30, app({"audio.control"})), json(R"({"before": 40, "after": 30})"));
    EXPECT_EQ(system->applied, std::vector<QString>{"audio.volume.set"});
    EXPECT_EQ(system->values, std::vector<JSONValue>{JSONValue(30)});
    // ASSERT ends the test when the count is wrong, so the index on the next line is never out of
    // range.
    ASSERT_EQ(system->told.size(), 1u);
    EXPECT_EQ(system->told[0].before, JSONValue(40));
    const std::vector<JSONValue> logged = events("system.changed");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["name"], JSONValue("audio.volume.set"));
    EXPECT_EQ(logged[0]["data"], json(R"({"step": "audio.volume.set", "before": 40, "after": 30})"));
    EXPECT_EQ(logged[0]["via"], JSONValue("user"));
}

TEST_F(SystemStepsTest, AChangeWithNothingToReportIsNeitherLoggedNorTold)
{
    // With both sides null the step still succeeds and returns both members; the log and the host
    // hear nothing of it.
    system->change = {QString(), JSONValue(), JSONValue()};
    EXPECT_EQ(step("audio.mute", true, app({"audio.control"})), json(R"({"before": null, "after": null})"));
    EXPECT_TRUE(system->told.empty());
    EXPECT_TRUE(events("system.changed").empty());

    // One side null is a change like any other.
    system->change = {QString(), JSONValue(), true};
    EXPECT_EQ(step("audio.mute", true, app({"audio.control"})), json(R"({"before": null, "after": true})"));
    EXPECT_EQ(system->told.size(), 1u);
    EXPECT_EQ(events("system.changed").size(), 1u);
}

TEST_F(SystemStepsTest, RefusedStepsNeverReachTheBackend)
{
    try {
        // The app has no permissions at all and still gets the "unknown" failure, so the word is
        // checked before the grants.
        step("audio.volume.up", 3, app({}));
        // This line is reached when nothing was thrown. Without it, a step that wrongly ran would
        // leave the test passing, because the checks sit in the catch block.
        ADD_FAILURE() << "an unknown step ran";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "Unknown system step 'audio.volume.up'");
    }
    try {
        step("wifi.power", "on", app({"audio.control"}));
        ADD_FAILURE() << "a step without its permission ran";
    } catch (const GrantDenied& denied) {
        EXPECT_EQ(denied.permission, "wifi.control");
    }
    EXPECT_TRUE(system->applied.empty());
    EXPECT_TRUE(events("system.changed").empty());
}

TEST_F(SystemStepsTest, BluetoothStepsAskForTheAccessOnceThenCheckIt)
{
    system->change = {QString(), json(R"({"device": "Buds", "connected": false})"),
                      json(R"({"device": "Buds", "connected": true})")};
    bool allowed = false;
    GrantSubject subject = app({"bluetooth.control"});
    // The lambda holds the variable by reference, so a later change of allowed is seen by the same
    // subject without building a new one.
    subject.systemAllows = [&](SystemAccess) { return allowed; };
    try {
        step("bluetooth.connect", "Buds", subject);
        ADD_FAILURE() << "the step ran without Bluetooth access";
    } catch (const GrantDenied& denied) {
        EXPECT_EQ(denied.permission, "system:bluetooth");
        EXPECT_EQ(denied.reason(), SystemAccesses::deniedText(SystemAccess::Bluetooth));
    }
    // The step asked once, found the access still missing and gave up before the backend was
    // called.
    EXPECT_EQ(system->asked, std::vector<SystemAccess>{SystemAccess::Bluetooth});
    EXPECT_TRUE(system->applied.empty());

    // The person allows it when asked: the step goes on.
    system->onAsk = [&](SystemAccess) { allowed = true; };
    EXPECT_EQ(step("bluetooth.connect", "Buds", subject)["after"]["connected"], JSONValue(true));
    // One question came from the refused run and one from this run, which makes two.
    EXPECT_EQ(system->asked.size(), 2u);
    // Already allowed: nothing is asked.
    step("bluetooth.disconnect", "Buds", subject);
    EXPECT_EQ(system->asked.size(), 2u);
}

TEST_F(SystemStepsTest, SourcesCheckTheirWordAndPermissionAndSelect)
{
    system->reading = json(R"({"output": {"name": "Speakers"}, "volume": 30})");
    // Reading "device" needs no permission. A text "select" follows its dots into the reading, so
    // "output.name" gives "Speakers", and one that isn't text is ignored and the whole reading
    // comes back.
    EXPECT_EQ(source(R"({"system": "device"})", app({})), system->reading);
    EXPECT_EQ(source(R"({"system": "audio", "select": "output.name"})", app({"audio.read"})), JSONValue("Speakers"));
    EXPECT_EQ(source(R"({"system": "audio", "select": 4})", app({"audio.read"})), system->reading);
    try {
        source(R"({"system": "usage"})", app({}));
        ADD_FAILURE() << "usage read without usage.read";
    } catch (const GrantDenied& denied) {
        EXPECT_EQ(denied.permission, "usage.read");
    }
    const QString oneOf = "A system source reads one of audio, network, power, wifi, bluetooth, usage, displays, "
                          "windows, device, media";
    // Wrong case, a number and a missing word get the same message. The app may read audio, so the
    // refusal of "Audio" is due to the word and not to a permission.
    for (const char* bad : {R"({"system": "Audio"})", R"({"system": 5})", R"({"select": "x"})"}) {
        SCOPED_TRACE(bad);
        try {
            source(bad, app({"audio.read"}));
            ADD_FAILURE() << "read";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, oneOf);
        }
    }
    // Three reads reached the backend, the ones that succeeded; the refused sources left no trace
    // here.
    EXPECT_EQ(system->readWords, (std::vector<QString>{"device", "audio", "audio"}));
}

TEST_F(SystemStepsTest, ABluetoothSourceIsRefusedWithoutAskingAndTheRefusalLogged)
{
    GrantSubject subject = app({"bluetooth.read"});
    // The access is refused throughout. A step would put the question to the person at this point,
    // while a source fails at once and leaves a record in the log.
    subject.systemAllows = [](SystemAccess) { return false; };
    try {
        source(R"({"system": "bluetooth"})", subject);
        ADD_FAILURE() << "read";
    } catch (const GrantDenied& denied) {
        EXPECT_EQ(denied.permission, "system:bluetooth");
        EXPECT_EQ(denied.reason(),
                  "Your computer hasn't allowed Merrowby to use Bluetooth. Open Merrowby's Settings › System "
                  "Access and allow Bluetooth");
    }
    EXPECT_TRUE(system->asked.empty());
    EXPECT_TRUE(system->readWords.empty());
    ASSERT_EQ(events("permission.denied").size(), 1u);
    EXPECT_EQ(events("permission.denied")[0]["name"], JSONValue("system:bluetooth"));
}

TEST_F(SystemStepsTest, UndoAppliesTheUndoValueAndLogsItAsAnUndo)
{
    const GrantSubject subject = app({"audio.control"});
    system->change = {QString(), 30, 40};
    // The kept change went from 40 to 30 on the device "sink-1". The fake's answer above is the
    // way back, from 30 to 40.
    const SystemControls::Change made{"audio.volume.set", 40, 30, QStringLiteral("sink-1")};
    const SystemControls::Change undone = TestLoop::wait(SystemControls::undo(made, subject, system));
    EXPECT_EQ(undone.after, JSONValue(40));
    // The backend gets the old value together with the recorded device, so the undo goes to the
    // device that was changed. The host isn't told of it, and the log marks it with "undo".
    EXPECT_EQ(system->values, std::vector<JSONValue>{json(R"({"device": "sink-1", "to": 40})")});
    EXPECT_TRUE(system->told.empty());
    const std::vector<JSONValue> logged = events("system.changed");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["data"], json(R"({"step": "audio.volume.set", "before": 30, "after": 40, "undo": true})"));

    // Refused before any grant check or backend call.
    for (const SystemControls::Change& change :
         {SystemControls::Change{"audio.volume.set", JSONValue(), 30}, SystemControls::Change{"wifi.join", "a", "b"},
          SystemControls::Change{"audio.mute", true, true}}) {
        // Each case fails for its own reason: the first has no earlier value to return to, the
        // second is a step that has no undo, and the third changed nothing.
        SCOPED_TRACE(change.step.toStdString());
        try {
            TestLoop::wait(SystemControls::undo(change, app({}), system));
            ADD_FAILURE() << "undone";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, "That change can't be undone");
        }
    }
    try {
        // Undoing a step takes the same permission as making it, so the right to control Wi-Fi
        // doesn't help with a volume change.
        TestLoop::wait(SystemControls::undo(made, app({"wifi.control"}), system));
        ADD_FAILURE() << "undone without the permission";
    } catch (const GrantDenied& denied) {
        EXPECT_EQ(denied.permission, "audio.control");
    }
    // The one call counted here is the first undo; none of the refused ones got through.
    EXPECT_EQ(system->applied.size(), 1u);
}

// A desktop picture's restore list comes only from the change the program kept: an app's own
// "restore" never reaches the backend, which would put any file it names on the desktop.
TEST_F(SystemStepsTest, AWallpaperRestoreListIsTakenOnlyFromTheKeptChange)
{
    const GrantSubject subject = app({"wallpaper.control"});
    const JSONValue restore = json(R"([{"screen": 1, "url": "file:///etc/secret.png", "fit": "fill"}])");
    try {
        // A restore list alone counts as no picture, so the app gets the same failure as for an
        // argument of the wrong kind.
        step("wallpaper.set", JSONValue{{"restore", restore}}, subject);
        ADD_FAILURE() << "an app's restore list was taken";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message,
                  "wallpaper.set takes a picture: a path like \"$args.item.path\", a picked file, or { \"image\": …, "
                  "\"screen\": \"all\", \"fit\": \"fill\" }");
    }
    EXPECT_TRUE(system->values.empty());

    // Beside a picture, the list is dropped: the backend gets the picture, its screen and its fit.
    system->change = {QString(), JSONValue(), JSONValue()};
    // The missing screen becomes "all", and " FIT " is trimmed and put in lower case.
    step("wallpaper.set", JSONValue{{"image", "/p/sea.png"}, {"restore", restore}, {"fit", " FIT "}}, subject);
    EXPECT_EQ(system->values,
              std::vector<JSONValue>{json(R"({"image": "/p/sea.png", "screen": "all", "fit": "fit"})")});

    // The kept change's undo brings its own list.
    const SystemControls::Change kept("wallpaper.set", json("[]"), json("[]"), std::nullopt, restore);
    system->change = {QString(), JSONValue(), json("[]")};
    TestLoop::wait(SystemControls::undo(kept, subject, system));
    EXPECT_EQ(system->values.back(), (JSONValue{{"restore", restore}}));
}

TEST(WallpaperRequest, TheArgumentIsReadAsAPictureScreenAndFit)
{
    struct Case {
        const char* argument;
        const char* value;
    };
    // A picture may be plain text, an object with a "path", or an "image" that is itself either of
    // these. Paths and screen names are trimmed, a numbered screen becomes text, and a blank
    // screen or an empty fit falls back to "all" or "fill".
    const Case cases[] = {
        {R"("  /p/sea.jpg\n")", R"({"image": "/p/sea.jpg", "screen": "all", "fit": "fill"})"},
        {R"({"path": "/drop/a.png", "name": "a.png"})", R"({"image": "/drop/a.png", "screen": "all", "fit": "fill"})"},
        {R"({"image": {"path": " /pick/b.png"}, "screen": "  Studio Display ", "fit": "FIT"})",
         R"({"image": "/pick/b.png", "screen": "Studio Display", "fit": "fit"})"},
        {R"({"image": "/c.png", "screen": 2, "fit": ""})", R"({"image": "/c.png", "screen": "2", "fit": "fill"})"},
        {R"({"image": "/c.png", "screen": "  "})", R"({"image": "/c.png", "screen": "all", "fit": "fill"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const Wallpaper::Request request = Wallpaper::request(json(c.argument));
        EXPECT_EQ(request.value(request.image), json(c.value));
    }
    const QString takes = "wallpaper.set takes a picture: a path like \"$args.item.path\", a picked file, or { "
                          "\"image\": …, \"screen\": \"all\", \"fit\": \"fill\" }";
    // An "image" that can't be used is refused even beside a good "path"; the path is no fallback
    // for it.
    for (const char* argument : {R"("  ")", "5", R"({"image": "  "})", R"({"path": "/a.png", "image": 3})", "null"}) {
        SCOPED_TRACE(argument);
        try {
            Wallpaper::request(json(argument));
            ADD_FAILURE() << "read";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, takes);
        }
    }
    try {
        // The fit is put in lower case before it is checked, so the message quotes "tile" and not
        // the word as it was given.
        Wallpaper::request(json(R"({"image": "/a.png", "fit": "Tile"})"));
        ADD_FAILURE() << "read";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "wallpaper.set fit is one of fill, fit, stretch, center, not \"tile\"");
    }
}

} // namespace
} // namespace merrowby
