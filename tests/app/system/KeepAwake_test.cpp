// Keep-awake holds against python3-dbusmock's logind on a bus of the test's own: each hold is an
// inhibitor lock logind lists while the test's process keeps its descriptor open. A hold that
// keeps the display on too is also an inhibition of a desktop's screen saver of the test's own
// (tests/scripts/screensaver_inhibit.py), else the screen saver of an X server of the test's own
// (Xvfb) suspended.

#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/system/KeepAwake.h"
#include "core/async/ActionErrors.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/grants/HeldKeyring.h"

#include <QDBusArgument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace merrowby {

namespace {

// One inhibitor as logind lists it.
struct Inhibitor {
    QString what, who, why, mode;
    friend bool operator==(const Inhibitor&, const Inhibitor&) = default;
};

} // namespace

void PrintTo(const AwakeSession& session, std::ostream* out)
{
    *out << qPrintable(session.app + " '" + session.name + "' " + (session.display ? "display " : "")
                       + (session.until ? QString::number(*session.until, 'f', 0) : QString("open")));
}

namespace {

void PrintTo(const Inhibitor& inhibitor, std::ostream* out)
{
    *out << qPrintable(inhibitor.what + " " + inhibitor.who + " '" + inhibitor.why + "' " + inhibitor.mode);
}

// The locks logind lists now.
std::vector<Inhibitor> listed(const QDBusConnection& connection)
{
    const QDBusMessage answer =
        connection.call(QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "ListInhibitors"),
                        QDBus::Block, 5000);
    std::vector<Inhibitor> out;
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return out;
    const auto list = qvariant_cast<QDBusArgument>(answer.arguments().constFirst());
    list.beginArray();
    while (!list.atEnd()) {
        Inhibitor inhibitor;
        uint user = 0, process = 0;
        list.beginStructure();
        list >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> user >> process;
        list.endStructure();
        out.push_back(inhibitor);
    }
    list.endArray();
    return out;
}

// A desktop's screen saver of the test's own on the bus at `address`, and the inhibitions it
// keeps, as "application|reason".
struct FakeScreenSaver {
    QProcess process;
    bool start(const QString& address)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start("/usr/bin/python3", {MERROWBY_SOURCE_DIR "/tests/scripts/screensaver_inhibit.py"});
        QByteArray said;
        while (!said.contains("ready\n") && process.waitForReadyRead(10000))
            said += process.readAllStandardOutput();
        return said.contains("ready\n");
    }
    ~FakeScreenSaver()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    static QStringList inhibitors(const QDBusConnection& connection)
    {
        const QDBusMessage answer = connection.call(
            QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                           "org.merrowby.TestScreenSaver", "ListInhibitors"),
            QDBus::Block, 5000);
        QStringList out;
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
            return {"no answer"};
        const auto list = qvariant_cast<QDBusArgument>(answer.arguments().constFirst());
        list.beginArray();
        while (!list.atEnd()) {
            QString application, reason;
            list.beginStructure();
            list >> application >> reason;
            list.endStructure();
            out << application + u'|' + reason;
        }
        list.endArray();
        return out;
    }
};

// An X server of the test's own (Xvfb has the screen saver extension), its saver coming on after
// one second without input, and a connection of the test's that reads it.
struct OwnX {
    QProcess xvfb;
    QString display;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    bool start()
    {
        xvfb.start("/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
        if (!xvfb.waitForStarted(10000))
            return false;
        QString said;
        while (!said.endsWith('\n') && xvfb.waitForReadyRead(10000))
            said += QString::fromUtf8(xvfb.readAllStandardOutput());
        if (said.trimmed().isEmpty())
            return false;
        display = u':' + said.trimmed();
        connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_set_screen_saver(connection, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
        sync();
        return true;
    }
    void sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
    ~OwnX()
    {
        if (connection)
            xcb_disconnect(connection);
        xvfb.kill();
        xvfb.waitForFinished(5000);
    }
    std::optional<std::pair<uint8_t, uint32_t>> saver() const
    {
        xcb_screensaver_query_info_reply_t* info =
            xcb_screensaver_query_info_reply(connection, xcb_screensaver_query_info(connection, root), nullptr);
        if (!info)
            return std::nullopt;
        const std::pair<uint8_t, uint32_t> read{info->state, info->ms_since_user_input};
        std::free(info);
        return read;
    }
    // Whether the server's saver is held off: once the server has counted well past its one
    // second without input, a saver that isn't suspended has come on (the server turns it on
    // before it answers a later request).
    bool suspended()
    {
        xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
        sync();
        std::optional<std::pair<uint8_t, uint32_t>> read;
        TestLoop::spinUntil(
            [&] {
                read = saver();
                return !read || read->second >= 2500;
            },
            30000);
        return read && read->second >= 2500 && read->first == XCB_SCREENSAVER_STATE_OFF;
    }
};

// Whether Xvfb is there; CI must have it.
bool hasXvfb()
{
    return QFile::exists("/usr/bin/Xvfb");
}

// A bus connection that reaches nothing: a desktop without that bus.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no bus"));
}

class KeepAwakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
        ASSERT_TRUE(logind.start(connection, "org.freedesktop.login1", "logind")) << "the mocked logind didn't start";
    }
    void TearDown() override
    {
        keeper.reset();
        logind.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    std::vector<Inhibitor> inhibitors() const { return listed(connection); }
    // Waits for logind to list `count` locks: it lets a lock go once it sees the descriptor close.
    bool listsLocks(size_t count) const
    {
        return TestLoop::spinUntil([&] { return inhibitors().size() == count; }, 5000);
    }
    void hold(const QString& app, const QString& name, AwakeRequest request)
    {
        TestLoop::wait(keeper->hold(app, name, request), 10000);
    }
    QString failure(const QString& app, AwakeRequest request)
    {
        try {
            hold(app, app, request);
        } catch (const ActionFailure& failure) {
            return failure.message;
        }
        return "held";
    }

    QTemporaryDir dir;
    StoreFiles store{dir.path(), Integrity::memory()};
    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("awake-test-%1").arg(++count));
    MockService logind{bus.address};
    std::unique_ptr<KeepAwake> keeper = std::make_unique<KeepAwake>(connection, noBus(), QString());
    static inline int count = 0;
};

} // namespace

TEST_F(KeepAwakeTest, AHoldIsALockUntilItIsReplacedOrStopped)
{
    EXPECT_TRUE(keeper->adopt(store).empty());
    const double before = double(QDateTime::currentSecsSinceEpoch());
    hold("tea", "Tea timer", AwakeRequest{true, 60});
    EXPECT_EQ(inhibitors(), (std::vector<Inhibitor>{{"idle:sleep", "Merrowby", "Merrowby: Tea timer", "block"}}));
    const std::vector<AwakeSession> saved = store.awakeSessions();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Tea timer");
    EXPECT_TRUE(saved[0].display);
    ASSERT_TRUE(saved[0].until);
    EXPECT_NEAR(*saved[0].until, before + 3600, 5);

    // Again without minutes: one lock, of the new kind, and one open-ended session.
    hold("tea", "Tea timer", AwakeRequest{false, std::nullopt});
    ASSERT_TRUE(listsLocks(1));
    EXPECT_EQ(inhibitors().front().what, "sleep");
    EXPECT_EQ(store.awakeSessions(), (std::vector<AwakeSession>{{"tea", "Tea timer", false, std::nullopt}}));

    // Two apps hold each their own; stopping one leaves the other.
    TestLoop::wait(keeper->service("notes", "Notes")->keep(AwakeRequest{}), 10000);
    ASSERT_TRUE(listsLocks(2));
    TestLoop::wait(keeper->service("tea", "Tea timer")->keep(std::nullopt), 10000);
    ASSERT_TRUE(listsLocks(1));
    EXPECT_EQ(inhibitors().front().why, "Merrowby: Notes");
    EXPECT_FALSE(keeper->holds("tea"));
    EXPECT_EQ(store.awakeSessions().size(), 1u);
    keeper->forget("notes");
    EXPECT_TRUE(listsLocks(0));
    EXPECT_FALSE(QFile::exists(dir.filePath("awake.json")));
    // Forgetting what isn't held does nothing.
    keeper->forget("notes");
}

TEST_F(KeepAwakeTest, AHoldEndsByItselfWhenItsMinutesAreUp)
{
    keeper->adopt(store);
    hold("tea", "Tea", AwakeRequest{false, 0.01});
    hold("notes", "Notes", AwakeRequest{});
    ASSERT_EQ(inhibitors().size(), 2u);
    ASSERT_TRUE(listsLocks(1));
    EXPECT_FALSE(keeper->holds("tea"));
    EXPECT_EQ(store.awakeSessions(), (std::vector<AwakeSession>{{"notes", "Notes", false, std::nullopt}}));

    // A hold replaced before its end isn't ended by the old one's timer.
    hold("tea", "Tea", AwakeRequest{false, 0.01});
    hold("tea", "Tea", AwakeRequest{false, 10});
    TestLoop::spinUntil([] { return false; }, 1200);
    EXPECT_TRUE(keeper->holds("tea"));
    EXPECT_EQ(inhibitors().size(), 2u);
}

TEST_F(KeepAwakeTest, ARefusedHoldLeavesTheEarlierOneInForce)
{
    keeper->adopt(store);
    hold("tea", "Tea", AwakeRequest{});
    ASSERT_TRUE(keeper->holds("tea"));
    // Without logind a hold isn't available; the lock taken before stays, and so does its session.
    logind.stop();
    EXPECT_EQ(failure("tea", AwakeRequest{true, 5}), "Keeping the device awake isn't available here");
    EXPECT_TRUE(keeper->holds("tea"));
    EXPECT_EQ(store.awakeSessions(), (std::vector<AwakeSession>{{"tea", "Tea", false, std::nullopt}}));
}

TEST_F(KeepAwakeTest, AnAppForgottenWhileLogindAnswersKeepsNoLock)
{
    keeper->adopt(store);
    // logind's answer can't arrive before the event loop turns, so the app stops first.
    QCoro::Task<void> holding = keeper->hold("tea", "Tea", AwakeRequest{});
    keeper->forget("tea");
    TestLoop::wait(std::move(holding), 10000);
    EXPECT_FALSE(keeper->holds("tea"));
    EXPECT_TRUE(listsLocks(0));
    EXPECT_TRUE(store.awakeSessions().empty());
    // A later hold is no longer held back.
    hold("tea", "Tea", AwakeRequest{});
    EXPECT_TRUE(keeper->holds("tea"));
}

TEST_F(KeepAwakeTest, SavedSessionsAreTakenUpAgainForTheTimeLeft)
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // The file keeps them in the order of their ids.
    const std::vector<AwakeSession> saved{{"old", "Old", false, now - 1}, {"tea", "Tea", true, now + 600}};
    store.saveAwakeSessions(saved);
    EXPECT_EQ(keeper->adopt(store), saved);
    EXPECT_EQ(TestLoop::wait(keeper->resume(saved[0]), 10000), std::optional<bool>(false));
    EXPECT_EQ(TestLoop::wait(keeper->resume(saved[1]), 10000), std::optional<bool>(true));
    EXPECT_EQ(inhibitors(), (std::vector<Inhibitor>{{"idle:sleep", "Merrowby", "Merrowby: Tea", "block"}}));
    // Taking it up again keeps the saved end.
    EXPECT_EQ(store.awakeSessions(), saved);
    keeper->forget("old");
    EXPECT_EQ(store.awakeSessions(), (std::vector<AwakeSession>{saved[1]}));

    // Once the keeper is gone, its locks are let go and an app's service says it can't hold.
    std::shared_ptr<AwakeService> service = keeper->service("tea", "Tea");
    keeper.reset();
    EXPECT_TRUE(listsLocks(0));
    try {
        TestLoop::wait(service->keep(AwakeRequest{}), 10000);
        ADD_FAILURE() << "held";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "Keeping the device awake isn't available here");
    }
}

TEST_F(KeepAwakeTest, ASessionForgottenWhileItIsTakenUpKeepsNoLock)
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const std::vector<AwakeSession> saved{{"milk", "Milk", false, now + 600}, {"tea", "Tea", true, now + 600}};
    store.saveAwakeSessions(saved);
    keeper->adopt(store);
    // A logind that doesn't answer yet.
    logind.pause(true);
    QCoro::Task<std::optional<bool>> milk = keeper->resume(saved[0]);
    QCoro::Task<std::optional<bool>> tea = keeper->resume(saved[1]);
    EXPECT_FALSE(keeper->holds("tea"));
    // One forgotten meanwhile takes no lock once logind answers, and has nothing to tell; the
    // other holds.
    keeper->forget("milk");
    logind.pause(false);
    EXPECT_EQ(TestLoop::wait(std::move(tea), 30000), std::optional<bool>(true));
    EXPECT_EQ(TestLoop::wait(std::move(milk), 30000), std::nullopt);
    EXPECT_TRUE(listsLocks(1));
    EXPECT_EQ(inhibitors(), (std::vector<Inhibitor>{{"idle:sleep", "Merrowby", "Merrowby: Tea", "block"}}));
    EXPECT_FALSE(keeper->holds("milk"));
    EXPECT_EQ(store.awakeSessions(), (std::vector<AwakeSession>{saved[1]}));
}

// The desktop's ways to stay awake decide how a hold is kept, and whether it can be; each case is
// asked twice, and both answer alike.
TEST(KeepAwakeMeans, AHoldIsKeptByWhatTheDesktopHas)
{
    TestLoop::ensureApp();
    enum class Logind { Absent, Runs, Refuses };
    struct Case {
        const char* name;
        Logind logind;
        bool screenSaver;
        bool display;            // the request keeps the display on
        QString failure;         // empty: held
        QStringList locks;       // what logind lists, by their "what"
        QStringList inhibitions; // what the screen saver keeps
    };
    const QString unavailable = "Keeping the device awake isn't available here";
    const QStringList tea{"Merrowby|Merrowby: Tea"};
    static int count = 0;
    for (const Case& c : {
             Case{"nothing", Logind::Absent, false, false, unavailable, {}, {}},
             {"nothing, the display too", Logind::Absent, false, true, unavailable, {}, {}},
             {"a screen saver doesn't keep the machine", Logind::Absent, true, false, unavailable, {}, {}},
             {"a screen saver keeps the display", Logind::Absent, true, true, {}, {}, tea},
             {"logind keeps the machine", Logind::Runs, true, false, {}, {"sleep"}, {}},
             {"logind and the screen saver keep the display", Logind::Runs, true, true, {}, {"idle:sleep"}, tea},
             {"logind alone keeps the display", Logind::Runs, false, true, {}, {"idle:sleep"}, {}},
             {"a logind that refuses fails the hold",
              Logind::Refuses,
              true,
              true,
              "systemd-logind didn't keep the computer awake (error org.freedesktop.DBus.Error.AccessDenied)",
              {},
              {}},
         }) {
        SCOPED_TRACE(c.name);
        TestBus bus;
        QDBusConnection connection = bus.connect(QStringLiteral("awake-means-%1").arg(++count));
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
        MockService logind{bus.address};
        if (c.logind != Logind::Absent) {
            ASSERT_TRUE(logind.start(connection, "org.freedesktop.login1", "logind"));
        }
        if (c.logind == Logind::Refuses) {
            QDBusMessage refuse = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                                 "org.freedesktop.DBus.Mock", "AddMethod");
            refuse << "org.freedesktop.login1.Manager"
                   << "Inhibit"
                   << "ssss"
                   << "h"
                   << "raise dbus.exceptions.DBusException('not you', name='org.freedesktop.DBus.Error.AccessDenied')";
            ASSERT_EQ(connection.call(refuse, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        }
        FakeScreenSaver saver;
        if (c.screenSaver) {
            ASSERT_TRUE(saver.start(bus.address)) << "the screen saver didn't start";
        }
        const auto locks = [&] {
            QStringList whats;
            if (c.logind != Logind::Absent)
                for (const Inhibitor& lock : listed(connection))
                    whats << lock.what;
            return whats;
        };
        const auto inhibitions = [&] {
            return c.screenSaver ? FakeScreenSaver::inhibitors(connection) : QStringList();
        };

        KeepAwake keeper(connection, connection, QString());
        for (int press = 1; press <= 2; ++press) {
            EXPECT_EQ(TestLoop::failureOf(keeper.hold("tea", "Tea", AwakeRequest{c.display, 5}), 10000), c.failure)
                << "press " << press;
        }
        EXPECT_EQ(keeper.holds("tea"), c.failure.isEmpty());
        // The second hold replaced the first.
        EXPECT_TRUE(TestLoop::spinUntil([&] { return locks() == c.locks && inhibitions() == c.inhibitions; }, 5000))
            << locks().join(", ").toStdString() << " / " << inhibitions().join(", ").toStdString();
        // Stopping lets all of it go.
        keeper.forget("tea");
        EXPECT_TRUE(TestLoop::spinUntil([&] { return locks().isEmpty() && inhibitions().isEmpty(); }, 5000))
            << locks().join(", ").toStdString() << " / " << inhibitions().join(", ").toStdString();
    }
}

// A logind (and a screen saver) only installed, whose start fails, as on a machine that boots
// without systemd: the hold doesn't start it to ask, so each attempt answers at once, alike.
TEST(KeepAwakeMeans, ALogindThatDoesntRunIsntStartedToAsk)
{
    TestLoop::ensureApp();
    QTemporaryDir services;
    for (const char* name : {"org.freedesktop.login1", "org.freedesktop.ScreenSaver"}) {
        QFile file(services.filePath(QString::fromLatin1(name) + ".service"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[D-BUS Service]\nName=") + name + "\nExec=/bin/false\n");
    }
    TestBus bus(services.path());
    QDBusConnection connection = bus.connect(QStringLiteral("awake-installed"));
    ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
    KeepAwake keeper(connection, connection, QString());
    for (const bool display : {false, true})
        for (int press = 1; press <= 2; ++press) {
            EXPECT_EQ(TestLoop::failureOf(keeper.hold("tea", "Tea", AwakeRequest{display, 5}), 10000),
                      "Keeping the device awake isn't available here")
                << "press " << press << (display ? " with the display" : "");
        }
}

// Without a screen saver of the desktop's, the X server's own is suspended while a hold keeps the
// display awake, and only then.
TEST(KeepAwakeMeans, WithoutTheDesktopsScreenSaverTheXServersIsSuspended)
{
    TestLoop::ensureApp();
    if (!hasXvfb()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "Xvfb is needed here (scripts/deps installs it)";
        GTEST_SKIP() << "no Xvfb";
    }
    OwnX x;
    ASSERT_TRUE(x.start()) << "the test's X server didn't start";
    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("awake-x"));
    ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
    // Neither logind nor a screen saver on the bus.
    KeepAwake keeper(connection, connection, x.display);
    EXPECT_FALSE(x.suspended()) << "the server's saver doesn't come on by itself";

    for (int press = 1; press <= 2; ++press) {
        EXPECT_EQ(TestLoop::failureOf(keeper.hold("tea", "Tea", AwakeRequest{true, 5}), 10000), QString())
            << "press " << press;
    }
    EXPECT_TRUE(x.suspended());
    // The X server's saver keeps the display on, not the machine from sleeping.
    EXPECT_EQ(TestLoop::failureOf(keeper.hold("milk", "Milk", AwakeRequest{false, 5}), 10000),
              "Keeping the device awake isn't available here");
    keeper.forget("tea");
    EXPECT_FALSE(x.suspended());

    // Where the desktop has a screen saver, it is asked instead.
    FakeScreenSaver saver;
    ASSERT_TRUE(saver.start(bus.address)) << "the screen saver didn't start";
    EXPECT_EQ(TestLoop::failureOf(keeper.hold("tea", "Tea", AwakeRequest{true, 5}), 10000), QString());
    EXPECT_EQ(FakeScreenSaver::inhibitors(connection), QStringList{"Merrowby|Merrowby: Tea"});
    EXPECT_FALSE(x.suspended());
}

// The program's way: the launch hands the keeper to each app's runs and to the library, and an
// app's hold, taken by its action, is let go when the app stops and taken up at the next launch.
class KeepAwakeLibraryTest : public RuntimeFixture::StoreFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(connection.isConnected()) << "the private bus didn't start";
        ASSERT_TRUE(logind.start(connection, "org.freedesktop.login1", "logind")) << "the mocked logind didn't start";
        install(json(R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea timer",
            "permissions": ["power.control"], "cards": [{"id": "main", "layout": {"text": "hi"}}],
            "actions": {"stay": {"steps": [{"awake.start": {"display": true, "minutes": 30}}]},
                        "sleep": {"steps": [{"awake.stop": {}}]}}})"));
    }
    void TearDown() override
    {
        library.reset();
        keeper.reset();
        logind.stop();
        QDBusConnection::disconnectFromBus(connection.name());
    }

    static JSONValue json(const char* text) { return *JSONValue::parse(QByteArray(text)); }

    std::unique_ptr<Library> makeLibrary()
    {
        RuntimeServices given = services;
        KeepAwake* held = keeper.get();
        given.awake = [held](const QString& app, const QString& name) { return held->service(app, name); };
        LibraryServices hooks;
        hooks.adoptAwakeSessions = [held](const StoreFiles& files) { return held->adopt(files); };
        hooks.forgetAwake = [held](const QString& app) { held->forget(app); };
        hooks.holdAwake = [held](const AwakeSession& session) { return held->resume(session); };
        return std::make_unique<Library>(store, given, hooks,
                                         Library::Defaults{temp.filePath("config/Merrowby/Merrowby.conf"),
                                                           temp.filePath("config/Pellinor/Pellinor.conf"),
                                                           temp.filePath("Pellinor")});
    }
    RunningActions::Outcome run(const QString& action)
    {
        return TestLoop::wait(library->app("tea")->actions().runRequest({action, {}, Origin::user()}), 10000);
    }
    // The activity log's records of one type, as "app|name|via".
    QStringList events(const QString& type) const
    {
        QStringList found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTime()))
            if (record["type"] == JSONValue(type))
                found.append(record["app"].stringValue().value_or("-") + u'|'
                             + record["name"].stringValue().value_or("-") + u'|'
                             + record["via"].stringValue().value_or("-"));
        return found;
    }
    size_t locks() const { return listed(connection).size(); }
    bool listsLocks(size_t count) const
    {
        return TestLoop::spinUntil([&] { return locks() == count; }, 5000);
    }

    TestBus bus;
    QDBusConnection connection = bus.connect(QStringLiteral("awake-library-test-%1").arg(++count));
    MockService logind{bus.address};
    std::unique_ptr<KeepAwake> keeper = std::make_unique<KeepAwake>(connection, noBus(), QString());
    std::unique_ptr<Library> library;
    static inline int count = 0;
};

TEST_F(KeepAwakeLibraryTest, AnAppsLockIsLetGoWhenItStopsAndTakenUpAtTheNextLaunch)
{
    library = makeLibrary();
    library->reload();
    ASSERT_TRUE(library->app("tea")->isStarted());
    const RunningActions::Outcome stay = run("stay");
    ASSERT_TRUE(stay.ok) << qPrintable(stay.message);
    EXPECT_EQ(locks(), 1u);
    ASSERT_EQ(store.awakeSessions().size(), 1u);
    EXPECT_EQ(store.awakeSessions().front().name, "Tea timer");

    // awake.stop lets it go.
    ASSERT_TRUE(run("sleep").ok);
    EXPECT_TRUE(listsLocks(0));
    EXPECT_TRUE(store.awakeSessions().empty());

    // Turning the app off does too.
    ASSERT_TRUE(run("stay").ok);
    ASSERT_TRUE(listsLocks(1));
    library->turn(*library->app("tea"), false);
    EXPECT_TRUE(listsLocks(0));
    EXPECT_TRUE(store.awakeSessions().empty());

    // A hold the program had when it ended comes back at the next launch, with its end.
    library->turn(*library->app("tea"), true);
    ASSERT_TRUE(run("stay").ok);
    const std::vector<AwakeSession> saved = store.awakeSessions();
    library.reset();
    keeper = std::make_unique<KeepAwake>(connection, noBus(), QString());
    EXPECT_TRUE(listsLocks(0));
    library = makeLibrary();
    library->reload();
    EXPECT_TRUE(listsLocks(1));
    EXPECT_TRUE(TestLoop::spinUntil([&] { return keeper->holds("tea"); }, 30000));
    EXPECT_EQ(store.awakeSessions(), saved);
}

TEST_F(KeepAwakeLibraryTest, ASavedHoldIsToldResumedOnlyOnceItIsHeld)
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    store.saveAwakeSessions({{"tea", "Tea timer", false, now + 1800}});
    // A logind that doesn't answer yet: the launch goes on without it, and tells nothing yet.
    logind.pause(true);
    library = makeLibrary();
    library->reload();
    ASSERT_TRUE(library->app("tea")->isStarted());
    EXPECT_TRUE(events("awake.resumed").isEmpty());
    EXPECT_TRUE(events("awake.dropped").isEmpty());
    logind.pause(false);
    EXPECT_TRUE(TestLoop::spinUntil([&] { return !events("awake.resumed").isEmpty(); }, 10000));
    EXPECT_EQ(events("awake.resumed"), QStringList{"tea|-|launch"});
    EXPECT_TRUE(keeper->holds("tea"));

    // At the next launch logind is gone: the session can't be held, so it is dropped as not
    // allowed, never told as resumed, and no longer saved.
    library.reset();
    keeper = std::make_unique<KeepAwake>(connection, noBus(), QString());
    logind.stop();
    library = makeLibrary();
    library->reload();
    EXPECT_TRUE(TestLoop::spinUntil([&] { return !events("awake.dropped").isEmpty(); }, 10000));
    EXPECT_EQ(events("awake.dropped"), QStringList{"tea|not allowed|launch"});
    EXPECT_EQ(events("awake.resumed").size(), 1);
    EXPECT_TRUE(store.awakeSessions().empty());
    EXPECT_FALSE(keeper->holds("tea"));
}

TEST_F(KeepAwakeLibraryTest, ASavedHoldWaitsForTheKeyringAndOutlivesAReload)
{
    // A hold the program had when it ended, with half an hour left.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const std::vector<AwakeSession> saved{{"tea", "Tea timer", true, now + 1800}};
    store.saveAwakeSessions(saved);
    // This launch's keyring asks its person to unlock it first.
    HeldKeyring keyring(*store.integrity.cachedKey());
    store = StoreFiles(store.root, keyring.integrity());
    library = makeLibrary();
    library->reload();
    ASSERT_TRUE(library->grants().waitsForKeyring());

    // Until the approval can be read nothing is decided: no lock, the session stays saved.
    EXPECT_EQ(locks(), 0u);
    EXPECT_EQ(store.awakeSessions(), saved);
    EXPECT_TRUE(events("awake.dropped").isEmpty());

    keyring.open();
    EXPECT_TRUE(TestLoop::spinUntil([&] { return keeper->holds("tea"); }, 30000));
    EXPECT_TRUE(listsLocks(1));
    EXPECT_EQ(store.awakeSessions(), saved);
    EXPECT_EQ(events("awake.resumed"), QStringList{"tea|-|launch"});
    EXPECT_TRUE(events("awake.dropped").isEmpty());

    // A reload takes the same hold up again and keeps it saved for the next launch.
    library->reload();
    EXPECT_TRUE(TestLoop::spinUntil([&] { return events("awake.resumed").size() == 2; }, 30000));
    EXPECT_TRUE(listsLocks(1));
    EXPECT_TRUE(keeper->holds("tea"));
    EXPECT_EQ(store.awakeSessions(), saved);
    EXPECT_TRUE(events("awake.dropped").isEmpty());
}

} // namespace merrowby
