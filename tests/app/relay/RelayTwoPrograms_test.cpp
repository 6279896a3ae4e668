// Two programs on one machine, each with its own store, settings, keyring and relay client,
// signed in to the one fake relay and paired by code, so that the account seals. An app
// installed on both, synced to the user's devices: a send step run on one reaches the other
// sealed, is opened by its catch-up and lands in its inbox once; a kept file one puts is read
// back whole by the other. Runs in ctest relay_fake.
//
// Both programs live in this one test process: each is the launch's wiring of a library over
// its own store, the relay client, the app's sends through LocalSends and RelayDeviceSends, the
// library's link to the client, and the client's inbox door into that library.

#include "app/inbox/InboxEndpoint.h"
#include "app/inbox/LocalSends.h"
#include "app/library/Library.h"
#include "app/library/LibrarySync.h"
#include "app/program/Program.h"
#include "app/relay/RelayClient.h"
#include "app/relay/RelayClientLink.h"
#include "app/relay/RelayDeviceSends.h"
#include "app/relay/RelayStateSync.h"
#include "app/runtime/RunningActions.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningState.h"
#include "core/grants/EventLog.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/messaging/RelayRecords.h"
#include "core/store/KeptFiles.h"
#include "core/store/StoreFiles.h"
#include "core/store/SyncedState.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/relay/TwoProgramsFixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

namespace merrowby {
namespace {

// The app both programs run: "share" sends a note to its copies on the user's other devices,
// "send_photo" the kept file it holds; what arrives is appended to "in".
constexpr char notesApp[] = R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes",
    "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}],
    "permissions": ["inbox:in", "send:in"],
    "state": {"in": {"type": "list"}, "photo": {"type": "object"}},
    "sources": {"in": {"inbox": "in", "mode": "push"}},
    "actions": {"share": {"args": {"text": "text"}, "steps": [{"send": {"in": "$args.text"}}]},
                "send_photo": {"steps": [{"send": {"in": "$photo"}}]}}})";

// One program: its store, settings and keyring under a folder of its own, its relay client, and
// its library wired to the client as the launch wires them.
struct Computer {
    Computer(const QString& root, RelayClient::Services services)
        : store(root + QStringLiteral("/data"), keyedIntegrity())
    {
        services.eventsFolder = [this] { return std::optional<QString>(store.eventsFolder()); };
        relay = std::make_unique<RelayClient>(std::move(services));
        relay->deliverEvent = [this](const InboxDelivery& delivery) -> std::optional<Refusal> {
            if (!library)
                return Refusal{503, QStringLiteral("The library isn't open")};
            return deliverToInbox(*library, delivery);
        };
        runtime.makeSources = [](RunningApp&) { return std::make_unique<SilentSources>(); };
        runtime.relay = [this](const QString& app) {
            return std::make_shared<LocalSends>(program, app, std::make_shared<RelayDeviceSends>(relay.get(), app));
        };
        // Synced state goes out through the client and comes in by the inbox door, as at launch.
        runtime.stateSync =
            relayStateSync(relay.get(), [this](const QString& id) { return library ? library->app(id) : nullptr; });
        link.relay = std::make_shared<RelayClientLink>(*relay, [](QPointer<RunningApp> app) -> QCoro::Task<void> {
            if (app)
                co_await app->sync().publishState();
        });
        defaults = {root + QStringLiteral("/settings.ini"), root + QStringLiteral("/former.conf"),
                    root + QStringLiteral("/former")};
    }
    ~Computer()
    {
        program.library = nullptr;
        library.reset();
        QCoreApplication::sendPostedEvents();
    }

    // Installs the app approved with sync to the user's devices on, and loads the library.
    void install(const QByteArray& document)
    {
        const QString id = *(*JSONValue::parse(document))["app"].stringValue();
        store.install(id, document, {}, false);
        store.saveGrants(id, LibraryOps::approval(document, true));
        library = std::make_unique<Library>(store, runtime, link, defaults);
        library->reload();
        program.library = library.get();
    }

    RunningApp& notes() { return *library->app(QStringLiteral("notes")); }
    RunningApp& mood() { return *library->app(QStringLiteral("mood")); }
    JSONValue state(const QString& key) { return notes().state().values().value(key); }
    // Runs an action of the app as the user's click; "ok" or the failure's sentence.
    std::string run(const QString& action, JSONObject args = {}, const QString& app = QStringLiteral("notes"))
    {
        RunningActions::Request request;
        request.action = action;
        request.args = std::move(args);
        const RunningActions::Outcome outcome =
            TestLoop::wait(library->app(app)->actions().runRequest(std::move(request)), 30000);
        return outcome.ok ? std::string("ok") : outcome.message.toStdString();
    }
    // One catch-up with the relay, and the deliveries it queued run to their end.
    void catchUp()
    {
        TestLoop::wait(relay->requestCatchUp(), 30000);
        TestLoop::wait(inboxDeliveriesIdle(), 30000);
    }
    std::vector<JSONValue> logged(const QString& type) const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : EventLog(store.eventsFolder()).read(QDateTime::currentDateTime()))
            if (record["type"].stringValue() == type)
                found.push_back(record);
        return found;
    }

    StoreFiles store;
    Program program;
    RuntimeServices runtime;
    LibraryServices link;
    Library::Defaults defaults;
    std::unique_ptr<RelayClient> relay;
    std::unique_ptr<Library> library;
};

class RelayFakeTwoPrograms : public TwoProgramsTest<Computer> {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        makeBoth();
        if (HasFatalFailure())
            return;
        for (Computer* computer : {desk.get(), laptop.get()}) {
            computer->install(notesApp);
            ASSERT_TRUE(computer->library->app(QStringLiteral("notes")));
        }
        pairByCode();
        // The launch's receiver of synced state.
        setInboxRelay(
            {{},
             {},
             [](RunningApp& app, QString inbox, QByteArray payload, std::optional<QString> device, bool replay) {
                 return app.sync().receiveState(std::move(inbox), std::move(payload), std::move(device), replay);
             }});
    }
    void TearDown() override
    {
        setInboxRelay({});
        laptop.reset();
        desk.reset();
    }

    // What the fake holds for the laptop, as it would hand it over.
    std::vector<Relay::Event> heldForLaptop()
    {
        return Relay::events(
            relay->request("GET", QStringLiteral("devices/events?after=0"), laptopKeys.read(host()).value_or(QString()))
                .body);
    }
};

TEST_F(RelayFakeTwoPrograms, ANoteSentOnOneReachesTheOtherSealedAndLandsOnce)
{
    // The laptop's copy registers its inbox with the relay, as turning sync on does.
    const QStringList inboxes = DeviceSyncRules::registered(laptop->notes().document());
    ASSERT_EQ(inboxes, QStringList{"in"});
    TestLoop::wait(laptop->library->sync().updateInboxSync(QStringLiteral("notes"),
                                                           QSet<QString>(inboxes.begin(), inboxes.end()), {}),
                   30000);
    EXPECT_EQ(relay->state()["sync_inboxes"][*laptop->relay->deviceID()], JSONValue(JSONArray{"notes/in"}));

    ASSERT_EQ(desk->run(QStringLiteral("share"), {{QStringLiteral("text"), QStringLiteral("buy lemons")}}), "ok");
    const std::vector<JSONValue> sent = desk->logged(QStringLiteral("device.sent"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"]["delivered"], JSONValue(1));

    // The site holds a sealed record: nothing of the note, nor an alert, in the clear.
    const std::vector<Relay::Event> held = heldForLaptop();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].payload.startsWith("enc1.")) << held[0].payload.toStdString();
    EXPECT_FALSE(held[0].payload.contains("lemons"));
    EXPECT_FALSE(held[0].alert);
    EXPECT_EQ(held[0].fromID, desk->relay->deviceID());
    for (const JSONValue& request : relay->log())
        if (request["path"].stringValue() == QStringLiteral("devices/send")) {
            EXPECT_FALSE(request["body"].encoded().contains("lemons"));
        }

    laptop->catchUp();
    EXPECT_EQ(laptop->state(QStringLiteral("in")), JSONValue(JSONArray{"buy lemons"}));
    const std::vector<JSONValue> received = laptop->logged(QStringLiteral("inbox.received"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["via"], JSONValue("device"));
    EXPECT_EQ(received[0]["data"]["sender"], JSONValue("Desk"));
    EXPECT_TRUE(laptop->logged(QStringLiteral("device.undecryptable")).empty());
    // Nothing came back to the sender.
    desk->catchUp();
    EXPECT_EQ(desk->state(QStringLiteral("in")), JSONValue(JSONArray()));

    // A second catch-up finds nothing new, and the same sealed record handed over again by the
    // relay is a replay: neither delivers the note a second time.
    laptop->catchUp();
    JSONObject again{{QStringLiteral("app_id"), QStringLiteral("notes")},
                     {QStringLiteral("inbox"), QStringLiteral("in")},
                     {QStringLiteral("payload"), QString::fromUtf8(held[0].payload)},
                     {QStringLiteral("from"), QStringLiteral("Desk")},
                     {QStringLiteral("from_id"), *held[0].fromID}};
    if (held[0].msgID)
        again.insert(QStringLiteral("msg_id"), *held[0].msgID);
    if (held[0].fromApp)
        again.insert(QStringLiteral("from_app"), *held[0].fromApp);
    relay->inject(JSONValue(again), laptop->relay->deviceID());
    laptop->catchUp();
    EXPECT_EQ(laptop->state(QStringLiteral("in")), JSONValue(JSONArray{"buy lemons"}));
    EXPECT_EQ(laptop->logged(QStringLiteral("inbox.received")).size(), 1u);
}

// As the launch leaves it: the laptop's loop runs with its minute between catch-ups, so a note
// that lands within seconds came by the socket's news.
TEST_F(RelayFakeTwoPrograms, WithItsLoopRunningTheOtherHearsOfANoteOnItsSocket)
{
    RelayClient& hears = *laptop->relay;
    // Only the laptop's loop runs, so the one open connection subscribed to a device's channel is its.
    const auto subscribed = [&] {
        const JSONValue socket = relay->control("GET", QStringLiteral("socket"));
        for (const JSONValue& connection : *socket["connections"].arrayValue()) {
            const JSONArray* channels = connection["channels"].arrayValue();
            if (connection["open"] == JSONValue(true) && channels && !channels->empty()
                && (*channels)[0].stringValue().value_or(QString()).startsWith(QStringLiteral("private-device.")))
                return true;
        }
        return false;
    };
    hears.startLoop();
    ASSERT_TRUE(TestLoop::spinUntil(subscribed, 30000))
        << relay->control("GET", QStringLiteral("socket")).encoded().toStdString();
    // The catch-ups of the loop's start and of the subscription have run and found nothing; the
    // next one of the cycle is a minute away.
    const auto settled = [&] {
        qsizetype authorised = -1;
        qsizetype fetched = -1;
        const JSONArray log = relay->log();
        for (qsizetype index = 0; index < qsizetype(log.size()); ++index) {
            if (log[index]["path"].stringValue() == QStringLiteral("devices/broadcasting/auth"))
                authorised = index;
            if (log[index]["path"].stringValue() == QStringLiteral("devices/events"))
                fetched = index;
        }
        return authorised >= 0 && fetched > authorised && !hears.catchingUp;
    };
    ASSERT_TRUE(TestLoop::spinUntil(settled, 30000));
    EXPECT_EQ(hears.cursor(host()), 0);

    ASSERT_EQ(desk->run(QStringLiteral("share"), {{QStringLiteral("text"), QStringLiteral("call the dentist")}}), "ok");
    EXPECT_TRUE(TestLoop::spinUntil(
        [&] {
            TestLoop::run(inboxDeliveriesIdle());
            return laptop->state(QStringLiteral("in")) == JSONValue(JSONArray{"call the dentist"});
        },
        10000))
        << laptop->state(QStringLiteral("in")).encoded().toStdString();
    hears.stopLoop();
    laptop->catchUp();
    EXPECT_EQ(laptop->state(QStringLiteral("in")), JSONValue(JSONArray{"call the dentist"}));
    EXPECT_EQ(laptop->logged(QStringLiteral("inbox.received")).size(), 1u);
}

// An app whose "mood" syncs: set on one program, it reaches the other sealed, is applied there
// and runs its on_sync; changed back on the other, it returns the same way, and an arrival is
// never sent out again.
constexpr char moodApp[] = R"({"schema": "merrowby/v0", "app": "mood", "name": "Mood",
    "cards": [{"id": "main", "layout": {"column": [{"text": "$mood"}]}}],
    "permissions": [],
    "state": {"mood": {"type": "text", "sync": true}, "heard": {"type": "list"}, "from": {"type": "any"},
              "runs": {"type": "number", "default": 0}},
    "on_sync": "heard_it",
    "actions": {"feel": {"args": {"text": "text"}, "steps": [{"set": {"mood": "$args.text"}}]},
                "heard_it": {"steps": [{"increment": {"runs": 1}}, {"set": {"heard": "$args.keys"}},
                                       {"set": {"from": "$args.from"}}]}}})";

TEST_F(RelayFakeTwoPrograms, SyncedStateRoundTripsAndRunsOnSyncOnArrival)
{
    const QString inbox = SyncedState::inbox(QStringLiteral("mood"));
    for (Computer* computer : {desk.get(), laptop.get()}) {
        computer->install(moodApp);
        ASSERT_TRUE(computer->library->app(QStringLiteral("mood")));
        // Its sync inbox registered with the relay, as turning sync on does.
        TestLoop::wait(computer->library->sync().updateInboxSync(QStringLiteral("mood"), {inbox}, {}), 30000);
    }
    const auto published = [](Computer& computer) {
        return TestLoop::spinUntil(
            [&] {
                return computer.mood().sources().memory().unsent.value_or(QStringList()).isEmpty()
                       && !computer.mood().sync().isPublishing();
            },
            15000);
    };
    const auto mood = [](Computer& computer, const char* key) {
        return computer.mood().state().values().value(QString::fromLatin1(key));
    };

    ASSERT_EQ(
        desk->run(QStringLiteral("feel"), {{QStringLiteral("text"), QStringLiteral("calm")}}, QStringLiteral("mood")),
        "ok");
    ASSERT_TRUE(published(*desk));
    // The record lies sealed on the site.
    const std::vector<Relay::Event> held = heldForLaptop();
    const auto record =
        std::find_if(held.begin(), held.end(), [&](const Relay::Event& one) { return one.inbox == inbox; });
    ASSERT_NE(record, held.end());
    EXPECT_TRUE(record->payload.startsWith("enc1."));
    EXPECT_FALSE(record->payload.contains("calm"));

    laptop->catchUp();
    EXPECT_EQ(mood(*laptop, "mood"), JSONValue("calm"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return mood(*laptop, "runs") == JSONValue(1); }, 30000));
    EXPECT_EQ(mood(*laptop, "heard"), JSONValue(JSONArray{"mood"}));
    EXPECT_EQ(mood(*laptop, "from"), JSONValue("Desk"));
    EXPECT_EQ(laptop->mood().sources().memory().synced->value(QStringLiteral("mood")),
              desk->mood().sources().memory().synced->value(QStringLiteral("mood")));
    // Stamped by the device that made the change, as the relay knows it.
    EXPECT_EQ(laptop->mood().sources().memory().synced->value(QStringLiteral("mood")).by, desk->relay->deviceID());
    // The arrival isn't queued to go back out.
    EXPECT_TRUE(laptop->mood().sources().memory().unsent.value_or(QStringList()).isEmpty());

    ASSERT_EQ(laptop->run(QStringLiteral("feel"), {{QStringLiteral("text"), QStringLiteral("restless")}},
                          QStringLiteral("mood")),
              "ok");
    ASSERT_TRUE(published(*laptop));
    desk->catchUp();
    EXPECT_EQ(mood(*desk, "mood"), JSONValue("restless"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return mood(*desk, "runs") == JSONValue(1); }, 30000));
    EXPECT_EQ(mood(*desk, "from"), JSONValue("Laptop"));
    // The desk's own change ran no on_sync there, and nothing more reaches the laptop.
    laptop->catchUp();
    EXPECT_EQ(mood(*laptop, "mood"), JSONValue("restless"));
    EXPECT_EQ(mood(*laptop, "runs"), JSONValue(1));
    EXPECT_TRUE(laptop->logged(QStringLiteral("state.dropped")).empty());
}

TEST_F(RelayFakeTwoPrograms, AKeptFilePutByOneIsReadBackWholeByTheOther)
{
    // More than one chunk, with a line to look for in the clear.
    QByteArray bytes = "the harbour at dusk\n";
    for (int index = 0; bytes.size() < KeptSync::chunkSize + 1000; ++index)
        bytes += QByteArray::number(index) + ' ';
    const QString source = folder.filePath(QStringLiteral("harbour.jpg"));
    {
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString deskFiles = *desk->store.keptFolder(QStringLiteral("notes"));
    const QString laptopFiles = *laptop->store.keptFolder(QStringLiteral("notes"));
    const JSONValue photo = KeptFiles::keep(source, deskFiles, true);
    desk->notes().state().set(QStringLiteral("photo"), photo);

    const KeptSync::Pass up = TestLoop::wait(
        KeptSync::pass({desk->state(QStringLiteral("photo"))}, deskFiles, true, false, desk->relay->keptTransport()),
        60000);
    EXPECT_TRUE(up.failures.isEmpty()) << up.failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(up.uploaded, 1);
    const QString id = *photo[QStringLiteral("id")].stringValue();
    // Every chunk at the site is sealed.
    for (int index = 0; index < 2; ++index) {
        const HTTPAnswer chunk = relay->request("GET", QStringLiteral("devices/kept/%1/%2").arg(id).arg(index),
                                                deskKeys.read(host()).value_or(QString()));
        ASSERT_EQ(chunk.status, 200) << index;
        EXPECT_FALSE(chunk.body.isEmpty());
        EXPECT_FALSE(chunk.body.contains("harbour")) << index;
        EXPECT_FALSE(chunk.body.contains(bytes.mid(KeptSync::chunkSize, 200))) << index;
    }

    // The file's value, key and all, travels to the laptop inside a sealed note.
    ASSERT_EQ(desk->run(QStringLiteral("send_photo")), "ok");
    const std::vector<Relay::Event> held = heldForLaptop();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].payload.startsWith("enc1."));
    EXPECT_FALSE(held[0].payload.contains(id.toUtf8()));
    laptop->catchUp();
    const JSONArray* arrived = laptop->state(QStringLiteral("in")).arrayValue();
    ASSERT_TRUE(arrived && arrived->size() == 1u) << laptop->state(QStringLiteral("in")).encoded().toStdString();
    EXPECT_EQ((*arrived)[0], photo);

    const KeptSync::Pass down = TestLoop::wait(
        KeptSync::pass({laptop->state(QStringLiteral("in"))}, laptopFiles, false, true, laptop->relay->keptTransport()),
        60000);
    EXPECT_TRUE(down.failures.isEmpty()) << down.failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(down.downloaded, 1);
    const std::optional<QString> file = KeptFiles::resolve(KeptFiles::path(photo), laptopFiles);
    ASSERT_TRUE(file);
    QFile in(*file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), bytes);
}

} // namespace
} // namespace merrowby
