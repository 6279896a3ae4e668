#include "core/grants/GrantRecord.h"
#include "core/messaging/AppMessages.h"
#include "core/messaging/DeviceSyncRules.h"
#include "core/store/SyncedState.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestJson::json;

TEST(DeviceSyncRules, WhoOffersTheSwitch)
{
    const DeviceSyncRules rules;
    const struct {
        const char* why;
        const char* document;
        bool offers;
    } cases[] = {
        {"an inbox source", R"({"sources": {"news": {"inbox": "news"}}})", true},
        {"never", R"({"sync": "never", "sources": {"news": {"inbox": "news"}}})", false},
        {"one synced key", R"({"state": {"count": {"default": 0, "sync": true}}})", true},
        {"a message that leaves the device",
         R"({"actions": {"go": {"steps": [{"send": {"x": 1}, "app": "other", "to": "devices"}]}}})", true},
        {"nothing that crosses devices", R"({"state": {"count": {"default": 0}}, "sources": {"a": {"every": 60}}})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(rules.offers(json(c.document)), c.offers);
    }
}

TEST(DeviceSyncRules, RegisteredInboxesAndOwnSends)
{
    const JSONValue document = json(R"({
        "state": {"count": {"default": 0, "sync": true}},
        "sources": {"b": {"inbox": "later"}, "a": {"inbox": "first"}},
        "actions": {
            "go": {"steps": [{"send": {"b": 1}}, {"send": {"a": 2}},
                             {"if": "$x", "then": [{"send": {"a": 3}}]}]},
            "other": {"steps": [{"send": {"z": 1}, "app": "other", "then": [{"send": {"c": 1}}]}]}
        }})");
    EXPECT_EQ(DeviceSyncRules::registered(document),
              (QStringList{"first", "later", SyncedState::inbox(QStringLiteral("count"))}));
    EXPECT_EQ(DeviceSyncRules().sendsTo(document), (QStringList{"a", "b", "c"}));

    DeviceSyncRules::install();
    EXPECT_TRUE(DeviceSync::current()->offers(json(R"({"state": {"n": {"default": 0, "sync": true}}})")));
    DeviceSync::install(nullptr);
    EXPECT_FALSE(DeviceSync::current()->offers(json(R"({"sync": "never"})")));
}

TEST(DeviceSyncRules, Explanations)
{
    const QString tail = "Nothing else leaves this Mac: never its Connections, settings, scripts, permissions, files "
                         "or activity log.\n\nMessages pass through the Merrowby site unencrypted until you turn on "
                         "end-to-end encryption in Settings.\n\nEach device turns this on for itself. You can turn it "
                         "off any time with its sync button (the lightning bolt) or in the ⋯ menu.";
    EXPECT_EQ(DeviceSyncRules::message("Notes", {}, {}, "Mac", false, {}), tail);
    const QString full = DeviceSyncRules::message("Notes", {"news"}, {"a", "b"}, "computer", true, {"count", "items"});
    EXPECT_TRUE(full.startsWith("Keeps ‘count’, ‘items’ the same on its copies on your other devices that have sync "
                                "on: a change on one reaches the others, and the newest change wins.\n\nSends what it "
                                "puts in ‘a’, ‘b’ to its copies on your other devices that have sync on.\n\nReceives "
                                "into ‘news’ from them.\n\nNothing else leaves this computer:"));
    EXPECT_TRUE(
        full.contains("Messages are end-to-end encrypted: the Merrowby site passes them on but can't read them."));
    EXPECT_FALSE(full.contains("Notes"));
    EXPECT_EQ(DeviceSyncRules::offMessage("Notes", "Mac"),
              "Notes on this Mac stops sending to your other devices and stops receiving from them. Values they send "
              "while it's off don't arrive later. Its own data stays here.");
}

TEST(DeviceSyncRules, RefusalsInOrder)
{
    const JSONValue document = json(R"({"app": "notes",
        "permissions": ["inbox:news", "inbox:secret"],
        "sources": {"news": {"inbox": "news", "from_apps": ["friend", "pest"]}, "secret": {"inbox": "secret"}}})");
    GrantSubject grants("notes", {"inbox:news", "inbox:secret"}, {"inbox:news"}, std::nullopt, std::nullopt);
    grants.sync = true;
    GrantSubject syncOff = grants;
    syncOff.sync = false;
    const std::optional<GrantSubject> none;
    const QStringList blocked{"pest"};
    const struct {
        const char* why;
        std::optional<JSONValue> document;
        std::optional<GrantSubject> grants;
        bool canRun;
        QString inbox;
        qint64 size;
        bool fromDevice;
        std::optional<QString> fromApp;
        std::optional<Refusal> refusal;
    } cases[] = {
        {"accepted", document, grants, true, "news", 65536, true, std::nullopt, std::nullopt},
        {"too large", document, grants, true, "news", 65537, true, std::nullopt,
         Refusal{413, "Events are at most 64 KB"}},
        {"not installed", std::nullopt, grants, true, "news", 1, true, std::nullopt,
         Refusal{404, "No inbox 'news' in an installed app 'Notes'"}},
        {"installed but not approved", document, none, true, "news", 1, true, std::nullopt,
         Refusal{404, "No inbox 'news' in an installed app 'Notes'"}},
        {"no such inbox", document, grants, true, "other", 1, true, std::nullopt,
         Refusal{404, "No inbox 'other' in an installed app 'Notes'"}},
        {"sync off, from another device", document, syncOff, true, "news", 1, true, std::nullopt,
         Refusal{403, "Sync to My Devices is off for 'Notes' on this device"}},
        {"sync off, from this device", document, syncOff, true, "news", 1, false, std::nullopt, std::nullopt},
        {"not running", document, grants, false, "news", 1, true, std::nullopt,
         Refusal{409, "'Notes' isn't running (turned off or not set up)"}},
        {"a friend app", document, grants, true, "news", 1, false, QString("friend"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(DeviceSyncRules::refusal("Notes", c.document, c.grants, c.canRun, c.inbox, c.size, c.fromDevice,
                                           c.fromApp, blocked),
                  c.refusal);
    }
    // Not granted: the grants check's own sentence.
    const std::optional<Refusal> ungranted =
        DeviceSyncRules::refusal("Notes", document, grants, true, "secret", 1, false, std::nullopt, blocked);
    ASSERT_TRUE(ungranted);
    EXPECT_EQ(ungranted->status, 403);
    EXPECT_FALSE(ungranted->reason.isEmpty());
    // A blocked app is refused by the app-message rule before the sync and running tests.
    const std::optional<Refusal> pest =
        DeviceSyncRules::refusal("Notes", document, syncOff, false, "news", 99999, true, QString("pest"), blocked);
    ASSERT_TRUE(pest);
    EXPECT_EQ(pest, AppMessages::refusal(document, "news", "pest", blocked));
}

} // namespace
} // namespace merrowby
