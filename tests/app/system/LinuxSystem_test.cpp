#include "app/system/LinuxSystem.h"

#include "core/async/ActionErrors.h"
#include "core/system/SystemSteps.h"
#include "tests/core/async/TestLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

// The message of whatever the task throws, or "" when it finishes.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        TestLoop::wait(std::move(task));
    } catch (const Error& error) {
        return error.message;
    }
    return QString();
}

struct LinuxSystemTest : ::testing::Test {
    QTemporaryDir dir;

    // Tasks start at once: a process run needs the application before its task is made.
    void SetUp() override { TestLoop::ensureApp(); }

    // A tool that writes its arguments, one a line, to <name>.args and then runs `body`.
    QString tool(const QString& name, const QByteArray& body)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QStringList argsOf(const QString& path)
    {
        QFile file(path + QStringLiteral(".args"));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("(not run)")};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

TEST_F(LinuxSystemTest, WordsAndStepsAreComparedExactly)
{
    LinuxSystem system;
    EXPECT_EQ(failureOf(system.read("Audio")), "'Audio' isn't a system source (audio, network, power, wifi, bluetooth, "
                                               "usage, displays, windows, device, media)");
    EXPECT_EQ(failureOf(system.apply("media.stop", JSONValue())), "Unknown system step 'media.stop'");
    // Words and steps a desktop has no operation for.
    system.setReading("audio", nullptr);
    system.setOperation("media.seek", nullptr);
    EXPECT_EQ(failureOf(system.read("audio")), "'audio' isn't available here");
    EXPECT_EQ(failureOf(system.apply("media.seek", 30)), "'media.seek' isn't available here");

    // A filled reading and operation are reached, and their failures pass through word for word.
    system.setReading("power", []() -> QCoro::Task<JSONValue> { co_return JSONValue{{"status", "battery"}}; });
    system.setOperation("wifi.power", [](JSONValue) -> QCoro::Task<SystemControls::Change> {
        throw ActionFailure(QStringLiteral("This Mac has no Wi-Fi"));
        co_return SystemControls::Change{};
    });
    EXPECT_EQ(TestLoop::wait(system.read("power")), (JSONValue{{"status", "battery"}}));
    EXPECT_EQ(failureOf(system.apply("wifi.power", "on")), "This Mac has no Wi-Fi");
}

TEST_F(LinuxSystemTest, DisplaySleepRunsItsToolAndIgnoresTheValue)
{
    LinuxSystem::Tools tools;
    tools.xset = tool("xset", "exit 0");
    LinuxSystem system(tools);
    for (const JSONValue& value : {JSONValue(), JSONValue("now"), JSONValue{{"x", 1}}}) {
        const SystemControls::Change change = TestLoop::wait(system.apply("display.sleep", value));
        EXPECT_EQ(change, (SystemControls::Change{"display.sleep", "on", "asleep"}));
    }
    EXPECT_EQ(argsOf(tools.xset), (QStringList{"dpms", "force", "off"}));

    // A failing tool reports itself by name with its error tail.
    tools.xset = tool("xset", "echo 'unable to open display' >&2; exit 1");
    EXPECT_EQ(failureOf(LinuxSystem(tools).apply("display.sleep", JSONValue())),
              "xset exited with status 1: unable to open display");

    const ProcessRequest request = LinuxSystem::displaySleepRequest(tools, {{"DISPLAY", ":5"}});
    EXPECT_EQ(request.env, (QMap<QString, QString>{{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}, {"DISPLAY", ":5"}}));
    EXPECT_EQ(request.cwd, std::nullopt);
    EXPECT_EQ(request.timeout, 10);
}

// A stand-in for nmcli: the device listing, the radio state and the saved connections it answers,
// and what bringing a connection up does.
QByteArray nmcli(const char* devices, const char* radio, const char* join,
                 const char* saved = R"(u-1:802-11-wireless:x\n)")
{
    return QByteArray("case \"$*\" in\n") + "  *\"device status\") printf '" + devices + "' ;;\n"
           + "  *\"WIFI radio\") echo " + radio + " ;;\n" + "  *\"connection show\") printf '" + saved + "' ;;\n"
           + "  --wait*) " + join + " ;;\nesac";
}

TEST_F(LinuxSystemTest, JoiningBringsUpASavedConnectionOnly)
{
    LinuxSystem::Tools tools;
    // The saved Wi-Fi connection of that name is brought up by its id; a VPN or a wired link with
    // the same name is passed over.
    tools.nmcli = tool("nmcli", nmcli(R"(ethernet:connected:Wired 1\nwifi:connected:Caf\\:e\n)", "enabled",
                                      "echo 'Connection successfully activated'",
                                      R"(u-vpn:vpn:-a; rm -rf ~\nu-wifi:802-11-wireless:-a; rm -rf ~\n)"));
    const SystemControls::Change change = TestLoop::wait(LinuxSystem(tools).apply("wifi.join", "-a; rm -rf ~"));
    EXPECT_EQ(change, (SystemControls::Change{"wifi.join", "Caf:e", "-a; rm -rf ~"}));
    EXPECT_EQ(argsOf(tools.nmcli), (QStringList{"--wait", "28", "connection", "up", "uuid", "u-wifi"}));
    EXPECT_FALSE(change.canUndo());
    // A number names the network of that name; not connected before gives null.
    tools.nmcli = tool("nmcli", nmcli(R"(wifi:disconnected:\n)", "enabled", "true", R"(u-5:802-11-wireless:5\n)"));
    EXPECT_EQ(TestLoop::wait(LinuxSystem(tools).apply("wifi.join", 5)), (SystemControls::Change{"wifi.join", {}, "5"}));

    struct Case {
        const char* devices;
        const char* radio;
        const char* join;
        JSONValue value;
        QString failure;
        const char* saved = R"(u-1:802-11-wireless:x\n)";
    };
    const Case cases[] = {
        {R"(wifi:connected:Home\n)", "enabled", R"(echo "Error: unknown connection 'u-1'." >&2; exit 10)", "x",
         "Couldn't join \"x\": Error: unknown connection 'u-1'.. Join it once in Settings › Wi-Fi so this computer "
         "knows its password"},
        {R"(wifi:connected:Home\n)", "enabled", "exit 0", "x",
         "Couldn't join \"x\": no saved Wi-Fi connection has that name. Join it once in Settings › Wi-Fi so this "
         "computer knows its password",
         R"(u-2:vpn:x\nu-3:802-3-ethernet:x\nu-4:802-11-wireless:X\n)"},
        {R"(wifi:connected:Home\n)", "enabled", "echo 'Error: timeout expired.' >&2; exit 3", "x",
         "nmcli exited with status 3: Error: timeout expired."},
        {R"(wifi:unavailable:\n)", "disabled", "exit 0", "x", "Wi-Fi is off. Turn it on first (wifi.power)"},
        {R"(ethernet:connected:Wired\n)", "enabled", "exit 0", "x", "This computer has no Wi-Fi"},
        {R"(wifi:connected:Home\n)", "enabled", "exit 0", "  ", "wifi.join takes a network name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        tools.nmcli = tool("nmcli", nmcli(c.devices, c.radio, c.join, c.saved));
        EXPECT_EQ(failureOf(LinuxSystem(tools).apply("wifi.join", c.value)), c.failure);
    }
    // Refused before the join runs: nothing was brought up.
    EXPECT_EQ(argsOf(tools.nmcli).mid(0, 3), (QStringList{"-t", "-f", "TYPE,STATE,CONNECTION"}));

    // A tool that isn't there fails with the runner's sentence.
    tools.nmcli = dir.filePath("missing/nmcli");
    EXPECT_FALSE(failureOf(LinuxSystem(tools).apply("wifi.join", "x")).isEmpty());
}

TEST_F(LinuxSystemTest, AStepThroughTheBackendIsLoggedAndKeptForUndo)
{
    auto system = std::make_shared<LinuxSystem>();
    double level = 40;
    system->setOperation("audio.volume.set", [&](JSONValue value) -> QCoro::Task<SystemControls::Change> {
        const double before = level;
        const JSONValue to = value.isObject() ? value["to"] : value;
        level = *SystemControls::volume(to, level);
        co_return SystemControls::Change{"audio.volume.set", before, level, QStringLiteral("sink-1")};
    });
    std::optional<SystemControls::Change> last;
    system->onChanged([&](const SystemControls::Change& change) {
        if (change.canUndo())
            last = change;
    });
    const GrantSubject app("demo", {"audio.control"}, {"audio.control"}, std::nullopt, std::nullopt);
    EXPECT_EQ(TestLoop::wait(SystemControls::runStep("audio.volume.set", 75, app, system)),
              (JSONValue{{"before", 40}, {"after", 75}}));
    ASSERT_TRUE(last);
    TestLoop::wait(SystemControls::undo(*last, app, system));
    EXPECT_EQ(level, 40);
}

} // namespace
} // namespace merrowby
