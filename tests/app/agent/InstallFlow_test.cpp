/*
 * Runs create_app and update_app calls against a real library and store, with the approval sheet
 * replaced by one the test answers. A call goes through start() to MCPTools::installApp or
 * AgentTools::updateApp, which check the document, ask through program.install.askApproval where
 * the user has to agree, and write what the tests then read back from the store. FakeSheets keeps
 * the requests it gets, so the number of sheets shows whether the user was asked. An open approval
 * is held in program.approvals under the app's id, and later calls for that id join it. Tests put
 * apps in the store first and then call current(), which points the program at the library.
 */
#include "app/agent/AgentTools_p.h"
#include "app/agent/InstallFlow.h"
#include "app/agent/MCPTools.h"
#include "app/library/LibraryGrants.h"
#include "app/mcp/ClientName.h"
#include "core/base/Error.h"
#include "core/catalogue/Catalogue.h"
#include "core/shell/ApprovalView.h"
#include "core/store/AppFiles.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "tests/core/grants/HeldKeyring.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using namespace LibraryOps;
using MCPTools::ToolAnswer;

// Approval sheets that a test answers: each request is kept, and answered at once when
// `atOnce` says how, else when the test calls answer().
class FakeSheets {
public:
    // Unset, a sheet stays open until answer() is called; true or false answers without waiting,
    // and such a sheet is kept in `asked` but never gets an index for answer().
    std::optional<bool> atOnce;
    std::vector<ApprovalRequest> asked;

    QCoro::Task<bool> ask(ApprovalRequest request)
    {
        asked.push_back(request);
        if (atOnce)
            co_return *atOnce;
        const Wakeup answered;
        // The result is shared between this waiting call and m_open, because the vector may move
        // its elements when another sheet opens, and the coroutine still has to find its answer.
        auto allowed = std::make_shared<bool>(false);
        m_open.emplace_back(answered, allowed);
        // Raised before the wait and lowered after it, so the count covers exactly the sheets
        // whose calls are still suspended here.
        ++m_up;
        co_await answered;
        --m_up;
        co_return *allowed;
    }
    // Counts answered sheets too. Entries are never removed, so index 0 stays the first sheet and
    // index 1 the second after an answer.
    size_t open() const { return m_open.size(); }
    // Sheets up now: asked and not answered.
    int up() const { return m_up; }
    void answer(size_t index, bool allowed)
    {
        *m_open.at(index).second = allowed;
        // The result is stored before the wakeup is fired, since the waiting call reads it as soon
        // as it resumes.
        m_open.at(index).first.fire();
    }

private:
    std::vector<std::pair<Wakeup, std::shared_ptr<bool>>> m_open;
    int m_up = 0;
};

// Fixture with one agent session, `client`, whose calls put their approval sheets into `sheets`.
class InstallFlow : public Fixture {
protected:
    InstallFlow()
    {
        // The name shows up in two forms: a sheet says it is from "Claude Code", while the grant
        // records "mcp:claude-code".
        client->setInfo(JSONObject{{"name", "claude-code"}, {"version", "1"}});
        program.install.askApproval = [this](ApprovalRequest request) { return sheets.ask(std::move(request)); };
    }

    // To be called after the store is prepared and before the first call, as the reload picks up
    // the apps put there and the calls work through program.library.
    Library& current()
    {
        Library& lib = open();
        lib.reload();
        program.library = &lib;
        return lib;
    }

    // QCoro tasks run at once up to their first wait, so the task returned here may already have a
    // sheet open. `starter`, the bytes of a built-in card, matters for new installs; an update
    // ignores it.
    QCoro::Task<ToolAnswer> start(const JSONValue& arguments, bool replace = false,
                                  std::optional<QByteArray> starter = std::nullopt, CancelToken cancel = {})
    {
        if (replace)
            return AgentTools::updateApp(program, arguments, client, cancel);
        return MCPTools::installApp(program, arguments, client, false, std::move(starter), cancel);
    }
    // Blocks until the answer is there. When a sheet opens, something has to end the wait:
    // sheets.atOnce, "wait": false in the arguments, or a short waitSeconds.
    ToolAnswer call(const JSONValue& arguments, bool replace = false, std::optional<QByteArray> starter = std::nullopt)
    {
        return TestLoop::wait(start(arguments, replace, std::move(starter)));
    }

    // Puts the document in as a JSON object. `more` has to begin with a comma and lands beside
    // "app": with `, "wait": false` the result is {"app": {...}, "wait": false}. Both texts go in
    // with one arg() call, so a %2 inside the document isn't taken for a placeholder.
    static JSONValue args(const QByteArray& document, const QString& more = {})
    {
        return json(QStringLiteral(R"({"app": %1%2})").arg(QString::fromUtf8(document), more));
    }

    // Gives "app:name" for each record of the type, such as "tea:install", with an empty part
    // where a record lacks the field.
    QStringList eventNames(const QString& type) const
    {
        QStringList out;
        for (const JSONValue& record : events(type))
            out.append(record["app"].stringValue().value_or("") + u':' + record["name"].stringValue().value_or(""));
        return out;
    }

    // Stands for the agent's session. Access granted to scratch apps is remembered with it, so a
    // new object here is a new session with none.
    std::shared_ptr<ClientName> client = std::make_shared<ClientName>();
    FakeSheets sheets;
    Program program;
};

// A real, small picture, since an icon has to be readable as an image to be taken. The buffer must
// be open for writing before the image can be saved into it.
QByteArray png()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A fetched icon that arrives when the test lets it.
QCoro::Task<QByteArray> iconWhen(Wakeup fetched, QByteArray png)
{
    // Both parameters are taken by value and so live in the coroutine while it waits, even if the
    // caller's copies are gone by then.
    co_await fetched;
    co_return png;
}

TEST_F(InstallFlow, RefusalsBeforeAnythingHappensAreFlaggedAndWriteNothing)
{
    put(QStringLiteral("taken"), document(QStringLiteral("taken")));
    current();
    // 256 KiB are 262144 bytes, so a description of 262200 letters is over the limit by itself,
    // whatever the rest of the document adds.
    const QByteArray big =
        document(QStringLiteral("big"), QStringLiteral(R"("description": "%1")").arg(QString(262200, u'x')));
    struct Case {
        const char* name;
        JSONValue arguments;
        bool replace;
        // nullptr means that the case must be refused with some finding, but its code isn't
        // compared.
        const char* code; // the first finding's code
    };
    // The two cases with "bogus" send the same invalid document. As a new app it is stopped at the
    // taken id, before validation; as an update the id is expected to be taken, so the document
    // itself gets examined.
    const Case cases[] = {
        {"no document", json(R"({"app": 5})"), false, "missing_key"},
        {"not JSON", json(R"({"app": "{nope"})"), false, "invalid_json"},
        {"id taken, even when invalid", json(R"({"app": {"app": "taken", "bogus": 1}})"), false, "id_taken"},
        {"an update of the same goes on to validation", json(R"({"app": {"app": "taken", "bogus": 1}})"), true,
         nullptr},
        {"bad id", args(document(QStringLiteral("Bad Id!"))), false, nullptr},
        {"over 256 KiB", args(big), false, "too_large"},
        {"icon that is no picture",
         args(document(QStringLiteral("iconic")), R"(, "icon_image": {"png_base64": "aGVsbG8="})"), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolAnswer answer = call(c.arguments, c.replace);
        EXPECT_TRUE(answer.isError) << answer.result.encoded(true).constData();
        // Refusals list their findings under "issues" or under "errors", so both names are tried.
        const JSONValue* findings = answer.result.member(QStringLiteral("issues"));
        if (!findings)
            findings = answer.result.member(QStringLiteral("errors"));
        // Has to stop the case, as front() below must not be called on an empty list.
        ASSERT_TRUE(findings && findings->arrayValue() && !findings->arrayValue()->empty());
        if (c.code) {
            EXPECT_EQ(findings->arrayValue()->front()["code"], JSONValue(c.code));
        }
    }
    // The icon finding says where and why.
    const ToolAnswer icon =
        call(args(document(QStringLiteral("iconic")), R"(, "icon_image": {"png_base64": "aGVsbG8="})"));
    EXPECT_EQ(icon.result["reason"], JSONValue("invalid"));
    EXPECT_EQ(icon.result["message"], JSONValue("Nothing was installed. Fix the issues and call create_app again."));
    // An update's refusal sends the agent back to update_app, which keeps the installed app.
    const ToolAnswer update = call(json(R"({"app": {"app": "taken", "bogus": 1}})"), true);
    EXPECT_EQ(update.result["reason"], JSONValue("invalid"));
    EXPECT_EQ(update.result["message"], JSONValue("Nothing was changed. Fix the issues and call update_app again."));
    // The icon's finding is the last one, behind whatever the document's own check reports.
    const JSONValue finding = icon.result["issues"].arrayValue()->back();
    EXPECT_EQ(finding["path"], JSONValue("icon_image.png_base64"));
    EXPECT_EQ(finding["code"], JSONValue("invalid_value"));

    // No refusal above may have reached the user or the store: no sheet, no further app, and
    // "taken" still at its first version.
    EXPECT_TRUE(sheets.asked.empty());
    EXPECT_EQ(store.installedIDs(), QStringList{"taken"});
    EXPECT_EQ(store.versionNumbers(QStringLiteral("taken")), std::vector<int64_t>{1});
}

TEST_F(InstallFlow, IdTakenNamesTheAppAndTheFirstFreeId)
{
    // The name is changed so that it differs from the id: the message must use the installed app's
    // own name. With "notes" and "notes-2" both taken, the first free id is "notes-3".
    put(QStringLiteral("notes"), document(QStringLiteral("notes")).replace("App notes", "My Notes"));
    put(QStringLiteral("notes-2"), document(QStringLiteral("notes-2")));
    current();
    const ToolAnswer answer = call(args(document(QStringLiteral("notes"))));
    EXPECT_TRUE(answer.isError);
    // The expected text is broken over several lines, and a raw line break isn't allowed inside a
    // JSON string, so the breaks are removed before parsing. Lines that go on inside the message
    // begin with one space, which keeps the words apart.
    EXPECT_EQ(answer.result, json(QStringLiteral(R"({"status": "rejected", "reason": "id_taken", "message":
        "Nothing was installed. 'notes' belongs to an installed app.", "issues": [{"path": "app.app",
        "code": "id_taken", "allowed": ["notes-3"], "message": "'notes' is already installed (My Notes). Nothing was
 changed. For a new app, use another id, e.g. 'notes-3'. To change My Notes itself, read it with get_app and send the
 whole new document to update_app"}]})")
                                      .remove(u'\n')));
}

TEST_F(InstallFlow, FirstInstallAsksOnTheSheetAndInstallsOnAllow)
{
    current();
    sheets.atOnce = true;
    const QByteArray tea = document(QStringLiteral("tea"), R"("permissions": ["notify"],
        "scripts": {"brew": "echo brew"})");
    // The same document as a JSON text behaves as the object.
    const ToolAnswer answer = call(json(R"({"app": )" + JSONValue(QString::fromUtf8(tea)).encoded() + "}"));
    ASSERT_FALSE(answer.isError) << answer.result.encoded(true).constData();
    EXPECT_EQ(answer.result["app_id"], JSONValue("tea"));
    EXPECT_EQ(answer.result["status"], JSONValue("installed"));
    EXPECT_EQ(answer.result["kind"], JSONValue("kept"));
    EXPECT_EQ(answer.result["version"], JSONValue(1));
    EXPECT_TRUE(answer.result["warnings"].isArray());
    EXPECT_TRUE(answer.result["summary"].isString());
    EXPECT_TRUE(answer.result.member(QStringLiteral("surfaces")));
    // A message would say what the user still has to do; this app needs nothing more.
    EXPECT_FALSE(answer.result.member(QStringLiteral("message")));

    // The sheet of a first install: everything it declares, its scripts as text, who asks.
    ASSERT_EQ(sheets.asked.size(), 1u);
    const ApprovalRequest& asked = sheets.asked.front();
    EXPECT_EQ(asked.from, QStringLiteral("Claude Code"));
    // Unset on a first install, so the sheet shows the whole list of permissions and not a
    // difference.
    EXPECT_FALSE(asked.newOnly);
    EXPECT_EQ(asked.document["scripts"], json(R"({"brew": "echo brew"})"));
    EXPECT_FALSE(asked.scratch);

    const std::optional<GrantRecord> grant = store.grants(QStringLiteral("tea"));
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->granted, QStringList{"notify"});
    EXPECT_EQ(grant->via, QStringLiteral("mcp:claude-code"));
    // A script written inside the document is recorded as the file scripts/<name>, the same way as
    // one sent as a file.
    EXPECT_TRUE(grant->files.contains(QStringLiteral("scripts/brew")));
    EXPECT_TRUE(library->app(QStringLiteral("tea")));
    EXPECT_EQ(eventNames(QStringLiteral("approval.shown")), QStringList{"tea:install"});
    EXPECT_EQ(eventNames(QStringLiteral("approval.answered")), QStringList{"tea:install"});
    // The entry has to go once the sheet is answered, or the next call for "tea" would join an
    // approval that is over.
    EXPECT_TRUE(program.approvals.isEmpty());

    // The id is free for checks again: a second create is id_taken.
    EXPECT_EQ(call(args(tea)).result["reason"], JSONValue("id_taken"));
}

TEST_F(InstallFlow, WhileTheKeyringHoldsTheKeyAnInstallWaitsForItAndTheAppThenStartsByItself)
{
    // The keyring's unlock prompt is open until the test opens it.
    HeldKeyring keyring;
    const QByteArray key = keyring.key();
    // The store is swapped before current() opens the library, so that the library works with the
    // locked keyring from the start. The key was copied out first, for the later run at the end.
    store = StoreFiles(store.root, keyring.integrity());
    Library& lib = current();
    EXPECT_TRUE(lib.grants().waitsForKeyring());

    sheets.atOnce = true;
    const ToolAnswer answer = call(args(document(QStringLiteral("tea"), R"("permissions": ["notify"],
        "state": {"cups": {"type": "number", "default": 0}},
        "actions": {"brew": {"steps": [{"increment": {"cups": 1}}]}})")));
    ASSERT_FALSE(answer.isError) << answer.result.encoded(true).constData();
    EXPECT_EQ(answer.result["status"], JSONValue("installed"));
    EXPECT_EQ(answer.result["message"], JSONValue("Installed. The app starts by itself once the user unlocks the "
                                                  "keyring, which Merrowby waits for to sign its approval."));
    const QString grants = store.root + QStringLiteral("/apps/tea/grants.json");
    EXPECT_TRUE(QFileInfo::exists(grants));
    // The approval is on disk but its signature isn't, as the key to sign with can't be had yet.
    EXPECT_FALSE(QFileInfo::exists(grants + QStringLiteral(".mac")));
    ASSERT_TRUE(lib.app(QStringLiteral("tea")));
    // Written by the program itself: never taken for a change made outside it.
    EXPECT_TRUE(lib.app(QStringLiteral("tea"))->approval().changedOutside().isEmpty());
    // The app is in the library but held back: an approval that isn't signed yet doesn't start it.
    EXPECT_FALSE(lib.app(QStringLiteral("tea"))->isStarted());
    EXPECT_TRUE(eventNames(QStringLiteral("integrity.changed")).isEmpty());
    // A run asked for meanwhile learns that the keyring holds the app back, not a missing approval.
    const RunningActions::Outcome early =
        TestLoop::wait(lib.app(QStringLiteral("tea"))->actions().runRequest({QStringLiteral("brew"), {}}));
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.message, QStringLiteral("This app starts once the keyring is unlocked, which Merrowby waits for "
                                            "to read its approval."));

    keyring.open();
    // The app is looked up again on each turn and not kept as a pointer, since the library may put
    // another object in its place while it waits.
    ASSERT_TRUE(spinUntil([&] {
        const RunningApp* app = lib.app(QStringLiteral("tea"));
        return app && app->isStarted();
    }));
    EXPECT_FALSE(lib.grants().waitsForKeyring());
    EXPECT_TRUE(QFileInfo::exists(grants + QStringLiteral(".mac")));
    EXPECT_TRUE(lib.app(QStringLiteral("tea"))->approval().changedOutside().isEmpty());
    EXPECT_TRUE(eventNames(QStringLiteral("integrity.changed")).isEmpty());
    // A later run over the same key finds the approval signed.
    const StoreFiles later(store.root, Integrity([key] { return Integrity::Lookup::found(key); },
                                                 [](const QByteArray&) { return false; }));
    EXPECT_TRUE(later.grants(QStringLiteral("tea")));
}

// One create_app or update_app call in a store of its own (an update over an installed
// "same"): its answer, and the document the store holds after it.
class OneCall : public InstallFlow {
public:
    // What one call leaves behind; `stored` is empty when the store has no document for "same".
    struct Outcome {
        QByteArray answer;
        std::optional<QByteArray> stored;
    };
    // The app sent has to have the id "same", since that is the document read back. For an update
    // a plain "same" is installed first, so there is something to replace.
    Outcome run(const JSONValue& app, bool update)
    {
        if (update)
            put(QStringLiteral("same"), document(QStringLiteral("same")));
        current();
        sheets.atOnce = true;
        const ToolAnswer answer = call(JSONValue({{"app", app}}), update);
        // The error flag isn't part of the encoded result, so it is added to the text; comparing
        // two answers then compares their flags as well.
        return {answer.result.encoded(false) + (answer.isError ? " error" : ""),
                store.document(QStringLiteral("same"))};
    }

private:
    // TestBody is pure virtual in gtest, and this empty one lets a test create the fixture itself.
    // gtest doesn't call SetUp or TearDown on such an object, so it depends on its constructors
    // and destructors.
    void TestBody() override {}
};

TEST(InstallFlowForms, AnObjectAppInstallsAndUpdatesAsItsCompactTextDoes)
{
    // Keys out of order at the top and inside, a negative zero: installed either way.
    JSONObject unordered{{"permissions", JSONValue(JSONArray())},
                         {"state", JSONValue({{"cups", JSONValue({{"type", "number"}, {"default", -0.0}})}})},
                         {"name", "Same"},
                         {"cards", json(R"([{"layout": {"column": [{"text": "hello"}]}, "id": "main"}])")},
                         {"app", "same"}};
    // Added after the others, so "schema" isn't at the front either.
    unordered.insert("schema", "merrowby/v0");
    const JSONValue app(unordered);

    // One byte over the size limit, with text of two- and three-byte characters.
    const QString padding = QString::fromUtf8("\u00e9\u20ac\"");
    // The base already includes the padding, and each x adds one byte. With a base of 300 bytes,
    // maxAppBytes - 299 letters are added, which gives maxAppBytes + 1.
    const qsizetype baseSize = app.merging({{"description", padding}}).encoded(false).size();
    const JSONValue over =
        app.merging({{"description", padding + QString(Catalogue::maxAppBytes - baseSize + 1, u'x')}});
    ASSERT_EQ(over.encoded(false).size(), Catalogue::maxAppBytes + 1);

    // Nesting deeper than a reading accepts.
    JSONValue deep = JSONValue::array({});
    for (int i = 0; i < JSONValue::maxDepth; ++i)
        deep = JSONValue::array({deep});

    struct Case {
        const char* name;
        JSONValue app;
        // Whether the store ends up with the new document; the answers of both forms have to agree
        // either way.
        bool installs;
    };
    const Case cases[] = {
        {"keys out of order", app, true},
        {"a number that doesn't encode", app.merging({{"state", JSONValue({{"n", std::nan("")}})}}), false},
        {"one byte over the limit", over, false},
        {"a value that doesn't read back", app.merging({{"description", deep}}), false},
    };
    for (const Case& c : cases)
        for (const bool update : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (update ? ", update_app" : ", create_app"));
            // Each run has its own OneCall and with it a fresh store, so neither form sees what
            // the other installed.
            const OneCall::Outcome asObject = OneCall().run(c.app, update);
            const OneCall::Outcome asText = OneCall().run(QString::fromUtf8(c.app.encoded(false)), update);
            EXPECT_EQ(asObject.answer, asText.answer);
            EXPECT_EQ(asObject.stored, asText.stored);
            // Covers both refusals: a refused create leaves no document, and a refused update
            // leaves the plain "same" that was there before. Either way `changed` is false.
            const bool changed = asObject.stored && *asObject.stored != document(QStringLiteral("same"));
            EXPECT_EQ(changed, c.installs) << asObject.answer.constData();
        }
}

TEST_F(InstallFlow, NotNowInstallsNothingAndLogsTheRefusedPermissions)
{
    current();
    sheets.atOnce = false;
    const ToolAnswer answer = call(args(document(QStringLiteral("tea"), R"("permissions": ["notify"])")));
    // The user's no is a proper answer, not a failed call, so the error flag stays off although
    // the status is "rejected".
    EXPECT_FALSE(answer.isError);
    EXPECT_EQ(answer.result, json(R"({"app_id": "tea", "status": "rejected", "reason": "user",
                                      "message": "The user chose Not now. Nothing was installed."})"));
    EXPECT_TRUE(store.installedIDs().isEmpty());
    const std::vector<JSONValue> denied = events(QStringLiteral("permission.denied"));
    ASSERT_EQ(denied.size(), 1u);
    EXPECT_EQ(denied[0]["name"], JSONValue("install"));
    // The log keeps what was refused, here the one permission the sheet asked for.
    EXPECT_EQ(denied[0]["data"], json(R"(["notify"])"));
}

TEST_F(InstallFlow, OneSheetPerAppCallsJoinItAndAllGetTheSameAnswer)
{
    current();
    const QByteArray first = document(QStringLiteral("tea"), R"("permissions": ["notify"])");
    const QByteArray other = document(QStringLiteral("tea"), R"("permissions": ["clipboard.read"])");

    // wait: false answers at once; the sheet stays open.
    const ToolAnswer quick = call(args(first, R"(, "wait": false)"));
    EXPECT_FALSE(quick.isError);
    EXPECT_EQ(quick.result["status"], JSONValue("pending_approval"));
    EXPECT_EQ(quick.result["message"], JSONValue("The user sees an approval sheet. Call create_app again with the same "
                                                 "app to wait for the answer (it won't open a second sheet)."));
    // There is no installed "tea" to compare with, so no list of changed behaviour is given.
    EXPECT_FALSE(quick.result.member(QStringLiteral("behaviour_changes")));
    ASSERT_EQ(sheets.open(), 1u);

    // A second quick call, even with another (or invalid) document, opens nothing.
    const ToolAnswer again = call(json(R"({"app": {"app": "tea", "bogus": 1}, "wait": false})"));
    EXPECT_EQ(again.result["message"],
              JSONValue("The approval sheet for 'tea' from an earlier call is still open; this call didn't change it "
                        "or open another. Call again without wait: false to wait for the answer."));
    // The note tells the agent that its document isn't the one on the sheet. This one isn't even
    // valid, which shows that an open sheet is found before the document is checked.
    EXPECT_TRUE(again.result.member(QStringLiteral("note")));

    // Two calls wait: one with the sheet's document, one with another; one answer reaches both.
    QCoro::Task<ToolAnswer> same = start(args(first));
    QCoro::Task<ToolAnswer> differs = start(args(other));
    EXPECT_EQ(sheets.open(), 1u);
    sheets.answer(0, true);
    const ToolAnswer a = TestLoop::wait(std::move(same));
    const ToolAnswer b = TestLoop::wait(std::move(differs));
    EXPECT_EQ(a.result["status"], JSONValue("installed"));
    EXPECT_FALSE(a.result.member(QStringLiteral("note")));
    // The notes differ on purpose, so the same null replaces them on both sides and all the rest
    // must be equal.
    EXPECT_EQ(b.result.merging({{"note", JSONValue()}}), a.result.merging({{"note", JSONValue()}}));
    EXPECT_TRUE(
        b.result["note"].stringValue()->startsWith("This call's document differs from the one on the open sheet"));
    // What was installed is the sheet's document.
    EXPECT_EQ(store.grants(QStringLiteral("tea"))->granted, QStringList{"notify"});
    EXPECT_EQ(sheets.asked.size(), 1u);
    EXPECT_TRUE(program.approvals.isEmpty());
}

TEST_F(InstallFlow, ASheetStaysUpForTheUserWhenEveryCallHasGivenUpAndALaterAllowInstalls)
{
    current();
    // Cuts the wait to 50 ms so the test doesn't take ten minutes. The message still says "10
    // minutes", so its text doesn't follow this value.
    program.install.waitSeconds = 0.05;
    const QByteArray tea = document(QStringLiteral("tea"), R"("permissions": ["notify"])");

    // The time limit passes: the answer is the waiting one, and the sheet stays up.
    const ToolAnswer timedOut = call(args(tea));
    EXPECT_FALSE(timedOut.isError);
    EXPECT_EQ(timedOut.result["status"], JSONValue("pending_approval"));
    EXPECT_EQ(timedOut.result["message"],
              JSONValue("Still waiting for the user after 10 minutes. The sheet stays open: call create_app again "
                        "with the same app to keep waiting (it won't open a second sheet), and tell the user it's "
                        "waiting for them."));
    EXPECT_EQ(sheets.up(), 1);
    // The entry has to outlive the call that made it, or the next call would open a second sheet.
    EXPECT_TRUE(program.approvals.contains(QStringLiteral("tea")));

    // The next call waits on the same sheet; the agent goes away while it waits (its call is
    // cancelled), and the sheet still waits for the user.
    program.install.waitSeconds = 600;
    CancelToken gone;
    // The call gets a copy of the token, and cancelling `gone` afterwards still reaches it, so
    // copies share their state.
    QCoro::Task<ToolAnswer> leaving = start(args(tea), false, std::nullopt, gone);
    gone.cancel();
    const ToolAnswer left = TestLoop::wait(std::move(leaving));
    EXPECT_EQ(left.result["status"], JSONValue("pending_approval"));
    EXPECT_TRUE(left.result["message"].stringValue()->startsWith("The approval sheet for 'tea' from an earlier call"));
    // Gives work queued by the cancel a chance to run, so a sheet closed late would be noticed by
    // the checks that follow.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheets.up(), 1);
    EXPECT_EQ(sheets.asked.size(), 1u);
    EXPECT_TRUE(events("approval.answered").empty());

    // Nobody waits when the user allows, and the app is installed all the same.
    EXPECT_FALSE(store.grants(QStringLiteral("tea")));
    sheets.answer(0, true);
    // No call is left to await, so the install finishes in the event loop and the grant in the
    // store is the sign that it did.
    ASSERT_TRUE(spinUntil([this] { return store.grants(QStringLiteral("tea")).has_value(); }));
    EXPECT_TRUE(program.approvals.isEmpty());
    EXPECT_EQ(eventNames("approval.shown"), QStringList{"tea:install"});
    EXPECT_EQ(eventNames("approval.answered"), QStringList{"tea:install"});
}

TEST_F(InstallFlow, SheetsGoUpOneAtATimeFromABoundedQueue)
{
    current();
    const auto app = [](int i) { return QStringLiteral("queued-%1").arg(i); };
    // A different id for each number, so that none joins an earlier sheet and each needs an
    // approval of its own.
    const auto quick = [&](int i) {
        return call(args(document(app(i), R"("permissions": ["notify"])"), R"(, "wait": false)"));
    };

    // One sheet is up; the others wait their turn, as many as the queue holds.
    for (int i = 0; i <= MCPTools::maxApprovalsWaiting; ++i)
        ASSERT_EQ(quick(i).result["status"], JSONValue("pending_approval")) << i;
    // The loop makes maxApprovalsWaiting + 1 calls: one sheet on screen plus a full queue. Queued
    // approvals don't reach askApproval until their turn.
    EXPECT_EQ(sheets.asked.size(), 1u);
    EXPECT_EQ(sheets.up(), 1);

    // One more is refused before anything is shown or logged.
    const ToolAnswer refused = quick(MCPTools::maxApprovalsWaiting + 1);
    EXPECT_TRUE(refused.isError);
    EXPECT_EQ(refused.result["reason"], JSONValue("busy"));
    // The refused app must leave no entry, or later calls for it would wait for a sheet that never
    // comes.
    EXPECT_FALSE(program.approvals.contains(app(MCPTools::maxApprovalsWaiting + 1)));
    // The event is logged for queued approvals as well, though one sheet has been on screen so
    // far. The refused call adds none.
    EXPECT_EQ(events("approval.shown").size(), size_t(MCPTools::maxApprovalsWaiting + 1));

    // Each answer puts the next sheet up, in the order they came.
    sheets.answer(0, false);
    // The next sheet is put up from the event loop after an answer, not within answer() as far as
    // this test relies on it, hence the wait.
    ASSERT_TRUE(spinUntil([this] { return sheets.asked.size() == 2; }));
    EXPECT_EQ(sheets.up(), 1);
    EXPECT_EQ(sheets.asked[1].document["app"], JSONValue(app(1)));
    // Index 1 is the second sheet, because the first one keeps its place in FakeSheets after its
    // answer.
    sheets.answer(1, true);
    ASSERT_TRUE(spinUntil([this] { return sheets.asked.size() == 3; }));
    EXPECT_EQ(sheets.asked[2].document["app"], JSONValue(app(2)));
    EXPECT_TRUE(store.grants(app(1)).has_value());
    // With room in the queue again, a new approval is taken.
    EXPECT_EQ(quick(MCPTools::maxApprovalsWaiting + 1).result["status"], JSONValue("pending_approval"));
}

TEST_F(InstallFlow, WithoutAScreenAnInstallThatNeedsTheUserIsRefused)
{
    current();
    // An empty askApproval stands for a program that can't show a sheet. Unlike the user's "Not
    // now", this is flagged as an error, and nothing is logged as shown.
    program.install.askApproval = nullptr;
    const ToolAnswer answer = call(args(document(QStringLiteral("tea"))));
    EXPECT_TRUE(answer.isError);
    EXPECT_EQ(answer.result["reason"], JSONValue("no_screen"));
    EXPECT_TRUE(store.installedIDs().isEmpty());
    EXPECT_TRUE(events(QStringLiteral("approval.shown")).empty());
}

TEST_F(InstallFlow, UpdatesAskOnlyForWhatTheyChange)
{
    const QByteArray v1 = document(QStringLiteral("tea"), R"("permissions": ["notify"],
        "state": {"cups": {"type": "number", "default": 0}},
        "actions": {"brew": {"steps": [{"set": {"cups": 1}}]}})");
    put(QStringLiteral("tea"), v1);
    current();

    // Looks alone: installed without a sheet.
    QByteArray looks = v1;
    // "hello" is text on the card, so permissions, state and actions stay as approved, and version
    // 2 needs no consent.
    looks.replace("hello", "good morning");
    ToolAnswer answer = call(args(looks), true);
    ASSERT_EQ(answer.result["status"], JSONValue("installed")) << answer.result.encoded(true).constData();
    EXPECT_EQ(answer.result["version"], JSONValue(2));
    EXPECT_EQ(answer.result["new_permissions"], json("[]"));
    EXPECT_TRUE(sheets.asked.empty());

    // What it does, and one permission and one connection more: the sheet with the review.
    const QByteArray v3 = document(QStringLiteral("tea"), R"("permissions": ["notify", "net:example.org"],
        "state": {"cups": {"type": "number", "default": 0}},
        "sources": {"feed": {"fetch": "https://example.org/feed", "auth": "feed-key"}},
        "actions": {"brew": {"steps": [{"set": {"cups": 2}}]}})");
    const ToolAnswer pending = call(args(v3, R"(, "wait": false)"), true);
    EXPECT_EQ(pending.result["status"], JSONValue("pending_approval"));
    EXPECT_TRUE(pending.result["message"].stringValue()->contains("update_app"));
    EXPECT_TRUE(pending.result["behaviour_changes"].arrayValue()
                && !pending.result["behaviour_changes"].arrayValue()->empty());
    // The agent gets one list, with the connection written as "connection:feed-key". The sheet
    // gets the two kinds apart, in newOnly and connections.
    EXPECT_EQ(pending.result["new_permissions"], json(R"(["net:example.org", "connection:feed-key"])"));
    ASSERT_EQ(sheets.asked.size(), 1u);
    EXPECT_EQ(sheets.asked[0].newOnly, QStringList{"net:example.org"});
    EXPECT_EQ(sheets.asked[0].connections, QStringList{"feed-key"});
    EXPECT_FALSE(sheets.asked[0].changes.empty());

    // Not now keeps the last good version.
    sheets.answer(0, false);
    ASSERT_TRUE(spinUntil([this] { return program.approvals.isEmpty(); }));
    // The refused document must not become version 3; version 2, with the changed looks, stays the
    // last one.
    EXPECT_EQ(store.versionNumbers(QStringLiteral("tea")), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(eventNames(QStringLiteral("approval.answered")), QStringList{"tea:update"});
    EXPECT_EQ(eventNames(QStringLiteral("permission.denied")), QStringList{"tea:install"});

    // update_app of an app that isn't installed, or with no usable document.
    const ToolAnswer missing = call(args(document(QStringLiteral("other"))), true);
    EXPECT_TRUE(missing.isError);
    EXPECT_EQ(missing.result["errors"], json(R"([{"path": "app.app", "code": "not_installed", "allowed": ["tea"],
        "message": "'other' isn't installed. Use create_app for a new app."}])"));
    // Without an id in the document there is no app to update, so the answer is the one for a
    // missing app.
    EXPECT_EQ(call(json(R"({"app": {"name": "x"}})"), true).result, MCPTools::missingAppAnswer().result);
}

TEST_F(InstallFlow, TwoAgentsUpdatingOneAppShareOneSheet)
{
    const QByteArray v1 = document(QStringLiteral("tea"), R"("permissions": ["notify"])");
    put(QStringLiteral("tea"), v1);
    current();
    const auto other = std::make_shared<ClientName>();
    other->setInfo(JSONObject{{"name", "gemini-cli"}});
    const QByteArray mine = document(QStringLiteral("tea"), R"("permissions": ["notify", "clipboard.read"])");
    const QByteArray theirs = document(QStringLiteral("tea"), R"("permissions": ["notify", "clipboard.write"])");

    QCoro::Task<ToolAnswer> first = start(args(mine), true);
    // Called directly because start() passes the fixture's own client, and this call has to come
    // from the second agent.
    QCoro::Task<ToolAnswer> second = AgentTools::updateApp(program, args(theirs), other, CancelToken());
    ASSERT_EQ(sheets.open(), 1u);
    sheets.answer(0, true);
    const ToolAnswer a = TestLoop::wait(std::move(first));
    const ToolAnswer b = TestLoop::wait(std::move(second));
    EXPECT_EQ(a.result["status"], JSONValue("installed"));
    EXPECT_EQ(b.result["status"], JSONValue("installed")) << b.result.encoded(true).constData();
    EXPECT_TRUE(b.result.member(QStringLiteral("note")));
    // Each agent is told the new permissions of the document it sent itself, here clipboard.write,
    // even though the sheet's document is what got installed. The grant below holds
    // clipboard.read.
    EXPECT_EQ(b.result["new_permissions"], json(R"(["clipboard.write"])"));
    EXPECT_EQ(store.grants(QStringLiteral("tea"))->granted, (QStringList{"notify", "clipboard.read"}));
    // One sheet, one install: the second call adds no version.
    EXPECT_EQ(store.versionNumbers(QStringLiteral("tea")), (std::vector<int64_t>{1, 2}));

    // Updates that need no sheet run side by side: an icon fetched for the earlier one that
    // arrives after a later one was installed doesn't replace the later one's icon.
    const Wakeup fetched;
    // Another size and colour than png(), so the two icons can be told apart by their bytes.
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QByteArray late;
    QBuffer buffer(&late);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    // The wakeup is captured as a copy, yet fire() on the original below releases it, as copies of
    // a Wakeup share their state.
    program.install.fetchIcon = [fetched, late](QUrl) { return iconWhen(fetched, late); };
    QByteArray looks = mine;
    looks.replace("hello", "good morning");
    // Installs version 3 and then waits for its icon. The call after it becomes version 4 in the
    // meantime, so the versions are out of step with the order in which the calls end.
    QCoro::Task<ToolAnswer> slow =
        start(args(looks, R"(, "icon_image": {"url": "https://example.com/icon.png"})"), true);
    looks.replace("good morning", "good evening");
    const ToolAnswer quick =
        call(args(looks,
                  QStringLiteral(R"(, "icon_image": {"png_base64": "%1"})").arg(QString::fromLatin1(png().toBase64()))),
             true);
    ASSERT_EQ(quick.result["version"], JSONValue(4)) << quick.result.encoded(true).constData();
    // Read before the late icon is released, as the value that must still be there afterwards.
    const std::optional<QByteArray> icon = store.icon(QStringLiteral("tea"));
    ASSERT_TRUE(icon);
    fetched.fire();
    EXPECT_EQ(TestLoop::wait(std::move(slow)).result["version"], JSONValue(3));
    EXPECT_EQ(store.icon(QStringLiteral("tea")), icon);
    EXPECT_TRUE(sheets.asked.size() == 1u);
}

TEST_F(InstallFlow, ChangedScriptsAskAgainAndUpdatesKeepTheirFilesUnlessTold)
{
    const QByteArray v1 = document(QStringLiteral("ports"), R"("permissions": ["script:ports.sh"],
        "sources": {"out": {"script": "ports.sh", "every": 60}})");
    const AppFiles::FileSet files{{"scripts/ports.sh", "echo one"}, {"assets/data.txt", "kept"}};
    // Installed straight into the store, with files and grant written by hand, so that no sheet is
    // asked before the updates under test.
    store.install(QStringLiteral("ports"), v1, files, false);
    GrantRecord grant = approval(v1);
    // The grant records hashes of the document's and the separate files together. These stand for
    // the scripts the user approved, and a script with other contents needs a new approval.
    grant.files = AppFiles::hashes(AppFiles::merged(json(QString::fromUtf8(v1)), files));
    store.saveGrants(QStringLiteral("ports"), grant);
    current();
    sheets.atOnce = true;

    // No files: the installed ones are kept, nothing is new, no sheet.
    QByteArray looks = v1;
    looks.replace("hello", "ports");
    ToolAnswer answer = call(args(looks), true);
    ASSERT_EQ(answer.result["status"], JSONValue("installed")) << answer.result.encoded(true).constData();
    EXPECT_TRUE(sheets.asked.empty());
    EXPECT_EQ(store.files(QStringLiteral("ports")).value(QStringLiteral("assets/data.txt")), QByteArray("kept"));

    // A changed script asks again for its approved permission, with the permissions unchanged.
    answer = call(args(looks, R"(, "files": {"scripts/ports.sh": "echo two"})"), true);
    ASSERT_EQ(sheets.asked.size(), 1u);
    EXPECT_EQ(sheets.asked[0].newOnly, QStringList{"script:ports.sh"});
    // The new script came in "files", but the sheet gets its text under "scripts" in the document,
    // so the user can read what will run.
    EXPECT_EQ(sheets.asked[0].document["scripts"], json(R"({"ports.sh": "echo two"})"));
    // Files given replace the set: the asset is gone.
    EXPECT_FALSE(store.files(QStringLiteral("ports")).contains(QStringLiteral("assets/data.txt")));
}

TEST_F(InstallFlow, ScratchAppsAskOnlyForAccessTheSessionLacks)
{
    current();
    sheets.atOnce = true;
    const QByteArray first = document(QStringLiteral("one"), R"("permissions": ["notify"])");
    ToolAnswer answer = call(args(first, R"(, "kind": "scratch")"));
    EXPECT_EQ(answer.result["kind"], JSONValue("scratch"));
    ASSERT_EQ(sheets.asked.size(), 1u);
    EXPECT_TRUE(sheets.asked[0].scratch);
    // A scratch app's sheet lists what the session doesn't hold yet, even for a first install,
    // where a kept app leaves this unset.
    EXPECT_EQ(sheets.asked[0].newOnly, QStringList{"notify"});

    // The session holds "notify" now: another scratch app needing no more needs no sheet...
    answer = call(args(document(QStringLiteral("two"), R"("permissions": ["notify"])"), R"(, "kind": "scratch")"));
    EXPECT_EQ(answer.result["status"], JSONValue("installed"));
    EXPECT_EQ(sheets.asked.size(), 1u);
    // ...unless it is kept, or another session asks.
    call(args(document(QStringLiteral("three"), R"("permissions": ["notify"])")));
    EXPECT_EQ(sheets.asked.size(), 2u);
    // The new session holds no access, so the same permission is asked for again.
    client = std::make_shared<ClientName>();
    call(args(document(QStringLiteral("four"), R"("permissions": ["notify"])"), R"(, "kind": "scratch")"));
    EXPECT_EQ(sheets.asked.size(), 3u);
}

TEST_F(InstallFlow, StarterCardsSkipTheSheetOnlyAsTheirBuiltInBytes)
{
    current();
    sheets.atOnce = true;
    // These are the bytes that are passed as the starter card too; the sheet is skipped because
    // the two match.
    const QByteArray card = document(QStringLiteral("water"), R"("permissions": ["notify"])");
    // Sent as text, so the exact bytes arrive. An object would be written out again in compact
    // form and could differ from the built-in card.
    const JSONValue asText = json(R"({"app": )" + JSONValue(QString::fromUtf8(card)).encoded() + "}");
    EXPECT_EQ(call(asText, false, card).result["status"], JSONValue("installed"));
    EXPECT_TRUE(sheets.asked.empty());

    // The same card with one byte changed is any other app.
    const QByteArray edited = document(QStringLiteral("tide"), R"("permissions": ["notify"] )");
    call(json(R"({"app": )" + JSONValue(QString::fromUtf8(edited)).encoded() + "}"), false,
         document(QStringLiteral("tide"), R"("permissions": ["notify"])"));
    EXPECT_EQ(sheets.asked.size(), 1u);
}

TEST_F(InstallFlow, PrefilledSettingsAreSavedAndPutBackWhenTheInstallFails)
{
    const QByteArray v1 = document(QStringLiteral("city"), R"("settings": {"city": {"type": "text"},
        "dir": {"type": "folder"}})");
    put(QStringLiteral("city"), v1);
    // Saved before current(), as the value that is already there when the first update brings
    // "Bergen".
    store.saveSettings(QStringLiteral("city"), JSONObject{{"city", "Oslo"}});
    current();
    sheets.atOnce = true;

    // Only declared settings the user need not pick are saved.
    QByteArray v2 = v1;
    v2.replace("hello", "weather");
    // "dir" is a folder, which the user has to pick, and "other" isn't declared; both are dropped
    // without failing the install.
    ToolAnswer answer = call(args(v2, R"(, "settings": {"city": "Bergen", "dir": "/tmp", "other": 1})"), true);
    ASSERT_EQ(answer.result["status"], JSONValue("installed")) << answer.result.encoded(true).constData();
    EXPECT_EQ(store.settings(QStringLiteral("city")), (JSONObject{{"city", "Bergen"}}));

    // The store can't take a new version: the answer says so, unflagged, and the settings that
    // were there before are back.
    const QString versions = *store.folder(QStringLiteral("city")) + QStringLiteral("/versions");
    ASSERT_TRUE(QDir(versions).removeRecursively());
    QFile blocker(versions);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    v2.replace("weather", "forecast");
    answer = call(args(v2, R"(, "settings": {"city": "Tromsø"})"), true);
    EXPECT_FALSE(answer.isError);
    EXPECT_EQ(answer.result["reason"], JSONValue("error"));
    EXPECT_TRUE(answer.result["message"].stringValue()->startsWith("Couldn't save the app: "));
    // "Bergen" from the update before, not "Tromsø" from the failed one.
    EXPECT_EQ(store.settings(QStringLiteral("city")), (JSONObject{{"city", "Bergen"}}));

    // A new app whose install fails leaves no settings (and no folder) behind.
    const QString apps = store.appsFolder();
    // The folder exists with a file in the place of its versions, but "fresh" isn't installed. The
    // call is therefore treated as a new app, and fails when it saves.
    QDir().mkpath(apps + QStringLiteral("/fresh"));
    QFile other(apps + QStringLiteral("/fresh/versions"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    answer = call(args(document(QStringLiteral("fresh"), R"("settings": {"city": {"type": "text"}})"),
                       R"(, "settings": {"city": "Bodø"})"));
    EXPECT_EQ(answer.result["reason"], JSONValue("error"));
    EXPECT_FALSE(store.settings(QStringLiteral("fresh")));
    EXPECT_FALSE(QFile::exists(apps + QStringLiteral("/fresh/settings.json")));

    // A new scratch app lives in another folder than a kept one: its prefilled values go there
    // with it, so it starts with them and nothing is left under apps.
    answer = call(args(document(QStringLiteral("jot"), R"("settings": {"topic": {"type": "text", "required": true}})"),
                       R"(, "kind": "scratch", "settings": {"topic": "tides"})"));
    ASSERT_EQ(answer.result["status"], JSONValue("installed")) << answer.result.encoded(true).constData();
    EXPECT_EQ(answer.result["kind"], JSONValue("scratch"));
    // "topic" is required, so its absence from a missing list shows that the prefilled value was
    // in place when the app was examined.
    EXPECT_FALSE(answer.result.member(QStringLiteral("settings_missing")));
    EXPECT_EQ(store.settings(QStringLiteral("jot")), (JSONObject{{"topic", "tides"}}));
    EXPECT_FALSE(QFileInfo::exists(apps + QStringLiteral("/jot")));
}

TEST_F(InstallFlow, SettingsStayWithAVersionThatWasWrittenButDoesNotLoad)
{
    // Builds the document for a given inbox name. arg() fills in all four %1, so the permission,
    // the source and its inbox always match, and versions b and c differ in nothing else.
    const auto tide = [](const QString& inbox) {
        return document(QStringLiteral("tide"), QStringLiteral(R"("settings": {"city": {"type": "text"}},
            "permissions": ["inbox:%1"], "sources": {"%1": {"inbox": "%1"}},
            "state": {"count": {"type": "number", "default": 0, "sync": true}})")
                                                    .arg(inbox));
    };
    put(QStringLiteral("tide"), tide(QStringLiteral("b")), true);
    store.saveSettings(QStringLiteral("tide"), JSONObject{{"city", "Oslo"}});
    current();
    sheets.atOnce = true;
    // Something outside the program spoils the new document while the install is under way.
    relay->onStop = [&] { spoil(QStringLiteral("tide")); };

    const ToolAnswer answer = call(args(tide(QStringLiteral("c")), R"(, "settings": {"city": "Bergen"})"), true);
    EXPECT_EQ(answer.result["reason"], JSONValue("error")) << answer.result.encoded(true).constData();
    EXPECT_TRUE(answer.result["message"].stringValue().value_or("").contains("Version 2 of 'tide' was saved"));
    // The new version is in the store: the settings it was sent with stay beside it.
    EXPECT_EQ(store.versionNumbers(QStringLiteral("tide")), (std::vector<int64_t>{1, 2}));
    // The difference from a failed save, where the old settings come back: here version 2 exists,
    // and "Oslo" would belong to the document it replaced.
    EXPECT_EQ(store.settings(QStringLiteral("tide")), (JSONObject{{"city", "Bergen"}}));
}

TEST_F(InstallFlow, TheAnswerSaysWhatTheUserStillHasToDo)
{
    current();
    sheets.atOnce = true;
    // This and the other fragment below that ends in a comma go in front of the permissions, so
    // they can be joined to them as they are.
    const QString signIn = R"("oauth": {"gh": {"name": "Hub", "authorize": "https://example.com/a",
        "token": "https://example.com/t", "client_id": "c", "hosts": ["api.example.com"]}}, )";
    const QString wiring = QStringLiteral(
        "Wire it up: with the user's OK, merge each inbox's hooks_snippet into their Claude Code hooks (e.g. "
        "~/.claude/settings.json), keeping existing hooks. hook_command reads the hook's JSON on stdin and always "
        "exits "
        "0. The user can also copy it from the app's Settings.");
    const QString keys =
        QStringLiteral("The user now pastes the secret for feed-key in the setup sheet; it goes to the "
                       "keyring. Don't ask them for it in chat.");
    const QString hub = QStringLiteral("The user signs in with Hub on the app's card (in their web browser, on this "
                                       "computer). Don't ask them for a token or password in chat.");
    struct Case {
        const char* id;
        QString members;
        // Unset when the answer must have no message at all.
        std::optional<QString> message;
    };
    const QString inboxSource = R"("hook": {"inbox": "hook", "mode": "push"})";
    const QString feed = R"("feed": {"fetch": "https://api.example.com/f", "auth": "feed-key"})";
    const QString me = R"("me": {"fetch": "https://api.example.com/me", "auth": "oauth:gh"})";
    const QString two =
        R"("settings": {"a": {"type": "text", "required": true}, "b": {"type": "text", "required": true}}, )";
    // The cases show how the parts combine. A secret to paste or a sign-in pushes the inbox wiring
    // out, as in "keyed" and "signed"; with both, the secret comes first. Missing settings come
    // before either, and the sentence that the app runs once they are filled in is dropped when a
    // sign-in is still due.
    const Case cases[] = {
        {"plain", QString(), std::nullopt},
        {"wired", QStringLiteral(R"("permissions": ["inbox:hook"], "sources": {%1})").arg(inboxSource),
         QStringLiteral("Installed. ") + wiring},
        {"keyed",
         QStringLiteral(R"("permissions": ["inbox:hook", "net:api.example.com"], "sources": {%1, %2})")
             .arg(inboxSource, feed),
         QStringLiteral("Installed. ") + keys},
        {"signed",
         signIn
             + QStringLiteral(R"("permissions": ["inbox:hook", "net:api.example.com", "net:example.com"],
            "sources": {%1, %2})")
                   .arg(inboxSource, me),
         QStringLiteral("Installed. ") + hub},
        {"both",
         signIn
             + QStringLiteral(R"("permissions": ["net:api.example.com", "net:example.com"], "sources": {%1, %2})")
                   .arg(feed, me),
         QStringLiteral("Installed. ") + keys + u' ' + hub},
        {"setup", two + QStringLiteral(R"("permissions": ["inbox:hook"], "sources": {%1})").arg(inboxSource),
         QStringLiteral("Installed. The user now sees a setup sheet for: a, b. The app runs once they finish it. ")
             + wiring},
        {"setup-signed",
         two + signIn
             + QStringLiteral(R"("permissions": ["net:api.example.com", "net:example.com"], "sources": {%1})").arg(me),
         QStringLiteral("Installed. The user now sees a setup sheet for: a, b. ") + hub},
    };
    QStringList setups;
    // Takes the place of the setup window and notes the app ids in the order of the cases.
    program.install.showSetup = [&setups](RunningApp& app) { setups.append(app.id()); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ToolAnswer answer = call(args(document(QString::fromLatin1(c.id), c.members)));
        ASSERT_EQ(answer.result["status"], JSONValue("installed")) << answer.result.encoded(true).constData();
        const JSONValue* message = answer.result.member(QStringLiteral("message"));
        EXPECT_EQ(message ? message->stringValue() : std::nullopt, c.message);
        // Looks for the quoted key "inbox", which the sources use. The permission "inbox:hook"
        // doesn't match, since a colon follows there in place of the closing quote.
        const bool hasInbox = c.members.contains(QStringLiteral("\"inbox\""));
        EXPECT_EQ(answer.result.member(QStringLiteral("inboxes")) != nullptr, hasInbox);
    }
    // The setup sheet opens for the apps with an inbox or something missing.
    EXPECT_EQ(setups, (QStringList{"wired", "keyed", "signed", "both", "setup", "setup-signed"}));
}

TEST_F(InstallFlow, IconsPrivacyAccessAndPreviewsAfterTheInstall)
{
    current();
    sheets.atOnce = true;
    services.snapshotCardPNG = [](RunningApp&) { return std::optional<QByteArray>(png()); };
    // current() has already opened the library, so the hook is set on the library's own services
    // as well.
    library->services().snapshotCardPNG = services.snapshotCardPNG;
    // The co_return after the throw is never reached, but without it the lambda wouldn't be a
    // coroutine, and the error would be thrown at the caller instead of through the task.
    program.install.fetchIcon = [](QUrl) -> QCoro::Task<QByteArray> {
        throw Error(QStringLiteral("The icon address answered 404"));
        co_return QByteArray();
    };
    program.install.missingAccess = [](std::vector<SystemAccess> needed) -> QCoro::Task<std::vector<SystemAccess>> {
        // Reports all the access an app needs as missing, so the answer shows exactly what was
        // worked out from its permissions.
        co_return needed;
    };
    std::vector<std::pair<std::vector<SystemAccess>, JSONValue>> asked;
    program.install.askForMissing = [&asked](std::vector<SystemAccess> missing, JSONValue document) {
        asked.emplace_back(std::move(missing), std::move(document));
    };

    const QString base64 = QString::fromLatin1(png().toBase64());
    ToolAnswer answer = call(
        args(document(QStringLiteral("shown")), QStringLiteral(R"(, "icon_image": {"png_base64": "%1"})").arg(base64)));
    ASSERT_EQ(answer.result["status"], JSONValue("installed")) << answer.result.encoded(true).constData();
    EXPECT_TRUE(store.icon(QStringLiteral("shown")));
    EXPECT_TRUE(store.preview(QStringLiteral("shown")));
    EXPECT_FALSE(answer.result.member(QStringLiteral("system_access_missing")));

    answer = call(args(document(QStringLiteral("linked"), R"("permissions": ["notify", "screen.capture"])"),
                       R"(, "icon_image": {"url": "https://example.com/icon.png"})"));
    ASSERT_EQ(answer.result["status"], JSONValue("installed")) << answer.result.encoded(true).constData();
    // A failed icon download doesn't undo the install: the app is there without an icon, and the
    // reason is added as the last warning.
    EXPECT_FALSE(store.icon(QStringLiteral("linked")));
    EXPECT_EQ(answer.result["warnings"].arrayValue()->back(),
              json(R"({"path": "icon_image.url", "code": "icon_unavailable",
                       "message": "The icon address answered 404. The app uses its SF Symbol instead."})"));
    // The document names notify before screen.capture, while the list has screen recording first,
    // so its order isn't the document's.
    EXPECT_EQ(answer.result["system_access_missing"], json(R"(["screen_recording", "notifications"])"));
    EXPECT_TRUE(answer.result["system_access_message"].stringValue()->startsWith(
        "Your computer hasn't allowed Merrowby Screen Recording and Notifications yet."));
    // The person is asked for the same two, with the installed document; not for an app that
    // needs none.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, (std::vector<SystemAccess>{SystemAccess::ScreenRecording, SystemAccess::Notifications}));
    EXPECT_EQ(asked[0].second["app"], JSONValue("linked"));
}

} // namespace
} // namespace merrowby
