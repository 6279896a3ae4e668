#include "app/tray/DBusMenu.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A menu on no bus: what a tray host would read of it.
TEST(DBusMenuTest, LaysOutEntriesWithTheirPropertiesAndShowsLabelsAsWritten)
{
    DBusMenu menu(QDBusConnection(QStringLiteral("none")), QStringLiteral("/MenuBar"));
    std::vector<TrayMenuEntry> entries(4);
    entries[0].label = QStringLiteral("Open Tea & _Timer");
    entries[1] = TrayMenuEntry::separator();
    entries[2].label = QStringLiteral("Show Dock");
    entries[2].kind = TrayMenuEntry::Kind::Checkmark;
    entries[2].checked = true;
    entries[3].label = QStringLiteral("Pop-Outs");
    entries[3].children.resize(1);
    entries[3].children[0].label = QStringLiteral("Arrange at the Edge");
    entries[3].children[0].enabled = false;
    menu.setEntries(entries);

    const DBusMenu::Item root = menu.layout(0, -1, {});
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(root.children[0].properties.value("label").toString(), QStringLiteral("Open Tea & __Timer"));
    EXPECT_EQ(root.children[1].properties.value("type").toString(), QStringLiteral("separator"));
    EXPECT_EQ(root.children[2].properties.value("toggle-type").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(root.children[2].properties.value("toggle-state").toInt(), 1);
    EXPECT_EQ(root.children[3].properties.value("children-display").toString(), QStringLiteral("submenu"));
    ASSERT_EQ(root.children[3].children.size(), 1u);
    EXPECT_EQ(root.children[3].children[0].properties.value("enabled"), QVariant(false));
    // A depth of one stops at the first level; named properties only.
    const DBusMenu::Item shallow = menu.layout(0, 1, {QStringLiteral("label")});
    EXPECT_TRUE(shallow.children[3].children.empty());
    EXPECT_EQ(shallow.children[2].properties.keys(), QStringList({"label"}));
    EXPECT_TRUE(menu.layout(99, -1, {}).children.empty());
}

TEST(DBusMenuTest, AClickRunsItsEntryLaterAndTheLayoutChangesOnlyWhenItDoes)
{
    DBusMenu menu(QDBusConnection(QStringLiteral("none")), QStringLiteral("/MenuBar"));
    QSignalSpy updates(&menu, &DBusMenu::layoutUpdated);
    int runs = 0;
    std::vector<TrayMenuEntry> entries(2);
    entries[0].label = QStringLiteral("Quit");
    entries[0].action = [&runs] { ++runs; };
    entries[1].label = QStringLiteral("Off");
    entries[1].enabled = false;
    entries[1].action = [&runs] { runs += 100; };
    menu.setEntries(entries);
    EXPECT_EQ(updates.count(), 1);
    menu.setEntries(entries); // the same menu again: nothing to tell
    EXPECT_EQ(updates.count(), 1);

    menu.handleEvent(1, QStringLiteral("clicked"));
    menu.handleEvent(1, QStringLiteral("hovered"));
    menu.handleEvent(2, QStringLiteral("clicked")); // disabled
    menu.handleEvent(7, QStringLiteral("clicked")); // no such entry
    EXPECT_EQ(runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace merrowby
