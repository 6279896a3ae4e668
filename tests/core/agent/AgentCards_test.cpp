/*
 * Checks how an offered app is judged against the installed one, and how an agent's update is
 * recorded and later undone. An offer, the two documents and the grant record go into one verdict;
 * a change counts as the agent's own only if the record's via names that agent. A record of an
 * update holds the version before it and the version it installed, and it lapses after a day or
 * once the store has moved past that installed version. The store tests therefore install versions
 * first and build their records from the numbers returned.
 */
#include "core/agent/AgentCards.h"
#include "core/review/AppDiff.h"
#include "tests/core/TestJson.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// A fixed time keeps the tests independent of the clock and lets the saved file be compared byte
// for byte, since this number appears in it as "at".
const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC);

// A small app: its card's text is looks; its state, action and permission are behaviour.
QByteArray tally(const char* text = "hello", const char* permission = "notify", const char* step = "increment")
{
    // The three markers are filled in one call, so a percent sign inside a passed text isn't taken
    // for a later marker. With "set" as the step, the action becomes {"set": {"count": 1}} and the
    // app behaves differently while its card looks the same.
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "tally", "name": "Tally",
        "cards": [{"id": "main", "layout": {"column": [{"text": "%1"}, {"button": "Add", "on": "bump"}]}}],
        "permissions": ["%2"],
        "state": {"count": {"type": "number", "default": 0}},
        "actions": {"bump": {"steps": [{"%3": {"count": 1}}]}}})")
        .arg(QLatin1String(text), QLatin1String(permission), QLatin1String(step))
        .toUtf8();
}

// With the default ID the matching via is "agent:ag_1". Passing nullopt leaves only the sender's
// name to go by, which makes it "agent:Helper".
AppOffers::Offer agentOffer(const std::optional<QString>& agentID = QStringLiteral("ag_1"))
{
    AppOffers::Offer offer;
    offer.id = 1;
    offer.appID = QStringLiteral("tally");
    offer.name = QStringLiteral("Tally");
    offer.from = QStringLiteral("Helper");
    offer.source = QStringLiteral("agent");
    offer.agentID = agentID;
    return offer;
}

// The record pins the fingerprint of the document passed in. Pass the installed bytes for an
// approval that still fits, or other bytes for one that has drifted from the installed app.
GrantRecord approved(const std::optional<QString>& via, const QByteArray& document,
                     const QStringList& granted = {"notify"})
{
    return GrantRecord(granted, 1, via, {}, {}, {}, false, AppDiff::fingerprint(json(document)));
}

class AgentCardsStore : public ::testing::Test {
protected:
    // The store is built from temp's path, so temp must stay declared before it: members are
    // constructed in declaration order and destroyed in reverse, which also keeps the folder alive
    // as long as the store.
    AgentCardsStore() : store(temp.path(), Integrity::memory()) {}
    // The key is made here and not in the constructor because gtest's ASSERT macros need a
    // function returning void.
    void SetUp() override { ASSERT_TRUE(store.integrity.makeKey()); }

    QTemporaryDir temp;
    StoreFiles store;
};

TEST(AgentCardsArrival, EachVerdictAndWhatDecidesIt)
{
    const QByteArray installed = tally();
    const JSONValue looks = json(tally("hi there"));
    const std::optional<QString> sameAgent = QStringLiteral("agent:ag_1");
    AppOffers::Offer fromDevice = agentOffer();
    fromDevice.source = QStringLiteral("device");
    AppOffers::Offer noAgentID = agentOffer(std::nullopt);

    struct Case {
        const char* name;
        AppOffers::Offer offer;
        JSONValue offered;
        std::optional<JSONValue> installed;
        std::optional<GrantRecord> grants;
        AgentCards::Arrival want;
    };
    // The order of the questions shows in the rows. Nothing installed gives New and an equal
    // document gives Same, even from a device and without a grant. Next comes whose app it is: a
    // device's change is NotTheirs although the grant names the agent. Only then does the kind of
    // change choose between LookOnly and Review.
    const std::vector<Case> cases = {
        {"nothing installed", fromDevice, looks, std::nullopt, std::nullopt, AgentCards::Arrival::New},
        {"the same from a device", fromDevice, json(installed), json(installed), std::nullopt,
         AgentCards::Arrival::Same},
        {"a change from a device", fromDevice, looks, json(installed), approved(sameAgent, installed),
         AgentCards::Arrival::NotTheirs},
        {"no grant", agentOffer(), looks, json(installed), std::nullopt, AgentCards::Arrival::NotTheirs},
        {"approved without via", agentOffer(), looks, json(installed), approved(std::nullopt, installed),
         AgentCards::Arrival::NotTheirs},
        {"another agent", agentOffer(), looks, json(installed), approved(QStringLiteral("agent:ag_2"), installed),
         AgentCards::Arrival::NotTheirs},
        {"the user's", agentOffer(), looks, json(installed), approved(QStringLiteral("user"), installed),
         AgentCards::Arrival::NotTheirs},
        {"looks only", agentOffer(), looks, json(installed), approved(sameAgent, installed),
         AgentCards::Arrival::LookOnly},
        {"stamped by name", noAgentID, looks, json(installed), approved(QStringLiteral("agent:Helper"), installed),
         AgentCards::Arrival::LookOnly},
        {"a new permission", agentOffer(), json(tally("hello", "clipboard")), json(installed),
         approved(sameAgent, installed), AgentCards::Arrival::Review},
        {"new behaviour", agentOffer(), json(tally("hello", "notify", "set")), json(installed),
         approved(sameAgent, installed), AgentCards::Arrival::Review},
        // The installed app no longer is what was approved: even a looks change goes to review.
        {"installed drifted", agentOffer(), looks, json(tally("hello", "notify", "set")),
         approved(sameAgent, installed), AgentCards::Arrival::Review},
    };
    // The case name is printed on a mismatch, so a failing row can be told from the others in the
    // shared loop.
    for (const Case& c : cases)
        EXPECT_EQ(AgentCards::arrival(c.offer, c.offered, c.installed, c.grants), c.want) << c.name;

    EXPECT_TRUE(AgentCards::isAgent(QStringLiteral("agent:x")));
    EXPECT_FALSE(AgentCards::isAgent(QStringLiteral("user")));
    EXPECT_FALSE(AgentCards::isAgent(std::nullopt));
}

TEST(AgentCardsUpdate, UndoableForLessThanADay)
{
    const AgentCards::Update update(QStringLiteral("tally"), QStringLiteral("Helper"), double(now.toSecsSinceEpoch()),
                                    1, 2);
    // The limit itself is excluded: 86399 seconds after the update it can still be undone, at
    // 86400 it can't.
    EXPECT_TRUE(update.undoable(now.addSecs(86399)));
    EXPECT_FALSE(update.undoable(now.addSecs(86400)));
}

TEST_F(AgentCardsStore, RecordsKeepOnePerAppAndEndWhenTheAppMovesOn)
{
    const std::int64_t first = store.install(QStringLiteral("tally"), tally(), {}, false);
    const std::int64_t second = store.install(QStringLiteral("tally"), tally("hi"), {}, false);
    // The replacement is case-sensitive, so only the app ID changes and the name stays "Tally".
    store.install(QStringLiteral("other"), QByteArray(tally()).replace("tally", "other"), {}, false);
    const double at = double(now.toSecsSinceEpoch());

    // Both saves for tally use the same key, so the second replaces the first and B is the name
    // left. The record for other uses 0 and 1 because its single install is version 1 with nothing
    // before it.
    AgentCards::save(store, QStringLiteral("tally"), AgentCards::Update("tally", "A", at, first, second), now);
    AgentCards::save(store, QStringLiteral("tally"), AgentCards::Update("tally", "B", at, first, second), now);
    AgentCards::save(store, QStringLiteral("other"), AgentCards::Update("other", "A", at, 0, 1), now);
    QMap<QString, AgentCards::Update> kept = AgentCards::updates(store, now);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept["tally"].by, QStringLiteral("B"));

    // Written sorted by app, compact, every member present.
    QFile file(AgentCards::file(store));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The numbers follow from the installs above: tally went from version 1 to 2. The members come
    // out in alphabetical order, and the time, held as a double, is written without a fraction.
    EXPECT_EQ(file.readAll(), QByteArray(R"([{"app":"other","at":1772357400,"by":"A","installed":1,"previous":0},)"
                                         R"({"app":"tally","at":1772357400,"by":"B","installed":2,"previous":1}])"));

    // Saving nullopt removes that app's record and leaves tally's in place.
    AgentCards::save(store, QStringLiteral("other"), std::nullopt, now);
    EXPECT_EQ(AgentCards::updates(store, now).keys(), QStringList{"tally"});
    EXPECT_TRUE(AgentCards::updates(store, now.addSecs(86400)).isEmpty());

    // Any later install of the app ends its record.
    store.install(QStringLiteral("tally"), tally("again"), {}, false);
    // This install made version 3 while the record still says 2, and that mismatch ends it even
    // though no time has passed.
    EXPECT_TRUE(AgentCards::updates(store, now).isEmpty());
}

TEST_F(AgentCardsStore, ADamagedFileUndoesNothing)
{
    store.install(QStringLiteral("tally"), tally(), {}, false);
    // The third text starts with a complete record that fits the installed version 1. It must
    // still yield nothing, because one incomplete entry discards the whole list.
    for (const QByteArray& damaged :
         {QByteArray("not json"), QByteArray(R"({"app":"tally"})"),
          QByteArray(R"([{"app":"tally","by":"A","at":1772357400,"previous":0,"installed":1},{"app":"x"}])")}) {
        store.write(damaged, AgentCards::file(store));
        EXPECT_TRUE(AgentCards::updates(store, now).isEmpty()) << damaged.constData();
    }
}

TEST_F(AgentCardsStore, UndoRestoresTheEarlierVersionOnlyWhenNothingNeedsApproval)
{
    const QString id = QStringLiteral("tally");
    const double at = double(now.toSecsSinceEpoch());
    const std::int64_t before = store.install(id, tally(), {}, false);
    const std::int64_t after = store.install(id, tally("hi"), {}, false);
    const AgentCards::Update update(id, "Helper", at, before, after);
    const GrantRecord grants = approved(QStringLiteral("agent:ag_1"), tally());

    // The bytes come back exactly as first installed, since the version is still the installed
    // one, the day isn't over, notify is granted and the approval pins the same behaviour. The
    // checks below break one of these conditions each.
    EXPECT_EQ(AgentCards::undoData(store, update, grants, now.addSecs(60)), tally());
    EXPECT_EQ(AgentCards::undoData(store, update, grants, now.addSecs(86400)), std::nullopt);
    // The user lost the permission the earlier version declares.
    EXPECT_EQ(AgentCards::undoData(store, update, approved(QStringLiteral("agent:ag_1"), tally(), {}), now),
              std::nullopt);
    // The approval pins another behaviour than the earlier version's.
    EXPECT_EQ(AgentCards::undoData(store, update, approved({}, tally("x", "notify", "set")), now), std::nullopt);
    // Another version went in after the update.
    store.install(id, tally("later"), {}, false);
    // The store now holds a third version, so undoing would throw away an install this update
    // knows nothing about.
    EXPECT_EQ(AgentCards::undoData(store, update, grants, now), std::nullopt);
}

TEST_F(AgentCardsStore, AnInlineScriptIsValidatedWithoutItsStoredFile)
{
    // The earlier version carries its script inline; the store keeps the same script as a file.
    const QString id = QStringLiteral("runner");
    const QByteArray earlier = R"({"schema": "merrowby/v0", "app": "runner", "name": "Runner",
        "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}],
        "permissions": [], "scripts": {"go.sh": "#!/bin/sh\necho hi\n"}})";
    const std::int64_t before = store.install(id, earlier, {}, false);
    const std::int64_t after = store.install(id, QByteArray(earlier).replace("hello", "hi"), {}, false);
    // Makes sure the store really split the script off into a file; otherwise the check below
    // wouldn't exercise the inline form.
    ASSERT_TRUE(store.files(id).contains(QStringLiteral("scripts/go.sh")));
    const AgentCards::Update update(id, "Helper", double(now.toSecsSinceEpoch()), before, after);
    // No grant record is needed, as the earlier version declares no permissions. The result must
    // equal the original bytes with the script still inline, not a form that points to the stored
    // file.
    EXPECT_EQ(AgentCards::undoData(store, update, std::nullopt, now), earlier);
}

} // namespace
} // namespace merrowby
