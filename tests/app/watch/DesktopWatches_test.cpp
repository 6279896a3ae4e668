#include "app/watch/CameraDevices.h"
#include "app/watch/DesktopWatches.h"
#include "app/watch/PulseEvents.h"
#include "app/watch/X11Desktop.h"
#include "core/async/BootClock.h"
#include "core/sources/Sources.h"
#include "tests/app/OwnDisplay.h"
#include "tests/app/TestGui.h"
#include "tests/core/sources/TestWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace merrowby {

namespace {

// The desktop-service tests run inside tests/scripts/watch-session.sh, which starts mocked
// services of their own (the ctest entry watch_desktop_session, which fails when they skip there);
// run anywhere else, they skip.
#define REQUIRE_SESSION()                                                                                              \
    do {                                                                                                               \
        if (!qEnvironmentVariableIsSet("MERROWBY_WATCH_TEST"))                                                         \
            GTEST_SKIP() << "needs the services of tests/scripts/watch-session.sh";                                    \
    } while (false)

constexpr double delay = 0.1;
constexpr double patience = 5; // seconds a notice may take to arrive

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

// Calls a mocked service's method and fails the test when it doesn't answer.
QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QList<QVariant>& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus().call(message, QDBus::Block, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
}

const QString mock = QStringLiteral("org.freedesktop.DBus.Mock");

void runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(10000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << process.readAllStandardError().toStdString();
}

// Counts the deliveries of every watched kind on a watcher of its own.
struct SystemFixture {
    SystemFixture()
    {
        TestLoop::ensureApp();
        watch.setObserver(std::make_shared<DesktopSystemObserver>(bus(), bus()));
        for (const QString kind : {"audio", "network", "power", "wifi", "bluetooth", "media"})
            subscriptions.push_back(watch.subscribe(kind, [this, kind] { ++heard[kind]; }));
    }
    // Waits for `kind`, then lets the other deliveries of the same cause come in.
    bool await(const QString& kind)
    {
        const bool arrived = TestWatch::spinUntil([&] { return heard.value(kind) > 0; }, patience);
        TestWatch::spin(delay * 4);
        return arrived;
    }
    SystemWatch watch{delay};
    std::vector<Subscription> subscriptions;
    QHash<QString, int> heard;
};

TEST(DesktopSystemWatchTest, EachKindHearsItsOwnService)
{
    REQUIRE_SESSION();
    SystemFixture f;
    for (const QString kind : {"audio", "network", "power", "wifi", "bluetooth", "media"}) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_TRUE(f.watch.isStarted(kind));
    }
    TestWatch::spin(0.5); // the sound server's hello on connecting
    f.heard.clear();

    struct Case {
        const char* kind;
        std::function<void()> cause;
        QStringList alsoHeard;
    };
    const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
    const QString upower = QStringLiteral("org.freedesktop.UPower");
    const QString bluez = QStringLiteral("org.bluez");
    const std::vector<Case> cases{
        {"audio",
         [] {
             runTool("pactl", {"set-sink-volume", "speakers", "40%"});
         },
         {}},
        {"audio",
         [] {
             runTool("pactl", {"set-sink-mute", "speakers", "1"});
         },
         {}},
        {"network", [&] { call(nm, "/org/freedesktop", mock, "SetGlobalConnectionState", {70u}); }, {}},
        {"wifi",
         [&] {
             call(nm, "/org/freedesktop", mock, "SetProperty",
                  {QVariant::fromValue(QDBusObjectPath("/org/freedesktop/NetworkManager")), nm,
                   QStringLiteral("WirelessEnabled"), QVariant::fromValue(QDBusVariant(false))});
         },
         {"network"}},
        {"power",
         [&] {
             call(upower, "/org/freedesktop/UPower", mock, "AddAC", {"mock_AC", "Mock AC"});
         },
         {}},
        {"power",
         [&] {
             call("net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties", "Set",
                  {"net.hadess.PowerProfiles", "ActiveProfile", QVariant::fromValue(QDBusVariant("power-saver"))});
         },
         {}},
        {"bluetooth",
         [&] {
             call(bluez, "/", "org.bluez.Mock", "AddAdapter", {"hci0", "merrowby"});
             call(bluez, "/", "org.bluez.Mock", "AddDevice", {"hci0", "11:22:33:44:55:66", "Headset"});
             call(bluez, "/", "org.bluez.Mock", "ConnectDevice", {"hci0", "11:22:33:44:55:66"});
         },
         {}},
        {"media",
         [] {
             QDBusConnection player = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-player");
             EXPECT_TRUE(player.registerService("org.mpris.MediaPlayer2.merrowbytest"));
             QDBusMessage changed = QDBusMessage::createSignal("/org/mpris/MediaPlayer2",
                                                               "org.freedesktop.DBus.Properties", "PropertiesChanged");
             changed.setArguments({QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                   QVariantMap{{"PlaybackStatus", QStringLiteral("Playing")}}, QStringList{}});
             EXPECT_TRUE(player.send(changed));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        f.heard.clear();
        c.cause();
        EXPECT_TRUE(f.await(c.kind));
        // One burst, one call.
        EXPECT_EQ(f.heard.value(c.kind), 1);
        for (auto it = f.heard.begin(); it != f.heard.end(); ++it)
            if (it.key() != c.kind) {
                EXPECT_TRUE(c.alsoHeard.contains(it.key())) << it.key().toStdString();
            }
    }
}

TEST(DesktopSystemWatchTest, SignalsOfOtherShapesAreHeardWithoutHarm)
{
    REQUIRE_SESSION();
    SystemFixture f;
    TestWatch::spin(0.5);
    f.heard.clear();
    const QString bluez = QStringLiteral("org.bluez");
    call(bluez, "/", "org.bluez.Mock", "AddAdapter", {"hci1", "spare"});
    const QString adapter = QStringLiteral("/org/bluez/hci1");
    // A PropertiesChanged that carries a number where the interface's name belongs, then one
    // whose changes aren't a map: neither is a connection, so Bluetooth hears nothing.
    call(bluez, adapter, mock, "EmitSignal",
         {"org.freedesktop.DBus.Properties", "PropertiesChanged", "u", QVariantList{7u}});
    call(bluez, adapter, mock, "EmitSignal",
         {"org.freedesktop.DBus.Properties", "PropertiesChanged", "sas",
          QVariantList{QStringLiteral("org.bluez.Device1"), QStringList{"Connected"}}});
    TestWatch::spin(delay * 5);
    EXPECT_EQ(f.heard.value("bluetooth"), 0);
    // A program that isn't a media player coming onto the bus is no media change.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "not-a-player");
    EXPECT_TRUE(other.registerService("org.example.NotAPlayer"));
    TestWatch::spin(delay * 5);
    EXPECT_EQ(f.heard.value("media"), 0);
    // The adapter's power is heard as its standard signal says it.
    call(bluez, adapter, "org.freedesktop.DBus.Properties", "Set",
         {"org.bluez.Adapter1", "Powered", QVariant::fromValue(QDBusVariant(false))});
    EXPECT_TRUE(f.await("bluetooth"));
}

struct ActivityFixture {
    ActivityFixture()
    {
        TestLoop::ensureApp();
        watch.setObserver(std::make_shared<DesktopActivityObserver>(bus(), bus()));
    }
    Activity::Snapshot read(const QStringList& items) { return TestLoop::run(watch.snapshot(items)); }
    ActivityWatch watch{delay};
};

TEST(DesktopActivityWatchTest, LockAndSleepComeFromLogind)
{
    REQUIRE_SESSION();
    ActivityFixture f;
    int locked = 0, sleep = 0;
    const Subscription lockedWatch = f.watch.subscribe({"locked"}, [&] { ++locked; });
    const Subscription sleepWatch = f.watch.subscribe({"woke", "slept"}, [&] { ++sleep; });
    const QString login = QStringLiteral("org.freedesktop.login1");
    const QString session = QStringLiteral("/org/freedesktop/login1/session/auto");
    EXPECT_EQ(f.read({"locked"}).locked, false);

    call(login, session, "org.freedesktop.login1.Session", "SetLockedHint", {true});
    EXPECT_TRUE(TestWatch::spinUntil([&] { return locked > 0; }, patience));
    EXPECT_EQ(f.read({"locked"}).locked, true);
    // A lock value of another type is unknown, never a crash.
    call(login, session, mock, "UpdateProperties",
         {"org.freedesktop.login1.Session", QVariantMap{{"LockedHint", QStringLiteral("yes")}}});
    EXPECT_EQ(f.read({"locked"}).locked, std::nullopt);
    call(login, session, "org.freedesktop.login1.Session", "SetLockedHint", {false});

    // Nothing known of sleep before this program saw one.
    Activity::Snapshot before = f.read({"woke", "slept"});
    EXPECT_EQ(before.woke, std::nullopt);
    const double start = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const QString manager = QStringLiteral("/org/freedesktop/login1");
    call(login, manager, mock, "EmitSignal",
         {"org.freedesktop.login1.Manager", "PrepareForSleep", "b", QVariantList{true}});
    call(login, manager, mock, "EmitSignal",
         {"org.freedesktop.login1.Manager", "PrepareForSleep", "b", QVariantList{false}});
    EXPECT_TRUE(TestWatch::spinUntil([&] { return sleep >= 2; }, patience));
    TestWatch::spin(delay * 3);
    EXPECT_EQ(sleep, 2); // once for "woke", once for "slept"
    const Activity::Snapshot after = f.read({"woke", "slept"});
    ASSERT_TRUE(after.woke && after.slept);
    EXPECT_GE(*after.slept, start - 1);
    EXPECT_GE(*after.woke, *after.slept);
}

// What the source loop does with an activity source: it subscribes the items the source asks
// for, and each notice runs the source again through the watcher's reader.
TEST(DesktopActivityWatchTest, AnActivitySourceReadsTheChangeItWasToldOf)
{
    REQUIRE_SESSION();
    ActivityFixture f;
    const JSONValue source = JSONValue::parse(QByteArray(R"({"activity": ["locked", "bogus"]})")).value_or(JSONValue());
    const QStringList asked = Activity::asked(source["activity"]);
    EXPECT_EQ(asked, QStringList{"locked"});
    int notices = 0;
    const Subscription away = f.watch.subscribe(asked, [&] { ++notices; });
    Scope scope(JSONObject{}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    Sources::Inputs inputs(scope, GrantSubject("watcher", {"activity"}, {"activity"}, std::nullopt,
                                               Origin::source(QStringLiteral("away"))));
    inputs.activity = f.watch.reader();
    auto run = [&] { return TestLoop::run(Sources::run(source, inputs)).value.encoded(false); };
    EXPECT_EQ(run(), QByteArray(R"({"locked":false})"));

    call("org.freedesktop.login1", "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
         "SetLockedHint", {true});
    EXPECT_TRUE(TestWatch::spinUntil([&] { return notices > 0; }, patience));
    EXPECT_EQ(run(), QByteArray(R"({"locked":true})"));
    call("org.freedesktop.login1", "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
         "SetLockedHint", {false});
}

TEST(DesktopActivityWatchTest, TheMicrophoneIsInUseWhileAStreamRecordsFromIt)
{
    REQUIRE_SESSION();
    ActivityFixture f;
    int mic = 0;
    const Subscription micWatch = f.watch.subscribe({"mic"}, [&] { ++mic; });
    TestWatch::spin(0.5);
    EXPECT_EQ(f.read({"mic"}).mic, false);

    // Recording what the speakers play is no microphone.
    QProcess monitor;
    monitor.start("parec", {"-d", "speakers.monitor", "--raw"});
    ASSERT_TRUE(monitor.waitForStarted());
    mic = 0;
    EXPECT_TRUE(TestWatch::spinUntil([&] { return mic > 0; }, patience));
    EXPECT_EQ(f.read({"mic"}).mic, false);

    QProcess recorder;
    recorder.start("parec", {"-d", "microphone", "--raw"});
    ASSERT_TRUE(recorder.waitForStarted());
    mic = 0;
    EXPECT_TRUE(TestWatch::spinUntil([&] { return mic > 0; }, patience));
    EXPECT_EQ(f.read({"mic"}).mic, true);

    recorder.kill();
    recorder.waitForFinished();
    monitor.kill();
    monitor.waitForFinished();
    mic = 0;
    EXPECT_TRUE(TestWatch::spinUntil([&] { return mic > 0; }, patience));
    EXPECT_EQ(f.read({"mic"}).mic, false);
}

TEST(DesktopActivityWatchTest, TheFrontAppAndTheRunningAppsComeFromX11)
{
    REQUIRE_SESSION();
    ActivityFixture f;
    int front = 0, running = 0;
    const Subscription frontWatch = f.watch.subscribe({"front_app"}, [&] { ++front; });
    const Subscription runningWatch = f.watch.subscribe({"running", "idle", "display_asleep"}, [&] { ++running; });

    QProcess window;
    window.start("xmessage", {"-name", "merrowby-note", "-center", "hello"});
    ASSERT_TRUE(window.waitForStarted());
    EXPECT_TRUE(TestWatch::spinUntil([&] { return front > 0 && running > 0; }, patience));
    // openbox gives the new window the focus.
    runTool("xdotool", {"search", "--sync", "--classname", "merrowby-note", "windowactivate", "--sync"});
    TestWatch::spin(delay * 3);
    const Activity::Snapshot s = f.read({"front_app", "running", "idle", "display_asleep"});
    EXPECT_EQ(s.frontApp, (Activity::App{"Xmessage", "merrowby-note"}));
    ASSERT_TRUE(s.running);
    EXPECT_NE(std::find(s.running->begin(), s.running->end(), Activity::App{"Xmessage", "merrowby-note"}),
              s.running->end());
    ASSERT_TRUE(s.idle);
    EXPECT_GE(*s.idle, 0);
    // Xvfb has no DPMS: whether its display sleeps is unknown.
    EXPECT_EQ(s.displayAsleep, std::nullopt);

    // The window closes: the list changes and no longer holds it; the front app is still the
    // last one seen.
    running = 0;
    window.kill();
    window.waitForFinished();
    EXPECT_TRUE(TestWatch::spinUntil([&] { return running > 0; }, patience));
    const Activity::Snapshot later = f.read({"running", "front_app"});
    ASSERT_TRUE(later.running);
    EXPECT_EQ(std::find(later.running->begin(), later.running->end(), Activity::App{"Xmessage", "merrowby-note"}),
              later.running->end());
    EXPECT_EQ(later.frontApp, (Activity::App{"Xmessage", "merrowby-note"}));
}

// The process that owns a bus name, for pausing a service.
qint64 ownerPid(const QString& name)
{
    const QDBusMessage reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", {name});
    return reply.arguments().isEmpty() ? 0 : reply.arguments()[0].toLongLong();
}

qint64 pulsePid()
{
    QFile file(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/pid");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

TEST(DesktopActivityWatchTest, AServiceThatDoesntAnswerLeavesItsReadingUnknownWithoutHoldingTheLoop)
{
    REQUIRE_SESSION();
    ActivityFixture f;
    const Subscription micWatch = f.watch.subscribe({"mic"}, [] {});
    TestWatch::spin(0.3);
    const qint64 login = ownerPid("org.freedesktop.login1");
    const qint64 sound = pulsePid();
    ASSERT_GT(login, 0);
    ASSERT_GT(sound, 0);
    ::kill(pid_t(login), SIGSTOP);
    ::kill(pid_t(sound), SIGSTOP);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    const double start = BootClock::now();
    const Activity::Snapshot s = f.read({"locked", "mic"});
    const double took = BootClock::now() - start;
    ::kill(pid_t(login), SIGCONT);
    ::kill(pid_t(sound), SIGCONT);
    EXPECT_EQ(s.locked, std::nullopt);
    EXPECT_EQ(s.mic, std::nullopt);
    // Each waited its own time-out, and the event loop ran all along.
    EXPECT_GE(took, DesktopActivityObserver::callTimeout - 0.1);
    // And they ended: services held still don't hold the reading.
    EXPECT_LT(took, 30);
    // A reading that held the loop would let one late tick through at most.
    EXPECT_GE(ticks, 2);
    // Back again, they answer.
    const Activity::Snapshot again = f.read({"locked", "mic"});
    EXPECT_EQ(again.locked, false);
    EXPECT_EQ(again.mic, false);
}

TEST(DesktopWatchesTest, AbsentServicesGiveDefinedAnswers)
{
    // As the program runs without a display, with no screens to watch.
    if (TestGui::elsewhereWithoutDisplay())
        return;
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "absent");
    ASSERT_FALSE(none.isConnected());
    SystemWatch watch(delay);
    watch.setObserver(std::make_shared<DesktopSystemObserver>(none, none));
    std::vector<Subscription> subscriptions;
    for (const QString kind : {"network", "power", "wifi", "bluetooth", "media"}) {
        SCOPED_TRACE(kind.toStdString());
        subscriptions.push_back(watch.subscribe(kind, [] {}));
        EXPECT_FALSE(watch.isStarted(kind));
    }
    // Screens are a Gui application's; a program without one has none to watch.
    const Subscription displays = watch.subscribe("displays", [] {});
    EXPECT_FALSE(watch.isStarted("displays"));
    ActivityWatch activity(delay);
    activity.setObserver(std::make_shared<DesktopActivityObserver>(none, none));
    const Activity::Snapshot s = TestLoop::run(activity.snapshot({"locked", "woke", "slept", "camera"}));
    // The cameras need no service: they are read from the processes, whatever the bus.
    EXPECT_TRUE(s.camera.has_value());
    EXPECT_EQ(s.locked, std::nullopt);
    EXPECT_EQ(s.woke, std::nullopt);
    EXPECT_EQ(s.slept, std::nullopt);
    // Without an X11 desktop (no display, or a Wayland session) the front app, idle time and
    // display sleep are unknown, and the source shows their defaults.
    if (!X11Desktop::shared()) {
        const QStringList items{"front_app", "idle", "display_asleep"};
        const Activity::Snapshot x = TestLoop::run(activity.snapshot(items));
        EXPECT_EQ(x, Activity::Snapshot{});
        EXPECT_EQ(Activity::value(x, items).encoded(false),
                  QByteArray(R"({"display_asleep":false,"front_app":null,"idle":0})"));
    }
}

const char displaysMarker[] = "MERROWBY_DISPLAYS_X11";

// Starts a display of its own and watches its screen from a fresh process: a Gui application,
// which the other tests' process can't have, is what has screens.
TEST(DesktopDisplaysX11, ScreenChangesAreDisplayNotices)
{
    OwnDisplay::runChild(displaysMarker, QStringLiteral("DesktopDisplaysX11Child.*"), QStringLiteral("xprop"),
                         QStringLiteral("800x600x24"), 60000);
}

TEST(DesktopDisplaysX11Child, Watches)
{
    if (!OwnDisplay::isChild(displaysMarker))
        GTEST_SKIP() << "runs inside the display the test above starts";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 800, 600));

    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus");
    SystemWatch watch(delay);
    watch.setObserver(std::make_shared<DesktopSystemObserver>(none, none));
    int heard = 0;
    Subscription displays = watch.subscribe("displays", [&] { ++heard; });
    EXPECT_TRUE(watch.isStarted("displays"));

    // A panel takes the top of the screen, as a desktop announces it: the part windows may use
    // shrinks, and the subscriber hears of it once.
    runTool("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0,40,800,560"});
    EXPECT_TRUE(TestWatch::spinUntil([&] { return heard > 0; }, patience));
    TestWatch::spin(delay * 3);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(screen->availableGeometry(), QRect(0, 40, 800, 560));

    // The last subscriber leaves: the screen is still watched, and its notices reach nobody.
    displays.reset();
    heard = 0;
    runTool("xprop", {"-root", "-remove", "_NET_WORKAREA"});
    EXPECT_TRUE(TestWatch::spinUntil([&] { return watch.isPending("displays"); }, patience));
    TestWatch::spin(delay * 3);
    EXPECT_EQ(screen->availableGeometry(), screen->geometry());
    EXPECT_EQ(heard, 0);
}

TEST(DesktopWatchesTest, AWaylandSessionIsToldApart)
{
    const QByteArray type = qgetenv("XDG_SESSION_TYPE");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const struct {
        const char* type;
        const char* display;
        bool answer;
    } cases[] = {
        {"wayland", "", true},       {"wayland", "wayland-0", true},
        {"x11", "wayland-0", false}, {"", "wayland-0", true},
        {"x11", "", false},          {"tty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.display);
        qputenv("XDG_SESSION_TYPE", c.type);
        qputenv("WAYLAND_DISPLAY", c.display);
        EXPECT_EQ(X11Desktop::waylandSession(), c.answer);
    }
    qputenv("XDG_SESSION_TYPE", type);
    qputenv("WAYLAND_DISPLAY", wayland);
}

TEST(DesktopWatchesTest, ACameraIsInUseWhileAProcessHoldsAVideoDevice)
{
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    auto process = [&](const char* pid, const char* fd, const QString& target) {
        QDir(proc.path()).mkpath(QString("%1/fd").arg(pid));
        ASSERT_TRUE(QFile::link(target, proc.filePath(QString("%1/fd/%2").arg(pid, fd))));
    };
    process("12", "0", "/dev/null");
    process("12", "1", "/dev/pts/3");
    QDir(proc.path()).mkpath("self/fd"); // not a process number
    QFile::link("/dev/video0", proc.filePath("self/fd/4"));
    EXPECT_FALSE(CameraDevices::inUse(proc.path()));
    process("340", "7", "/dev/video2");
    EXPECT_TRUE(CameraDevices::inUse(proc.path()));
}

} // namespace
} // namespace merrowby
