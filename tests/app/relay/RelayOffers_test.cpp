// Apps offered between two programs on one machine, each with its own store, settings, keyring
// and relay client, signed in to the one fake relay and paired by code so that the account
// seals: one offers an app, the other is asked, fetches, opens and installs it and runs it; a
// bundle changed on the way, a sender outside the account's devices, an id that is taken and a
// relay that fails halfway leave nothing installed; an agent's look-only update applies at once
// and is undone. Runs in ctest relay_fake.

#include "app/agent/BundleInstall.h"
#include "app/library/Library.h"
#include "app/offers/DeviceOffersReceive.h"
#include "app/program/Program.h"
#include "app/relay/RelayClient.h"
#include "app/relay/RelayClientLink.h"
#include "app/runtime/RunningActions.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningState.h"
#include "core/agent/AgentCards.h"
#include "core/grants/EventLog.h"
#include "core/grants/GrantRecord.h"
#include "core/messaging/AppOffers.h"
#include "core/messaging/DeviceApps.h"
#include "core/messaging/E2EPairing.h"
#include "core/platform/DeviceSync.h"
#include "core/review/AppDiff.h"
#include "core/shell/ApprovalView.h"
#include "core/store/Bundles.h"
#include "core/store/StoreFiles.h"
#include "tests/app/relay/TwoProgramsFixture.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <deque>

namespace merrowby {
namespace {

using Alert = InstallServices::Alert;
using AlertAnswer = InstallServices::AlertAnswer;
using DeviceOffers::Received;

// The app offered: a counter whose button's action the receiving side runs; it keeps to this
// device unless `syncs`.
QByteArray tally(const char* text = "hello", bool syncs = false)
{
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "tally", "name": "Tally", %2
        "cards": [{"id": "main", "layout": {"column": [{"text": "%1"}, {"button": "Add", "on": "bump"}]}}],
        "permissions": [],
        "state": {"count": {"type": "number", "default": 0}},
        "actions": {"bump": {"steps": [{"increment": {"count": 1}}]}}})")
        .arg(QLatin1String(text), syncs ? QString() : QStringLiteral(R"("sync": "never",)"))
        .toUtf8();
}

// One program: its store, settings and keyring under a folder of its own, its relay client, its
// library, and the install flow's questions answered by the test.
struct Computer {
    Computer(const QString& root, RelayClient::Services services)
        : store(root + QStringLiteral("/data"), keyedIntegrity())
    {
        services.eventsFolder = [this] { return std::optional<QString>(store.eventsFolder()); };
        relay = std::make_unique<RelayClient>(std::move(services));
        runtime.makeSources = [](RunningApp&) { return std::make_unique<SilentSources>(); };
        link.agentUpdates = &DeviceOffers::agentUpdates;
        link.relay =
            std::make_shared<RelayClientLink>(*relay, [](QPointer<RunningApp>) -> QCoro::Task<void> { co_return; });
        defaults = {root + QStringLiteral("/settings.ini"), root + QStringLiteral("/former.conf"),
                    root + QStringLiteral("/former")};
        program.install.askApproval = [this](ApprovalRequest request) -> QCoro::Task<bool> {
            sheets.push_back(request.from);
            co_return true;
        };
        program.install.alert = [this](Alert alert) -> QCoro::Task<AlertAnswer> {
            alerts.push_back(alert);
            AlertAnswer answer;
            if (!answers.empty()) {
                answer.button = answers.front();
                answers.pop_front();
            } else if (alert.buttons.size() == 1) {
                answer.button = 0;
            }
            co_return answer;
        };
        program.install.showReady = [this](RunningApp& app, QString, bool) { readies.append(app.id()); };
        library = std::make_unique<Library>(store, runtime, link, defaults);
        library->reload();
        program.library = library.get();
    }
    ~Computer()
    {
        program.library = nullptr;
        library.reset();
        QCoreApplication::sendPostedEvents();
    }

    // Installs the document approved through `via`, pinning its behaviour.
    void install(const QByteArray& document, const QString& via = QStringLiteral("user"))
    {
        const JSONValue parsed = *JSONValue::parse(document);
        const QString id = *parsed["app"].stringValue();
        store.install(id, document, {}, false);
        store.saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), via, {}, {}, {}, false,
                                         AppDiff::fingerprint(parsed)));
        library->reload();
    }

    // The app's single-JSON bundle, as the Apps window exports it.
    QByteArray bundle(const QString& id) const
    {
        const Result<Bundles::Files> files = DeviceApps::exportApp(store, id, QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(files) << (files ? "" : files.error().toStdString());
        const Result<QByteArray> json = Bundles::json(*files);
        EXPECT_TRUE(json);
        return *json;
    }

    // The stored document as a value (the install flow stores it in its own encoding).
    JSONValue stored(const QString& id = QStringLiteral("tally")) const
    {
        const std::optional<QByteArray> bytes = store.document(id);
        return bytes ? JSONValue::parse(*bytes).value_or(JSONValue()) : JSONValue();
    }

    Received receive(const AppOffers::Offer& offer)
    {
        return TestLoop::wait(DeviceOffers::receiveOffer(program, *relay, offer), 60000);
    }

    std::string run(const QString& action, const QString& app = QStringLiteral("tally"))
    {
        RunningActions::Request request;
        request.action = action;
        const RunningActions::Outcome outcome =
            TestLoop::wait(library->app(app)->actions().runRequest(std::move(request)), 30000);
        return outcome.ok ? std::string("ok") : outcome.message.toStdString();
    }

    // Today's activity log read by jq: one line "type via name" per event of the type.
    QStringList logged(const QString& type) const
    {
        const QString file = EventLog(store.eventsFolder()).dayFile(QDateTime::currentDateTime());
        QProcess jq;
        jq.start(QStringLiteral("jq"),
                 {QStringLiteral("-r"), QStringLiteral("--arg"), QStringLiteral("t"), type,
                  QStringLiteral("select(.type == $t) | \"\\(.type) \\(.via) \\(.name)\""), file});
        if (!jq.waitForFinished(20000))
            return {QStringLiteral("jq didn't finish")};
        return QString::fromUtf8(jq.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList alertTitles() const
    {
        QStringList titles;
        for (const Alert& alert : alerts)
            titles.append(alert.title);
        return titles;
    }

    StoreFiles store;
    Program program;
    RuntimeServices runtime;
    LibraryServices link;
    Library::Defaults defaults;
    std::unique_ptr<RelayClient> relay;
    std::unique_ptr<Library> library;
    std::vector<QString> sheets;
    std::vector<Alert> alerts;
    std::deque<int> answers;
    QStringList readies;
};

class RelayFakeOffers : public TwoProgramsTest<Computer> {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty())
            GTEST_FAIL() << "jq isn't installed";
        // The platform's own sync answer, whatever rules a launch earlier in the run put in force.
        DeviceSync::install(nullptr);
        makeBoth();
        if (HasFatalFailure())
            return;
        DeviceOffers::notify = [this](QString app, QString title, QString body) {
            notices.append(app + QStringLiteral(" | ") + title + QStringLiteral(" | ") + body);
        };
    }
    void TearDown() override
    {
        DeviceOffers::notify = {};
        DeviceOffers::clock = [] { return QDateTime::currentDateTimeUtc(); };
        laptop.reset();
        desk.reset();
    }

    // The offers the site lists for the laptop.
    std::vector<AppOffers::Offer> laptopOffers()
    {
        return AppOffers::offers(
            relay->request("GET", QStringLiteral("devices/apps/offers"), laptopKeys.read(host()).value_or(QString()))
                .body);
    }

    // The desk offers its tally; the one offer the laptop then has.
    AppOffers::Offer offerTally(const QByteArray& document = tally())
    {
        desk->install(document);
        const std::int64_t offered =
            TestLoop::wait(desk->relay->offerApp(QStringLiteral("tally"), QStringLiteral("Tally"),
                                                 desk->bundle(QStringLiteral("tally"))),
                           30000);
        EXPECT_EQ(offered, 1);
        const std::vector<AppOffers::Offer> offers = laptopOffers();
        EXPECT_EQ(offers.size(), 1u);
        return offers.empty() ? AppOffers::Offer() : offers[0];
    }

    // An offer queued as an agent or another sender would leave it; its id.
    std::int64_t queueOffer(JSONObject offer)
    {
        offer.insert(QStringLiteral("to"), *laptop->relay->deviceID());
        return relay->control("POST", QStringLiteral("offers"), JSONValue(offer))["id"].intValue().value_or(-1);
    }

    JSONArray answers()
    {
        const JSONValue got = relay->control("GET", QStringLiteral("offers/answers"));
        return got["answers"].arrayValue() ? *got["answers"].arrayValue() : JSONArray();
    }

    QStringList notices;
};

TEST_F(RelayFakeOffers, OneProgramOffersAnAppTheOtherAcceptsItAndRunsIt)
{
    pairByCode();
    if (HasFatalFailure())
        return;
    const AppOffers::Offer offer = offerTally(tally("hello", true));
    EXPECT_EQ(offer.from, QStringLiteral("Desk"));
    EXPECT_EQ(offer.fromID, desk->relay->deviceID());
    // The site held the bundle sealed: nothing of the app in the clear.
    const JSONArray sent = requests(QStringLiteral("devices/apps/offer"));
    ASSERT_EQ(sent.size(), 1u);
    const JSONValue body = *JSONValue::parse(sent[0]["body"].stringValue()->toUtf8());
    EXPECT_TRUE(body["bundle"].stringValue()->startsWith(QLatin1String("enc1."))) << body.encoded().toStdString();
    EXPECT_FALSE(body["bundle"].stringValue()->contains(QLatin1String("bump")));

    laptop->answers = {0}; // "Add…"
    EXPECT_EQ(laptop->receive(offer), Received::Settled);
    ASSERT_FALSE(laptop->alerts.empty());
    EXPECT_EQ(laptop->alerts[0].title, QStringLiteral("Add Tally from Desk?"));
    EXPECT_TRUE(laptop->alerts[0].text.contains(QLatin1String(", end-to-end encrypted.")));
    EXPECT_EQ(laptop->alerts[0].buttons, DeviceOffers::offerButtons);
    ASSERT_EQ(laptop->sheets.size(), 1u);
    EXPECT_EQ(laptop->sheets[0], QStringLiteral("Desk, one of your devices · not from the Directory"));

    // Installed, told to the sender, logged; and it runs.
    ASSERT_TRUE(laptop->library->app(QStringLiteral("tally")));
    EXPECT_EQ(laptop->stored(), desk->stored());
    const JSONArray told = answers();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["status"], JSONValue("installed"));
    EXPECT_TRUE(laptopOffers().empty());
    EXPECT_EQ(laptop->logged(QStringLiteral("app.offer.added")), QStringList{"app.offer.added user Desk"});
    // It keeps in step with the device it came from, without a further question.
    ASSERT_TRUE(laptop->store.grants(QStringLiteral("tally")));
    EXPECT_TRUE(laptop->store.grants(QStringLiteral("tally"))->sync);
    EXPECT_EQ(laptop->alerts.size(), 1u);
    EXPECT_EQ(laptop->run(QStringLiteral("bump")), "ok");
    EXPECT_EQ(laptop->library->app(QStringLiteral("tally"))->state().values().value(QStringLiteral("count")),
              JSONValue(1));
}

TEST_F(RelayFakeOffers, NotNowLeavesTheOfferPendingAndDontAddDeclinesIt)
{
    const AppOffers::Offer offer = offerTally();
    // Unsealed: the question doesn't say it came encrypted.
    laptop->answers = {1};
    EXPECT_EQ(laptop->receive(offer), Received::Later);
    EXPECT_FALSE(laptop->alerts.back().text.contains(QLatin1String("end-to-end encrypted.")));
    EXPECT_TRUE(laptop->alerts.back().text.endsWith(QLatin1String("so it isn't verified that Desk sent it.")));
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(laptopOffers().size(), 1u);

    laptop->answers = {2};
    EXPECT_EQ(laptop->receive(offer), Received::Settled);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0]["status"], JSONValue("declined"));
    EXPECT_EQ(laptop->logged(QStringLiteral("app.offer.declined")), QStringList{"app.offer.declined user Desk"});
    EXPECT_FALSE(laptop->library->app(QStringLiteral("tally")));
}

// A bundle changed on the way, a sender outside the account's paired devices, a relay failing
// before the bundle arrives: the user reads why, nothing is installed, nothing is answered and
// the offer stays for the next check.
TEST_F(RelayFakeOffers, WhatCantBeOpenedOrFetchedInstallsNothing)
{
    pairByCode();
    if (HasFatalFailure())
        return;
    const AppOffers::Offer offer = offerTally();
    relay->control("POST", QStringLiteral("offers/tamper"), JSONValue{{QStringLiteral("id"), offer.id}});
    laptop->answers = {0};
    EXPECT_EQ(laptop->receive(offer), Received::Later);
    ASSERT_EQ(laptop->alerts.size(), 2u);
    EXPECT_EQ(laptop->alerts[1].title, QStringLiteral("Couldn't get Tally from Desk"));
    EXPECT_EQ(laptop->alerts[1].text, QStringLiteral("This couldn't be opened with your devices' key (bad_tag), so it "
                                                     "wasn't added. Send it again from your device."));

    // From a device that isn't paired: it can only send in the clear, which a sealing account refuses.
    const std::int64_t stranger = queueOffer({{QStringLiteral("app_id"), QStringLiteral("tally")},
                                              {QStringLiteral("name"), QStringLiteral("Tally")},
                                              {QStringLiteral("bundle"), QString::fromUtf8(tally())},
                                              {QStringLiteral("from"), QStringLiteral("Stranger")},
                                              {QStringLiteral("from_id"), QStringLiteral("dev_zzzzzz")}});
    const std::vector<AppOffers::Offer> listed = laptopOffers();
    const auto found =
        std::find_if(listed.begin(), listed.end(), [&](const AppOffers::Offer& o) { return o.id == stranger; });
    ASSERT_NE(found, listed.end());
    laptop->answers = {0};
    EXPECT_EQ(laptop->receive(*found), Received::Later);
    EXPECT_EQ(laptop->alerts.back().text,
              QStringLiteral("This wasn't sent end-to-end encrypted, so it can't be "
                             "trusted to come from your device. Send it again from there."));

    // The relay fails while the bundle is fetched.
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/apps/offers/*"), {{QStringLiteral("status"), 503}});
    laptop->answers = {0};
    EXPECT_EQ(laptop->receive(offer), Received::Later);
    EXPECT_EQ(laptop->alerts.back().title, QStringLiteral("Couldn't get Tally from Desk"));

    EXPECT_FALSE(laptop->library->app(QStringLiteral("tally")));
    EXPECT_FALSE(laptop->store.isInstalled(QStringLiteral("tally")));
    EXPECT_TRUE(laptop->sheets.empty());
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(laptopOffers().size(), 2u);
}

// The relay fails after the app went in: the app stays whole, and the offer stays pending so
// the next check answers it (the app is then already here).
TEST_F(RelayFakeOffers, AnAnswerThatDoesntReachTheSiteLeavesTheOfferForTheNextCheck)
{
    const AppOffers::Offer offer = offerTally();
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/apps/offers/*"), {{QStringLiteral("status"), 503}});
    laptop->answers = {0};
    EXPECT_EQ(laptop->receive(offer), Received::Settled);
    ASSERT_TRUE(laptop->library->app(QStringLiteral("tally")));
    EXPECT_TRUE(answers().empty());
    ASSERT_EQ(laptopOffers().size(), 1u);

    laptop->answers = {0};
    EXPECT_EQ(laptop->receive(offer), Received::Settled);
    EXPECT_EQ(laptop->alerts.back().title, QStringLiteral("Tally is already on this computer"));
    EXPECT_EQ(laptop->alerts.back().text, QStringLiteral("Nothing was changed."));
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0]["status"], JSONValue("installed"));
    EXPECT_EQ(laptop->store.versionNumbers(QStringLiteral("tally")).size(), 1u);
}

// An offer kept as a copy under a new id leaves sync alone, on the copy and on the app it was
// copied from; an offer of an app already here turns its sync on and says it keeps in step.
TEST_F(RelayFakeOffers, SyncTurnsOnOnlyForTheOfferedAppItself)
{
    laptop->install(tally("mine", true));
    const AppOffers::Offer copied = offerTally(tally("hello", true));
    laptop->answers = {0, 1, 0}; // "Add…", "Install as a Copy", "Install Copy"
    EXPECT_EQ(laptop->receive(copied), Received::Settled);
    QStringList copies;
    for (const std::shared_ptr<RunningApp>& app : laptop->library->apps())
        if (app->id() != QStringLiteral("tally"))
            copies.append(app->id());
    ASSERT_EQ(copies.size(), 1) << laptop->alertTitles().join(u',').toStdString();
    for (const QString& id : {QStringLiteral("tally"), copies[0]}) {
        ASSERT_TRUE(laptop->store.grants(id)) << id.toStdString();
        EXPECT_FALSE(laptop->store.grants(id)->sync) << id.toStdString();
    }
    EXPECT_EQ(laptop->stored(), *JSONValue::parse(tally("mine", true)));
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0]["status"], JSONValue("installed"));

    // The same document as the one here: nothing installed, sync on, and the notice says so.
    const AppOffers::Offer same = offerTally(tally("mine", true));
    laptop->alerts.clear();
    laptop->answers = {0};
    EXPECT_EQ(laptop->receive(same), Received::Settled);
    EXPECT_EQ(laptop->alertTitles(), (QStringList{"Add Tally from Desk?", "Tally is already on this computer"}));
    ASSERT_EQ(laptop->alerts.size(), 2u);
    EXPECT_EQ(laptop->alerts[1].text, QStringLiteral("It keeps in sync with Desk now."));
    EXPECT_TRUE(laptop->store.grants(QStringLiteral("tally"))->sync);
    EXPECT_FALSE(laptop->store.grants(copies[0])->sync);
    EXPECT_EQ(laptop->store.versionNumbers(QStringLiteral("tally")).size(), 1u);
    ASSERT_EQ(answers().size(), 2u);
    EXPECT_EQ(answers()[1]["status"], JSONValue("installed"));
}

// An agent's offer for an id the agent didn't make: asked about, then refused as taken.
TEST_F(RelayFakeOffers, AnAgentCantChangeAnAppItDidntMake)
{
    laptop->install(tally());
    const std::int64_t id = queueOffer({{QStringLiteral("app_id"), QStringLiteral("tally")},
                                        {QStringLiteral("name"), QStringLiteral("Tally")},
                                        {QStringLiteral("bundle"), QString::fromUtf8(tally("taken over"))},
                                        {QStringLiteral("from"), QStringLiteral("Helper")},
                                        {QStringLiteral("source"), QStringLiteral("agent")},
                                        {QStringLiteral("agent_id"), QStringLiteral("ag_1")}});
    const std::vector<AppOffers::Offer> listed = laptopOffers();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, id);
    laptop->answers = {0};
    EXPECT_EQ(laptop->receive(listed[0]), Received::Settled);
    EXPECT_EQ(laptop->alertTitles(), (QStringList{"Add Tally?", "Tally is already on this computer"}));
    EXPECT_EQ(laptop->alerts[1].text,
              QStringLiteral("Helper didn't make it, so it can't change it. Nothing was changed."));
    const JSONArray told = answers();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["status"], JSONValue("declined"));
    EXPECT_EQ(told[0]["issues"],
              JSONValue(JSONArray{JSONValue{
                  {QStringLiteral("path"), QStringLiteral("app")},
                  {QStringLiteral("message"), QStringLiteral("A card with this id that Helper didn't make is already "
                                                             "on this computer")}}}));
    EXPECT_EQ(laptop->stored(), *JSONValue::parse(tally()));
}

// The agent's look-only update of its own app: applied without a question, told to the sender
// and the user, undoable for a day; the undo restores the version before and ends the record.
TEST_F(RelayFakeOffers, AnAgentsLookOnlyUpdateAppliesAtOnceAndIsUndone)
{
    laptop->install(tally(), QStringLiteral("agent:ag_1"));
    const JSONObject offer{{QStringLiteral("app_id"), QStringLiteral("tally")},
                           {QStringLiteral("name"), QStringLiteral("Tally")},
                           {QStringLiteral("bundle"), QString::fromUtf8(tally("brighter"))},
                           {QStringLiteral("from"), QStringLiteral("Helper")},
                           {QStringLiteral("source"), QStringLiteral("agent")},
                           {QStringLiteral("agent_id"), QStringLiteral("ag_1")}};
    queueOffer(offer);
    const std::vector<AppOffers::Offer> listed = laptopOffers();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(laptop->receive(listed[0]), Received::Settled);
    EXPECT_TRUE(laptop->alerts.empty()) << laptop->alertTitles().join(u',').toStdString();
    EXPECT_TRUE(laptop->sheets.empty());
    EXPECT_EQ(laptop->stored(), *JSONValue::parse(tally("brighter")));
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0]["status"], JSONValue("updated"));
    EXPECT_EQ(laptop->logged(QStringLiteral("app.offer.added")), QStringList{"app.offer.added agent:ag_1 Helper"});
    EXPECT_EQ(notices, QStringList{"tally | Helper updated Tally | Only how it looks changed. You can undo it from "
                                   "the card's menu for a day."});
    ASSERT_TRUE(laptop->library->agentUpdates().contains(QStringLiteral("tally")));
    EXPECT_EQ(laptop->library->agentUpdates()[QStringLiteral("tally")]["by"], JSONValue("Helper"));

    RunningApp& app = *laptop->library->app(QStringLiteral("tally"));
    TestLoop::wait(DeviceOffers::undoAgentUpdate(laptop->program, app), 30000);
    EXPECT_TRUE(laptop->alerts.empty()) << laptop->alertTitles().join(u',').toStdString();
    EXPECT_EQ(laptop->stored(), *JSONValue::parse(tally()));
    EXPECT_TRUE(laptop->library->agentUpdates().isEmpty());
    EXPECT_TRUE(AgentCards::updates(laptop->store, QDateTime::currentDateTimeUtc()).isEmpty());
    EXPECT_EQ(laptop->logged(QStringLiteral("app.update_undone")), QStringList{"app.update_undone user Helper"});

    // Nothing is left to undo.
    TestLoop::wait(DeviceOffers::undoAgentUpdate(laptop->program, *laptop->library->app(QStringLiteral("tally"))),
                   30000);
    ASSERT_EQ(laptop->alerts.size(), 1u);
    EXPECT_EQ(laptop->alerts[0].title, QStringLiteral("Couldn't undo"));
    EXPECT_EQ(laptop->alerts[0].text, QStringLiteral("This update can't be undone any more."));
}

TEST_F(RelayFakeOffers, AnAgentUpdateIsNoLongerUndoneAfterADay)
{
    laptop->install(tally(), QStringLiteral("agent:ag_1"));
    queueOffer({{QStringLiteral("app_id"), QStringLiteral("tally")},
                {QStringLiteral("name"), QStringLiteral("Tally")},
                {QStringLiteral("bundle"), QString::fromUtf8(tally("brighter"))},
                {QStringLiteral("from"), QStringLiteral("Helper")},
                {QStringLiteral("source"), QStringLiteral("agent")},
                {QStringLiteral("agent_id"), QStringLiteral("ag_1")}});
    EXPECT_EQ(laptop->receive(laptopOffers()[0]), Received::Settled);
    ASSERT_TRUE(laptop->library->agentUpdates().contains(QStringLiteral("tally")));
    DeviceOffers::clock = [] { return QDateTime::currentDateTimeUtc().addSecs(86401); };
    TestLoop::wait(DeviceOffers::undoAgentUpdate(laptop->program, *laptop->library->app(QStringLiteral("tally"))),
                   30000);
    ASSERT_EQ(laptop->alerts.size(), 1u);
    EXPECT_EQ(laptop->alerts[0].text, QStringLiteral("This update can't be undone any more."));
    EXPECT_EQ(laptop->stored(), *JSONValue::parse(tally("brighter")));
    EXPECT_TRUE(laptop->library->agentUpdates().isEmpty());
}

// An agent's update that changes what the app does goes to the user like any offer.
TEST_F(RelayFakeOffers, AnAgentsUpdateThatChangesBehaviourIsAskedAbout)
{
    laptop->install(tally(), QStringLiteral("agent:ag_1"));
    QByteArray changed = tally();
    changed.replace(R"({"increment": {"count": 1}})", R"({"set": {"count": 0}})");
    queueOffer({{QStringLiteral("app_id"), QStringLiteral("tally")},
                {QStringLiteral("name"), QStringLiteral("Tally")},
                {QStringLiteral("bundle"), QString::fromUtf8(changed)},
                {QStringLiteral("from"), QStringLiteral("Helper")},
                {QStringLiteral("source"), QStringLiteral("agent")},
                {QStringLiteral("agent_id"), QStringLiteral("ag_1")}});
    laptop->answers = {1}; // "Not Now"
    EXPECT_EQ(laptop->receive(laptopOffers()[0]), Received::Later);
    EXPECT_EQ(laptop->alertTitles(), QStringList{"Add Tally?"});
    EXPECT_EQ(laptop->stored(), *JSONValue::parse(tally()));
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(notices.isEmpty());
}

// Where the account seals, a device that can't seal offers nothing: the app never goes out in
// the clear.
TEST_F(RelayFakeOffers, ADeviceThatCantSealOffersNothing)
{
    TestLoop::wait(desk->relay->turnOnEncryption(), 30000);
    TestLoop::wait(laptop->relay->reloadProfile(), 15000);
    ASSERT_FALSE(laptop->relay->encrypted());
    laptop->install(tally());
    relay->clearLog();
    try {
        (void)TestLoop::wait(laptop->relay->offerApp(QStringLiteral("tally"), QStringLiteral("Tally"),
                                                     laptop->bundle(QStringLiteral("tally"))),
                             30000);
        ADD_FAILURE() << "offered";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.reason, QStringLiteral("not_paired"));
    }
    EXPECT_TRUE(requests(QStringLiteral("devices/apps/offer")).empty());
}

// The relay operations' own rules: the lists never throw, an answer is bounded, and a count
// that isn't a whole number is none.
TEST_F(RelayFakeOffers, TheOperationsReadTheSitesAnswersAsTheyMust)
{
    RelayClient& offline = *another(QStringLiteral("Offline"), Secrets::memory());
    relay->clearLog();
    EXPECT_TRUE(TestLoop::wait(offline.appsElsewhere(), 15000).empty());
    EXPECT_TRUE(TestLoop::wait(offline.directoryRequests(), 15000).empty());
    EXPECT_TRUE(relay->log().empty());

    RelayClient& client = *desk->relay;
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/apps/elsewhere"), {{QStringLiteral("status"), 500}});
    EXPECT_TRUE(TestLoop::wait(client.appsElsewhere(), 15000).empty());
    relay->fail(QStringLiteral("GET"), QStringLiteral("devices/directory/requests"),
                {{QStringLiteral("status"), 200}, {QStringLiteral("malformed"), true}});
    EXPECT_TRUE(TestLoop::wait(client.directoryRequests(), 15000).empty());

    desk->install(tally());
    const QByteArray bundle = desk->bundle(QStringLiteral("tally"));
    for (const char* offered : {R"({})", R"({"offered": 2.5})"}) {
        relay->fail(
            QStringLiteral("POST"), QStringLiteral("devices/apps/offer"),
            {{QStringLiteral("status"), 200}, {QStringLiteral("json"), *JSONValue::parse(QByteArray(offered))}});
        EXPECT_EQ(TestLoop::wait(client.offerApp(QStringLiteral("tally"), QStringLiteral("Tally"), bundle), 15000), 0)
            << offered;
    }
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/apps/offer"),
                {{QStringLiteral("status"), 200}, {QStringLiteral("malformed"), true}});
    EXPECT_THROW(TestLoop::wait(client.offerApp(QStringLiteral("tally"), QStringLiteral("Tally"), bundle), 15000),
                 Bundles::Failure);

    // A submit answer without a directory status keeps the statuses as they were.
    relay->fail(QStringLiteral("POST"), QStringLiteral("devices/apps/library/tally/submit"),
                {{QStringLiteral("status"), 200}, {QStringLiteral("json"), JSONValue(JSONObject{})}});
    EXPECT_EQ(TestLoop::wait(client.submit(QStringLiteral("tally"), bundle, QStringLiteral("  ")), 15000),
              std::nullopt);
    EXPECT_TRUE(client.directory.isEmpty());
    const JSONValue submitted = *JSONValue::parse(
        requests(QStringLiteral("devices/apps/library/tally/submit")).back()["body"].stringValue()->toUtf8());
    EXPECT_EQ(submitted["from"], JSONValue("mac"));
    EXPECT_FALSE(submitted.member(QStringLiteral("note")));
}

} // namespace
} // namespace merrowby
