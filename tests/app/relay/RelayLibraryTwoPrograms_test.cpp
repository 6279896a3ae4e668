// The device library between two programs on one machine, each with its own store, settings,
// keyring, relay client and library, signed in to the one fake relay and paired by code, so the
// account seals: one program's pass uploads its app sealed, the other lists it among the apps
// elsewhere and fetches it into the same bundle, a tampered bundle is refused, and an app the
// other added turns sync on back here. Runs in ctest relay_fake.

#include "app/library/Library.h"
#include "app/relay/RelayClient.h"
#include "app/relay/RelayClientLink.h"
#include "app/relay/RelaySharedApps.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/store/StoreFiles.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/app/relay/TwoProgramsFixture.h"

namespace merrowby {
namespace {

constexpr char notesApp[] = R"({"schema": "merrowby/v0", "app": "notes", "name": "Notes",
    "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}],
    "permissions": ["inbox:in"], "sources": {"in": {"inbox": "in"}}})";

// One program: its store and library over its own relay client, with its device library.
struct Computer {
    Computer(const QString& root, RelayClient::Services services)
        : store(root + QStringLiteral("/data"), keyedIntegrity())
    {
        services.eventsFolder = [this] { return std::optional<QString>(store.eventsFolder()); };
        relay = std::make_unique<RelayClient>(std::move(services));
        runtime.makeSources = [](RunningApp&) { return std::make_unique<LibraryOps::CountingSources>(); };
        LibraryServices link;
        link.relay = std::make_shared<RelayClientLink>(*relay, RelayClientLink::Publisher());
        library = std::make_unique<Library>(store, runtime, link,
                                            Library::Defaults{root + QStringLiteral("/settings.ini"),
                                                              root + QStringLiteral("/former.conf"),
                                                              root + QStringLiteral("/former")});
        shared = std::make_unique<SharedApps>(*relay, [this] { return library.get(); });
    }
    ~Computer()
    {
        shared.reset();
        library.reset();
        QCoreApplication::sendPostedEvents();
    }
    void install(const QByteArray& document)
    {
        const QString id = *(*JSONValue::parse(document))["app"].stringValue();
        store.install(id, document, {}, false);
        store.saveGrants(id, LibraryOps::approval(document));
        library->reload();
    }

    StoreFiles store;
    RuntimeServices runtime;
    std::unique_ptr<RelayClient> relay;
    std::unique_ptr<Library> library;
    std::unique_ptr<SharedApps> shared;
};

class RelayFakeLibraryTwoPrograms : public TwoProgramsTest<Computer> {
protected:
    void SetUp() override
    {
        FakeRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DeviceSyncRules::install();
        makeBoth();
        if (HasFatalFailure())
            return;
        pairByCode();
    }
    void TearDown() override
    {
        laptop.reset();
        desk.reset();
        DeviceSync::install(nullptr);
    }
};

TEST_F(RelayFakeLibraryTwoPrograms, AnAppUploadedSealedByOneIsListedAndOpenedByTheOther)
{
    desk->install(notesApp);
    relay->clearLog();
    TestLoop::wait(desk->shared->syncNow(), 60000);

    // The bundle went up sealed for the account's devices: nothing of the app in the clear.
    JSONArray puts;
    for (const JSONValue& entry : requests(QStringLiteral("devices/apps/library/notes")))
        if (entry["method"] == JSONValue("PUT"))
            puts.push_back(entry);
    ASSERT_EQ(puts.size(), 1u);
    const JSONValue body = *JSONValue::parse(puts[0]["body"].stringValue()->toUtf8());
    EXPECT_TRUE(body["bundle"].stringValue()->startsWith(u"enc1.")) << body.encoded().toStdString();
    EXPECT_FALSE(body["bundle"].stringValue()->contains(u"hello"));

    const std::vector<DeviceApps::Listing> listed = TestLoop::wait(laptop->relay->appsElsewhere(), 30000);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].appID, "notes");
    EXPECT_EQ(listed[0].from, "Desk");
    EXPECT_EQ(listed[0].fromID, desk->relay->deviceID());
    EXPECT_TRUE(listed[0].ready);
    EXPECT_EQ(DeviceApps::toAdd(listed, {}).size(), 1u);
    EXPECT_TRUE(DeviceApps::toAdd(listed, {"notes"}).empty());

    const Bundles::Contents fetched = TestLoop::wait(laptop->relay->fetchElsewhere(listed[0]), 30000);
    EXPECT_EQ(fetched.app, *JSONValue::parse(*desk->store.document("notes")));

    // The same bundle handed over as from another device, or changed on its way, opens nowhere.
    const QString sealed = *body["bundle"].stringValue();
    struct Case {
        const char* name;
        JSONValue answer;
        QString starts;
    };
    const QString tampered =
        sealed.left(sealed.size() - 12) + (sealed.right(12).startsWith(u'A') ? u'B' : u'A') + sealed.right(11);
    const Case cases[] = {
        {"a changed byte",
         JSONValue{{"bundle", tampered}, {"from_id", *listed[0].fromID}, {"source", "device"}, {"hash", body["hash"]}},
         "This couldn't be opened with your devices' key (bad_tag)"},
        {"another sender",
         JSONValue{
             {"bundle", sealed}, {"from_id", *laptop->relay->deviceID()}, {"source", "device"}, {"hash", body["hash"]}},
         "Notes was sent again from another device"},
        {"sent in the clear", JSONValue{{"bundle", "{}"}, {"from_id", *listed[0].fromID}, {"source", "device"}},
         "This wasn't sent end-to-end encrypted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->fail("GET", QStringLiteral("devices/apps/elsewhere/%1").arg(listed[0].id),
                    JSONObject{{"status", 200}, {"json", c.answer}});
        try {
            TestLoop::wait(laptop->relay->fetchElsewhere(listed[0]), 30000);
            ADD_FAILURE() << "opened";
        } catch (const Error& failure) {
            EXPECT_TRUE(failure.message.startsWith(c.starts)) << qPrintable(failure.message);
        }
    }
    // Nothing of it was installed on the laptop.
    EXPECT_FALSE(laptop->store.isInstalled("notes"));
}

TEST_F(RelayFakeLibraryTwoPrograms, AnAppTheOtherAddedTurnsSyncOnBackHere)
{
    desk->install(notesApp);
    laptop->install(notesApp);
    relay->control("POST", "library/added", JSONValue{{"to", *desk->relay->deviceID()}, {"app_id", "notes"}});
    relay->clearLog();
    TestLoop::wait(desk->shared->syncNow(), 60000);
    EXPECT_TRUE(desk->store.grants("notes")->sync);
    EXPECT_TRUE(requests("devices/sync/inboxes").empty());
    EXPECT_EQ(requests("devices/apps/library/notes/synced").size(), 1u);
    EXPECT_FALSE(laptop->store.grants("notes")->sync) << "the other program's flag is its own";
    const JSONValue held = relay->control("GET", "library");
    EXPECT_EQ(held["added"][*desk->relay->deviceID()], JSONValue(JSONArray()));
    EXPECT_EQ(held["libraries"][*desk->relay->deviceID()]["notes"]["synced"], JSONValue(true));
}

} // namespace
} // namespace merrowby
