// The Apps pane: which lines each installed app's row holds, what its switch, "Settings…" and
// "Export" items hand on, and the archived list under its own heading.

#include "core/shell/AppsSettings.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

AppFace face(const QString& id, const char* document, bool scratch = false, bool setup = false)
{
    AppFace f;
    f.id = id;
    f.document = *JSONValue::parse(QByteArray(document));
    f.isScratch = scratch;
    f.hasSetup = setup;
    return f;
}

void pressIn(const view::Inspector& ins, const QString& id)
{
    const view::Element* found = ins.find(id);
    ASSERT_TRUE(found) << qPrintable(id);
    const std::vector<view::ButtonInfo> buttons = view::buttons(*found);
    ASSERT_FALSE(buttons.empty()) << qPrintable(id);
    buttons.front().element->as<view::Button>()->action();
}

TEST(AppsSettingsTest, RowsShowNameIdScratchAndOnlyTheControlsTheAppHas)
{
    AppsSettings pane;
    pane.rows = {{face("tea", R"({"name": "Tea Timer"})", false, true), true},
                 {face("draft", R"({"name": 7})", true, false), false}};
    pane.archived = view::text("the archived list");
    view::Inspector ins(pane.body());

    const view::Element* tea = ins.find("app:tea");
    const view::Element* draft = ins.find("app:draft");
    ASSERT_TRUE(tea && draft);
    EXPECT_EQ(view::texts(*tea).mid(0, 2), (QStringList{"Tea Timer", "tea"}));
    // A name that is no text shows the id on both lines; a scratch app says so.
    EXPECT_EQ(view::texts(*draft).mid(0, 2), (QStringList{"draft", "draft · scratch"}));
    EXPECT_TRUE(ins.find("setup:tea"));
    EXPECT_FALSE(ins.find("setup:draft"));
    EXPECT_TRUE(ins.find("export:draft"));
    EXPECT_TRUE(ins.find("switch:draft"));
    EXPECT_EQ(view::buttons(*ins.find("switch:tea")).front().help, "On: in Merrowby's menu and running");

    // Under "Installed", then "Archived" with the list the host drew.
    const QStringList texts = ins.texts();
    EXPECT_LT(texts.indexOf("Installed"), texts.indexOf("Tea Timer"));
    EXPECT_LT(texts.indexOf("Tea Timer"), texts.indexOf("Archived"));
    EXPECT_LT(texts.indexOf("Archived"), texts.indexOf("the archived list"));
    EXPECT_FALSE(texts.contains(AppsSettings::emptyText()));
}

TEST(AppsSettingsTest, ControlsHandTheRowsAppOn)
{
    QStringList calls;
    AppsSettings pane;
    pane.rows = {{face("tea", R"({"name": "Tea"})", false, true), true}, {face("news", R"({})"), false}};
    pane.handlers.turn = [&](const QString& id, bool on) { calls << id + (on ? " on" : " off"); };
    pane.handlers.showSetup = [&](const QString& id) { calls << "setup " + id; };
    pane.handlers.exportApp = [&](const QString& id, bool json) {
        calls << "export " + id + (json ? " json" : " bundle");
    };
    view::Inspector ins(pane.body());

    pressIn(ins, "switch:tea");
    pressIn(ins, "switch:news");
    pressIn(ins, "setup:tea");
    // "Export" opens its menu; each item closes it and exports in its form.
    pressIn(ins, "export:news");
    ins.refresh();
    EXPECT_EQ(ins.menuLabels(), (QStringList{".quillet File…", "JSON File…"}));
    ASSERT_TRUE(ins.press(".quillet File…"));
    EXPECT_TRUE(ins.menuLabels().isEmpty());
    pressIn(ins, "export:tea");
    ins.refresh();
    ASSERT_TRUE(ins.press("JSON File…"));
    EXPECT_EQ(calls, (QStringList{"tea off", "news on", "setup tea", "export news bundle", "export tea json"}));
}

TEST(AppsSettingsTest, NoInstalledAppSaysSoAndKeepsTheArchivedSection)
{
    AppsSettings pane;
    pane.archived = view::text("Nothing archived.");
    view::Inspector ins(pane.body());
    EXPECT_EQ(view::texts(*ins.find("apps.empty")), QStringList{"No apps yet. Ask your agent to make one."});
    EXPECT_TRUE(ins.texts().contains("Archived"));
    EXPECT_TRUE(ins.texts().contains("Nothing archived."));
}

} // namespace
} // namespace merrowby
