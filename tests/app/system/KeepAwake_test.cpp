// Keep-awake holds against python3-dbusmock's logind on a bus of the test's own: each hold is an
// inhibitor lock logind lists while the test's process keeps its descriptor open.

#include "app/library/Library.h"
#include "app/system/KeepAwake.h"
#include "core/async/ActionErrors.h"
#include "tests/app/MockService.h"
#include "tests/app/TestBus.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/grants/HeldKeyring.h"

#include <QDBusArgument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    std::unique_ptr<KeepAwake> keeper = std::make_unique<KeepAwake>(connection);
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
    EXPECT_FALSE(keeper->resume(saved[0]));
    EXPECT_TRUE(keeper->resume(saved[1]));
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

TEST_F(KeepAwakeTest, ASavedSessionIsTakenUpWithoutWaitingForLogind)
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const std::vector<AwakeSession> saved{{"milk", "Milk", false, now + 600}, {"tea", "Tea", true, now + 600}};
    store.saveAwakeSessions(saved);
    keeper->adopt(store);
    // A logind that doesn't answer yet: the calls return all the same.
    logind.pause(true);
    EXPECT_TRUE(keeper->resume(saved[0]));
    EXPECT_TRUE(keeper->resume(saved[1]));
    EXPECT_FALSE(keeper->holds("tea"));
    // One forgotten meanwhile takes no lock once logind answers; the other holds.
    keeper->forget("milk");
    logind.pause(false);
    EXPECT_TRUE(TestLoop::spinUntil([&] { return keeper->holds("tea"); }, 30000));
    EXPECT_TRUE(listsLocks(1));
    EXPECT_EQ(inhibitors(), (std::vector<Inhibitor>{{"idle:sleep", "Merrowby", "Merrowby: Tea", "block"}}));
    EXPECT_FALSE(keeper->holds("milk"));
    EXPECT_EQ(store.awakeSessions(), (std::vector<AwakeSession>{saved[1]}));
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
    std::unique_ptr<KeepAwake> keeper = std::make_unique<KeepAwake>(connection);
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
    keeper = std::make_unique<KeepAwake>(connection);
    EXPECT_TRUE(listsLocks(0));
    library = makeLibrary();
    library->reload();
    EXPECT_TRUE(listsLocks(1));
    EXPECT_TRUE(TestLoop::spinUntil([&] { return keeper->holds("tea"); }, 30000));
    EXPECT_EQ(store.awakeSessions(), saved);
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
    ASSERT_TRUE(library->waitsForKeyring());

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
