/*
 * Checks which picture addresses count as remote and which hosts a document would contact.
 * isRemote() looks at the start of the text, hostOfPrefix() needs a complete literal host, and the
 * two collecting functions walk a whole document and return sets of lower-case hosts.
 */
#include "core/json/JSONValue.h"
#include "core/network/RemoteImages.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Only the scheme's case is forgiven: a leading space or a single slash makes the text not remote.
TEST(RemoteImagesTest, OnlyHTTPSAddressesAreRemote)
{
    const struct {
        const char* text;
        bool remote;
    } cases[] = {
        {"https://example.com/a.png", true},
        {"HTTPS://example.com/a.png", true},
        {"hTtPs://x", true},
        {"http://example.com/a.png", false},
        {"https:/example.com", false},
        {" https://example.com", false},
        {"assets/a.png", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RemoteImages::isRemote(QString::fromUtf8(c.text)), c.remote);
    }
}

TEST(RemoteImagesTest, HostOfPrefix)
{
    struct Case {
        const char* text;
        std::optional<QString> host;
    };
    // The port is left out of the host. A host that is a binding can't be known in advance, so it
    // gives nothing, as do an empty or malformed host and plain http.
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

TEST(RemoteImagesTest, HostsOfPicturesAndFetches)
{
    // Pictures count only inside cards, here also in list items, so the "image" of the source is
    // ignored, as are the number 7 and the bound media host. Fetches are taken from sources and
    // action steps, without the plain http one.
    const JSONValue document = *JSONValue::parse(QByteArray(R"({
        "cards": {"main": {"layout": {"type": "column", "children": [
            {"type": "image", "image": "https://Pics.example.com/a.png"},
            {"type": "list", "items": [{"avatar": "https://faces.example.com/x"}, {"thumb": "assets/t.png"}]},
            {"type": "player", "media": "https://{$host}/v.mp4", "image": 7}]}}},
        "sources": {"feed": {"fetch": "https://api.example.com/feed", "image": "https://not-a-card.example.com/"}},
        "actions": {"go": {"steps": [{"fetch": "https://hooks.example.com/x"}, {"fetch": "http://plain.example.com"}]}}
    })"));
    EXPECT_EQ(RemoteImages::imageHosts(document), (QSet<QString>{"pics.example.com", "faces.example.com"}));
    EXPECT_EQ(RemoteImages::fetchHosts(document), (QSet<QString>{"api.example.com", "hooks.example.com"}));
    EXPECT_TRUE(RemoteImages::imageHosts(JSONValue()).isEmpty());
}

} // namespace
} // namespace merrowby
