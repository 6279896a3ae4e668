/*
 * Drives wifi.join, display.sleep and wallpaper.set through the step runner into a fake backend,
 * to pin down what the backend is handed and what is stopped before it. The host ties the parts
 * together: its grants decide whether a step may run, its files which picture may be read, and its
 * system takes the checked value. Both tests fill in the host first, run steps against a scope
 * holding the args, then read the lists the fake kept.
 */
#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/system/FileAccess.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/system/FakeSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(SystemStep, TheEngineHandsTheResolvedValueToTheHostsBackend)
{
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>());
    host.grants = GrantSubject(QStringLiteral("notes"), {"wifi.control", "power.control"},
                               {"wifi.control", "power.control"}, std::nullopt, std::nullopt);
    auto system = std::make_shared<FakeSystem>();
    // The fake answers with this change whatever it is asked, so both steps below return Home as
    // before and Cafe as after.
    system->change = {QString(), "Home", "Cafe"};
    host.system = system;
    Scope scope = host.scope.with({{"args", json(R"({"network": "Cafe", "id": 7})")}});

    const auto run = [&](const char* step) { return runStep(step, scope, host); };
    // A bare reference keeps the value's own type, while braces make text: the number 7 in args.id
    // reaches the backend as the string "7".
    EXPECT_EQ(run(R"({"wifi.join": {"name": "$args.network", "id": "{$args.id}"}})"),
              json(R"({"before": "Home", "after": "Cafe"})"));
    EXPECT_EQ(run(R"({"display.sleep": "$args.network"})"), json(R"({"before": "Home", "after": "Cafe"})"));
    EXPECT_EQ(system->applied, (std::vector<QString>{"wifi.join", "display.sleep"}));
    EXPECT_EQ(system->values, (std::vector<JSONValue>{json(R"({"name": "Cafe", "id": "7"})"), JSONValue("Cafe")}));
    EXPECT_EQ(system->told.size(), 2u);
}

// A desktop picture is a file the app may read (given, captured or inside a chosen folder); any
// other path is refused before the desktop is touched, and the backend gets the readable file.
TEST(SystemStep, ADesktopPictureIsAFileTheAppMayRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* folder : {"tmp", "elsewhere"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(folder)));
    const auto make = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The path must be canonical to equal the one the backend receives when the temporary
        // folder lies behind a symbolic link. Qt returns an empty string for a file that doesn't
        // exist, so the file is created first.
        return QFileInfo(file.fileName()).canonicalFilePath();
    };
    const QString sea = make("tmp/sea.png");
    const QString secret = make("elsewhere/secret.png");

    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>());
    host.grants =
        GrantSubject(QStringLiteral("notes"), {"wallpaper.control"}, {"wallpaper.control"}, std::nullopt, std::nullopt);
    auto files = std::make_shared<FileAccess>();
    // Only tmp is opened to the app, which makes sea.png readable and leaves secret.png, in the
    // sibling folder, out of reach.
    files->tmp = dir.filePath("tmp");
    host.files = files;
    auto system = std::make_shared<FakeSystem>();
    system->change = {"wallpaper.set", json("[]"), json("[]")};
    host.system = system;
    Scope scope = host.scope.with({{"args", JSONValue{{"sea", sea}, {"secret", secret}}}});
    const auto run = [&](const char* step) { return runStep(step, scope, host); };

    // The screen name arrives trimmed and the fit in lower case: " Left " becomes "Left" and "FIT"
    // becomes "fit".
    run(R"({"wallpaper.set": {"image": "$args.sea", "screen": " Left ", "fit": "FIT"}})");
    EXPECT_EQ(system->values, (std::vector<JSONValue>{JSONValue{{"image", sea}, {"screen", "Left"}, {"fit", "fit"}}}));

    const struct {
        const char* step;
        const char* starts;
    } refused[] = {
        {R"({"wallpaper.set": "$args.secret"})", "'secret.png' isn't one of this app's captures"},
        {R"({"wallpaper.set": {"image": {"path": "$args.secret"}}})", "'secret.png' isn't one of this app's captures"},
        {R"({"wallpaper.set": "/nowhere/gone.png"})", "'gone.png' isn't one of this app's captures"},
        // The argument's shape is checked first.
        {R"({"wallpaper.set": {"screen": "all"}})", "wallpaper.set takes a picture"},
        {R"({"wallpaper.set": {"image": "$args.sea", "fit": "tile"}})", "wallpaper.set fit is one of "},
    };
    for (const auto& each : refused) {
        try {
            run(each.step);
            ADD_FAILURE() << each.step << " ran";
        } catch (const ActionFailure& failure) {
            // Only the start of the message is compared, so the rest of its wording can change
            // without touching this table.
            EXPECT_TRUE(failure.message.startsWith(QString::fromUtf8(each.starts))) << failure.message.toStdString();
        }
    }
    // The one entry is the sea.png step; none of the five refused steps added another.
    EXPECT_EQ(system->applied.size(), 1u);

    // Without the permission nothing of the value is read: not even a picture it may not see.
    host.grants = GrantSubject(QStringLiteral("notes"), {}, {}, std::nullopt, std::nullopt);
    // The expected denial is taken from the grant check itself. Both steps below must give that
    // same message although one names an unreadable file and the other has a malformed fit, which
    // shows that the permission is checked before path and shape.
    try {
        Grants::check(host.grants, Permission(Permission::Kind::WallpaperControl));
        ADD_FAILURE() << "allowed";
    } catch (const GrantDenied& denied) {
        for (const char* step : {R"({"wallpaper.set": "$args.secret"})", R"({"wallpaper.set": {"fit": 3}})"}) {
            try {
                run(step);
                ADD_FAILURE() << step << " ran";
            } catch (const GrantDenied& refused) {
                EXPECT_EQ(refused.message, denied.message) << step;
            }
        }
    }
    EXPECT_EQ(system->applied.size(), 1u);
}

} // namespace
} // namespace merrowby
