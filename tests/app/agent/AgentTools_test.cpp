/*
 * Calls the agent's tools directly, from listing and reading apps to setting state, running
 * actions, archiving and exporting, and checks the JSON they answer. A test first puts app
 * documents in a store, then opens a library on it and hands that library to the program the tools
 * work on. The fixtures build on one another: reading, then writing with sources that fail on
 * purpose, then archiving and exporting. Questions to the user go to scripted answers, so one test
 * can follow a decline, a timeout or an agreement. Where a call changes something, the answer
 * alone isn't trusted: the live state, the saved files or the event log are looked at as well.
 */
#include "app/agent/AgentTools_p.h"
#include "app/agent/MCPTools.h"
#include "app/library/LibraryArchive.h"
#include "app/mcp/ClientName.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/QuestionPanel.h"
#include "core/async/ActionErrors.h"
#include "core/catalogue/Catalogue.h"
#include "core/messaging/Inbox.h"
#include "core/store/Bundles.h"
#include "core/store/IconImage.h"
#include "core/store/MCPConfig.h"
#include "core/system/ClipboardPrivacy.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using namespace LibraryOps;

// Until openCurrent() runs, the program has no library, and the tools must cope with that. One
// test relies on it by never opening one.
class AgentToolsRead : public Fixture {
protected:
    AgentToolsRead()
    {
        // The program's own questions take the question panel's form, as the launch binds it.
        program.confirmation = [](const QString& title, const QString& message, const QString& button) {
            return QuestionPanel::confirmation(title, message, button);
        };
    }

    // Call this once the documents are in the store, because the reload is what brings them in. A
    // document put later needs its own reloadApp(), as "later" does in the lookup test.
    Library& openCurrent()
    {
        Library& lib = open();
        lib.reload();
        // The program keeps a plain pointer and doesn't own the library, so the tools see whatever
        // reloads or archiving a test does through `library`.
        program.library = &lib;
        return lib;
    }

    // For refusals that must carry exactly one error: checks the error flag and the count, then
    // returns that error for the caller to compare.
    static JSONValue only(const MCPTools::ToolAnswer& answer)
    {
        // These are EXPECT and not ASSERT because a fatal assertion can't be used in a function
        // that returns a value. The code therefore goes on after a failure.
        EXPECT_TRUE(answer.isError);
        const JSONArray* errors = answer.result["errors"].arrayValue();
        EXPECT_TRUE(errors && errors->size() == 1);
        // A null value stands in when there is no error to return, so a wrong answer fails the
        // comparisons that follow instead of reading past an empty array.
        return errors && !errors->empty() ? errors->front() : JSONValue();
    }

    // A member of the derived fixture is destroyed before those inherited from Fixture, so its
    // pointer to the library is gone before they are.
    Program program;
};

// An app with a push inbox and a state key that holds clipboard contents.
QByteArray hookApp(const QString& id)
{
    // The text is a run of members without braces, which document() sets into a whole app. No name
    // is given here, so the "App hooks" that the list test expects comes from document(). The
    // source "clip" also names a state key, and that is the key whose contents must stay hidden.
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
    // Opened only after both installs, so the library starts from the second version of "hooks".
    openCurrent();

    const MCPTools::ToolAnswer all = AgentTools::listApps(program, JSONValue(JSONObject()));
    EXPECT_FALSE(all.isError);
    const JSONArray apps = *all.result["apps"].arrayValue();
    ASSERT_EQ(apps.size(), 2u);
    // Picked out by id, since the order in which the apps are listed is no part of what this test
    // holds.
    const JSONValue hooks = apps[0]["app_id"] == JSONValue("hooks") ? apps[0] : apps[1];
    const JSONValue draft = apps[0]["app_id"] == JSONValue("draft") ? apps[0] : apps[1];

    EXPECT_EQ(hooks["name"], JSONValue("App hooks"));
    EXPECT_EQ(hooks["kind"], JSONValue("kept"));
    // Both installs have the same bytes and still count as two versions. "draft" was put once and
    // stays at 1.
    EXPECT_EQ(hooks["version"], JSONValue(2));
    EXPECT_EQ(hooks["status"], JSONValue("running"));
    // The document names menubar first, so the answer doesn't simply follow the order of the
    // document.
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
    // The symbol used when a document names no icon. An app with an image icon reports it too,
    // next to the hash of the image.
    EXPECT_EQ(draft["icon"], json(R"({"kind": "symbol", "symbol": "square.stack"})"));
    EXPECT_EQ(draft["accent"], JSONValue());
    EXPECT_EQ(draft["inboxes"], json("[]"));

    struct Case {
        const char* arguments;
        QStringList ids;
    };
    // Only a text filters, and it is matched as it stands. "all" is no special word: it equals
    // neither "kept" nor "scratch", so nothing is listed. The number 3 isn't a text, so it counts
    // as no filter and both apps come back.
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
        // Both lists are sorted before they are compared, so a row can name its ids in any order.
        got.sort();
        QStringList want = c.ids;
        want.sort();
        EXPECT_EQ(got, want) << c.arguments;
    }
}

TEST_F(AgentToolsRead, WithoutALibraryNothingIsListedAndEveryIdIsUnknown)
{
    // A missing library gives an empty list and no error, while asking for one app is refused with
    // "allowed" present but empty.
    EXPECT_EQ(AgentTools::listApps(program, JSONValue(JSONObject())).result, json(R"({"apps": []})"));
    const JSONValue issue = only(AgentTools::getApp(program, json(R"({"app_id": "hooks"})")));
    EXPECT_EQ(issue, json(R"({"path": "app_id", "code": "unknown_app", "message": "No installed app 'hooks'.",
                              "allowed": []})"));
}

TEST_F(AgentToolsRead, LookupRefusalsListTheInstalledIds)
{
    put(QStringLiteral("hooks"), hookApp(QStringLiteral("hooks")));
    openCurrent();

    // An id of the wrong type is treated as one that wasn't passed, so the code is missing_key and
    // not unknown_app. The installed ids are listed all the same, so the agent can choose one.
    EXPECT_EQ(only(AgentTools::getState(program, json(R"({"app_id": 5})"))),
              json(R"({"path": "app_id", "code": "missing_key", "message": "Pass 'app_id'", "allowed": ["hooks"]})"));
    EXPECT_EQ(only(AgentTools::getApp(program, json(R"({"app_id": "nope"})")))["code"], JSONValue("unknown_app"));

    // While its approval sheet is open the app is on its way; once installed the call succeeds.
    program.approvals.insert(QStringLiteral("later"), nullptr);
    // The entry's value is null, so having the id as a key in `approvals` is enough for this
    // refusal.
    const JSONValue pending = only(AgentTools::getApp(program, json(R"({"app_id": "later"})")));
    EXPECT_EQ(pending["code"], JSONValue("pending_approval"));
    EXPECT_EQ(pending["message"], JSONValue("'later' isn't installed yet: its approval sheet is still open. Call "
                                            "create_app again with the same app to wait for the user's answer."));
    // The entry in `approvals` is still there when the app gets installed. The call below succeeds
    // only because an installed app is found before open approvals are considered.
    put(QStringLiteral("later"), document(QStringLiteral("later")));
    library->reloadApp(QStringLiteral("later"));
    EXPECT_FALSE(AgentTools::getApp(program, json(R"({"app_id": "later"})")).isError);
}

TEST_F(AgentToolsRead, GetAppDescribesTheAppWithoutSettingValues)
{
    // Two settings are required and one isn't. Only "city" gets a value below, so "token" alone
    // must be reported missing: "units" has no value either, but it may be left out.
    const QByteArray bytes = document(QStringLiteral("keyed"), R"("permissions": ["net:example.org"],
        "settings": {"token": {"type": "text", "required": true}, "city": {"type": "text", "required": true},
                     "units": {"type": "text"}})");
    put(QStringLiteral("keyed"), bytes);
    store.saveSettings(QStringLiteral("keyed"), JSONObject{{"city", "Oslo-secret-value"}});
    // What follows the eight signature bytes isn't a real picture, yet the icon must be reported
    // as an image. The preview has different bytes, so mixing up the two hashes would show.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + "icon bytes";
    store.saveIcon(QStringLiteral("keyed"), png);
    store.savePreview(QStringLiteral("keyed"), png + "preview");
    openCurrent();

    const MCPTools::ToolAnswer answer = AgentTools::getApp(program, json(R"({"app_id": "keyed"})"));
    ASSERT_FALSE(answer.isError) << answer.result.encoded(true).constData();
    const JSONValue& got = answer.result;
    // Compared as parsed JSON, so the tool may write the document with other spacing.
    EXPECT_EQ(got["app"], json(QString::fromUtf8(bytes)));
    EXPECT_EQ(got["status"], JSONValue("needs_setup"));
    EXPECT_EQ(got["version"], JSONValue(1));
    EXPECT_EQ(got["permissions"], json(R"(["net:example.org"])"));
    EXPECT_EQ(got["settings_missing"], json(R"(["token"])"));
    EXPECT_EQ(got["connections_missing"], json("[]"));
    EXPECT_EQ(got["sign_ins_missing"], json("[]"));
    EXPECT_EQ(got["icon"], JSONValue({{"kind", "image"}, {"symbol", "square.stack"}, {"hash", IconImage::hash(png)}}));
    EXPECT_EQ(got["preview"], JSONValue({{"hash", IconImage::hash(png + "preview")}}));
    EXPECT_EQ(got["summary"], JSONValue("Desktop + iPhone"));
    EXPECT_TRUE(got["platforms"].isArray());
    // Searches the whole encoded answer and not just the settings, so the value is caught under
    // whatever key it might slip out.
    EXPECT_FALSE(answer.result.encoded().contains("Oslo-secret-value"));
}

// Two words fit each app but "fine", and the one reported shows which wins: invalid comes before
// off, and off comes before needs_setup.
TEST_F(AgentToolsRead, StatusWordsTakeTheFirstThatApplies)
{
    put(QStringLiteral("fine"), document(QStringLiteral("fine")));
    put(QStringLiteral("broken"), document(QStringLiteral("broken"), R"("bogus": 1)"));
    put(QStringLiteral("setup"), document(QStringLiteral("setup"), R"("settings": {"k": {"type": "text",
        "required": true}})"));
    Library& lib = openCurrent();
    // Turning these two off is what gives each its second word. "broken" has an unknown key as
    // well, and "setup" lacks a required setting as well.
    lib.turn(*lib.app(QStringLiteral("broken")), false);
    lib.turn(*lib.app(QStringLiteral("setup")), false);

    EXPECT_EQ(AgentTools::status(program, *lib.app(QStringLiteral("fine"))), QStringLiteral("running"));
    EXPECT_EQ(AgentTools::status(program, *lib.app(QStringLiteral("broken"))), QStringLiteral("invalid")); // and off
    EXPECT_EQ(AgentTools::status(program, *lib.app(QStringLiteral("setup"))), QStringLiteral("off")); // and needs setup
    // With "off" no longer true, the missing setting that it covered shows through.
    lib.turn(*lib.app(QStringLiteral("setup")), true);
    EXPECT_EQ(AgentTools::status(program, *lib.app(QStringLiteral("setup"))), QStringLiteral("needs_setup"));
}

TEST_F(AgentToolsRead, GetStateHidesClipboardContentsAndReadsOnePath)
{
    put(QStringLiteral("hooks"), hookApp(QStringLiteral("hooks")));
    // Saved before the library opens, so the app starts with these values and the clipboard text
    // comes from the file, not from a real clipboard.
    store.saveState(
        QStringLiteral("hooks"),
        JSONObject{{"count", 3}, {"clip", json(R"({"text": "copied password"})")}, {"events", json(R"([{"n": 1}])")}});
    openCurrent();

    // An empty path means the whole state, and so does leaving the path out, as the comparison a
    // few lines down checks.
    const JSONValue whole = AgentTools::getState(program, json(R"({"app_id": "hooks", "path": ""})")).result["value"];
    EXPECT_EQ(whole["count"], JSONValue(3));
    EXPECT_EQ(whole["events"], json(R"([{"n": 1}])"));
    EXPECT_FALSE(whole.encoded().contains("copied password"));
    EXPECT_EQ(AgentTools::getState(program, json(R"({"app_id": "hooks"})")).result["value"], whole);

    EXPECT_EQ(AgentTools::getState(program, json(R"({"app_id": "hooks", "path": "count"})")).result,
              json(R"({"value": 3})"));
    // This path goes below the hidden key. Hiding has to hold for a part of the value too, or an
    // agent could read the text by asking for it directly.
    EXPECT_FALSE(AgentTools::getState(program, json(R"({"app_id": "hooks", "path": "clip.text"})"))
                     .result.encoded()
                     .contains("copied password"));
}

TEST_F(AgentToolsRead, ALookupMarksAScratchAppUsedNow)
{
    put(QStringLiteral("draft"), document(QStringLiteral("draft")), false, true);
    // A time far in the past, so that the new one can't be mistaken for it. The ASSERT after
    // opening shows that loading the library doesn't count as a use, which leaves the lookup as
    // the cause of the change.
    store.touch(QStringLiteral("draft"), QDateTime::fromSecsSinceEpoch(1000));
    openCurrent();
    ASSERT_EQ(store.lastUsed(QStringLiteral("draft")), 1000.0);

    // Whole seconds, rounded down, so a lookup within the same second still passes the >= below.
    // If no time were recorded at all, value_or(0) would fail it.
    const double before = double(QDateTime::currentSecsSinceEpoch());
    EXPECT_FALSE(AgentTools::getState(program, json(R"({"app_id": "draft"})")).isError);
    EXPECT_GE(store.lastUsed(QStringLiteral("draft")).value_or(0), before);
}

TEST_F(AgentToolsRead, InboxEntriesWireHooksAndNameALivePort)
{
    put(QStringLiteral("hooks"), hookApp(QStringLiteral("hooks")));
    Library& lib = openCurrent();
    // The port is read from the store's configuration, not written out, so the expected address
    // follows whatever this store uses.
    const int endpoint = store.config().port;

    JSONArray entries = AgentTools::inboxEntries(program, *lib.app(QStringLiteral("hooks")));
    ASSERT_EQ(entries.size(), 1u);
    const JSONValue entry = entries.front();
    EXPECT_EQ(entry["name"], JSONValue("hook"));
    EXPECT_EQ(entry["state_key"], JSONValue("events"));
    EXPECT_EQ(entry["url"], JSONValue(QStringLiteral("http://127.0.0.1:%1/inbox/hooks/hook").arg(endpoint)));
    const QString command = *entry["hook_command"].stringValue();
    EXPECT_TRUE(command.contains(QStringLiteral("merrowby-hook")));
    // The snippet must wrap the very command given in "hook_command", so an agent can use either
    // one and reach the same inbox.
    EXPECT_EQ(entry["hooks_snippet"], Inbox::claudeCodeConfig(command, {"Notification", "Stop"}));
    // member() returns a pointer, so this checks that the key is absent, not that it holds null.
    // No inboxPort has been set yet.
    EXPECT_EQ(entry.member("port_url"), nullptr);

    // Answers for one pair only. The app is "hooks" and the inbox "hook", so a call with the two
    // swapped would get no port and the check below would fail.
    program.inboxPort = [](const QString& app, const QString& inbox) -> std::optional<int> {
        if (app == QLatin1String("hooks") && inbox == QLatin1String("hook"))
            return 48123;
        return std::nullopt;
    };
    // The live port serves a single inbox, so its address is the bare root, while "url" has to
    // name the app and the inbox in its path.
    EXPECT_EQ(AgentTools::inboxEntries(program, *lib.app(QStringLiteral("hooks"))).front()["port_url"],
              JSONValue("http://127.0.0.1:48123/"));

    // Without a library the entries name the default endpoint port.
    program.library = nullptr;
    // `lib` is still there and still owns the app. Only the program's pointer was cleared, so
    // passing the app is fine.
    EXPECT_EQ(AgentTools::inboxEntries(program, *lib.app(QStringLiteral("hooks"))).front()["url"],
              JSONValue(QStringLiteral("http://127.0.0.1:%1/inbox/hooks/hook").arg(MCPConfig::defaultPort)));
}

// ---- set_state and run_action ----------------------------------------------------------

// A counter whose "boom" refreshes a source that always fails, and whose "wipe" asks first.
QByteArray counterApp(const QString& id, const QString& extra = {})
{
    // The four declared state keys and the two sources together make the six keys that set_state
    // names as allowed. "add" declares a range so that a bad argument can be refused, while "got"
    // declares nothing and reads only `event`. Other tests replace the "confirm" text and the
    // "fetch" member by their exact spelling. QByteArray::replace does nothing when it finds no
    // match, so change those tests along with this text.
    return document(id, QStringLiteral(R"j("permissions": ["net:example.com", "inbox:events"],
        "state": {"count": {"type": "number", "default": 0}, "site": {"type": "object"}, "tags": {"type": "list"},
                  "note": {"type": "text", "default": ""}},
        "sources": {"broken": {"fetch": "https://example.com/x"}, "events": {"inbox": "events", "on_receive": "got"}},
        "actions": {
            "add": {"args": {"by": "int:1-10"}, "steps": [{"increment": {"count": "$args.by"}}]},
            "got": {"steps": [{"set": {"note": "got {$args.event}"}}]},
            "boom": {"steps": [{"refresh": "broken"}]},
            "wipe": {"args": {"what": "text"}, "confirm": "Wipe {$args.what} from {$note}?",
                     "steps": [{"set": {"note": "wiped"}}]}})j")
                            + (extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
}

// Sources whose runs always fail, so an action that refreshes one fails with its sentence.
class FailingSources : public CountingSources {
public:
    // There is no co_await or co_return here, so this is a plain function that throws as soon as
    // it is called. The sentence must reach the agent as the action's error, word for word.
    QCoro::Task<void> runNow(QString) override { throw ActionFailure(QStringLiteral("The feed is down")); }
};

// One name is seen in two forms: the event log has "mcp:claude-code", while the panel shows the
// user "Claude Code".
std::shared_ptr<ClientName> claudeCode()
{
    auto client = std::make_shared<ClientName>();
    client->setInfo(JSONObject{{"name", "claude-code"}, {"version", "2.0"}});
    return client;
}

// The show_ui panel, answering each question with the next of the answers given.
struct PanelAnswers {
    // The lambda below holds `this`, so the object must stay in place for as long as the program
    // may ask something. Give it one answer for each question expected, in order.
    PanelAnswers(Program& program, std::vector<JSONValue> answers) : answers(std::move(answers))
    {
        program.askQuestion = [this](JSONValue request, QString askedBy) -> QCoro::Task<JSONValue> {
            // Recorded before answering, so the count picks the answer: the first question makes
            // the size 1 and takes answers[0].
            asked.emplace_back(std::move(request), std::move(askedBy));
            // `this->` is needed because the constructor's parameter has the same name and isn't
            // captured. at() throws when there are more questions than answers, so an unexpected
            // question can't go by unnoticed.
            co_return this->answers.at(asked.size() - 1);
        };
    }
    std::vector<JSONValue> answers;
    std::vector<std::pair<JSONValue, QString>> asked;
};

class AgentToolsWrite : public AgentToolsRead {
protected:
    AgentToolsWrite()
    {
        // Set in the constructor, before a test body can open the library, so the apps it loads
        // get these sources from the start.
        runtime.makeSources = [](RunningApp&) { return std::make_unique<FailingSources>(); };
    }

    // Without bytes the app is the counter under the given id. The reference is to an app the
    // library holds. A test that reloads or archives looks the app up again instead of keeping it.
    RunningApp& installed(const QString& id = QStringLiteral("counter"), const QByteArray& bytes = {})
    {
        put(id, bytes.isEmpty() ? counterApp(id) : bytes);
        Library& lib = openCurrent();
        return *lib.app(id);
    }

    MCPTools::ToolAnswer run(const char* arguments)
    {
        // The parsed arguments and the client are temporaries. They last until the wait is over
        // because the call and the wait are one expression. Starting the task on one line and
        // waiting on another would lose that.
        return TestLoop::wait(AgentTools::runAction(program, json(arguments), claudeCode(), CancelToken()), 10000);
    }

    // The state file as saved: written at the next turn of the event loop, once the writer has it.
    JSONValue saved(const QString& id)
    {
        // The order matters: settle() lets the event loop hand the write over, then the flush
        // waits for the writer. Flushing first could miss a write that hasn't been queued yet.
        settle();
        StoreFiles::flushWrites();
        // An app with no state file reads as an empty object, so a missing key fails the
        // comparison and not the helper.
        return JSONValue(store.state(id).value_or(JSONObject()));
    }

    // Keeps the order of the log, which lets a test match the records to its calls by index.
    std::vector<JSONValue> events(const QString& type) const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
            if (record["type"] == JSONValue(type))
                found.push_back(record);
        return found;
    }
};

TEST_F(AgentToolsWrite, SetStateStoresSavesAndAnnounces)
{
    RunningApp& app = installed();
    int announced = 0;
    QObject::connect(&app.state(), &RunningState::changed, [&] { ++announced; });

    struct Case {
        const char* name;
        const char* arguments;
        const char* key;
        const char* value;
    };
    // The rows build on one another, so their order matters. "site" goes from nothing to ms 120,
    // then gains "up", then has ms replaced by 80 while "up" stays. The path ".site..ms." is read
    // as "site.ms".
    const Case cases[] = {
        {"a one-segment path replaces the whole value", R"({"app_id": "counter", "path": "count", "value": 7})",
         "count", "7"},
        {"a dotted path into a key without a value makes the object", R"({"app_id": "counter", "path": "site.ms",
         "value": 120})",
         "site", R"j({"ms": 120})j"},
        {"a second member keeps the first", R"({"app_id": "counter", "path": "site.up", "value": true})", "site",
         R"j({"ms": 120, "up": true})j"},
        {"empty segments are dropped", R"({"app_id": "counter", "path": ".site..ms.", "value": 80})", "site",
         R"j({"ms": 80, "up": true})j"},
        {"without a value, null", R"({"app_id": "counter", "path": "tags"})", "tags", "null"},
        {"a source key takes any value", R"({"app_id": "counter", "path": "broken", "value": [1, "x"]})", "broken",
         R"j([1, "x"])j"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Taken anew for each row, so every call must announce exactly one change, including those
        // that write inside an object.
        const int before = announced;
        const MCPTools::ToolAnswer answer = AgentTools::setState(program, json(row.arguments));
        EXPECT_FALSE(answer.isError);
        EXPECT_EQ(answer.result, json(R"({"ok": true})"));
        EXPECT_EQ(JSONValue(*app.state().values().find(row.key)), json(row.value));
        // The live value was checked just above. This reads the file, since a value that only
        // reached memory would be lost at the next start.
        EXPECT_EQ(saved("counter")[row.key], json(row.value));
        EXPECT_EQ(announced, before + 1);
    }
    // What the agent reads back is what it stored.
    EXPECT_EQ(AgentTools::getState(program, json(R"({"app_id": "counter", "path": "site.ms"})")).result,
              json(R"({"value": 80})"));
}

TEST_F(AgentToolsWrite, SetStateRefusalsChangeNothing)
{
    RunningApp& app = installed();
    // A value other than the default 0, so that a refusal which reset the state would show as well
    // as one that wrote to it.
    ASSERT_FALSE(AgentTools::setState(program, json(R"({"app_id": "counter", "path": "count", "value": 3})")).isError);
    const JSONObject before = app.state().values();
    const JSONValue file = saved("counter");

    // Each ".m" asks for one more object inside "site", as many as the greatest depth allowed.
    // With the levels above them the value goes over the limit. The error names "value" even
    // though the path is what makes it deep.
    const QString deepPath = QStringLiteral("site") + QStringLiteral(".m").repeated(JSONValue::maxDepth);
    struct Case {
        const char* name;
        JSONValue arguments;
        const char* path;
        const char* code;
    };
    const Case cases[] = {
        {"no path", json(R"({"app_id": "counter", "value": 1})"), "path", "missing_key"},
        {"a path that isn't a text", json(R"({"app_id": "counter", "path": 3, "value": 1})"), "path", "missing_key"},
        {"an undeclared key", json(R"({"app_id": "counter", "path": "nope.x", "value": 1})"), "path", "unknown_state"},
        {"the wrong type", json(R"({"app_id": "counter", "path": "count", "value": "ten"})"), "value", "wrong_type"},
        {"too deep", JSONValue({{"app_id", "counter"}, {"path", deepPath}, {"value", 1}}), "value", "too_deep"},
        {"no app_id", json(R"({"path": "count", "value": 1})"), "app_id", "missing_key"},
        {"an app that isn't installed", json(R"({"app_id": "gone", "path": "count", "value": 1})"), "app_id",
         "unknown_app"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const JSONValue issue = only(AgentTools::setState(program, row.arguments));
        EXPECT_EQ(issue["path"], JSONValue(row.path));
        EXPECT_EQ(issue["code"], JSONValue(row.code));
    }
    // The allowed keys include the sources "broken" and "events", because a source's result can be
    // written like any other state key.
    EXPECT_EQ(only(AgentTools::setState(program, json(R"({"app_id": "counter", "path": "nope", "value": 1})"))),
              json(R"({"path": "path", "code": "unknown_state", "message": "'nope' isn't a state key of this app",
                       "allowed": ["broken", "count", "events", "note", "site", "tags"]})"));
    // The message puts the declared type next to the JSON type of what was passed, hence "number"
    // against "string".
    EXPECT_EQ(only(AgentTools::setState(program, json(R"({"app_id": "counter", "path": "count", "value": "ten"})"))),
              json(R"({"path": "value", "code": "wrong_type", "message": "'count' holds number, not string"})"));
    // Compared once after all the refusals, so a single one that wrote anything, in memory or in
    // the file, fails here.
    EXPECT_EQ(app.state().values(), before);
    EXPECT_EQ(saved("counter"), file);
}

TEST_F(AgentToolsWrite, AnArchivedAppIsRefused)
{
    installed();
    // This call succeeds first, so the refusals below can only come from the archiving.
    ASSERT_FALSE(AgentTools::setState(program, json(R"({"app_id": "counter", "path": "count", "value": 3})")).isError);
    library->archiving().archive(*library->app(QStringLiteral("counter")), QStringLiteral("user"));
    const JSONValue issue = only(AgentTools::setState(program, json(R"({"app_id": "counter", "path": "count",
                                                                        "value": 9})")));
    EXPECT_EQ(issue["code"], JSONValue("unknown_app"));
    EXPECT_EQ(issue["allowed"], json("[]"));
    EXPECT_EQ(only(run(R"({"app_id": "counter", "action": "add", "args": {"by": 1}})"))["code"],
              JSONValue("unknown_app"));
}

TEST_F(AgentToolsWrite, RunActionRunsAsTheAgentAndAnswersTheResult)
{
    RunningApp& app = installed();
    const MCPTools::ToolAnswer added = run(R"({"app_id": "counter", "action": "add", "args": {"by": 3}})");
    EXPECT_FALSE(added.isError);
    EXPECT_EQ(added.result["ok"], JSONValue(true));
    // Only the presence of the key is checked. The action sets state and has no particular result
    // to compare.
    EXPECT_TRUE(added.result.member("result"));
    EXPECT_EQ(*app.state().values().find("count"), JSONValue(3));
    EXPECT_EQ(saved("counter")["count"], JSONValue(3));

    // An action that declares nothing runs without args.
    EXPECT_EQ(run(R"({"app_id": "counter", "action": "got"})").result["ok"], JSONValue(true));

    // The run is the agent's: the action ran with the agent as who asked.
    bool byAgent = false;
    // One record with this origin is enough, because the log may hold records of other things that
    // happened in the test.
    for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
        byAgent = byAgent || record["via"] == JSONValue("mcp:claude-code");
    EXPECT_TRUE(byAgent);

    // A failing step's sentence, without the error flag.
    const MCPTools::ToolAnswer failed = run(R"({"app_id": "counter", "action": "boom"})");
    // The error flag is for calls that were refused. This action was accepted and ran, so its
    // failure is an ordinary answer with "ok" false.
    EXPECT_FALSE(failed.isError);
    EXPECT_EQ(failed.result, json(R"({"ok": false, "error": "The feed is down"})"));
}

TEST_F(AgentToolsWrite, RunActionRefusalsRunNothing)
{
    RunningApp& app = installed();
    // No answers are given on purpose: if a refused call did ask the user, at(0) would throw on
    // the empty list.
    PanelAnswers panel(program, {});
    struct Case {
        const char* name;
        const char* arguments;
        const char* errors;
    };
    // A number as the action's name is turned into text, so 5 is reported as '5', and a missing
    // name becomes ''. Arguments that aren't an object count as none, so [3] leads to missing_arg
    // and not to a complaint about the list. "got" does read `event`, but that name is filled in
    // by the program, so passing it is refused and "allowed" stays empty.
    const Case cases[] = {
        {"an unknown action", R"({"app_id": "counter", "action": "nope"})",
         R"j([{"path": "action", "code": "unknown_action", "message": "'nope' isn't an action of 'counter'.",
               "allowed": ["add", "boom", "got", "wipe"]}])j"},
        {"no action: the empty name", R"({"app_id": "counter"})",
         R"j([{"path": "action", "code": "unknown_action", "message": "'' isn't an action of 'counter'.",
               "allowed": ["add", "boom", "got", "wipe"]}])j"},
        {"an action that isn't a text", R"({"app_id": "counter", "action": 5})",
         R"j([{"path": "action", "code": "unknown_action", "message": "'5' isn't an action of 'counter'.",
               "allowed": ["add", "boom", "got", "wipe"]}])j"},
        {"a declared arg out of range", R"({"app_id": "counter", "action": "add", "args": {"by": 11}})",
         R"j([{"path": "args.by", "code": "invalid_arg", "message": "'by' must be between 1 and 10"}])j"},
        {"args that aren't an object count as none", R"({"app_id": "counter", "action": "add", "args": [3]})",
         R"j([{"path": "args.by", "code": "missing_arg", "message": "'by' is required (int:1-10)"}])j"},
        {"an arg the action never reads", R"({"app_id": "counter", "action": "got", "args": {"x": 1}})",
         R"j([{"path": "args.x", "code": "unknown_arg", "message": "The action doesn't read 'x'",
               "allowed": []}])j"},
        {"a name the program sets", R"({"app_id": "counter", "action": "got", "args": {"event": 1}})",
         R"j([{"path": "args.event", "code": "unknown_arg",
               "message": "'event' is set by Merrowby, not by run_action. Declare args on the action to pass your own",
               "allowed": []}])j"},
        {"an app that isn't installed", R"({"app_id": "gone", "action": "add"})",
         R"j([{"path": "app_id", "code": "unknown_app", "message": "No installed app 'gone'.",
               "allowed": ["counter"]}])j"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const MCPTools::ToolAnswer answer = run(row.arguments);
        EXPECT_TRUE(answer.isError);
        // The whole answer is compared, so an extra error or an extra key fails the row.
        EXPECT_EQ(answer.result, JSONValue({{"ok", false}, {"errors", json(row.errors)}}));
    }
    // Neither the user was asked nor anything ran.
    EXPECT_TRUE(panel.asked.empty());
    EXPECT_EQ(*app.state().values().find("count"), JSONValue(0));
    EXPECT_TRUE(events("action.confirm").empty());
}

TEST_F(AgentToolsWrite, AnActionThatAsksFirstShowsThePanelAndLogsTheAnswer)
{
    RunningApp& app = installed();
    ASSERT_FALSE(
        AgentTools::setState(program, json(R"({"app_id": "counter", "path": "note", "value": "the list"})")).isError);
    // Three ways of not agreeing, then one yes. The second shows that "submitted" alone is no
    // agreement: the button has to be "confirm".
    PanelAnswers panel(program, {json(R"({"status": "cancelled", "values": {}})"),
                                 json(R"({"status": "submitted", "button": "cancel", "values": {}})"),
                                 json(R"({"status": "timeout", "values": {}})"),
                                 json(R"({"status": "submitted", "button": "confirm", "values": {}})")});
    const char* wipe = R"({"app_id": "counter", "action": "wipe", "args": {"what": "everything"}})";
    for (int declined = 0; declined < 3; ++declined) {
        SCOPED_TRACE(declined);
        const MCPTools::ToolAnswer answer = run(wipe);
        EXPECT_FALSE(answer.isError);
        EXPECT_EQ(answer.result, json(R"({"ok": false, "error": "The user said no"})"));
        // The note still has the text set above, so "wipe" didn't run.
        EXPECT_EQ(*app.state().values().find("note"), JSONValue("the list"));
    }
    const MCPTools::ToolAnswer confirmed = run(wipe);
    EXPECT_FALSE(confirmed.isError);
    EXPECT_EQ(confirmed.result["ok"], JSONValue(true));
    EXPECT_EQ(*app.state().values().find("note"), JSONValue("wiped"));

    // The panel: the question with its bindings (args and state), who asks, Cancel and Run.
    ASSERT_EQ(panel.asked.size(), 4u);
    // The title is filled in from both sides: `what` is the argument "everything" and `note` is
    // the state "the list", which gives "Wipe everything from the list?".
    EXPECT_EQ(panel.asked[0].first, json(R"j({"title": "Wipe everything from the list?", "card": {"gap": "m",
        "column": [{"text": "Claude Code wants to run “wipe” in App counter.", "emphasis": "subtle"},
                   {"row": [{"button": "Cancel", "submit": "cancel", "style": "secondary"},
                            {"button": "Run", "submit": "confirm", "style": "primary", "keys": "return"}], "justify": "end"}]}})j"));
    EXPECT_EQ(panel.asked[0].second, "Claude Code");

    const std::vector<JSONValue> answers = events("action.confirm");
    // Declined questions are logged as well, so four questions make four records.
    ASSERT_EQ(answers.size(), 4u);
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i]["app"], JSONValue("counter"));
        EXPECT_EQ(answers[i]["name"], JSONValue("wipe"));
        EXPECT_EQ(answers[i]["via"], JSONValue("mcp:claude-code"));
        // Closing the panel, pressing Cancel and running out of time are all logged as "declined".
        // Only the last question, at index 3, was agreed to.
        EXPECT_EQ(answers[i]["data"], JSONValue({{"answer", i == 3 ? "run" : "declined"}}));
    }
}

TEST_F(AgentToolsWrite, TheConfirmationComesBeforeTheAppsOwnChecks)
{
    // In the store and never approved: the user is asked, then the app refuses the run.
    const QByteArray bytes = counterApp(QStringLiteral("counter"));
    // Installed straight into the store and not through put(), which leaves the app without
    // approval.
    store.install(QStringLiteral("counter"), bytes, {}, false);
    openCurrent();
    PanelAnswers panel(program, {json(R"({"status": "submitted", "button": "confirm", "values": {}})")});
    const MCPTools::ToolAnswer answer = run(R"({"app_id": "counter", "action": "wipe", "args": {"what": "x"}})");
    EXPECT_EQ(panel.asked.size(), 1u);
    // The refusal comes from the app's own run after the user agreed, so it is an ordinary failed
    // result without the error flag.
    EXPECT_FALSE(answer.isError);
    EXPECT_EQ(answer.result, json(R"({"ok": false, "error": "This app hasn't been approved yet."})"));
}

TEST_F(AgentToolsWrite, AnAppChangedWhileTheUserIsAskedRunsNothing)
{
    installed();
    ASSERT_FALSE(
        AgentTools::setState(program, json(R"({"app_id": "counter", "path": "note", "value": "the list"})")).isError);
    // While the panel waits, the app is updated, then reloaded unchanged, then
    // archived: only the unchanged reload runs what the user agreed to.
    const QByteArray renamed = counterApp(QStringLiteral("counter"), QStringLiteral(R"("description": "Counts")"));
    std::function<void()> meanwhile;
    // Runs the change first and answers afterwards, so the app is already different when the tool
    // gets its yes. `meanwhile` is captured by reference and can be given a new step before each
    // run.
    program.askQuestion = [&](JSONValue, QString) -> QCoro::Task<JSONValue> {
        meanwhile();
        co_return json(R"({"status": "submitted", "button": "confirm", "values": {}})");
    };
    const char* wipe = R"({"app_id": "counter", "action": "wipe", "args": {"what": "everything"}})";

    // The same bytes are loaded again. What the user agreed to still holds, so the action runs.
    meanwhile = [&] { library->reloadApp(QStringLiteral("counter")); };
    EXPECT_EQ(run(wipe).result["ok"], JSONValue(true));
    // Looked up again in the library, because a reload may have put another object in place of the
    // app.
    EXPECT_EQ(*library->app(QStringLiteral("counter"))->state().values().find("note"), JSONValue("wiped"));

    // The run above left "wiped" in the note. It is set to another text so that a second run,
    // which must not happen, would show.
    ASSERT_FALSE(
        AgentTools::setState(program, json(R"({"app_id": "counter", "path": "note", "value": "kept"})")).isError);
    // Only the description differs and "wipe" itself is the same, yet the run is stopped: any
    // change to the document counts, not just one to the action.
    meanwhile = [&] {
        put(QStringLiteral("counter"), renamed);
        library->reloadApp(QStringLiteral("counter"));
    };
    const MCPTools::ToolAnswer changed = run(wipe);
    EXPECT_FALSE(changed.isError);
    EXPECT_EQ(changed.result,
              json(R"({"ok": false, "error": "'counter' changed while the user was asked, so 'wipe' didn't run."})"));
    EXPECT_EQ(*library->app(QStringLiteral("counter"))->state().values().find("note"), JSONValue("kept"));

    meanwhile = [&] { library->archiving().archive(*library->app(QStringLiteral("counter")), QStringLiteral("user")); };
    // With the app gone there is nothing to report a change of, so this is a refusal with the
    // error flag, unlike the answer above.
    EXPECT_EQ(only(run(wipe))["code"], JSONValue("unknown_app"));
}

TEST_F(AgentToolsWrite, ALongTitleIsCutAndNoPanelMeansNothingRuns)
{
    // A letter that takes two bytes in UTF-8. The title must keep 80 characters, whereas a cut
    // after 80 bytes would leave only 40.
    const QString longTitle = QStringLiteral("é").repeated(100);
    RunningApp& app =
        installed(QStringLiteral("counter"),
                  counterApp(QStringLiteral("counter")).replace("Wipe {$args.what} from {$note}?", longTitle.toUtf8()));
    // Without a screen there is no panel: refused, and nothing ran or was logged as answered.
    const MCPTools::ToolAnswer refused = run(R"({"app_id": "counter", "action": "wipe", "args": {"what": "x"}})");
    // No askQuestion has been set in this test yet, so the question can't be shown. An action that
    // asks first must then be refused, never run unasked.
    EXPECT_TRUE(refused.isError);
    EXPECT_EQ(refused.result["errors"].arrayValue()->front()["code"], JSONValue("not_available"));
    EXPECT_EQ(*app.state().values().find("note"), JSONValue(""));
    EXPECT_TRUE(events("action.confirm").empty());

    PanelAnswers panel(program, {json(R"({"status": "cancelled", "values": {}})")});
    // The answer is of no interest here: the call is made only so that the panel records the title
    // it was given.
    run(R"({"app_id": "counter", "action": "wipe", "args": {"what": "x"}})");
    ASSERT_EQ(panel.asked.size(), 1u);
    EXPECT_EQ(panel.asked[0].first["title"], JSONValue(longTitle.left(80)));
}

TEST_F(AgentToolsWrite, WhatTheAppCopiedStaysHiddenInAnswers)
{
    // The app has a clipboard source next to a failing one, so both a result and an error can be
    // checked. Neither action reads the clipboard.
    RunningApp& app = installed(
        QStringLiteral("clip"),
        document(QStringLiteral("clip"), QStringLiteral(R"j("permissions": ["clipboard.read", "net:example.com"],
        "state": {"note": {"type": "text", "default": ""}},
        "sources": {"clip": {"clipboard": {}}, "broken": {"fetch": "https://example.com/x"}},
        "actions": {"keep": {"steps": [{"set": {"note": "kept"}}]}, "boom": {"steps": [{"refresh": "broken"}]}})j")));
    const MCPTools::ToolAnswer kept = run(R"({"app_id": "clip", "action": "keep"})");
    EXPECT_EQ(kept.result["ok"], JSONValue(true));
    EXPECT_EQ(*app.state().values().find("note"), JSONValue("kept"));
    // "keep" has no result of its own, so null will do, and so will the hidden marker. Anything
    // else would be showing the agent more than it may see.
    EXPECT_TRUE(kept.result["result"].isNull() || kept.result["result"] == ClipboardPrivacy::hidden());
    // The same failure gives "The feed is down" in the counter app. Here the sentence is replaced,
    // because an error text could carry what was copied.
    EXPECT_EQ(run(R"({"app_id": "clip", "action": "boom"})").result,
              JSONValue({{"ok", false}, {"error", ClipboardPrivacy::hiddenError()}}));
}

// ---- archive_app and export_app ----

class AgentToolsArchiveExport : public AgentToolsWrite {
protected:
    MCPTools::ToolAnswer archive(const char* arguments)
    {
        return TestLoop::wait(AgentTools::archiveApp(program, json(arguments), claudeCode(), CancelToken()), 10000);
    }
    MCPTools::ToolAnswer exported(const char* arguments)
    {
        return TestLoop::wait(AgentTools::exportApp(program, json(arguments), claudeCode(), CancelToken()), 10000);
    }
    // The fixture doesn't make this folder. The export makes it when needed, and a test that
    // plants a file there first has to make it itself.
    QString exports() const { return store.root + QStringLiteral("/exports"); }
};

TEST_F(AgentToolsArchiveExport, ArchiveAsksFirstAndADeclineChangesNothing)
{
    installed();
    // The same three ways of not agreeing as for an action that asks first, and each must leave
    // the app in place.
    PanelAnswers panel(program, {json(R"({"status": "cancelled", "values": {}})"),
                                 json(R"({"status": "submitted", "button": "cancel", "values": {}})"),
                                 json(R"({"status": "timeout", "values": {}})")});
    for (int declined = 0; declined < 3; ++declined) {
        SCOPED_TRACE(declined);
        const MCPTools::ToolAnswer answer = archive(R"({"app_id": "counter"})");
        EXPECT_FALSE(answer.isError);
        EXPECT_EQ(answer.result, json(R"({"ok": false, "error": "The user said no"})"));
        EXPECT_NE(library->app(QStringLiteral("counter")), nullptr);
    }
    EXPECT_TRUE(store.archivedApps().empty());
    // An archive in name only would show here: neither the archive folder nor the log may mention
    // a removal that the user declined.
    EXPECT_TRUE(events("app.archived").empty());
    ASSERT_EQ(panel.asked.size(), 3u);
    // The button reads "Remove" where an action has "Run", but it still submits "confirm", so one
    // check of the answer serves both questions.
    EXPECT_EQ(panel.asked[0].first, json(R"j({"title": "Remove App counter?", "card": {"gap": "m",
        "column": [{"text": "Claude Code wants to remove it from Merrowby. Its files are kept in archived/, so it can come back.",
                    "emphasis": "subtle"},
                   {"row": [{"button": "Cancel", "submit": "cancel", "style": "secondary"},
                            {"button": "Remove", "submit": "confirm", "style": "primary", "keys": "return"}], "justify": "end"}]}})j"));
    EXPECT_EQ(panel.asked[0].second, "Claude Code");
}

TEST_F(AgentToolsArchiveExport, ArchiveAfterTheUserAgreesMovesTheAppOutOfTheLibrary)
{
    // Without a "name" the app is called by its id.
    installed(QStringLiteral("plain"), QByteArrayLiteral(R"({"schema": "merrowby/v0", "app": "plain", "permissions": [],
        "cards": [{"id": "main", "layout": {"column": [{"text": "hello"}]}}]})"));
    // A single answer for the whole test. The calls at the end name an app that is gone and must
    // not lead to a second question.
    PanelAnswers panel(program, {json(R"({"status": "submitted", "button": "confirm", "values": {}})")});
    const MCPTools::ToolAnswer answer = archive(R"({"app_id": "plain"})");
    EXPECT_FALSE(answer.isError);
    EXPECT_EQ(answer.result, json(R"({"ok": true})"));
    ASSERT_EQ(panel.asked.size(), 1u);
    EXPECT_EQ(panel.asked[0].first["title"], JSONValue("Remove plain?"));

    EXPECT_EQ(library->app(QStringLiteral("plain")), nullptr);
    EXPECT_FALSE(store.isInstalled(QStringLiteral("plain")));
    const std::vector<StoreFiles::ArchivedApp> archived = store.archivedApps();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].id, "plain");
    const std::vector<JSONValue> logged = events("app.archived");
    ASSERT_EQ(logged.size(), 1u);
    // The removal is logged as the agent's, even though the user pressed the button.
    EXPECT_EQ(logged[0]["via"], JSONValue("mcp:claude-code"));

    // Gone from the library, so later calls are refused as any unknown id.
    EXPECT_EQ(only(archive(R"({"app_id": "plain"})"))["code"], JSONValue("unknown_app"));
    EXPECT_EQ(only(exported(R"({"app_id": "plain"})"))["code"], JSONValue("unknown_app"));
    // Still one question: the id is looked up before the user is asked, so nobody is asked about
    // an app that isn't there.
    EXPECT_EQ(panel.asked.size(), 1u);
}

TEST_F(AgentToolsArchiveExport, WithoutAPanelNothingIsArchived)
{
    installed();
    const MCPTools::ToolAnswer answer = archive(R"({"app_id": "counter"})");
    EXPECT_EQ(only(answer)["code"], JSONValue("not_available"));
    EXPECT_NE(library->app(QStringLiteral("counter")), nullptr);
}

TEST_F(AgentToolsArchiveExport, ExportWritesTheZipFormThatUnzipAccepts)
{
    // Adds an "auth" member to the source by replacing its exact text. That is what makes "github"
    // a connection to report.
    installed(QStringLiteral("counter"), counterApp(QStringLiteral("counter"))
                                             .replace(R"("fetch": "https://example.com/x")",
                                                      R"("fetch": "https://example.com/x", "auth": "github")"));
    // Every form but "json" is the zip form, under one name.
    const QString target = exports() + QStringLiteral("/counter.quillet");
    for (const char* arguments :
         {R"({"app_id": "counter"})", R"({"app_id": "counter", "format": "quillet"})",
          R"({"app_id": "counter", "format": "zip"})", R"({"app_id": "counter", "format": 1})"}) {
        SCOPED_TRACE(arguments);
        const MCPTools::ToolAnswer answer = exported(arguments);
        EXPECT_FALSE(answer.isError) << answer.result.encoded(true).constData();
        EXPECT_EQ(answer.result["path"], JSONValue(target));
        EXPECT_EQ(answer.result["connections"], json(R"(["github"])"));
    }
    // Four exports leave one file, so each replaced the one before instead of adding a numbered
    // copy.
    EXPECT_EQ(QDir(exports()).entryList(QDir::Files), QStringList({"counter.quillet"}));

    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), target});
    // This also fails when the `unzip` program isn't installed, since a process that didn't start
    // can't finish.
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().constData();
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), target});
    ASSERT_TRUE(list.waitForFinished(10000));
    // The trimming removes the last line break, which would otherwise give an empty last name that
    // fails the check. Every entry sits in one folder, so unpacking doesn't scatter files.
    for (const QByteArray& line : list.readAllStandardOutput().trimmed().split('\n'))
        EXPECT_TRUE(line.startsWith("counter.quillet/")) << line.constData();

    const Result<Bundles::Contents> read = Bundles::readPath(target);
    ASSERT_TRUE(read) << read.error().toStdString();
    // The raw bytes are compared, so the zip form must hold the document exactly as stored. The
    // JSON form is only compared as parsed values.
    EXPECT_EQ(read->appData, store.document(QStringLiteral("counter")));

    const std::vector<JSONValue> logged = events("app.exported");
    // One record for each of the four exports, though they all wrote the same file.
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0]["app"], JSONValue("counter"));
    EXPECT_EQ(logged[0]["name"], JSONValue());
    EXPECT_EQ(logged[0]["data"], JSONValue());
    EXPECT_EQ(logged[0]["via"], JSONValue("mcp:claude-code"));
}

TEST_F(AgentToolsArchiveExport, ExportAsJSONReadsBackAndAStaleZipNameGoes)
{
    installed();
    ASSERT_TRUE(QDir().mkpath(exports()));
    // An empty file under another name that an export of this app can have. Exporting must remove
    // it, or an old copy would lie beside the new one.
    QFile stale(exports() + QStringLiteral("/counter.quillet.zip"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const MCPTools::ToolAnswer answer = exported(R"({"app_id": "counter", "format": "json"})");
    ASSERT_FALSE(answer.isError) << answer.result.encoded(true).constData();
    const QString target = exports() + QStringLiteral("/counter.quillet.json");
    EXPECT_EQ(answer.result["path"], JSONValue(target));
    // The app names no connection.
    EXPECT_EQ(answer.result["connections"], json("[]"));
    // Lists every file in the folder, so it checks both that the new one is there and that the
    // planted one is gone.
    EXPECT_EQ(QDir(exports()).entryList(QDir::Files), QStringList({"counter.quillet.json"}));

    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Result<Bundles::Contents> read = Bundles::read(file.readAll());
    ASSERT_TRUE(read) << read.error().toStdString();
    EXPECT_EQ(read->app, json(store.document(QStringLiteral("counter"))->constData()));
}

TEST_F(AgentToolsArchiveExport, ExportFailuresWriteAndLogNothing)
{
    // The text begins with a prefix taken from the catalogue's own list, so the test keeps working
    // if that list changes its first entry.
    installed(QStringLiteral("keyed"),
              document(QStringLiteral("keyed"), QStringLiteral(R"("description": "%1abcdEFGH1234abcdEFGH1234")")
                                                    .arg(Catalogue::secretPrefixes().first())));
    installed();
    // Removed after the library has loaded the app. The id is therefore still found, and the
    // failure comes from reading the file during the export.
    ASSERT_TRUE(QFile::remove(store.appsFolder() + QStringLiteral("/counter/app.json")));
    struct Case {
        const char* arguments;
        const char* message;
    };
    // A null message means that the full wording isn't held, only that it says the text looks like
    // a secret.
    for (const Case& each :
         {Case{R"({"app_id": "counter"})", "The app's files are missing"}, Case{R"({"app_id": "keyed"})", nullptr}}) {
        SCOPED_TRACE(each.arguments);
        const JSONValue issue = only(exported(each.arguments));
        EXPECT_EQ(issue["path"], JSONValue("app_id"));
        EXPECT_EQ(issue["code"], JSONValue("export_failed"));
        if (each.message)
            EXPECT_EQ(issue["message"], JSONValue(each.message));
        else
            EXPECT_TRUE(issue["message"].stringValue()->contains(QStringLiteral("looks like a secret")));
    }
    // entryList() is empty for a folder that doesn't exist, so this passes whether or not the
    // failed exports got as far as making it.
    EXPECT_TRUE(QDir(exports()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(events("app.exported").empty());
}

} // namespace
} // namespace merrowby
