#include "core/network/RemoteImages.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(RemoteImagesTest, HostOfPrefix)
{
    struct Case {
        const char* text;
        std::optional<QString> host;
    };
    const Case cases[] = {
        {"https://Images.Example.com/a.png", QStringLiteral("images.example.com")},
        {"HTTPS://cdn.example.com?x=1", QStringLiteral("cdn.example.com")},
        {"https://example.com:8443#top", QStringLiteral("example.com")},
        {"https://$host/a.png", std::nullopt},
        {"https://{$host}/a.png", std::nullopt},
        {"https:///a.png", std::nullopt},
        {"https://exa mple.com/", std::nullopt},
        {"http://example.com/a.png", std::nullopt},
        {"assets/a.png", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RemoteImages::hostOfPrefix(QString::fromUtf8(c.text)), c.host);
    }
}

} // namespace
} // namespace merrowby
