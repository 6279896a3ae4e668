#include "core/shell/GeneralSettings.h"

#include "tests/core/shell/SettingsInspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The section titles in order, read from their ids.
QStringList sections(const view::Inspector& ins)
{
    QStringList titles;
    for (const view::Element* e : view::findAll(ins.root(), [](const view::Element& each) {
             const view::Modifier* m = each.modifier();
             const auto* id = m ? std::get_if<view::mod::Identity>(m) : nullptr;
             return id && id->id.startsWith(QStringLiteral("section."));
         }))
        titles << std::get<view::mod::Identity>(*e->modifier()).id.mid(8);
    return titles;
}

TEST(GeneralSettings, TheAgentsAndAppsSectionsWithTheRelaysBetween)
{
    GeneralSettings pane;
    pane.port = 50000;
    pane.installed = 3;
    pane.bridge = QStringLiteral("/usr/bin/merrowby-mcp");
    view::Inspector ins(pane.body());
    EXPECT_EQ(sections(ins), QStringList({"Agents (MCP)", "Apps"}));
    const QStringList texts = ins.texts();
    for (const char* shown : {"127.0.0.1:50000, local only", "claude mcp add merrowby -- …/merrowby-mcp",
                              "Agents can build cards and ask you questions; you approve what every card may do first.",
                              "3"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(shown))) << shown << " in " << qPrintable(texts.join(" | "));
    // The token is never drawn, and without the welcome window there is no way to its setup.
    EXPECT_FALSE(ins.button("Show Setup…"));

    pane.relaySections = {{"Merrowby site", view::text("site")},
                          {"Your devices", view::text("devices")},
                          {"End-to-end encryption", view::text("keys")}};
    int shownSetup = 0;
    pane.showSetup = [&] { ++shownSetup; };
    ins.update(pane.body());
    EXPECT_EQ(sections(ins), QStringList({"Agents (MCP)", "Merrowby site", "Your devices", "End-to-end encryption",
                                          "Apps"}));
    EXPECT_TRUE(SettingsInspect::press(ins, "general.showSetup"));
    EXPECT_EQ(shownSetup, 1);
}

TEST(GeneralSettings, CopyPutsTheWholeCommandWithTheQuotedPath)
{
    QStringList copied;
    int exported = 0;
    GeneralSettings pane;
    pane.copy = [&](const QString& text) { copied << text; };
    pane.exportAll = [&] { ++exported; };
    for (const char* bridge : {"/opt/Merrowby Apps/bin/merrowby-mcp", "/usr/lib/merrowby/merrowby-mcp"}) {
        pane.bridge = QString::fromUtf8(bridge);
        view::Inspector ins(pane.body());
        ASSERT_TRUE(SettingsInspect::press(ins, "general.copy"));
    }
    EXPECT_EQ(copied, QStringList({"claude mcp add --scope user merrowby -- '/opt/Merrowby Apps/bin/merrowby-mcp'",
                                   "claude mcp add --scope user merrowby -- /usr/lib/merrowby/merrowby-mcp"}));
    view::Inspector ins(pane.body());
    ASSERT_TRUE(SettingsInspect::press(ins, "general.exportAll"));
    EXPECT_EQ(exported, 1);
}

} // namespace
} // namespace merrowby
