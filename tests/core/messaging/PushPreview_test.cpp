/*
 * Follows a push from its payload to the few words a notification shows. The payload says whether
 * it is sealed and which sequence it carries, the event comes from the payload itself or from an
 * events list, and shown() opens it with the device's keys and titles it from the stored app
 * names. The two event builders use the same app, inbox and sequence, so what differs is the
 * sealing, the sender and where the alert sits.
 */
#include "core/messaging/PushPreview.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC);
const QString sender = QStringLiteral("dev_abcdef");
const QString msgID = QStringLiteral("01KJMBQDE0ABCDEFGHJKMNPQRS");

// The keyring has a single epoch, number 1, whose 32-byte key repeats epochByte. Keys made with
// the same byte open each other's sends even under another publicID; another byte gives the same
// epoch number with a different key, which plays an account that isn't the sender's.
E2ESync::Keys keysOf(const QString& publicID, std::int64_t epochByte = 1)
{
    const E2E::Keyring keyring({E2E::Epoch{1, E2E::b64(QByteArray(32, char(epochByte))), now.addDays(-1)}});
    return E2ESync::Keys::make(publicID, std::nullopt, keyring);
}

// What the relay delivers for a sealed send of the sender's.
Relay::Event sealed(const std::optional<QString>& alert)
{
    // Goes through the real send, then takes the sealed text out of the record's body member. The
    // app, inbox and message id given to the send are repeated on the event. Its own alert stays
    // unset, so an alert that shows can have come only from inside the payload.
    const JSONValue record = json(E2ESync::sendBody(keysOf(sender), "tea", "orders", JSONValue(1), alert, std::nullopt,
                                                    std::nullopt, msgID, std::nullopt, 0, now)
                                      .constData());
    Relay::Event event;
    event.appID = QStringLiteral("tea");
    event.inbox = QStringLiteral("orders");
    event.sequence = 4;
    event.payload = record["body"].stringValue()->toUtf8();
    event.from = QStringLiteral("Phone");
    event.fromID = sender;
    event.msgID = msgID;
    return event;
}

// The alert sits in the open on the event, and fromID stays unset: that is what lets shown()
// accept it unsealed.
Relay::Event plain(const std::optional<QString>& alert)
{
    Relay::Event event;
    event.appID = QStringLiteral("tea");
    event.inbox = QStringLiteral("orders");
    event.sequence = 4;
    event.payload = "1";
    event.alert = alert;
    return event;
}

TEST(PushPreviewTest, TheStoreKeepsTheSiteAndTheNamesAndWritesEqualNamesOnce)
{
    // Without a store nothing is kept, and reading gives an empty map rather than failing.
    EXPECT_FALSE(PushPreview::remember(QStringLiteral("https://merrowby.example"), {}, nullptr));
    EXPECT_TRUE(PushPreview::names(nullptr).isEmpty());

    QVariantMap store;
    const PushPreview::Names names{{"tea", "Tea Timer"}, {"notes", "Notes"}};
    EXPECT_TRUE(PushPreview::remember(QStringLiteral("https://merrowby.example"), names, &store));
    EXPECT_EQ(store.value(PushPreview::siteKey), QStringLiteral("https://merrowby.example"));
    EXPECT_EQ(PushPreview::names(&store), names);
    // The same map again leaves the store as it was; another one replaces it.
    const QVariantMap before = store;
    // False means nothing was written. Passing no site leaves the stored one alone, so after the
    // change of names further down the site is still there.
    EXPECT_FALSE(PushPreview::remember(std::nullopt, names, &store));
    EXPECT_FALSE(PushPreview::remember(QStringLiteral("https://merrowby.example"), names, &store));
    EXPECT_EQ(store, before);
    EXPECT_TRUE(PushPreview::remember(std::nullopt, PushPreview::Names{{"tea", "Tea"}}, &store));
    EXPECT_EQ(PushPreview::names(&store), (PushPreview::Names{{"tea", "Tea"}}));
    EXPECT_EQ(store.value(PushPreview::siteKey), QStringLiteral("https://merrowby.example"));

    // A value that isn't texts by text reads as no names.
    for (const QVariant& bad : {QVariant(QStringLiteral("tea")), QVariant(QVariantMap{{"tea", 3}}),
                                QVariant(QVariantMap{{"tea", QStringList{"Tea"}}})}) {
        QVariantMap odd{{PushPreview::namesKey, bad}};
        EXPECT_TRUE(PushPreview::names(&odd).isEmpty()) << bad.typeName();
    }
}

TEST(PushPreviewTest, ThePayloadSaysWhetherItIsSealedWhichEventAndWhichSequence)
{
    // Sealed takes kind "inbox" and the number 1 for mutable-content: 1.0 counts, true and "1"
    // don't. A sequence must be a whole number above 0, so 12.0 reads as 12 while 0, -3, 1.5 and
    // the text "12" read as none. An array in place of the object fails both.
    const struct {
        const char* payload;
        bool sealed;
        std::optional<std::int64_t> sequence;
    } cases[] = {
        {R"({"kind": "inbox", "aps": {"mutable-content": 1}, "sequence": 12})", true, 12},
        {R"({"kind": "inbox", "aps": {"mutable-content": 1.0}, "sequence": 12.0})", true, 12},
        {R"({"kind": "inbox", "aps": {"mutable-content": true}, "sequence": 0})", false, std::nullopt},
        {R"({"kind": "inbox", "aps": {"mutable-content": "1"}, "sequence": -3})", false, std::nullopt},
        {R"({"kind": "inbox", "aps": {}, "sequence": 1.5})", false, std::nullopt},
        {R"({"kind": "state", "aps": {"mutable-content": 1}, "sequence": "12"})", false, std::nullopt},
        {R"({"aps": {"mutable-content": 1}})", false, std::nullopt},
        {R"([{"kind": "inbox"}])", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(PushPreview::isSealed(json(c.payload)), c.sealed);
        EXPECT_EQ(PushPreview::sequence(json(c.payload)), c.sequence);
    }

    const JSONValue payload = json(R"({"kind": "inbox", "event": {"app_id": "tea", "inbox": "orders", "sequence": 4,
                                       "payload": "1", "alert": "  Tea\nis ready "}})");
    const std::optional<Relay::Event> event = PushPreview::event(payload);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->sequence, 4);
    // Blanks at the ends go and the line break inside turns into a space, so the alert fits on one
    // line.
    EXPECT_EQ(event->alert, QStringLiteral("Tea is ready"));
    // An event with members missing, no event at all, or a payload that isn't an object gives
    // none.
    EXPECT_FALSE(PushPreview::event(json(R"({"event": {"app_id": "tea"}})")));
    EXPECT_FALSE(PushPreview::event(json(R"({"kind": "inbox"})")));
    EXPECT_FALSE(PushPreview::event(json(R"("event")")));

    // From an events list: the first event of that number, whatever the list's order.
    const QByteArray list = R"({"events": [
        {"app_id": "tea", "inbox": "a", "sequence": 9, "payload": "1"},
        {"app_id": "tea", "inbox": "b", "sequence": 5, "payload": "1"},
        {"app_id": "tea", "inbox": "c", "sequence": 5, "payload": "1"}]})";
    EXPECT_EQ(PushPreview::event(list, 5)->inbox, "b");
    EXPECT_EQ(PushPreview::event(list, 9)->inbox, "a");
    EXPECT_FALSE(PushPreview::event(list, 6));
    EXPECT_FALSE(PushPreview::event(QByteArray("not json"), 5));
}

TEST(PushPreviewTest, AnOpenedEventShowsItsAlertUnderTheAppsName)
{
    // One app has an empty name here and "unnamed" has no entry; both must fall back to the same
    // title.
    const PushPreview::Names names{{"tea", "Tea Timer"}, {"blank", ""}};
    const E2ESync::Keys mine = keysOf(QStringLiteral("dev_7k2m9q"));

    // A sealed send opens with the keys and shows its sealed alert, from its sender.
    EXPECT_EQ(PushPreview::shown(sealed(QStringLiteral("Tea is ready")), mine, names, now),
              (PushPreview::Shown{"Tea Timer", QStringLiteral("From Phone"), "Tea is ready", "tea"}));
    // Keys of another account's epoch, or none, can't open it: nothing shows.
    EXPECT_FALSE(PushPreview::shown(sealed(QStringLiteral("Tea is ready")), keysOf("dev_7k2m9q", 2), names, now));
    EXPECT_FALSE(PushPreview::shown(sealed(QStringLiteral("Tea is ready")), std::nullopt, names, now));
    // Opened, but sent without an alert.
    EXPECT_FALSE(PushPreview::shown(sealed(std::nullopt), mine, names, now));

    // A plain event without a sender shows as it came; an app without a name, or with an
    // empty one, is titled "Merrowby".
    Relay::Event other = plain(QStringLiteral("Hello"));
    other.appID = QStringLiteral("blank");
    EXPECT_EQ(PushPreview::shown(other, std::nullopt, names, now),
              (PushPreview::Shown{"Merrowby", std::nullopt, "Hello", "blank"}));
    other.appID = QStringLiteral("unnamed");
    EXPECT_EQ(PushPreview::shown(other, mine, names, now)->title, "Merrowby");
    EXPECT_FALSE(PushPreview::shown(plain(QString()), std::nullopt, names, now));
    EXPECT_FALSE(PushPreview::shown(plain(std::nullopt), std::nullopt, names, now));
    // A plain event that names a sending device is one nobody sealed: dropped, never shown.
    Relay::Event unsealed = plain(QStringLiteral("Hello"));
    // The sender id is the reason for the drop: without one, such an event showed above, and
    // having keys at hand doesn't help.
    unsealed.fromID = sender;
    EXPECT_FALSE(PushPreview::shown(unsealed, mine, names, now));
}

TEST(PushPreviewTest, AReplayShowsNothing)
{
    const JSONValue payload = json(R"({"event": {"app_id": "tea", "inbox": "orders", "sequence": 4, "payload": "1",
                                                 "alert": "Tea is ready", "replay": true}})");
    // The replay still parses as an event; it is shown() that holds it back.
    const std::optional<Relay::Event> event = PushPreview::event(payload);
    ASSERT_TRUE(event);
    EXPECT_FALSE(PushPreview::shown(*event, std::nullopt, {}, now));
}

} // namespace
} // namespace merrowby
