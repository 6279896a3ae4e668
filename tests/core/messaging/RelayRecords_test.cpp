/*
 * Checks how relay records are read and written: the targets of a send, a single event, a list of
 * events and the body of a send. Bad input is treated in two ways. targets() throws an
 * ActionFailure that quotes the offending value, while event() and events() drop what they can't
 * use. Within one event, a wrong required member rejects the record, but a wrong optional member
 * costs only itself. Messages and bodies are compared in full, so wording and key order count as
 * behaviour.
 */
#include "core/async/ActionErrors.h"
#include "core/messaging/RelayRecords.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

using TestJson::json;

// A missing or empty 'to' names nobody and gives no list, but an array that names nobody is an
// error. Inside an array, an object with a value member stands for that id, nulls are skipped and
// repeats are dropped in order, so four entries end as two ids. The same object as the whole 'to'
// is refused.
TEST(RelayRecordsTest, SendTargetsAreDeviceIds)
{
    struct Case {
        std::optional<JSONValue> to;
        std::optional<QStringList> ids;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue(""), std::nullopt},
        {JSONValue("dev_7k2m9q"), QStringList{"dev_7k2m9q"}},
        {json(R"(["dev_7k2m9q", {"value": "dev_7k2m9q", "label": "Desk"}, null, "dev_abcdef"])"),
         QStringList{"dev_7k2m9q", "dev_abcdef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to ? c.to->encoded().toStdString() : "missing");
        EXPECT_EQ(Relay::targets(c.to), c.ids);
    }

    // Eleven different ids, so dropping repeats can't bring the count down to the limit of ten.
    JSONArray eleven;
    for (const char* id : {"dev_aaaaa2", "dev_aaaaa3", "dev_aaaaa4", "dev_aaaaa5", "dev_aaaaa6", "dev_aaaaa7",
                           "dev_aaaaa8", "dev_aaaaa9", "dev_aaaaab", "dev_aaaaac", "dev_aaaaad"})
        eleven.push_back(JSONValue(id));
    // Fifty characters, of which the message quotes the first forty.
    const QString long50 = QString(50, u'x');
    struct Failing {
        JSONValue to;
        QString message;
    };
    // The wording follows the shape: a bad entry in an array gives "has", a bad bare value gives
    // "is". Values that aren't text are quoted as their JSON, 12 as "12", with inner quotes left
    // unescaped. [null] fails like [] because nulls go before the check for emptiness. Ids are
    // matched by case, and the digit 1 in dev_1abcde is enough to refuse it.
    const Failing failing[] = {
        {json("[]"), "Pick at least one device to send to"},
        {json("[null]"), "Pick at least one device to send to"},
        {JSONValue(eleven), "send 'to' lists 11 devices; at most 10"},
        {json(R"(["dev_7k2m9q", "dev_1abcde"])"),
         "send 'to' has \"dev_1abcde\", which isn't a device id like dev_7k2m9q"},
        {json(R"([{"label": "x"}])"), "send 'to' has \"{\"label\":\"x\"}\", which isn't a device id like dev_7k2m9q"},
        {json("[12]"), "send 'to' has \"12\", which isn't a device id like dev_7k2m9q"},
        {JSONValue(long50), "send 'to' is \"" + QString(40, u'x') + "\", which isn't a device id like dev_7k2m9q"},
        {json(R"({"value": "dev_7k2m9q"})"),
         "send 'to' is \"{\"value\":\"dev_7k2m9q\"}\", which isn't a device id like dev_7k2m9q"},
        {JSONValue("DEV_7K2M9Q"), "send 'to' is \"DEV_7K2M9Q\", which isn't a device id like dev_7k2m9q"},
        {JSONValue(true), "send 'to' is \"true\", which isn't a device id like dev_7k2m9q"},
    };
    for (const Failing& c : failing) {
        SCOPED_TRACE(c.to.encoded().toStdString());
        try {
            Relay::targets(c.to);
            // Reached only when the call returned. Without it, a value wrongly accepted would pass
            // the row with no check made.
            ADD_FAILURE() << "no failure";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, c.message);
        }
    }
}

TEST(RelayRecordsTest, EventRecordsReadLeniently)
{
    // The payload is text that happens to hold JSON and has to stay text. The unknown member
    // "extra" must not get the record refused.
    const std::optional<Relay::Event> full = Relay::event(json(R"({
        "app_id": "notes", "inbox": "in", "sequence": 7, "payload": "{\"a\":1}", "from": "Desk", "from_id": "dev_7k2m9q",
        "file": {"id": "ABCDEFGHIJKLMNOPQRSTUVWXY1", "name": "a.txt", "size": 3, "type": "text/plain"},
        "alert": "  New\tnote \n", "msg_id": "m1", "queued": false, "from_app": "timer", "hops": 2, "extra": [1]})"));
    ASSERT_TRUE(full);
    Relay::Event expected;
    expected.appID = "notes";
    expected.inbox = "in";
    expected.sequence = 7;
    expected.payload = R"({"a":1})";
    expected.from = "Desk";
    expected.fromID = "dev_7k2m9q";
    // The order here is id, name, type, size, while the JSON gives size before type. The last
    // field has no counterpart in this record.
    expected.file = DeviceFiles::File{"ABCDEFGHIJKLMNOPQRSTUVWXY1", "a.txt", "text/plain", 3, std::nullopt};
    // Each run of white space becomes one space and the ends are trimmed. By the same rule the
    // alert of three spaces further down becomes empty and counts as none.
    expected.alert = "New note";
    expected.msgID = "m1";
    expected.fromApp = "timer";
    expected.hops = 2;
    // Compares whole records, so members not set above, such as replay, must equal those of a
    // fresh Event.
    EXPECT_EQ(*full, expected);

    // The four required members with their types, on a non-empty object.
    for (const char* refused : {R"([])", R"({})", R"("text")", R"({"inbox": "in", "sequence": 1, "payload": ""})",
                                R"({"app_id": "a", "inbox": "in", "sequence": 1.5, "payload": ""})",
                                R"({"app_id": "a", "inbox": "in", "sequence": "12", "payload": ""})",
                                R"({"app_id": "a", "inbox": 3, "sequence": 1, "payload": ""})",
                                R"({"app_id": "a", "inbox": "in", "sequence": 1, "payload": {}})"}) {
        SCOPED_TRACE(refused);
        // Numbers are neither rounded nor parsed from text: a sequence of 1.5 or "12" refuses the
        // record, as does a payload given as an object.
        EXPECT_FALSE(Relay::event(json(refused)));
    }

    struct Case {
        // One or more complete members without a leading comma, since the record below already
        // ends in one before this text is put in.
        const char* extra;
        std::function<void(const Relay::Event&)> check;
    };
    // When queued is absent, a text under from makes it true. An explicit false wins over that,
    // and neither a from of 3 nor a queued of "yes" turns it on. A replayed event loses its alert.
    // Hops that are negative or fractional become 0 instead of being clamped or rounded in some
    // other way.
    const Case cases[] = {
        {R"("hops": -2)", [](const Relay::Event& e) { EXPECT_EQ(e.hops, 0); }},
        {R"("hops": 2.5)", [](const Relay::Event& e) { EXPECT_EQ(e.hops, 0); }},
        {R"("replay": true, "alert": "Hi")",
         [](const Relay::Event& e) {
             EXPECT_TRUE(e.replay);
             EXPECT_FALSE(e.alert);
         }},
        {R"("alert": "   ")", [](const Relay::Event& e) { EXPECT_FALSE(e.alert); }},
        {R"("from": "Desk")", [](const Relay::Event& e) { EXPECT_TRUE(e.queued); }},
        {R"("from": 3)",
         [](const Relay::Event& e) {
             EXPECT_FALSE(e.queued);
             EXPECT_FALSE(e.from);
         }},
        {R"("from": "Desk", "queued": false)", [](const Relay::Event& e) { EXPECT_FALSE(e.queued); }},
        {R"("queued": "yes")", [](const Relay::Event& e) { EXPECT_FALSE(e.queued); }},
        {R"("from_id": "dev_1abcde")", [](const Relay::Event& e) { EXPECT_FALSE(e.fromID); }},
        {R"("from_id": "DEV_abcdef")", [](const Relay::Event& e) { EXPECT_FALSE(e.fromID); }},
        {R"("from_app": "Not An App")", [](const Relay::Event& e) { EXPECT_FALSE(e.fromApp); }},
        {R"("from_app": "../x")", [](const Relay::Event& e) { EXPECT_FALSE(e.fromApp); }},
        {R"("file": {"id": "short", "name": "a", "size": 1})", [](const Relay::Event& e) { EXPECT_FALSE(e.file); }},
        {R"("msg_id": 5, "replay": "true")",
         [](const Relay::Event& e) {
             EXPECT_FALSE(e.msgID);
             EXPECT_FALSE(e.replay);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // The temporary byte array lives until the end of this whole statement, so the pointer
        // from constData() is still good while json() reads it.
        const std::optional<Relay::Event> read = Relay::event(
            json((QStringLiteral(R"({"app_id": "a", "inbox": "in", "sequence": 1, "payload": "p", )") + c.extra + u'}')
                     .toUtf8()
                     .constData()));
        // A bad optional member must not cost the record, so each row has to give an event before
        // its own check runs.
        ASSERT_TRUE(read);
        c.check(*read);
    }
}

// The sort has to be stable: two records share sequence 5, both are kept, and the one listed first
// stays first. The bare string is skipped without harm to its neighbours.
TEST(RelayRecordsTest, EventListsSkipBadRecordsAndSortBySequence)
{
    const std::vector<Relay::Event> events = Relay::events(R"({"events": [
        {"app_id": "a", "inbox": "x", "sequence": 5, "payload": "first 5"}, "bare",
        {"app_id": "a", "inbox": "x", "sequence": 2, "payload": "2"},
        {"app_id": "a", "inbox": "x", "sequence": 5, "payload": "second 5"}], "cursor": 9})");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].sequence, 2);
    EXPECT_EQ(events[1].payload, QByteArray("first 5"));
    EXPECT_EQ(events[2].payload, QByteArray("second 5"));
    for (const char* broken : {"not json", "[]", R"({"events": {}})", R"({"other": []})", ""}) {
        SCOPED_TRACE(broken);
        // An unreadable answer gives an empty list rather than an exception, so the result alone
        // can't tell it from an answer without events.
        EXPECT_TRUE(Relay::events(broken).empty());
    }
}

// The value is encoded twice, first to JSON and then as the text of body, which is why its quotes
// are escaped in the expected bytes. The file's key must be gone before the first encoding, while
// its id and name stay.
TEST(RelayRecordsTest, SendRecordsAreCompactSortedAndKeepNoKeptFileKeys)
{
    const JSONValue value =
        json(R"({"url": "a/b", "file": {"id": "f_abcdefghijklmnopqrst", "key": "secret", "name": "x"}})");
    EXPECT_EQ(Relay::sendBody("notes", "in", value, QStringLiteral("F1"), QStringLiteral("Hi"),
                              QStringLiteral("dev_7k2m9q"), QStringLiteral("timer"), 2),
              QByteArray(R"({"alert":"Hi","app_id":"notes","body":"{\"file\":{\"id\":\"f_abcdefghijklmnopqrst\",)"
                         R"(\"name\":\"x\"},\"url\":\"a/b\"}","file_id":"F1","from_app":"timer","hops":2,"inbox":"in",)"
                         R"("to":"dev_7k2m9q"})"));
    // Without a sending app there is neither from_app nor hops; an empty text counts as given.
    EXPECT_EQ(Relay::sendBody("notes", "in", JSONValue(1), std::nullopt, QString(), std::nullopt, std::nullopt, 3),
              QByteArray(R"({"alert":"","app_id":"notes","body":"1","inbox":"in"})"));
}

} // namespace
} // namespace merrowby
