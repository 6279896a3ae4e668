// The setup sheet as a window, offscreen, over a real store in a temporary folder and a keyring
// in memory: one sheet per app, Done that flags what is missing and then saves, starts the app
// and closes, the failures that keep the sheet open with what was typed, a sheet that goes on
// with the object a reload loads, the new-connection form's save, a connection test and loading
// choices. Set MERROWBY_PNG_DIR to keep a picture.

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/windows/SetupPanel.h"
#include "app/windows/WindowContext.h"
#include "core/async/ActionErrors.h"
#include "core/messaging/Inbox.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/files/FakeFileChooser.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using namespace RuntimeFixture;

// The app most of these tests install. Fresh from installation it lacks two things: the required
// "brew" setting, and a key for "stripe", which no setting names and which is asked for because
// the "feed" source authenticates with it. "cups" and "account" are optional, so leaving them
// empty blocks nothing. "ping" adds 1 to "count", which starts at 0, so the state shows how many
// times the action really ran.
const char* tea = R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea",
    "permissions": ["net:api.example.com"],
    "settings": {"brew": {"type": "text", "required": true, "label": "Brew"},
                 "cups": {"type": "number", "label": "Cups"},
                 "account": {"type": "connection", "kind": "basic"}},
    "state": {"count": {"type": "number", "default": 0}},
    "sources": {"feed": {"fetch": "https://api.example.com/feed", "auth": "stripe"}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$count"}]}}],
    "actions": {"ping": {"steps": [{"increment": {"count": 1}}]}}})";

// Sources that count what the sheet asks of them.
class CountedSources : public HeldSources {
public:
    // Replaces the base's handling with a count, so a test can tell one notice from two.
    void settingsChanged() override { ++settingsChanges; }
    int settingsChanges = 0;
};

// Each test gets its own store, keyring and library. The tests drive the panel through its own
// methods and then look at three places: the panel's model, the texts it draws, and what reached
// the store or the keyring.
class SetupPanelTest : public TestGui::Suite<SetupPanelTest, StoreFixture> {
protected:
    WindowContext windows;
    // Sets up the services but builds no library. The library is made in installed(), so a test
    // can still swap a service between the two.
    void SetUp() override
    {
        Suite::SetUp();
        // A skip raised in the base's SetUp returns only from that function, so this one has to
        // stop by itself.
        if (IsSkipped())
            return;
        // Copies of this keyring share one storage: what a panel saves through the services' copy
        // can be read back through `keys`, and a key written to `keys` is there for the panel.
        const Secrets base = Secrets::memory();
        keys = base;
        // Only writing is wrapped; the other operations stay those of the memory keyring. The flag
        // is captured as a shared pointer, so flipping *refuseWrites in the middle of a test also
        // reaches the copies already handed to the services and the library.
        keys.write = [base, refuse = refuseWrites](const QString& name, const QString& value) {
            if (*refuse)
                throw ConnectionFailure{QStringLiteral("Couldn't save '") + name
                                        + QStringLiteral("' to the keyring (-25308).")};
            base.write(name, value);
        };
        services.secrets = keys;
        // Runs whenever sources are made for an app. The caller owns the result; `counting` is a
        // bare pointer to the latest one, to be used only while its owner still keeps it. The gate
        // is fired before the sources are handed over, so no test has to do it.
        services.makeSources = [this](RunningApp&) {
            auto counted = std::make_unique<CountedSources>();
            counted->gate.fire();
            counting = counted.get();
            return counted;
        };
    }
    void TearDown() override
    {
        // The open sheets are held in a static registry that outlives a test, so one left open
        // would be found by the next test's show(). values() is a list of its own, which lets
        // cancel() take sheets out of the registry during the loop.
        for (SetupPanel* panel : SetupPanel::open().values())
            panel->cancel();
        // Lets the cancelled sheets be deleted now, while the library, the store and the window
        // context they were given still exist.
        settle();
    }

    // Installs a manifest, loads it into a new library and returns the running app, checking that
    // the manifest is valid. With `approve` false the app stays waiting for approval. The
    // reference is good until the next library->reload(), which puts a new object in the app's
    // place; after that, ask library->app() again.
    RunningApp& installed(const char* document = tea, bool approve = true)
    {
        install(json(document), approve);
        library =
            std::make_unique<Library>(store, services, LibraryServices(),
                                      Library::Defaults{temp.filePath("config/Merrowby.conf"),
                                                        temp.filePath("config/Former.conf"), temp.filePath("Former")});
        library->reload();
        // The id comes from the manifest itself, so the same helper serves the tests that bring
        // their own document.
        RunningApp* app = library->app(json(document)["app"].stringValue().value_or(""));
        EXPECT_NE(app, nullptr);
        EXPECT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
        return *app;
    }

    // Runs what the sheet has queued. processEvents() leaves deleteLater() objects alone, so their
    // deletion is sent separately; without that a closed sheet's QPointer would never turn null.
    // Several rounds are made because handling one event can post another.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The texts the sheet shows now.
    static QStringList texts(SetupPanel* panel)
    {
        // Queued work first, then the flush: the other way round, a change still waiting in the
        // queue would be missing from the texts.
        settle();
        panel->host().flush();
        return view::texts(panel->host().element());
    }

    // Sets a value the way a field's edit does, through change(), whatever the value was before.
    // Writing to the model directly would miss what change() does besides, such as forgetting an
    // earlier connection test.
    static void setValue(SetupPanel* panel, const QString& key, JSONValue value)
    {
        panel->change(key, [value](const std::optional<JSONValue>&) { return std::optional<JSONValue>(value); });
    }

    // The recorded events of one type, each as app|name|via: a key saved for "stripe" from the tea
    // sheet reads "tea|stripe|user". Comparing the whole list also catches an event recorded
    // twice.
    QStringList events(const QString& type) const
    {
        QStringList found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTime()))
            if (record["type"] == JSONValue(type))
                found.append(record["app"].plainText() + u'|' + record["name"].plainText() + u'|'
                             + record["via"].plainText());
        return found;
    }

    Secrets keys;
    // Shared with the write function made in SetUp. Change the bool it points to, not the pointer,
    // or that function keeps looking at the old one.
    std::shared_ptr<bool> refuseWrites = std::make_shared<bool>(false);
    std::unique_ptr<Library> library;
    // Null until sources are made for an app, so tests check it before use.
    CountedSources* counting = nullptr;
};

TEST_F(SetupPanelTest, OneSheetPerAppKeepingItsEdits)
{
    RunningApp& app = installed();
    SetupPanel* panel = SetupPanel::show(app, *library, windows, true);
    ASSERT_NE(panel->window(), nullptr);
    EXPECT_EQ(panel->window()->title(), "Set up Tea");
    EXPECT_TRUE(panel->window()->isVisible());
    setValue(panel, "brew", JSONValue("green"));

    // The last argument differs from the first call's, yet the open sheet comes back instead of a
    // second one.
    EXPECT_EQ(SetupPanel::show(app, *library, windows, false), panel);
    EXPECT_EQ(SetupPanel::open().size(), 1);
    EXPECT_EQ(panel->model().values.value("brew"), JSONValue("green"));
    EXPECT_TRUE(texts(panel).contains("Connection “stripe”"));

    // Pictures are taken only on request: with the variable unset or empty, this step is skipped
    // and the test checks the same things.
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty()) {
        settle();
        ui::writePng(panel->window()->grabWindow(), QDir(dir).filePath("setup-sheet.png"));
    }

    // Closing the window is "Not now": nothing is saved and the next sheet starts afresh.
    QPointer<SetupPanel> gone(panel);
    // The sheet is deleted through the event queue, not inside close(), so the QPointer can be
    // checked only after settling.
    panel->window()->close();
    settle();
    EXPECT_FALSE(gone);
    EXPECT_TRUE(SetupPanel::open().isEmpty());
    EXPECT_FALSE(store.settings("tea").value_or(JSONObject()).contains("brew"));
    SetupPanel* next = SetupPanel::show(app, *library, windows, true);
    EXPECT_NE(next, nullptr);
    EXPECT_FALSE(next->model().values.contains("brew"));
}

TEST_F(SetupPanelTest, ASheetFollowsTheLibrarysReloadWithItsEditsAndGoesWithARemovedApp)
{
    RunningApp& app = installed();
    SetupPanel* panel = SetupPanel::show(app, *library, windows, true);
    ASSERT_NE(panel, nullptr);
    setValue(panel, "brew", JSONValue("green"));
    // Guarded because a reload may delete the sheet: the bare `panel` may be used again only once
    // this is seen to be non-null. `app` refers to the object from before the reload and isn't
    // used after it.
    const QPointer<SetupPanel> held(panel);

    // The keyring's answer loads every app again: the sheet stays, on the new object.
    library->reload();
    settle();
    ASSERT_TRUE(held);
    ASSERT_NE(panel->window(), nullptr);
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(panel->app(), library->app("tea"));
    EXPECT_EQ(panel->model().values.value("brew"), JSONValue("green"));
    EXPECT_EQ(SetupPanel::show(*library->app("tea"), *library, windows, false), panel);
    EXPECT_TRUE(texts(panel).contains("Connection “stripe”"));
    // Done saves through the new object and starts it.
    panel->typeSecret("stripe", "sk_live_1");
    panel->done();
    settle();
    EXPECT_FALSE(held);
    EXPECT_EQ(store.settings("tea").value_or(JSONObject()).value("brew"), JSONValue("green"));
    EXPECT_EQ(library->app("tea")->setup().settings().value("brew"), JSONValue("green"));
    EXPECT_TRUE(library->app("tea")->isStarted());

    // An app no longer installed takes its sheet with it.
    SetupPanel* again = SetupPanel::show(*library->app("tea"), *library, windows, false);
    ASSERT_NE(again, nullptr);
    const QPointer<SetupPanel> last(again);
    // Deleting the app's folder is what uninstalls it here; the library notices at the next
    // reload, and the sheet goes with the app.
    ASSERT_TRUE(QDir(store.root + "/apps/tea").removeRecursively());
    library->reload();
    settle();
    EXPECT_FALSE(last);
    EXPECT_TRUE(SetupPanel::open().isEmpty());
}

TEST_F(SetupPanelTest, DoneFlagsWhatIsMissingThenSavesStartsAndCloses)
{
    RunningApp& app = installed();
    ASSERT_TRUE(app.setup().needsSetup());
    ASSERT_FALSE(app.isStarted());
    // Guarded, because a done() that succeeds deletes the sheet. Each refused done() below is
    // followed by a check that it is still there.
    QPointer<SetupPanel> panel = SetupPanel::show(app, *library, windows, true);

    panel->done();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->model().triedDone);
    EXPECT_EQ(texts(panel).count("Required"), 2) << "the setting and the key";

    // A key of blanks only still counts as missing.
    setValue(panel, "brew", JSONValue("green"));
    // Trimmed, this is empty, so done() treats the key as not typed at all and the sheet stays
    // open.
    panel->typeSecret("stripe", " \n ");
    panel->done();
    ASSERT_TRUE(panel);

    // Typed with blanks and line breaks around it: saved trimmed.
    panel->typeSecret("stripe", "  sk_live_1 \n");
    panel->done();
    settle();
    EXPECT_FALSE(panel);
    EXPECT_EQ(keys.read("stripe"), "sk_live_1");
    EXPECT_EQ(store.settings("tea")->value("brew"), JSONValue("green"));
    EXPECT_TRUE(store.connections().value("stripe")["saved_at"].isNumber());
    EXPECT_EQ(events("connection.saved"), QStringList{"tea|stripe|user"});
    EXPECT_EQ(app.setup().settings().value("brew"), JSONValue("green"));
    EXPECT_TRUE(app.setup().missingConnections().isEmpty());
    EXPECT_FALSE(app.setup().needsSetup());
    EXPECT_TRUE(app.isStarted());
    ASSERT_NE(counting, nullptr);
    // done() ran three times but only the last got as far as saving, so the running sources hear
    // of new settings exactly once.
    EXPECT_EQ(counting->settingsChanges, 1);
}

TEST_F(SetupPanelTest, FailuresKeepTheSheetOpenWithWhatWasTyped)
{
    RunningApp& app = installed();

    // The keyring refuses: the key stays typed and its sentence shows under it.
    *refuseWrites = true;
    QPointer<SetupPanel> panel = SetupPanel::show(app, *library, windows, true);
    setValue(panel, "brew", JSONValue("green"));
    panel->typeSecret("stripe", "sk_1");
    panel->done();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->model().secrets.value("stripe"), "sk_1");
    EXPECT_TRUE(texts(panel).contains("Couldn't save 'stripe' to the keyring (-25308)."));
    // The key is written before the settings. When the keyring refuses, the settings file is left
    // as it was, so the app never ends up with half of what was typed.
    EXPECT_FALSE(store.settings("tea").value_or(JSONObject()).contains("brew"));
    *refuseWrites = false;

    // A settings file that can't be written: the sheet says so and the app keeps its settings.
    const QString file = *store.folder("tea") + "/settings.json";
    // The file has to go first, since a folder can't be made where a file stands. With the folder
    // in place the settings can't be written, even by a user whom file permissions wouldn't stop.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    // This time the keyring accepts the key and the settings are what fails. The app must then
    // neither take the new value into its running settings nor start.
    panel->done();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(texts(panel).contains("Couldn't save the settings"));
    EXPECT_FALSE(app.setup().settings().contains("brew"));
    EXPECT_FALSE(app.isStarted());
    ASSERT_TRUE(QDir(file).removeRecursively());
    // Nothing is typed again in between: what the failed attempts left in the sheet is enough to
    // finish.
    panel->done();
    settle();
    EXPECT_FALSE(panel);
    EXPECT_TRUE(app.isStarted());
}

TEST_F(SetupPanelTest, AConnectionsFileChangedOutsideBlocksOnlySavesWithAKey)
{
    RunningApp& app = installed();
    // Gives the store a connections file of its own writing, so that there is something for an
    // outside change to differ from.
    store.saveConnection("other", JSONObject(), QDateTime::currentDateTime());
    QFile changed(store.root + "/connections.json");
    ASSERT_TRUE(changed.open(QIODevice::Append));
    // One added blank leaves the JSON's meaning as it was, and still counts as a change made
    // outside.
    changed.write(" ");
    changed.close();
    ASSERT_TRUE(store.connectionsChangeProblem());

    QPointer<SetupPanel> panel = SetupPanel::show(app, *library, windows, true);
    setValue(panel, "brew", JSONValue("green"));
    panel->typeSecret("stripe", "sk_1");
    // The refusal comes before anything is written: neither the key nor the settings are saved,
    // although only the key concerns the changed file.
    EXPECT_FALSE(panel->save());
    EXPECT_TRUE(texts(panel).contains("Couldn't save the key"));
    EXPECT_TRUE(texts(panel).contains(*store.connectionsChangeProblem()));
    EXPECT_FALSE(keys.exists("stripe"));
    EXPECT_FALSE(store.settings("tea").value_or(JSONObject()).contains("brew"));

    // Without a typed key the settings are saved.
    panel->typeSecret("stripe", "");
    // "stripe" still has no key here. Unlike done(), save() doesn't insist on what is missing; it
    // writes what there is, and with no key typed it has no reason to touch the connections file.
    EXPECT_TRUE(panel->save());
    EXPECT_EQ(store.settings("tea")->value("brew"), JSONValue("green"));
    EXPECT_FALSE(texts(panel).contains("Couldn't save the key"));
}

TEST_F(SetupPanelTest, SavingANewConnection)
{
    RunningApp& app = installed();
    // Only the keyring knows "taken"; connections.json has no record of it. The refusal below
    // therefore shows that a new name is also checked against the keys themselves.
    keys.write("taken", "x");
    QPointer<SetupPanel> panel = SetupPanel::show(app, *library, windows, true);
    // The kind decides what the form demands: "basic" needs a username and a password, while a
    // setting without a kind takes a single key or token. The rows refer to these two values, so
    // both must outlive the table.
    const JSONValue basic = json(R"({"type": "connection", "kind": "basic"})");
    const JSONValue token = json(R"({"type": "connection"})");
    const struct {
        SetupModel::NewConnection form;
        const JSONValue& setting;
        const char* problem;
    } refused[] = {
        {{"Has Space", "u", "p", {}}, basic, "Name it in lowercase with dashes, like stripe-test"},
        {{"mail", "u", " \n", {}}, basic, "Enter the password"},
        {{"mail", "", "k", {}}, token, ""}, // a key kind takes no username: saved below instead
        {{"mail", " ", "p", {}}, basic, "Enter the username"},
        {{"taken", "u", "p", {}}, basic, "'taken' already exists: pick it from the list, or choose another name"},
        {{"stripe", "", "", {}}, token, "Paste the key or token"},
    };
    for (const auto& c : refused) {
        if (!*c.problem)
            continue;
        SCOPED_TRACE(c.problem);
        panel->editNewConnection("account", c.form);
        panel->saveConnection("account", c.setting);
        ASSERT_TRUE(panel->model().adding.contains("account"));
        EXPECT_EQ(panel->model().adding["account"].problem, QString(c.problem));
        EXPECT_EQ(panel->model().adding["account"].name, c.form.name) << "the form keeps what was typed";
    }
    // None of the refused forms may have picked a connection for the setting.
    EXPECT_FALSE(panel->model().values.contains("account"));

    // Trimmed, lower-cased, joined as user:password, recorded with its kind.
    panel->editNewConnection("account", {" Stripe-Test ", " ann ", " pw \n", {}});
    panel->saveConnection("account", basic);
    EXPECT_FALSE(panel->model().adding.contains("account"));
    EXPECT_EQ(panel->model().values.value("account"), JSONValue("stripe-test"));
    EXPECT_EQ(keys.read("stripe-test"), "ann:pw");
    EXPECT_EQ(store.connections().value("stripe-test")["kind"], JSONValue("basic"));
    EXPECT_EQ(events("connection.saved"), QStringList{"tea|stripe-test|user"});
    // Looks up the key of the connection each setting has picked: "stripe-test" was just saved
    // with one, "nowhere" has none, so the answer flips with the choice alone.
    EXPECT_TRUE(panel->pickedConnectionsHaveKeys());
    setValue(panel, "account", JSONValue("nowhere"));
    EXPECT_FALSE(panel->pickedConnectionsHaveKeys());
}

TEST_F(SetupPanelTest, ANewConnectionWhoseRecordIsNotWrittenKeepsNoKey)
{
    // The key lands, then a folder stands where the connections file goes: its write fails.
    const QString file = store.root + "/connections.json";
    Secrets planting = keys;
    // The folder must appear after the key is stored and before the record is written; earlier,
    // the save could fail without a key ever landing, and there would be nothing to take back. The
    // test counts on no connection having been saved yet, so that the path is free for the folder.
    planting.write = [inner = keys.write, file](const QString& name, const QString& value) {
        inner(name, value);
        QDir().mkpath(file);
    };
    // Has to come before installed(), which hands the services to the new library.
    services.secrets = planting;
    RunningApp& app = installed();
    QPointer<SetupPanel> panel = SetupPanel::show(app, *library, windows, true);
    panel->editNewConnection("account", {"mail", "ann", "pw", {}});
    panel->saveConnection("account", json(R"({"type": "connection", "kind": "basic"})"));
    ASSERT_TRUE(panel->model().adding.contains("account"));
    EXPECT_EQ(panel->model().adding["account"].problem,
              QString("Couldn't save 'mail' to connections.json, so its key wasn't kept either"));
    // The key was really stored and then removed again. Were it kept, the name would count as
    // taken, and saving the same form again would be refused.
    EXPECT_FALSE(keys.exists("mail"));
    EXPECT_FALSE(panel->model().values.contains("account"));
    EXPECT_TRUE(events("connection.saved").isEmpty());
}

TEST_F(SetupPanelTest, ATestSavesFirstThenRunsTheAction)
{
    RunningApp& app = installed();
    keys.write("stripe", "sk");
    // The key was put in the keyring without the sheet, so the app still lists "stripe" as missing
    // until it is told to look again. After this only "brew" stands in the way.
    app.setup().refreshMissing();
    SetupPanel* panel = SetupPanel::show(app, *library, windows, true);
    // Not set up yet: the run is refused with the runtime's words.
    TestLoop::wait(panel->test("account", "ping"));
    ASSERT_TRUE(panel->model().tested.contains("account"));
    EXPECT_FALSE(panel->model().tested["account"].ok);
    EXPECT_FALSE(panel->model().tested["account"].message.isEmpty());

    setValue(panel, "brew", JSONValue("green"));
    // The same call now succeeds, because it first saves the "brew" typed just above, which
    // completes the setup.
    TestLoop::wait(panel->test("account", "ping"));
    EXPECT_EQ(app.setup().settings().value("brew"), JSONValue("green")) << "saved before the run";
    EXPECT_TRUE(panel->model().tested["account"].ok);
    EXPECT_EQ(panel->model().tested["account"].message, "Works");
    EXPECT_TRUE(panel->model().busy.isEmpty());
    // Exactly 1 after two calls: the refused run did not reach the action's step.
    EXPECT_EQ(app.state().values().value("count"), JSONValue(1));
}

TEST_F(SetupPanelTest, AChosenPlaceUsesTheRoomBesideItsButtons)
{
    RunningApp& app = installed(R"({"schema": "merrowby/v0", "app": "shots", "name": "Shots",
        "permissions": [], "settings": {"media": {"type": "storage", "label": "Upload to"}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "hi"}]}}]})");
    QPointer<SetupPanel> panel = SetupPanel::show(app, *library, windows, true);
    // Long enough that the summary has to compete with the buttons for the width of the row.
    setValue(panel, "media", json(R"({"kind": "s3", "bucket": "media", "prefix": "2026/holidays/",
                                      "connection": "r2-shots-and-more"})"));
    // Called for its settling and flushing, not for the texts: the items must be laid out before
    // they are measured.
    texts(panel);
    const QQuickItem* summary = panel->host().itemFor("summary");
    const QQuickItem* button = panel->host().itemFor("choose:media");
    ASSERT_TRUE(summary && button);
    // From the summary's right edge to the button's left edge, both in scene coordinates because
    // the two items have different parents' coordinates to start from. A wide gap would mean the
    // text was shortened while there was still room.
    const double gap = button->mapToScene({0, 0}).x() - summary->mapToScene({summary->width(), 0}).x();
    // Cut short only where the buttons begin: the flexible space between them yields first.
    EXPECT_LT(gap, 30) << "summary " << summary->width() << " wide";
}

TEST_F(SetupPanelTest, APictureOfEveryBasicKindOfField)
{
    RunningApp& app = installed(R"({"schema": "merrowby/v0", "app": "mixer", "name": "Mixer",
        "permissions": ["net:$settings.server"],
        "sources": {"feed": {"fetch": "$settings.server"}},
        "settings": {"server": {"type": "url", "label": "Server", "required": true},
                     "loud": {"type": "toggle", "label": "Loud"},
                     "mode": {"type": "select", "label": "Mode", "options": ["fast", "slow"]},
                     "every": {"type": "duration", "label": "Interval"},
                     "people": {"type": "list", "label": "People", "max": 3,
                                "item": {"name": {"type": "text", "label": "Name"},
                                         "age": {"type": "number", "label": "Age"}}}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Mixer"}]}}]})");
    SetupPanel* panel = SetupPanel::show(app, *library, windows, true);
    // The sheet tells where the app will send data by the host alone, lower-cased and without the
    // path: this URL gives "Sends to mix.example.com".
    setValue(panel, "server", JSONValue("https://Mix.example.com/api"));
    setValue(panel, "loud", JSONValue(true));
    setValue(panel, "mode", JSONValue("slow"));
    // The list has fewer entries than its maximum of 3, and the second has no age, so the picture
    // also shows an item that is partly filled in.
    setValue(panel, "people", json(R"([{"name": "Ann", "age": 31}, {"name": "Bo"}])"));
    const QStringList shown = texts(panel);
    for (const char* text : {"Sends to mix.example.com", "Mode", "People"})
        EXPECT_TRUE(shown.contains(text)) << text;
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(panel->window()->grabWindow(), QDir(dir).filePath("setup-sheet-fields.png"));
}

// An app that only takes events gets a sheet that shows how to reach its inbox, never one with
// nothing but its header and buttons; "New token" replaces the stored token.
TEST_F(SetupPanelTest, AnInboxOnlyAppShowsItsInbox)
{
    RunningApp& app = installed(R"({"schema": "merrowby/v0", "app": "hooked", "name": "Hooked",
        "permissions": ["inbox:events"],
        "sources": {"events": {"inbox": "events", "mode": "push"}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Hooked"}]}}]})");
    SetupPanel* panel = SetupPanel::show(app, *library, windows, true);
    const QStringList shown = texts(panel);
    EXPECT_TRUE(shown.contains("Inbox “events”"));
    EXPECT_TRUE(shown.contains(Inbox::hookCommand("hooked", "events")));
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(panel->window()->grabWindow(), QDir(dir).filePath("setup-sheet-inbox.png"));

    const std::optional<QString> before = store.inboxToken("hooked", "events", false);
    ASSERT_TRUE(before);
    bool pressed = false;
    // Found by its help text, as the tree may hold other buttons; `pressed` makes the test fail if
    // none matches, rather than compare two equal tokens.
    for (const view::ButtonInfo& button : view::buttons(panel->host().element()))
        if (button.help.startsWith(QStringLiteral("Replaces this inbox's token"))) {
            // Copied out before it is called, since pressing changes the sheet and may replace the
            // view that owns the function.
            const std::function<void()> action = button.element->as<view::Button>()->action;
            action();
            pressed = true;
        }
    ASSERT_TRUE(pressed);
    const std::optional<QString> after = store.inboxToken("hooked", "events", false);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
}

TEST_F(SetupPanelTest, TheSheetHoldsTheAppsShortcutRowsAndTheirChoicesSaveAtOnce)
{
    RunningApp& app = installed(R"({"schema": "merrowby/v0", "app": "keyed", "name": "Keyed", "permissions": [],
        "state": {"n": {"type": "number"}},
        "cards": [{"id": "main", "layout": {"column": [{"stat": "$n"}]}}],
        "actions": {"bump": {"steps": [{"increment": {"n": 1}}]}},
        "shortcuts": {"actions": {"bump": {"keys": "ctrl+opt+k"}}}})");
    SetupPanel* panel = SetupPanel::show(app, *library, windows, true);
    QStringList shown = texts(panel);
    EXPECT_TRUE(shown.contains("Keyboard shortcuts")) << shown.join(u'|').toStdString();
    // The manifest's "ctrl+opt+k" is shown with this platform's keys: ctrl as Super and opt as
    // Alt. The stored choice below keeps the manifest's spelling.
    EXPECT_TRUE(shown.contains("Use Super+Alt+K for Bump?"));
    // After the app's name and its "Settings", above the sheet's own buttons.
    EXPECT_GT(shown.indexOf("Keyboard shortcuts"), shown.indexOf("Settings"));
    // The buttons by their labels' texts, in order.
    const auto buttons = [&] {
        // Collected afresh at each call, because every press can redraw the sheet with other
        // buttons. The actions are copies, so they stay callable after such a redraw.
        std::vector<std::pair<QString, std::function<void()>>> found;
        for (const view::ButtonInfo& button : view::buttons(panel->host().element())) {
            const view::Button* made = button.element->as<view::Button>();
            found.emplace_back(view::Inspector(made->label).texts().join(u' '), made->action);
        }
        return found;
    };
    const auto labels = [&] {
        QStringList all;
        for (const auto& [label, action] : buttons())
            all.append(label);
        return all;
    };
    EXPECT_EQ(labels(), (QStringList{"Use", "Choose Another…", "Skip", "Not now", "Done"}));
    // Presses the first button with exactly this label and says whether there was one, so a
    // renamed or missing button fails the test at the press.
    const auto press = [&](const QString& title) {
        for (const auto& [label, action] : buttons())
            if (label == title) {
                const std::function<void()> run = action;
                run();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(press(QStringLiteral("Use")));
    // Stored under the app's id and the action's path, and already there although Done was never
    // pressed: shortcut choices don't wait for the sheet's save.
    EXPECT_EQ(library->choices().shortcutChoices().value(QStringLiteral("keyed/actions.bump")),
              Shortcuts::Choice::use(QStringLiteral("ctrl+opt+k")));
    shown = texts(panel);
    EXPECT_EQ(labels(), (QStringList{"Change…", "Turn Off", "Not now", "Done"}));
    EXPECT_FALSE(shown.contains("Use Super+Alt+K for Bump?"));
    // Recording lasts across the sheet's redraws.
    ASSERT_TRUE(press(QStringLiteral("Change…")));
    EXPECT_TRUE(texts(panel).contains("Type the new keys…")) << texts(panel).join(u'|').toStdString();
    // No setting has this name; the new value serves only to make the sheet redraw while the keys
    // are being recorded.
    setValue(panel, "unused", JSONValue(1));
    EXPECT_TRUE(texts(panel).contains("Type the new keys…"));
    EXPECT_EQ(labels(), (QStringList{"Cancel", "Not now", "Done"}));
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(panel->window()->grabWindow(), QDir(dir).filePath("setup-sheet-shortcuts.png"));
}

TEST_F(SetupPanelTest, ChoicesLoadOnlyForAnApprovedApp)
{
    // Installed but not approved. Its sheet still opens and takes edits, but loading choices must
    // neither save them nor reach the sources.
    RunningApp& waiting = installed(tea, false);
    SetupPanel* panel = SetupPanel::show(waiting, *library, windows, true);
    setValue(panel, "brew", JSONValue("green"));
    TestLoop::wait(panel->loadOptions("feed"));
    EXPECT_FALSE(store.settings("tea").value_or(JSONObject()).contains("brew")) << "nothing saved";
    ASSERT_NE(counting, nullptr);
    // The sources exist even for a waiting app, so an empty list means they were not asked, not
    // that there was nobody to ask.
    EXPECT_TRUE(counting->asked.isEmpty());
}

// A setting's "create" makes a folder only inside home, named without "." or ".." steps and
// reached through no symbolic link.
TEST(SetupPanelFolders, CreatableFoldersStayInsideHome)
{
    QTemporaryDir temp;
    // Passed to creatableFolder() explicitly, so this test doesn't depend on the HOME of whoever
    // runs it.
    const QString home = temp.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home + "/Pictures"));
    ASSERT_TRUE(QDir().mkpath(temp.filePath("elsewhere")));
    ASSERT_TRUE(QFile::link(temp.filePath("elsewhere"), home + "/link"));
    QFile file(home + "/notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Several missing levels may be made at once, and doubled or trailing slashes do no harm. Home
    // itself is refused, as is a path that runs through a file. The path starting with home + "x"
    // begins with the same characters as home but is its neighbour, so comparing the beginnings of
    // the strings isn't enough.
    const struct {
        QString path;
        bool allowed;
    } cases[] = {
        {home + "/Pictures/Shots", true},
        {home + "/New/Deeper/Still", true},
        {home + "//Pictures///Shots/", true},
        {home, false},
        {temp.filePath("elsewhere/Shots"), false},
        {home + "/../elsewhere/Shots", false},
        {home + "/Pictures/../Shots", false},
        {home + "/./Shots", false},
        {home + "/link/Shots", false},
        {home + "/notes.txt/Shots", false},
        {home + "x/Shots", false},
        {"Pictures/Shots", false},
        {"~/Shots", false}, // expanded before it gets here
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetupPanel::creatableFolder(c.path, home).has_value(), c.allowed) << qPrintable(c.path);
    // What comes back is the tidied path, without the extra slashes, not the one passed in.
    EXPECT_EQ(SetupPanel::creatableFolder(home + "//Pictures///Shots/", home), home + "/Pictures/Shots");
    EXPECT_EQ(SetupPanel::expandedHome("~/Shots"), QDir::homePath() + "/Shots");
    // Only "~/" stands for home; another user's "~other" is left as it is.
    EXPECT_EQ(SetupPanel::expandedHome("~other/Shots"), "~other/Shots");
}

// At namespace scope because the names source is a plain function with nowhere else to keep its
// state. The test that uses it sets both variables before it starts.
QStringList loaded;
bool namesFail = true;

QCoro::Task<QStringList> countedNames(bool reminderLists)
{
    // Noted before the failure, so that loads which fail are counted too.
    loaded.append(reminderLists ? "lists" : "calendars");
    if (namesFail)
        throw ActionFailure("Reminders aren't available here");
    co_return reminderLists ? QStringList{"Chores"} : QStringList{"Home"};
}

TEST_F(SetupPanelTest, AStartFolderIsMadeOnlyWhenConfirmedAndStillInsideHome)
{
    QTemporaryDir rooms;
    const QString home = rooms.filePath("home"), elsewhere = rooms.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(elsewhere));
    // Puts HOME back however the test ends, also when a failed ASSERT returns early. It reads the
    // old value as it is constructed, so it must stand above the line that changes HOME.
    const struct HomeBack {
        QByteArray was = qgetenv("HOME");
        ~HomeBack() { qputenv("HOME", was); }
    } homeBack;
    qputenv("HOME", home.toUtf8());
    RunningApp& app = installed(R"({"schema": "merrowby/v0", "app": "shots", "name": "Shots", "permissions": [],
        "settings": {"folder": {"type": "folder", "label": "Where", "default": "~/Shots/New", "create": true}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "hi"}]}}]})");
    QPointer<SetupPanel> panel = SetupPanel::show(app, *library, windows, true);
    // No portal here: the person cancels Qt's dialog once the start folder is settled.
    const FileDialogCanceller cancels;
    const JSONValue setting = json(R"({"type": "folder", "default": "~/Shots/New", "create": true})");
    const struct {
        const char* label;
        bool yes;
        bool linkMeanwhile; // a link to elsewhere appears on the way while the question stands
        bool made;
    } cases[] = {
        {"declined", false, false, false},
        {"a link put on the way while asking", true, true, false},
        {"confirmed", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the previous case left. The link goes first, and only the link:
        // QFile::remove() doesn't follow it. Emptying the folder first would go through a link and
        // delete what is in `elsewhere`. When "Shots" is a real folder, the first call does
        // nothing.
        QFile::remove(home + "/Shots");
        QDir(home + "/Shots").removeRecursively();
        QDir(elsewhere + "/New").removeRecursively();
        QStringList asked;
        // The function refers to this round's `asked` and `c`, so it must not be called after the
        // round ends. The wait below finishes the call, and the next round sets a new function
        // before asking again.
        panel->setConfirmCreate([&asked, &c, home, elsewhere](QString folder) -> QCoro::Task<bool> {
            asked.append(folder);
            // Now "Shots/New" would be created inside `elsewhere`, although the path passed the
            // check before the question was asked. It has to be checked again after the answer, or
            // the yes would create a folder outside home.
            if (c.linkMeanwhile)
                QFile::link(elsewhere, home + "/Shots");
            co_return c.yes;
        });
        TestLoop::wait(panel->chooseFolder("folder", setting));
        EXPECT_EQ(asked, QStringList{home + "/Shots/New"});
        // isDir() follows links, so a folder reached through a linked "Shots" is ruled out
        // separately.
        EXPECT_EQ(QFileInfo(home + "/Shots/New").isDir() && !QFileInfo(home + "/Shots").isSymLink(), c.made);
        EXPECT_FALSE(QFileInfo::exists(elsewhere + "/New"));
        EXPECT_FALSE(panel->model().values.contains("folder")) << "no chooser answered";
    }
}

TEST_F(SetupPanelTest, NamesLoadUntilTheyArriveAndANewChoiceForgetsTheLastTest)
{
    RunningApp& app = installed(R"({"schema": "merrowby/v0", "app": "lists", "name": "Lists",
        "permissions": ["reminders.read"],
        "settings": {"list": {"type": "reminders.lists"}, "token": {"type": "connection", "test": "ping"}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Lists"}]}}],
        "state": {"count": {"type": "number", "default": 0}},
        "actions": {"ping": {"steps": [{"increment": {"count": 1}}]}}})");
    loaded.clear();
    namesFail = true;
    // Set before the sheet is shown, because showing it starts the first load.
    SetupPanel::setNamesSource(countedNames);
    SetupPanel* panel = SetupPanel::show(app, *library, windows, true);
    settle();
    // Shown once: one load, which failed and is kept for "Try Again".
    EXPECT_EQ(loaded, QStringList{"lists"});
    EXPECT_EQ(panel->model().eventKitProblem.value("list"), "Reminders aren't available here");
    EXPECT_TRUE(texts(panel).contains("Reminders aren't available here"));
    namesFail = false;
    // A failure is not remembered as an answer: the second call asks the source again, and its
    // success also clears the problem.
    TestLoop::wait(panel->loadNames("list", "reminders.lists"));
    EXPECT_EQ(panel->model().eventKitNames.value("list"), QStringList{"Chores"});
    EXPECT_FALSE(panel->model().eventKitProblem.contains("list"));
    // Loaded names are not asked for again while the sheet is open.
    TestLoop::wait(panel->loadNames("list", "reminders.lists"));
    EXPECT_EQ(loaded, (QStringList{"lists", "lists"}));
    EXPECT_FALSE(texts(panel).contains("Reminders aren't available here"));

    TestLoop::wait(panel->test("token", "ping"));
    ASSERT_TRUE(panel->model().tested.contains("token"));
    // The result belonged to the connection picked before, so a new choice must not go on showing
    // it as tested.
    setValue(panel, "token", JSONValue("other"));
    EXPECT_FALSE(panel->model().tested.contains("token"));
    // The source is static and would otherwise serve the sheets of later tests as well.
    SetupPanel::setNamesSource({});
}

} // namespace
} // namespace merrowby
