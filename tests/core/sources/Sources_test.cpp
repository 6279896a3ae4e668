/*
 * Runs source declarations through Sources::run with hand-made Inputs and checks which kind is
 * chosen, what is refused and which value comes back. inputs() sets up scope and permissions, a
 * test adds the services it wants, and runOnce drives the coroutine to its end; failure() and
 * refusal() turn the two expected exceptions into values. Many tests first leave a service out,
 * which shows what is checked before it is needed. The last tests cover the trimming of raw
 * bodies, the search for bindings to a body, and the slots that commands wait for.
 */
#include "core/grants/Grants.h"
#include "core/sources/ProcessSlots.h"
#include "core/sources/Sources.h"
#include "tests/core/TestJson.h"
#include "tests/core/async/TestLoop.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <exception>

namespace merrowby {

namespace {

// The quote around the filter's argument is never closed.
const char* const unparsable = "$x | f:'abc";

using TestJson::json;

Sources::Inputs inputs(const QStringList& declared, const QStringList& granted)
{
    // The scope has one root, "on", and a fixed clock, which is why 1700000000 turns up in
    // expected values below.
    Scope scope(JSONObject{{"on", true}}, QLocale::c(), QTimeZone::utc(), QDateTime::fromSecsSinceEpoch(1700000000));
    return Sources::Inputs(
        scope, GrantSubject("demo-app", declared, granted, std::nullopt, Origin::source(QStringLiteral("x"))));
}

// Awaits the run inside a coroutine that keeps its error: the blocking wait of this QCoro
// version drops a failure and waits forever.
QCoro::Task<void> settle(QCoro::Task<Fetch::Outcome> task, Fetch::Outcome* outcome, std::exception_ptr* failure)
{
    // Both pointers are written when the task ends, so their targets must live until then; runOnce
    // keeps them on its stack while it blocks.
    try {
        *outcome = co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
}

Fetch::Outcome runOnce(const JSONValue& declaration, const Sources::Inputs& in)
{
    Fetch::Outcome outcome;
    std::exception_ptr failure;
    TestLoop::run(settle(Sources::run(declaration, in), &outcome, &failure));
    // Rethrown outside the coroutine, so that callers can catch the failure by its own type.
    if (failure)
        std::rethrow_exception(failure);
    return outcome;
}

// The message of the Fetch::Failure a run throws, or "" when it throws something else or nothing.
QString failure(const JSONValue& declaration, const Sources::Inputs& in)
{
    // An empty result doesn't prove success: a GrantDenied ends up there too. Tests therefore
    // compare with the full message.
    try {
        runOnce(declaration, in);
    } catch (const Fetch::Failure& failure) {
        return failure.message;
    } catch (...) {
    }
    return QString();
}

std::optional<GrantDenied> refusal(const JSONValue& declaration, const Sources::Inputs& in)
{
    // None covers a run that succeeds as well as one that fails in another way, so tests assert a
    // value before they read it.
    try {
        runOnce(declaration, in);
    } catch (const GrantDenied& denied) {
        return denied;
    } catch (...) {
    }
    return std::nullopt;
}

// A clipboard that holds `copy` and keeps the kinds it was last asked for.
class HeldClipboard : public ClipboardService {
public:
    ClipboardSnapshot copy;
    QStringList asked;

    QCoro::Task<ClipboardSnapshot> read(QStringList kinds) override
    {
        asked = std::move(kinds);
        co_return ClipboardSnapshot(copy); // a copy: co_return of an lvalue moves from it
    }
};

SourceServices::Clipboard clipboardLibrary(QStringList* screened = nullptr)
{
    SourceServices::Clipboard read;
    read.asked = [](JSONValue member) { return QStringList{member.plainText()}; };
    read.ignored = [](JSONValue declaration, Scope) { return QStringList{declaration["ignore"].plainText()}; };
    // A copy whose origin is unknown is never ignored.
    read.isIgnored = [](std::optional<QString> id, QStringList ignored) { return id && ignored.contains(*id); };
    read.screen = [screened](QStringList files, int max) {
        if (screened)
            *screened = files;
        // Removed before the cut to `max`, so a protected file doesn't use up one of the places.
        files.removeAll("/protected/key");
        return files.mid(0, max);
    };
    // Echoes what it was handed, so one comparison covers the text, the number of files left after
    // screening, the folder and the clock.
    read.value = [](ClipboardSnapshot copy, std::optional<QString> tmp, QDateTime now) {
        return JSONValue{{"text", copy.text.value_or(QString())},
                         {"files", qsizetype(copy.files.size())},
                         {"tmp", tmp.value_or(QString())},
                         {"at", now.toSecsSinceEpoch()}};
    };
    return read;
}

TEST(SourcesTest, InboxSourcesAreNeverRun)
{
    // The declaration is also switched off and names a second kind, so the message shows that the
    // inbox check comes before both.
    const Sources::Inputs in = inputs({}, {});
    EXPECT_EQ(failure(json(R"({"inbox": "x", "when": false, "devices": true})"), in),
              "Inbox sources are pushed to, not run");
}

TEST(SourcesTest, WhenSwitch)
{
    const Scope scope(JSONObject{{"on", true}, {"off", false}}, QLocale::c(), QTimeZone::utc(), QDateTime());
    // Only false and null switch a source off, written directly or reached through an expression.
    // Zero and an empty list leave it on. A missing root gives null and so means off, as does an
    // expression that can't be read, while a declaration that isn't an object has no switch.
    struct Case {
        JSONValue declaration;
        bool off;
    } cases[] = {
        {json(R"({"fetch": {}})"), false},
        {json(R"({"when": true})"), false},
        {json(R"({"when": false})"), true},
        {json(R"({"when": null})"), true},
        {json(R"({"when": 0})"), false},
        {json(R"({"when": []})"), false},
        {json(R"({"when": "$on"})"), false},
        {json(R"({"when": "$off"})"), true},
        {json(R"({"when": "$missing"})"), true},
        {JSONValue{{"when", unparsable}}, true},
        {json(R"([1])"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sources::isOff(c.declaration, scope), c.off) << c.declaration.encoded().toStdString();

    // Off reads nothing: a command source would otherwise need its service.
    EXPECT_TRUE(runOnce(json(R"({"cli": "date", "when": false})"), inputs({}, {})).isNotModified());
    // On, a command goes to the sandboxed runner, whose permission check refuses this one.
    const std::optional<GrantDenied> denied = refusal(json(R"({"cli": "date", "when": 0})"), inputs({}, {}));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->permission, "cli:date");
}

TEST(SourcesTest, DevicesListThoseWithAnId)
{
    Sources::Inputs in = inputs({"send:notes"}, {"send:notes"});
    // The phone has no id, so nothing could be sent to it and it is left out of the list.
    in.devices = {{"Laptop", QStringLiteral("dev_abc234")}, {"Phone", std::nullopt}};
    // With both keys present "devices" wins; a fetch would fail here, as no such service is set.
    const Fetch::Outcome outcome = runOnce(json(R"({"devices": true, "fetch": {}})"), in);
    EXPECT_EQ(outcome, Fetch::Outcome::newValue(json(R"([{"label": "Laptop", "value": "dev_abc234"}])")));

    // A grant to every app's inbox covers a declared send to one app's inbox.
    Sources::Inputs wildcard = inputs({"send:other-app/notes"}, {"send:*/notes"});
    EXPECT_FALSE(runOnce(json(R"({"devices": true})"), wildcard).isNotModified());
    // Neither declared send is covered by the grant, and the refusal names the first one.
    const auto ungranted =
        refusal(json(R"({"devices": true})"), inputs({"send:app-a/notes", "send:b"}, {"send:*/other"}));
    ASSERT_TRUE(ungranted);
    EXPECT_EQ(ungranted->permission, "send:app-a/notes");

    const auto denied = refusal(json(R"({"devices": true})"), inputs({"notify"}, {"notify"}));
    ASSERT_TRUE(denied);
    // Nothing is declared that could be named, so a question mark takes the place of the inbox.
    EXPECT_EQ(denied->permission, "send:?");
    EXPECT_EQ(denied->message, "'demo-app' doesn't send to your devices, so it can't list them");
}

TEST(SourcesTest, ClipboardChecksThenReads)
{
    const JSONValue declaration = json(R"({"clipboard": "text", "ignore": "com.vault"})");
    // Without the permission the refusal comes first, even where no reader exists.
    const auto denied = refusal(declaration, inputs({}, {}));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->message, "'demo-app' doesn't declare 'clipboard.read', so it can't do this");

    Sources::Inputs in = inputs({"clipboard.read"}, {"clipboard.read"});
    // Two parts are needed, the reading functions and a clipboard. The message is the same with
    // neither and with the functions alone.
    EXPECT_EQ(failure(declaration, in), "Clipboard sources run on the desktop only");
    in.services.clipboard = clipboardLibrary();
    EXPECT_EQ(failure(declaration, in), "Clipboard sources run on the desktop only");

    auto clipboard = std::make_shared<HeldClipboard>();
    // A reference into the shared clipboard, so changes made further down reach the runs without
    // setting `in` again.
    ClipboardSnapshot& copy = clipboard->copy;
    in.clipboard = clipboard;
    in.tmp = QStringLiteral("/tmp/demo");
    copy.text = QStringLiteral("hello");
    copy.files = {"/home/a.txt", "/protected/key"};
    // Two files were copied but one counts, since the protected one is screened out.
    EXPECT_EQ(runOnce(declaration, in),
              Fetch::Outcome::newValue(json(R"({"text": "hello", "files": 1, "tmp": "/tmp/demo", "at": 1700000000})")));
    EXPECT_EQ(clipboard->asked, QStringList{"text"});

    // A copy from an ignored program leaves the source's value as it was, instead of emptying it.
    copy.fromID = QStringLiteral("com.vault");
    EXPECT_TRUE(runOnce(declaration, in).isNotModified());
    // Cleared first, so that the next result can come only from `hidden`.
    copy.fromID.reset();
    copy.hidden = true;
    EXPECT_TRUE(runOnce(declaration, in).isNotModified());
}

TEST(SourcesTest, ActivityChecksEachPermissionThenReads)
{
    const JSONValue declaration = json(R"({"activity": ["running", "mic"]})");
    // "running" is asked first and allowed, but the general permission is checked before it and is
    // the one refused.
    const auto denied = refusal(declaration, inputs({"activity.apps"}, {"activity.apps"}));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->permission, "activity");
    const auto notAllowed = refusal(declaration, inputs({"activity", "activity.apps"}, {"activity"}));
    ASSERT_TRUE(notAllowed);
    // Declared but not granted: this gives a different message from an undeclared permission, and
    // the user can still allow it.
    EXPECT_EQ(notAllowed->permission, "activity.apps");
    EXPECT_TRUE(notAllowed->message.startsWith("You haven't allowed 'demo-app'"));

    Sources::Inputs in = inputs({"activity", "activity.apps"}, {"activity", "activity.apps"});
    EXPECT_EQ(failure(declaration, in), "Activity sources run on the desktop only");
    QStringList askedItems;
    in.activity = [&askedItems](QStringList asked) -> QCoro::Task<Activity::Snapshot> {
        askedItems = asked;
        Activity::Snapshot snapshot;
        // Only mic is read; "running" was asked too, so the value shows it as an empty list.
        snapshot.mic = true;
        co_return snapshot;
    };
    EXPECT_EQ(runOnce(declaration, in), Fetch::Outcome::newValue(json(R"({"mic": true, "running": []})")));
    // The reader gets the items in their fixed order, not in that of the declaration.
    EXPECT_EQ(askedItems, (QStringList{"mic", "running"}));

    // Nothing asked needs no permission and reads an empty object.
    Sources::Inputs bare = inputs({}, {});
    // A reader is still needed: only the permission check falls away when nothing is asked.
    bare.activity = in.activity;
    EXPECT_EQ(runOnce(json(R"({"activity": true})"), bare), Fetch::Outcome::newValue(JSONValue(JSONObject{})));
}

TEST(SourcesTest, FolderNeedsASettingItsPermissionAndAPickedFolder)
{
    // The checks run in a fixed order, and each step below removes one obstacle: the form of the
    // setting, the permission, the chosen folder, then the listing service.
    Sources::Inputs in = inputs({"files.read:inbox"}, {"files.read:inbox"});
    for (const char* member :
         {R"("/home/me/inbox")", R"("$settings.inbox.sub")", R"("$settings.inbox | upper")", "3"}) {
        // Only a plain reference to one setting will do. A literal path, a deeper path, a filter
        // and a number are each turned down, though the permission is there.
        const JSONValue declaration = *JSONValue::parse(QByteArray(R"({"folder": )") + member + "}");
        EXPECT_EQ(failure(declaration, in), "A folder source takes a folder setting like $settings.inbox") << member;
    }
    const JSONValue declaration = json(R"({"folder": "$settings.inbox"})");
    EXPECT_EQ(failure(declaration, in), QString::fromUtf8("Choose a folder for 'inbox' first (⋯ › Settings…)"));

    // No folder is chosen here either, yet the refusal comes first, so an app without the
    // permission isn't told to ask for a folder.
    const auto denied = refusal(declaration, inputs({}, {}));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->permission, "files.read:inbox");

    in.folders.insert("inbox", "/home/me/In");
    EXPECT_EQ(failure(declaration, in), "Folder listings aren't available here");
    // The previous value goes to the listing along with the folder and a maximum of 1000.
    in.last = JSONValue{{"files", JSONArray{}}};
    in.services.folderValue = [](QString folder, std::optional<JSONValue> last, int max) {
        return JSONValue{{"folder", folder}, {"had", last.has_value()}, {"max", max}};
    };
    EXPECT_EQ(runOnce(declaration, in),
              Fetch::Outcome::newValue(json(R"({"folder": "/home/me/In", "had": true, "max": 1000})")));

    // A granted write covers reading.
    Sources::Inputs writer = inputs({"files.write:inbox"}, {"files.write:inbox"});
    writer.folders = in.folders;
    writer.services.folderValue = in.services.folderValue;
    EXPECT_FALSE(runOnce(declaration, writer).isNotModified());
}

TEST(SourcesTest, CalendarAndRemindersResolveTheirQuery)
{
    Sources::Inputs in = inputs({"calendar.read", "reminders.read"}, {"calendar.read", "reminders.read"});
    // The permission is granted here, so what stops the run is the missing service.
    EXPECT_EQ(failure(json(R"({"calendar": {}})"), in), "Calendars aren't available here");
    EXPECT_EQ(failure(json(R"({"reminders": {}})"), in), "Reminders aren't available here");
    in.services.events = [](JSONValue query, QDateTime now) -> QCoro::Task<JSONValue> {
        co_return JSONValue{{"query", query}, {"now", now.toSecsSinceEpoch()}};
    };
    in.services.reminders = [](JSONValue query) -> QCoro::Task<JSONValue> { co_return query; };
    // Expressions are resolved at any depth before the service sees the query: "$on" inside the
    // list arrives as true. The clock comes from the scope.
    EXPECT_EQ(runOnce(json(R"({"calendar": {"days": ["$on"]}})"), in),
              Fetch::Outcome::newValue(json(R"({"query": {"days": [true]}, "now": 1700000000})")));
    EXPECT_EQ(runOnce(json(R"({"reminders": {"list": "$on"}})"), in),
              Fetch::Outcome::newValue(json(R"({"list": true})")));

    // Allowing one of the two services doesn't open the other.
    const auto denied = refusal(json(R"({"reminders": {}})"), inputs({"calendar.read"}, {"calendar.read"}));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->permission, "reminders.read");
}

TEST(SourcesTest, SystemAndFetchGoToTheirServices)
{
    Sources::Inputs in = inputs({}, {});
    // Without a service of its own a system source is read through the checked reading.
    const std::optional<GrantDenied> unread = refusal(json(R"({"system": "wifi"})"), in);
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->permission, "wifi.read");
    EXPECT_EQ(failure(json(R"({"fetch": "https://x"})"), in), "Fetching isn't available here");

    in.services.system = [](JSONValue declaration, GrantSubject,
                            std::shared_ptr<SystemService>) -> QCoro::Task<JSONValue> {
        co_return declaration["system"];
    };
    // With both keys present the system service is used, not the fetch.
    EXPECT_EQ(runOnce(json(R"({"system": "wifi", "fetch": "https://x"})"), in), Fetch::Outcome::newValue("wifi"));

    std::optional<QString> sentTag;
    Fetch::Outcome reply = Fetch::Outcome::newValue(JSONValue{{"status", 200}, {"body", QString(20000, 'a')}}, "e1");
    in.etag = QStringLiteral("e0");
    // Captured by reference, so `reply` can be changed between runs without replacing the service.
    in.services.fetch = [&](JSONValue, Scope, GrantSubject, std::optional<QString> etag,
                            std::shared_ptr<HTTPSession>) -> QCoro::Task<Fetch::Outcome> {
        sentTag = etag;
        co_return Fetch::Outcome(reply); // a copy: co_return of an lvalue moves from it
    };
    // Without "raw" the value is the fetch's own.
    EXPECT_EQ(runOnce(json(R"({"fetch": "https://x"})"), in), reply);
    // The tag of the last reply is handed on, which lets the service answer that nothing changed.
    EXPECT_EQ(sentTag, QStringLiteral("e0"));

    // A raw reply loses its body unless `keepBody` is set; the status and the new tag stay.
    const Fetch::Outcome raw = runOnce(json(R"({"fetch": "https://x", "raw": true})"), in);
    EXPECT_EQ(raw.etag, QStringLiteral("e1"));
    EXPECT_EQ(raw.value["body"], JSONValue());
    in.keepBody = true;
    const Fetch::Outcome kept = runOnce(json(R"({"fetch": "https://x", "raw": true})"), in);
    // The 20000 characters are cut to the limit, and "truncated" tells the reader that the text
    // isn't whole.
    EXPECT_EQ(kept.value["body"].stringValue()->size(), Sources::maxRawBody);
    EXPECT_EQ(kept.value["truncated"], JSONValue(true));

    // An unchanged reply has no value to trim and must pass through as it is, even with "raw".
    reply = Fetch::Outcome::notModified();
    EXPECT_TRUE(runOnce(json(R"({"fetch": "https://x", "raw": true})"), in).isNotModified());

    // Service failures pass through unchanged.
    in.services.fetch = [](JSONValue, Scope, GrantSubject, std::optional<QString>,
                           std::shared_ptr<HTTPSession>) -> QCoro::Task<Fetch::Outcome> {
        // The co_return after it is never reached, but it makes the lambda a coroutine, so the
        // failure travels in the task and not out of the call itself.
        throw Fetch::Failure("Couldn't reach x");
        co_return Fetch::Outcome::notModified();
    };
    EXPECT_EQ(failure(json(R"({"fetch": "https://x"})"), in), "Couldn't reach x");
}

TEST(SourcesTest, TrimRaw)
{
    const auto body = [](const JSONValue& value) { return JSONValue{{"status", 200}, {"body", value}}; };
    const QString cut(Sources::maxRawBody, 'a');
    const QString justUnder(Sources::maxRawBody - 1, 'a'); // its quotes make it too long
    const QString justOver(Sources::maxRawBody + 1, 'a');
    // 16383 bytes, then a two-byte character that the cut halves.
    const QString halved = justUnder + QString::fromUtf8("é");
    // A value without a body comes back unchanged. Without `keepBody` the body becomes null and no
    // mark is set, since it was left out on purpose. A text that is too long is cut to the limit,
    // counted in bytes, so a halved character turns into U+FFFD. A list that is too long can't be
    // cut and still be valid, so it becomes null with the mark.
    struct Case {
        JSONValue value;
        bool keepBody;
        JSONValue expected;
    } cases[] = {
        {JSONValue("plain"), true, JSONValue("plain")},
        {JSONValue{{"status", 200}}, false, JSONValue{{"status", 200}}},
        {body("short"), false, body(nullptr)},
        {body(QString(20000, 'a')), false, body(nullptr)},
        {body(QString(20000, 'a')), true, body(cut).merging({{"truncated", true}})},
        {body(justOver), true, body(cut).merging({{"truncated", true}})},
        {body(halved), true, body(justUnder + QChar(0xFFFD)).merging({{"truncated", true}})},
        {body(justUnder), true, body(nullptr).merging({{"truncated", true}})},
        {body(json(R"({"a": [1, 2]})")), true, body(json(R"({"a": [1, 2]})"))},
        {body(JSONValue::array({justOver})), true, body(nullptr).merging({{"truncated", true}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sources::trimRaw(c.value, c.keepBody), c.expected) << c.value.encoded().left(60).toStdString();
}

TEST(SourcesTest, BindsBody)
{
    // The name must match in full and "body" must end there: a dot, a brace or the end of the text
    // may follow, but not a letter, underscore or hyphen. Text under a "scripts" key is skipped at
    // the top and deeper down, and values that aren't text are passed over.
    struct Case {
        const char* document;
        bool binds;
    } cases[] = {
        {R"({"cards": {"main": {"body": [{"text": "Got {$news.body}"}]}}})", true},
        {R"({"cards": [{"text": "$news.body.items"}]})", true},
        {R"({"cards": [{"text": "$news.body"}]})", true},
        {R"({"cards": [{"text": "$news.bodytext"}]})", false},
        {R"({"cards": [{"text": "$news.body_2"}]})", false},
        {R"({"cards": [{"text": "$news.body-x"}]})", false},
        {R"({"cards": [{"text": "$newsy.body"}]})", false},
        {R"({"scripts": {"a.sh": "echo $news.body"}, "cards": [1, true, null]})", false},
        {R"({"cards": {"scripts": "$news.body"}})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sources::bindsBody("news", json(c.document)), c.binds) << c.document;
    // Metacharacters in the name are taken literally.
    EXPECT_TRUE(Sources::bindsBody("a.b", json(R"(["$a.b.body"])")));
    // Read as a pattern, the dot in "a.b" would match the X here.
    EXPECT_FALSE(Sources::bindsBody("a.b", json(R"(["$aXb.body"])")));
}

TEST(SourcesTest, CommandsWaitForASlotAndAlwaysGiveItBack)
{
    TestLoop::ensureApp();
    // A single slot, so that one command left holding it would block the next. It is declared
    // before `in`, which only points to it.
    ProcessSlots slots(1);
    Sources::Inputs in = inputs({}, {});
    in.slots = &slots;
    in.scripts = QStringLiteral("/apps/demo/scripts");
    std::optional<QString> scriptsSeen;
    in.services.command = [&scriptsSeen](JSONValue declaration, Scope, GrantSubject,
                                         std::optional<QString> scripts) -> QCoro::Task<JSONValue> {
        // Noted before the failure below, so the scripts folder is seen whether or not the command
        // succeeds.
        scriptsSeen = scripts;
        if (declaration["cli"] == JSONValue("false"))
            throw Fetch::Failure("exit 1");
        co_return declaration["cli"];
    };

    // A two-kind declaration with no kind key known to sources is a command.
    EXPECT_EQ(runOnce(json(R"({"cli": "date"})"), in), Fetch::Outcome::newValue("date"));
    EXPECT_EQ(scriptsSeen, QStringLiteral("/apps/demo/scripts"));
    EXPECT_EQ(failure(json(R"({"cli": "false"})"), in), "exit 1");
    // One command succeeded and one threw, and the slot is free again after both.
    EXPECT_EQ(slots.freeSlots(), 1);

    // While the only slot is taken, the command waits; releasing it lets the command run.
    TestLoop::run(slots.acquire());
    EXPECT_EQ(slots.freeSlots(), 0);
    // Fires once runOnce spins the event loop, when the command is already queued. The release has
    // to happen in there, because runOnce blocks and nothing after it could free the slot.
    QTimer::singleShot(0, [&slots] {
        EXPECT_EQ(slots.waiting(), 1);
        slots.release();
    });
    EXPECT_EQ(runOnce(json(R"({"cli": "late"})"), in), Fetch::Outcome::newValue("late"));
    // The waiting command took the released slot and gave it back, leaving the count where it
    // started.
    EXPECT_EQ(slots.freeSlots(), 1);
    EXPECT_EQ(slots.waiting(), 0);
}

} // namespace
} // namespace merrowby
