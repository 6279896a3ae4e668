/*
 * Checks three readers that turn web texts into JSON: tokens, URLs and query texts. The token
 * reader takes the current time as an argument, so expiry can be tested to the second. Tokens and
 * URLs that can't be read give null as a whole instead of a partial object, while the query reader
 * has no failing case here and yields an object even for empty text. The tests compare whole
 * results where the shape matters and single members elsewhere.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Stands in for the clock that readJWT compares with the token's expiry.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

// Payload {"sub":"1234567890","name":"Ada","iat":1516239022,"exp":1700000000}, signed with HS256.
const char* const adaToken =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkFkYSIsImlhdCI6MTUxNjIzOTAyMiwiZXhwIjoxN"
    "zAwMDAwMDAwfQ.mzNE34Hn1GIh43X1I6Q46lqYRFolTqGazH6fJjX5pGo";

// The header {"alg":"HS256","kid":"a?>","typ":"JWT"} takes the URL-safe alphabet, unpadded; the
// payload's exp is a text.
const char* const textExpiryToken =
    "eyJhbGciOiJIUzI1NiIsImtpZCI6ImE_PiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ4IiwiZXhwIjoic29vbiJ9."
    "uOBrWAZWH9GEKhE67ej5rTVPIsQfRJFs5f9qX9k-444";

// Encodes a token part as JWTs do, with the URL alphabet and no padding, so that cases below can
// be written as plain JSON.
QString base64url(const QByteArray& json)
{
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

TEST(WebTexts, JwtShowsWhatTheTokenClaims)
{
    // The clock equals the token's exp, and the token still counts as valid in that second. One
    // second later it is expired.
    const JSONValue ada = Formatters::readJWT(adaToken, at(1700000000));
    EXPECT_EQ(ada["header"], (JSONValue{{"alg", "HS256"}, {"typ", "JWT"}}));
    EXPECT_EQ(ada["payload"]["name"], "Ada");
    EXPECT_EQ(ada["signature"], "mzNE34Hn1GIh43X1I6Q46lqYRFolTqGazH6fJjX5pGo");
    EXPECT_EQ(ada["expires"], 1700000000);
    EXPECT_EQ(ada["issued"], 1516239022);
    EXPECT_EQ(ada["expired"], false);
    EXPECT_EQ(Formatters::readJWT(adaToken, at(1700000001))["expired"], true);
    // The prefix matches in any letter case, and the spaces around the token are ignored, so the
    // result is the same as for the bare token.
    EXPECT_EQ(Formatters::readJWT(QStringLiteral("bEaReR  ") + adaToken + u' ', at(0)),
              Formatters::readJWT(adaToken, at(0)));

    // The example token of the JWT standard, line breaks inside its JSON included.
    const JSONValue example =
        Formatters::readJWT("eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9."
                            "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLm"
                            "NvbS9pc19yb290Ijp0cnVlfQ.dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
                            at(1300819381));
    EXPECT_EQ(example["payload"],
              (JSONValue{{"iss", "joe"}, {"exp", 1300819380}, {"http://example.com/is_root", true}}));
    EXPECT_EQ(example["expired"], true);

    // An exp that is not a number gives no expiry time, so neither "expires" nor "expired" can be
    // worked out and both are null.
    const JSONValue textExpiry = Formatters::readJWT(textExpiryToken, at(0));
    EXPECT_EQ(textExpiry["header"]["kid"], "a?>");
    EXPECT_EQ(textExpiry["expires"], JSONValue());
    EXPECT_EQ(textExpiry["expired"], JSONValue());
    // The key itself must be present, with null as its value.
    EXPECT_TRUE(textExpiry.member("expired"));

    const QString header = base64url(R"({"alg":"none"})");
    // Two parts are enough: the signature is then an empty text. The payload may be any JSON, here
    // the number 7, which has no claims to read, so "issued" is null. The header, by contrast,
    // must be an object, as the "[1]" case below shows.
    const JSONValue twoParts = Formatters::readJWT(header + u'.' + base64url("7"), at(0));
    EXPECT_EQ(twoParts["signature"], "");
    EXPECT_EQ(twoParts["payload"], 7);
    EXPECT_EQ(twoParts["issued"], JSONValue());

    // Any single bad part makes the whole result null, even when the header before it is good.
    const QString malformed[] = {
        header + u'.' + base64url("{}") + QStringLiteral(".s.t"), // four parts
        header,                                                   // one part
        base64url("[1]") + u'.' + base64url("{}"),                // header not an object
        header + QStringLiteral(".%%%"),                          // payload not Base64
        header + u'.' + base64url("{nope"),                       // payload not JSON
        header + u'.' + base64url("\xff\xfe"),                    // payload not UTF-8
        QString(),
    };
    for (const QString& token : malformed) {
        SCOPED_TRACE(token.toStdString());
        EXPECT_EQ(Formatters::readJWT(token, at(0)), JSONValue());
    }
}

TEST(WebTexts, UrlComponents)
{
    // Compares the whole object, so an added or renamed member would fail here. The query groups
    // values by name, turning a repeated x into a list, while params keeps one entry per pair in
    // the original order. A name without "=" gets an empty text.
    EXPECT_EQ(Formatters::readURL("ftp://u:p@files.example.com:8080/a%20b?x=1&x=2&y#top"),
              (JSONValue{{"scheme", "ftp"},
                         {"user", "u"},
                         {"password", "p"},
                         {"host", "files.example.com"},
                         {"port", 8080},
                         {"path", "/a b"},
                         {"query", JSONValue{{"x", JSONValue::array({"1", "2"})}, {"y", ""}}},
                         {"params", JSONValue::array({JSONValue{{"name", "x"}, {"value", "1"}},
                                                      JSONValue{{"name", "x"}, {"value", "2"}},
                                                      JSONValue{{"name", "y"}, {"value", ""}}})},
                         {"fragment", "top"}}));

    // Targets of the reference-resolution examples, split as Python's urllib splits them (the
    // scheme as written and the fragment decoded, here).
    struct Case {
        const char* url;
        JSONValue scheme, user, host, port, path, query, fragment;
    };
    // Stands for a component the URL doesn't have. A missing query is different: it is an empty
    // object, not null.
    const JSONValue none;
    const JSONValue noQuery{JSONObject()};
    const Case cases[] = {
        {"http://a/b/c/g;x?y#s", "http", none, "a", none, "/b/c/g;x", JSONValue{{"y", ""}}, "s"},
        {"http://a/b/c/d;p?q", "http", none, "a", none, "/b/c/d;p", JSONValue{{"q", ""}}, none},
        {"g:h", "g", none, none, none, "h", noQuery, none},
        {"http://a?q", "http", none, "a", none, "", JSONValue{{"q", ""}}, none},
        {"HTTP://[::1]:80/x%2Fy?a=%E2%82%AC#f%20g", "HTTP", none, "::1", 80, "/x/y", JSONValue{{"a", "€"}}, "f g"},
        {"file:///etc/hosts", "file", none, "", none, "/etc/hosts", noQuery, none},
        {"mailto:ada@example.com", "mailto", none, none, none, "ada@example.com", noQuery, none},
        {"https://me@h:/", "https", "me", "h", none, "/", noQuery, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const JSONValue url = Formatters::readURL(c.url);
        EXPECT_EQ(url["scheme"], c.scheme);
        EXPECT_EQ(url["user"], c.user);
        // None of these URLs has a password, so it is null even where a user is given.
        EXPECT_EQ(url["password"], JSONValue());
        EXPECT_EQ(url["host"], c.host);
        EXPECT_EQ(url["port"], c.port);
        EXPECT_EQ(url["path"], c.path);
        EXPECT_EQ(url["query"], c.query);
        EXPECT_EQ(url["fragment"], c.fragment);
    }

    // A text at the length limit is split in one pass.
    const QString longPath = QStringLiteral("http://a/") + QString(Formatters::textToolLimit - 20, u'x') + u'#';
    // The path is the slash plus textToolLimit - 20 letters, hence textToolLimit - 19. The empty
    // fragment's "#" is not part of it.
    EXPECT_EQ(Formatters::readURL(longPath)["path"].stringValue()->size(), Formatters::textToolLimit - 19);

    // Rejected for, among other things, a missing scheme, a scheme starting with a digit, a broken
    // escape, a port that is no number or above 65535, an unclosed bracket and a letter outside
    // ASCII.
    for (const char* bad : {"", "example.com/path", "/just/a/path", "1http://a/", "http://a b/", "http://a/%zz",
                            "http://a:port/", "http://a:99999/", "http://[::1/", "http://h/é"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Formatters::readURL(QString::fromUtf8(bad)), JSONValue());
    }
}

TEST(WebTexts, QueryTextsBecomeObjectsOfTexts)
{
    const std::pair<const char*, JSONValue> cases[] = {
        {"a=1&b=2", JSONValue{{"a", "1"}, {"b", "2"}}},
        {"a=1&a=2&a=3", JSONValue{{"a", JSONValue::array({"1", "2", "3"})}}},
        {"a", JSONValue{{"a", ""}}},
        {"=x", JSONValue(JSONObject())},
        {"a=b=c", JSONValue{{"a", "b=c"}}},
        {"q=hello+world%21", JSONValue{{"q", "hello world!"}}},
        {"q=%zz+x", JSONValue{{"q", "%zz x"}}},
        {"&&a=1", JSONValue{{"a", "1"}}},
        {"", JSONValue(JSONObject())},
        {"?a=1", JSONValue{{"a", "1"}}},
        {"https://h/p?a=1#f", JSONValue{{"a", "1"}}},
        {"/p?a=1&b", JSONValue{{"a", "1"}, {"b", ""}}},
        {"https://h/p", JSONValue{{"https://h/p", ""}}},
        {"a=1#b=2", JSONValue{{"a", "1"}}},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(Formatters::readQuery(QString::fromUtf8(input)), expected);
    }
}

} // namespace merrowby
