// The Permissions pane: which apps are listed, each entry's sentence over its exact text, the
// missing row's count, what "Revoke" and "Allow Again…" hand on, and that an app's own texts
// can't become markup.

#include "core/grants/Grants.h"
#include "core/shell/PermissionsSettings.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

const char* feed = R"({"app": "feed", "name": "Feed",
    "permissions": ["net:api.example.com", "notify", "net:cdn.example.com"],
    "sources": {"a": {"fetch": "https://api.example.com/a", "auth": "work"},
                "b": {"fetch": "https://api.example.com/b", "auth": "home"}}})";

AppFace face(const QString& id, const char* document, std::optional<GrantRecord> grants, bool installed = true)
{
    AppFace f;
    f.id = id;
    f.document = *JSONValue::parse(QByteArray(document));
    f.grants = std::move(grants);
    f.hasStore = installed;
    return f;
}

GrantRecord record(QStringList granted, QStringList connections = {})
{
    return GrantRecord(std::move(granted), 1.0, QStringLiteral("user"), {}, std::move(connections));
}

TEST(PermissionsSettingsTest, OnlyInstalledApprovedAppsAreListed)
{
    const std::vector<AppFace> listed = PermissionsSettings::listed(
        {face("feed", feed, record({"notify"})), face("new", R"({})", std::nullopt),
         face("preview", R"({})", record({}), false), face("bare", R"({"name": 3})", record({}))});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "feed");
    EXPECT_EQ(listed[1].id, "bare");

    view::Inspector none(PermissionsSettings{}.body());
    EXPECT_EQ(view::texts(*none.find("perms.empty")), QStringList{"No approved apps yet."});
}

TEST(PermissionsSettingsTest, EntriesShowTheirWordsOverTheirTextAndTheMissingCount)
{
    QStringList calls;
    PermissionsSettings pane;
    pane.apps = {face("feed", feed, record({"net:api.example.com", "notify"}, {"work"})),
                 face("bare", R"({"name": 3})", record({}))};
    pane.handlers.revoke = [&](const QString& id, const QString& text) { calls << "revoke " + id + " " + text; };
    pane.handlers.allowAgain = [&](const QString& id) { calls << "allow " + id; };
    view::Inspector ins(pane.body());

    const view::Element* net = ins.find("granted:feed/net:api.example.com");
    ASSERT_TRUE(net);
    EXPECT_EQ(view::texts(*net),
              (QStringList{Grants::plainWords("net:api.example.com", "macos"), "net:api.example.com", "Revoke"}));
    const view::Element* work = ins.find("granted:feed/connection:work");
    ASSERT_TRUE(work);
    EXPECT_EQ(view::texts(*work).value(0), "Use your connection work (its secret stays in the keyring)");
    EXPECT_EQ(view::texts(*work).value(1), "connection:work");
    // One permission and one connection not allowed.
    EXPECT_EQ(view::texts(*ins.find("missing:feed")).value(0), "2 not allowed: parts of this app won't run");
    EXPECT_EQ(view::symbols(*ins.find("missing:feed")), QStringList{"exclamationmark.triangle"});
    EXPECT_FALSE(ins.find("nothing:feed"));

    // Approved with nothing: the plain line, no missing row; its header is its id.
    EXPECT_EQ(view::texts(*ins.find("perms:bare")), (QStringList{"bare", "Nothing beyond showing its widget."}));
    EXPECT_FALSE(ins.find("missing:bare"));

    ASSERT_TRUE(ins.press("Revoke"));
    for (const view::ButtonInfo& button : view::buttons(*ins.find("granted:feed/connection:work")))
        button.element->as<view::Button>()->action();
    ASSERT_TRUE(ins.press("Allow Again…"));
    EXPECT_EQ(calls, (QStringList{"revoke feed net:api.example.com", "revoke feed connection:work", "allow feed"}));
}

TEST(PermissionsSettingsTest, MissingCountsPermissionsAndConnectionsAndTextsStayPlain)
{
    // Nothing granted of what it declares: three permissions and two connections.
    EXPECT_EQ(PermissionsSettings::missingCount(face("feed", feed, record({}))), 5);
    EXPECT_EQ(PermissionsSettings::missingCount(face("feed", feed, record({"net:cdn.example.com", "notify"}))), 3);

    // A text the permission model doesn't know, written to look like a link, is shown as written.
    PermissionsSettings pane;
    pane.apps = {face("odd", R"({})", record({"[click](https://evil.example) **now**"}))};
    view::Inspector ins(pane.body());
    const view::Element* row = ins.find("granted:odd/[click](https://evil.example) **now**");
    ASSERT_TRUE(row);
    EXPECT_EQ(view::texts(*row).value(0), "[click](https://evil.example) **now**");
    EXPECT_EQ(view::texts(*row).value(1), "[click](https://evil.example) **now**");
}

} // namespace
} // namespace merrowby
