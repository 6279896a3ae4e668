/*
 * Tests how OAuth reads sign-in providers from a document's "oauth" object, describes and compares
 * them, and stores tokens. Two readings run side by side: providers() returns checked and
 * normalised entries, dropping unusable ones, while words(), displayName() and changed() work on
 * the raw entries and so also cover broken ones. Most entries come from entry(), which starts from
 * a usable provider and overrides single members. Times are passed in as plain numbers, so the
 * expiry checks need no clock.
 */
#include "core/json/JSONValue.h"
#include "core/network/OAuth.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(OAuthTest, HTTPSAddresses)
{
    // The scheme may be in any case, and a port or a query is fine.
    for (const char* text :
         {"https://linear.app/oauth/authorize", "HTTPS://Linear.app/x?prompt=1", "https://a.b:8443/"})
        EXPECT_TRUE(OAuth::httpsURL(text)) << text;
    // Refused are another scheme, any user part, an empty host, a missing scheme and a space in
    // the host.
    for (const char* text : {"http://linear.app/oauth", "https://me@linear.app/", "https://me:pw@linear.app/",
                             "https:///path", "linear.app/oauth", "", "https://exa mple.com/"})
        EXPECT_FALSE(OAuth::httpsURL(text)) << text;
    EXPECT_EQ(OAuth::httpsURL("https://API.Linear.app/t")->host(), "api.linear.app");
}

// Builds a usable provider entry. Members of extra must replace those of the same key, since the
// cases rely on one changed field being the sole reason for a refusal.
JSONValue entry(JSONObject extra = {})
{
    JSONObject base{{"name", "Tracker"},
                    {"authorize", "https://auth.example/authorize"},
                    {"token", "https://auth.example/token"},
                    {"client_id", "client"},
                    {"hosts", JSONValue::array({"api.example"})}};
    for (const auto& member : extra)
        base.insert(member.key, member.value);
    return JSONValue(base);
}

TEST(OAuthTest, ProvidersAreReadFromUsableEntriesOnly)
{
    const JSONObject settings{{"cid", " from-setting \n"}, {"number", 7}};
    struct Case {
        const char* name;
        JSONValue entry;
        bool usable;
    };
    // One bad address, client id or host list drops the whole entry. A client id bound to a
    // setting needs that setting to exist and to be a string, so the number 7 isn't turned into
    // text.
    const std::vector<Case> cases{
        {"plain", entry(), true},
        {"http authorize", entry({{"authorize", "http://auth.example/a"}}), false},
        {"user in token", entry({{"token", "https://me@auth.example/t"}}), false},
        {"capital scheme", entry({{"authorize", "HTTPS://AUTH.example/a"}}), true},
        {"client id from a missing setting", entry({{"client_id", "$settings.none"}}), false},
        {"client id from a number setting", entry({{"client_id", "$settings.number"}}), false},
        {"no hosts", entry({{"hosts", JSONValue(JSONArray())}}), false},
        {"not an object", JSONValue("x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OAuth::providers(JSONValue{{"oauth", JSONValue{{"t", c.entry}}}}, settings).contains("t"), c.usable);
    }

    // Provider "t" gathers the normalising rules. A client id taken from a setting is trimmed,
    // while the literal " spaced " of "u" is kept. Hosts are lower-cased, the number 7 is skipped
    // and the resulting duplicate stays. An empty scope counts as none. Of the params, "state" and
    // the non-string "n" are dropped. Only the exact word "app" selects the app's own callback;
    // "App" gets the relay.
    const JSONValue document{
        {"oauth", JSONValue{{"t", entry({{"client_id", "$settings.cid"},
                                         {"hosts", JSONValue::array({"API.example", 7, "api.example"})},
                                         {"scope", ""},
                                         {"redirect", "App"},
                                         {"params", JSONValue{{"prompt", "login"}, {"state", "x"}, {"n", 1}}}})},
                            {"u", entry({{"client_id", " spaced "}, {"name", ""}, {"redirect", "app"}})}}}};
    const QMap<QString, OAuth::Provider> providers = OAuth::providers(document, settings);
    // Indexing a const QMap returns a copy, and binding it to a const reference keeps that copy
    // alive to the end of the test.
    const OAuth::Provider& t = providers["t"];
    EXPECT_EQ(t.clientID, "from-setting");
    EXPECT_EQ(t.hosts, (QStringList{"api.example", "api.example"}));
    EXPECT_FALSE(t.scope);
    EXPECT_EQ(t.redirectURI(), QString(OAuth::relayRedirect));
    EXPECT_EQ(t.params, (QMap<QString, QString>{{"prompt", "login"}}));
    EXPECT_EQ(providers["u"].clientID, " spaced ");
    EXPECT_EQ(providers["u"].name, "");
    EXPECT_EQ(providers["u"].redirectURI(), "merrowby://oauth/callback");
    EXPECT_EQ(OAuth::words(t),
              "Sign in with Tracker (auth.example). Your sign-in is sent only to api.example, api.example");
    EXPECT_EQ(OAuth::names(document), (QStringList{"t", "u"}));
}

TEST(OAuthTest, SentencesAndChangesReadTheRawEntries)
{
    const JSONValue document{
        {"oauth", JSONValue{{"b", entry({{"authorize", "not a url"}, {"hosts", JSONValue::array({"API.x", 3})}})},
                            {"a", JSONValue(1)}}}};
    // The raw host "API.x" keeps its capitals here, unlike in providers(), and an authorize
    // address without a usable host shows as a question mark.
    EXPECT_EQ(OAuth::words("b", document), "Sign in with Tracker (?). Your sign-in is sent only to API.x");
    // Sentences come in order of provider id. Entry "a" is only a number but still gets one, with
    // its id as the name and no hosts.
    EXPECT_EQ(OAuth::words(document), (QStringList{"Sign in with a (?). Your sign-in is sent only to ",
                                                   "Sign in with Tracker (?). Your sign-in is sent only to API.x"}));
    EXPECT_FALSE(OAuth::words("c", document));
    EXPECT_TRUE(OAuth::words(JSONValue{{"oauth", JSONValue::array({1})}}).isEmpty());
    EXPECT_EQ(OAuth::displayName("b", document), "Tracker");
    EXPECT_EQ(OAuth::displayName("z", document), "z");

    // A new display name alone is no change, so "a" isn't listed. "b" has another scope, "c" is
    // gone and "d" is new. Without an earlier document, each provider counts as changed.
    const JSONValue before{{"oauth", JSONValue{{"a", entry()}, {"b", entry()}, {"c", entry()}}}};
    const JSONValue after{
        {"oauth", JSONValue{{"a", entry({{"name", "Renamed"}})}, {"b", entry({{"scope", "more"}})}, {"d", entry()}}}};
    EXPECT_EQ(OAuth::changed(before, after), (QStringList{"b", "c", "d"}));
    EXPECT_TRUE(OAuth::changed(JSONValue(JSONObject()), JSONValue(JSONObject())).isEmpty());
    EXPECT_EQ(OAuth::changed(std::nullopt, before), (QStringList{"a", "b", "c"}));
}

TEST(OAuthTest, TokenRecordAndItsExpiry)
{
    // Fields that aren't set are left out of the JSON rather than written as null. Decoding needs
    // both access_token and client_id, each of them a string.
    const OAuth::Token bare{"at", std::nullopt, std::nullopt, "cid", std::nullopt};
    EXPECT_EQ(bare.json(), (JSONValue{{"access_token", "at"}, {"client_id", "cid"}}));
    const OAuth::Token full{"at", "rt", 1000.5, "cid", "Bearer"};
    EXPECT_EQ(OAuth::Token::decode(full.json()), full);
    EXPECT_FALSE(OAuth::Token::decode(JSONValue{{"access_token", "at"}}));
    EXPECT_FALSE(OAuth::Token::decode(JSONValue{{"access_token", 5}, {"client_id", "c"}}));

    // A token expires soon once 60 seconds or fewer remain: at 1000 exactly 60 are left, at 999
    // there are 61. It has expired at 1060 itself, not just after. A token without an expiry never
    // does either, however late the time.
    const OAuth::Token expiring{"at", std::nullopt, 1060, "cid", std::nullopt};
    EXPECT_TRUE(expiring.expiresSoon(1000));
    EXPECT_FALSE(expiring.expiresSoon(999));
    EXPECT_FALSE(expiring.expired(1059.9));
    EXPECT_TRUE(expiring.expired(1060));
    EXPECT_FALSE(bare.expiresSoon(1e12));
    EXPECT_FALSE(bare.expired(1e12));
}

TEST(OAuthTest, ProvidersAsDocumentsDeclareThem)
{
    using TestJson::json;
    struct Case {
        const char* what;
        const char* old;
        const char* updated;
        QStringList changed;
    };
    // An "oauth" that is an array declares no providers. Entries that aren't objects are compared
    // as plain values, so "x" to "y" is a change while the unchanged 1 isn't.
    const Case cases[] = {
        {"neither declares", R"({})", R"({"oauth":[1]})", {}},
        {"display name alone",
         R"({"oauth":{"a":{"name":"A","scope":"x"}}})",
         R"({"oauth":{"a":{"name":"B","scope":"x"}}})",
         {}},
        {"added, removed and changed, ascending",
         R"({"oauth":{"z":{},"b":{"scope":"x"},"same":1}})",
         R"({"oauth":{"b":{"scope":"y"},"a":{},"same":1}})",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("z")}},
        {"an entry that is no object", R"({"oauth":{"a":"x"}})", R"({"oauth":{"a":"y"}})", {QStringLiteral("a")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OAuth::changed(json(c.old), json(c.updated)), c.changed);
    }

    // In "odd" the name isn't a string, so the id stands in for it, and the missing host list
    // leaves the sentence open after "to".
    const JSONValue document = json(R"({"oauth":{"t":{"name":"Tracker","authorize":"https://auth.t.com/a",
        "hosts":["API.t.com",7,"b.t.com"]},"bare":"x","odd":{"name":3,"authorize":"not a url"}}})");
    EXPECT_EQ(OAuth::words(QStringLiteral("t"), document),
              QStringLiteral("Sign in with Tracker (auth.t.com). Your sign-in is sent only to API.t.com, b.t.com"));
    EXPECT_EQ(OAuth::words(QStringLiteral("bare"), document),
              QStringLiteral("Sign in with bare (?). Your sign-in is sent only to "));
    EXPECT_EQ(OAuth::words(QStringLiteral("odd"), document),
              QStringLiteral("Sign in with odd (?). Your sign-in is sent only to "));
    EXPECT_EQ(OAuth::words(QStringLiteral("missing"), document), std::nullopt);
    EXPECT_EQ(OAuth::words(QStringLiteral("t"), json("{}")), std::nullopt);
    EXPECT_EQ(OAuth::displayName(QStringLiteral("t"), document), QStringLiteral("Tracker"));
    EXPECT_EQ(OAuth::displayName(QStringLiteral("odd"), document), QStringLiteral("odd"));
    EXPECT_EQ(OAuth::displayName(QStringLiteral("missing"), json("[]")), QStringLiteral("missing"));
}

} // namespace
} // namespace merrowby
