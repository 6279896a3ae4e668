/*
 * Checks the text side of the relay connection: which settings JSON yields a socket address, how
 * an incoming text becomes an event name with a JSON value, and which exact texts go out. The
 * first two tests walk tables of rows, where a null expectation means the call has to return an
 * empty optional rather than a partial result. The last test compares outgoing texts byte for byte
 * and then feeds one of them back into the frame reader. No socket is opened and the rows share no
 * state, so rows can be added or reordered freely.
 */
#include "core/messaging/RelayFrames.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Settings can fail in two ways. A port of the wrong type, 6001.5 or "6001", falls back to the
// scheme's default port, while a whole number out of range, 70000 or -1, gives no address at all.
// A scheme other than "ws" never weakens the connection: "http" still ends as wss.
TEST(RelayFramesTest, SocketURLFromTheSitesRealtimeSettings)
{
    struct Case {
        const char* name;
        const char* settings;
        const char* url; // nullptr: no address
    };
    // The IPv6 row passes the host as bare ::1 and expects [::1] in the address, since without
    // brackets its colons would run into the port's.
    const Case cases[] = {
        {"wss without a port takes 443", R"({"key":"k1","host":"ws.example.com"})",
         "wss://ws.example.com:443/app/k1?protocol=7&client=merrowby&version=1"},
        {"an explicit wss", R"({"key":"k1","host":"ws.example.com","scheme":"wss"})",
         "wss://ws.example.com:443/app/k1?protocol=7&client=merrowby&version=1"},
        {"any other scheme text is wss", R"({"key":"k1","host":"ws.example.com","scheme":"http"})",
         "wss://ws.example.com:443/app/k1?protocol=7&client=merrowby&version=1"},
        {"a whole port is used", R"({"key":"k1","host":"ws.example.com","port":6001})",
         "wss://ws.example.com:6001/app/k1?protocol=7&client=merrowby&version=1"},
        {"a fractional port counts as none", R"({"key":"k1","host":"ws.example.com","port":6001.5})",
         "wss://ws.example.com:443/app/k1?protocol=7&client=merrowby&version=1"},
        {"a port given as text counts as none", R"({"key":"k1","host":"ws.example.com","port":"6001"})",
         "wss://ws.example.com:443/app/k1?protocol=7&client=merrowby&version=1"},
        {"plain ws on loopback takes 80", R"({"key":"k1","host":"127.0.0.1","scheme":"ws"})",
         "ws://127.0.0.1:80/app/k1?protocol=7&client=merrowby&version=1"},
        {"plain ws on localhost with a port", R"({"key":"k1","host":"localhost","scheme":"ws","port":6001})",
         "ws://localhost:6001/app/k1?protocol=7&client=merrowby&version=1"},
        {"plain ws on the IPv6 loopback", R"({"key":"k1","host":"::1","scheme":"ws","port":6001})",
         "ws://[::1]:6001/app/k1?protocol=7&client=merrowby&version=1"},
        {"other members are ignored", R"({"key":"k1","host":"ws.example.com","channel":"private-x","cluster":"eu"})",
         "wss://ws.example.com:443/app/k1?protocol=7&client=merrowby&version=1"},
        {"plain ws to a remote host is refused", R"({"key":"k1","host":"ws.example.com","scheme":"ws"})", nullptr},
        {"plain ws to a LAN address is refused", R"({"key":"k1","host":"192.168.1.4","scheme":"ws"})", nullptr},
        {"a whole port no address can carry", R"({"key":"k1","host":"ws.example.com","port":70000})", nullptr},
        {"a negative whole port", R"({"key":"k1","host":"ws.example.com","port":-1})", nullptr},
        {"a numeric key", R"({"key":7,"host":"ws.example.com"})", nullptr},
        {"no key", R"({"host":"ws.example.com"})", nullptr},
        {"no host", R"({"key":"k1"})", nullptr},
        {"an empty host", R"({"key":"k1","host":""})", nullptr},
        {"a host that is not a host name", R"({"key":"k1","host":"a b/c"})", nullptr},
        {"not an object", R"(["k1","ws.example.com"])", nullptr},
        {"null", "null", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUrl> url = Relay::socketURL(json(c.settings));
        if (!c.url) {
            // The message is built only when the check fails, which is when an address came back,
            // so it prints the address that should have been refused.
            EXPECT_FALSE(url.has_value()) << url.value_or(QUrl()).toString().toStdString();
            continue;
        }
        // ASSERT, because the next lines dereference the optional. It leaves the whole test, so
        // rows after a failing one don't run.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->toString(QUrl::FullyEncoded).toStdString(), c.url);
        // port() is -1 when an address names no port, so this also holds the default to being
        // written out: 443 in the first row, not -1.
        EXPECT_EQ(url->port(), QUrl(QString::fromUtf8(c.url)).port());
    }
}

// A string under data is unwrapped one level: "42" in quotes ends as the number 42. Text that
// doesn't parse, the empty string included, is kept as the string it was.
TEST(RelayFramesTest, FrameReadsTheEventAndItsData)
{
    struct Case {
        const char* name;
        const char* text;
        const char* event; // nullptr: no frame
        // The row's own quotes matter here: R"("hello there")" is a JSON string, while null
        // without quotes is JSON null.
        const char* data;  // as JSON
    };
    const Case cases[] = {
        {"data as JSON text inside a string",
         R"({"event":"pusher:connection_established","data":"{\"socket_id\":\"1.2\",\"activity_timeout\":120}"})",
         "pusher:connection_established", R"({"socket_id":"1.2","activity_timeout":120})"},
        {"data as an object", R"({"event":"inbox.updated","data":{"kind":"app.added"}})", "inbox.updated",
         R"({"kind":"app.added"})"},
        {"data a string that is not JSON stays a string", R"({"event":"x","data":"hello there"})", "x",
         R"("hello there")"},
        {"data a string holding a JSON number", R"({"event":"x","data":"42"})", "x", "42"},
        {"no data is null", R"({"event":"pusher:ping"})", "pusher:ping", "null"},
        {"an empty data string stays a string", R"({"event":"x","data":""})", "x", R"("")"},
        {"a number as event", R"({"event":7,"data":{}})", nullptr, nullptr},
        {"no event", R"({"data":{}})", nullptr, nullptr},
        {"not an object", R"(["pusher:ping"])", nullptr, nullptr},
        {"not JSON", "pusher:ping", nullptr, nullptr},
        {"cut short", R"({"event":"pusher:ping","da)", nullptr, nullptr},
        {"empty", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = Relay::frame(QString::fromUtf8(c.text));
        // Rows without an event have a null data pointer too, so the loop has to move on before
        // json(c.data) would read it.
        if (!c.event) {
            EXPECT_FALSE(frame.has_value());
            continue;
        }
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->first.toStdString(), c.event);
        EXPECT_EQ(frame->second, json(c.data));
    }
}

// Members come out sorted and without spaces, auth before channel and data before event. A change
// in the encoder's order or escaping fails here even if the JSON still means the same.
TEST(RelayFramesTest, SubscribeAndPongAreTheProtocolsExactTexts)
{
    EXPECT_EQ(Relay::subscribe(QStringLiteral("private-device.dev_abc234"), QStringLiteral("key:sig")).toStdString(),
              R"({"data":{"auth":"key:sig","channel":"private-device.dev_abc234"},"event":"pusher:subscribe"})");
    // Slashes, quotes and non-ASCII text: slashes stay bare, the rest is escaped only as JSON asks.
    EXPECT_EQ(Relay::subscribe(QStringLiteral("private-a/b"), QStringLiteral("k/1:\"é\"")).toStdString(),
              R"({"data":{"auth":"k/1:\"é\"","channel":"private-a/b"},"event":"pusher:subscribe"})");
    EXPECT_EQ(std::string(Relay::pong), R"({"event":"pusher:pong","data":{}})");
    // The pieces add up as 9 for {"event": with its colon, 13 for "pusher:pong", 1 for the comma,
    // 7 for "data": and 3 for {}}, without the terminating zero.
    EXPECT_EQ(std::strlen(Relay::pong), 33u);
    // What we send reads back as the frame it means.
    const auto back = Relay::frame(Relay::subscribe(QStringLiteral("c"), QStringLiteral("a")));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first, QStringLiteral("pusher:subscribe"));
    // subscribe() sends data as an object, not as JSON inside a string, so this takes the reader's
    // other path from the connection_established row.
    EXPECT_EQ(back->second, json(R"({"auth":"a","channel":"c"})"));
}

} // namespace
} // namespace merrowby
