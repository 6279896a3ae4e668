// Sealed send records and sealed relay events against tests/peers/e2e-sync-peer.mjs, an
// independent reading of them on npm's @noble packages: it opens the records this code posts,
// and this code opens the events it seals. Runs as ctest e2e_sync_peer, which installs the
// packages first.

#include "core/messaging/E2ESync.h"
#include "core/messaging/InboxFeed.h"
#include "tests/core/sealing/NodePeer.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Fixed so that sent_at in the expected bodies is known and the events' ages hold: 09:29 is one
// minute old, 2026-01-01 is 59 days old.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC); // 2026-03-01T09:30:00Z
// The device that opens the peer's events, and the target of the record sent to one device.
const QString me = QStringLiteral("dev_7k2m9q");
const QString sender = QStringLiteral("dev_abcdef");
const QString fileID = QStringLiteral("01KJMBQDE0FILEFILEFILEFILE");

// The epochs both sides hold, made once.
const E2E::Keyring& shared()
{
    static const E2E::Keyring keyring = [] {
        E2E::Keyring made;
        // adding hands back the grown keyring, so the result is assigned. The second next is asked
        // of a keyring that already holds the first epoch, which gives both sides two epochs,
        // three days and one day old.
        made = made.adding(made.next(now.addDays(-3)));
        return made.adding(made.next(now.addDays(-1)));
    }();
    return keyring;
}

class E2ESyncPeer : public NodePeer {
protected:
    E2ESyncPeer() : NodePeer(QStringLiteral("e2e-sync-peer.mjs"), QStringLiteral("e2e_sync_peer")) {}
};

TEST_F(E2ESyncPeer, OpensTheSendRecordsWePost)
{
    const E2ESync::Keys keys = E2ESync::Keys::make(sender, std::nullopt, shared());
    // The keyring travels with each request as JSON, so the peer opens records with the very keys
    // that sealed them.
    const QString keyring = QString::fromUtf8(shared().json());
    // A fixed key of 32 equal bytes, so the expected file JSON can be written out below.
    const E2ESync::SealedFile file{fileID, "p.png", "image/png", 9, E2E::b64(QByteArray(32, 'k'))};
    struct Case {
        const char* name;
        QByteArray record;
        // The sender the peer is told to assume. The record's own members, listed at the end of
        // this test, hold no sender.
        QString from;
        QString body; // empty: the peer refuses with bad_tag
    };
    // Compared as text inside the body, so the member names must stand in sorted order, as the
    // sealed JSON has them.
    const QString fileJSON =
        QStringLiteral(R"({"id":"%1","key":"%2","name":"p.png","size":9,"type":"image/png"})").arg(fileID, file.key);
    // The bodies show what is sealed: an absent alert or file is left out, while an absent value
    // is written as null. The target, the app and the hops don't appear there, as they are members
    // of the record. The last case is sealed by sender but read as from me, and the bad_tag shows
    // that the sender's id is bound into the seal.
    const Case cases[] = {
        {"to all devices",
         E2ESync::sendBody(keys, "com.a", "in", JSONValue("tea"), QStringLiteral("Ready"), std::nullopt, std::nullopt,
                           E2ESync::newMsgID(now), std::nullopt, 0, now),
         sender, R"({"alert":"Ready","sent_at":"2026-03-01T09:30:00Z","v":1,"value":"tea"})"},
        {"to one device with a file",
         E2ESync::sendBody(keys, "com.a", "in", JSONValue{{"n", 1}}, std::nullopt, file, me, E2ESync::newMsgID(now),
                           std::nullopt, 0, now),
         sender, R"({"file":)" + fileJSON + R"(,"sent_at":"2026-03-01T09:30:00Z","v":1,"value":{"n":1}})"},
        {"from an app",
         E2ESync::sendBody(keys, "com.a", "in", JSONValue(), std::nullopt, std::nullopt, QString(),
                           E2ESync::newMsgID(now), QStringLiteral("com.b"), 2, now),
         sender, R"({"sent_at":"2026-03-01T09:30:00Z","v":1,"value":null})"},
        {"read as from another device",
         E2ESync::sendBody(keys, "com.a", "in", JSONValue(1), std::nullopt, std::nullopt, std::nullopt,
                           E2ESync::newMsgID(now), std::nullopt, 0, now),
         me,
         {}},
    };
    JSONArray asked;
    for (const Case& c : cases)
        asked.push_back(JSONValue{
            {"op", "openSendRecord"}, {"keyring", keyring}, {"record", QString::fromUtf8(c.record)}, {"from", c.from}});
    // The requests go over in one batch and the answers are matched to the cases by position.
    const JSONArray answers = ask(asked);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].body.isEmpty())
            EXPECT_EQ(answers[i]["error"], JSONValue("bad_tag"));
        else
            EXPECT_EQ(answers[i]["body"], JSONValue(cases[i].body)) << answers[i].encoded().toStdString();
    }
    // Taken from the case sent by an app, which has from_app set and an empty string as its
    // target: the to member is there all the same.
    EXPECT_EQ(answers[2]["members"],
              JSONValue::array({"app_id", "body", "from_app", "has_alert", "hops", "inbox", "msg_id", "to"}));
}

TEST_F(E2ESyncPeer, WeOpenTheEventsItSeals)
{
    const QString keyring = QString::fromUtf8(shared().json());
    const QString key = E2E::b64(QByteArray(32, 'f'));
    // Builds a request that would open as it stands once given a value, then merges in the extras.
    // An extra with the same name replaces the default, which is how the last event gets its old
    // sentAt.
    const auto sealing = [&](const char* msgID, std::initializer_list<std::pair<QString, JSONValue>> more) {
        JSONValue request{{"op", "sealEvent"},
                          {"keyring", keyring},
                          {"app", "com.a"},
                          {"inbox", "in"},
                          {"from", sender},
                          {"msgID", msgID},
                          {"sentAt", "2026-03-01T09:29:00Z"},
                          {"sequence", 4}};
        return request.merging(JSONObject(more));
    };
    // The ids all differ, so no event here can be taken for a repeat of another.
    const JSONArray answers = ask({
        sealing("01KJMBQDE0AAAAAAAAAAAAAAAA", {{"value", JSONValue{{"t", "x/y"}}}, {"alert", " Hi\n"}}),
        sealing("01KJMBQDE0BBBBBBBBBBBBBBBB", {{"to", me}, {"value", 5}}),
        sealing("01KJMBQDE0CCCCCCCCCCCCCCCC", {{"fromApp", "notes-app"}, {"hops", 1}, {"value", true}}),
        sealing("01KJMBQDE0DDDDDDDDDDDDDDDD",
                {{"file",
                  JSONValue{{"id", fileID}, {"name", "n.txt"}, {"type", "text/plain"}, {"size", 3}, {"key", key}}}}),
        sealing("01KJMBQDE0EEEEEEEEEEEEEEEE", {{"to", "dev_222222"}, {"value", 1}}),
        sealing("01KJMBQDE0FFFFFFFFFFFFFFFF", {{"v", 2}, {"value", 1}}),
        sealing("01KJMBQDE0GGGGGGGGGGGGGGGG", {{"sentAt", "2026-01-01T00:00:00Z"}, {"value", 1}}),
    });
    struct Expected {
        QByteArray payload; // empty: dropped with `dropped`
        QString dropped;
    };
    // Matched by position to the events above. The file event has no value, so its payload is
    // null. The event for dev_222222 fails as bad_tag, the one with v 2 as malformed, and the one
    // sent 59 days before now as a replay, although its id was never recorded.
    const Expected expected[] = {
        {R"({"t":"x/y"})", {}}, {"5", {}},         {"true", {}},   {"null", {}},
        {{}, "bad_tag"},        {{}, "malformed"}, {{}, "replay"},
    };
    const E2ESync::Keys mine = E2ESync::Keys::make(me, std::nullopt, shared());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const std::optional<Relay::Event> event = Relay::event(answers[i]["event"]);
        // Stops the test here if the peer's event can't be read, since the next line dereferences
        // it.
        ASSERT_TRUE(event) << answers[i].encoded().toStdString();
        // The empty braces are an empty record of seen ids, so each event is judged by its own
        // content.
        const E2ESync::Opened opened = E2ESync::open(*event, mine, {}, now, true, false);
        EXPECT_EQ(opened.dropped, expected[i].dropped);
        // A dropped event has no payload to compare; a reason where none was expected has already
        // failed above.
        if (!opened.value)
            continue;
        EXPECT_EQ(opened.value->payload, expected[i].payload);
        EXPECT_EQ(opened.value->fromID, sender);
        EXPECT_EQ(opened.value->sequence, 4);
    }
    const std::optional<Relay::Event> first = Relay::event(answers[0]["event"]);
    // Compared with what alertText makes of the same text, so the test follows the app's own rule
    // for alerts instead of repeating it.
    EXPECT_EQ(E2ESync::open(*first, mine, {}, now, true, false).value->alert, InboxFeed::alertText(" Hi\n"));
    const std::optional<Relay::Event> withFile = Relay::event(answers[3]["event"]);
    // The key was sent as base64 and comes out as its 32 raw bytes.
    EXPECT_EQ(E2ESync::open(*withFile, mine, {}, now, true, false).value->file,
              (DeviceFiles::File{fileID, "n.txt", "text/plain", 3, QByteArray(32, 'f')}));
    // Opened once, its id recorded, the same event is a replay.
    E2ESync::Seen seen;
    // The same event opened above with an empty record; the recorded id is the one thing that
    // differs here.
    E2ESync::markSeen(seen, *first, now);
    EXPECT_EQ(E2ESync::open(*first, mine, seen, now, true, false), E2ESync::Opened::drop("replay"));
}

} // namespace
} // namespace merrowby
