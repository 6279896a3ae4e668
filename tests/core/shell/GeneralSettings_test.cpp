/*
 * Drives the general settings pane through its public fields and reads back the texts, section ids
 * and menus it builds. The pane holds plain values and callbacks: a test sets them, builds the
 * elements and looks at them through view::Inspector. An inspector shows the elements it was
 * given, so after a field changes it needs a fresh body() or modelAndMaps(). Presses go through
 * SettingsInspect by control id and end in callbacks that record into locals.
 */
#include "core/shell/GeneralSettings.h"
#include "tests/core/shell/SettingsInspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The section titles in order, read from their ids.
QStringList sections(const view::Inspector& ins)
{
    // A section's id is "section." and its title, so mid(8) cuts off those eight characters. The
    // titles come in the order findAll meets them, which is what the tests compare.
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
    // The pane draws only the end of this path, as …/merrowby-mcp; the full path is used when the
    // command is copied.
    pane.bridge = QStringLiteral("/usr/bin/merrowby-mcp");
    view::Inspector ins(pane.body());
    EXPECT_EQ(sections(ins), QStringList({"Agents (MCP)", "Model and maps", "Apps"}));
    const QStringList texts = ins.texts();
    for (const char* shown :
         {"127.0.0.1:50000, local only", "claude mcp add merrowby -- …/merrowby-mcp",
          "Agents can build cards and ask you questions; you approve what every card may do first.", "3"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(shown))) << shown << " in " << qPrintable(texts.join(" | "));
    // The token is never drawn, and without the welcome window there is no way to its setup.
    EXPECT_FALSE(ins.button("Show Setup…"));

    // The relay sections come from outside with their content ready made. They keep the order
    // given here and go between the agents and the model sections.
    pane.relaySections = {{"Merrowby site", view::text("site")},
                          {"Your devices", view::text("devices")},
                          {"End-to-end encryption", view::text("keys")}};
    int shownSetup = 0;
    pane.showSetup = [&] { ++shownSetup; };
    // Without this update the inspector would still hold the elements built before showSetup was
    // set, in which the setup button is missing.
    ins.update(pane.body());
    EXPECT_EQ(sections(ins), QStringList({"Agents (MCP)", "Merrowby site", "Your devices", "End-to-end encryption",
                                          "Model and maps", "Apps"}));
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
    // The first path has a space, so a shell would split it in two unless it is quoted; the second
    // needs no quotes and gets none.
    for (const char* bridge : {"/opt/Merrowby Apps/bin/merrowby-mcp", "/usr/lib/merrowby/merrowby-mcp"}) {
        pane.bridge = QString::fromUtf8(bridge);
        view::Inspector ins(pane.body());
        ASSERT_TRUE(SettingsInspect::press(ins, "general.copy"));
    }
    // The copied command is not the line that is drawn: it adds --scope user and gives the path in
    // full.
    EXPECT_EQ(copied, QStringList({"claude mcp add --scope user merrowby -- '/opt/Merrowby Apps/bin/merrowby-mcp'",
                                   "claude mcp add --scope user merrowby -- /usr/lib/merrowby/merrowby-mcp"}));
    view::Inspector ins(pane.body());
    ASSERT_TRUE(SettingsInspect::press(ins, "general.exportAll"));
    EXPECT_EQ(exported, 1);
}

TEST(GeneralSettings, TheModelRowSaysWhatTheServerAnsweredAndTheTilesRowWhatTheAddressDoes)
{
    GeneralSettings pane;
    // A reference into the pane and not a copy, so each change made through model shows the next
    // time the pane is built.
    GeneralSettings::LanguageModel& model = pane.languageModel;
    model.defaultAddress = QStringLiteral("http://127.0.0.1:11434");
    model.server = QStringLiteral("127.0.0.1:11434");
    pane.mapTiles.address = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    QStringList chosen;
    model.chooseModel = [&](const QString& name) { chosen << name; };
    // Builds the part again on each call, so it reads the fields as they are at that moment.
    const auto caption = [&] {
        const QStringList texts = view::Inspector(pane.modelAndMaps()).texts();
        return texts;
    };
    // models has three states: nullopt when no list came back, an empty list when the server
    // answered but has no model, and the names otherwise. A model that isn't in the list is named
    // in the note. The last row has a model and still shows the address note, as a refused address
    // comes before anything the server said.
    const struct {
        bool taken;
        bool asking;
        std::optional<QStringList> models;
        QString model;
        QString shown;
    } cases[] = {
        {true, true, std::nullopt, {}, "Asking the model server on 127.0.0.1:11434 for its models…"},
        {true,
         false,
         std::nullopt,
         {},
         "Nothing answers on 127.0.0.1:11434. Start a local model server, such as Ollama, on 127.0.0.1:11434."},
        {true, false, QStringList(), {}, "The model server on 127.0.0.1:11434 has no model yet: pull one into it."},
        {true, false, QStringList{"tiny", "big"}, "gone",
         "The model server on 127.0.0.1:11434 has no model named gone."},
        {true,
         false,
         QStringList{"tiny", "big"},
         {},
         "Apps' ai.generate steps ask this model; prompts stay on this computer."},
        {false,
         false,
         QStringList{"tiny"},
         {},
         "Only an address on this computer, such as http://127.0.0.1:11434, is taken."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.shown.toStdString());
        model.addressTaken = each.taken;
        model.asking = each.asking;
        model.models = each.models;
        model.model = each.model;
        EXPECT_TRUE(caption().contains(each.shown)) << qPrintable(caption().join(" | "));
    }
    // The picker offers the server's models, the first chosen until another is.
    model.addressTaken = true;
    // The table's last row left the address refused and a single model, so both are set again
    // before the picker is tried.
    model.models = QStringList{"tiny", "big"};
    model.model.clear();
    view::Inspector ins(pane.modelAndMaps());
    EXPECT_TRUE(ins.texts().contains("tiny"));
    // The press opens the picker's menu; its entries can be read and pressed only after that.
    EXPECT_TRUE(SettingsInspect::press(ins, "general.model"));
    EXPECT_EQ(ins.menuLabels(), (QStringList{"tiny", "big"}));
    EXPECT_TRUE(ins.press("big")) << "the picker's menu has no entry for big";
    EXPECT_EQ(chosen, QStringList{"big"});

    EXPECT_TRUE(
        caption().contains("Maps fetch the tiles they show from here and credit “© OpenStreetMap contributors”; "
                           "empty turns tiles off."));
    // An empty address is a choice, not an error: tiles are off and the places are still drawn.
    pane.mapTiles.address.clear();
    EXPECT_TRUE(caption().contains("Off: maps draw their places without tiles."));
    // This address has all three placeholders but is http, so the note that asks for https has to
    // show. The refusal is handed to the pane in taken.
    pane.mapTiles.address = QStringLiteral("http://tiles.example/{z}/{x}/{y}.png");
    pane.mapTiles.taken = false;
    EXPECT_TRUE(caption().contains("A tile address is an https address holding {z}, {x} and {y}."));
}

} // namespace
} // namespace merrowby
