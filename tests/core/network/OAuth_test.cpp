#include "core/network/OAuth.h"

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

} // namespace
} // namespace merrowby
