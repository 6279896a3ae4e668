/*
 * Checks the rules that decide which state keys sync, how their changes are stamped and packed,
 * and which arrivals are taken, mostly through tables of cases. The functions get the app
 * document, the clock time and the sync memory as arguments, and hand back a result instead of
 * changing what they were given. A change or an arrival that has no effect gives no memory at all;
 * otherwise the returned memory holds the new stamps and the list of unsent keys. Some tests feed
 * that memory into the next call, so their steps depend on the order they are written in.
 */
#include "core/store/SyncedState.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(SyncedStateTest, InboxNames)
{
    // A name is reserved only when all of it is "state-" plus exactly 16 lower-case hex digits.
    // Longer, shorter or prefixed names stay ordinary.
    const struct {
        const char* name;
        bool reserved;
    } cases[] = {
        {"state-0123456789abcdef", true},
        {"state-ffffffffffffffff", true},
        {"state-0123456789abcde", false},   // 15 digits
        {"state-0123456789abcdef0", false}, // 17
        {"state-0123456789ABCDEF", false},  // upper case
        {"state-0123456789abcdeg", false},
        {"xstate-0123456789abcdef", false},
        {"State-0123456789abcdef", false},
        {"state-", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncedState::isInbox(QString::fromLatin1(c.name)), c.reserved);
    }
}

// The parse result is dereferenced unchecked, so the text must be valid JSON.
JSONValue doc(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// The ties below rest on how these two sort as text: the empty name first, then "dev_abc234", then
// "dev_zzz999".
const QString device = QStringLiteral("dev_abc234");
const QString other = QStringLiteral("dev_zzz999");

TEST(SyncedStateTest, KeysAndTheirInboxes)
{
    // Only "a" and "b" qualify. "text" has the string "true" instead of the boolean, "fed" is also
    // filled by a source, "plain" has no flag and "bare" isn't an object.
    const JSONValue app = doc(R"({"state": {"b": {"sync": true}, "a": {"type": "list", "sync": true},
        "text": {"sync": "true"}, "fed": {"sync": true}, "plain": {}, "bare": 3},
        "sources": {"fed": {"fetch": "https://example.com"}}})");
    EXPECT_EQ(SyncedState::keys(app), (QStringList{"a", "b"}));
    // The first 8 bytes of SHA-256("a").
    EXPECT_EQ(SyncedState::inbox(QStringLiteral("a")), QStringLiteral("state-ca978112ca1bbdca"));
    // The names come from hashes, so their order needn't follow the keys' order. The expected list
    // is sorted because inboxes come back sorted by name.
    QStringList names{SyncedState::inbox("a"), SyncedState::inbox("b")};
    names.sort();
    EXPECT_EQ(SyncedState::inboxes(app), names);
    for (const QString& name : names)
        EXPECT_TRUE(SyncedState::isInbox(name)) << name.toStdString();
    // A hash can't be turned back into its key, so the answer has to come from the app's synced
    // keys. That is why "fed" gives none, although its inbox name is well formed.
    EXPECT_EQ(SyncedState::key(SyncedState::inbox("b"), app), QStringLiteral("b"));
    EXPECT_EQ(SyncedState::key(SyncedState::inbox("fed"), app), std::nullopt);

    // "never" on the app itself overrides the flags of its keys. The object is a copy, so `app`
    // keeps its synced keys.
    JSONObject never = *app.objectValue();
    never.insert(QStringLiteral("sync"), QStringLiteral("never"));
    EXPECT_TRUE(SyncedState::keys(JSONValue(never)).isEmpty());
    EXPECT_TRUE(SyncedState::inboxes(JSONValue(never)).isEmpty());
    EXPECT_EQ(SyncedState::key(SyncedState::inbox("a"), JSONValue(never)), std::nullopt);
    // A document that isn't an object has no synced keys, and this isn't an error.
    EXPECT_TRUE(SyncedState::keys(doc("[1]")).isEmpty());
}

TEST(SyncedStateTest, StampsAndTheirOrder)
{
    const SyncedState::Stamp previous{5000, device};
    // The time is the largest of the clock, the previous time plus one, and 1. Clock 1000 after
    // 5000 gives 5001, clock 9000 gives 9000, and clock -5000 with nothing before it gives 1.
    EXPECT_EQ(SyncedState::stamp(at(1000), previous, device), (SyncedState::Stamp{5001, device}));
    EXPECT_EQ(SyncedState::stamp(at(9000), previous, std::nullopt), (SyncedState::Stamp{9000, QString()}));
    EXPECT_EQ(SyncedState::stamp(at(-5000), std::nullopt, device), (SyncedState::Stamp{1, device}));
    // A legacy value gets the lowest time a stamp can have, so an edit stamped from a real clock
    // beats it.
    EXPECT_EQ(SyncedState::legacy(std::nullopt), (SyncedState::Stamp{1, QString()}));

    // Time decides first, and only equal times compare the device names as text. A stamp equal to
    // the held one isn't newer, so the same change arriving twice has no effect the second time,
    // while with nothing held the first stamp counts as newer.
    const struct {
        SyncedState::Stamp a;
        std::optional<SyncedState::Stamp> b;
        bool newer;
    } cases[] = {
        {{1, device}, std::nullopt, true},
        {{2, QString()}, SyncedState::Stamp{1, other}, true},
        {{1, other}, SyncedState::Stamp{2, QString()}, false},
        {{7, device}, SyncedState::Stamp{7, device}, false},
        {{7, other}, SyncedState::Stamp{7, device}, true},
        {{7, device}, SyncedState::Stamp{7, other}, false},
        {{7, QString()}, SyncedState::Stamp{7, device}, false},
        {{7, device}, SyncedState::Stamp{7, QString()}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.at);
        SCOPED_TRACE(c.a.by.toStdString());
        EXPECT_EQ(SyncedState::newer(c.a, c.b), c.newer);
    }
}

TEST(SyncedStateTest, BodiesAndGroups)
{
    const SyncedState::Stamp stamp{1700000000123, device};
    // A null value is still written out as "v", because a body without "v" doesn't parse. A group
    // of 1 has nothing to wait for, so "g" and "n" are left out.
    EXPECT_EQ(SyncedState::body(JSONValue(), stamp, QStringLiteral("ab"), 1).encoded(),
              QByteArray(R"({"at":1700000000123,"by":"dev_abc234","v":null})"));
    EXPECT_EQ(SyncedState::body(3, stamp, QStringLiteral("ab"), 2).encoded(),
              QByteArray(R"({"at":1700000000123,"by":"dev_abc234","g":"ab","n":2,"v":3})"));
    for (int i = 0; i < 20; ++i) {
        const QString id = SyncedState::newGroup();
        // Up to 16 hex digits fit in 64 bits. The conversion below gives 0 for text that isn't
        // hex, so that check refuses such text as well as a zero id.
        EXPECT_TRUE(!id.isEmpty() && id.size() <= 16 && !id.startsWith(u'0')) << id.toStdString();
        EXPECT_EQ(id.toULongLong(nullptr, 16) == 0, false);
    }

    // The count is cut to a whole number and must then be 2 to 20, so 2.9 passes as 2 while 1, 21
    // and the string "3" don't. The id needs 1 to 32 characters. When either fails, the body has
    // no group at all.
    const struct {
        const char* body;
        std::optional<SyncedState::Group> group;
    } groups[] = {
        {R"({"g": "ab", "n": 2.9})", SyncedState::Group{"ab", 2}},
        {R"({"g": "ab", "n": 20})", SyncedState::Group{"ab", 20}},
        {R"({"g": "ab", "n": 1})", std::nullopt},
        {R"({"g": "ab", "n": 21})", std::nullopt},
        {R"({"g": "ab", "n": "3"})", std::nullopt},
        {R"({"g": "", "n": 3})", std::nullopt},
        {R"({"g": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "n": 3})", std::nullopt},
        {R"({"g": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "n": 3})", SyncedState::Group{QString(32, u'a'), 3}},
        {"not json", std::nullopt},
    };
    for (const auto& c : groups) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(SyncedState::group(QByteArray(c.body)), c.group);
    }
    // The id's length counts characters as a person sees them, not UTF-16 units.
    const QString faces = QString::fromUtf8("\xF0\x9F\x99\x82").repeated(32); // 32 characters, 64 units
    const QByteArray withFaces = QByteArray(R"({"n": 2, "g": ")") + faces.toUtf8() + R"("})";
    EXPECT_EQ(SyncedState::group(withFaces), (SyncedState::Group{faces, 2}));
    // The added letter makes 33 characters, one over the limit, while the 32 faces alone passed
    // with 64 units.
    const QByteArray tooMany = QByteArray(R"({"n": 2, "g": ")") + (faces + u'e').toUtf8() + R"("})";
    EXPECT_EQ(SyncedState::group(tooMany), std::nullopt);
}

TEST(SyncedStateTest, ParsedBodies)
{
    using Parsed = SyncedState::Parsed;
    // "v" has to be present, though it may be null, and "at" must be a number that is at least 1
    // once its fraction is cut: 12.9 becomes 12, but 0.5 becomes 0 and is refused. A "by" that
    // isn't a device id costs only the name; the value is still taken. The first time tried past
    // 2^53 ends in 994 because a double can't hold 993.
    const struct {
        const char* body;
        std::optional<Parsed> parsed;
    } cases[] = {
        {R"({"v": null, "at": 1})", Parsed{JSONValue(), {1, QString()}}},
        {R"({"v": [1], "at": 12.9, "by": "dev_abc234", "g": "x", "n": 2, "other": 1})",
         Parsed{JSONValue::array({1}), {12, device}}},
        {R"({"v": 1, "at": 5, "by": "phone"})", Parsed{1, {5, QString()}}},
        {R"({"v": 1, "at": 5, "by": 7})", Parsed{1, {5, QString()}}},
        {R"({"v": 1, "at": 9007199254740992})", Parsed{1, {9007199254740992.0, QString()}}},
        // Past 2^53 a local edit could never get ahead of the stamp again.
        {R"({"v": 1, "at": 9007199254740994})", std::nullopt},
        {R"({"v": 1, "at": 1e300})", std::nullopt},
        {R"({"v": 1, "at": 0.5})", std::nullopt},
        {R"({"v": 1, "at": "5"})", std::nullopt},
        {R"({"at": 5})", std::nullopt},
        {R"([1])", std::nullopt},
        {"{", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(SyncedState::parse(QByteArray(c.body)), c.parsed);
    }
}

TEST(SyncedStateTest, PrimingStampsChangedLegacyValues)
{
    const JSONValue app = doc(
        R"({"state": {"count": {"type": "number", "default": 0, "sync": true}, "list": {"type": "list", "sync": true}}})");
    SourceMemory empty;
    // Values at their initial values give nothing to sync.
    const SourceMemory untouched =
        SyncedState::prime(app, JSONObject{{"count", 0}, {"list", JSONValue::array({})}}, empty, device);
    // Both fields stay absent, not empty, when there is nothing to note.
    EXPECT_EQ(untouched.synced, std::nullopt);
    EXPECT_EQ(untouched.unsent, std::nullopt);

    // "count" moved from its default 0 to 4, so it gets time 1 and is marked unsent. "list"
    // declares no default, but an empty list is what its type starts with, so it gets neither.
    const SourceMemory primed =
        SyncedState::prime(app, JSONObject{{"count", 4}, {"list", JSONValue::array({})}}, empty, device);
    ASSERT_TRUE(primed.synced);
    EXPECT_EQ(primed.synced->value("count"), (SyncedState::Stamp{1, device}));
    EXPECT_FALSE(primed.synced->contains("list"));
    EXPECT_EQ(primed.unsent, QStringList{"count"});
    // "count" already has a stamp, so priming again with 9 in place of 4 changes nothing. Priming
    // can be repeated without stamping or marking a key twice.
    EXPECT_EQ(SyncedState::prime(app, JSONObject{{"count", 9}, {"list", JSONValue::array({})}}, primed, device),
              primed);
    // An absent value reads as null, which isn't the empty list the key starts with.
    EXPECT_EQ(SyncedState::prime(app, JSONObject{{"count", 0}}, empty, device).unsent, QStringList{"list"});

    // Once the key no longer syncs its stamp and mark go; the fields stay, empty.
    const SourceMemory dropped = SyncedState::prime(doc(R"({"state": {"count": {"type": "number"}}})"),
                                                    JSONObject{{"count", 4}}, primed, device);
    EXPECT_EQ(dropped.synced, (QMap<QString, SyncedState::Stamp>()));
    EXPECT_EQ(dropped.unsent, QStringList());
}

TEST(SyncedStateTest, LocalChangesAreStamped)
{
    const JSONValue app = doc(R"({"state": {"b": {"sync": true}, "a": {"sync": true}, "local": {}}})");
    SourceMemory memory;
    // Neither an equal value nor a key that doesn't sync gives a new memory, so there is nothing
    // for the caller to store.
    EXPECT_EQ(SyncedState::changed("a", JSONValue(2), JSONValue(2), app, memory, device, at(5000)), std::nullopt);
    EXPECT_EQ(SyncedState::changed("local", JSONValue(1), JSONValue(2), app, memory, device, at(5000)), std::nullopt);

    // Not joined: time 1, whatever the clock.
    auto first = SyncedState::changed("b", std::nullopt, JSONValue(1), app, memory, device, at(5000));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->synced->value("b"), (SyncedState::Stamp{1, device}));
    EXPECT_EQ(first->unsent, QStringList{"b"});

    // From here the clock counts: the same time of 5000 that gave 1 before joining now gives 5000.
    first->joined = true;
    // Going from a value to none is a change too, so a removal is stamped and sent like an edit.
    // Without a device the stamp's name is empty.
    auto second = SyncedState::changed("a", JSONValue(1), std::nullopt, app, *first, std::nullopt, at(5000));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->synced->value("a"), (SyncedState::Stamp{5000, QString()}));
    // "b" is still waiting from the first change, and the list is kept sorted, not in the order of
    // the edits.
    EXPECT_EQ(second->unsent, (QStringList{"a", "b"}));
    // A clock behind the previous stamp still moves forward.
    auto third = SyncedState::changed("a", JSONValue(1), JSONValue(2), app, *second, device, at(10));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->synced->value("a").at, 5001);
    // "a" was already waiting, so the second edit doesn't list it twice.
    EXPECT_EQ(third->unsent, (QStringList{"a", "b"}));
}

TEST(SyncedStateTest, ArrivalsWinByStampThenByValue)
{
    SourceMemory memory;
    memory.synced = QMap<QString, SyncedState::Stamp>{{"k", {100, device}}};
    memory.unsent = QStringList{"j", "k"};
    // A later time wins, then the later device name, and with equal stamps the value whose encoded
    // text sorts later. Each step looks only at the stamps and values, so devices that get the
    // same changes in a different order settle on the same value. A time past 2^53 is refused
    // outright, however late it claims to be.
    const struct {
        const char* name;
        SyncedState::Stamp stamp;
        JSONValue value;
        std::optional<JSONValue> current;
        bool wins;
    } cases[] = {
        {"later", {101, QString()}, 1, JSONValue(1), true},
        {"earlier", {99, other}, 1, JSONValue(2), false},
        {"tie, later device", {100, other}, 1, JSONValue(2), true},
        {"tie, earlier device", {100, QString()}, 1, JSONValue(2), false},
        {"same stamp, same value", {100, device}, 2, JSONValue(2), false},
        {"same stamp, value after", {100, device}, 3, JSONValue(2), true},
        {"same stamp, value before", {100, device}, 1, JSONValue(2), false},
        // Nothing here reads as null, whose text "null" sorts before "true" and after "1".
        {"same stamp, nothing here", {100, device}, true, std::nullopt, true},
        {"same stamp, nothing here, before", {100, device}, 1, std::nullopt, false},
        {"beyond 2^53", {1e300, other}, 1, JSONValue(2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = SyncedState::received("k", c.stamp, c.value, c.current, memory);
        EXPECT_EQ(result.has_value(), c.wins);
        if (result) {
            EXPECT_EQ(result->synced->value("k"), c.stamp);
            // The arrival replaced the local value of "k", so there is no longer anything of it to
            // send. "j" has nothing to do with this arrival and keeps its mark.
            EXPECT_EQ(result->unsent, QStringList{"j"});
        }
    }
    // Nothing held: any value wins, and an absent unsent list stays absent.
    const auto fresh = SyncedState::received("k", {1, QString()}, 1, std::nullopt, SourceMemory());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->synced->value("k"), (SyncedState::Stamp{1, QString()}));
    EXPECT_EQ(fresh->unsent, std::nullopt);
}

TEST(SyncedStateTest, ValuesFitTheirDeclaredType)
{
    // "date" isn't a type known here, so "odd" takes null and refuses the text. A key with no
    // type, or one that isn't declared at all, takes whatever arrives.
    const JSONValue app = doc(R"({"state": {"t": {"type": "text"}, "n": {"type": "number"}, "b": {"type": "bool"},
        "l": {"type": "list"}, "o": {"type": "object"}, "any": {"type": "any"}, "odd": {"type": "date"},
        "untyped": {}}})");
    const struct {
        const char* key;
        JSONValue value;
        bool fits;
    } cases[] = {
        {"t", "x", true},
        {"t", 1, false},
        {"t", JSONValue(), true},
        {"n", 1, true},
        {"n", "1", false},
        {"b", true, true},
        {"l", JSONValue::array({}), true},
        {"l", JSONValue(JSONObject()), false},
        {"o", JSONValue(JSONObject()), true},
        {"any", 1, true},
        {"untyped", "x", true},
        {"undeclared", true, true},
        {"odd", "x", false},
        {"odd", JSONValue(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(SyncedState::fits(c.value, QString::fromLatin1(c.key), app), c.fits);
    }
}

TEST(SyncedStateTest, RefusalsComeInOrder)
{
    const JSONValue app = doc(R"({"state": {"k": {"sync": true}}})");
    const QString inbox = SyncedState::inbox("k");
    using R = SyncedState::Refusal;
    // An app that isn't installed and an inbox the app doesn't have get the same wording, with
    // only the inbox name differing.
    const R missing{404, "No synced state for '" + inbox + "' in an installed app 'notes'"};
    // Most refused rows break several rules at once, so each shows which rule is checked first:
    // the app and inbox, then the sender, the sync setting, whether the app runs, and last the
    // size. The row from another app also has sync off and still gets the sender's message; 70000
    // bytes is reported as neither 404, 403 nor 409 would be hidden by it.
    const struct {
        const char* name;
        std::optional<JSONValue> document;
        QString inbox;
        bool sync, canRun, fromDevice;
        std::optional<QString> fromApp;
        // The limit of 64 KB is 65536 bytes and is inclusive, so 65537 is the first size refused.
        qint64 size;
        std::optional<R> refusal;
    } cases[] = {
        {"not installed, too large", std::nullopt, inbox, true, true, true, std::nullopt, 70000, missing},
        {"not a sync inbox", app, "state-0000000000000000", true, true, true, std::nullopt, 10,
         R{404, "No synced state for 'state-0000000000000000' in an installed app 'notes'"}},
        {"from another app", app, inbox, false, false, true, QString("other"), 10,
         R{403, "Synced state only comes from this app on your other devices"}},
        {"from this device", app, inbox, true, true, false, std::nullopt, 10,
         R{403, "Synced state only comes from this app on your other devices"}},
        {"sync off", app, inbox, false, false, true, std::nullopt, 70000,
         R{403, "Sync to My Devices is off for 'notes' on this device"}},
        {"not running", app, inbox, true, false, true, std::nullopt, 70000,
         R{409, "'notes' isn't running (turned off or not set up)"}},
        {"too large", app, inbox, true, true, true, std::nullopt, 65537, R{413, "Events are at most 64 KB"}},
        {"at the limit", app, inbox, true, true, true, std::nullopt, 65536, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SyncedState::refusal("notes", c.document, c.sync, c.canRun, c.inbox, c.size, c.fromDevice, c.fromApp),
                  c.refusal);
    }
}

} // namespace
} // namespace merrowby
