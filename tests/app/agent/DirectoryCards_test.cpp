// The cards elsewhere, Directory submissions and agents' submission requests over a real library
// and store, with the relay's calls answered by the test and every alert written down.

#include "app/agent/DirectoryCards.h"
#include "app/program/Program.h"
#include "app/runtime/RunningApp.h"
#include "core/messaging/RelayProblems.h"
#include "core/platform/DeviceSync.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QAction>
#include <gtest/gtest.h>

#include <deque>

namespace merrowby {
namespace {

using namespace LibraryOps;
using Alert = InstallServices::Alert;
using AlertAnswer = InstallServices::AlertAnswer;
using DeviceApps::Listing;
using DirectorySubmit::Request;

const QString host = QStringLiteral("site.example.org");

// Expected failure texts come from Relay::problemText itself, so the tests that use this pin down
// which error and which host reach an alert, not the wording of the problem.
QString problemOf(const std::exception& error)
{
    return Relay::problemText(error, host, QStringLiteral("computer"), false);
}

// The defaults describe a card that can be added at once: ready, with no blocker. A test passes
// ready = false for a card still on its way, or a blocker text for one with a problem.
Listing listing(std::int64_t id, const QString& appID, const QString& name, const QString& from, bool ready = true,
                std::optional<QString> blocker = std::nullopt)
{
    Listing one;
    one.id = id;
    one.appID = appID;
    one.name = name;
    one.from = from;
    one.ready = ready;
    one.blocker = std::move(blocker);
    return one;
}

// The menu as read: "[On X]" for a title, "name" for an entry, "name (off)" when disabled.
QStringList lines(const std::vector<view::MenuItem>& menu)
{
    QStringList out;
    for (const view::MenuItem& item : menu)
        out << (item.section ? QStringLiteral("[") + item.label + u']'
                             : item.label + (item.disabled ? QStringLiteral(" (off)") : QString()));
    return out;
}

// Fixture in which each relay call is a lambda that first notes itself in `asked`, so that list
// gives the calls in the order they were made, failed ones included.
class DirectoryCardsTest : public Fixture {
protected:
    DirectoryCardsTest()
    {
        // The platform's own sync answer (every app but one that says "never"), whatever rules
        // a launch earlier in the run put in force.
        DeviceSync::install(nullptr);
        // Approval is granted without a question, so what stops or steers an install in these
        // tests is an alert or a relay failure.
        program.install.askApproval = [](ApprovalRequest) -> QCoro::Task<bool> { co_return true; };
        program.install.showReady = [](RunningApp&, QString, bool) {};
        program.install.alert = [this](Alert alert) -> QCoro::Task<AlertAnswer> {
            // An alert becomes one line: title | text | buttons, then the field label in brackets
            // and "(info)" where they apply. A plain notice ends in "| OK (info)", the submit
            // question in "| Submit,Cancel [Note to the reviewer (optional)]".
            alerts.push_back(alert.title + QStringLiteral(" | ") + alert.text + QStringLiteral(" | ")
                             + alert.buttons.join(u',')
                             + (alert.field ? QStringLiteral(" [") + *alert.field + u']' : QString())
                             + (alert.informational ? QStringLiteral(" (info)") : QString()));
            AlertAnswer answer;
            // Scripted answers are used up in order. With none left, an alert with one button gets
            // button 0, and one with several gets a default AlertAnswer, so a test that expects a
            // choice has to script it.
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            } else if (alert.buttons.size() == 1) {
                answer.button = 0;
            }
            co_return answer;
        };
        // The lambdas below are coroutines, and a coroutine lambda's captures live in the lambda
        // object, not in the coroutine's frame. relayCalls therefore has to keep this object alive
        // while a call is running.
        auto calls = std::make_shared<DirectoryCards::Services>();
        // Read at the time of the call, so a test can sign out between two calls by changing the
        // flag.
        calls->isConnected = [this] { return connected; };
        calls->host = [] { return host; };
        calls->elsewhereApps = [this]() -> QCoro::Task<std::vector<Listing>> {
            asked << QStringLiteral("elsewhere");
            co_return elsewhere;
        };
        calls->elsewhereBundle = [this](Listing one) -> QCoro::Task<Bundles::Contents> {
            asked << QStringLiteral("bundle:") + QString::number(one.id);
            if (bundleFailure)
                throw *bundleFailure;
            Bundles::Contents contents;
            // The bytes are looked up by the listing's app id and parsed without a check, so a
            // test has to fill `bundles` for that id before a fetch that is meant to succeed.
            contents.app = *JSONValue::parse(bundles.value(one.appID));
            co_return contents;
        };
        calls->markElsewhereAdded = [this](Listing one) -> QCoro::Task<void> {
            asked << QStringLiteral("added:") + QString::number(one.id);
            co_return;
        };
        calls->submit = [this](QString app, QByteArray bundle,
                               QString note) -> QCoro::Task<std::optional<DirectorySubmit::Status>> {
            asked << QStringLiteral("submit:") + app + QStringLiteral(" note=") + note;
            submitted = bundle;
            if (submitFailure)
                throw *submitFailure;
            co_return DirectorySubmit::Status{QStringLiteral("in_review"), std::nullopt, std::nullopt, false};
        };
        calls->directoryRequests = [this]() -> QCoro::Task<std::vector<Request>> {
            asked << QStringLiteral("requests");
            // This list decides what a failed answer means: a request that is still in it is open,
            // and one that is missing from it was settled elsewhere.
            co_return waiting;
        };
        calls->answerRequest = [this](Request request, bool submit) -> QCoro::Task<void> {
            asked << QStringLiteral("answer:") + QString::number(request.id) + (submit ? u'+' : u'-');
            if (answerFailure)
                throw *answerFailure;
            co_return;
        };
        calls->logFailure = [this](const std::exception& error) { failures << QString::fromUtf8(error.what()); };
        calls->turnOnSync = [this](QPointer<RunningApp> app) -> QCoro::Task<void> {
            asked << QStringLiteral("sync:") + (app ? app->id() : QStringLiteral("gone"));
            // The QPointer is null once the app is gone. The grant is written straight to the
            // store, so the app has to be reloaded afterwards for the library to see sync turned
            // on; with syncTurnsOn false nothing changes, as if turning it on had failed.
            if (app && syncTurnsOn) {
                GrantRecord grant = *store.grants(app->id());
                grant.sync = true;
                store.saveGrants(app->id(), grant);
                library->reloadApp(app->id());
            }
            co_return;
        };
        calls->syncSharedApps = [this]() -> QCoro::Task<void> {
            asked << QStringLiteral("shared-sync");
            co_return;
        };
        calls->popUp = [this](std::vector<view::MenuItem> menu) -> QCoro::Task<void> {
            // The menu is written down before anything is picked. The entry whose label equals
            // `pick` is then run if it is enabled and has an action; the action isn't awaited
            // here, so its work may still be going on when this returns.
            menus.push_back(lines(menu));
            for (const view::MenuItem& item : menu)
                if (item.label == pick && !item.disabled && item.action)
                    item.action();
            co_return;
        };
        relayCalls = calls;
    }

    // Call this after the put() calls of a test: the reload reads what the store holds at that
    // moment, and program.library has to be set before a flow is run.
    Library& current()
    {
        Library& lib = open();
        lib.reload();
        program.library = &lib;
        return lib;
    }

    // The activity log's records of these flows: "type app name via".
    QStringList logged() const
    {
        QStringList out;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTime())) {
            // Missing fields leave their spaces in place: a submission without a name reads
            // "app.submitted tea  user", with two spaces. Other event types are left out by the
            // two prefixes.
            const QString type = record["type"].plainText();
            if (type.startsWith(QStringLiteral("app.elsewhere")) || type.startsWith(QStringLiteral("app.submit")))
                out << type + u' ' + record["app"].plainText() + u' ' + record["name"].plainText() + u' '
                           + record["via"].plainText();
        }
        return out;
    }

    Program program;
    std::shared_ptr<const DirectoryCards::Services> relayCalls;
    bool connected = true;
    bool syncTurnsOn = true;
    std::vector<Listing> elsewhere;
    QHash<QString, QByteArray> bundles;
    // A set failure is thrown by its call after the call was noted in `asked`, and stays set until
    // the test changes it.
    std::optional<Relay::ServerFailure> bundleFailure, submitFailure, answerFailure;
    std::vector<Request> waiting;
    QString pick;
    QByteArray submitted;
    QStringList asked, alerts, failures;
    std::vector<QStringList> menus;
    // Assigned anew before a flow and not appended to, so an answer left over from an earlier flow
    // can't reach the next one's alert.
    std::deque<AlertAnswer> answers;
};

TEST_F(DirectoryCardsTest, TheMenuGroupsByDeviceAndLeavesOutWhatCantBeAdded)
{
    put(QStringLiteral("tea"), document(QStringLiteral("tea")));
    current();
    // Plans comes sixth, after the Office cards, yet belongs under Ann's phone, so entries have to
    // be gathered by device from the whole list. Tea is left out as installed and Big as too big,
    // while the other blocker leaves Odd in the menu and enabled.
    elsewhere = {listing(1, "tea", "Tea", "Ann's phone"),
                 listing(2, "notes", "Notes", "Ann's phone"),
                 listing(3, "big", "Big", "Office", true, QString(DeviceApps::tooBig)),
                 listing(4, "later", "Later & Sooner", "Office", false),
                 listing(5, "odd", "Odd", "Office", true, QStringLiteral("Uses a secret")),
                 listing(6, "plans", "Plans", "Ann's phone"),
                 listing(7, "lab", "Lab", "R&D")};
    TestLoop::wait(DirectoryCards::addFromOtherDevices(program, relayCalls));
    ASSERT_EQ(menus.size(), 1u);
    // The ampersands in "Later & Sooner" and "R&D" stay single. Qt reads & in an action's text as
    // a shortcut mark, so these items carry the plain names.
    EXPECT_EQ(menus[0], (QStringList{"[On Ann's phone]", "Notes", "Plans", "[On Office]",
                                     "Later & Sooner (waiting…) (off)", "Odd", "[On R&D]", "Lab"}));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'\n').toStdString();

    // Only too-big or installed listings left: told so, no menu.
    elsewhere = {listing(1, "tea", "Tea", "Ann's phone"),
                 listing(3, "big", "Big", "Office", true, QString(DeviceApps::tooBig))};
    TestLoop::wait(DirectoryCards::addFromOtherDevices(program, relayCalls));
    // Still one, the menu from the first call: the second call ended in the alert instead.
    EXPECT_EQ(menus.size(), 1u);
    EXPECT_EQ(alerts, QStringList{"Nothing new on your other devices | Every card on your other signed-in devices is "
                                  "already on this computer. | OK (info)"});

    // Not signed in: told, and nothing is fetched.
    alerts.clear();
    asked.clear();
    connected = false;
    TestLoop::wait(DirectoryCards::addFromOtherDevices(program, relayCalls));
    EXPECT_EQ(alerts, QStringList{"Not signed in | Sign in to the Merrowby site in Settings to see the cards on your "
                                  "other devices. | OK (info)"});
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(DirectoryCardsTest, APickedCardIsInstalledItsSyncTurnedOnAndTheSiteTold)
{
    current();
    elsewhere = {listing(7, "notes", "Notes", "Ann's phone")};
    bundles.insert("notes", document(QStringLiteral("notes")));
    pick = QStringLiteral("Notes");
    TestLoop::wait(DirectoryCards::addFromOtherDevices(program, relayCalls));
    // The picked entry's install isn't awaited by the menu, so the flow above can end before it.
    // The mark on the site is the last call of the chain, and once it is there the whole order can
    // be compared.
    ASSERT_TRUE(spinUntil([&] { return asked.contains("added:7"); })) << asked.join(u' ').toStdString();
    EXPECT_EQ(asked, (QStringList{"elsewhere", "bundle:7", "sync:notes", "added:7"}));
    ASSERT_NE(library->app("notes"), nullptr);
    EXPECT_EQ(logged(), QStringList{"app.elsewhere.added notes Ann's phone user"});
}

// The mark on the site is sent when the card syncs on this computer. A card that never syncs gets
// neither call, one that syncs already is marked without being turned on, and one whose sync stays
// off is asked for but not marked.
TEST_F(DirectoryCardsTest, SyncAndTheMarkFollowOnlyTheListedAppWhenItOffersSync)
{
    // Something to sync, so an update keeps the sync it had.
    const QByteArray syncing =
        document("plain", R"("permissions": ["inbox:drop"], "sources": {"drop": {"inbox": "drop"}})");
    const struct {
        const char* name;
        QByteArray arriving;
        bool syncing;     // the installed app syncs already
        bool syncTurnsOn; // turning it on works
        QStringList calls;
    } cases[] = {
        {"no sync offered", document("plain", R"("sync": "never")"), false, true, {"bundle:1"}},
        {"sync already on", syncing, true, true, {"bundle:1", "added:1"}},
        {"sync doesn't turn on", syncing, false, false, {"bundle:1", "sync:plain"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one store, so the folder of the case before has to go, or the card would
        // count as installed when `syncing` is false.
        QDir(store.root + QStringLiteral("/apps/plain")).removeRecursively();
        if (c.syncing)
            put(QStringLiteral("plain"), c.arriving, true);
        current();
        asked.clear();
        syncTurnsOn = c.syncTurnsOn;
        // Needed in the case with the app installed, where button 0 picks the update; the other
        // cases install anew and may leave it unused.
        answers = {AlertAnswer{0, {}}}; // an installed app is updated
        bundles.insert("plain", c.arriving);
        TestLoop::wait(
            DirectoryCards::addCardFromElsewhere(program, relayCalls, listing(1, "plain", "Plain", "Office")));
        EXPECT_EQ(asked, c.calls);
        EXPECT_NE(library->app("plain"), nullptr);
    }
}

TEST_F(DirectoryCardsTest, ACopyUnderANewIDIsLoggedButNeitherSyncedNorMarked)
{
    put(QStringLiteral("tea"), document(QStringLiteral("tea")));
    current();
    // The description makes the arriving document differ from the installed one under the same id.
    bundles.insert("tea", document(QStringLiteral("tea"), R"("description": "other")"));
    answers = {AlertAnswer{1, {}}, AlertAnswer{0, QStringLiteral("Tea Too")}}; // a copy, under that name
    TestLoop::wait(DirectoryCards::addCardFromElsewhere(program, relayCalls, listing(2, "tea", "Tea", "Office")));
    EXPECT_EQ(asked, QStringList{"bundle:2"});
    const QStringList records = logged();
    ASSERT_EQ(records.size(), 1);
    // The copy's id is checked by its prefix alone, as the part after "tea-" isn't fixed here.
    // Since the new id isn't the listed "tea", turning sync on or marking the listing would
    // concern the wrong app.
    EXPECT_TRUE(records[0].startsWith("app.elsewhere.added tea-")) << records[0].toStdString();
    EXPECT_TRUE(records[0].endsWith(" Office user"));
}

TEST_F(DirectoryCardsTest, AFailedFetchIsLoggedAndTold)
{
    current();
    bundleFailure = Relay::ServerFailure(503, QStringLiteral("HTTP 503"));
    TestLoop::wait(DirectoryCards::addCardFromElsewhere(program, relayCalls, listing(3, "notes", "Notes", "Office")));
    EXPECT_EQ(failures.size(), 1);
    // No "(info)" at the end: a failure is shown as a problem, not as a notice.
    EXPECT_EQ(alerts, QStringList{"Couldn't get Notes from Office | " + problemOf(*bundleFailure) + " | OK"});
    EXPECT_EQ(library->app("notes"), nullptr);
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(DirectoryCardsTest, SubmittingSendsTheSingleJSONBundleWithTheNoteAsTyped)
{
    put(QStringLiteral("tea"), document(QStringLiteral("tea")));
    current();
    const QString question = QStringLiteral(
        "Submit App tea to the Merrowby Directory? | It's sent to site.example.org without end-to-end "
        "encryption and reviewed by hand. If it's approved, anyone can see it and add it. Your settings, "
        "data and keys are never included. | Submit,Cancel [Note to the reviewer (optional)]");

    // Button 1 is Cancel. Text typed into the field before cancelling must go nowhere: no call, no
    // log record.
    answers = {AlertAnswer{1, QStringLiteral("never sent")}};
    TestLoop::wait(DirectoryCards::submitToDirectory(program, relayCalls, QStringLiteral("tea")));
    EXPECT_EQ(alerts, QStringList{question});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(logged().isEmpty());

    alerts.clear();
    answers = {AlertAnswer{0, QString()}};
    TestLoop::wait(DirectoryCards::submitToDirectory(program, relayCalls, QStringLiteral("tea")));
    EXPECT_EQ(asked, QStringList{"submit:tea note="});
    // The bytes handed to the relay have to be one JSON text by themselves, with the app's
    // document nested under "app"; ["app"]["app"] is therefore the id inside that document.
    const std::optional<JSONValue> bundle = JSONValue::parse(submitted);
    ASSERT_TRUE(bundle) << submitted.left(200).toStdString();
    EXPECT_EQ((*bundle)["quillet"], JSONValue(2));
    EXPECT_EQ((*bundle)["app"]["app"], JSONValue("tea"));
    EXPECT_EQ(alerts, (QStringList{question, "Submitted App tea | App tea is waiting for review. You'll get an email "
                                             "when it's reviewed, and its ⋯ shows where it stands. | OK (info)"}));
    EXPECT_EQ(logged(), QStringList{"app.submitted tea  user"});

    alerts.clear();
    submitFailure = Relay::ServerFailure(500, QStringLiteral("HTTP 500"));
    answers = {AlertAnswer{0, QStringLiteral("please")}};
    TestLoop::wait(DirectoryCards::submitToDirectory(program, relayCalls, QStringLiteral("tea")));
    EXPECT_EQ(failures.size(), 1);
    // Entry 0 is the question, entry 1 the failure. value() gives an empty string when there is no
    // second alert, so a missing one fails the comparison rather than ending the program.
    EXPECT_EQ(alerts.value(1), "Couldn't submit App tea | " + problemOf(*submitFailure) + " | OK");
    // Still the record of the submission that went through; the failed one adds none.
    EXPECT_EQ(logged().size(), 1);
}

TEST_F(DirectoryCardsTest, AnsweringARequest)
{
    current();
    const Request request{41, "tea", "Tea", "Hazel", QStringLiteral("ready"), 1700000000};
    // Runs one question with the given button and returns whether the request is settled: true
    // lets it go, false keeps it open. The lists are emptied first, so the checks below see one
    // round.
    const auto answer = [&](std::optional<int> button) {
        asked.clear();
        alerts.clear();
        answers = {AlertAnswer{button, {}}};
        return TestLoop::wait(DirectoryCards::answerSubmitRequest(program, relayCalls, request));
    };

    // Not Now, and a question closed unanswered, keep it open and send nothing.
    EXPECT_FALSE(answer(1));
    EXPECT_FALSE(answer(std::nullopt));
    EXPECT_TRUE(asked.isEmpty());
    // section() from field 2 on skips the title and text and leaves the buttons, which fixes the
    // numbers used here: 0 submits, 1 is Not Now, 2 declines.
    EXPECT_EQ(alerts.value(0).section(" | ", 2), "Submit,Not Now,Don't Submit");
    EXPECT_TRUE(alerts.value(0).startsWith("Submit Tea to the Merrowby Directory? | Hazel, an agent you connected, "
                                           "asks to submit it. It says: “ready”. If you say yes, the copy on "
                                           "site.example.org is sent"));

    EXPECT_TRUE(answer(0));
    // After a yes the shared apps are synced as well; the no below sends just its answer.
    EXPECT_EQ(asked, (QStringList{"answer:41+", "shared-sync"}));
    EXPECT_EQ(alerts.value(1).section(" | ", 0, 0), "Submitted Tea");

    // A no counts as settled too, and shows nothing after the question itself.
    EXPECT_TRUE(answer(2));
    EXPECT_EQ(asked, QStringList{"answer:41-"});
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(logged(), (QStringList{"app.submitted tea Hazel user", "app.submit_declined tea Hazel user"}));

    // A failed answer: settled silently when the site no longer waits for it, else told.
    answerFailure = Relay::ServerFailure(502, QStringLiteral("HTTP 502"));
    // `waiting` is empty here, so the look at the open requests after the 502 doesn't find 41. The
    // same failure with 41 in the list, below, is logged, told and kept open.
    EXPECT_TRUE(answer(0));
    EXPECT_EQ(asked, (QStringList{"answer:41+", "requests"}));
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(failures.isEmpty());
    waiting = {request};
    EXPECT_FALSE(answer(2));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(alerts.value(1), "Couldn't answer about Tea | " + problemOf(*answerFailure) + " | OK");
    EXPECT_EQ(logged().size(), 2);
}

} // namespace
} // namespace merrowby
