/*
 * Checks what the welcome view shows and which callbacks its buttons run. The fixture tests drive
 * a WelcomeModel, turn view().body() into a tree and read that by id through an Inspector. The
 * inspector holds the tree it was last given, so a change in the model shows after ins.update()
 * with a fresh body. Presses come back as strings in events, copied text in copies. With
 * make(true) the starter cards are there right after load(), while a plain make() shows them once
 * answer() has run. The two tests at the end call static functions and need no model.
 */
#include "core/agent/AgentSetup.h"
#include "core/grants/Grants.h"
#include "core/shell/WelcomeModel.h"
#include "core/shell/WelcomeView.h"
#include "core/view/Inspect.h"
#include "tests/core/shell/FakeWelcome.h"
#include "tests/core/shell/SettingsInspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

using FakeWelcome::notify;
using FakeWelcome::sha;
using FakeWelcome::starter;
using SettingsInspect::press;

// Whether a view under the id answers Return (the window's default button).
bool isDefault(const view::Inspector& ins, const QString& id)
{
    // A missing id counts as not being the default, so a hidden Add button and one without the
    // shortcut give the same false.
    const view::Element* at = ins.find(id);
    // The shortcut is a modifier somewhere in the element's subtree, so the whole subtree is
    // searched. modifier() is null for elements that aren't modifiers.
    return at && !view::findAll(*at, [](const view::Element& e) {
                      const view::Modifier* m = e.modifier();
                      const auto* key = m ? std::get_if<view::mod::KeyboardShortcut>(m) : nullptr;
                      return key && key->key == QStringLiteral("Return");
                  }).empty();
}

// Gives an empty list when the id isn't in the tree. Callers that index the result check its size
// first.
QStringList textsAt(const view::Inspector& ins, const QString& id)
{
    const view::Element* at = ins.find(id);
    return at ? view::texts(*at) : QStringList();
}

// Gives an empty string when there is no such button, which the table of picked cards below relies
// on for "no Add button".
QString label(const view::Inspector& ins, const QString& id)
{
    const view::ButtonInfo* button = SettingsInspect::buttonAt(ins, id);
    return button ? button->label : QString();
}

class WelcomeViewTest : public ::testing::Test, public FakeWelcome::Fixture {
protected:
    // Builds a new view around the fixture's current model on each call, so after a second make()
    // the next view() shows the new model. The handlers capture the fixture and must not outlive
    // it.
    WelcomeView view()
    {
        WelcomeView v;
        v.model = model.get();
        v.bridge = QStringLiteral("/opt/Merrowby/bin/merrowby-mcp");
        v.done = [this] { events << QStringLiteral("done"); };
        v.showInMenu = [this](const QString& id) { events << QStringLiteral("menu:") + id; };
        v.openLink = [this](const QUrl& link) { events << QStringLiteral("open:") + link.toString(); };
        v.signIn = [this] { events << QStringLiteral("signIn"); };
        v.openSettings = [this] { events << QStringLiteral("settings"); };
        return v;
    }

    // Callbacks in the order they ran. Tests take an entry off with takeLast() once it is checked,
    // so that a later comparison of the whole list stays exact.
    QStringList events;
};

TEST_F(WelcomeViewTest, TheStarterStepForEachStateOfTheOffer)
{
    WelcomeModel& m = make();
    m.load();
    view::Inspector ins(view().body());
    // No answer has come yet: the loading text stands in for the grid.
    EXPECT_TRUE(ins.texts().contains("Getting the starter cards from github.com/merrowby/starters…"));
    EXPECT_FALSE(ins.find("starters"));

    answer(WelcomeModel::StarterFiles{sha, {{"todo", starter("todo", "Fresh To-Do", notify)}}});
    ins.update(view().body());
    ASSERT_TRUE(ins.find("starters"));
    EXPECT_TRUE(ins.find("starter.currency"));
    // The note names the commit and the starters that kept their built-in copy.
    EXPECT_EQ(label(ins, "source.link"), "From github.com/merrowby/starters (0123456)");
    // The label shortens the commit to seven characters, but the link must carry all 40.
    ASSERT_TRUE(press(ins, "source.link"));
    EXPECT_EQ(events.takeLast(),
              "open:https://github.com/merrowby/starters/tree/0123456789abcdef0123456789abcdef01234567");
    // The first text is the link's label, the second the sentence about built-in copies. The size
    // is asserted because note[1] is read next.
    const QStringList note = textsAt(ins, "source");
    ASSERT_EQ(note.size(), 2);
    EXPECT_TRUE(note[1].startsWith("WORLD-CLOCK, TIMER, ")) << qPrintable(note[1]);
    EXPECT_TRUE(note[1].endsWith(" CURRENCY: the copy built into Merrowby.")) << qPrintable(note[1]);

    // Every starter installed, none here: said so. Added here: nothing instead.
    for (const Starters::Starter& each : Starters::all())
        store.install(each.id, starter(each.id, "x"), {}, false);
    // The store alone changed. The body reads it afresh, so no second load() is needed.
    ins.update(view().body());
    EXPECT_TRUE(ins.texts().contains("You already have every starter card."));

    // Nothing at all to offer: the reason, with its detail as the tooltip.
    QDir(builtIn()).removeRecursively();
    // The built-in folder has to be gone before this model loads, or its copies would be offered
    // when the fetch fails.
    WelcomeModel& empty = make();
    empty.load();
    answer(failed("Not found on GitHub. Is the repo public, and the branch and folder right?"));
    ins.update(view().body());
    EXPECT_EQ(textsAt(ins, "noStarters"),
              QStringList({"Couldn't get the starter cards: GitHub couldn't be reached. Get cards from the "
                           "Directory in Apps (the + in Merrowby's menu)."}));
}

TEST_F(WelcomeViewTest, BuiltInCopiesSayWhy)
{
    // No answer() follows: a sandbox run has its cards as soon as load() returns.
    make(true).load();
    view::Inspector ins(view().body());
    EXPECT_EQ(textsAt(ins, "source"),
              QStringList({"A sandbox run doesn't read GitHub, so these are the copies built into Merrowby."}));
}

TEST_F(WelcomeViewTest, TilesTickAndTheAddButtonCountsWhatIsOffered)
{
    // Written before load(), so that the model reads this copy with its icon.
    writeBuiltIn("notes", starter("notes", "Notes", {}, R"( "icon": "note.text",)"));
    WelcomeModel& m = make(true);
    m.load();
    view::Inspector ins(view().body());
    // A tile: its symbol, name, blurb and needs.
    EXPECT_EQ(textsAt(ins, "starter.notes"),
              QStringList({"Notes", "Quick notes with Markdown.", "Needs nothing else"}));
    EXPECT_EQ(view::symbols(*ins.find("starter.notes")), QStringList({"note.text", "circle"}));
    EXPECT_EQ(view::symbols(*ins.find("starter.todo")), QStringList({"square", "checkmark.circle.fill"}));

    struct Case {
        QSet<QString> picked;
        QString add; // empty: only Done
    };
    for (const Case& c : std::vector<Case>{{{"todo", "world-clock", "timer", "system-monitor"}, "Add 4 Cards"},
                                           {{"todo"}, "Add 1 Card"},
                                           {{"todo", "ghost"}, "Add 1 Card"},
                                           {{}, ""}}) {
        m.setPicked(c.picked);
        ins.update(view().body());
        EXPECT_EQ(label(ins, "add"), c.add);
        EXPECT_TRUE(ins.find("done"));
        // Return belongs to one of the two buttons at a time: Add while it is shown, otherwise
        // Done.
        EXPECT_EQ(isDefault(ins, "add"), !c.add.isEmpty());
        EXPECT_EQ(isDefault(ins, "done"), c.add.isEmpty());
    }
    // The last case left nothing picked, so this press must give exactly notes.
    ASSERT_TRUE(press(ins, "starter.notes"));
    EXPECT_EQ(m.picked(), QSet<QString>{"notes"});
    ins.update(view().body());
    EXPECT_EQ(view::symbols(*ins.find("starter.notes")), QStringList({"note.text", "checkmark.circle.fill"}));
    ASSERT_TRUE(press(ins, "done"));
    EXPECT_EQ(events, QStringList({"done"}));
}

TEST_F(WelcomeViewTest, WhileAddingTheTilesAndAddAreDisabledAndDoneStays)
{
    WelcomeModel& m = make(true);
    m.load();
    m.setPicked({"todo", "timer"});
    answers.insert("timer", JSONValue({{"status", "rejected"}, {"message", "The user chose Not now."}}));
    // Keeps the install pending, so the state in the middle of adding can be looked at.
    holdInstalls = true;
    view::Inspector ins(view().body());
    ASSERT_TRUE(press(ins, "add"));
    ASSERT_TRUE(m.adding());
    ins.update(view().body());
    EXPECT_FALSE(SettingsInspect::buttonAt(ins, "add")->enabled);
    EXPECT_FALSE(SettingsInspect::buttonAt(ins, "starter.notes")->enabled);
    EXPECT_TRUE(ins.find("adding"));
    EXPECT_TRUE(SettingsInspect::buttonAt(ins, "done")->enabled);

    // Cleared before the release, so that an install starting afterwards isn't held as well.
    holdInstalls = false;
    installReleased.fire();
    // The rest of the work runs from the event loop. The limit of 100 turns makes a stuck install
    // fail the assertion below instead of hanging the test.
    for (int turn = 0; turn < 100 && m.adding(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(m.adding());
    ins.update(view().body());
    // The added one left the grid and is named above it; the failed one stays ticked and counted.
    EXPECT_FALSE(ins.find("starter.todo"));
    EXPECT_EQ(textsAt(ins, "added"), QStringList({"Added TODO. They're in Merrowby's menu in the tray."}));
    EXPECT_TRUE(ins.texts().contains("Couldn't add TIMER: The user chose Not now."));
    // Two were picked and one was added, which leaves timer to count.
    EXPECT_EQ(label(ins, "add"), "Add 1 Card");
    ASSERT_TRUE(press(ins, "showMe"));
    // Show me closes the welcome view first and then opens the menu at the added card. The order
    // is part of the check.
    EXPECT_EQ(events, QStringList({"done", "menu:todo"}));
}

TEST_F(WelcomeViewTest, TheSetupTextHintAndButtonsForEachAgent)
{
    WelcomeModel& m = make(true);
    m.load();
    const QString bridge = QStringLiteral("/opt/Merrowby/bin/merrowby-mcp");
    for (const AgentSetup::Agent agent : AgentSetup::allAgents) {
        SCOPED_TRACE(AgentSetup::rawValue(agent).toStdString());
        // The inspector is new for each agent but the model is shared, so the choice made by the
        // press lives in the model.
        view::Inspector ins(view().body());
        ASSERT_TRUE(press(ins, "agent." + AgentSetup::rawValue(agent)));
        EXPECT_EQ(m.agent(), agent);
        ins.update(view().body());
        EXPECT_EQ(textsAt(ins, "setup"), QStringList({AgentSetup::text(agent, bridge)}));
        EXPECT_EQ(textsAt(ins, "agent.hint"), QStringList({AgentSetup::hint(agent)}));
        EXPECT_EQ(ins.find("addToCursor") != nullptr, agent == AgentSetup::Agent::Cursor);
        ASSERT_TRUE(press(ins, "copySetup"));
        // The copied text must equal the text on show, with the same bridge path in it.
        EXPECT_EQ(copies.takeLast(), AgentSetup::text(agent, bridge));
    }
    // The model keeps the agent pressed last, so this reads the setup text of the last entry in
    // allAgents. Reordering that list can break the check.
    const view::Inspector other(view().body());
    EXPECT_TRUE(textsAt(other, "setup").value(0).contains("\"mcpServers\"")) << "Other shows the snippet";
}

TEST_F(WelcomeViewTest, CopyTurnsToCopiedUnderItsOwnKey)
{
    make(true).load();
    view::Inspector ins(view().body());
    EXPECT_EQ(label(ins, "copySetup"), "Copy");
    ASSERT_TRUE(press(ins, "copySetup"));
    ins.update(view().body());
    EXPECT_EQ(label(ins, "copySetup"), "Copied");
    // One copied mark is shared by both buttons: copying the prompt turns the setup button back to
    // "Copy".
    ASSERT_TRUE(press(ins, "copyPrompt"));
    ins.update(view().body());
    EXPECT_EQ(label(ins, "copySetup"), "Copy");
    EXPECT_EQ(label(ins, "copyPrompt"), "Copied");
    EXPECT_EQ(copies.last(), AgentSetup::firstPrompt);
    EXPECT_TRUE(ins.texts().contains("Try: “" + AgentSetup::firstPrompt + "”"));
}

TEST_F(WelcomeViewTest, TheAgentStatusAndTheSignIn)
{
    make(true).load();
    // The view is kept in a variable here because the agent and relay state are fields of the
    // view, not of the model. Each change needs another v.body().
    WelcomeView v = view();
    view::Inspector ins(v.body());
    EXPECT_EQ(textsAt(ins, "agent.status"),
              QStringList({"Waiting for an agent. Once it's added, start a new session and it connects by itself."}));
    ASSERT_TRUE(press(ins, "signIn"));
    EXPECT_EQ(events.takeLast(), "signIn");

    const QDateTime at = QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC);
    v.agentName = QStringLiteral("Claude Code");
    v.agentAt = at;
    v.relayConnected = true;
    // Set before the update, because "ago" is worked out against the inspector's clock. Ninety
    // seconds gives a text starting with 1, and the unit's exact wording is left open.
    ins.setNow(at.addSecs(90));
    ins.update(v.body());
    const QStringList status = textsAt(ins, "agent.status");
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].startsWith("Claude Code connected 1")) << qPrintable(status[0]);
    EXPECT_TRUE(status[0].endsWith(" ago")) << qPrintable(status[0]);
    EXPECT_FALSE(ins.find("signIn"));
    ASSERT_TRUE(press(ins, "addDevice"));
    // Adding a device also closes the welcome view before it opens the settings.
    EXPECT_EQ(events, QStringList({"done", "settings"}));
}

// The height is the screen's less 60, held between 400 and 700: 500 gives 440, 1200 stops at 700,
// and 420 would give 360 but is raised to 400. With no known screen it is 640.
TEST(WelcomeViewRules, TheContentHeightForAScreen)
{
    const std::vector<std::pair<std::optional<double>, double>> cases{
        {500, 440}, {1200, 700}, {420, 400}, {760, 700}, {std::nullopt, 640}};
    for (const auto& [screen, height] : cases)
        EXPECT_EQ(WelcomeView::contentHeight(screen), height) << screen.value_or(-1);
}

TEST(WelcomeViewRules, NeedsInPlainWords)
{
    EXPECT_EQ(WelcomeView::needsText(*JSONValue::parse(QByteArray(R"({"permissions": []})"))), "Needs nothing else");
    EXPECT_EQ(WelcomeView::needsText(*JSONValue::parse(QByteArray(R"({})"))), "Needs nothing else");
    // The 7 isn't text and is skipped without spoiling the list. The other two keep their order
    // and are joined by a dot.
    const QString two =
        WelcomeView::needsText(*JSONValue::parse(QByteArray(R"({"permissions": ["notify", 7, "power.control"]})")));
    EXPECT_EQ(two, Grants::plainWords("notify", "macos") + " · " + Grants::plainWords("power.control", "macos"));
}

} // namespace
} // namespace merrowby
