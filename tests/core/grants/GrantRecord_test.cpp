/*
 * Checks the stored record of what an app was granted, in its JSON form and as a value, and the
 * subject built from an app's document together with such a record. One helper parses literal JSON
 * and another makes a record with every optional part filled in, the base for the round trip,
 * equality and subject tests. The two types treat bad input differently: decoding a record fails
 * as a whole on one wrong value, while a subject drops the permission texts it can't read and
 * keeps the rest.
 */
#include "core/grants/GrantRecord.h"

#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

// EXPECT is used because ASSERT can't return from a function with a result. Bad text therefore
// marks the test as failed and goes on with a default value.
JSONValue parsed(const char* text)
{
    std::optional<JSONValue> value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

GrantRecord fullRecord()
{
    // Each hash repeats a different letter, so two fields swapped in reading or writing would show
    // up.
    GrantRecord record({"net:api.example.com", "cli:git status"}, 1700000000, QString("user"),
                       {{"git", PinnedBinary{"/usr/bin/git", 0}}}, {"github"}, {{"scripts/sum.py", QString(64, u'a')}},
                       true, QString(64, u'b'));
    record.trusted = QString(64, u'c');
    record.sandboxedRun = true;
    record.appSenders = QStringList{"alpha", "beta"};
    record.blockedApps = QStringList{"gamma"};
    return record;
}

TEST(GrantRecordTest, MinimalFileDecodesToDefaultsAndWritesOnlyPresentKeys)
{
    // These two keys are the only required ones; the checks below give the value each other field
    // takes when its key is absent.
    const std::optional<GrantRecord> record = GrantRecord::decode(parsed(R"({"granted": [], "approved_at": 0})"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->granted.isEmpty());
    EXPECT_EQ(record->approvedAt, 0);
    EXPECT_TRUE(record->binaries.isEmpty());
    EXPECT_TRUE(record->connections.isEmpty());
    EXPECT_TRUE(record->files.isEmpty());
    EXPECT_FALSE(record->sync);
    EXPECT_FALSE(record->sandboxedRun);
    EXPECT_FALSE(record->via || record->behaviour || record->trusted || record->appSenders || record->blockedApps);
    // Fields with a plain default are written even when the input left them out. The five optional
    // ones leave no key behind when they have no value.
    EXPECT_EQ(record->json(), parsed(R"({"granted": [], "approved_at": 0, "binaries": {},
        "connections": [], "files": {}, "sync": false, "sandboxed_run": false})"));
}

TEST(GrantRecordTest, FullRecordHasItsFileFormAndRoundTrips)
{
    const GrantRecord record = fullRecord();
    const JSONValue expected = parsed(R"({
        "granted": ["net:api.example.com", "cli:git status"],
        "via": "user",
        "binaries": {"git": {"path": "/usr/bin/git", "owner": 0}},
        "connections": ["github"],
        "files": {"scripts/sum.py": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        "sync": true,
        "approved_at": 1700000000,
        "behaviour_hash": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
        "trusted_hash": "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
        "sandboxed_run": true,
        "app_senders": ["alpha", "beta"],
        "blocked_apps": ["gamma"]})");
    EXPECT_EQ(record.json(), expected);
    // Goes through encoded bytes and not just the JSON value, so the text form is covered as well.
    EXPECT_EQ(GrantRecord::decode(JSONValue::parse(record.json().encoded()).value()), record);
}

TEST(GrantRecordTest, DecodingFailsAsAWholeOnMissingOrMistypedKeys)
{
    struct Case {
        const char* text;
        bool decodes;
    };
    // Each failing text has one thing wrong. An owner has to be a whole number that fits 32
    // unsigned bits: 4294967295 passes in the last case, 4294967296 does not. Null is refused for
    // "granted" but counts as absent for "via". Unknown keys are ignored, at the top and inside a
    // binary, and a fractional "approved_at" is accepted.
    const Case cases[] = {
        {R"({"approved_at": 0})", false},
        {R"({"granted": []})", false},
        {R"({"granted": null, "approved_at": 0})", false},
        {R"({"granted": ["notify", 5], "approved_at": 0})", false},
        {R"({"granted": [], "approved_at": "0"})", false},
        {R"({"granted": [], "approved_at": 0, "binaries": {"git": {"path": "/usr/bin/git"}}})", false},
        {R"({"granted": [], "approved_at": 0, "binaries": {"git": {"owner": 0}}})", false},
        {R"({"granted": [], "approved_at": 0, "binaries": {"git": {"path": "/g", "owner": -1}}})", false},
        {R"({"granted": [], "approved_at": 0, "binaries": {"git": {"path": "/g", "owner": 1.5}}})", false},
        {R"({"granted": [], "approved_at": 0, "binaries": {"git": {"path": "/g", "owner": 4294967296}}})", false},
        {R"({"granted": [], "approved_at": 0, "binaries": []})", false},
        {R"({"granted": [], "approved_at": 0, "files": {"a": 1}})", false},
        {R"({"granted": [], "approved_at": 0, "sync": "yes"})", false},
        {R"({"granted": [], "approved_at": 0, "sandboxed_run": 1})", false},
        {R"({"granted": [], "approved_at": 0, "via": 3})", false},
        {R"({"granted": [], "approved_at": 0, "behaviour_hash": []})", false},
        {R"({"granted": [], "approved_at": 0, "app_senders": "a"})", false},
        {R"({"granted": [], "approved_at": 0, "connections": [null]})", false},
        {R"(["granted"])", false},
        {R"({"granted": [], "approved_at": 0.5, "extra": {"x": 1}, "via": null})", true},
        {R"({"granted": [], "approved_at": 0, "binaries": {"git": {"path": "/g", "owner": 4294967295, "size": 3}}})",
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrantRecord::decode(parsed(c.text)).has_value(), c.decodes) << c.text;
}

TEST(GrantRecordTest, AppSendersStaySortedWithoutRepeats)
{
    GrantRecord record({}, 0);
    // The first sender creates the list. The result says whether the list changed, so the repeated
    // "a" further down gives false.
    EXPECT_TRUE(record.noteAppSender("b"));
    EXPECT_EQ(record.appSenders, QStringList{"b"});
    EXPECT_TRUE(record.noteAppSender("a"));
    EXPECT_EQ(record.appSenders, (QStringList{"a", "b"}));
    EXPECT_FALSE(record.noteAppSender("a"));
    EXPECT_EQ(record.appSenders, (QStringList{"a", "b"}));
}

TEST(GrantRecordTest, BlockingAndUnblockingLeavesNoEmptyList)
{
    GrantRecord record({}, 0);
    record.setBlocked("zeta", true);
    record.setBlocked("alpha", true);
    // Blocking twice adds no second entry, so one unblock is enough to free the app.
    record.setBlocked("alpha", true);
    EXPECT_EQ(record.blockedApps, (QStringList{"alpha", "zeta"}));
    // Unblocking a name that isn't listed leaves the list as it was.
    record.setBlocked("nobody", false);
    EXPECT_EQ(record.blockedApps, (QStringList{"alpha", "zeta"}));
    record.setBlocked("alpha", false);
    record.setBlocked("zeta", false);
    // Removing the last name resets the list to absent instead of leaving it empty, and so the key
    // disappears from the JSON too.
    EXPECT_FALSE(record.blockedApps.has_value());
    EXPECT_FALSE(record.json().objectValue()->contains("blocked_apps"));
}

TEST(GrantRecordTest, KeepingAppSendersTakesTheEarlierListsWhole)
{
    GrantRecord fresh({"notify"}, 5);
    fresh.appSenders = QStringList{"new"};
    fresh.blockedApps = QStringList{"new-blocked"};

    // With no earlier record, both lists are cleared, including the ones the fresh record brought
    // along.
    const GrantRecord dropped = fresh.keepingAppSenders(std::nullopt);
    EXPECT_FALSE(dropped.appSenders || dropped.blockedApps);
    EXPECT_EQ(dropped.granted, QStringList{"notify"});

    const GrantRecord earlier = fullRecord();
    // The lists are replaced, not merged: "new" and "new-blocked" are gone. What was granted and
    // when still comes from the fresh record.
    const GrantRecord kept = fresh.keepingAppSenders(earlier);
    EXPECT_EQ(kept.appSenders, earlier.appSenders);
    EXPECT_EQ(kept.blockedApps, earlier.blockedApps);
    EXPECT_EQ(kept.approvedAt, 5);
}

TEST(GrantRecordTest, EqualityAndHashCoverEveryField)
{
    const GrantRecord base = fullRecord();
    EXPECT_EQ(base, fullRecord());
    EXPECT_EQ(qHash(base), qHash(fullRecord()));

    // One change for each field. A field added to the record needs a line here and a value in
    // fullRecord(), or a comparison or hash that forgets it would go unnoticed.
    const std::function<void(GrantRecord&)> changes[] = {
        [](GrantRecord& r) { r.granted.append("notify"); },
        [](GrantRecord& r) { r.approvedAt += 1; },
        [](GrantRecord& r) { r.via.reset(); },
        [](GrantRecord& r) { r.binaries["git"].owner = 501; },
        [](GrantRecord& r) { r.connections.clear(); },
        [](GrantRecord& r) { r.files["scripts/sum.py"] = QString(64, u'd'); },
        [](GrantRecord& r) { r.sync = false; },
        [](GrantRecord& r) { r.behaviour.reset(); },
        [](GrantRecord& r) { r.trusted = QString(); },
        [](GrantRecord& r) { r.sandboxedRun = false; },
        [](GrantRecord& r) { r.appSenders = QStringList(); },
        [](GrantRecord& r) { r.blockedApps.reset(); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        GrantRecord changed = fullRecord();
        changes[i](changed);
        EXPECT_NE(changed, base) << "field " << i;
        // Different values may share a hash in general, so this check holds for these particular
        // changes and is not a rule callers can build on.
        EXPECT_NE(qHash(changed), qHash(base)) << "field " << i;
    }
}

TEST(GrantSubjectTest, FromDocumentAndRecord)
{
    // The number and the unknown text are left out of the declared permissions without spoiling
    // their neighbours.
    const JSONValue document = parsed(R"({"app": "notes",
        "permissions": ["net:api.example.com", 5, "not a permission", "notify"]})");
    const EventLog log("/tmp/events");
    const GrantSubject subject(document, fullRecord(), log, Origin::agent("claude"));

    EXPECT_EQ(subject.app, "notes");
    EXPECT_EQ(subject.declared,
              (std::vector<Permission>{Permission::net("api.example.com"), Permission::Kind::Notify}));
    // The text "cli:git status" is split into the program and a list of its arguments.
    EXPECT_EQ(subject.granted,
              (std::vector<Permission>{Permission::net("api.example.com"), Permission::cli("git", {"status"})}));
    EXPECT_EQ(subject.binaries, fullRecord().binaries);
    EXPECT_EQ(subject.connections, QStringList{"github"});
    EXPECT_EQ(subject.files, fullRecord().files);
    EXPECT_TRUE(subject.sync);
    ASSERT_TRUE(subject.log);
    EXPECT_EQ(subject.log->directory, "/tmp/events");
    // The origin passed in decides, not the record's own "via", which is "user" here. An agent's
    // name gets the prefix "mcp:".
    EXPECT_EQ(Origin::textOf(subject.via), QString("mcp:claude"));
    // The context is the runtime's to fill.
    EXPECT_FALSE(subject.secrets || subject.oauthTokens || subject.sandbox);
    // What a subject starts with before a runtime adds its context: empty maps, connection info
    // marked as trusted, and a system check that lets the camera through.
    EXPECT_TRUE(subject.connectionInfo.isEmpty() && subject.settings.isEmpty() && subject.oauth.isEmpty());
    EXPECT_TRUE(subject.connectionInfoTrusted);
    EXPECT_TRUE(subject.systemAllows(SystemAccess::Camera));
}

TEST(GrantSubjectTest, WithoutRecordOrAppText)
{
    // Covers values of the wrong type, an empty object and a document that isn't an object. A bare
    // string under "permissions" is not taken as a list of one.
    for (const char* text : {R"({"app": 7, "permissions": "notify"})", R"({})", R"([1])"}) {
        const GrantSubject subject(parsed(text), std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(subject.app, "unknown") << text;
        EXPECT_TRUE(subject.declared.empty() && subject.granted.empty()) << text;
        EXPECT_TRUE(subject.binaries.isEmpty() && subject.connections.isEmpty() && subject.files.isEmpty()) << text;
        EXPECT_FALSE(subject.sync || subject.log || subject.via) << text;
    }
}

TEST(GrantSubjectTest, FromTextsKeepsOrderAndRepeatsAndDropsUnknownTexts)
{
    // "uses:nope" has a known prefix but is dropped like "bogus", so the part after the colon is
    // checked as well. The second "notify" stays, in its place after "camera".
    const GrantSubject subject("notes", {"notify", "bogus", "camera", "notify"}, {"uses:nope", "camera"}, std::nullopt,
                               Origin::user());
    EXPECT_EQ(subject.app, "notes");
    EXPECT_EQ(subject.declared,
              (std::vector<Permission>{Permission::Kind::Notify, Permission::Kind::Camera, Permission::Kind::Notify}));
    EXPECT_EQ(subject.granted, std::vector<Permission>{Permission::Kind::Camera});
    EXPECT_TRUE(subject.binaries.isEmpty());
    EXPECT_EQ(Origin::textOf(subject.via), QString("user"));
}

} // namespace
} // namespace merrowby
