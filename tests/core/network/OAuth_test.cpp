#include "core/network/OAuth.h"

#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(OAuthTest, HTTPSAddresses)
{
    for (const char* text :
         {"https://linear.app/oauth/authorize", "HTTPS://Linear.app/x?prompt=1", "https://a.b:8443/"})
        EXPECT_TRUE(OAuth::httpsURL(text)) << text;
    for (const char* text : {"http://linear.app/oauth", "https://me@linear.app/", "https://me:pw@linear.app/",
                             "https:///path", "linear.app/oauth", "", "https://exa mple.com/"})
        EXPECT_FALSE(OAuth::httpsURL(text)) << text;
    EXPECT_EQ(OAuth::httpsURL("https://API.Linear.app/t")->host(), "api.linear.app");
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
