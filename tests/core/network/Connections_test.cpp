/*
 * Runs Connections' static functions on small literal inputs and compares whole results, mostly
 * from tables of cases. One group turns a stored secret and its optional record into headers or a
 * query item, and puts such an item on an address. Another finds the connection names that a
 * document and its settings refer to, and which of them lack a secret. The rest masks secrets in
 * text and JSON and resolves a name against a Scope. The tests share no state beyond the parse
 * helper and the Headers alias, so they can run in any order.
 */
#include "core/expr/Scope.h"
#include "core/network/Connections.h"
#include "core/network/Secrets.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Text that isn't JSON is reported as a test failure here, with the text itself, and a default
// value is returned so that the calling test still runs to its end.
JSONValue parse(const char* text)
{
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

using Headers = QMap<QString, QString>;

// The kind is matched exactly, and whatever isn't recognised ("BASIC", the number 3, no record)
// falls back to a bearer token. For "basic" the whole secret is encoded, so the second colon of
// ann:pa:ss survives. For "headers" the secret is itself a JSON object whose scalars become text,
// null becoming an empty value; an empty object, an array or plain text yields no credentials at
// all.
TEST(Connections, CredentialsByKind)
{
    const struct {
        const char* record; // nullptr: no record
        QString secret;
        std::optional<Connections::Credentials> made;
    } cases[] = {
        {nullptr, "tok", Connections::Credentials{Headers{{"Authorization", "Bearer tok"}}, {}}},
        {R"({"kind": "BASIC"})", "tok", Connections::Credentials{Headers{{"Authorization", "Bearer tok"}}, {}}},
        {R"({"kind": 3})", "tok", Connections::Credentials{Headers{{"Authorization", "Bearer tok"}}, {}}},
        {R"({"kind": "basic"})", "ann:pa:ss",
         Connections::Credentials{Headers{{"Authorization", "Basic YW5uOnBhOnNz"}}, {}}},
        {R"({"kind": "basic"})", "", Connections::Credentials{Headers{{"Authorization", "Basic "}}, {}}},
        {R"({"kind": "api_key"})", " k ", Connections::Credentials{Headers{{"X-API-Key", " k "}}, {}}},
        {R"({"kind": "api_key", "header": "X-Token", "query": ""})", "k",
         Connections::Credentials{Headers{{"X-Token", "k"}}, {}}},
        {R"({"kind": "api_key", "header": "X-Token", "query": "apikey"})", "k",
         Connections::Credentials{{}, std::make_pair(QStringLiteral("apikey"), QStringLiteral("k"))}},
        {R"({"kind": "headers"})", R"({"X-A": "a", "X-N": 5, "X-B": true, "X-Z": null})",
         Connections::Credentials{Headers{{"X-A", "a"}, {"X-N", "5"}, {"X-B", "true"}, {"X-Z", ""}}, {}}},
        {R"({"kind": "headers"})", "{}", std::nullopt},
        {R"({"kind": "headers"})", R"(["X-A"])", std::nullopt},
        {R"({"kind": "headers"})", "plain", std::nullopt},
    };
    for (const auto& c : cases) {
        // A std::string can't be built from a null pointer, so the case without a record needs its
        // own label.
        SCOPED_TRACE(std::string(c.record ? c.record : "(none)") + " " + c.secret.toStdString());
        // The record is kept in a local optional because credentials() takes a pointer to it; an
        // absent record must arrive as nullptr, not as a JSON null.
        const std::optional<JSONValue> record = c.record ? std::optional(parse(c.record)) : std::nullopt;
        EXPECT_EQ(Connections::credentials(record ? &*record : nullptr, c.secret), c.made);
    }
}

TEST(Connections, NamesADocumentUsesPicksAndMisses)
{
    // Places names where the search must and must not find them: in a fetch's auth, behind
    // "connection:" in a command's env, behind a settings binding, and deep inside each/do/if/then
    // steps. The action "list" is a bare array without "steps", so its "never" must not count, and
    // "oauth:google" must not be reported as a missing connection.
    const JSONValue document = parse(R"({
        "settings": {"account": {"type": "connection"}, "other": {"type": "connection"},
                     "note": {"type": "text"}},
        "sources": {
            "feed": {"fetch": "https://a.example", "auth": "feed-key"},
            "mac": {"cli": "x", "env": {"K": "connection:mac-only", "P": "connection:$settings.account"},
                    "platforms": ["macos"]},
            "phone": {"fetch": "https://b.example", "auth": "phone-only", "platforms": ["ios"]},
            "signin": {"fetch": "https://c.example", "auth": "oauth:google"},
            "picked": {"fetch": "https://d.example", "auth": "$settings.account"}
        },
        "actions": {
            "nested": {"steps": [{"each": "$state.x", "do": [{"if": true, "then": [{"fetch": "u", "auth": "deep"}]}]}]},
            "list": [{"fetch": "https://f.example", "auth": "never"}]
        }
    })");
    // "Not Valid" can't be a connection name, so picked() drops it, and "note" is declared as
    // text. "bucket" has no declaration in the document, yet uses() still finds the connection
    // inside its value.
    const JSONObject settings{{"account", "chosen"},
                              {"other", "Not Valid"},
                              {"note", "x"},
                              {"bucket", JSONValue{{"connection", "bucket-keys"}}}};

    EXPECT_EQ(Connections::picked(document, settings), QStringList{"chosen"});
    const JSONObject twice{{"account", "same"}, {"other", "same"}};
    // Two settings that pick the same connection give it twice; picked() doesn't remove
    // duplicates.
    EXPECT_EQ(Connections::picked(document, twice), (QStringList{"same", "same"}));

    const Secrets secrets = Secrets::memory({{"feed-key", "k1"}, {"deep", ""}});
    // The empty secret stored for "deep" counts as missing, while "feed-key" has one and is left
    // out. The result is sorted and names "chosen" once despite its several uses. Platforms don't
    // filter it: the macOS and the iOS names both appear.
    EXPECT_EQ(Connections::missing(document, settings, secrets),
              (QStringList{"chosen", "deep", "mac-only", "phone-only"}));

    EXPECT_TRUE(Connections::uses("feed-key", document, settings, QStringLiteral("macos")));
    // The one source that uses "phone-only" is limited to iOS, so on macOS the name isn't in use.
    EXPECT_FALSE(Connections::uses("phone-only", document, settings, QStringLiteral("macos")));
    EXPECT_TRUE(Connections::uses("chosen", document, settings, QStringLiteral("macos")));
    EXPECT_TRUE(Connections::uses("bucket-keys", document, settings, QStringLiteral("macos")));
    EXPECT_FALSE(Connections::uses("never", document, settings, std::nullopt));
}

// Surrounding whitespace, a user, a port, a fragment and a lone final slash leave an address bare.
// A longer path doesn't, nor does a question mark, even with nothing after it, and text without a
// scheme is no bare host either.
TEST(Connections, BareHosts)
{
    const struct {
        QString text;
        bool bare;
    } cases[] = {
        {"https://api.example.com", true},
        {" \thttps://api.example.com/\t ", true},
        {"https://user@api.example.com:8443#top", true},
        {"https://api.example.com/v1", false},
        {"https://api.example.com/?", false},
        {"https://api.example.com?q=1", false},
        {"api.example.com", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Connections::isBareHost(c.text), c.bare);
    }
}

// A key carried in the query goes after the address's own items, encoded; no item leaves it.
TEST(Connections, AQueryItemGoesAfterTheAddresssOwn)
{
    using Item = std::optional<std::pair<QString, QString>>;
    const struct {
        const char* url;
        Item item;
        const char* sent;
    } cases[] = {
        {"https://api.example.com/v1?b=1", std::pair<QString, QString>("key", "a b&c"),
         "https://api.example.com/v1?b=1&key=a%20b%26c"},
        {"https://api.example.com/v1", std::pair<QString, QString>("key", "k"), "https://api.example.com/v1?key=k"},
        {"https://api.example.com/v1?b=1", std::nullopt, "https://api.example.com/v1?b=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Compared fully encoded, since QUrl's default form would show %20 as a space. The
        // ampersand in "a b&c" has to become %26, or the rest of the key would read as a second
        // item.
        EXPECT_EQ(Connections::withQueryItem(QUrl(QString::fromLatin1(c.url)), c.item).toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.sent));
    }
}

// Matching is case-sensitive, and secrets are applied in list order. A secret of three characters
// is ignored: with "abc" and "abcd" listed, the lone "abc" stays readable and "abcd" is masked.
TEST(Connections, RedactsKnownSecrets)
{
    // The mask is four bullets whatever the secret's length, so "abcd" and "abcdefgh" look the
    // same once hidden.
    const QString bullets(4, QChar(0x2022));
    const struct {
        QString text;
        QStringList secrets;
        QString out;
    } cases[] = {
        {"key abc and abcd", {"abc", "abcd"}, "key abc and " + bullets},
        {"token sk-live-1 sk-live-1", {"sk-live-1"}, "token " + bullets + " " + bullets},
        {"Sk-Live-1", {"sk-live-1"}, "Sk-Live-1"},
        // Shorter first: the longer one is only partly masked.
        {"abcdefgh", {"abcd", "abcdefgh"}, bullets + "efgh"},
        {"abcdefgh", {"abcdefgh", "abcd"}, bullets},
        // Canonically equal forms are the same secret.
        {QStringLiteral("pass cafe\u0301!"), {QStringLiteral("caf\u00e9")}, "pass " + bullets + "!"},
        {"nothing here", {}, "nothing here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Connections::redact(c.text, c.secrets), c.out);
    }

    // Strings are masked at any depth shown here, also inside longer text, but an object's key
    // stays even when it equals the secret, and numbers, booleans and null pass through with their
    // types.
    const JSONValue value = parse(R"({"sk-12345": ["sk-12345", 12345, true, null, {"in": "a sk-12345 b"}]})");
    const JSONValue expected{
        {"sk-12345", JSONValue(JSONArray{bullets, 12345, true, nullptr, JSONValue{{"in", "a " + bullets + " b"}}})}};
    EXPECT_EQ(Connections::redact(value, {"sk-12345"}), expected);
}

// Text without a binding is returned as it is. A path that finds nothing and an expression that
// can't be parsed both give an empty name rather than an error. The order of kinds() is part of
// what is checked.
TEST(Connections, NamesFromBindings)
{
    const Scope scope = Scope().with({{"settings", JSONValue{{"account", "work"}}}});
    EXPECT_EQ(Connections::name("plain", scope), "plain");
    EXPECT_EQ(Connections::name("$settings.account", scope), "work");
    EXPECT_EQ(Connections::name("$settings.missing", scope), "");
    EXPECT_EQ(Connections::name("$settings.(", scope), "");
    EXPECT_EQ(Connections::kinds(), (QStringList{"bearer", "api_key", "basic", "headers"}));
}

} // namespace
} // namespace merrowby
