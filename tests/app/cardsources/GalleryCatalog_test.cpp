// The Directory's catalog. Over a session whose answers the test holds: one fetch at a time,
// the five minutes a good answer stays fresh (to the millisecond), a changed site emptying the
// listings at once and dropping the older site's answer, failures that change nothing and a
// body that doesn't read, which still counts. Over the fake relay (RelayFake*, run by ctest
// relay_fake) through the relay client's own site and session, as the launch wires it: the
// request it gets, its answers and faults, and a switch between two sites. And the install link,
// read back by the install flow's own reader.

#include "app/cardsources/GalleryCatalog.h"
#include "core/async/Cancellation.h"
#include "core/store/InstallLink.h"
#include "tests/app/relay/FakeRelay.h"
#include "tests/core/async/TestLoop.h"

#include <QSettings>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace merrowby {
namespace {

const QByteArray twoApps = R"([
    {"app_id": "notes", "name": "Notes", "json": "https://merrowby.app/d/notes.json", "verified": true},
    {"app_id": "rain", "name": "Rain", "json": "https://merrowby.app/d/rain.json"}])";
const QByteArray twoListings = R"({"apps": )" + twoApps + "}";

QStringList ids(const std::vector<Gallery::Listing>& listings)
{
    QStringList out;
    for (const Gallery::Listing& listing : listings)
        out << listing.appID;
    return out;
}

// A session whose every request waits until the test answers it (or fails it).
class HeldSession {
public:
    struct Pending {
        HTTPRequest request;
        Wakeup wake;
        std::shared_ptr<std::optional<HTTPAnswer>> answer = std::make_shared<std::optional<HTTPAnswer>>();
    };

    std::function<QCoro::Task<HTTPAnswer>(HTTPRequest)> send()
    {
        return [this](HTTPRequest request) -> QCoro::Task<HTTPAnswer> {
            Pending made;
            made.request = std::move(request);
            pending.push_back(std::move(made));
            ++sent;
            const Wakeup wake = pending.back().wake;
            const auto answer = pending.back().answer;
            co_await wake;
            if (!*answer)
                throw TransportError(TransportError::Kind::timedOut, QStringLiteral("The request timed out."));
            co_return **answer;
        };
    }
    // Answers the oldest request waiting; none fails it as no answer would.
    void answer(std::optional<HTTPAnswer> answer)
    {
        ASSERT_FALSE(pending.empty());
        Pending first = pending.front();
        pending.pop_front();
        *first.answer = std::move(answer);
        first.wake.fire();
        TestLoop::spinUntil([] { return false; }, 20);
    }
    void answer(int status, const QByteArray& body)
    {
        HTTPAnswer got;
        got.status = status;
        got.body = body;
        answer(got);
    }

    std::deque<Pending> pending;
    int sent = 0;
};

class GalleryCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLoop::ensureApp();
        GalleryCatalog::Services services;
        services.site = [this] { return site; };
        services.send = session.send();
        services.installFromLink = [this](QString link) -> QCoro::Task<void> {
            links << link;
            co_return;
        };
        services.now = [this] { return now; };
        catalog = std::make_unique<GalleryCatalog>(std::move(services));
        watching = catalog->observe([this] { ++told; });
    }

    QUrl site{QStringLiteral("https://merrowby.app")};
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    HeldSession session;
    QStringList links;
    std::unique_ptr<GalleryCatalog> catalog;
    Subscription watching;
    int told = 0;
};

TEST_F(GalleryCatalogTest, TheRequestIsAGetOfTheAPIHostsCatalogueForJSON)
{
    catalog->refresh();
    ASSERT_EQ(session.pending.size(), 1u);
    const HTTPRequest& request = session.pending.front().request;
    EXPECT_EQ(request.url, QUrl("https://api.merrowby.app/gallery/apps.json"));
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers, (HTTPHeaders{{"Accept", "application/json"}}));
    EXPECT_EQ(request.timeoutSeconds, 10);
    EXPECT_EQ(request.totalSeconds, 10);
    EXPECT_FALSE(request.body);
    // A site on this machine keeps its own host and port.
    EXPECT_EQ(GalleryCatalog::requestURL(QUrl("http://127.0.0.1:8123")),
              QUrl("http://127.0.0.1:8123/gallery/apps.json"));
    session.answer(200, twoListings);
}

TEST_F(GalleryCatalogTest, OneFetchAtATimeAndAGoodAnswerStaysFreshForFiveMinutes)
{
    catalog->refresh();
    catalog->refresh();
    EXPECT_EQ(session.sent, 1);
    EXPECT_TRUE(catalog->fetching());
    session.answer(200, twoListings);
    EXPECT_FALSE(catalog->fetching());
    EXPECT_EQ(ids(catalog->apps()), (QStringList{"notes", "rain"}));
    EXPECT_EQ(catalog->fetched(), now);
    EXPECT_EQ(catalog->fetchedFrom(), site);
    EXPECT_EQ(told, 1);

    const QDateTime fetched = now;
    struct Case {
        qint64 msecsLater;
        bool fetches;
    };
    // Up to and including 300 seconds nothing is sent, a clock set back included; a millisecond
    // more lets the next refresh through.
    for (const Case& step : {Case{-60'000, false}, Case{1'000, false}, Case{300'000, false}, Case{300'001, true}}) {
        now = fetched.addMSecs(step.msecsLater);
        const int before = session.sent;
        catalog->refresh();
        EXPECT_EQ(session.sent - before, step.fetches ? 1 : 0) << step.msecsLater;
    }
    // The old listings stay while the new fetch runs; the same answer again tells nobody.
    EXPECT_EQ(ids(catalog->apps()), (QStringList{"notes", "rain"}));
    session.answer(200, twoListings);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(catalog->fetched(), now);
}

TEST_F(GalleryCatalogTest, FailuresChangeNothingAndTheNextRefreshTriesAgain)
{
    catalog->refresh();
    session.answer(200, twoListings);
    const std::optional<QDateTime> fetched = catalog->fetched();
    now = now.addSecs(301);

    struct Case {
        const char* what;
        std::optional<int> status; // none: no answer at all
        QByteArray body;
    };
    for (const Case& failure : {Case{"no answer", std::nullopt, {}}, Case{"status 500", 500, twoListings},
                                Case{"status 404", 404, "{}"}, Case{"redirect", 302, {}}}) {
        const int before = session.sent;
        catalog->refresh();
        ASSERT_EQ(session.sent, before + 1) << failure.what;
        if (failure.status)
            session.answer(*failure.status, failure.body);
        else
            session.answer(std::nullopt);
        EXPECT_FALSE(catalog->fetching()) << failure.what;
        EXPECT_EQ(ids(catalog->apps()), (QStringList{"notes", "rain"})) << failure.what;
        EXPECT_EQ(catalog->fetched(), fetched) << failure.what;
    }
    EXPECT_EQ(told, 1);
}

TEST_F(GalleryCatalogTest, AGoodAnswerThatDoesntReadEmptiesTheListAndStillCounts)
{
    catalog->refresh();
    session.answer(200, twoListings);
    now = now.addSecs(301);
    catalog->refresh();
    session.answer(200, "<html>maintenance</html>");
    EXPECT_TRUE(catalog->apps().empty());
    EXPECT_EQ(told, 2);
    EXPECT_EQ(catalog->fetched(), now);
    // Nothing is asked again for five minutes.
    now = now.addSecs(299);
    catalog->refresh();
    EXPECT_EQ(session.sent, 2);
}

TEST_F(GalleryCatalogTest, AnotherSiteEmptiesTheListAtOnceAndDropsTheOldSitesAnswer)
{
    catalog->refresh();
    session.answer(200, twoListings);
    now = now.addSecs(301);
    catalog->refresh(); // a fetch from the first site, still running
    ASSERT_TRUE(catalog->fetching());

    site = QUrl(QStringLiteral("https://other.example"));
    catalog->refresh();
    EXPECT_TRUE(catalog->apps().empty());
    EXPECT_EQ(catalog->fetched(), std::nullopt);
    // One fetch at a time, whatever its site.
    EXPECT_EQ(session.sent, 2);

    // The first site's answer arrives after the switch: dropped, no time set.
    session.answer(200, R"({"apps": [{"app_id": "old", "name": "Old", "json": "https://merrowby.app/old.json"}]})");
    EXPECT_TRUE(catalog->apps().empty());
    EXPECT_EQ(catalog->fetched(), std::nullopt);
    EXPECT_EQ(catalog->fetchedFrom(), QUrl("https://merrowby.app"));

    // So the next refresh fetches from the new site at once.
    catalog->refresh();
    ASSERT_EQ(session.pending.size(), 1u);
    EXPECT_EQ(session.pending.front().request.url, QUrl("https://api.other.example/gallery/apps.json"));
    session.answer(200, twoListings);
    EXPECT_EQ(ids(catalog->apps()), (QStringList{"notes", "rain"}));
    EXPECT_EQ(catalog->fetchedFrom(), site);
}

TEST_F(GalleryCatalogTest, WithoutServicesNothingIsFetchedOrInstalled)
{
    GalleryCatalog idle;
    idle.refresh();
    idle.install({"notes", "Notes", {}, {}, true, QUrl("https://merrowby.app/notes.json")});
    EXPECT_FALSE(idle.fetching());
    EXPECT_TRUE(idle.apps().empty());
}

TEST_F(GalleryCatalogTest, TheInstallLinkCarriesTheWholeDocumentAddressAndNothingElse)
{
    const QStringList addresses{
        "https://merrowby.app/d/notes.json",
        "https://merrowby.app/d/notes.json?version=2&signed=yes",
        "https://merrowby.app/d/a+b%2Fc%20d.json?q=x%3Dy#part",
        "https://merrowby.app/d/caf%C3%A9.json",
    };
    for (const QString& address : addresses) {
        const Gallery::Listing listing{"notes", "Notes", {}, {}, true, QUrl(address, QUrl::StrictMode)};
        const std::optional<QUrl> link = GalleryCatalog::installLink(listing);
        ASSERT_TRUE(link) << qPrintable(address);
        EXPECT_EQ(link->scheme(), "merrowby");
        EXPECT_EQ(link->host(), "install");
        const QList<std::pair<QString, QString>> items = QUrlQuery(*link).queryItems(QUrl::FullyDecoded);
        ASSERT_EQ(items.size(), 1) << qPrintable(link->toString());
        EXPECT_EQ(items.front().first, "url");
        // The install flow's reader finds the very address again.
        const Result<QUrl> target = InstallLink::target(*link, {QStringLiteral("merrowby.app")});
        ASSERT_TRUE(target) << qPrintable(target.error());
        EXPECT_EQ(target->toString(QUrl::FullyEncoded), listing.json.toString(QUrl::FullyEncoded));

        links.clear();
        catalog->install(listing);
        TestLoop::spinUntil([&] { return !links.isEmpty(); }, 1000);
        EXPECT_EQ(links, QStringList{link->toString(QUrl::FullyEncoded)});
    }
}

// ---- Over the fake relay ---------------------------------------------------------------------

class RelayFakeGalleryCatalog : public FakeRelayTest {
protected:
    // The catalog as the launch wires it: the relay client's site and session.
    std::unique_ptr<GalleryCatalog> wired()
    {
        GalleryCatalog::Services services;
        RelayClient* relay = &client();
        services.site = [relay] { return relay->site(); };
        services.send = [relay](HTTPRequest request) { return relay->send(std::move(request)); };
        services.now = [this] { return now; };
        return std::make_unique<GalleryCatalog>(std::move(services));
    }
    void setListings(FakeRelay& fake, const QByteArray& apps, bool hold = false)
    {
        JSONObject body{{QStringLiteral("apps"), *JSONValue::parse(apps)}};
        if (hold)
            body.insert(QStringLiteral("hold"), JSONValue(true));
        fake.control("POST", QStringLiteral("gallery"), JSONValue(body));
    }
    // Refreshes and waits for the fetch it starts to end.
    void refreshAndWait(GalleryCatalog& catalog)
    {
        catalog.refresh();
        ASSERT_TRUE(TestLoop::spinUntil([&] { return !catalog.fetching(); }, 30000));
    }
    int catalogueRequests() { return int(requests(QStringLiteral("gallery/apps.json")).size()); }
};

TEST_F(RelayFakeGalleryCatalog, ReadsTheSitesListingsWithoutTheDeviceToken)
{
    setListings(*relay, twoApps);
    const std::unique_ptr<GalleryCatalog> catalog = wired();
    refreshAndWait(*catalog);
    EXPECT_EQ(ids(catalog->apps()), (QStringList{"notes", "rain"}));
    EXPECT_TRUE(catalog->apps().front().verified);
    const JSONArray got = requests(QStringLiteral("gallery/apps.json"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.front()["method"].stringValue(), "GET");
    EXPECT_EQ(got.front()["headers"]["accept"].stringValue(), "application/json");
    EXPECT_TRUE(got.front()["headers"]["authorization"].isNull());

    // Fresh for five minutes; a refresh after that asks again.
    refreshAndWait(*catalog);
    EXPECT_EQ(catalogueRequests(), 1);
    now = now.addSecs(301);
    refreshAndWait(*catalog);
    EXPECT_EQ(catalogueRequests(), 2);
}

TEST_F(RelayFakeGalleryCatalog, BadAnswersChangeNothingButAnUnreadableGoodOneEmpties)
{
    setListings(*relay, R"([{"app_id": "notes", "name": "Notes", "json": "https://merrowby.app/notes.json"}])");
    const std::unique_ptr<GalleryCatalog> catalog = wired();
    refreshAndWait(*catalog);
    ASSERT_EQ(ids(catalog->apps()), QStringList{"notes"});

    struct Case {
        const char* what;
        JSONObject fault;
        bool empties;
    };
    const std::vector<Case> cases{
        {"a server failure", {{QStringLiteral("status"), JSONValue(500)}}, false},
        {"a refusal",
         {{QStringLiteral("status"), JSONValue(403)}, {QStringLiteral("json"), JSONValue(JSONObject{})}},
         false},
        {"a body far too large",
         {{QStringLiteral("status"), JSONValue(200)}, {QStringLiteral("huge"), JSONValue(40'000'000)}},
         false},
        {"a cut-off body",
         {{QStringLiteral("status"), JSONValue(200)}, {QStringLiteral("malformed"), JSONValue(true)}},
         true},
    };
    for (const Case& bad : cases) {
        now = now.addSecs(301);
        const std::optional<QDateTime> before = catalog->fetched();
        relay->fail(QStringLiteral("GET"), QStringLiteral("gallery/apps.json"), bad.fault);
        refreshAndWait(*catalog);
        if (bad.empties) {
            EXPECT_TRUE(catalog->apps().empty()) << bad.what;
            EXPECT_EQ(catalog->fetched(), now) << bad.what;
        } else {
            EXPECT_EQ(ids(catalog->apps()), QStringList{"notes"}) << bad.what;
            EXPECT_EQ(catalog->fetched(), before) << bad.what;
            // Nothing was recorded, so the next refresh asks again at once.
            const int asked = catalogueRequests();
            refreshAndWait(*catalog);
            EXPECT_EQ(catalogueRequests(), asked + 1) << bad.what;
            ASSERT_EQ(ids(catalog->apps()), QStringList{"notes"}) << bad.what;
        }
    }
}

TEST_F(RelayFakeGalleryCatalog, SwitchingSitesDropsTheAnswerOfTheOneLeft)
{
    FakeRelay second;
    ASSERT_TRUE(second.ok());
    setListings(*relay, R"([{"app_id": "first", "name": "First", "json": "https://merrowby.app/first.json"}])", true);
    setListings(second, R"([{"app_id": "second", "name": "Second", "json": "https://merrowby.app/second.json"}])");
    const std::unique_ptr<GalleryCatalog> catalog = wired();
    catalog->refresh();
    ASSERT_TRUE(TestLoop::spinUntil([&] { return catalogueRequests() == 1; }, 30000));

    // The user points the program at the second site while the first still holds its answer.
    QSettings(settingsPath(), QSettings::IniFormat)
        .setValue(QString::fromLatin1(RelayClient::siteKey), second.origin());
    catalog->refresh();
    EXPECT_TRUE(catalog->apps().empty());
    relay->control("POST", QStringLiteral("gallery/release"));
    ASSERT_TRUE(TestLoop::spinUntil([&] { return !catalog->fetching(); }, 30000));
    EXPECT_TRUE(catalog->apps().empty());
    EXPECT_EQ(catalog->fetched(), std::nullopt);

    refreshAndWait(*catalog);
    EXPECT_EQ(ids(catalog->apps()), QStringList{"second"});
    EXPECT_EQ(catalog->fetchedFrom(), QUrl(second.origin()));
}

} // namespace
} // namespace merrowby
