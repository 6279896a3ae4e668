// Who started a run: each kind's text as the activity log has always had it, read back to the
// same origin, and texts that name none refused.

#include "core/grants/Origin.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(Origin, EveryKindWritesItsTextAndReadsBackToItself)
{
    const struct {
        Origin origin;
        Origin::Kind kind;
        const char* text;
        const char* name;
    } cases[] = {
        {Origin::user(), Origin::Kind::User, "user", ""},
        {Origin::setup(), Origin::Kind::Setup, "setup", ""},
        {Origin::resume(), Origin::Kind::Resume, "resume", ""},
        {Origin::image(), Origin::Kind::Image, "image", ""},
        {Origin::device(), Origin::Kind::Device, "device", ""},
        {Origin::relay(), Origin::Kind::Relay, "relay", ""},
        {Origin::intent(), Origin::Kind::Intent, "intent", ""},
        {Origin::agent("claude-code"), Origin::Kind::Agent, "mcp:claude-code", "claude-code"},
        {Origin::source("feed"), Origin::Kind::Source, "source:feed", "feed"},
        {Origin::timer(), Origin::Kind::Source, "source:timer", "timer"},
        {Origin::alarm(), Origin::Kind::Source, "source:alarm", "alarm"},
        {Origin::inbox("events"), Origin::Kind::Inbox, "inbox:events", "events"},
        {Origin::listen(8080), Origin::Kind::Listen, "listen:8080", "8080"},
        {Origin::listen(65535), Origin::Kind::Listen, "listen:65535", "65535"},
        {Origin::app("jotter"), Origin::Kind::App, "app:jotter", "jotter"},
        // Names are the document's or the client's own: anything after the prefix belongs to them.
        {Origin::source("a:b c"), Origin::Kind::Source, "source:a:b c", "a:b c"},
        {Origin::agent(""), Origin::Kind::Agent, "mcp:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.origin.kind(), c.kind);
        EXPECT_EQ(c.origin.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.origin.name(), QString::fromUtf8(c.name));
        const std::optional<Origin> read = Origin::parse(c.origin.text());
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.origin);
        EXPECT_EQ(read->kind(), c.kind);
        EXPECT_EQ(read->name(), QString::fromUtf8(c.name));
    }
    EXPECT_NE(Origin::source("feed"), Origin::inbox("feed"));
    EXPECT_EQ(Origin::textOf(std::nullopt), std::nullopt);
    EXPECT_EQ(Origin::textOf(Origin::app("x")), QStringLiteral("app:x"));
}

TEST(Origin, TextsThatNameNoOriginAreRefused)
{
    for (const char* text : {"",           "User",      "USER",         " user",         "user ",      "users",
                             "Relay",      "devices",   "sources:x",    "source",        "Source:x",   "mcp",
                             "app",        "inbox",     "listen:",      "listen:port",   "listen:0",   "listen:080",
                             "listen:+80", "listen:-1", "listen:65536", "listen:123456", "listen:80 ", "migration",
                             "launch",     "button"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Origin::parse(QString::fromUtf8(text)));
    }
}

} // namespace
} // namespace merrowby
