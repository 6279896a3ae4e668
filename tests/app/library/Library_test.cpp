// The library over a real store in a temporary folder: loading every app, the run rule, turning
// apps on and off with the saved list, the saved choices and their one-time takeover, the
// integrity report, reloading one app (also when it no longer loads), apps whose folders vanish
// (through the real folder watch) and keep-awake sessions after a launch; over the operations'
// fixture, screen recordings ended on the next turn and the source loops' visibility once the
// library is gone.

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/AppClock.h"
#include "app/runtime/AppsFolderWatch.h"
#include "app/runtime/SourceLoop.h"
#include "core/grants/EventLog.h"
#include "core/review/AppDiff.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using RuntimeFixture::json;
using RuntimeFixture::spinUntil;

// Starts and stops of the sources of every object made for one app id.
struct Counts {
    int starts = 0;
    int stops = 0;
};

// Counts into the fixture, which outlives the libraries and so their app objects.
class CountedSources : public AppSources {
public:
    explicit CountedSources(Counts& counts) : m_counts(counts) {}
    void start() override { ++m_counts.starts; }
    void stop() override { ++m_counts.stops; }
    QCoro::Task<void> runNow(QString) override { co_return; }
    void replanAlarms() override {}

private:
    Counts& m_counts;
};

JSONValue appDocument(const QString& id, const QString& extra = {})
{
    return json(QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "App %1", "permissions": [],
        "state": {"count": {"type": "number", "default": 0}}%2,
        "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"}]}}]})")
                    .arg(id, extra)
                    .toUtf8()
                    .constData());
}

// How often a signal of the library or one of its parts was sent.
template <typename Sender, typename Signal>
std::shared_ptr<int> counting(Sender& sender, Signal signal)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(&sender, signal, [count] { ++*count; });
    return count;
}

QStringList* capturedLibraryLog = nullptr;

void captureLibraryLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (capturedLibraryLog && qstrcmp(context.category, "merrowby.library") == 0)
        capturedLibraryLog->append(message);
}

class LibraryTest : public RuntimeFixture::StoreFixture {
protected:
    LibraryTest()
    {
        services.makeSources = [this](RunningApp& app) { return std::make_unique<CountedSources>(counted_[app.id()]); };
        services.makeTimers = [](RunningApp& app) { return makeAppClock(app); };
    }

    Library::Defaults defaults() const
    {
        return {temp.filePath(QStringLiteral("config/Merrowby/Merrowby.conf")),
                temp.filePath(QStringLiteral("config/Pellinor/Pellinor.conf")),
                temp.filePath(QStringLiteral("Pellinor"))};
    }

    std::unique_ptr<Library> makeLibrary(LibraryServices given = {})
    {
        return std::make_unique<Library>(store, services, std::move(given), defaults());
    }

    QSettings settings() const { return QSettings(defaults().settingsPath, QSettings::IniFormat); }

    // The activity log's records of one type, as (app, name, via) texts.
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

    static QStringList ids(const Library& library)
    {
        QStringList list;
        for (const auto& app : library.apps())
            list.append(app->id());
        return list;
    }

    std::map<QString, Counts> counted_;
};

TEST_F(LibraryTest, ReloadLoadsTheStoreAndStartsOnlyWhatMayRun)
{
    install(appDocument("alpha"));
    // Not JSON: left out without a word.
    install(appDocument("beta"));
    {
        QFile file(*store.folder("beta") + "/app.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ not json");
    }
    // Valid JSON that fails validation; its message quotes a URL with a password.
    install(json(R"({"schema": "merrowby/v0", "app": "gamma", "name": "Gamma", "permissions": [],
        "cards": [{"id": "main", "layout": {"text": "hi"}}],
        "sources": {"feed": {"fetch": "https://bob:hunter2@example.com/x", "every": "often"}}})"));
    install(appDocument("delta"), /*approve=*/false);
    // A quoted value is cut to 40 characters: here before the "@" that ends the password.
    install(json(R"({"schema": "merrowby/v0", "app": "epsilon", "name": "Epsilon", "permissions": [],
        "cards": [{"id": "main", "layout": {"text": "hi"}}],
        "sources": {"feed": {"fetch": "https://example.com", "every": "https://bob:correct-horse-battery-staple@example.com"}},
        "state": {"https://eve:open-sesame@example.com": {"type": "number", "default": 0}}})"));

    auto library = makeLibrary();
    QStringList log;
    capturedLibraryLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(captureLibraryLog);
    library->reload();
    qInstallMessageHandler(previous);
    capturedLibraryLog = nullptr;

    EXPECT_EQ(ids(*library), (QStringList{"alpha", "gamma", "delta", "epsilon"}));
    EXPECT_TRUE(library->app("alpha")->isStarted());
    EXPECT_EQ(counted_["alpha"].starts, 1);
    EXPECT_FALSE(library->app("gamma")->isStarted());
    EXPECT_FALSE(library->app("delta")->isStarted()); // no grant record
    EXPECT_EQ(library->app("ALPHA"), nullptr);

    ASSERT_EQ(log.size(), 2) << log.join("\n").toStdString();
    EXPECT_TRUE(log[1].startsWith("Merrowby: epsilon failed validation: ")) << log[1].toStdString();
    EXPECT_FALSE(log[1].contains("horse")) << log[1].toStdString();
    EXPECT_FALSE(log[1].contains("sesame")) << log[1].toStdString(); // a key in the path
    EXPECT_TRUE(log[1].contains("wrong_type at sources.feed.every: ")) << log[1].toStdString();
    EXPECT_TRUE(log[0].startsWith("Merrowby: gamma failed validation: ")) << log[0].toStdString();
    EXPECT_FALSE(log[0].contains("hunter2")) << log[0].toStdString();
    // Each error by its code and where it is.
    for (const Issue& issue : library->app("gamma")->validation().errors)
        EXPECT_TRUE(log[0].contains(issue.code + " at " + issue.path)) << log[0].toStdString();
    EXPECT_EQ(library->app("gamma")->validation().errors.size(), 2u);
    EXPECT_TRUE(log[0].contains("; wrong_type at sources.feed.every: ")) << log[0].toStdString();

    // The store's list at the last reload gives the order; a second reload makes new objects.
    RunningApp* before = library->app("alpha");
    library->reload();
    EXPECT_NE(library->app("alpha"), before);
    EXPECT_FALSE(before->isStarted());
    EXPECT_EQ(counted_["alpha"].starts, 2);
    EXPECT_EQ(counted_["alpha"].stops, 1);
}

TEST_F(LibraryTest, AValidAppThatWaitsKeepsItsLiveStatusClock)
{
    const QString live = QStringLiteral(R"(, "views": {"menubar": {"label": "$now | time"}})");
    install(appDocument("waits", live), /*approve=*/false);
    install(appDocument("broken", live + R"(, "bogus": 1)"));
    install(appDocument("off", live), /*approve=*/false);
    settings().setValue("turnedOffApps", QStringList{"off"});

    auto library = makeLibrary();
    library->reload();
    const auto clock = [&](const char* id) { return dynamic_cast<AppClock*>(library->app(id)->timers().clock()); };
    ASSERT_TRUE(clock("waits"));
    EXPECT_FALSE(library->app("waits")->isStarted());
    EXPECT_TRUE(clock("waits")->clockRunning());
    EXPECT_FALSE(library->app("broken")->validation().ok);
    EXPECT_FALSE(clock("broken")->clockRunning());
    EXPECT_FALSE(clock("off")->clockRunning());
}

TEST_F(LibraryTest, TurningOffSavesTheSortedListAndStopsTheApp)
{
    install(appDocument("app-a"));
    install(appDocument("app-b"));
    int syncs = 0;
    LibraryServices given;
    given.syncPortListeners = [&syncs](Library&) { ++syncs; };
    auto library = makeLibrary(std::move(given));
    library->reload();
    EXPECT_EQ(syncs, 1) << "the port listeners follow a whole reload once";
    const auto disabledChanges = counting(*library, &Library::disabledChanged);

    library->turn(*library->app("app-b"), false);
    library->turn(*library->app("app-a"), false);
    EXPECT_EQ(syncs, 3);
    EXPECT_EQ(settings().value("turnedOffApps").toStringList(), (QStringList{"app-a", "app-b"}));
    EXPECT_FALSE(library->app("app-a")->isStarted());
    EXPECT_EQ(counted_["app-a"].stops, 1);
    EXPECT_EQ(ids(*library), (QStringList{"app-a", "app-b"})); // turned off apps stay in their place
    EXPECT_EQ(library->turnedOnApps().size(), 0u);

    // Turning off again changes nothing observable.
    library->turn(*library->app("app-a"), false);
    EXPECT_EQ(*disabledChanges, 2);

    library->turn(*library->app("app-a"), true);
    EXPECT_TRUE(library->app("app-a")->isStarted());
    EXPECT_EQ(settings().value("turnedOffApps").toStringList(), (QStringList{"app-b"}));

    // The saved list is what a new library starts from.
    auto next = makeLibrary();
    EXPECT_EQ(next->disabled(), (QSet<QString>{"app-b"}));
    next->reload();
    EXPECT_FALSE(next->app("app-b")->isStarted());
    EXPECT_TRUE(next->app("app-a")->isStarted());
}

TEST_F(LibraryTest, ObservedMembersNotifyOnlyForRealChanges)
{
    auto library = makeLibrary();
    const auto disabled = counting(*library, &Library::disabledChanged);
    const auto picked = counting(library->choices(), &LibraryChoices::pickedStatusesChanged);
    const auto menu = counting(*library, &Library::menuIsOpenChanged);
    const auto apps = counting(*library, &Library::appsChanged);

    library->setDisabled({});
    library->setDisabled({"x"});
    library->setDisabled({"x"});
    library->choices().setPickedStatuses(std::nullopt);
    library->choices().setPickedStatuses(QStringList{});
    library->choices().setPickedStatuses(QStringList{});
    library->setMenuIsOpen(false);
    library->setMenuIsOpen(true);
    library->setApps({});
    library->setApps({});
    EXPECT_EQ(*disabled, 1);
    EXPECT_EQ(*picked, 1); // none and an empty pick differ
    EXPECT_EQ(*menu, 1);
    EXPECT_EQ(*apps, 2); // the list tells of every assignment
}

TEST_F(LibraryTest, TheFormerNamesChoicesAreTakenOverOnce)
{
    // The former store folder moves into place, with its app.
    const QString former = defaults().formerRoot;
    QDir().mkpath(former + "/apps/old");
    {
        QFile file(former + "/apps/old/app.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(appDocument("old").encoded());
    }
    {
        QSettings formerSettings(defaults().formerSettingsPath, QSettings::IniFormat);
        formerSettings.setValue("turnedOffApps", QStringList{"old"});
        formerSettings.setValue("menuBarStatuses", QStringList{"x", "y"});
    }
    ASSERT_FALSE(QDir(store.root).exists());

    {
        auto library = makeLibrary();
        EXPECT_TRUE(QFile::exists(store.root + "/apps/old/app.json"));
        EXPECT_FALSE(QDir(former).exists());
        EXPECT_EQ(library->disabled(), (QSet<QString>{"old"}));
        EXPECT_EQ(library->choices().pickedStatuses(), (QStringList{"x", "y"}));
        EXPECT_TRUE(settings().value("migratedFromPellinor").toBool());
    }

    // Once the flag is set, the former choices are never read again.
    {
        QSettings formerSettings(defaults().formerSettingsPath, QSettings::IniFormat);
        formerSettings.setValue("turnedOffApps", QStringList{"new"});
    }
    settings().remove("turnedOffApps");
    auto again = makeLibrary();
    EXPECT_TRUE(again->disabled().isEmpty());
}

TEST_F(LibraryTest, PresentChoicesWinOverTheFormerOnes)
{
    settings().setValue("turnedOffApps", QStringList{});
    {
        QSettings formerSettings(defaults().formerSettingsPath, QSettings::IniFormat);
        formerSettings.setValue("turnedOffApps", QStringList{"old"});
        formerSettings.setValue("menuBarStatuses", QStringList{});
    }
    auto library = makeLibrary();
    EXPECT_TRUE(library->disabled().isEmpty());
    // Copied as it was: an empty pick, not no pick.
    ASSERT_TRUE(library->choices().pickedStatuses());
    EXPECT_TRUE(library->choices().pickedStatuses()->isEmpty());
}

TEST_F(LibraryTest, EveryReloadReportsFilesChangedOutside)
{
    install(appDocument("app"));
    store.saveSettings("app", JSONObject{{"k", JSONValue("v")}});
    store.saveConnection("mail", JSONObject{{"host", JSONValue("x")}}, QDateTime::currentDateTimeUtc());
    auto library = makeLibrary();
    library->reload();
    EXPECT_TRUE(events("integrity.changed").isEmpty());

    // Both protected files of the app and the connections file change behind the program's back.
    for (const QString& file : {*store.folder("app") + "/grants.json", *store.folder("app") + "/settings.json",
                                store.root + "/connections.json"}) {
        QFile changed(file);
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write(" ");
    }
    library->reload();
    library->reload();
    const QStringList once = {"app|grants.json|launch", "app|settings.json|launch", "-|connections.json|launch"};
    EXPECT_EQ(events("integrity.changed"), once + once);
    EXPECT_FALSE(library->app("app")->isStarted()); // its approval can't be trusted
}

TEST_F(LibraryTest, AnApprovalFromBeforeBehaviourPinsIsPinnedOnce)
{
    const JSONValue document = appDocument("old");
    store.install("old", document.encoded(), {}, false);
    store.saveGrants("old", GrantRecord({}, 1, QStringLiteral("user")));
    auto library = makeLibrary();
    library->reload();
    library->reload();
    EXPECT_EQ(events("app.pinned"), (QStringList{"old|behaviour|migration"}));
    EXPECT_EQ(store.grants("old")->behaviour, AppDiff::fingerprint(document));
    EXPECT_TRUE(library->app("old")->isStarted());
}

TEST_F(LibraryTest, ReloadCleansOldTemporaryFiles)
{
    install(appDocument("app"));
    const QString tmp = *store.tmpFolder("app");
    QDir().mkpath(tmp);
    for (const char* name : {"old.png", "young.png"}) {
        QFile file(tmp + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QFile old(tmp + "/old.png");
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-86400 - 60), QFileDevice::FileModificationTime));
    old.close();

    makeLibrary()->reload();
    EXPECT_FALSE(QFile::exists(tmp + "/old.png"));
    EXPECT_TRUE(QFile::exists(tmp + "/young.png"));
}

TEST_F(LibraryTest, DamagedStateAndSettingsFilesLoseNothing)
{
    install(appDocument("app"));
    install(appDocument("other"));
    const QString file = *store.folder("app") + "/state.json";
    const QByteArray damaged = R"({"count": 41, "notes": "half wri)";
    for (int round = 0; round < 2; ++round) {
        QFile state(file);
        ASSERT_TRUE(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
        state.write(damaged);
        state.close();

        auto library = makeLibrary();
        library->reload();
        // The app starts from its initial state, like the others, and may write again.
        EXPECT_TRUE(library->app("app")->isStarted());
        EXPECT_TRUE(library->app("other")->isStarted());
        library->app("app")->state().set("count", JSONValue(1));
        library->app("app")->state().flush();
        StoreFiles::flushWrites();
        EXPECT_EQ(store.state("app")->value("count"), JSONValue(1));
    }
    // A damaged settings file is reported, and left as it is for the person to look at.
    const QString settingsFile = *store.folder("other") + "/settings.json";
    {
        QFile damagedSettings(settingsFile);
        ASSERT_TRUE(damagedSettings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damagedSettings.write("{\"k\": ");
    }
    auto library = makeLibrary();
    library->reload();
    EXPECT_TRUE(library->app("app")->isStarted());
    EXPECT_TRUE(events("integrity.changed").contains("other|settings.json|launch"));
    QFile stillThere(settingsFile);
    ASSERT_TRUE(stillThere.open(QIODevice::ReadOnly));
    EXPECT_EQ(stillThere.readAll(), QByteArray("{\"k\": "));

    // Neither damaged state file was written over.
    for (const char* aside : {"/state.damaged.json", "/state.damaged-2.json"}) {
        QFile kept(*store.folder("app") + aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << aside;
        EXPECT_EQ(kept.readAll(), damaged);
    }
}

TEST_F(LibraryTest, ReloadingOneAppReplacesItInPlaceAndInsertsNewOnesBeforeExamples)
{
    install(appDocument("first"));
    install(appDocument("second"));
    auto library = makeLibrary();
    library->reload();
    // An example preview: no store, always last.
    std::vector<std::shared_ptr<RunningApp>> apps = library->apps();
    apps.push_back(std::make_shared<RunningApp>(appDocument("example"), ValidationResult(), JSONObject(), std::nullopt,
                                                RuntimeServices()));
    library->setApps(apps);

    RunningApp* old = library->app("first");
    install(appDocument("first", R"(, "description": "Changed")"));
    library->reloadApp("first");
    EXPECT_EQ(ids(*library), (QStringList{"first", "second", "example"}));
    EXPECT_NE(library->app("first"), old);
    EXPECT_FALSE(old->isStarted());
    EXPECT_TRUE(library->app("first")->isStarted());

    install(appDocument("third"));
    library->reloadApp("third");
    EXPECT_EQ(ids(*library), (QStringList{"first", "second", "third", "example"}));
    EXPECT_TRUE(library->app("third")->isStarted());
}

TEST_F(LibraryTest, AFailedReloadStillTakesARevocation)
{
    install(appDocument("app"));
    auto library = makeLibrary();
    library->reload();
    RunningApp* old = library->app("app");
    ASSERT_TRUE(old->isStarted());

    // The approval is withdrawn and the document no longer reads.
    QFile::remove(*store.folder("app") + "/grants.json");
    QFile::remove(*store.folder("app") + "/grants.json.mac");
    QFile file(*store.folder("app") + "/app.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{");
    file.close();

    library->reloadApp("app");
    EXPECT_EQ(library->app("app"), old); // the old object stays
    EXPECT_FALSE(old->approval().grants());
    EXPECT_FALSE(old->isStarted());
}

TEST_F(LibraryTest, ADocumentThatNoLongerReadsTheClipboardClearsWhatItKept)
{
    const QString reads = QStringLiteral(R"({"schema": "merrowby/v0", "app": "clip", "name": "Clip",
        "permissions": ["clipboard.read"], "state": {"last": {"type": "object"}, "count": {"type": "number", "default": 0}},
        "sources": {"last": {"clipboard": ["text"]}},
        "cards": [{"id": "main", "layout": {"text": "hi"}}]})");
    install(*JSONValue::parse(reads.toUtf8()));
    auto library = makeLibrary();
    library->reload();
    // Written in the same turn as the reload, so not on disk yet.
    library->app("clip")->state().set("last", JSONValue("copied secret"));
    library->app("clip")->state().set("count", JSONValue(7));

    // The same key, now an ordinary one with a default.
    install(json(R"({"schema": "merrowby/v0", "app": "clip", "name": "Clip", "permissions": [],
        "state": {"last": {"type": "text", "default": "nothing"}, "count": {"type": "number", "default": 0}},
        "cards": [{"id": "main", "layout": {"text": "hi"}}]})"));
    library->reloadApp("clip");
    QCoreApplication::processEvents();
    EXPECT_EQ(library->app("clip")->state().values().value("last"), JSONValue("nothing"));
    EXPECT_EQ(library->app("clip")->state().values().value("count"), JSONValue(7));
    EXPECT_EQ(store.state("clip")->value("last"), JSONValue("nothing"));
    EXPECT_EQ(store.state("clip")->value("count"), JSONValue(7));
    EXPECT_EQ(events("clipboard.cleared"), (QStringList{"clip|-|user"}));

    // A change that drops no clipboard key writes nothing.
    install(json(R"({"schema": "merrowby/v0", "app": "clip", "name": "Clip 2", "permissions": [],
        "state": {"last": {"type": "text", "default": "nothing"}, "count": {"type": "number", "default": 0}},
        "cards": [{"id": "main", "layout": {"text": "hi"}}]})"));
    library->reloadApp("clip");
    EXPECT_EQ(events("clipboard.cleared").size(), 1);
}

TEST_F(LibraryTest, AnAppWhoseFolderVanishesIsDroppedThroughTheFolderWatch)
{
    install(appDocument("stays"));
    install(appDocument("goes"), true, /*scratch=*/true);
    QStringList forgotten;
    LibraryServices given;
    given.forgetAwake = [&](const QString& app) { forgotten.append(app); };
    auto library = makeLibrary(given);
    library->reload();
    ASSERT_EQ(ids(*library), (QStringList{"stays", "goes"}));
    RunningApp* goes = library->app("goes");
    forgotten.clear();

    // A state write still pending when the folder goes.
    goes->state().set("count", JSONValue(5));
    ASSERT_TRUE(QDir(*store.folder("goes")).removeRecursively());
    ASSERT_TRUE(spinUntil([&] { return library->apps().size() == 1; }, 30000));
    EXPECT_EQ(ids(*library), (QStringList{"stays"}));
    EXPECT_EQ(events("app.removed"), (QStringList{"goes|-|outside"}));
    EXPECT_EQ(forgotten, (QStringList{"goes"}));
    EXPECT_GE(counted_["goes"].stops, 1);
    EXPECT_TRUE(library->app("stays")->isStarted());
    EXPECT_EQ(counted_["stays"].stops, 0);
    // Letting it go writes nothing back where its folder was.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(store.scratchFolder() + "/goes"));
    EXPECT_FALSE(QFileInfo::exists(store.appsFolder() + "/goes"));

    // Idempotent: a second run finds nothing more.
    library->dropRemovedApps();
    EXPECT_EQ(events("app.removed").size(), 1);
}

TEST_F(LibraryTest, AnUpdatedAppLetsItsKeepAwakeHoldGoAndAReloadKeepsIt)
{
    const auto keeps = [](const char* label) {
        return json(QStringLiteral(R"({"schema": "merrowby/v0", "app": "keeps", "name": "keeps",
            "permissions": ["power.control"], "cards": [{"id": "main", "layout": {"text": "%1"}}],
            "actions": {"stay": {"steps": [{"awake.start": {"minutes": 5}}]}}})")
                        .arg(QString::fromLatin1(label))
                        .toUtf8()
                        .constData());
    };
    install(keeps("hi"));
    QStringList forgotten;
    LibraryServices given;
    given.forgetAwake = [&](const QString& app) { forgotten.append(app); };
    auto library = makeLibrary(given);
    library->reload();
    forgotten.clear();
    // The same document loaded again: the hold stays.
    library->reloadApp("keeps");
    EXPECT_TRUE(forgotten.isEmpty());
    // Updated, still granted "power.control": the old version's hold goes with it.
    install(keeps("hello"));
    library->reloadApp("keeps");
    EXPECT_EQ(forgotten, QStringList{"keeps"});
}

TEST_F(LibraryTest, SavedKeepAwakeSessionsAreHeldAgainOrDropped)
{
    const auto keeps = [](const QString& id) {
        return json(QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%1",
            "permissions": ["power.control"], "cards": [{"id": "main", "layout": {"text": "hi"}}],
            "actions": {"stay": {"steps": [{"awake.start": {"minutes": 5}}]}}})")
                        .arg(id)
                        .toUtf8()
                        .constData());
    };
    install(keeps("keeps"));
    install(keeps("off"));
    install(keeps("refused"));
    install(keeps("overtaken"));
    install(appDocument("plain")); // not granted "power.control"
    settings().setValue("turnedOffApps", QStringList{"off"});

    const double now = double(QDateTime::currentSecsSinceEpoch());
    const std::vector<AwakeSession> saved = {
        {"keeps", "Ended", false, now - 10},      {"keeps", "Running", true, now + 600},
        {"ended", "One", false, now - 5},         {"ended", "Two", false, now - 1},
        {"off", "Running", false, std::nullopt},  {"plain", "Running", false, now + 60},
        {"missing", "Running", false, now + 60},  {"refused", "Running", false, now + 60},
        {"overtaken", "Running", false, now + 60}};
    std::vector<AwakeSession> held;
    QStringList forgotten;
    LibraryServices given;
    given.adoptAwakeSessions = [&](const StoreFiles&) { return saved; };
    given.forgetAwake = [&](const QString& app) { forgotten << app; };
    // The system holds one, refuses one, and for one the app's hold was settled otherwise while
    // it was being taken.
    given.holdAwake = [&](const AwakeSession& session) -> QCoro::Task<std::optional<bool>> {
        held.push_back(session);
        if (session.app == u"overtaken")
            co_return std::nullopt;
        co_return session.app != u"refused";
    };
    auto library = makeLibrary(given);
    for (const auto& app : {"keeps", "off", "plain"})
        ASSERT_TRUE(JSONValue::parse(*store.document(app)));
    library->reload();
    ASSERT_TRUE(library->app("keeps")->validation().ok)
        << library->app("keeps")->validation().json().encoded().toStdString();

    EXPECT_EQ(held, (std::vector<AwakeSession>{saved[1], saved[7], saved[8]}));
    EXPECT_EQ(events("awake.resumed"), (QStringList{"keeps|-|launch"}));
    // A hold the system refused is dropped as not allowed, like one the app may not take, and
    // is forgotten, so it isn't saved for the next launch either.
    EXPECT_EQ(events("awake.dropped"),
              (QStringList{"ended|ended|launch", "ended|ended|launch", "off|not allowed|launch",
                           "plain|not allowed|launch", "missing|not allowed|launch", "refused|not allowed|launch"}));
    EXPECT_EQ(forgotten, (QStringList{"ended", "ended", "off", "plain", "missing", "refused"}));
}

// What the library does for the apps it holds, over the fixture the operations' tests share.
class LibraryHoldsTest : public LibraryOps::Fixture {};

TEST_F(LibraryHoldsTest, ScreenRecordingsEndInTheBackground)
{
    put(QStringLiteral("pub"), LibraryOps::document(QStringLiteral("pub")));
    Library& lib = open();
    lib.reload();
    LibraryOps::settle();
    screenStops.clear();

    lib.stopScreenRecording(QStringLiteral("pub"));
    lib.cancelScreenRecording(QStringLiteral("pub"), QStringLiteral("/tmp/where"));
    EXPECT_TRUE(screenStops.isEmpty());
    LibraryOps::settle();
    EXPECT_EQ(screenStops, QStringList{QStringLiteral("pub:off")});
    EXPECT_EQ(screenCancels, QStringList{QStringLiteral("pub:/tmp/where")});
}

TEST_F(LibraryHoldsTest, TheSourceLoopsVisibilityAnswersFalseOnceTheLibraryIsGone)
{
    runtime.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
    put(QStringLiteral("seen"), LibraryOps::document(QStringLiteral("seen")));
    Library& lib = open();
    lib.reload();
    auto* loop = dynamic_cast<SourceLoop*>(lib.app(QStringLiteral("seen"))->sources().loop());
    ASSERT_TRUE(loop);
    const std::function<bool()> visible = loop->isVisible;
    EXPECT_FALSE(visible());
    lib.setMenuIsOpen(true);
    EXPECT_TRUE(visible());

    library.reset();
    EXPECT_FALSE(visible());
}

} // namespace
} // namespace merrowby
