/*
 * Drives the encryption settings view and the add-a-device row through their drawn bodies, with
 * the services they call replaced by recording fakes. A test sets the fake's account and scripted
 * replies, presses a button or calls add(), then spins the event loop until the view is idle or
 * shows a code. View and test meet in one FakeClient: its closures log what they were asked, and
 * its turn-on and reload steps change the account the view reads next. Waiting time is a counter
 * in the fake, so a code's ten minutes pass in moments.
 */
#include "core/async/BootClock.h"
#include "core/messaging/E2EPairing.h"
#include "core/pictures/QRCode.h"
#include "core/sealing/E2E.h"
#include "core/sealing/PairingCodes.h"
#include "core/shell/EncryptionSettings.h"
#include "core/store/Bundles.h"
#include "core/view/Inspect.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

#include <deque>

namespace merrowby {
namespace {

using view::Inspector;

const QString newDevice = QStringLiteral("dev_tab7k2");

// The relay client as the views see it, with the site's side of one pairing exchange: the
// new device's request (sealed with the shown code, as the device would) is posted once the
// test says so, and the new device counts as paired after a number of profile reads.
struct FakeClient {
    // Handed out through the account closure at each call, so a change made by a test or by
    // turnOnEncryption shows at the next read.
    RelayAccount account;
    // Empty until showPairingCode sets it. The site closure seals its request with this code's ID
    // and key, and tests still read the expected code here after the view has dropped its own.
    std::optional<E2ESync::Showing> shown;
    bool requestPosted = false;
    bool exchangeGone = false; // the site answers 404 for the exchange
    int pairedAfterReads = -1; // reads after the answer until the device counts as paired; -1 never
    // Stays -1 until answerPairing sets it to 0, so reloads made before the answer do not count
    // toward pairedAfterReads.
    int readsSinceAnswer = -1;
    // Taken from the front, one per question; 0 is the first button, the one that goes on. With
    // the queue empty, a question comes back as nullopt, the same as one closed without an answer.
    std::deque<std::optional<int>> answers; // the questions' answers, in order
    QList<ConnectionsAlert> asked;
    QStringList calls;
    QStringList copied, gone;
    std::optional<QString> pairFails; // the failure of the next pair
    std::shared_ptr<double> seconds = std::make_shared<double>(0);

    // Makes a new key pair on each call, so two polls give the same device ID and name but
    // different public keys. The fake compares no keys; answerPairing only logs the ID.
    E2ESync::PairRequest request() const
    {
        return {newDevice, QStringLiteral("Tablet"), E2E::b64(E2E::newKeyPair().publicKey)};
    }

    // The closures capture this, and the returned value does not own the client. The FakeClient
    // must stay at one address and outlive whatever is made from these services; a copy of it
    // would not be the one they write to.
    EncryptionServices services()
    {
        EncryptionServices s;
        s.account = [this] { return account; };
        s.reloadProfile = [this]() -> QCoro::Task<void> {
            calls << "reload";
            // With pairedAfterReads at 3, the answer sets the counter to 0, reloads take it to 1,
            // 2 and 3, and the third adds the device. With -1 there is no match, since the counter
            // only grows from 0.
            if (readsSinceAnswer >= 0 && ++readsSinceAnswer == pairedAfterReads && account.e2e)
                account.e2e->pairedOthers.insert(newDevice);
            co_return;
        };
        s.turnOnEncryption = [this]() -> QCoro::Task<void> {
            calls << "turnOn";
            // The account itself is changed, not just the log, because add() reads it again after
            // turning encryption on and needs a paired, encrypted computer to go on to a code.
            account.e2e = E2ESync::Me{};
            account.e2e->on = account.e2e->paired = true;
            account.encrypted = true;
            co_return;
        };
        s.resetEncryption = [this]() -> QCoro::Task<void> {
            calls << "reset";
            co_return;
        };
        s.pair = [this](QString code) -> QCoro::Task<void> {
            calls << "pair " + code;
            // Keeps the task suspended after the press, which lets a test look at the view in its
            // waiting state before the result arrives.
            co_await BootClock::sleep(0.01, CancelToken());
            // The exchange empties pairFails while taking it, so a set failure hits one call and
            // the next one succeeds.
            if (const std::optional<QString> failure = std::exchange(pairFails, std::nullopt))
                throw E2ESync::Failure(*failure, std::nullopt);
        };
        s.showPairingCode = [this]() -> QCoro::Task<E2ESync::Showing> {
            calls << "show";
            shown = E2ESync::Showing{E2E::newPairingSecret()};
            E2ESync::Showing handed = *shown; // co_return moves from what it is given
            co_return handed;
        };
        s.answerPairing = [this](E2ESync::Showing showing, E2ESync::PairRequest request) -> QCoro::Task<void> {
            calls << "answer " + request.publicID;
            EXPECT_EQ(showing.code(), shown->code());
            readsSinceAnswer = 0;
            co_return;
        };
        s.site = [this]() -> E2ESync::SiteCaller {
            return [this](QString path, QString method, std::optional<JSONValue>) -> QCoro::Task<E2ESync::SiteAnswer> {
                // Checked before the method and before exchangeGone, so the device list can still
                // be read when the exchange is gone. The other device listed has the same ID and
                // name as the one in request().
                if (path == QStringLiteral("devices/me"))
                    co_return E2ESync::SiteAnswer{
                        200, JSONValue{{QStringLiteral("device"),
                                        JSONValue{{QStringLiteral("name"), QStringLiteral("Desk")},
                                                  {QStringLiteral("public_id"), QStringLiteral("dev_se2f3z")}}},
                                       {QStringLiteral("others"),
                                        JSONValue::array({JSONValue{{QStringLiteral("name"), QStringLiteral("Tablet")},
                                                                    {QStringLiteral("public_id"), newDevice}}})}}};
                EXPECT_EQ(method, QStringLiteral("GET"));
                if (exchangeGone)
                    co_return E2ESync::SiteAnswer{404, JSONValue(JSONObject())};
                // Status 200 with an empty object is an exchange that exists but holds no request
                // yet, so the flow goes on polling. A 404 ends it instead.
                if (!requestPosted || !shown)
                    co_return E2ESync::SiteAnswer{200, JSONValue(JSONObject())};
                // Sealed anew at each poll with the shown code's pair ID and key, so the view has
                // to open it with the Showing it was handed.
                const QString box =
                    E2ESync::sealPairing(request().value(), E2ESync::requestKind, shown->pairID(), shown->pairKey());
                co_return E2ESync::SiteAnswer{
                    200, JSONValue{{QStringLiteral("request"), box}, {QStringLiteral("from_id"), newDevice}}};
            };
        };
        // Each pause counts its seconds on the flow's clock and lets a moment of real time pass.
        s.sleep = [seconds = seconds](double asked, CancelToken cancel) -> QCoro::Task<void> {
            *seconds += asked;
            co_await BootClock::sleep(0.001, cancel);
        };
        s.clock = [seconds = seconds] { return *seconds; };
        s.ask = [this](ConnectionsAlert alert, CancelToken) -> QCoro::Task<std::optional<int>> {
            asked << alert;
            // The first button's label is enough to tell the questions apart in the log: "ask
            // Reset", "ask Turn On", "ask Add".
            calls << "ask " + alert.buttons.first();
            std::optional<int> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            co_return answer;
        };
        s.bringToFront = [this] { calls << "front"; };
        s.copyCode = [this](const QString& code) { copied << code; };
        s.codeGone = [this](const QString& code) { gone << code; };
        return s;
    }
};

// The starting point for the other states: tests clear encrypted for a computer that is not
// paired, and e2e->on as well for encryption that is off.
RelayAccount paired()
{
    RelayAccount account;
    account.isConnected = true;
    account.e2e = E2ESync::Me{};
    account.e2e->on = account.e2e->paired = true;
    account.encrypted = true;
    return account;
}

TEST(EncryptionSettingsTest, EachStateHasItsLayout)
{
    struct Case {
        const char* name;
        RelayAccount account;
        QStringList buttons;
        QString first;
    };
    // Only encrypted is cleared here and e2e->paired stays true, so the "on, not paired" layout
    // hangs on encrypted, while e2e->on tells it from the off state below.
    RelayAccount unpaired = paired();
    unpaired.encrypted = false;
    RelayAccount off = paired();
    off.e2e->on = false;
    off.encrypted = false;
    // The last account has no e2e at all and must look the same as one with encryption off, so a
    // view drawn before the first profile read needs no layout of its own.
    const Case cases[] = {
        {"paired", paired(), {}, "This computer"},
        {"on, not paired",
         unpaired,
         {"Pair", "Reset Encryption…"},
         "Encryption is on for your account. Pair this computer"},
        {"off", off, {"Turn On…"}, "Turn on end-to-end encryption so the Merrowby site passes"},
        {"not read yet", RelayAccount{}, {"Turn On…"}, "Turn on end-to-end encryption so the Merrowby site passes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClient client;
        client.account = c.account;
        const auto settings = EncryptionSettings::make(client.services());
        Inspector shown(settings->body());
        QStringList buttons;
        for (const view::ButtonInfo& button : shown.buttons())
            buttons << button.label;
        EXPECT_EQ(buttons, c.buttons);
        // Compared as a beginning only, so the rest of the sentence can change without touching
        // the table.
        EXPECT_TRUE(shown.texts().first().startsWith(c.first)) << shown.texts().first().toStdString();
    }
    // The command in the text is drawn as code, without its backticks.
    FakeClient client;
    client.account = cases[1].account;
    EXPECT_TRUE(Inspector(EncryptionSettings::make(client.services())->body())
                    .texts()
                    .first()
                    .contains("(Settings › Add a Device there, or merrowby pair --show)."));
}

TEST(EncryptionSettingsTest, PairTakesTheCodeAsTypedAndClearsItOnlyAfterSuccess)
{
    FakeClient client;
    client.account = paired();
    client.account.encrypted = false;
    const auto settings = EncryptionSettings::make(client.services());
    int redraws = 0;
    const Subscription watch = settings->observe([&] { ++redraws; });
    // Builds the body anew on each call to see the current state, and takes the first button by
    // position because its label changes from "Pair" to "Waiting…" during the run.
    const auto pairButton = [&] { return Inspector(settings->body()).buttons().front(); };

    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \t ")}) {
        settings->setCode(blank);
        EXPECT_FALSE(pairButton().enabled);
    }
    // The outer spaces matter: the logged call and the kept code must both equal this exact text,
    // so the view may use a trimmed copy to enable the button but must not pass or store one.
    const QString typed = QStringLiteral("  abcd-efgh  ");
    settings->setCode(typed);
    EXPECT_TRUE(pairButton().enabled);

    client.pairFails = QStringLiteral("That isn't a pairing code: it's 8 groups of 4 letters and digits");
    TestLoop::ensureApp();
    ASSERT_TRUE(Inspector(settings->body()).press("Pair"));
    // While it runs: "Waiting…", disabled, so a second press is impossible.
    EXPECT_EQ(pairButton().label, "Waiting…");
    EXPECT_FALSE(pairButton().enabled);
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !settings->working; }));
    EXPECT_EQ(client.calls, QStringList{"pair " + typed});
    EXPECT_EQ(settings->problem, "That isn't a pairing code: it's 8 groups of 4 letters and digits");
    EXPECT_EQ(settings->code, typed); // kept, to be corrected
    EXPECT_TRUE(Inspector(settings->body()).texts().contains(*settings->problem));

    // The failure was used up by the first press, so the same code now succeeds and the field is
    // emptied.
    ASSERT_TRUE(Inspector(settings->body()).press("Pair"));
    EXPECT_EQ(settings->problem, std::nullopt); // cleared at the press
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !settings->working; }));
    EXPECT_EQ(settings->problem, std::nullopt);
    EXPECT_EQ(settings->code, QString());
    EXPECT_GT(redraws, 3);
}

TEST(EncryptionSettingsTest, ResetAndTurnOnAskFirstAndOnlyTheirFirstButtonGoesOn)
{
    struct Case {
        const char* name;
        bool on;
        QString button;
        std::optional<int> answer;
        QStringList calls;
    };
    // Answer 0 must add the action after its question. Answer 1 and nullopt must both leave the
    // question as the only call.
    const Case cases[] = {
        {"reset declined", true, "Reset Encryption…", 1, {"ask Reset"}},
        {"reset confirmed", true, "Reset Encryption…", 0, {"ask Reset", "reset"}},
        {"turn on closed unanswered", false, "Turn On…", std::nullopt, {"ask Turn On"}},
        {"turn on confirmed", false, "Turn On…", 0, {"ask Turn On", "turnOn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClient client;
        client.account = paired();
        client.account.encrypted = false;
        client.account.e2e->on = c.on;
        client.answers = {c.answer};
        const auto settings = EncryptionSettings::make(client.services());
        TestLoop::ensureApp();
        ASSERT_TRUE(Inspector(settings->body()).press(c.button));
        // Being idle could already hold before the question was asked or the action run, so the
        // expected number of calls is awaited as well.
        ASSERT_TRUE(TestLoop::spinUntil([&] { return !settings->working && client.calls.size() == c.calls.size(); }));
        EXPECT_EQ(client.calls, c.calls);
        EXPECT_EQ(settings->problem, std::nullopt);
    }
}

// ---- adding a device ---------------------------------------------------------------------

struct AddCase {
    // Declared before the row and so destroyed after it. The row's services point into this
    // member, so an AddCase must not be copied or moved once made.
    FakeClient client;
    std::shared_ptr<AddDeviceView> row;
    Subscription watch;

    explicit AddCase(RelayAccount account)
    {
        client.account = std::move(account);
        row = AddDeviceView::make(client.services());
        TestLoop::ensureApp();
    }
    // Draws the row as it is at the call; an Inspector kept from earlier holds the body built
    // then.
    Inspector shown() const { return Inspector(row->body()); }
    bool idle() const { return !row->adding; }
};

TEST(AddDeviceViewTest, TheRowShowsOnlyWhenThisComputerMayAddDevices)
{
    RelayAccount unpaired = paired();
    unpaired.encrypted = false;
    RelayAccount off = paired();
    off.e2e->on = false;
    off.encrypted = false;
    // The button is offered both when paired and when encryption is off, since add() can turn it
    // on first. With encryption on but this computer not paired there is no button, and with no
    // account read there is no text at all.
    EXPECT_TRUE(AddCase(paired()).shown().button("Add a Device…"));
    EXPECT_TRUE(AddCase(off).shown().button("Add a Device…"));
    EXPECT_FALSE(AddCase(unpaired).shown().button("Add a Device…"));
    EXPECT_TRUE(AddCase(RelayAccount{}).shown().texts().isEmpty());
    EXPECT_EQ(AddCase(paired()).shown().texts().first(),
              "Pair a new iPhone, computer or the merrowby CLI with a one-time code from here.");
}

TEST(AddDeviceViewTest, WithEncryptionOffItAsksBeforeTurningOn)
{
    RelayAccount off = paired();
    off.e2e->on = false;
    off.encrypted = false;

    AddCase declined(off);
    // Stale lines from an earlier try, set so the checks below can see add() clear them even when
    // its question is declined.
    declined.row->note = QStringLiteral("Not added.");
    declined.row->problem = QStringLiteral("old");
    declined.client.answers = {1};
    TestLoop::wait(declined.row->add(), 2000);
    EXPECT_EQ(declined.client.calls, QStringList{"ask Turn On and Continue"});
    // Declining changes nothing more than the cleared lines.
    EXPECT_EQ(declined.row->note, std::nullopt);
    EXPECT_EQ(declined.row->problem, std::nullopt);
    EXPECT_TRUE(declined.idle());

    AddCase accepted(off);
    accepted.client.answers = {0};
    TestLoop::wait(accepted.row->add(), 2000);
    // The code may appear after add() has finished, so the loop runs on until showing is set.
    ASSERT_TRUE(TestLoop::spinUntil([&] { return accepted.row->showing.has_value(); }));
    EXPECT_EQ(accepted.client.calls, QStringList({"ask Turn On and Continue", "turnOn", "show"}));
    // Ends the wait for a device while the client it polls still exists.
    accepted.row->cancel();
}

TEST(AddDeviceViewTest, APairedComputerShowsTheCodeAtOnceAndCancelEndsItQuietly)
{
    AddCase added(paired());
    TestLoop::wait(added.row->add(), 2000);
    ASSERT_TRUE(TestLoop::spinUntil([&] { return added.row->showing.has_value(); }));
    EXPECT_EQ(added.client.calls, QStringList{"show"});
    const QString code = added.client.shown->code();
    EXPECT_EQ(added.client.shown->qr(), "merrowby-pair:" + code);

    // This one Inspector serves both presses below; what they change is read from the row itself
    // or from a new body.
    Inspector shown = added.shown();
    EXPECT_EQ(
        shown.texts(),
        QStringList({"On an iPhone, scan this in Merrowby › Settings › End-to-end encryption. Anywhere else, "
                     "enter the code. It works once, for 10 minutes.",
                     code, "Copy", "On the CLI: merrowby pair " + code, "Waiting for the new device…", "Cancel"}));
    // The QR picture holds the code's QR text, drawn sharp in its 132-point frame.
    const view::Element* qr = shown.find(QStringLiteral("pairingQR"));
    ASSERT_TRUE(qr);
    const auto pictures = view::findAll(*qr, [](const view::Element& e) { return e.kind() == view::Kind::Image; });
    ASSERT_EQ(pictures.size(), 1u);
    const view::Image* image = pictures[0]->as<view::Image>();
    EXPECT_FALSE(image->smooth);
    EXPECT_EQ(image->picture->image(), *qrCodeImage(added.client.shown->qr(), 1));

    ASSERT_TRUE(shown.press("Copy"));
    EXPECT_EQ(added.client.copied, QStringList{code});
    ASSERT_TRUE(shown.press("Cancel"));
    EXPECT_TRUE(added.idle());
    EXPECT_FALSE(added.row->showing.has_value());
    EXPECT_EQ(added.client.gone, QStringList{code});
    // The wait ended with the cancel: no problem line, and nothing set again afterwards.
    TestLoop::spinUntil([] { return false; }, 100);
    // The condition of the spin above cannot hold, so the loop ran to its limit. The fake's pauses
    // are very short, so a poll that outlived the cancel would have had time to write here.
    EXPECT_EQ(added.row->problem, std::nullopt);
    EXPECT_FALSE(added.row->showing.has_value());
    EXPECT_TRUE(added.shown().button("Add a Device…")->enabled);
}

TEST(AddDeviceViewTest, TheDeviceIsSaidToBeAddedOnlyOnceTheSiteCountsItPaired)
{
    struct Case {
        const char* name;
        std::optional<int> answer;
        int pairedAfterReads;
        QString note;
        bool answered;
    };
    // In the second case the answer is sent but the site does not count the device as paired, so
    // the row must show the unconfirmed note instead of claiming success.
    const Case cases[] = {
        {"confirmed on the third read", 0, 3, "Tablet is added.", true},
        {"never confirmed", 0, -1, AddDeviceView::unconfirmedNote(QStringLiteral("Tablet")), true},
        {"don't add", 1, -1, "Not added.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddCase added(paired());
        added.client.answers = {c.answer};
        added.client.pairedAfterReads = c.pairedAfterReads;
        TestLoop::wait(added.row->add(), 2000);
        ASSERT_TRUE(TestLoop::spinUntil([&] { return added.row->showing.has_value(); }));
        // From here the site's reply carries the sealed request; until now a poll got an empty
        // object and the row kept waiting.
        added.client.requestPosted = true;
        ASSERT_TRUE(TestLoop::spinUntil([&] { return added.idle(); }, 30000));
        EXPECT_EQ(added.row->note, c.note);
        EXPECT_EQ(added.row->problem, std::nullopt);
        EXPECT_FALSE(added.row->showing.has_value());
        // One entry exactly: the code is reported gone once, whether the device was added, left
        // unconfirmed or turned down.
        EXPECT_EQ(added.client.gone, QStringList{added.client.shown->code()});
        ASSERT_FALSE(added.client.asked.isEmpty());
        EXPECT_EQ(added.client.asked.back().message, "Add Tablet to your encrypted devices?");
        EXPECT_EQ(
            added.client.asked.back().informative,
            "Tablet (" + newDevice
                + ") used the code. It gets the key to read and send your apps' synced values. Add it only if you "
                  "just scanned or typed the code there.");
        EXPECT_EQ(added.client.calls.contains("answer " + newDevice), c.answered);
        // Brought to the front before the question.
        EXPECT_EQ(added.client.calls.indexOf("front") + 1, added.client.calls.indexOf("ask Add"));
        const qsizetype reads = added.client.calls.count("reload");
        // Reading stops as soon as the device counts as paired, so the first case makes 3 reads.
        // The second uses up all confirmRounds, and a declined device causes none.
        EXPECT_EQ(reads, c.answered ? (c.pairedAfterReads > 0 ? c.pairedAfterReads : AddDeviceView::confirmRounds) : 0);
        EXPECT_EQ(added.shown().texts().first(), c.note);
    }
}

TEST(AddDeviceViewTest, AnExpiredCodeGoesWithItsSentence)
{
    struct Case {
        const char* name;
        bool gone; // the site forgot the exchange, or the wait ran out its 600 seconds
    };
    // In the second case requestPosted stays false: each poll gets an empty object, and each pause
    // adds its seconds to the fake clock until the lifetime is reached.
    for (const Case c : {Case{"the site forgot it", true}, Case{"600 seconds without a request", false}}) {
        SCOPED_TRACE(c.name);
        AddCase added(paired());
        added.client.exchangeGone = c.gone;
        TestLoop::wait(added.row->add(), 2000);
        ASSERT_TRUE(TestLoop::spinUntil([&] { return added.idle(); }, 30000));
        EXPECT_EQ(added.row->problem, "The pairing code expired. Make a new one and try again.");
        EXPECT_FALSE(added.row->showing.has_value());
        EXPECT_EQ(added.client.gone, QStringList{added.client.shown->code()});
        EXPECT_TRUE(added.shown().texts().contains(*added.row->problem));
        if (!c.gone) {
            // At least, not exactly, because the last pause may carry the clock past the lifetime.
            EXPECT_GE(*added.client.seconds, E2ESync::pairingLifetime);
        }
    }
}

TEST(AddDeviceViewTest, AFailureToMakeTheCodeIsShownAndTheRowIsIdleAgain)
{
    AddCase added(paired());
    // A changed copy for a second row made below. The AddCase lends only its client here, and is
    // declared first so that it outlives that row.
    EncryptionServices services = added.client.services();
    services.showPairingCode = []() -> QCoro::Task<E2ESync::Showing> {
        throw E2ESync::Failure::notPaired();
        // Not reached, but it makes the lambda a coroutine. Without it the throw would leave the
        // call itself instead of reaching the caller through the awaited task.
        co_return E2ESync::Showing{};
    };
    const auto row = AddDeviceView::make(services);
    TestLoop::wait(row->add(), 2000);
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !row->adding; }));
    EXPECT_EQ(row->problem, E2ESync::Failure::notPaired().message);
    EXPECT_TRUE(Inspector(row->body()).button("Add a Device…")->enabled);
}

} // namespace
} // namespace merrowby
