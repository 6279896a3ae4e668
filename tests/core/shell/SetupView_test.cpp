/*
 * Checks the app setup sheet by drawing SetupView into a view::Inspector and acting on the drawn
 * tree as a user would. The Sheet fixture owns the document, the SetupModel and the other inputs,
 * and gives the view callbacks that either change the model or note the call in a list. A test
 * finds a control by id or label, runs its action or edit handler, then compares the model, the
 * noted calls or the texts on show. The tree is a snapshot: a change to the fixture's members
 * shows only after redraw(), unless it came before the first ins(). Helpers such as type() and
 * blur() redraw by themselves, while tap() and the inspector's press() leave that to the test.
 */
#include "core/messaging/Inbox.h"
#include "core/platform/AppSettings.h"
#include "core/shell/SetupView.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <QDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A text that doesn't parse fails the test but doesn't stop it: the caller gets a default
// JSONValue, and the failure message carries the JSON so the bad literal can be found.
JSONValue parse(const char* json)
{
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value) << json;
    return value.value_or(JSONValue());
}

// The sheet over a model it edits, as the window does: every change lands in the model and the
// inspector draws the sheet again from it.
struct Sheet {
    // Inside the initializer list the names in parentheses are the parameters, which hide the
    // members of the same name. `missing` lists the connections whose key the sheet should ask
    // for.
    explicit Sheet(const char* document, const char* values = "{}", QStringList missing = {})
        : document(parse(document)),
          missing(std::move(missing))
    {
        // `values` has to be the text of a JSON object, since the result of objectValue() is
        // dereferenced without a check.
        model.values = *parse(values).objectValue();
    }

    // Builds a new SetupView from the fixture's present members on each call. The callbacks
    // capture `this`, so a Sheet has to stay where it was made for as long as its inspector or a
    // view taken from it is in use.
    SetupView view()
    {
        AppFace face;
        face.id = "tea";
        face.document = document;
        SetupView sheet = plain(std::move(face));
        sheet.meta = meta;
        sheet.connections = connections;
        // Looks in `keys` when it is called, so a test can add a name later and see the effect
        // with the next redraw.
        sheet.hasKey = [this](const QString& name) { return keys.contains(name); };
        sheet.chooseFolder = [this](const QString& key, const JSONValue&) { calls.append("folder:" + key); };
        sheet.chooseFile = [this](const QString& key, const JSONValue&) { calls.append("file:" + key); };
        sheet.chooseApps = [this](const QString& key) { calls.append("apps:" + key); };
        sheet.loadOptions = [this](const QString& source) { calls.append("load:" + source); };
        // A form opens or replaces the one for that setting; nullopt closes it. Unlike the
        // callbacks around it, this one changes the model, so the inline form really appears and
        // disappears between redraws.
        sheet.editNewConnection = [this](const QString& key, std::optional<SetupModel::NewConnection> form) {
            if (form)
                model.adding.insert(key, *form);
            else
                model.adding.remove(key);
        };
        sheet.saveConnection = [this](const QString& key, const JSONValue&) { calls.append("save:" + key); };
        sheet.test = [this](const QString& key, const QString& action) { calls.append("test:" + key + ":" + action); };
        // A call without a key is noted as "bucket:none", which keeps it apart from a call for a
        // setting.
        sheet.editBucket = [this](std::optional<QString> key) { calls.append("bucket:" + key.value_or("none")); };
        sheet.loadNames = [this](const QString& key, const QString& type) {
            calls.append("names:" + key + ":" + type);
        };
        return sheet;
    }
    // Fills the view with the members it is built with; view() adds the optional-looking extras,
    // such as the choosers, afterwards by name.
    SetupView plain(AppFace face)
    {
        // The values go in by position. Done and Cancel have the same signature, and so do the
        // copy and the token callbacks, so swapping either pair would still compile and send the
        // calls to the wrong record.
        return SetupView{std::move(face),
                         document,
                         state,
                         missing,
                         model,
                         [this](const QString& key, SetupView::Change change) {
                             // A change is a function from the current value to the next one. It
                             // gets nullopt when the key is absent, and returning nullopt removes
                             // the key; for example, clearing a number field that held 12 leaves
                             // no "count" in the model at all.
                             const JSONValue* current = model.values.find(key);
                             const auto next = change(current ? std::optional<JSONValue>(*current) : std::nullopt);
                             if (next)
                                 model.values.insert(key, *next);
                             else
                                 model.values.remove(key);
                         },
                         [this](const QString& name, const QString& text) { model.secrets.insert(name, text); },
                         [this] { ++dones; },
                         [this] { ++cancels; },
                         [this](const QString& text) { copied.append(text); },
                         [this](const QString& inbox) { rotated.append(inbox); }};
    }
    // The inspector is made at the first use, from the members as they are then. That is why a
    // test may set up the model after constructing the Sheet and skip redraw() as long as it
    // hasn't looked at the tree yet.
    view::Inspector& ins()
    {
        if (!inspector)
            inspector.emplace(view().body());
        return *inspector;
    }
    // Updates the one inspector instead of making another, so what it keeps between draws
    // survives. The connection test depends on this: a menu it opens is still open several redraws
    // later.
    void redraw() { ins().update(view().body()); }

    // The text control under the view with that id.
    const view::TextInput* input(const QString& id)
    {
        // Two different outcomes give null: an unknown id also fails the test, while a view that
        // exists but holds no text control returns null without a failure. With several text
        // controls under the id, the first one found is used.
        const view::Element* at = ins().find(id);
        EXPECT_NE(at, nullptr) << qPrintable(id);
        if (!at)
            return nullptr;
        const auto found = view::findAll(*at, [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
        return found.empty() ? nullptr : found.front()->as<view::TextInput>();
    }
    // Sends the whole new text in one edit, not key by key, and sends no focus event. The ASSERT
    // leaves only this helper, so the test itself goes on after a failure.
    void type(const QString& id, const QString& text)
    {
        const view::TextInput* field = input(id);
        ASSERT_NE(field, nullptr);
        // The handler is copied out of the tree first, so running it doesn't depend on the element
        // it came from.
        const auto edit = field->onEdit;
        edit(text);
        redraw();
    }
    // The id must belong to a view with a text control, because the pointer from input() is used
    // directly.
    void blur(const QString& id)
    {
        const auto focus = input(id)->onFocus;
        focus(false);
        redraw();
    }
    // Reads the model rather than the tree, so the result is current even before a redraw. nullopt
    // means that the key is absent, which is how the tests tell a removed value from a stored one.
    std::optional<JSONValue> value(const QString& key) const
    {
        const JSONValue* found = model.values.find(key);
        return found ? std::optional<JSONValue>(*found) : std::nullopt;
    }
    // The id must be in the tree as last drawn; use find() where its absence is a possible result.
    QStringList textsUnder(const QString& id) { return view::texts(*ins().find(id)); }

    // Runs what every view that has just come into view does when it appears.
    void appear()
    {
        // Goes over the whole current tree, so a second call runs the same actions again. The
        // elements are collected before the first action runs, which means that an action must not
        // redraw.
        for (const view::Element* e : view::findAll(ins().root(), [](const view::Element& e) {
                 const view::Modifier* m = e.modifier();
                 return m && std::holds_alternative<view::mod::OnAppear>(*m);
             }))
            std::get<view::mod::OnAppear>(*e->modifier()).action();
    }
    std::optional<view::ButtonInfo> button(const QString& label) { return ins().button(label); }
    // Presses the first button under the view with that id.
    void tap(const QString& id)
    {
        // Doesn't look at whether the button is enabled, and doesn't redraw. A test that cares
        // about a disabled button has to check `enabled` itself.
        const view::Element* at = ins().find(id);
        ASSERT_NE(at, nullptr) << qPrintable(id);
        const std::vector<view::ButtonInfo> found = view::buttons(*at);
        ASSERT_FALSE(found.empty()) << qPrintable(id);
        const auto action = found.front().element->as<view::Button>()->action;
        action();
    }

    JSONValue document;
    QStringList missing;
    SetupModel model;
    // What the sources delivered, by source name; a select with "options_from" takes its choices
    // from here.
    JSONObject state;
    // Facts about the runs of a source, by source name, such as the "error" of the last one.
    JSONObject meta;
    // The saved connections by name, each an object that may give its "kind".
    JSONObject connections;
    QStringList keys; // names the keyring holds
    // Calls that reached a noting callback, in order, as the kind of call and its arguments joined
    // by colons, like "test:token:check".
    QStringList calls;
    // Empty until ins() is first called.
    std::optional<view::Inspector> inspector;
    int dones = 0;
    int cancels = 0;
    QStringList copied;
    QStringList rotated;
};

// The title and the header take the document's "name" only when it is a text; otherwise both fall
// back to the app's id.
TEST(SetupViewTest, TitleHeaderAndFooter)
{
    Sheet named(R"({"app": "tea", "name": "Tea Timer"})");
    EXPECT_EQ(SetupSheet::title(named.document, "tea"), "Set up Tea Timer");
    EXPECT_TRUE(named.ins().texts().contains("Tea Timer"));
    EXPECT_TRUE(named.ins().texts().contains("Settings"));
    ASSERT_TRUE(named.ins().press("Done"));
    ASSERT_TRUE(named.ins().press("Not now"));
    EXPECT_EQ(named.dones, 1);
    EXPECT_EQ(named.cancels, 1);

    // A name of 7 is a number, so "tea" stands in for it.
    Sheet unnamed(R"({"app": "tea", "name": 7})");
    EXPECT_EQ(SetupSheet::title(unnamed.document, "tea"), "Set up tea");
    EXPECT_EQ(view::texts(*unnamed.ins().find("name")), QStringList{"tea"});
}

// A typed text becomes a number only if the whole of it reads as one. "1e3" gives 1000, but "12a",
// a blank on either side and "inf" are stored as the text that was typed, and an empty text stores
// nothing.
TEST(SetupViewTest, NumberTextsReadWhole)
{
    const struct {
        const char* typed;
        std::optional<JSONValue> stored;
    } cases[] = {
        {"12", JSONValue(12)},     {"-2.5", JSONValue(-2.5)}, {"12a", JSONValue("12a")},
        {" 12", JSONValue(" 12")}, {"12 ", JSONValue("12 ")}, {"-", JSONValue("-")},
        {"inf", JSONValue("inf")}, {"1e3", JSONValue(1000)},  {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(SetupSheet::numberValue(c.typed), c.stored);
    }
    // trimmedBlanks takes spaces and tabs from the ends but stops at a line break. At the end of "
    // \t key \n" the last character is the break, so the blank before it stays too and the result
    // is "key \n"; trimmedAll removes both.
    EXPECT_EQ(SetupSheet::trimmedBlanks(" \t key \n"), "key \n");
    EXPECT_EQ(SetupSheet::trimmedAll(" \t key \n"), "key");
}

TEST(SetupViewTest, BasicControlsStoreWhatTheirTypeSays)
{
    Sheet sheet(R"({"app": "tea", "settings": {
        "on": {"type": "toggle", "label": "Loud"},
        "pick": {"type": "select", "options": ["a", 2]},
        "count": {"type": "number"},
        "every": {"type": "duration", "label": "Interval"},
        "note": {"type": "text"},
        "odd": {"type": 5}}})",
                R"({"on": "true", "count": "12a"})");

    // A toggle shows on only for the boolean true; switching stores the boolean.
    const auto toggle = sheet.ins().button("Loud");
    ASSERT_TRUE(toggle);
    // The stored value is the text "true", so the toggle starts off and pressing it stores the
    // boolean true. Had the text counted as on, the press would have switched it off.
    ASSERT_TRUE(sheet.ins().press("Loud"));
    EXPECT_EQ(sheet.value("on"), JSONValue(true));

    // Two items, a and 2, each stored as it stands in "options".
    ASSERT_TRUE(sheet.ins().press("—"));
    // The item's label is "2", but what gets stored is the number 2 from the document, not the
    // label's text.
    ASSERT_TRUE(sheet.ins().press("2"));
    EXPECT_EQ(sheet.value("pick"), JSONValue(2));
    sheet.redraw();
    // After the redraw the picker is labelled with the chosen item, so pressing "2" here opens the
    // menu and pressing "a" picks from it.
    ASSERT_TRUE(sheet.ins().press("2"));
    ASSERT_TRUE(sheet.ins().press("a"));
    EXPECT_EQ(sheet.value("pick"), JSONValue("a"));

    // A stored text shows an empty number field; 12 stores the number; clearing removes the key.
    EXPECT_EQ(sheet.input("number:count")->text, "");
    // The id joins the kind of control and the setting's key, so "number:count" also checks that
    // the type led to a number field.
    sheet.type("number:count", "12");
    EXPECT_EQ(sheet.value("count"), JSONValue(12));
    sheet.type("number:count", "");
    EXPECT_FALSE(sheet.value("count"));
    // A duration is a number field whose placeholder adds the unit to the label.
    EXPECT_EQ(sheet.input("number:every")->placeholder, "Interval (seconds)");

    // Text fields, also for a type that isn't a text.
    sheet.type("text:note", "hello");
    EXPECT_EQ(sheet.value("note"), JSONValue("hello"));
    sheet.type("text:note", "");
    EXPECT_FALSE(sheet.value("note"));
    // The type is the number 5, which names no control, so the setting gets a plain text field.
    sheet.type("text:odd", "x");
    EXPECT_EQ(sheet.value("odd"), JSONValue("x"));
}

// A number field holds two things that can differ while typing: the text on show and the value in
// the model. Writing the stored value back at each redraw would take characters away from the
// person typing.
TEST(SetupViewTest, ANumberBeingTypedKeepsItsOwnText)
{
    Sheet sheet(R"({"app": "tea", "settings": {"count": {"type": "number"}}})");
    // "-" and "1." aren't numbers yet: the field keeps them while it has the focus.
    sheet.type("number:count", "-");
    EXPECT_EQ(sheet.value("count"), JSONValue("-"));
    EXPECT_EQ(sheet.input("number:count")->text, "-");
    sheet.type("number:count", "-1.");
    // "-1." already reads as -1, so the model holds the number while the field still shows the
    // dot. Without the kept text, the next redraw would turn it into "-1" and a decimal could
    // never be typed.
    EXPECT_EQ(sheet.value("count"), JSONValue(-1));
    EXPECT_EQ(sheet.input("number:count")->text, "-1.");
    // Once it loses the focus it shows the stored value.
    sheet.blur("number:count");
    EXPECT_EQ(sheet.input("number:count")->text, "-1");
    sheet.type("number:count", "x");
    sheet.blur("number:count");
    // The model got "x" as a text, and a number field shows a stored text as empty.
    EXPECT_EQ(sheet.input("number:count")->text, "");
}

// The "net:$settings.server" permission ties the app's network access to a setting, so the row
// under that setting tells where data goes.
TEST(SetupViewTest, DestinationAndProblemLines)
{
    const char* document = R"({"app": "tea", "permissions": ["net:$settings.server"], "settings": {
        "server": {"type": "url", "required": true},
        "name": {"type": "text", "required": true}}})";
    Sheet sending(document, R"({"server": "https://Example.COM/api"})");
    EXPECT_EQ(sending.textsUnder("setting:server"), QStringList{"Sends to example.com"});
    // Read after trimming: the host shows even while the value itself has a problem.
    Sheet padded(document, R"({"server": " https://Example.COM/api "})");
    const QStringList both = padded.textsUnder("setting:server");
    // The blanks around the address cause a second line for the problem, which comes after the
    // destination.
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.front(), "Sends to example.com");

    // With no host and no problem, the send problem shows in its place.
    Sheet plain(document, R"({"server": "http://example.com"})");
    // An http address gives no destination, so the single line left is the problem; its wording is
    // left open here.
    const QStringList lines = plain.textsUnder("setting:server");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines.front().startsWith("Sends to"));

    // "Required" waits for the first Done; other problems show at once.
    Sheet empty(document);
    EXPECT_TRUE(empty.textsUnder("setting:name").isEmpty());
    // The flag is set by hand, since the fixture's Done callback only counts presses.
    empty.model.triedDone = true;
    empty.redraw();
    EXPECT_EQ(empty.textsUnder("setting:name"), QStringList{"Required"});
}

TEST(SetupViewTest, ListEntries)
{
    const char* document = R"({"app": "tea", "settings": {
        "items": {"type": "list", "label": "Items", "max": 2,
                  "item": {"name": {"type": "text", "label": "Name"}, "count": {"type": "number", "default": 1}}},
        "loose": {"type": "list", "max": 2.5}}})";
    // "items" holds 2 entries with a "max" of 2. "loose" holds 3 with a "max" of 2.5, so its "Add"
    // button would be disabled too if the fraction counted as a limit or were rounded to 2 or 3.
    Sheet full(document, R"({"items": [{"name": "a"}, {"name": "b"}], "loose": [{}, {}, {}]})");
    std::vector<view::ButtonInfo> adds;
    for (const view::ButtonInfo& button : full.ins().buttons())
        if (button.label == "Add")
            adds.push_back(button);
    // The buttons come in drawing order, "items" before "loose", and the checks by index rely on
    // that.
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_FALSE(adds[0].enabled) << "two entries reach the limit";
    EXPECT_TRUE(adds[1].enabled) << "2.5 is no limit";

    Sheet sheet(document, R"({"items": [{"name": "a"}, {"name": "b", "count": 4}]})");
    // Three entries are more than the limit of 2. The sheet still draws them and keeps them
    // through an edit: the limit holds back adding, not what is already stored.
    sheet.model.values.insert("items", parse(R"([{"name": "a"}, {"name": "b", "count": 4}, {"name": "c"}])"));
    sheet.redraw();
    // The count field stands above the name field.
    const view::Element* first = sheet.ins().find("entry:0");
    ASSERT_NE(first, nullptr);
    const auto fields = view::findAll(*first, [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
    ASSERT_EQ(fields.size(), 2u);
    // This field has no label, so its key serves as the placeholder.
    EXPECT_EQ(fields[0]->as<view::TextInput>()->placeholder, "count");
    EXPECT_EQ(fields[1]->as<view::TextInput>()->placeholder, "Name");

    // Editing one field of one entry changes only that member.
    sheet.type("number:items.1.count", "5");
    EXPECT_EQ(sheet.value("items"), parse(R"([{"name": "a"}, {"name": "b", "count": 5}, {"name": "c"}])"));
    // Removing the first keeps the others in order.
    ASSERT_TRUE(sheet.ins().press("Remove this entry"));
    // press() takes the first button with that label, which belongs to entry 0. The entry edited
    // above moves to index 0 with its 5 intact.
    EXPECT_EQ(sheet.value("items"), parse(R"([{"name": "b", "count": 5}, {"name": "c"}])"));

    // "Add" appends the defaults of the item's fields.
    Sheet adding(document);
    ASSERT_TRUE(adding.ins().press("Add"));
    // There was no list before, so "Add" starts one. Only "count" has a default; "name" has none
    // and is left out of the new entry instead of being stored empty.
    EXPECT_EQ(adding.value("items"), parse(R"([{"count": 1}])"));
}

// A field that submits keeps Return from the window's "Done": a setting's field has no submit
// action and leaves Return to "Done", the key's field keeps it and does nothing.
TEST(SetupViewTest, ReturnInEverySettingsFieldIsDoneAndInAKeyFieldNothing)
{
    // The five text fields expected below are the key for "stripe", the note, the count, the
    // duration and the name inside the one list entry. The entry in the values is needed, because
    // an empty list would draw no field for its item.
    Sheet sheet(R"({"app": "tea", "sources": {"feed": {"fetch": "https://api.example.com", "auth": "stripe"}},
        "settings": {"note": {"type": "text"}, "count": {"type": "number"}, "every": {"type": "duration"},
                     "others": {"type": "apps"}, "days": {"type": "calendar.calendars"},
                     "items": {"type": "list", "item": {"name": {"type": "text"}}}}})",
                R"({"items": [{"name": "a"}]})", {"stripe"});
    const auto fields =
        view::findAll(sheet.ins().root(), [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
    // Apps and calendars are chosen, not typed: they have no text field.
    ASSERT_EQ(fields.size(), 5u);
    for (const view::Element* field : fields) {
        const view::TextInput& input = *field->as<view::TextInput>();
        SCOPED_TRACE(input.placeholder.toStdString());
        // The key's field is the only secure one here, so having a submit action and being secure
        // must go together for each field.
        EXPECT_EQ(bool(input.onSubmit), input.secure);
        if (input.onSubmit)
            input.onSubmit();
    }
    // Running the key field's submit action has not set off Done.
    EXPECT_EQ(sheet.dones, 0);
}

// Connections come from "auth" in a source and in an action's step; both places give a row for the
// key.
TEST(SetupViewTest, ConnectionKeyRows)
{
    const char* document = R"({"app": "tea", "sources": {"feed": {"fetch": "https://api.example.com",
        "auth": "stripe"}}, "actions": {"go": {"steps": [{"fetch": "https://x.example.com", "auth": "github"}]}}})";
    // Only "stripe" is passed as missing. `keys` is empty, yet the row for "github" reads as
    // saved: these rows go by the missing list and not by hasKey.
    Sheet sheet(document, "{}", {"stripe"});
    const view::TextInput* missing = sheet.input("connection:stripe");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->secure);
    EXPECT_EQ(missing->placeholder, "Paste the key or token");
    EXPECT_EQ(sheet.input("connection:github")->placeholder, "Saved in the keyring · paste to replace");
    EXPECT_TRUE(sheet.ins().texts().contains("Connection “stripe”"));

    sheet.model.triedDone = true;
    sheet.redraw();
    EXPECT_TRUE(sheet.textsUnder("connection:stripe").contains("Required"));
    EXPECT_FALSE(sheet.textsUnder("connection:github").contains("Required")) << "a saved key is never required";
    // Only line breaks typed: no marker here (Done still counts the key as missing).
    sheet.type("connection:stripe", "\n\n");
    // The secret is kept under the connection's name exactly as typed, line breaks included.
    EXPECT_EQ(sheet.model.secrets.value("stripe"), "\n\n");
    EXPECT_FALSE(sheet.textsUnder("connection:stripe").contains("Required"));
    sheet.type("connection:stripe", "  ");
    // Two spaces count as nothing typed, while the two line breaks before did not. This matches
    // trimmedBlanks, which removes spaces and tabs but leaves line breaks.
    EXPECT_TRUE(sheet.textsUnder("connection:stripe").contains("Required"));
}

// An app that only takes events still has something to show: each inbox's hook line, the
// buttons that copy it or the agent's hook settings for it, and the one that replaces its token.
TEST(SetupViewTest, InboxRowsShowHowToReachEachInbox)
{
    // Three inboxes cover the cases: one in push mode, one without a mode, and one limited to
    // another platform, which gets no row.
    Sheet sheet(R"({"app": "tea", "name": "Tea",
        "sources": {"a": {"inbox": "hook", "mode": "push"}, "b": {"inbox": "orders"},
                    "c": {"inbox": "phone", "platforms": ["ios"]}}})");
    // The expected command comes from the same function that other code can call, so this test
    // checks where the command appears, not how it is put together.
    const QString command = Inbox::hookCommand("tea", "hook");
    EXPECT_EQ(sheet.textsUnder("inbox:hook"),
              (QStringList{"Inbox “hook”", "New token", command, "Copy command", "Copy Claude Code hooks",
                           "Paste the hooks into ~/.claude/settings.json (or a project's .claude/settings.json) "
                           "under \"hooks\".",
                           "For a public URL (push from your server or shop), connect this computer in Settings › "
                           "General."}));
    EXPECT_TRUE(sheet.ins().find("inbox:orders"));
    EXPECT_FALSE(sheet.ins().find("inbox:phone")); // runs on the phone only

    // Presses the button under that id.
    const auto press = [&sheet](const QString& id) {
        // Stricter than Sheet::tap: exactly one button may stand under the id, and the sheet is
        // drawn again afterwards. A failed ASSERT leaves only this lambda.
        const view::Element* at = sheet.ins().find(id);
        ASSERT_NE(at, nullptr) << qPrintable(id);
        const std::vector<view::ButtonInfo> found = view::buttons(*at);
        ASSERT_EQ(found.size(), 1u) << qPrintable(id);
        const std::function<void()> action = found.front().element->as<view::Button>()->action;
        action();
        sheet.redraw();
    };
    press("copy-command:hook");
    press("copy-hooks:hook");
    ASSERT_EQ(sheet.copied.size(), 2);
    EXPECT_EQ(sheet.copied[0], command);
    const std::optional<JSONValue> hooks = JSONValue::parse(sheet.copied[1].toUtf8());
    ASSERT_TRUE(hooks);
    // The copied text is parsed and compared as JSON, so its layout doesn't matter here; the check
    // for a line break covers that separately.
    EXPECT_EQ(*hooks, Inbox::claudeCodeConfig(command, {"Notification", "Stop"}));
    EXPECT_TRUE(sheet.copied[1].contains(u'\n')); // pretty-printed

    EXPECT_EQ(view::buttons(*sheet.ins().find("new-token:orders")).front().help,
              "Replaces this inbox's token. merrowby-hook picks up the new one by itself");
    press("new-token:orders");
    EXPECT_EQ(sheet.rotated, QStringList{"orders"});
    // The command is made from the app and the inbox alone, so replacing the token leaves the line
    // as it was.
    EXPECT_EQ(view::texts(*sheet.ins().find("hook:orders")), QStringList{Inbox::hookCommand("tea", "orders")});
}

// ---- fields filled by choosing ----

TEST(SetupViewTest, FolderFileAndStorageFieldsSummariseTheChoiceAndOfferTheirButtons)
{
    // The paths are built from the real home folder at run time, since the "~" in the expected
    // summaries stands for whatever it is on this computer.
    const QString home = QDir::homePath();
    Sheet sheet(R"({"app": "tea", "settings": {
        "shots": {"type": "folder", "label": "Shots"},
        "notes": {"type": "folder"},
        "keyfile": {"type": "file", "required": true},
        "log": {"type": "file", "required": "yes"},
        "empty": {"type": "file"},
        "anywhere": {"type": "storage"},
        "cloud": {"type": "storage", "allow": ["s3"]},
        "local": {"type": "storage", "allow": ["folder", 3]},
        "nowhere": {"type": "storage", "allow": []},
        "odd": {"type": "folder"}}})");
    // Replaces the whole set of values, so it has to come before the inserts that follow.
    sheet.model.values = *parse(R"({"odd": 5})").objectValue();
    sheet.model.values.insert("shots", JSONValue(home + "/Pictures/Shots"));
    sheet.model.values.insert("keyfile", JSONValue(QString("/etc/tea.key")));
    sheet.model.values.insert("log", JSONValue(home + "/tea.log"));
    sheet.model.values.insert("cloud",
                              parse(R"({"kind": "s3", "bucket": "media", "prefix": "site", "connection": "cloud"})"));
    sheet.redraw();

    const struct {
        const char* key;
        QString summary;
        QStringList buttons; // the row's buttons, in order
    } cases[] = {
        {"shots", "~/Pictures/Shots", {"Choose…"}},
        {"notes", "No folder chosen", {"Choose…"}},
        // A value that isn't a text: nothing to show, but a value all the same.
        {"odd", "No folder chosen", {"Choose…"}},
        {"keyfile", "/etc/tea.key", {"Choose…"}},
        {"log", "~/tea.log", {"Clear", "Choose…"}},
        {"empty", "No file chosen", {"Choose…"}},
        {"anywhere", "Not chosen", {"Choose folder…", "Use a bucket…"}},
        {"cloud", "Bucket media / site (connection cloud)", {"Use a bucket…"}},
        {"local", "Not chosen", {"Choose folder…"}},
        {"nowhere", "Not chosen", {}},
    };
    // "Clear" turns up only for "log", a file that has a value and isn't required: its "required"
    // is the text "yes", not the boolean true. "keyfile" is required, "empty" has nothing to
    // clear, and the folder rows don't offer it. For storage, "allow" decides the buttons: absent
    // gives both, an empty list gives none, and an item that isn't a text adds nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const view::Element* row = sheet.ins().find(QStringLiteral("setting:") + c.key);
        ASSERT_NE(row, nullptr);
        // The same "summary" id is used in each row, so the search has to start from the row and
        // not from the root.
        const view::Element* summary = view::findId(*row, "summary");
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(view::texts(*summary), QStringList{c.summary});
        QStringList labels;
        for (const view::ButtonInfo& button : view::buttons(*row))
            labels.append(button.label);
        EXPECT_EQ(labels, c.buttons);
    }
    EXPECT_TRUE(sheet.ins().texts().contains("Shots"));
    EXPECT_TRUE(sheet.ins().texts().contains("notes")); // no label: the key

    // The buttons reach the sheet's choosers with the setting's key; Clear removes the value.
    for (const char* id : {"choose:shots", "choose:keyfile", "choose:anywhere", "bucket:cloud", "clear:log"}) {
        sheet.tap(id);
    }
    // Five taps leave four calls: Clear goes through the model's change callback, which notes
    // nothing, and shows up as the missing value below. Choosing a folder for storage uses the
    // same callback as a folder setting.
    EXPECT_EQ(sheet.calls, (QStringList{"folder:shots", "file:keyfile", "folder:anywhere", "bucket:cloud"}));
    EXPECT_EQ(sheet.value("log"), std::nullopt);
}

// A stored text is a folder's path; an object is read as a bucket, even without a "kind". An empty
// prefix drops the " / " part. In {"prefix": 4} the number is ignored and the absent names read as
// empty, which leaves two spaces after "Bucket".
TEST(SetupViewTest, StorageSummaries)
{
    const struct {
        const char* value; // none when null
        const char* summary;
    } cases[] = {
        {nullptr, "Not chosen"},
        {R"({"kind": "s3", "bucket": "media", "prefix": "", "connection": "cloud"})",
         "Bucket media (connection cloud)"},
        {R"({"kind": "s3", "bucket": "media", "prefix": "site", "connection": "cloud"})",
         "Bucket media / site (connection cloud)"},
        {R"({"prefix": 4})", "Bucket  (connection )"},
        {R"("/srv/share")", "/srv/share"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetupView::storageSummary(c.value ? std::optional<JSONValue>(parse(c.value)) : std::nullopt),
                  c.summary)
            << (c.value ? c.value : "none");
    EXPECT_EQ(SetupView::abbreviated(QDir::homePath() + "/a/b"), "~/a/b");
    // Sharing the first characters isn't enough; the home folder must end at a slash. With a home
    // of /home/u, "/home/uother/x" is a different folder and stays whole.
    EXPECT_EQ(SetupView::abbreviated(QDir::homePath() + "other/x"), QDir::homePath() + "other/x");
}

// An entry may be a plain id or an object with an id and a name, and the name is what shows when
// there is one. The 7 is neither, but it still counts towards "3 apps" and survives the removal of
// another row.
TEST(SetupViewTest, AppsAreListedByNameAndRemovedByRow)
{
    Sheet sheet(R"({"app": "tea", "settings": {"tools": {"type": "apps", "label": "Tools"},
                                              "none": {"type": "apps"}}})",
                R"({"tools": ["org.example.Editor", {"id": "org.example.Sketch", "name": "Sketchpad"}, 7]})");
    const QStringList texts = sheet.textsUnder("setting:tools");
    EXPECT_TRUE(texts.contains("org.example.Editor"));
    EXPECT_TRUE(texts.contains("Sketchpad"));
    EXPECT_TRUE(texts.contains("3 apps"));
    EXPECT_TRUE(sheet.textsUnder("setting:none").contains("No apps picked"));
    // Apps without an icon here show the dashed symbol.
    EXPECT_TRUE(view::symbols(*sheet.ins().find("setting:tools")).contains("app.dashed"));

    // Rows are numbered by position, so after a removal and a redraw "app:0" stands for the next
    // app.
    const view::Element* first = sheet.ins().find("app:0");
    ASSERT_NE(first, nullptr);
    sheet.tap("app:0");
    EXPECT_EQ(sheet.value("tools"), parse(R"([{"id": "org.example.Sketch", "name": "Sketchpad"}, 7])"));
    sheet.redraw();
    EXPECT_TRUE(sheet.textsUnder("setting:tools").contains("2 apps"));
    sheet.tap("add-apps:tools");
    EXPECT_EQ(sheet.calls, QStringList{"apps:tools"});

    Sheet one(R"({"app": "tea", "settings": {"tools": {"type": "apps"}}})", R"({"tools": ["a.b"]})");
    // One app takes the singular.
    EXPECT_TRUE(one.textsUnder("setting:tools").contains("1 app"));
}

// Showing the setting starts its source as long as there are no choices, and stops doing so once
// the state has some; otherwise each opening of the sheet would run the source again.
TEST(SetupViewTest, ChoicesFromASourceRunItOnlyWhileThereAreNone)
{
    const char* document = R"({"app": "tea", "settings": {
        "board": {"type": "select", "options_from": "boards", "label": "Board"},
        "odd": {"type": "select", "options_from": 3}}})";
    Sheet sheet(document);
    sheet.appear();
    // Only the textual source runs when shown: the number names none.
    EXPECT_EQ(sheet.calls, QStringList{"load:boards"});
    EXPECT_TRUE(sheet.textsUnder("setting:board").contains("No choices yet"));
    EXPECT_EQ(sheet.button("Load")->help, "Runs 'boards' now to fetch the choices");
    const view::Element* odd = sheet.ins().find("setting:odd");
    // A source of 3 isn't a text and reads as an empty name. The load button is the last one in
    // the row, hence back().
    EXPECT_EQ(view::buttons(*odd).back().help, "Runs '' now to fetch the choices");

    // While the source runs its button waits; its last error shows while there are no choices.
    sheet.model.busy.insert("source:boards");
    sheet.meta = *parse(R"({"boards": {"error": "The server answered 500"}})").objectValue();
    sheet.redraw();
    const auto loading = sheet.button("Loading…");
    ASSERT_TRUE(loading);
    EXPECT_FALSE(loading->enabled);
    EXPECT_TRUE(sheet.textsUnder("setting:board").contains("The server answered 500"));

    // Choices in the state: no error, no run on appearance, and picking stores the value.
    sheet.model.busy.clear();
    sheet.state =
        *parse(R"({"boards": [{"value": 1, "label": "Inbox"}, {"value": 2, "label": "Done"}]})").objectValue();
    sheet.model.values.insert("board", JSONValue(9));
    // Clears the earlier load, so that the check after appear() sees new calls only.
    sheet.calls.clear();
    sheet.redraw();
    // Makes sure that the state really yields choices in the form used here; without them the
    // checks that nothing was loaded would test the wrong case.
    ASSERT_FALSE(AppSettings::options(sheet.document["settings"]["board"], sheet.state).empty());
    sheet.appear();
    EXPECT_TRUE(sheet.calls.isEmpty());
    const QStringList texts = sheet.textsUnder("setting:board");
    EXPECT_FALSE(texts.contains("The server answered 500"));
    EXPECT_FALSE(texts.contains("No choices yet"));
    const view::Element* menu = sheet.ins().find("choices:board");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(view::texts(*menu).contains("—")); // 9 is none of the choices
}

// Calendars are stored as a list of names. Nothing ticked stands for every calendar, so the sheet
// says so in words.
TEST(SetupViewTest, CalendarsAreTickedByNameAndKeptWhenThisComputerLacksThem)
{
    Sheet sheet(R"({"app": "tea", "settings": {"cals": {"type": "calendar.calendars", "label": "Calendars"}}})");
    sheet.appear();
    // The callback gets the setting's type along with its key, as the same one serves reminder
    // lists too.
    EXPECT_EQ(sheet.calls, QStringList{"names:cals:calendar.calendars"});
    EXPECT_TRUE(sheet.textsUnder("setting:cals").contains("None ticked: every calendar"));

    sheet.model.eventKitNames.insert("cals", {"Work", "Home"});
    sheet.redraw();
    sheet.tap("calendar:Work");
    EXPECT_EQ(sheet.value("cals"), parse(R"(["Work"])"));
    sheet.redraw();
    sheet.tap("calendar:Home");
    // "Home" was ticked last and comes second in the loaded names, but is stored first: the list
    // is in alphabetical order, not in the order of ticking or loading.
    EXPECT_EQ(sheet.value("cals"), parse(R"(["Home", "Work"])"));
    sheet.redraw();
    EXPECT_TRUE(sheet.textsUnder("setting:cals").contains("2 ticked"));

    // A ticked name this computer doesn't have: alone and plain before the names arrive, then
    // after them and marked.
    Sheet old(R"({"app": "tea", "settings": {"cals": {"type": "calendar.calendars"}}})", R"({"cals": ["Old", 4]})");
    EXPECT_NE(old.ins().find("calendar:Old"), nullptr);
    EXPECT_TRUE(old.textsUnder("calendar:Old").contains("Old"));
    old.model.eventKitNames.insert("cals", {"Home", "Work"});
    old.redraw();
    QStringList titles;
    for (const view::ButtonInfo& button : view::buttons(*old.ins().find("setting:cals")))
        titles.append(button.label);
    // The loaded names come first and the one this computer lacks follows with its mark. The 4 in
    // the stored list isn't a name: it gets no row, and the count below stays at 1.
    EXPECT_EQ(titles, (QStringList{"Home", "Work", "Old (not on this computer)"}));
    EXPECT_TRUE(old.textsUnder("setting:cals").contains("1 ticked"));

    // A failed load: its text and "Try Again", the ticked names still listed.
    old.model.eventKitProblem.insert("cals", "Calendars aren't available here");
    // Removing the loaded names brings back the state before a load, now with a problem recorded
    // for the same key.
    old.model.eventKitNames.clear();
    old.redraw();
    EXPECT_TRUE(old.textsUnder("names-problem").contains("Calendars aren't available here"));
    EXPECT_NE(old.ins().find("calendar:Old"), nullptr);
    ASSERT_TRUE(old.ins().press("Try Again"));
    // appear() was never run on this sheet, so the one call noted comes from "Try Again".
    EXPECT_EQ(old.calls, QStringList{"names:cals:calendar.calendars"});
}

TEST(SetupViewTest, AReminderListIsPickedFromThisComputersListsOrKept)
{
    Sheet sheet(R"({"app": "tea", "settings": {"list": {"type": "reminders.lists", "label": "List"}}})",
                R"({"list": "Errands"})");
    sheet.appear();
    EXPECT_EQ(sheet.calls, QStringList{"names:list:reminders.lists"});
    sheet.model.eventKitNames.insert("list", {"Chores", "Personal"});
    sheet.redraw();
    // The menu's items, in order, once it is open.
    ASSERT_TRUE(sheet.ins().press("Errands"));
    // "Errands" isn't among the loaded names, yet it keeps a place right after "All lists", so
    // opening the menu can't lose the present choice.
    EXPECT_EQ(sheet.ins().menuLabels(), (QStringList{"All lists", "Errands", "Chores", "Personal"}));
    ASSERT_TRUE(sheet.ins().press("All lists"));
    // "All lists" stores an empty text and keeps the key, unlike the first item of a connection's
    // menu, which removes it.
    EXPECT_EQ(sheet.value("list"), JSONValue(QString()));
}

TEST(SetupViewTest, AConnectionIsPickedFromSavedOnesOfItsKindOrAddedInline)
{
    const char* document = R"({"app": "tea", "settings": {
        "token": {"type": "connection", "label": "Token", "test": "check"},
        "login": {"type": "connection", "kind": "basic"}}})";
    Sheet sheet(document);
    // "alpha" has no kind, so it is offered for each of the kinds asked for below. "bear" is a
    // bearer connection and isn't offered for "api_key".
    sheet.connections = *parse(R"({"zeta": {"kind": "api_key"}, "alpha": {}, "cloud": {"kind": "s3"},
                                   "bear": {"kind": "bearer"}, "site": {"kind": "basic"}})")
                             .objectValue();
    sheet.redraw();
    EXPECT_EQ(sheet.view().savedConnectionNames("api_key"), (QStringList{"alpha", "zeta"}));
    EXPECT_EQ(sheet.view().savedConnectionNames("basic"), (QStringList{"alpha", "site"}));
    EXPECT_EQ(sheet.view().savedConnectionNames("s3"), QStringList{"alpha"});

    // No name chosen: "Test" can't run, and "Add New…" proposes the app's id.
    EXPECT_FALSE(sheet.button("Test")->enabled);
    sheet.tap("add-new:token");
    // The form exists because the callback put it into the model; the redraw that follows is what
    // brings its fields into the tree.
    ASSERT_TRUE(sheet.model.adding.contains("token"));
    EXPECT_EQ(sheet.model.adding["token"].name, "tea");
    sheet.redraw();
    // The button is disabled while its own form is open.
    EXPECT_FALSE(view::buttons(*sheet.ins().find("add-new:token")).front().enabled);
    EXPECT_NE(sheet.input("new-secret"), nullptr);
    EXPECT_TRUE(sheet.input("new-secret")->secure);
    EXPECT_EQ(sheet.input("new-secret")->placeholder, "Paste the key or token");
    sheet.type("new-secret", "sk_live_1");
    // The secret goes into the form under the setting's key, not into the model's `secrets`, which
    // the key rows use.
    EXPECT_EQ(sheet.model.adding["token"].secret, "sk_live_1");
    EXPECT_FALSE(sheet.ins().texts().join(" ").contains("sk_live_1")); // typed into a secure field only
    // The save callback only notes the call, so the form is still open and can be cancelled next.
    sheet.tap("new-save");
    EXPECT_EQ(sheet.calls, QStringList{"save:token"});
    sheet.tap("new-cancel");
    EXPECT_FALSE(sheet.model.adding.contains("token"));

    // A chosen name without a key here: listed, selected and noted; "Add New…" proposes it.
    sheet.model.values.insert("token", JSONValue(QString("gone")));
    sheet.redraw();
    EXPECT_TRUE(
        sheet.textsUnder("setting:token").contains("'gone' has no key on this computer yet: Add New… with that name"));
    ASSERT_TRUE(sheet.ins().press("gone")); // the picker shows the chosen name and opens
    // The setting gives no kind and gets the "api_key" names. "gone" isn't saved, but is sorted in
    // among them because it is the current value.
    EXPECT_EQ(sheet.ins().menuLabels(), (QStringList{"Choose a connection", "alpha", "gone", "zeta"}));
    sheet.tap("add-new:token");
    EXPECT_EQ(sheet.model.adding["token"].name, "gone");
    sheet.model.adding.clear();
    // With the key present the note disappears, though "gone" is still not among the saved
    // connections: the note depends on hasKey.
    sheet.keys = {"gone"};
    sheet.redraw();
    EXPECT_EQ(sheet.ins().find("no-key"), nullptr);

    // The test runs the setting's action; while it runs it waits; its result shows after.
    ASSERT_TRUE(sheet.ins().press("Test"));
    EXPECT_EQ(sheet.calls.last(), "test:token:check");
    sheet.model.busy.insert("token");
    sheet.redraw();
    EXPECT_FALSE(sheet.button("Testing…")->enabled);
    sheet.model.busy.clear();
    // The first member says whether the test passed, the second is the text to show.
    sheet.model.tested.insert("token", {false, "The server refused the key"});
    sheet.redraw();
    EXPECT_TRUE(sheet.textsUnder("tested").join("").contains("The server refused the key"));

    // "Choose a connection" (the open menu's first item) removes the value.
    const std::vector<view::MenuItem> menu = sheet.ins().menuItems();
    ASSERT_EQ(menu.size(), 4u);
    ASSERT_EQ(menu[0].label, "Choose a connection");
    const auto none = menu[0].action;
    none();
    EXPECT_EQ(sheet.value("token"), std::nullopt);

    // A basic connection's form asks for a user name and a password; a setting without a test
    // has no test row.
    sheet.tap("add-new:login");
    // tap() doesn't redraw, so without this the form's fields wouldn't be in the tree yet.
    sheet.redraw();
    EXPECT_EQ(sheet.input("new-user")->placeholder, "Username");
    const view::Element* login = sheet.ins().find("setting:login");
    QStringList passwords;
    for (const view::Element* field :
         view::findAll(*login, [](const view::Element& e) { return e.kind() == view::Kind::TextInput; }))
        passwords.append(field->as<view::TextInput>()->placeholder);
    // The order matters as well: the new connection's name first, then the user name and the
    // password.
    EXPECT_EQ(passwords, (QStringList{"Name, like stripe-test", "Username", "Password"}));
    QStringList loginButtons;
    for (const view::ButtonInfo& button : view::buttons(*login))
        loginButtons.append(button.label);
    // "login" names no "test" action, unlike "token", so its row offers nothing to run.
    EXPECT_FALSE(loginButtons.contains("Test"));
}

} // namespace
} // namespace merrowby
