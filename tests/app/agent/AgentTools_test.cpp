#include "app/agent/AgentTools_p.h"

#include "app/agent/MCPTools.h"
#include "core/messaging/Inbox.h"
#include "core/store/IconImage.h"
#include "core/store/MCPConfig.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using namespace LibraryOps;

class AgentToolsRead : public Fixture {
protected:
    Library& openCurrent()
    {
        Library& lib = open();
        lib.reload();
        program.library = &lib;
        return lib;
    }

    static JSONValue only(const MCPTools::ToolAnswer& answer)
    {
        EXPECT_TRUE(answer.isError);
        const JSONArray* errors = answer.result["errors"].arrayValue();
        EXPECT_TRUE(errors && errors->size() == 1);
        return errors && !errors->empty() ? errors->front() : JSONValue();
    }

    Program program;
};

// An app with a push inbox and a state key that holds clipboard contents.
QByteArray hookApp(const QString& id)
{
    return document(id, QStringLiteral(R"("permissions": ["inbox:hook", "clipboard.read"],
        "state": {"events": {"type": "list"}, "count": {"type": "number", "default": 0}},
        "sources": {"events": {"inbox": "hook", "mode": "push"}, "clip": {"clipboard": {}}},
        "views": {"menubar": {"label": "hi", "icon": "bolt"}, "floating": {"card": "main"}},
        "style": {"accent": "#2f6fed"}, "description": "Hooks in")"));
}

TEST_F(AgentToolsRead, ListAppsSummarisesEachInstalledAppAndFiltersByKind)
{
    put(QStringLiteral("hooks"), hookApp(QStringLiteral("hooks")));
    // A document member of an unexpected type is never an error of these tools.
    put(QStringLiteral("draft"), R"({"schema": "merrowby/v0", "app": "draft", "name": 7, "views": [1],
        "cards": [{"id": "main", "layout": {"text": "x"}}]})",
        false, true);
    // A second version of "hooks".
    store.install(QStringLiteral("hooks"), hookApp(QStringLiteral("hooks")), {}, false);
    openCurrent();

    const MCPTools::ToolAnswer all = AgentTools::listApps(program, JSONValue(JSONObject()));
    EXPECT_FALSE(all.isError);
    const JSONArray apps = *all.result["apps"].arrayValue();
    ASSERT_EQ(apps.size(), 2u);
    const JSONValue hooks = apps[0]["app_id"] == JSONValue("hooks") ? apps[0] : apps[1];
    const JSONValue draft = apps[0]["app_id"] == JSONValue("draft") ? apps[0] : apps[1];

    EXPECT_EQ(hooks["name"], JSONValue("App hooks"));
    EXPECT_EQ(hooks["kind"], JSONValue("kept"));
    EXPECT_EQ(hooks["version"], JSONValue(2));
    EXPECT_EQ(hooks["status"], JSONValue("running"));
    EXPECT_EQ(hooks["views"], json(R"(["floating", "menubar"])"));
    EXPECT_EQ(hooks["icon"], json(R"({"kind": "symbol", "symbol": "bolt"})"));
    EXPECT_EQ(hooks["accent"], JSONValue("#2f6fed"));
    EXPECT_EQ(hooks["description"], JSONValue("Hooks in"));
    EXPECT_EQ(hooks["preview"], JSONValue());
    EXPECT_EQ(hooks["inboxes"].arrayValue()->size(), 1u);
    EXPECT_TRUE(hooks["accepts"].isObject() || hooks["accepts"].isArray() || hooks["accepts"].isNull());

    // A name that is not a text falls back to the id; no views, no icon: the defaults.
    EXPECT_EQ(draft["name"], JSONValue("draft"));
    EXPECT_EQ(draft["kind"], JSONValue("scratch"));
    EXPECT_EQ(draft["version"], JSONValue(1));
    EXPECT_EQ(draft["views"], json("[]"));
    EXPECT_EQ(draft["icon"], json(R"({"kind": "symbol", "symbol": "square.stack"})"));
    EXPECT_EQ(draft["accent"], JSONValue());
    EXPECT_EQ(draft["inboxes"], json("[]"));

    struct Case {
        const char* arguments;
        QStringList ids;
    };
    const Case cases[] = {
        {R"({"kind": "scratch"})", {"draft"}},
        {R"({"kind": "kept"})", {"hooks"}},
        {R"({"kind": "all"})", {}},
        {R"({"kind": 3})", {"hooks", "draft"}},
    };
    for (const Case& c : cases) {
        QStringList got;
        const JSONValue listed = AgentTools::listApps(program, json(c.arguments)).result["apps"];
        for (const JSONValue& app : *listed.arrayValue())
            got.append(*app["app_id"].stringValue());
        got.sort();
        QStringList want = c.ids;
        want.sort();
        EXPECT_EQ(got, want) << c.arguments;
    }
}

TEST_F(AgentToolsRead, WithoutALibraryNothingIsListedAndEveryIdIsUnknown)
{
    EXPECT_EQ(AgentTools::listApps(program, JSONValue(JSONObject())).result, json(R"({"apps": []})"));
    const JSONValue issue = only(AgentTools::getApp(program, json(R"({"app_id": "hooks"})")));
    EXPECT_EQ(issue, json(R"({"path": "app_id", "code": "unknown_app", "message": "No installed app 'hooks'.",
                              "allowed": []})"));
}

TEST_F(AgentToolsRead, LookupRefusalsListTheInstalledIds)
{
    put(QStringLiteral("hooks"), hookApp(QStringLiteral("hooks")));
    openCurrent();

    EXPECT_EQ(only(AgentTools::getState(program, json(R"({"app_id": 5})"))),
              json(R"({"path": "app_id", "code": "missing_key", "message": "Pass 'app_id'", "allowed": ["hooks"]})"));
    EXPECT_EQ(only(AgentTools::getApp(program, json(R"({"app_id": "nope"})")))["code"], JSONValue("unknown_app"));

    // While its approval sheet is open the app is on its way; once installed the call succeeds.
    program.approvals.insert(QStringLiteral("later"), nullptr);
    const JSONValue pending = only(AgentTools::getApp(program, json(R"({"app_id": "later"})")));
    EXPECT_EQ(pending["code"], JSONValue("pending_approval"));
    EXPECT_EQ(pending["message"], JSONValue("'later' isn't installed yet: its approval sheet is still open. Call "
                                            "create_app again with the same app to wait for the user's answer."));
    put(QStringLiteral("later"), document(QStringLiteral("later")));
    library->reloadApp(QStringLiteral("later"));
    EXPECT_FALSE(AgentTools::getApp(program, json(R"({"app_id": "later"})")).isError);
}

TEST_F(AgentToolsRead, GetAppDescribesTheAppWithoutSettingValues)
{
    const QByteArray bytes = document(QStringLiteral("keyed"), R"("permissions": ["net:example.org"],
        "settings": {"token": {"type": "text", "required": true}, "city": {"type": "text", "required": true},
                     "units": {"type": "text"}})");
    put(QStringLiteral("keyed"), bytes);
    store.saveSettings(QStringLiteral("keyed"), JSONObject{{"city", "Oslo-secret-value"}});
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + "icon bytes";
    store.saveIcon(QStringLiteral("keyed"), png);
    store.savePreview(QStringLiteral("keyed"), png + "preview");
    openCurrent();

    const MCPTools::ToolAnswer answer = AgentTools::getApp(program, json(R"({"app_id": "keyed"})"));
    ASSERT_FALSE(answer.isError) << answer.result.encoded(true).constData();
    const JSONValue& got = answer.result;
    EXPECT_EQ(got["app"], json(QString::fromUtf8(bytes)));
    EXPECT_EQ(got["status"], JSONValue("needs_setup"));
    EXPECT_EQ(got["version"], JSONValue(1));
    EXPECT_EQ(got["permissions"], json(R"(["net:example.org"])"));
    EXPECT_EQ(got["settings_missing"], json(R"(["token"])"));
    EXPECT_EQ(got["connections_missing"], json("[]"));
    EXPECT_EQ(got["sign_ins_missing"], json("[]"));
    EXPECT_EQ(got["icon"], JSONValue({{"kind", "image"}, {"symbol", "square.stack"}, {"hash", IconImage::hash(png)}}));
    EXPECT_EQ(got["preview"], JSONValue({{"hash", IconImage::hash(png + "preview")}}));
    EXPECT_EQ(got["summary"], JSONValue("Mac + iPhone"));
    EXPECT_TRUE(got["platforms"].isArray());
    EXPECT_FALSE(answer.result.encoded().contains("Oslo-secret-value"));
}

TEST_F(AgentToolsRead, StatusWordsTakeTheFirstThatApplies)
{
    put(QStringLiteral("fine"), document(QStringLiteral("fine")));
    put(QStringLiteral("broken"), document(QStringLiteral("broken"), R"("bogus": 1)"));
    put(QStringLiteral("setup"), document(QStringLiteral("setup"), R"("settings": {"k": {"type": "text",
        "required": true}})"));
    Library& lib = openCurrent();
    lib.turn(*lib.app(QStringLiteral("broken")), false);
    lib.turn(*lib.app(QStringLiteral("setup")), false);

    EXPECT_EQ(AgentTools::status(program, *lib.app(QStringLiteral("fine"))), QStringLiteral("running"));
    EXPECT_EQ(AgentTools::status(program, *lib.app(QStringLiteral("broken"))), QStringLiteral("invalid")); // and off
    EXPECT_EQ(AgentTools::status(program, *lib.app(QStringLiteral("setup"))), QStringLiteral("off")); // and needs setup
    lib.turn(*lib.app(QStringLiteral("setup")), true);
    EXPECT_EQ(AgentTools::status(program, *lib.app(QStringLiteral("setup"))), QStringLiteral("needs_setup"));
}

TEST_F(AgentToolsRead, GetStateHidesClipboardContentsAndReadsOnePath)
{
    put(QStringLiteral("hooks"), hookApp(QStringLiteral("hooks")));
    store.saveState(
        QStringLiteral("hooks"),
        JSONObject{{"count", 3}, {"clip", json(R"({"text": "copied password"})")}, {"events", json(R"([{"n": 1}])")}});
    openCurrent();

    const JSONValue whole = AgentTools::getState(program, json(R"({"app_id": "hooks", "path": ""})")).result["value"];
    EXPECT_EQ(whole["count"], JSONValue(3));
    EXPECT_EQ(whole["events"], json(R"([{"n": 1}])"));
    EXPECT_FALSE(whole.encoded().contains("copied password"));
    EXPECT_EQ(AgentTools::getState(program, json(R"({"app_id": "hooks"})")).result["value"], whole);

    EXPECT_EQ(AgentTools::getState(program, json(R"({"app_id": "hooks", "path": "count"})")).result,
              json(R"({"value": 3})"));
    EXPECT_FALSE(AgentTools::getState(program, json(R"({"app_id": "hooks", "path": "clip.text"})"))
                     .result.encoded()
                     .contains("copied password"));
}

TEST_F(AgentToolsRead, ALookupMarksAScratchAppUsedNow)
{
    put(QStringLiteral("draft"), document(QStringLiteral("draft")), false, true);
    store.touch(QStringLiteral("draft"), QDateTime::fromSecsSinceEpoch(1000));
    openCurrent();
    ASSERT_EQ(store.lastUsed(QStringLiteral("draft")), 1000.0);

    const double before = double(QDateTime::currentSecsSinceEpoch());
    EXPECT_FALSE(AgentTools::getState(program, json(R"({"app_id": "draft"})")).isError);
    EXPECT_GE(store.lastUsed(QStringLiteral("draft")).value_or(0), before);
}

TEST_F(AgentToolsRead, InboxEntriesWireHooksAndNameALivePort)
{
    put(QStringLiteral("hooks"), hookApp(QStringLiteral("hooks")));
    Library& lib = openCurrent();
    const int endpoint = store.config().port;

    JSONArray entries = AgentTools::inboxEntries(program, *lib.app(QStringLiteral("hooks")));
    ASSERT_EQ(entries.size(), 1u);
    const JSONValue entry = entries.front();
    EXPECT_EQ(entry["name"], JSONValue("hook"));
    EXPECT_EQ(entry["state_key"], JSONValue("events"));
    EXPECT_EQ(entry["url"], JSONValue(QStringLiteral("http://127.0.0.1:%1/inbox/hooks/hook").arg(endpoint)));
    const QString command = *entry["hook_command"].stringValue();
    EXPECT_TRUE(command.contains(QStringLiteral("merrowby-hook")));
    EXPECT_EQ(entry["hooks_snippet"], Inbox::claudeCodeConfig(command, {"Notification", "Stop"}));
    EXPECT_EQ(entry.member("port_url"), nullptr);

    program.inboxPort = [](const QString& app, const QString& inbox) -> std::optional<int> {
        if (app == QLatin1String("hooks") && inbox == QLatin1String("hook"))
            return 48123;
        return std::nullopt;
    };
    EXPECT_EQ(AgentTools::inboxEntries(program, *lib.app(QStringLiteral("hooks"))).front()["port_url"],
              JSONValue("http://127.0.0.1:48123/"));

    // Without a library the entries name the default endpoint port.
    program.library = nullptr;
    EXPECT_EQ(AgentTools::inboxEntries(program, *lib.app(QStringLiteral("hooks"))).front()["url"],
              JSONValue(QStringLiteral("http://127.0.0.1:%1/inbox/hooks/hook").arg(MCPConfig::defaultPort)));
}

} // namespace
} // namespace merrowby
