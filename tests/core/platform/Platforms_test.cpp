/*
 * Works out on which platforms the pieces of an app run, from single steps and settings up to
 * actions, sources, permissions and the whole app. Limits are combined by intersection: a list of
 * steps runs only where each of its steps does, and an action is narrowed further by its
 * "runs_on". What blocks the app on the phone then narrows its actions in the reports. Inbox
 * sources also depend on the answers installed in DeviceSync, which is shared state, so a test
 * that sets them has to put them back.
 */
#include "core/platform/DeviceSync.h"
#include "core/platform/Platforms.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// These are the expected answers, with macos first. QStringList compares in order, so a result of
// the same platforms the other way round would fail.
const QStringList both{"macos", "ios"};
const QStringList mac{"macos"};
const QStringList phone{"ios"};

// A QSet has no fixed order, so the result of Platforms::steps goes through inOrder before it is
// compared with a list.
QStringList ordered(const QSet<QString>& platforms)
{
    return Platforms::inOrder(platforms);
}

// Answers sends to the inboxes given, for the inbox rule of sources.
class FixedSends : public DeviceSync {
public:
    explicit FixedSends(QStringList inboxes) : m_inboxes(std::move(inboxes)) {}
    // The document is ignored, so an app counts as sending to these inboxes even when it has no
    // send step of its own.
    QStringList sendsTo(const JSONValue&) const override { return m_inboxes; }

private:
    QStringList m_inboxes;
};

// Installs answers for one test and puts the base back after it.
struct InstalledSends {
    explicit InstalledSends(QStringList inboxes) { DeviceSync::install(std::make_shared<FixedSends>(inboxes)); }
    // What install sets outlasts the test, and would change how later tests judge inbox sources.
    // The destructor also runs when a failed ASSERT leaves the test early.
    ~InstalledSends() { DeviceSync::install(nullptr); }
};

TEST(PlatformsTest, ShowsByThePlatformsKey)
{
    struct Case {
        const char* value;
        bool onMac;
        bool onPhone;
    };
    // An empty array shows the value nowhere, while a key that is missing or no array sets no
    // limit. Entries that aren't text are passed over, so ["ios", 3] means the phone alone.
    const Case cases[] = {
        {R"({"platforms": []})", false, false},
        {R"({"platforms": "ios"})", true, true},
        {R"({"platforms": ["ios", 3]})", false, true},
        {R"({})", true, true},
        {R"("text")", true, true},
        {R"([1])", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Platforms::shows(json(c.value), "macos"), c.onMac);
        EXPECT_EQ(Platforms::shows(json(c.value), "ios"), c.onPhone);
    }
    // A platform outside the known two is dropped, not sorted to the end: three go in and two come
    // out.
    EXPECT_EQ(Platforms::inOrder({"ios", "watchos", "macos"}), both);
    EXPECT_EQ(Platforms::current(), "macos");
}

TEST(PlatformsTest, StepsAndStepLists)
{
    struct Case {
        const char* steps;
        QStringList platforms;
    };
    // An empty list limits nothing, so it gives both. photos.pick runs on ios and cli on macos,
    // which leaves no platform for a list with the two of them. Nested "then" and "do" lists
    // narrow their step, but an "else" that is no list is passed over. A step of no known kind
    // runs nowhere, and one with both fetch and cli is judged by its fetch. Writing to the
    // clipboard is held to the Mac once an image or a files key is there, even with an empty list.
    const Case cases[] = {
        {R"([])", both},
        {R"([{"cli": "ls"}])", mac},
        {R"([{"photos.pick": {}}, {"cli": "ls"}])", {}},
        {R"([{"clipboard.write": {"text": "x"}}])", both},
        {R"([{"clipboard.write": {"image": "$shot"}}])", mac},
        {R"([{"clipboard.write": {"files": []}}])", mac},
        {R"([{"if": "$x", "then": [{"script": "a"}]}])", mac},
        {R"([{"each": "$list", "do": [{"photos.pick": {}}]}])", phone},
        {R"([{"if": "$x", "else": "not a list"}])", both},
        {R"(["text"])", {}},
        {R"([{"nothing": 1}])", {}},
        {R"([{"fetch": "https://a.example", "cli": "ls"}])", both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        // The array is dereferenced without a check, so each row has to be a JSON array.
        EXPECT_EQ(ordered(Platforms::steps(*json(c.steps).arrayValue())), c.platforms);
    }
}

TEST(PlatformsTest, ActionsWithSaveTargetsAndRunsOn)
{
    // Most of these actions differ only in where files.save puts its file, so the platforms come
    // from the setting named after "$settings.". The "nested" one has its save inside a "then"
    // list, to show that the settings are still looked up at that depth.
    const JSONValue document = json(R"({
        "settings": {
            "dir": {"type": "folder"},
            "store": {"type": "storage"},
            "local": {"type": "storage", "allow": ["folder"]},
            "phoneonly": {"type": "text", "platforms": ["ios"]}
        },
        "actions": {
            "to_folder": {"steps": [{"files.save": {"to": "$settings.dir"}}]},
            "to_storage": {"steps": [{"files.save": {"to": "$settings.store"}}]},
            "to_local": {"steps": [{"files.save": {"to": "$settings.local"}}]},
            "to_phone": {"steps": [{"files.save": {"to": "$settings.phoneonly"}}]},
            "to_unknown": {"steps": [{"files.save": {"to": "$settings.nope"}}]},
            "to_path": {"steps": [{"files.save": {"to": "/tmp/x"}}]},
            "nested": {"steps": [{"if": true, "then": [{"files.save": {"to": "$settings.dir"}}]}]},
            "phone_only": {"runs_on": ["ios"], "steps": [{"set": {"a": 1}}]},
            "phone_cli": {"runs_on": ["ios"], "steps": [{"cli": "ls"}]},
            "runs_on_text": {"runs_on": "ios", "steps": []},
            "as_array": [1, 2]
        }
    })");
    struct Case {
        const char* action;
        QStringList platforms;
    };
    // A target setting the document lacks gives no platform, but a plain path gives both.
    // "phone_cli" intersects ios from "runs_on" with macos from its cli step and ends up empty. A
    // "runs_on" that is text sets no limit, and neither does an action written as an array, while
    // a missing action runs nowhere.
    const Case cases[] = {
        {"to_folder", mac}, {"to_storage", both},   {"to_local", mac},  {"to_phone", phone},
        {"to_unknown", {}}, {"to_path", both},      {"nested", mac},    {"phone_only", phone},
        {"phone_cli", {}},  {"runs_on_text", both}, {"as_array", both}, {"missing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(Platforms::action(c.action, document), c.platforms);
    }
    EXPECT_EQ(Platforms::action("to_path", json("{}")), QStringList());
}

TEST(PlatformsTest, SourcesByKindWordInboxAndPlatforms)
{
    // These three documents differ only in what bears on inboxes: one never syncs, one syncs but
    // sends nothing, and one syncs and sends to "notes" itself.
    const JSONValue quiet = json(R"({"sync": "never"})");
    const JSONValue syncing = json(R"({})");
    const JSONValue sending = json(R"({"actions": {"post": {"steps": [{"send": {"notes": "$x"}}]}}})");
    struct Case {
        const char* source;
        // This is a reference, so the documents have to be declared before the table and outlive
        // it.
        const JSONValue& document;
        QStringList platforms;
    };
    // A system source is judged by its word: wifi is held to the Mac, power runs on both, and an
    // unknown word or a number runs nowhere. In the inbox rows, "from_apps" set to "any" keeps the
    // phone even under "sync": "never", and a send counts only for the inbox it names: the sending
    // document gives both for "notes" but macos for "other".
    const Case cases[] = {
        {R"({"system": "wifi"})", syncing, mac},
        {R"({"system": "power"})", syncing, both},
        {R"({"system": "weather"})", syncing, {}},
        {R"({"system": 3})", syncing, {}},
        {R"({"cli": "ls", "fetch": "https://a.example"})", syncing, both},
        {R"({"every": 5})", syncing, {}},
        {R"("fetch")", syncing, {}},
        {R"({"fetch": "https://a.example", "platforms": ["ios"]})", syncing, phone},
        // An inbox keeps the phone only when the app syncs and the phone is meant to get it.
        {R"({"inbox": "notes"})", quiet, mac},
        {R"({"inbox": "notes"})", syncing, mac},
        {R"({"inbox": "notes", "platforms": ["ios", "macos"]})", syncing, both},
        {R"({"inbox": "notes", "platforms": ["ios", "macos"]})", quiet, mac},
        {R"({"inbox": "notes", "from_apps": "any"})", quiet, both},
        {R"({"inbox": "notes"})", sending, both},
        {R"({"inbox": "other"})", sending, mac},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Platforms::source(json(c.source), c.document), c.platforms);
    }
    // Without a document, neither the inbox rule nor the source's own "platforms" narrows the
    // answer, so an inbox kept to macos still gives both.
    EXPECT_EQ(Platforms::source(json(R"({"inbox": "notes", "platforms": ["macos"]})")), both);

    // This has to come after the table, whose rows expect the base answers: there, "notes" in the
    // syncing document gives macos. With the answers installed the same source gives both, though
    // the document has no send step. "sync": "never" still wins over them, as the last check
    // shows.
    const InstalledSends sends({"notes"});
    EXPECT_EQ(Platforms::source(json(R"({"inbox": "notes"})"), syncing), both);
    EXPECT_EQ(Platforms::source(json(R"({"inbox": "other"})"), syncing), mac);
    EXPECT_EQ(Platforms::source(json(R"({"inbox": "notes"})"), quiet), mac);
}

TEST(PlatformsTest, SettingsOnThePhone)
{
    struct Case {
        const char* setting;
        bool phoneSetsUp;
        bool blocksPhone;
        bool phoneForm;
    };
    // The three answers are separate, so a false in one doesn't imply a true in another. A
    // connection is neither set up, nor asked for in the form, nor counted as blocking here;
    // appBlocker reports it on its own. Storage blocks the phone only when "allow" leaves it
    // nothing but folders. A value that is no object gets false throughout.
    const Case cases[] = {
        {R"({"type": "folder"})", false, true, false},
        {R"({"type": "file"})", false, true, false},
        {R"({"type": "storage"})", true, false, false},
        {R"({"type": "storage", "allow": ["folder"]})", false, true, false},
        {R"({"type": "storage", "allow": "s3"})", true, false, false},
        {R"({"type": "text"})", false, false, true},
        {R"({"type": "select", "options_from": "list"})", false, false, false},
        {R"({"type": "connection"})", false, false, false},
        {R"("folder")", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const JSONValue setting = json(c.setting);
        EXPECT_EQ(Platforms::phoneSetsUp(setting), c.phoneSetsUp);
        EXPECT_EQ(Platforms::blocks(setting, "ios"), c.blocksPhone);
        EXPECT_FALSE(Platforms::blocks(setting, "macos"));
        EXPECT_EQ(Platforms::phoneForm(setting), c.phoneForm);
    }
}

TEST(PlatformsTest, AppBlockersAndSummaries)
{
    struct Case {
        const char* document;
        std::optional<QString> blocker;
    };
    // One blocker is reported even when several apply, and sources are taken in key order: "b" is
    // named although "z" is written before it, and "a" is skipped because fetch runs on the phone.
    // A "platforms" key that keeps the source or setting to the Mac lifts its block. A plain auth
    // name needs a key, but one starting with "oauth:" doesn't.
    const Case cases[] = {
        {R"({})", std::nullopt},
        {R"({"sources": {"z": {"cli": "ls"}, "b": {"script": "x"}, "a": {"fetch": "https://a.example"}}})",
         "source 'b' doesn't run on iPhone"},
        {R"({"sources": {"z": {"cli": "ls", "platforms": ["macos"]}}})", std::nullopt},
        {R"({"settings": {"dir": {"type": "folder"}}})", "setting 'dir' (folder) can't be set up on iPhone yet"},
        {R"({"settings": {"dir": {"type": "storage"}}})", std::nullopt},
        {R"({"settings": {"key": {"type": "connection"}}})", "Connections (keys) aren't on iPhone yet"},
        {R"({"settings": {"key": {"type": "connection", "platforms": ["macos"]}}})", std::nullopt},
        {R"({"sources": {"a": {"fetch": "https://a.example", "auth": "github"}}})",
         "Connections (keys) aren't on iPhone yet"},
        {R"({"sources": {"a": {"fetch": "https://a.example", "auth": "oauth:google"}}})", std::nullopt},
        // A key named only by an action the phone doesn't run leaves the phone alone; one named by an
        // action beside it that runs there does not.
        {R"({"actions": {"a": {"steps": [{"cli": "x"}, {"fetch": "u", "auth": "github"}]}, "b": {"steps": []}}})",
         std::nullopt},
        {R"({"actions": {"a": {"steps": [{"cli": "x"}]}, "b": {"steps": [{"fetch": "u", "auth": "github"}]}}})",
         "Connections (keys) aren't on iPhone yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const JSONValue document = json(c.document);
        EXPECT_EQ(Platforms::appBlocker(document, "ios"), c.blocker);
        // Only the phone can be blocked in these rows. A platform the code doesn't know gets no
        // blocker either, so nullopt alone doesn't mean the app runs there.
        EXPECT_EQ(Platforms::appBlocker(document, "macos"), std::nullopt);
        EXPECT_EQ(Platforms::appBlocker(document, "watchos"), std::nullopt);
        // The app's platforms follow from the phone's blocker: with one the app is left with
        // macos, without one it has both.
        EXPECT_EQ(Platforms::app(document), c.blocker ? mac : both);
    }
    EXPECT_EQ(Platforms::summary({}), "Nowhere yet");
    EXPECT_EQ(Platforms::summary(mac), "Desktop only");
    EXPECT_EQ(Platforms::summary(both), "Desktop + iPhone");
    // A list with only an unknown platform reads the same as an empty one.
    EXPECT_EQ(Platforms::summary({"watchos"}), "Nowhere yet");
}

TEST(PlatformsTest, ReportAndMacUnavailableActions)
{
    const JSONValue document = json(R"({"actions": {
        "run": {"steps": [{"cli": "ls"}]},
        "pick": {"steps": [{"photos.pick": {}}]},
        "tap": {"steps": []}}})");
    // Each action keeps its own platforms, though the app as a whole runs on both. The comparison
    // covers the full object, so an added key would fail it too.
    EXPECT_EQ(Platforms::report(document), json(R"({"platforms": ["macos", "ios"], "summary": "Desktop + iPhone",
        "runs_on": {"run": ["macos"], "pick": ["ios"], "tap": ["macos", "ios"]}})"));
    // Only "pick" is listed, since "run" and "tap" both work on the Mac.
    const QMap<QString, QString> unavailable = Platforms::macUnavailableActions(document);
    EXPECT_EQ(unavailable.keys(), QStringList{"pick"});
    EXPECT_EQ(unavailable.value("pick"), "Needs iPhone");

    // On a Mac-only app every action is held to the Mac.
    const JSONValue blocked = json(R"({"sources": {"s": {"cli": "ls"}}, "actions": {"tap": {"steps": []}}})");
    // "tap" has no steps and would run on both by itself, but the cli source blocks the app on the
    // phone, so its list is cut to macos.
    EXPECT_EQ(Platforms::report(blocked),
              json(R"({"platforms": ["macos"], "summary": "Desktop only", "runs_on": {"tap": ["macos"]}})"));
}

TEST(PlatformsTest, TargetReports)
{
    const JSONValue plain = json(R"({"cards": [{"id": "main"}]})");
    // Three targets give two lines, as watchos is passed over without a warning.
    Platforms::TargetReport report = Platforms::targetReport(plain, {"macos", "ios", "watchos"});
    EXPECT_TRUE(report.warnings.empty());
    EXPECT_EQ(report.lines, QStringList({"macos: card main, every action runs", "ios: card main, every action runs"}));
    EXPECT_TRUE(Platforms::targetReport(plain, {}).lines.isEmpty());

    const JSONValue macOnly = json(R"({"cards": [{"id": "main"}],
        "actions": {"zap": {"runs_on": ["macos"], "steps": []}, "add": {"steps": []}}})");
    report = Platforms::targetReport(macOnly, {"ios"});
    // This has to be an ASSERT, because the next check indexes the first warning and must not run
    // on an empty list.
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0].json(), json(R"({"path": "actions.zap", "code": "unsupported_on", "allowed": ["macos"],
        "message": "Action 'zap' can't run on iPhone: its buttons show disabled there. If that's wrong for this app, give iPhone its own view (views.phone) or mark the button with \"platforms\""})"));
    // "add" still runs on the phone, so the line names just the action that can't.
    EXPECT_EQ(report.lines, QStringList{"ios: card main, can't run zap"});
    // Here the only action can't run there, so the line says "view only" instead of naming it.
    // Without any cards, the card reads as "none".
    EXPECT_EQ(Platforms::targetReport(json(R"({"actions": {"zap": {"runs_on": ["macos"]}}})"), {"ios"}).lines,
              QStringList{"ios: card none, view only"});

    const JSONValue blocked = json(R"({"sources": {"s": {"cli": "ls"}}, "cards": [{"id": "main"}]})");
    // The lines follow the order of the targets given, so ios comes first this time. A blocked app
    // gets one warning for the whole of it, and its reason is the text from appBlocker, repeated
    // in the line below.
    report = Platforms::targetReport(blocked, {"ios", "macos"});
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_EQ(report.warnings[0].json(), json(R"({"path": "", "code": "unsupported_on", "allowed": ["macos"],
        "message": "This app can't run on iPhone: source 's' doesn't run on iPhone. It shows there as a preview with sample values, and its buttons are off. A desktop-only app is fine"})"));
    EXPECT_EQ(report.lines, QStringList({"ios: card main, preview only (source 's' doesn't run on iPhone)",
                                         "macos: card main, every action runs"}));
}

TEST(PlatformsTest, CardsAndTabs)
{
    struct Case {
        const char* document;
        std::optional<QString> mac;
        std::optional<QString> phone;
    };
    // Without views, the first card decides, after passing over cards with "params", even empty
    // ones. A first card with no id gives nullopt and the search doesn't go on to "b". A view's
    // own "card" comes before its tabs, so the Mac gets "m" and not "x", and a view with only tabs
    // gives the card of the first one. The phone falls back to the floating view when it has none
    // of its own.
    const Case cases[] = {
        {R"({"cards": [{"id": "a", "params": {}}, {"id": "b"}]})", "b", "b"},
        {R"({"cards": [{"id": "a", "params": {}}]})", std::nullopt, std::nullopt},
        {R"({"cards": [{"title": "no id"}, {"id": "b"}]})", std::nullopt, std::nullopt},
        {R"({"views": {"phone": {"tabs": [{"card": "p"}]}, "menubar": {"card": "m", "tabs": [{"card": "x"}]}},
            "cards": [{"id": "c"}]})",
         "m", "p"},
        {R"({"views": {"floating": {"tabs": [{"card": "f"}]}}, "cards": [{"id": "c"}]})", "f", "f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(Platforms::cardID(json(c.document), "macos"), c.mac);
        EXPECT_EQ(Platforms::cardID(json(c.document), "ios"), c.phone);
    }
    const JSONValue document = json(R"({"views": {
        "floating": {"tabs": [{"card": "a"}, {"card": "b", "label": "Bee", "icon": "star"}, {"label": "no card"}, 4]},
        "phone": {"tabs": "none"}}})");
    // The label falls back to the card's id, as with "a", and a missing icon stays nullopt. An
    // entry with no card and one that is no object are dropped, so four entries make two tabs.
    EXPECT_EQ(Platforms::tabs(document, "macos"),
              (std::vector<AppTab>{{"a", "a", std::nullopt}, {"b", "Bee", QStringLiteral("star")}}));
    // The phone has a view of its own here, so its unusable "tabs" gives no tabs instead of
    // borrowing the floating ones.
    EXPECT_TRUE(Platforms::tabs(document, "ios").empty());
}

TEST(PlatformsTest, PermissionsInGeneral)
{
    struct Case {
        const char* permission;
        QStringList platforms;
    };
    // With no document to look at, the answer comes from the permission alone. What follows the
    // colon doesn't matter in these rows, and text that can't be parsed as a permission runs
    // nowhere.
    const Case cases[] = {
        {"listen:8080", mac},      {"cli:git", mac},         {"uses:gh", mac},       {"network.read", both},
        {"power.read", both},      {"wifi.read", mac},       {"audio.control", mac}, {"power.control", both},
        {"files.write:dir", both}, {"camera", both},         {"activity", mac},      {"screen.record", mac},
        {"net:example.com", both}, {"not a permission", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permission);
        EXPECT_EQ(Platforms::permission(c.permission), c.platforms);
    }
}

TEST(PlatformsTest, PermissionsInADocument)
{
    struct Case {
        const char* permission;
        const char* document;
        QStringList platforms;
    };
    // With a document, the parts that use a permission decide: a camera shown in a card's layout
    // narrows "camera" from both to macos, and a fetch in an action kept to ios gives the phone.
    // That fetch goes to another host than the permission names, so hosts aren't matched, but
    // inboxes are: an action that sends only to "other" isn't a use of "send:notes". With no use
    // found, the general answer stands, as for "camera" in an empty document.
    const Case cases[] = {
        {"listen:8080", R"({})", mac},
        {"camera", R"({})", both},
        {"camera", R"({"cards": [{"id": "c", "layout": {"column": [{"player": "camera:Desk"}]}}]})", mac},
        {"net:api.example.com",
         R"({"actions": {"get": {"runs_on": ["ios"], "steps": [{"fetch": "https://x.example"}]}}})", phone},
        {"inbox:notes", R"({"sources": {"a": {"inbox": "other"}, "b": {"inbox": "notes"}}})", mac},
        {"files.write:dir",
         R"({"settings": {"dir": {"type": "folder"}}, "actions": {"save": {"steps": [{"files.save": {"to": "$settings.dir"}}]}}})",
         mac},
        {"wifi.read", R"({"sources": {"w": {"system": "network"}}})", mac},
        {"network.read", R"({"sources": {"w": {"system": "network", "platforms": ["ios"]}}})", phone},
        {"send:notes", R"({"actions": {"a": {"runs_on": ["ios"], "steps": [{"send": {"notes": 1}}]}}})", phone},
        {"send:notes",
         R"({"actions": {"a": {"runs_on": ["ios"], "steps": [{"send": {"other": 1}, "then": [{"cli": "x"}]}]}}})",
         both},
    };
    for (const Case& c : cases) {
        // The same permission appears in several rows, so the trace needs the document as well to
        // tell them apart.
        SCOPED_TRACE(std::string(c.permission) + " in " + c.document);
        EXPECT_EQ(Platforms::permission(c.permission, json(c.document)), c.platforms);
    }

    const JSONValue document = json(R"({"permissions": ["cli:git", "notify", "nonsense", 7],
        "actions": {"run": {"steps": [{"cli": "git"}, {"notify": {"title": "x"}}]}}})");
    // From here on "phone" is this split and hides the list of that name used in the table above.
    // "notify" lands elsewhere because its only use is in an action that cli holds to the Mac.
    // Text that is no permission stays under "here" on either platform, and the number 7 is left
    // out of both.
    const Platforms::PermissionSplit phone = Platforms::permissions(document, "ios");
    EXPECT_EQ(phone.here, QStringList({"nonsense"}));
    EXPECT_EQ(phone.elsewhere, QStringList({"cli:git", "notify"}));
    const Platforms::PermissionSplit onMac = Platforms::permissions(document, "macos");
    EXPECT_EQ(onMac.here, QStringList({"cli:git", "notify", "nonsense"}));
    EXPECT_TRUE(onMac.elsewhere.isEmpty());
}

TEST(ConnectionsTest, NamesAndUses)
{
    // A digit of another script is a digit; a letter outside ASCII, or one with a mark, is not.
    for (const char* name : {"a", "github-2", "x0", "key-", "key٣"})
        EXPECT_TRUE(Connections::isName(QString::fromUtf8(name))) << name;
    // The last name ends in a line break because a pattern's "$" can match just before one and let
    // it through.
    for (const char* name : {"", "-a", "GitHub", "has space", "a_b", "a.b", "café", "café", "a\n"})
        EXPECT_FALSE(Connections::isName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(Connections::isName(QString(40, u'a')));
    // Forty characters is the longest name taken.
    EXPECT_FALSE(Connections::isName(QString(41, u'a')));

    // Names come from two places: "auth" in sources and steps, and cli env values that start with
    // "connection:". References to "$settings." and "oauth:" values name no connection here.
    // Action "b" is a bare array without "steps", so its "never" must not turn up.
    const JSONValue document = json(R"({
        "sources": {"s": {"cli": "x", "env": {"T": "connection:zeta", "U": "connection:$settings.k", "V": 3}},
                    "p": {"fetch": "https://a.example", "auth": "alpha", "platforms": ["ios"]}},
        "actions": {"a": {"steps": [{"each": "$x", "do": [{"if": true, "then": [{"fetch": "u", "auth": "beta"}]}]}]},
                    "b": [{"fetch": "u", "auth": "never"}],
                    "c": {"steps": [{"fetch": "u", "auth": "oauth:google"}, {"fetch": "u", "auth": "$settings.c"}]}}})");
    // Names come back sorted, not in document order, which would put "zeta" first. nullopt asks
    // for all platforms; for macos, "alpha" goes, since its source is kept to ios.
    EXPECT_EQ(Connections::used(document, std::nullopt), QStringList({"alpha", "beta", "zeta"}));
    EXPECT_EQ(Connections::used(document, QStringLiteral("macos")), QStringList({"beta", "zeta"}));
    // Sources count by their "platforms" key alone: the cli source is no Mac matter here.
    EXPECT_EQ(Connections::used(document, QStringLiteral("ios")), QStringList({"alpha", "beta", "zeta"}));
}

} // namespace
} // namespace merrowby
