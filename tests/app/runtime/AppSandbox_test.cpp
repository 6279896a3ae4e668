// The program's choice of the script sandbox, against real bubblewrap: made once, logged once,
// the notice once per user; the setup each grant subject carries; the full-access alerts.

#include "app/runtime/AppSandbox.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/process/TestSandbox.h"

#include <QSettings>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

// Each chooser in a test reads the same settings file under the fixture's temporary folder, so two
// choosers in turn act as two launches by one user. The base fixture is built first, which is why
// temp can be used in the initializer of settingsPath.
class AppSandboxTest : public StoreFixture {
protected:
    const QString settingsPath = temp.filePath(QStringLiteral("config/Merrowby/Merrowby.conf"));
    QStringList alerts;

    SandboxAlert alert()
    {
        // Title and text are joined with a bar, so one string comparison checks both. The function
        // keeps a pointer to the fixture and must not be called after the test ends.
        return [this](QString title, QString text) { alerts.append(title + u'|' + text); };
    }

    // The temporary QSettings writes its change out when it is destroyed at the end of the
    // statement, so a chooser made afterwards finds the value in the file.
    void prefer(const QVariant& value) { QSettings(settingsPath, QSettings::IniFormat).setValue("sandbox", value); }

    // The "sandbox.backend" records of today.
    std::vector<JSONValue> records()
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTime()))
            if (record["type"] == JSONValue("sandbox.backend"))
                found.push_back(record);
        return found;
    }

    SandboxBackend decide(SandboxChooser& chooser)
    {
        // The local pointer keeps the choice alive while the event loop runs until the backend is
        // known.
        const std::shared_ptr<SandboxChoice> choice = chooser.choose(store.root, store.events(), alert());
        return TestLoop::run([&] { return choice->backend(); });
    }
};

const QString unavailableNotice =
    QStringLiteral("Merrowby couldn't start its sandbox|Until it can, apps' scripts and commands don't run, unless you "
                   "turn on Trusted for an app in its ⋯ menu. Trusted apps run with full access to your computer.");

} // namespace

TEST_F(AppSandboxTest, ChoosesBubblewrapOnceAndLogsItOnce)
{
    REQUIRE_SANDBOX();
    SandboxChooser chooser(settingsPath);
    // Making a chooser decides nothing; the choice exists only from the first call of choose().
    EXPECT_EQ(chooser.choice(), nullptr);
    const std::shared_ptr<SandboxChoice> choice = chooser.choose(store.root, store.events(), alert());
    EXPECT_EQ(TestLoop::run([&] { return choice->backend(); }), SandboxBackend::Bubblewrap);
    // The very same object comes back, not an equal new one, so the second call adds no record to
    // the log checked below.
    EXPECT_EQ(chooser.choose(store.root, store.events(), alert()), choice);
    EXPECT_EQ(chooser.choice(), choice);

    const std::vector<JSONValue> logged = records();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["name"], JSONValue("bubblewrap"));
    EXPECT_EQ(logged[0]["app"], JSONValue());
    EXPECT_EQ(logged[0]["via"], JSONValue("launch"));
    EXPECT_EQ(logged[0]["data"], (JSONValue{{"helpers", false}}));
    EXPECT_TRUE(alerts.isEmpty());
    // No file of this name may be left in the store's folder once the choice is made.
    EXPECT_FALSE(QFile::exists(store.root + QStringLiteral("/.sandbox-canary")));
}

// Only "helper" changes the order, and this program has no launchers: it then has no sandbox.
// Any other text, or a near miss, is no preference.
TEST_F(AppSandboxTest, OnlyThePreferenceHelperChangesTheChoice)
{
    REQUIRE_SANDBOX();
    // The match is exact, case included: "helper" counts and "Helper" does not. Even "unavailable"
    // can't switch the sandbox off. The last case stores an invalid QVariant instead of a text.
    const std::vector<std::pair<QVariant, SandboxBackend>> cases = {
        {QStringLiteral("helper"), SandboxBackend::Unavailable},
        {QStringLiteral("Helper"), SandboxBackend::Bubblewrap},
        {QStringLiteral("unavailable"), SandboxBackend::Bubblewrap},
        {QStringLiteral("seatbelt"), SandboxBackend::Bubblewrap},
        {QStringLiteral("bwrap"), SandboxBackend::Bubblewrap},
        {QVariant(), SandboxBackend::Bubblewrap},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        prefer(value);
        // A chooser keeps its first choice, so each value needs a new one; a shared one would
        // answer every case with the first result.
        SandboxChooser chooser(settingsPath);
        EXPECT_EQ(decide(chooser), expected);
    }
}

TEST_F(AppSandboxTest, TheNoticeComesOncePerUserAndTheAnswerWaitsForIt)
{
    // This preference leads to Unavailable even where bubblewrap works, so there is a notice to
    // test.
    prefer(QStringLiteral("helper"));
    SandboxChooser first(settingsPath);
    // A run asking meanwhile gets the answer only once the notice was closed.
    std::optional<SandboxBackend> early;
    bool waitedDuringNotice = false;
    std::shared_ptr<SandboxChoice> reentered;
    const std::shared_ptr<SandboxChoice> choice =
        first.choose(store.root, store.events(), [&](QString title, QString text) {
            alerts.append(title + u'|' + text);
            // The condition never holds, so this turns the event loop for the full 200 ms. An
            // answer that wasn't held back would have time to reach early, and the next line would
            // see it.
            spinUntil([] { return false; }, 200);
            waitedDuringNotice = !early;
            // The mark is already in the settings while the notice is still open, so a program
            // that ends at this moment doesn't show it again at the next launch.
            EXPECT_TRUE(QSettings(settingsPath, QSettings::IniFormat).value("sandboxNotice-unavailable").toBool());
            // An app that needs the choice while the notice is up gets the one being made.
            reentered = first.choose(store.root, store.events(), alert());
        });
    // The coroutine reaches early and choice through the lambda's captures, which live in the
    // lambda object and not in the coroutine. The lambda therefore has a name and outlives the
    // wait; a temporary called on the spot would leave the captures dangling.
    auto asking = [&]() -> QCoro::Task<void> { early = co_await choice->backend(); };
    QCoro::Task<void> waiting = asking();
    ASSERT_TRUE(spinUntil([&] { return early.has_value(); }, 30000));
    EXPECT_EQ(*early, SandboxBackend::Unavailable);
    EXPECT_TRUE(waitedDuringNotice);
    EXPECT_EQ(reentered, choice);
    EXPECT_EQ(alerts, QStringList{unavailableNotice});

    // The next launch decides and logs again, and says nothing.
    SandboxChooser second(settingsPath);
    // This chooser finds the mark the first one left in the settings file. It is given a working
    // alert function too, so the count staying at 1 shows that the mark is what keeps it quiet.
    EXPECT_EQ(decide(second), SandboxBackend::Unavailable);
    EXPECT_EQ(alerts.size(), 1);
    const std::vector<JSONValue> logged = records();
    // One record for each chooser: the mark silences the notice, not the log.
    ASSERT_EQ(logged.size(), 2u);
    for (const JSONValue& record : logged) {
        EXPECT_EQ(record["name"], JSONValue("unavailable"));
        EXPECT_EQ(record["data"], (JSONValue{{"helpers", false}}));
    }
}

TEST_F(AppSandboxTest, NoticeTexts)
{
    // The normal backend has nothing to tell the user, so there is no text at all. Of the two
    // others, only having no sandbox counts as critical.
    EXPECT_EQ(AppSandbox::notice(SandboxBackend::Bubblewrap), std::nullopt);
    const std::optional<AppSandbox::AlertText> none = AppSandbox::notice(SandboxBackend::Unavailable);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->critical);
    EXPECT_EQ(none->title + u'|' + none->text, unavailableNotice);
    const std::optional<AppSandbox::AlertText> backup = AppSandbox::notice(SandboxBackend::Helper);
    ASSERT_TRUE(backup);
    EXPECT_FALSE(backup->critical);
    EXPECT_EQ(backup->title, "Merrowby uses its backup sandbox on this computer");
}

namespace {

// Write permission names two settings, "out" and "note", but only "out" is a folder. "in" and
// "one" have no such permission and can only become readable. The remaining settings are there to
// be left out: one never gets a value, one gets a number and one gets the store's own folder.
const char* filer = R"({"schema": "merrowby/v0", "app": "filer",
    "permissions": ["files.write:out", "files.write:note"],
    "settings": {"out": {"type": "folder", "label": "Out"},
                 "in": {"type": "storage", "label": "In"},
                 "one": {"type": "file", "label": "One"},
                 "note": {"type": "text", "label": "Note"},
                 "unset": {"type": "folder", "label": "Unset"},
                 "odd": {"type": "folder", "label": "Odd"},
                 "keys": {"type": "folder", "label": "Keys"}}})";

} // namespace

TEST_F(AppSandboxTest, AnAppsFirstSubjectMakesTheChoiceAndItsSetupFollowsItsGrants)
{
    REQUIRE_SANDBOX();
    const QString out = temp.filePath(QStringLiteral("out"));
    const QString in = temp.filePath(QStringLiteral("in"));
    QDir().mkpath(out);
    QDir().mkpath(in);
    QFile one(temp.filePath(QStringLiteral("one.txt")));
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write("read me");
    one.close();
    install(json(filer));
    // The note's value is a real folder and the app has write permission for it, so only its text
    // type keeps it out of the lists.
    store.saveSettings(QStringLiteral("filer"), JSONObject{{"out", out},
                                                           {"in", in},
                                                           {"one", one.fileName()},
                                                           {"note", temp.path()},
                                                           {"odd", 7},
                                                           {"keys", store.root}});
    SandboxChooser chooser(settingsPath);
    // Set before the app is loaded. The chooser is declared before the app, so it is destroyed
    // after it.
    services.sandboxChooser = &chooser;
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("filer"));

    // Nothing has called choose() yet in this test, so asking for this subject is what makes the
    // choice.
    const GrantSubject subject = app->environment().subject(Origin::user());
    ASSERT_TRUE(subject.sandbox);
    ASSERT_TRUE(subject.sandbox->choice);
    EXPECT_EQ(subject.sandbox->choice, chooser.choice());
    EXPECT_EQ(subject.sandbox->helpers.has_value(), false);
    // Written only where granted; a text setting, a missing or odd value and the store give none.
    EXPECT_EQ(subject.sandbox->writeFolders, QStringList{QDir(out).canonicalPath()});
    // Despite its name the list takes single files too. The folder "out" is not repeated here, as
    // it is already among the writable ones.
    EXPECT_EQ(subject.sandbox->readFolders,
              (QStringList{QDir(in).canonicalPath(), QFileInfo(one.fileName()).canonicalFilePath()}));

    // The launch comes later and finds the choice made; it is logged once.
    EXPECT_EQ(chooser.choose(store.root, store.events(), alert()), subject.sandbox->choice);
    EXPECT_EQ(TestLoop::run([&] { return subject.sandbox->choice->backend(); }), SandboxBackend::Bubblewrap);
    EXPECT_EQ(records().size(), 1u);

    // A real run: the granted folder takes writes, the others are read only.
    auto sh = [](const QString& script) {
        return ProcessRequest{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, std::nullopt, {}, 10};
    };
    const ProcessOutput done = TestLoop::run([&] {
        // The "&&" makes the write depend on the read, so made.txt proves both. Passing both paths
        // to one arg() call fills them in together, so a percent sign in the first path can't be
        // taken for a place marker.
        return Sandbox::run(sh(QStringLiteral("cat '%1' && echo made > '%2/made.txt'").arg(one.fileName(), out)),
                            subject, false);
    });
    EXPECT_EQ(done.out, "read me");
    // Looked up from outside the sandbox, so the write has reached the real folder and not a
    // private copy.
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/made.txt")));
    // The shell can't open the file for writing and exits with an error, which the run reports as
    // a ProcessFailure.
    EXPECT_THROW(TestLoop::run(
                     [&] { return Sandbox::run(sh(QStringLiteral("echo no > '%1/no.txt'").arg(in)), subject, false); }),
                 ProcessFailure);
    EXPECT_FALSE(QFile::exists(in + QStringLiteral("/no.txt")));
    // The note of a sandboxed run may come a little after the run itself, so the test waits for
    // it, and checks that there are grants before reading them.
    ASSERT_TRUE(spinUntil([&] { return app->approval().grants() && app->approval().grants()->sandboxedRun; }));
}

TEST_F(AppSandboxTest, ASettingNeverOpensAPlaceTheSandboxKeepsClosed)
{
    // Credentials and browser profiles stay closed even when picked, directly or through a link
    // that a run could have planted in a folder it may write.
    struct HomeBack {
        // Read when the object is made, before HOME is changed below. The destructor puts it back
        // on every way out of the test, including the early return of a failed ASSERT, so later
        // tests in this process see the real home.
        QByteArray saved = qgetenv("HOME");
        ~HomeBack() { qputenv("HOME", saved); }
    } homeBack;
    const QString home = temp.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/.aws"));
    QDir().mkpath(home + QStringLiteral("/.mozilla/profile"));
    QDir().mkpath(home + QStringLiteral("/work"));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/.aws"), home + QStringLiteral("/work/out")));
    // Done before the app is loaded, so that the closed places are those under the temporary home
    // and the real one isn't involved.
    qputenv("HOME", QFile::encodeName(home));
    install(json(filer));
    // The second path looks like an ordinary folder inside "work"; only following the link shows
    // that it leads to ".aws".
    for (const QString& out : {home + QStringLiteral("/.aws"), home + QStringLiteral("/work/out")}) {
        SCOPED_TRACE(out.toStdString());
        // "out" has write permission and "in" has not, so one load tries both the writable and the
        // readable list.
        store.saveSettings(QStringLiteral("filer"),
                           JSONObject{{"out", out}, {"in", home + QStringLiteral("/.mozilla/profile")}});
        const std::unique_ptr<RunningApp> app = load(QStringLiteral("filer"));
        const GrantSubject subject = app->environment().subject(Origin::user());
        ASSERT_TRUE(subject.sandbox);
        EXPECT_TRUE(subject.sandbox->writeFolders.isEmpty());
        EXPECT_TRUE(subject.sandbox->readFolders.isEmpty());
        // No file "x" was made there: the denial goes by the place and doesn't need the file to
        // exist.
        EXPECT_TRUE(subject.sandbox->policy(subject, false).deniesRead(SandboxPolicy::real(home + "/.aws/x")));
    }
}

TEST_F(AppSandboxTest, AppsWithoutAChooserOrSettingsObjectGetNoChoiceOrFolders)
{
    // Here "settings" is an array instead of an object, and the test sets no chooser. The subject
    // still carries a sandbox setup, with a null choice and empty lists, so code that uses the
    // choice has to check for null.
    install(json(R"({"schema": "merrowby/v0", "app": "bare", "name": "Bare", "settings": ["x"]})"));
    const std::unique_ptr<RunningApp> app = load(QStringLiteral("bare"));
    const GrantSubject subject = app->environment().subject(Origin::user());
    ASSERT_TRUE(subject.sandbox);
    EXPECT_EQ(subject.sandbox->choice, nullptr);
    EXPECT_TRUE(subject.sandbox->writeFolders.isEmpty());
    EXPECT_TRUE(subject.sandbox->readFolders.isEmpty());
}

TEST_F(AppSandboxTest, TheFullAccessAlerts)
{
    install(json(R"({"schema": "merrowby/v0", "app": "named", "name": "Tally"})"));
    // The name is a number and not a text, so the question below falls back to the app's id,
    // "nameless".
    install(json(R"({"schema": "merrowby/v0", "app": "nameless", "name": 3})"));
    QStringList asked;
    bool accept = true;
    // accept is captured by reference, so the test can change the user's answer between two
    // questions without setting a new function.
    services.ask = [&](QString title, QString text, QString button) -> QCoro::Task<bool> {
        asked.append(title + u'|' + text + u'|' + button);
        co_return accept;
    };
    services.alert = [&](QString title, QString text) { alerts.append(title + u'|' + text); };
    const std::unique_ptr<RunningApp> named = load(QStringLiteral("named"));
    const std::unique_ptr<RunningApp> nameless = load(QStringLiteral("nameless"));

    EXPECT_TRUE(TestLoop::run([&] { return AppSandbox::confirmFullAccess(*named); }));
    accept = false;
    // A refusal comes back as plain false, not as an exception.
    EXPECT_FALSE(TestLoop::run([&] { return AppSandbox::confirmFullAccess(*nameless); }));
    const QString text =
        QStringLiteral("Its scripts and commands will run outside the sandbox: they can read your keys and passwords, "
                       "change any of your files and reach any website. Turn this on only for your own tools, or "
                       "apps from developers you trust. It turns off again when the app changes what it does.");
    EXPECT_EQ(asked,
              (QStringList{"Run Tally with full access to your computer?|" + text + "|Run with Full Access",
                           "Run nameless with full access to your computer?|" + text + "|Run with Full Access"}));
    // The question is marked critical, as is the notice that there is no sandbox.
    EXPECT_TRUE(AppSandbox::fullAccessQuestion(*named).critical);

    // Title and text must reach the alert function unchanged.
    AppSandbox::showSandboxMessage(*nameless, "Run nameless once first", "Then you can see.");
    EXPECT_EQ(alerts, QStringList{"Run nameless once first|Then you can see."});

    // Without a way to ask, full access is never given.
    services.ask = nullptr;
    // Loaded again after ask was cleared, so that this app starts out with no way to ask.
    const std::unique_ptr<RunningApp> unasked = load(QStringLiteral("named"));
    // With nobody to ask, the answer is an immediate no instead of a wait or an error.
    EXPECT_FALSE(TestLoop::run([&] { return AppSandbox::confirmFullAccess(*unasked); }));
}

} // namespace merrowby
