// The global shortcuts of the launched program on a real X server (Xvfb and openbox, started by
// tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb): keys pressed with xdotool
// while another program (xlogo) has the keyboard run an installed app's action, with Caps Lock
// or Num Lock on too; a held shortcut starts once and its release follows; a shortcut turned
// off lets go of its keys; keys hold-key-grab holds are reported as taken and become the
// program's once it lets go; a key the layout loses stops being grabbed; the program's own keys
// hide and show the pop-outs and open the Dashboard. Skips outside that session (the ctest
// entry fails when it skips).

#include "app/launch/AppDelegate.h"
#include "app/launch/PopOutWindows.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalKeys.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/SetupPanel.h"
#include "core/grants/GrantRecord.h"
#include "core/review/AppDiff.h"
#include "core/shell/WindowGeometry.h"
#include "core/store/AppFiles.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "ui/view/ViewHost.h"

#include <QDateTime>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

// Counts its presses; a hold shortcut writes "down" and "up" in the order they ran.
const char* counter = R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "permissions": [],
    "state": {"n": {"type": "number"}, "log": {"type": "list"}},
    "cards": [{"id": "main", "layout": {"column": [{"stat": "$n", "label": "Presses"}]}}],
    "actions": {"bump": {"steps": [{"increment": {"n": 1}}]},
                "start": {"steps": [{"push": {"log": "down"}, "at": "end"}]},
                "stop": {"steps": [{"push": {"log": "up"}, "at": "end"}]}},
    "shortcuts": {"actions": {"bump": {"keys": "%3"}, "start": {"keys": "%4", "on_release": "stop"}}}})";

// Fixture for driving the launched program through the X server. A test installs apps into a
// temporary store, launches the delegate in this process, presses keys with an outside tool and
// polls until the effect shows. install() comes before launch(), because launching is what
// registers the chosen keys; count(), log() and launch()'s reference need a live delegate. Apps
// write their shortcuts as ctrl+opt, which the tests press as super+alt.
class GlobalShortcutsDesktop : public TestGui::Suite<GlobalShortcutsDesktop> {
public:
    static bool wanted() { return TestGui::onDesktop("MERROWBY_DESKTOP_TEST"); }
    static constexpr const char* needs =
        "needs the desktop session of tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb";

protected:
    void SetUp() override
    {
        Suite::SetUp();
        // A skip inside the base SetUp() only returns from that function, so this one has to stop
        // by itself.
        if (IsSkipped())
            return;
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath("Merrowby");
    }
    void TearDown() override
    {
        // The delegate goes first, while its folder still exists. A reset is harmless when the
        // test never launched or already dropped it. Objects it left to deleteLater() are then
        // destroyed here, since no event loop runs between tests to do it.
        made.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QProcess* process : {&other, &holder}) {
            // Closing its input is what ends hold-key-grab; whatever is still running after that,
            // xlogo for instance, is terminated and given three seconds.
            process->closeWriteChannel();
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(3000);
            }
        }
    }
    // A new object over the same root on each call: install() writes through one and the delegate
    // gets another, so they meet in the folder.
    StoreFiles store() const { return StoreFiles(root, Integrity::memory()); }

    // Writes an app to the store as if the user had installed and approved it. `bump` and `hold`
    // go into the manifest as its suggested keys; with `chosen` they are also saved as the user's
    // choice for both actions.
    void install(const QString& id, const QString& bump, const QString& hold, bool chosen = true, QString name = {})
    {
        // The default name shows up in conflict messages: id "tally" becomes "Counter tally", as
        // in "Super+Alt+T is used by Counter tally: Start".
        if (name.isEmpty())
            name = QStringLiteral("Counter ") + id;
        // The four values are filled in together, so a "%1" inside one is not replaced again. They
        // enter the JSON unescaped: a quote or backslash in a name would make it invalid, and the
        // parse below is dereferenced unchecked.
        const QByteArray bytes = QString::fromUtf8(counter).arg(id, name, bump, hold).toUtf8();
        StoreFiles files = store();
        files.install(id, bytes, {}, false);
        // Saved after the install because the record holds hashes of the installed files, along
        // with a fingerprint of the same manifest bytes.
        files.saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), "user", {}, {},
                                         AppFiles::hashes(files.files(id)), false,
                                         AppDiff::fingerprint(*JSONValue::parse(bytes))));
        if (chosen) {
            Shortcuts::setShortcut(files, id + QStringLiteral("/actions.bump"), Shortcuts::Choice::use(bump));
            Shortcuts::setShortcut(files, id + QStringLiteral("/actions.start"), Shortcuts::Choice::use(hold));
        }
    }

    // Starts the program on the test's store. The fixture owns the delegate, so the returned
    // reference is good until `made` is reset.
    AppDelegate& launch()
    {
        // The settings paths lie in the temporary folder too, which keeps the test away from the
        // user's own settings.
        made = std::make_unique<AppDelegate>(store(), Library::Defaults{folder.filePath("Merrowby.conf"),
                                                                        folder.filePath("Pellinor.conf"),
                                                                        folder.filePath("Pellinor")});
        made->launch();
        return *made;
    }

    // Another program's window has the keyboard.
    void otherInFront()
    {
        // xlogo is started on first use and again if it has ended; a new process has a new window,
        // so the remembered id is dropped.
        if (other.state() == QProcess::NotRunning) {
            other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("200x200+600+300")});
            ASSERT_TRUE(other.waitForStarted());
            otherWindow.clear();
        }
        // Found once: the window stays while the program runs.
        for (int tries = 0; otherWindow.isEmpty() && tries < 5; ++tries)
            otherWindow = run(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--class", "xlogo"})
                              .split(u'\n', Qt::SkipEmptyParts)
                              .value(0);
        // A failed assertion returns from this helper only; the calling test records the failure
        // and goes on.
        ASSERT_FALSE(otherWindow.isEmpty());
        run(QStringLiteral("xdotool"), {"windowactivate", "--sync", otherWindow});
        // xdotool waits for the X server, but Qt hears of the lost focus through its own event
        // loop. With no focus window here, a key can reach the program only through its grab.
        ASSERT_TRUE(waitFor([] { return QGuiApplication::focusWindow() == nullptr; }));
    }

    // Presses and releases the whole combination. The action runs later from the event loop, so
    // callers wait for its effect.
    static void press(const QString& keys) { run(QStringLiteral("xdotool"), {"key", keys}); }

    // Gives -1 for an app the library doesn't have, so that it can't pass for one with no presses,
    // and 0 while "n" holds no number.
    double count(const QString& id) const
    {
        RunningApp* app = made->library().app(id);
        return app ? app->state().values().value(QStringLiteral("n")).numberValue().value_or(0) : -1;
    }
    // Entries come oldest first, as the actions push at the end. An item that isn't text is kept
    // as an empty string, so the size still counts every push.
    QStringList log(const QString& id) const
    {
        QStringList list;
        if (const RunningApp* app = made->library().app(id))
            if (const JSONArray* items = app->state().values().value(QStringLiteral("log")).arrayValue())
                for (const JSONValue& item : *items)
                    list.append(item.stringValue().value_or(QString()));
        return list;
    }
    // What the shared registry says of a shortcut, looked up by an id such as "tally/actions.bump"
    // or the Dashboard's.
    GlobalKeys::Grab grab(const QString& id) const
    {
        return GlobalKeys::shared().grab(GlobalShortcuts::registryName(id));
    }

    // hold-key-grab holding the keys; its first line of output.
    QString hold(std::uint32_t keysym, std::uint16_t modifiers)
    {
        // The helper takes both numbers in decimal and answers "held" or "refused". There is one
        // `holder` process, so a second hold() needs letGo() first, even after a refusal.
        holder.start(QStringLiteral(MERROWBY_HOLD_KEY_GRAB), {QString::number(keysym), QString::number(modifiers)});
        EXPECT_TRUE(holder.waitForStarted());
        EXPECT_TRUE(holder.waitForReadyRead(5000));
        return QString::fromUtf8(holder.readLine()).trimmed();
    }
    void letGo()
    {
        // The end of its input tells the helper to exit, and the X server drops a client's grabs
        // when it disconnects. Waiting for the exit means the keys are free on return.
        holder.closeWriteChannel();
        EXPECT_TRUE(holder.waitForFinished(5000));
    }
    // Has the same helper put keysym `to` where the layout has `from`; it answers "remapped". The
    // change is to the server's layout, so a test undoes it with the arguments swapped.
    static QString remap(std::uint32_t from, std::uint32_t to)
    {
        return run(QStringLiteral(MERROWBY_HOLD_KEY_GRAB),
                   {QStringLiteral("remap"), QString::number(from), QString::number(to)})
            .trimmed();
    }

    // Declared before the delegate, so it is removed after the delegate is gone.
    QTemporaryDir folder;
    QString root;
    // Null until launch(); count() and log() dereference it without a check.
    std::unique_ptr<AppDelegate> made;
    QProcess other;
    // The X window id as xdotool prints it, empty until the window is found.
    QString otherWindow;
    QProcess holder;
};

TEST_F(GlobalShortcutsDesktop, AnAppsShortcutRunsItsActionWhileAnotherProgramHasTheKeyboard)
{
    install(QStringLiteral("tally"), QStringLiteral("ctrl+opt+k"), QStringLiteral("ctrl+opt+t"));
    launch();
    // Read without waiting: launch() has registered the keys by the time it returns. Nothing below
    // can work without this grab.
    ASSERT_EQ(grab(QStringLiteral("tally/actions.bump")), GlobalKeys::Grab::Grabbed);
    otherInFront();
    press(QStringLiteral("super+alt+k"));
    EXPECT_TRUE(waitFor([&] { return count("tally") == 1; }, 30000)) << count("tally");

    // Caps Lock or Num Lock on doesn't swallow it.
    for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
        // The count goes from 1 to 2 with Caps Lock and to 3 with Num Lock. An X grab matches the
        // exact modifier state, lock bits included, so a grab of Super+Alt+K alone would miss both
        // presses.
        const double before = count("tally");
        press(QString::fromLatin1(lock));
        press(QStringLiteral("super+alt+k"));
        EXPECT_TRUE(waitFor([&] { return count("tally") == before + 1; }, 30000)) << lock;
        // A second press turns the lock off again, so the next round and later tests start with
        // neither on.
        press(QString::fromLatin1(lock));
    }
    // Other modifiers are other keys.
    press(QStringLiteral("super+alt+shift+k"));
    // Nothing should happen, so there is no condition to wait for; the pause gives a wrong run
    // time to show up.
    wait(300);
    EXPECT_EQ(count("tally"), 3);

    // Turned off, its keys go back to whoever wants them: another client can grab them now.
    made->library().choices().setShortcut(QStringLiteral("tally/actions.bump"), Shortcuts::Choice::skipped());
    // The choice is applied from the event loop, not inside setShortcut().
    ASSERT_TRUE(waitFor([&] { return grab(QStringLiteral("tally/actions.bump")) == GlobalKeys::Grab::Idle; }));
    // X refuses a grab that another client already has, so "held" shows that the server itself has
    // freed the keys, beyond what the registry reports.
    EXPECT_EQ(hold('k', KeyCombination::super | KeyCombination::alt), "held");
    letGo();
    press(QStringLiteral("super+alt+k"));
    wait(300);
    EXPECT_EQ(count("tally"), 3);
}

TEST_F(GlobalShortcutsDesktop, AHeldShortcutStartsOnceAndItsReleaseFollowsItsRun)
{
    install(QStringLiteral("talk"), QStringLiteral("ctrl+opt+k"), QStringLiteral("ctrl+opt+t"));
    launch();
    otherInFront();
    // Held past the server's autorepeat delay: still one key-down and one key-up.
    run(QStringLiteral("xdotool"), {"keydown", "super+alt+t"});
    wait(1200);
    // Just the start, with no "up" yet, because the key is still down.
    EXPECT_EQ(log("talk"), QStringList{QStringLiteral("down")});
    // The letter goes up before its modifiers, and its release alone has to trigger "stop".
    run(QStringLiteral("xdotool"), {"keyup", "t"});
    run(QStringLiteral("xdotool"), {"keyup", "super+alt"});
    EXPECT_TRUE(waitFor([&] { return log("talk").size() == 2; }, 30000));
    EXPECT_EQ(log("talk"), (QStringList{QStringLiteral("down"), QStringLiteral("up")}));

    // Fifty presses a second: each press asks for a run, and the app turns one away while the
    // action still runs; never more runs than presses, and the program keeps up.
    run(QStringLiteral("xdotool"), {"key", "--delay", "20", "--repeat", "50", "super+alt+t"});
    // Skips the "down" and "up" of the long press above, and reads the log afresh on each call.
    const auto times = [&](const QString& what) { return log("talk").mid(2).count(what); };
    EXPECT_TRUE(waitFor([&] { return times("down") > 0 && times("up") > 0; }, 30000));
    // Lets runs still under way finish, so that the counts below and `before` are taken from a log
    // at rest.
    wait(500);
    EXPECT_LE(times("down"), 50);
    EXPECT_LE(times("up"), 50);
    // And the next single press is heard as ever: its run, then its release.
    const qsizetype before = log("talk").size();
    press(QStringLiteral("super+alt+t"));
    EXPECT_TRUE(waitFor([&] { return log("talk").size() == before + 2; }, 30000));
    // Only the entries added since `before`: one run and its release, in that order.
    EXPECT_EQ(log("talk").mid(before), (QStringList{QStringLiteral("down"), QStringLiteral("up")}));
}

TEST_F(GlobalShortcutsDesktop, KeysTheProgramHoldsReachTheSetupSheetsRecorderInsteadOfTheirAction)
{
    install(QStringLiteral("tally"), QStringLiteral("ctrl+opt+k"), QStringLiteral("ctrl+opt+t"));
    AppDelegate& delegate = launch();
    RunningApp& app = *delegate.library().app(QStringLiteral("tally"));
    SetupPanel* sheet = SetupPanel::show(app, delegate.library(), delegate.windows(), true);
    ASSERT_TRUE(sheet);
    // Once the grabs are released, keys go to the window with the keyboard, so the recorder hears
    // them only if the sheet has it.
    ASSERT_TRUE(waitFor([&] { return sheet->window()->isActive(); }, 30000));
    // Runs the first button whose label reads exactly `title`, and says whether there was one.
    // With a "Change…" button for more than one row, that is the top row's.
    const auto click = [&](const QString& title) {
        sheet->host().flush();
        for (const view::ButtonInfo& button : view::buttons(sheet->host().element())) {
            const view::Button* made = button.element->as<view::Button>();
            if (view::Inspector(made->label).texts().join(u' ') == title) {
                // A copy, because running the action may rebuild the view and destroy the button
                // that holds it.
                const std::function<void()> action = made->action;
                action();
                return true;
            }
        }
        return false;
    };
    // Flushes first, so that the texts include changes not yet built into the view.
    const auto shown = [&] {
        sheet->host().flush();
        return view::texts(sheet->host().element());
    };
    // The first row is "Bump" (on, Super+Alt+K); record other keys for it.
    ASSERT_TRUE(click(QStringLiteral("Change…")));
    ASSERT_TRUE(waitFor([&] { return shown().contains(QStringLiteral("Type the new keys…")); }));
    // Recording for Bump lets go of the other shortcuts as well. Start's is the one checked, since
    // its keys are pressed next.
    EXPECT_TRUE(waitFor([&] { return grab(QStringLiteral("tally/actions.start")) == GlobalKeys::Grab::Idle; }));
    wait(300);
    press(QStringLiteral("super+alt+t"));
    const QString refusal = QStringLiteral("Super+Alt+T is used by Counter tally: Start");
    EXPECT_TRUE(waitFor([&] { return shown().contains(refusal); }, 30000)) << shown().join(u'|').toStdString();
    EXPECT_TRUE(log("talk").isEmpty() && log("tally").isEmpty()) << "the keys ran nothing";
    // Cancelled, the program holds its keys again.
    ASSERT_TRUE(click(QStringLiteral("Cancel")));
    // Start was never edited, so its return shows that leaving the recorder registers everything
    // again.
    EXPECT_TRUE(waitFor([&] { return grab(QStringLiteral("tally/actions.start")) == GlobalKeys::Grab::Grabbed; }));
    sheet->cancel();
}

TEST_F(GlobalShortcutsDesktop, KeysAnotherProgramHoldsAreReportedAndBecomeTheProgramsOnceFree)
{
    constexpr std::uint16_t superAlt = KeyCombination::super | KeyCombination::alt;
    // Held before the launch, so the program's first registration already finds the keys taken.
    // For a plain letter the keysym equals its character code.
    ASSERT_EQ(hold('j', superAlt), "held");
    install(QStringLiteral("tally"), QStringLiteral("ctrl+opt+j"), QStringLiteral("ctrl+opt+t"));
    launch();
    Library& library = made->library();
    EXPECT_EQ(grab(QStringLiteral("tally/actions.bump")), GlobalKeys::Grab::Taken);
    // "x/open" belongs to no installed app, so whoever holds the keys counts as a conflict, be it
    // another program here or the program's own app below.
    EXPECT_EQ(GlobalShortcuts::shortcutConflict(QStringLiteral("ctrl+opt+j"), QStringLiteral("x/open"), library,
                                                GlobalKeys::shared()),
              "Another program already uses Super+Alt+J");
    // The program's own grab is no other program's.
    EXPECT_EQ(GlobalShortcuts::shortcutConflict(QStringLiteral("ctrl+opt+t"), QStringLiteral("x/open"), library,
                                                GlobalKeys::shared()),
              "Super+Alt+T is used by Counter tally: Start");
    letGo();

    // The next registration (any change of the choices) takes the keys.
    library.choices().setShortcut(QStringLiteral("tally/actions.start"),
                                  Shortcuts::Choice::use(QStringLiteral("ctrl+opt+y")));
    // Start's choice was changed, yet Bump gets its keys: one change retries the whole set.
    ASSERT_TRUE(waitFor([&] { return grab(QStringLiteral("tally/actions.bump")) == GlobalKeys::Grab::Grabbed; }));
    otherInFront();
    press(QStringLiteral("super+alt+j"));
    EXPECT_TRUE(waitFor([&] { return count("tally") == 1; }, 30000));

    // The Dashboard's default keys held elsewhere: it has none, and the status menu shows none.
    ASSERT_EQ(hold(0x20, superAlt), "refused") << "the program holds them itself";
    // The refused helper still has to end before `holder` can be started again below.
    letGo();
    library.choices().setShortcut(Shortcuts::dashboardID, Shortcuts::Choice::skipped());
    ASSERT_TRUE(waitFor([&] { return grab(Shortcuts::dashboardID) == GlobalKeys::Grab::Idle; }));
    ASSERT_EQ(hold(0x20, superAlt), "held");
    // No choice at all brings the default back, unlike skipped(), which turns the shortcut off.
    library.choices().setShortcut(Shortcuts::dashboardID, std::nullopt);
    EXPECT_EQ(GlobalShortcuts::dashboardShortcutKeys(library, GlobalKeys::shared()), std::nullopt);
    wait(100);
    // Still Idle after the registration has had time to run, where an app's chosen keys in the
    // same position were reported as Taken.
    EXPECT_EQ(grab(Shortcuts::dashboardID), GlobalKeys::Grab::Idle);
}

TEST_F(GlobalShortcutsDesktop, AKeyTheLayoutLosesIsLetGoAndTakenAgainWhenItComesBack)
{
    install(QStringLiteral("tally"), QStringLiteral("ctrl+opt+`"), QStringLiteral("ctrl+opt+t"));
    launch();
    ASSERT_EQ(grab(QStringLiteral("tally/actions.bump")), GlobalKeys::Grab::Grabbed);
    // Keysyms: the backquote is its character code, 96, and F20 stands in as a key that the
    // shortcut doesn't use.
    constexpr std::uint32_t grave = '`', f20 = 0xffd1;
    ASSERT_EQ(remap(grave, f20), "remapped");
    // No choice changes here; the program notices the new layout by itself. A failure doesn't stop
    // the test, so the remap back below still runs and later tests get their layout.
    EXPECT_TRUE(waitFor([&] { return grab(QStringLiteral("tally/actions.bump")) == GlobalKeys::Grab::NotOnLayout; }));
    ASSERT_EQ(remap(f20, grave), "remapped");
    EXPECT_TRUE(waitFor([&] { return grab(QStringLiteral("tally/actions.bump")) == GlobalKeys::Grab::Grabbed; }));
    otherInFront();
    press(QStringLiteral("super+alt+grave"));
    EXPECT_TRUE(waitFor([&] { return count("tally") == 1; }, 30000));
}

TEST_F(GlobalShortcutsDesktop, TheProgramsKeysHideAndShowThePopOutsAndOpenTheDashboard)
{
    install(QStringLiteral("tally"), QStringLiteral("ctrl+opt+k"), QStringLiteral("ctrl+opt+t"));
    install(QStringLiteral("other"), QStringLiteral("ctrl+opt+1"), QStringLiteral("ctrl+opt+2"));
    install(QStringLiteral("quick"), QStringLiteral("ctrl+opt+3"), QStringLiteral("ctrl+opt+4"));
    AppDelegate& delegate = launch();
    for (const char* id : {"tally", "other"})
        delegate.popOutWindows().open(*delegate.library().app(QString::fromLatin1(id)), false);
    delegate.popOutWindows().openQuick(*delegate.library().app(QStringLiteral("quick")), QStringLiteral("center"));
    // False both for a pop-out that has no panel and for one whose panel is hidden.
    const auto shown = [&](const char* id) {
        const auto found = delegate.popOutWindows().panels().find(QString::fromLatin1(id));
        return found != delegate.popOutWindows().panels().end() && found->second->isVisible();
    };
    ASSERT_TRUE(waitFor([&] { return shown("tally") && shown("other") && shown("quick"); }));
    otherInFront();
    // Hidden together; the quick one is closed, not hidden, and stays closed.
    press(QStringLiteral("super+alt+p"));
    EXPECT_TRUE(waitFor([&] { return !shown("tally") && !shown("other") && !shown("quick"); }, 30000));
    // "tally" and "other" are remembered for the next press; "quick" is not among them, which is
    // why it stays away.
    EXPECT_EQ(delegate.popOutWindows().hidden().size(), 2);
    // While hidden, an app also leaves the list of open pop-outs; it is back there once shown
    // again.
    EXPECT_FALSE(delegate.popOuts().ids().contains(QStringLiteral("tally")));
    press(QStringLiteral("super+alt+p"));
    EXPECT_TRUE(waitFor([&] { return shown("tally") && shown("other"); }, 30000));
    EXPECT_FALSE(shown("quick"));
    EXPECT_TRUE(delegate.popOutWindows().hidden().isEmpty());
    EXPECT_TRUE(delegate.popOuts().ids().contains(QStringLiteral("tally")));

    otherInFront();
    press(QStringLiteral("super+alt+space"));
    // There is no Dashboard window until it is first opened, so the pointer is checked before its
    // visibility.
    EXPECT_TRUE(waitFor([] { return DashboardWindow::made() && DashboardWindow::made()->isVisible(); }, 30000));
    // Time to paint before the screenshot, which is taken for people to look at: nothing checks
    // the file or whether the tool succeeded.
    wait(500);
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                   qEnvironmentVariable("MERROWBY_PNG_DIR", QStringLiteral("/tmp"))
                                       + QStringLiteral("/global-shortcuts-dashboard.png")});
    // It has the keyboard now: the same keys close it.
    ASSERT_TRUE(waitFor([] { return DashboardWindow::made()->window()->isActive(); }, 30000));
    press(QStringLiteral("super+alt+space"));
    EXPECT_TRUE(waitFor([] { return !DashboardWindow::made()->isVisible(); }, 30000));

    // The delegate gone, its keys go with it: nothing is left to call it.
    made.reset();
    // Another client can grab the Dashboard's keys, so destroying the delegate has released them
    // on the server.
    EXPECT_EQ(hold(0x20, KeyCombination::super | KeyCombination::alt), "held");
    letGo();
    // There is no result to compare: the test passes if handling events after this press doesn't
    // crash.
    press(QStringLiteral("super+alt+p"));
    wait(200);
}

// Installed as beta, Alpha, gamma and opened as beta, gamma, Alpha, so neither order gives the
// expected Alpha, beta, gamma.
TEST_F(GlobalShortcutsDesktop, ArrangeAtTheEdgeLinesThePopOutsUpByName)
{
    install(QStringLiteral("second"), QStringLiteral("ctrl+opt+1"), QStringLiteral("ctrl+opt+2"), true, "beta");
    install(QStringLiteral("first"), QStringLiteral("ctrl+opt+3"), QStringLiteral("ctrl+opt+4"), true, "Alpha");
    install(QStringLiteral("third"), QStringLiteral("ctrl+opt+5"), QStringLiteral("ctrl+opt+6"), true, "gamma");
    AppDelegate& delegate = launch();
    for (const char* id : {"second", "third"})
        delegate.popOutWindows().open(*delegate.library().app(QString::fromLatin1(id)), false);
    delegate.popOutWindows().openQuick(*delegate.library().app(QStringLiteral("first")), QStringLiteral("center"));
    // Throws if the app has no panel, so it is used only after all three were opened.
    const auto panel = [&](const char* id) {
        return delegate.popOutWindows().panels().at(QString::fromLatin1(id)).get();
    };
    ASSERT_TRUE(waitFor(
        [&] { return panel("first")->isVisible() && panel("second")->isVisible() && panel("third")->isVisible(); }));
    // Lets the panels reach their final size, since the expected places are worked out from their
    // sizes.
    wait(300);
    // Used only in the failure message, to tell a panel that never moved from one that went to the
    // wrong place.
    const Rect before = panel("first")->frame();
    // Sizes go in by name order and the places come back in that order, within the first screen's
    // usable area. Worked out before the key press, from the sizes the panels have then.
    const std::vector<Rect> expected =
        WindowGeometry::arranged({{panel("first")->frame().width, panel("first")->frame().height},
                                  {panel("second")->frame().width, panel("second")->frame().height},
                                  {panel("third")->frame().width, panel("third")->frame().height}},
                                 PopOutPanel::visibleFrames().front());
    // The quick pop-out keeps the keyboard (it closes once another program takes it); the keys
    // reach the program all the same.
    ASSERT_TRUE(panel("first")->isKey());
    press(QStringLiteral("super+alt+a"));
    // The frames must match exactly and all at once, so a moment when only some panels have moved
    // doesn't count.
    const auto placed = [&] {
        return panel("first")->frame() == expected[0] && panel("second")->frame() == expected[1]
               && panel("third")->frame() == expected[2];
    };
    EXPECT_TRUE(waitFor(placed, 30000)) << panel("first")->frame().x << "," << panel("first")->frame().y << " was "
                                        << before.x << "," << before.y;
}

} // namespace
} // namespace merrowby
