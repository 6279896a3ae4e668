/*
 * Checks how facts about an installed app become switch rows, and how the panel and its
 * other-devices row react to presses. ReadyView::rows turns a Where and a set of Toggles into
 * rows; the first test compares those rows as text. The second puts them in a panel, draws its
 * body through an Inspector and presses by title, with each callback adding a word to one shared
 * list. The last draws the other-devices row by itself, once for each step case, and counts its
 * sends.
 */
#include "core/shell/ReadyView.h"
#include "core/view/Inspect.h"
#include "core/view/Symbols.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// The rows as "title: on|off[, disabled]".
QStringList shown(const std::vector<ReadyView::Row>& rows)
{
    QStringList out;
    // A row titled "Status in the tray (5 max)" that is off and disabled reads "Status in the tray
    // (5 max): off, disabled". An enabled row gets no suffix, so an expected text without one also
    // asserts that the row can be flipped.
    for (const ReadyView::Row& row : rows)
        out.append(row.title + (row.on ? QStringLiteral(": on") : QStringLiteral(": off"))
                   + (row.disabled ? QStringLiteral(", disabled") : QString()));
    return out;
}

// Whole lists are compared, so the number and order of the rows count as well as their states. The
// two Status rows appear just in the cases whose third fact, the menu-bar label, is true: three
// rows without it, five with it.
TEST(ReadyView, TheRowsFollowWhatTheLibrarySaysOfTheApp)
{
    struct Case {
        const char* name;
        // Filled by position from eight bools, so reordering the members of Where would still
        // compile while changing what each case means.
        ReadyView::Where where;
        QStringList rows;
    };
    // Where: on, on the Dashboard, a menu-bar label, shown in the menu bar, room there; the Dock
    // shown, the app kept in it, shown there as a status.
    const std::vector<Case> cases = {
        {"on, no menu-bar label",
         {true, false, false, false, true, false, false, false},
         {"Widget in the menu: on", "Widget on the Dashboard: off", "Icon in the Dock: off"}},
        {"on the Dashboard",
         {true, true, false, false, true, false, false, false},
         {"Widget in the menu: on", "Widget on the Dashboard: on", "Icon in the Dock: off"}},
        // A turned-off app shows no tile even when it has one, and can't be given one.
        {"off",
         {false, true, true, true, true, false, false, false},
         {"Widget in the menu: off", "Widget on the Dashboard: off, disabled", "Icon in the Dock: off",
          "Status in the Dock: off, disabled", "Status in the tray: on"}},
        {"menu bar full",
         {true, false, true, false, false, false, false, false},
         {"Widget in the menu: on", "Widget on the Dashboard: off", "Icon in the Dock: off", "Status in the Dock: off",
          "Status in the tray (5 max): off, disabled"}},
        {"kept in the Dock",
         {true, false, true, false, true, true, true, false},
         {"Widget in the menu: on", "Widget on the Dashboard: off", "Icon in the Dock: on", "Status in the Dock: off",
          "Status in the tray: off"}},
        // A status shows in place of the icon.
        {"a status in the Dock",
         {true, false, true, false, true, true, true, true},
         {"Widget in the menu: on", "Widget on the Dashboard: off", "Icon in the Dock: off", "Status in the Dock: on",
          "Status in the tray: off"}},
        {"kept in a hidden Dock",
         {true, false, true, false, true, false, true, true},
         {"Widget in the menu: on", "Widget on the Dashboard: off", "Icon in the Dock: off", "Status in the Dock: off",
          "Status in the tray: off"}},
        // Off, the status row still shows that the Dock has one, and can't be changed.
        {"off with a status in the Dock",
         {false, false, true, false, true, true, true, true},
         {"Widget in the menu: off", "Widget on the Dashboard: off, disabled", "Icon in the Dock: off",
          "Status in the Dock: on, disabled", "Status in the tray: off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty toggles are enough here, since the rows are read and not pressed.
        const std::vector<ReadyView::Row> rows = ReadyView::rows(c.where, {});
        EXPECT_EQ(shown(rows), c.rows);
        // A symbol the icons font lacks would draw nothing beside its title.
        for (const ReadyView::Row& row : rows)
            EXPECT_TRUE(view::Symbols::exists(row.symbol)) << qPrintable(row.symbol);
    }
}

TEST(ReadyView, SwitchesAndButtonsDoWhatTheySay)
{
    // Declared ahead of the callbacks because they hold it by reference; it has to outlive both
    // panels below.
    QStringList calls;
    ReadyView::Toggles toggles;
    toggles.turn = [&calls](bool on) { calls.append(on ? "turn on" : "turn off"); };
    toggles.flipDashboard = [&calls] { calls.append("dashboard"); };
    toggles.flipMenuBar = [&calls] { calls.append("menu bar"); };
    toggles.dockIcon = [&calls](bool on) { calls.append(on ? "dock icon on" : "dock icon off"); };
    toggles.dockStatus = [&calls](bool on) { calls.append(on ? "dock status on" : "dock status off"); };

    ReadyView panel;
    panel.app.id = QStringLiteral("tea");
    panel.app.document = JSONValue({{"app", "tea"}, {"name", "Tea"}});
    panel.source = QStringLiteral("tea.quillet");
    // The app is off, has a label, finds no room in the menu bar and is kept in a shown Dock
    // without a status. That leaves the menu and icon rows free to press and disables the other
    // three.
    panel.where = ReadyView::rows({false, false, true, false, false, true, true, false}, toggles);
    panel.done = [&calls](bool open) { calls.append(open ? "open" : "done"); };
    view::Inspector inspector(panel.body());
    const QStringList texts = inspector.texts();
    for (const char* expected : {"Tea is ready", "Installed from tea.quillet", "Where it shows",
                                 "Change these any time: right-click its icon in Apps."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;

    EXPECT_TRUE(inspector.press(QStringLiteral("Widget in the menu")));
    // The icon row is on, so a press turns it off.
    EXPECT_TRUE(inspector.press(QStringLiteral("Icon in the Dock")));
    // Disabled rows can't be flipped.
    EXPECT_FALSE(inspector.press(QStringLiteral("Widget on the Dashboard")));
    EXPECT_FALSE(inspector.press(QStringLiteral("Status in the Dock")));
    // With no room in the menu bar the title carries "(5 max)", so the press has to name it that
    // way.
    EXPECT_FALSE(inspector.press(QStringLiteral("Status in the tray (5 max)")));
    EXPECT_TRUE(inspector.press(QStringLiteral("Done")));
    EXPECT_TRUE(inspector.press(QStringLiteral("Open Tea")));
    // Four entries in the order pressed: the three refused presses left nothing behind.
    EXPECT_EQ(calls, (QStringList{"turn on", "dock icon off", "done", "open"}));
    // On, the status row turns the status on.
    ReadyView turnedOn = panel;
    // Just the rows are replaced, with the first fact now true. They share the same toggles, so
    // the next press lands at the end of the same list.
    turnedOn.where = ReadyView::rows({true, false, true, false, true, true, true, false}, toggles);
    view::Inspector on(turnedOn.body());
    EXPECT_TRUE(on.press(QStringLiteral("Status in the Dock")));
    EXPECT_EQ(calls.back(), "dock status on");
    // A name that isn't text is passed over: 3 gives "tea", here both the document's app and the
    // id handed in.
    EXPECT_EQ(ReadyView::displayName(JSONValue({{"app", "tea"}, {"name", 3}}), QStringLiteral("tea")), "tea");
}

TEST(ReadyView, TheOtherDevicesRowThroughItsSteps)
{
    using Step = ReadyView::OtherDevices::Step;
    struct Case {
        Step step;
        bool syncs;
        std::optional<QString> button; // none: no button
        // Whether a press goes through, which is separate from having a button: while Sending the
        // button is there but refuses.
        bool presses;
    };
    // At Ask, syncs picks the label: "Add and Sync" when true, "Add There" when false. Failed
    // offers a working button again, so sending can be retried.
    const Case cases[] = {
        {Step::Ask, true, QStringLiteral("Add and Sync"), true},
        {Step::Ask, false, QStringLiteral("Add There"), true},
        {Step::Sending, true, QStringLiteral("Sending…"), false},
        {Step::Failed, false, QStringLiteral("Add There"), true},
        {Step::Sent, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.value_or("no button").toStdString());
        // Starts from zero for each case, so the count below belongs to a single press.
        int sends = 0;
        ReadyView::OtherDevices row{c.step, "Also add Tea to Phone?", "It's sent there.", c.syncs,
                                    [&sends] { ++sends; }};
        view::Inspector inspector(ReadyView::otherDevicesRow(row));
        EXPECT_TRUE(inspector.texts().contains("Also add Tea to Phone?"));
        EXPECT_TRUE(inspector.texts().contains("It's sent there."));
        EXPECT_TRUE(inspector.symbols().contains("laptopcomputer.and.iphone"));
        EXPECT_EQ(inspector.buttons().size(), c.button ? 1u : 0u);
        // Sent has no button, so there is no title to read or press, and its count must stay 0.
        if (c.button) {
            EXPECT_EQ(inspector.press(*c.button), c.presses);
        }
        EXPECT_EQ(sends, c.presses ? 1 : 0);
    }
}

} // namespace
} // namespace merrowby
