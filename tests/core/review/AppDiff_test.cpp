/*
 * Checks how AppDiff reduces an app document to the behaviour a user approved, and how that is
 * compared with a stored pin. A fingerprint is the SHA-256 of a canonical JSON object that holds
 * the behaviour members and the list of effects found in cards and views. A current and a legacy
 * form exist side by side, and many tests run the same document through both. Some tests spell out
 * the canonical text, others hold fixed digests, so a change in key order, number format or
 * escaping shows up here.
 */
#include "core/actions/ActionRunner.h"
#include "core/catalogue/Catalogue.h"
#include "core/grants/GrantRecord.h"
#include "core/review/AppDiff.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A parse failure is recorded with the offending text and the test goes on with a default
// JSONValue, so one bad literal does not stop the rest of a table.
JSONValue doc(const char* json)
{
    const auto value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value) << json;
    return value.value_or(JSONValue());
}

// toHex() gives lower-case digits, which is the form the fingerprints are compared in; the last
// test shows that upper case does not match.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST(AppDiff, FingerprintIsTheDigestOfTheCanonicalBehaviourObject)
{
    // Pins are stored and compared later, so the exact canonical text is fixed.
    const QByteArray empty = R"({"actions":null,"effects":[],"permissions":null,"requires":null,"scripts":null,)"
                             R"("settings":null,"shortcuts":null,"sources":null,"sync":null})";
    // A document that is not an object has no members to read, so it hashes like "{}". The nine
    // basic members are written even when absent: eight as null, and "effects" as an empty array.
    for (const JSONValue& document : {doc("{}"), doc("[1]"), doc("\"text\""), JSONValue()}) {
        EXPECT_EQ(AppDiff::fingerprint(document), sha256(empty)) << document.encoded().constData();
        EXPECT_EQ(AppDiff::legacyFingerprint(document), sha256(empty));
    }

    // The canonical text has its keys sorted and leaves out "app", "name" and the card's "hue".
    // Each effect is stored as a string of JSON, hence the escaped quotes. Of the state only "s"
    // is listed, because "t" does not have "sync" set to true.
    const JSONValue full = doc(R"({"app":"a","name":"A","permissions":["net:x.com"],
        "oauth":{"k":1},"alarms":[1],"on_sync":"merge","state":{"s":{"sync":true},"t":{}},
        "cards":[{"button":"Go","action":"go","hue":"red"}]})");
    EXPECT_EQ(AppDiff::fingerprint(full),
              sha256(R"({"actions":null,"alarms":[1],"effects":["{\"action\":\"go\",\"button\":\"Go\"}"],)"
                     R"("oauth":{"k":1},"on_sync":"merge","permissions":["net:x.com"],"requires":null,)"
                     R"("scripts":null,"settings":null,"shortcuts":null,"sources":null,"sync":null,)"
                     R"("synced_state":["s"]})"));
    // The older form knows neither alarms, nor the sync hook, nor synced state.
    EXPECT_EQ(AppDiff::legacyFingerprint(full),
              sha256(R"({"actions":null,"effects":["{\"action\":\"go\",\"button\":\"Go\"}"],)"
                     R"("oauth":{"k":1},"permissions":["net:x.com"],"requires":null,)"
                     R"("scripts":null,"settings":null,"shortcuts":null,"sources":null,"sync":null})"));
}

// Pins written by earlier versions are compared byte for byte: these digests were computed
// before any later change and must never move, or every approved app asks to be approved again.
TEST(AppDiff, FingerprintsOfStoredPinsNeverChange)
{
    struct Case {
        const char* what;
        const char* document;
        const char* current;
        const char* legacy;
    };
    // The two digests differ only in the second case, which has alarms, a sync hook, synced state
    // and an action nested under "on_change". The third has none of these, so both forms agree;
    // its job is to hold number formatting, escapes and text beyond ASCII still, since one changed
    // byte gives another digest.
    const Case cases[] = {
        {"empty", R"({})", "37394827bead3142c4d84e472c98643da90d4660407b1dcce89652d1c501d453",
         "37394827bead3142c4d84e472c98643da90d4660407b1dcce89652d1c501d453"},
        {"every behaviour member",
         R"({"app":"groceries","name":"Groceries","permissions":["notify","net:api.example.com"],
            "settings":{"token":{"type":"secret"},"dark":{"type":"toggle","default":false}},
            "sources":{"prices":{"fetch":"https://api.example.com/v1/prices?q=a&b=1","every":300}},
            "scripts":{"sum.sh":"#!/bin/sh\necho \"$1\" | tr -d '\\t'\n"},
            "actions":{"save":{"steps":[{"set":{"n":1.5}},{"fetch":{"url":"https://x.org/a/b"}}]}},
            "shortcuts":{"actions":{"save":"cmd+s"}},"sync":{"inbox":"m"},"requires":["jq"],
            "oauth":{"gh":{"name":"Hub","authorize":"https://h.example/auth"}},"alarms":[{"at":"09:00","action":"save"}],
            "on_sync":"merge","state":{"n":{"sync":true},"m":{"default":0},"a":{"sync":true}},
            "cards":[{"button":"Save","action":"save","confirm":"Sure?"},{"toggle":"x","on_change":{"action":"save"}},
                     {"image":"https://img.example/p.png","text":"Hi"}],
            "views":{"main":{"on_appear":"save","link":"https://x.org"}}})",
         "dec8209dec45506b099bfeb00098f798ceb1355593cbc39d2f2464832194ccf6",
         "944b0fb9a853762187bd54704ac0ff354228e48c2f78d05974b62b4c1ef2b905"},
        {"numbers, escapes and text beyond ASCII",
         R"({"permissions":[1e21,-0,0.1,123456789012,1e-7,true,null],
            "actions":{"ünï":{"steps":[{"set":{"k":"tab\t nl\n quote\" slash/ bs\\ \u0001 \u2028 é e\u0301 😀"}}]}},
            "cards":[{"button":"Café","action":"ünï"}]})",
         "d8d8fffc6e5eb853ca9f9dc0cbd1ac009ae5efece84c8ae246b02fed3893d739",
         "d8d8fffc6e5eb853ca9f9dc0cbd1ac009ae5efece84c8ae246b02fed3893d739"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JSONValue document = doc(c.document);
        EXPECT_EQ(AppDiff::fingerprint(document).toStdString(), c.current);
        EXPECT_EQ(AppDiff::legacyFingerprint(document).toStdString(), c.legacy);
    }
}

TEST(AppDiff, StepKindsAreTheEnginesOwn)
{
    // The phrases name a step by the first of its keys that the engine runs; the catalogue's list,
    // which the review layer can reach, must be that same set.
    QStringList catalogue = Catalogue::stepOrder();
    QStringList engine = ActionRunner::supportedSteps();
    // The order of the two lists does not matter here, but QStringList compares item by item, so
    // both are sorted first. A kind missing from one side, or listed twice on it, fails the test.
    catalogue.sort();
    engine.sort();
    EXPECT_EQ(catalogue, engine);
}

TEST(AppDiff, NormalFormsFingerprintAsWritten)
{
    // Stored pins hash the document's text as written: a composed and a decomposed name differ.
    // The review compares them as equal text and lists nothing (tested with the review).
    const QString composed = AppDiff::fingerprint(doc("{\"actions\":{\"caf\u00e9\":[]}}"));
    const QString decomposed = AppDiff::fingerprint(doc("{\"actions\":{\"cafe\u0301\":[]}}"));
    EXPECT_NE(composed, decomposed);
}

TEST(AppDiff, OnlyBehaviourChangesTheFingerprint)
{
    struct Case {
        const char* what;
        const char* before;
        const char* after;
        bool changes;
    };
    // A basic member is written as null when absent, so adding a null changes nothing, while
    // "oauth" and "alarms" are written only when present, so even null or an empty array changes
    // the hash. Effects are sorted, which makes card order irrelevant; permissions are copied as
    // they stand, so their order counts. Labels count on an element that triggers something, but
    // not on plain text.
    const Case cases[] = {
        {"absent and null behaviour key", R"({})", R"({"permissions":null})", false},
        {"absent and null oauth", R"({})", R"({"oauth":null})", true},
        {"other top-level keys", R"({"name":"A","icon":"x"})", R"({"name":"B","style":{}})", false},
        {"plain card text", R"({"cards":[{"text":"Hi"}]})", R"({"cards":[{"text":"Ho"}]})", false},
        {"label of a button with an action", R"({"cards":[{"button":"Go","action":"a"}]})",
         R"({"cards":[{"button":"Run","action":"a"}]})", true},
        {"looks of a button with an action", R"({"cards":[{"button":"Go","action":"a"}]})",
         R"({"cards":[{"button":"Go","action":"a","hue":"red","size":"l"}]})", false},
        {"card order", R"({"cards":[{"button":"A","action":"a"},{"link":"x"}]})",
         R"({"cards":[{"link":"x"},{"button":"A","action":"a"}]})", false},
        {"member order", R"({"cards":[{"button":"A","action":"a"}]})", R"({"cards":[{"action":"a","button":"A"}]})",
         false},
        {"permission order", R"({"permissions":["a","b"]})", R"({"permissions":["b","a"]})", true},
        {"address under any key", R"({"cards":[{"image":"https://a.com/x.png"}]})",
         R"({"cards":[{"image":"https://b.com/x.png"}]})", true},
        {"on_ handler", R"({"views":{"v":{"on_appear":"a"}}})", R"({"views":{"v":{"on_appear":"b"}}})", true},
        {"action arguments", R"({"cards":[{"button":"A","action":"a","args":{"n":1}}]})",
         R"({"cards":[{"button":"A","action":"a","args":{"n":2}}]})", true},
        {"sync true", R"({"state":{"k":{}}})", R"({"state":{"k":{"sync":true}}})", true},
        {"sync not the boolean", R"({"state":{"k":{}}})", R"({"state":{"k":{"sync":"true"},"j":{"sync":1}}})", false},
        {"alarms", R"({})", R"({"alarms":[]})", true},
    };
    for (const Case& c : cases) {
        const bool changed = AppDiff::fingerprint(doc(c.before)) != AppDiff::fingerprint(doc(c.after));
        EXPECT_EQ(changed, c.changes) << c.what;
    }
}

TEST(AppDiff, EffectsCaptureCardTriggersWithTheirLabels)
{
    // Expected lists are in sorted order, since that is how both forms return them.
    struct Case {
        const char* what;
        const char* document;
        QStringList current;
        QStringList legacy;
    };
    // An object that is the direct value of a captured key is already inside its parent's text, so
    // the current form does not list it again; the older form does. Array elements and objects
    // further down are listed by both. Repeats are kept: two equal buttons give two entries, so
    // adding a second one changes the fingerprint. Where one text starts like another, "," sorts
    // before "}", which puts the longer button first. A label that is not text, such as 3, is left
    // out.
    const Case cases[] = {
        {"nested capture counts once now, twice in the older form",
         R"({"cards":[{"toggle":"x","on_change":{"action":"save","label":"L"}}]})",
         {R"({"on_change":{"action":"save","label":"L"}})"},
         {R"({"action":"save","label":"L"})", R"({"on_change":{"action":"save","label":"L"}})"}},
        {"identical buttons stay twice; every label text joins",
         R"({"cards":[{"button":"B","action":"a"},{"title":"T","text":"X","label":3,"action":"a","button":"B"},{"button":"B","action":"a"}]})",
         {R"({"action":"a","button":"B","text":"X","title":"T"})", R"({"action":"a","button":"B"})",
          R"({"action":"a","button":"B"})"},
         {R"({"action":"a","button":"B","text":"X","title":"T"})", R"({"action":"a","button":"B"})",
          R"({"action":"a","button":"B"})"}},
        {"array elements under a captured key add their own effects",
         R"({"views":{"main":{"on_tap":[{"button":"A","open":"x"}]}}})",
         {R"({"button":"A","open":"x"})", R"({"on_tap":[{"button":"A","open":"x"}]})"},
         {R"({"button":"A","open":"x"})", R"({"on_tap":[{"button":"A","open":"x"}]})"}},
        {"a capture below an uncaptured member of a captured object still counts",
         R"({"cards":[{"action":{"step":{"url":"https://x.org/a"}}}]})",
         {R"({"action":{"step":{"url":"https://x.org/a"}}})", R"({"url":"https://x.org/a"})"},
         {R"({"action":{"step":{"url":"https://x.org/a"}}})", R"({"url":"https://x.org/a"})"}},
        {"\"on\" and \"args\" are current effect keys only",
         R"({"cards":[{"on":"tap","args":[1]}]})",
         {R"({"args":[1],"on":"tap"})"},
         {}},
        {"nothing outside cards and views",
         R"({"sources":{"s":{"url":"https://x.org"}},"actions":{"a":[{"open":"x"}]}})",
         {},
         {}},
    };
    for (const Case& c : cases) {
        const JSONValue document = doc(c.document);
        EXPECT_EQ(AppDiff::effects(document), c.current) << c.what;
        // The older list comes from the same collector, given the older key set and false. The
        // "on" and "args" card shows the difference in keys: it is one effect now and none in the
        // older form.
        EXPECT_EQ(AppDiff::collectEffects(document, AppDiff::legacyEffectKeys, false), c.legacy) << c.what;
    }
}

TEST(AppDiff, SyncedKeysAreTheStateKeysWithSyncTrue)
{
    // Only the JSON boolean true counts, not "true" or 1, and the names come back sorted although
    // "b" is written first. A state that is an array, or a document that is not an object, gives
    // an empty list.
    EXPECT_EQ(AppDiff::syncedKeys(doc(R"({"state":{"b":{"sync":true},"a":{"sync":true},
        "c":{"sync":"true"},"d":{"sync":1},"e":true,"f":{"sync":false}}})")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(AppDiff::syncedKeys(doc(R"({"state":[{"sync":true}]})")).isEmpty());
    EXPECT_TRUE(AppDiff::syncedKeys(doc(R"([])")).isEmpty());
}

TEST(AppDiff, OnlyTheCurrentFormMatchesAPin)
{
    const JSONValue document = doc(R"({"cards":[{"on_change":{"action":"a"}}]})");
    // The nested "on_change" makes the two forms differ. If they were equal, the legacy pin
    // further down would match as the current one and that check would prove nothing.
    ASSERT_NE(AppDiff::fingerprint(document), AppDiff::legacyFingerprint(document));
    GrantRecord record({}, 1.0);
    // A record whose behaviour was not set accepts the document, so a caller cannot read a match
    // as proof that a pin exists.
    EXPECT_TRUE(AppDiff::matches(record, document)) << "no pin";
    record.behaviour = AppDiff::fingerprint(document);
    EXPECT_TRUE(AppDiff::matches(record, document));
    // A legacy pin is refused even though it was computed from this very document; matches() does
    // not fall back to the older form.
    record.behaviour = AppDiff::legacyFingerprint(document);
    EXPECT_FALSE(AppDiff::matches(record, document));
    record.behaviour = AppDiff::fingerprint(document).toUpper();
    EXPECT_FALSE(AppDiff::matches(record, document)) << "compared exactly";
}

} // namespace
} // namespace merrowby
