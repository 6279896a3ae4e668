#include "core/shell/SetupView.h"

#include "core/messaging/Inbox.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

JSONValue parse(const char* json)
{
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value) << json;
    return value.value_or(JSONValue());
}

// The sheet over a model it edits, as the window does: every change lands in the model and the
// inspector draws the sheet again from it.
struct Sheet {
    explicit Sheet(const char* document, const char* values = "{}", QStringList missing = {})
        : document(parse(document)),
          missing(std::move(missing))
    {
        model.values = *parse(values).objectValue();
    }

    SetupView view()
    {
        AppFace face;
        face.id = "tea";
        face.document = document;
        return SetupView{std::move(face),
                         document,
                         {},
                         missing,
                         model,
                         [this](const QString& key, SetupView::Change change) {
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
    view::Inspector& ins()
    {
        if (!inspector)
            inspector.emplace(view().body());
        return *inspector;
    }
    void redraw() { ins().update(view().body()); }

    // The text control under the view with that id.
    const view::TextInput* input(const QString& id)
    {
        const view::Element* at = ins().find(id);
        EXPECT_NE(at, nullptr) << qPrintable(id);
        if (!at)
            return nullptr;
        const auto found = view::findAll(*at, [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
        return found.empty() ? nullptr : found.front()->as<view::TextInput>();
    }
    void type(const QString& id, const QString& text)
    {
        const view::TextInput* field = input(id);
        ASSERT_NE(field, nullptr);
        const auto edit = field->onEdit;
        edit(text);
        redraw();
    }
    void blur(const QString& id)
    {
        const auto focus = input(id)->onFocus;
        focus(false);
        redraw();
    }
    std::optional<JSONValue> value(const QString& key) const
    {
        const JSONValue* found = model.values.find(key);
        return found ? std::optional<JSONValue>(*found) : std::nullopt;
    }
    QStringList textsUnder(const QString& id) { return view::texts(*ins().find(id)); }

    JSONValue document;
    QStringList missing;
    SetupModel model;
    std::optional<view::Inspector> inspector;
    int dones = 0;
    int cancels = 0;
    QStringList copied;
    QStringList rotated;
};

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

    Sheet unnamed(R"({"app": "tea", "name": 7})");
    EXPECT_EQ(SetupSheet::title(unnamed.document, "tea"), "Set up tea");
    EXPECT_EQ(view::texts(*unnamed.ins().find("name")), QStringList{"tea"});
}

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
    ASSERT_TRUE(sheet.ins().press("Loud"));
    EXPECT_EQ(sheet.value("on"), JSONValue(true));

    // Two items, a and 2, each stored as it stands in "options".
    ASSERT_TRUE(sheet.ins().press("—"));
    ASSERT_TRUE(sheet.ins().press("2"));
    EXPECT_EQ(sheet.value("pick"), JSONValue(2));
    sheet.redraw();
    ASSERT_TRUE(sheet.ins().press("2"));
    ASSERT_TRUE(sheet.ins().press("a"));
    EXPECT_EQ(sheet.value("pick"), JSONValue("a"));

    // A stored text shows an empty number field; 12 stores the number; clearing removes the key.
    EXPECT_EQ(sheet.input("number:count")->text, "");
    sheet.type("number:count", "12");
    EXPECT_EQ(sheet.value("count"), JSONValue(12));
    sheet.type("number:count", "");
    EXPECT_FALSE(sheet.value("count"));
    EXPECT_EQ(sheet.input("number:every")->placeholder, "Interval (seconds)");

    // Text fields, also for a type that isn't a text.
    sheet.type("text:note", "hello");
    EXPECT_EQ(sheet.value("note"), JSONValue("hello"));
    sheet.type("text:note", "");
    EXPECT_FALSE(sheet.value("note"));
    sheet.type("text:odd", "x");
    EXPECT_EQ(sheet.value("odd"), JSONValue("x"));
}

TEST(SetupViewTest, ANumberBeingTypedKeepsItsOwnText)
{
    Sheet sheet(R"({"app": "tea", "settings": {"count": {"type": "number"}}})");
    // "-" and "1." aren't numbers yet: the field keeps them while it has the focus.
    sheet.type("number:count", "-");
    EXPECT_EQ(sheet.value("count"), JSONValue("-"));
    EXPECT_EQ(sheet.input("number:count")->text, "-");
    sheet.type("number:count", "-1.");
    EXPECT_EQ(sheet.value("count"), JSONValue(-1));
    EXPECT_EQ(sheet.input("number:count")->text, "-1.");
    // Once it loses the focus it shows the stored value.
    sheet.blur("number:count");
    EXPECT_EQ(sheet.input("number:count")->text, "-1");
    sheet.type("number:count", "x");
    sheet.blur("number:count");
    EXPECT_EQ(sheet.input("number:count")->text, "");
}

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
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.front(), "Sends to example.com");

    // With no host and no problem, the send problem shows in its place.
    Sheet plain(document, R"({"server": "http://example.com"})");
    const QStringList lines = plain.textsUnder("setting:server");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines.front().startsWith("Sends to"));

    // "Required" waits for the first Done; other problems show at once.
    Sheet empty(document);
    EXPECT_TRUE(empty.textsUnder("setting:name").isEmpty());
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
    Sheet full(document, R"({"items": [{"name": "a"}, {"name": "b"}], "loose": [{}, {}, {}]})");
    std::vector<view::ButtonInfo> adds;
    for (const view::ButtonInfo& button : full.ins().buttons())
        if (button.label == "Add")
            adds.push_back(button);
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_FALSE(adds[0].enabled) << "two entries reach the limit";
    EXPECT_TRUE(adds[1].enabled) << "2.5 is no limit";

    Sheet sheet(document, R"({"items": [{"name": "a"}, {"name": "b", "count": 4}]})");
    sheet.model.values.insert("items", parse(R"([{"name": "a"}, {"name": "b", "count": 4}, {"name": "c"}])"));
    sheet.redraw();
    // The count field stands above the name field.
    const view::Element* first = sheet.ins().find("entry:0");
    ASSERT_NE(first, nullptr);
    const auto fields = view::findAll(*first, [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0]->as<view::TextInput>()->placeholder, "count");
    EXPECT_EQ(fields[1]->as<view::TextInput>()->placeholder, "Name");

    // Editing one field of one entry changes only that member.
    sheet.type("number:items.1.count", "5");
    EXPECT_EQ(sheet.value("items"), parse(R"([{"name": "a"}, {"name": "b", "count": 5}, {"name": "c"}])"));
    // Removing the first keeps the others in order.
    ASSERT_TRUE(sheet.ins().press("Remove this entry"));
    EXPECT_EQ(sheet.value("items"), parse(R"([{"name": "b", "count": 5}, {"name": "c"}])"));

    // "Add" appends the defaults of the item's fields.
    Sheet adding(document);
    ASSERT_TRUE(adding.ins().press("Add"));
    EXPECT_EQ(adding.value("items"), parse(R"([{"count": 1}])"));
}

// A field that submits keeps Return from the window's "Done": a setting's field has no submit
// action and leaves Return to "Done", the key's field keeps it and does nothing.
TEST(SetupViewTest, ReturnInEverySettingsFieldIsDoneAndInAKeyFieldNothing)
{
    Sheet sheet(R"({"app": "tea", "sources": {"feed": {"fetch": "https://api.example.com", "auth": "stripe"}},
        "settings": {"note": {"type": "text"}, "count": {"type": "number"}, "every": {"type": "duration"},
                     "others": {"type": "apps"}, "days": {"type": "calendar.calendars"},
                     "items": {"type": "list", "item": {"name": {"type": "text"}}}}})",
                R"({"items": [{"name": "a"}]})", {"stripe"});
    const auto fields =
        view::findAll(sheet.ins().root(), [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
    ASSERT_EQ(fields.size(), 7u);
    for (const view::Element* field : fields) {
        const view::TextInput& input = *field->as<view::TextInput>();
        SCOPED_TRACE(input.placeholder.toStdString());
        EXPECT_EQ(bool(input.onSubmit), input.secure);
        if (input.onSubmit)
            input.onSubmit();
    }
    EXPECT_EQ(sheet.dones, 0);
}

TEST(SetupViewTest, ConnectionKeyRows)
{
    const char* document = R"({"app": "tea", "sources": {"feed": {"fetch": "https://api.example.com",
        "auth": "stripe"}}, "actions": {"go": {"steps": [{"fetch": "https://x.example.com", "auth": "github"}]}}})";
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
    EXPECT_EQ(sheet.model.secrets.value("stripe"), "\n\n");
    EXPECT_FALSE(sheet.textsUnder("connection:stripe").contains("Required"));
    sheet.type("connection:stripe", "  ");
    EXPECT_TRUE(sheet.textsUnder("connection:stripe").contains("Required"));
}

// An app that only takes events still has something to show: each inbox's hook line, the
// buttons that copy it or the agent's hook settings for it, and the one that replaces its token.
TEST(SetupViewTest, InboxRowsShowHowToReachEachInbox)
{
    Sheet sheet(R"({"app": "tea", "name": "Tea",
        "sources": {"a": {"inbox": "hook", "mode": "push"}, "b": {"inbox": "orders"},
                    "c": {"inbox": "phone", "platforms": ["ios"]}}})");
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
    EXPECT_EQ(*hooks, Inbox::claudeCodeConfig(command, {"Notification", "Stop"}));
    EXPECT_TRUE(sheet.copied[1].contains(u'\n')); // pretty-printed

    EXPECT_EQ(view::buttons(*sheet.ins().find("new-token:orders")).front().help,
              "Replaces this inbox's token. merrowby-hook picks up the new one by itself");
    press("new-token:orders");
    EXPECT_EQ(sheet.rotated, QStringList{"orders"});
    EXPECT_EQ(view::texts(*sheet.ins().find("hook:orders")), QStringList{Inbox::hookCommand("tea", "orders")});
}

} // namespace
} // namespace merrowby
