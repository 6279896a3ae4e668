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

// The menu is made again as apps are turned off and on: an entry keeps its id wherever it moves,
// so a click the host sends from the layout it showed before runs what it showed, and the id of
// an entry that went is never given to another.
TEST(DBusMenuTest, AnEntryKeepsItsIdWhenTheMenuIsMadeAgainAroundIt)
{
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    DBusMenu menu(QDBusConnection(QStringLiteral("none")), QStringLiteral("/MenuBar"));
    QStringList ran;
    const auto entry = [&ran](const QString& label) {
        TrayMenuEntry made;
        made.label = label;
        made.action = [&ran, label] { ran.append(label); };
        return made;
    };
    const auto idOf = [&menu](const QString& label) {
        const std::function<int(const DBusMenu::Item&)> find = [&](const DBusMenu::Item& item) {
            if (item.properties.value("label").toString() == label)
                return item.id;
            for (const DBusMenu::Item& child : item.children)
                if (const int id = find(child))
                    return id;
            return 0;
        };
        return find(menu.layout(0, -1, {}));
    };
    menu.setEntries({entry("Open Merrowby"), TrayMenuEntry::separator(), entry("Apps…"), entry("Quit Merrowby")});
    const int apps = idOf("Apps…");
    ASSERT_NE(apps, 0);

    // A turned-off app's submenu comes in before it: the host still holds the old layout.
    TrayMenuEntry off = entry("Turned Off");
    off.children = {entry("Turn On Tea"), entry("Turn On Notes")};
    menu.setEntries({entry("Open Merrowby"), off, TrayMenuEntry::separator(), entry("Apps…"), entry("Quit Merrowby")});
    EXPECT_EQ(idOf("Apps…"), apps);
    menu.handleEvent(apps, QStringLiteral("clicked"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList{"Apps…"});

    // The submenu goes again: a click on one of its entries from the layout before runs nothing.
    const int tea = idOf("Turn On Tea");
    menu.setEntries({entry("Open Merrowby"), TrayMenuEntry::separator(), entry("Apps…"), entry("Quit Merrowby")});
    EXPECT_EQ(idOf("Apps…"), apps);
    EXPECT_FALSE(menu.contains(tea));
    menu.handleEvent(tea, QStringLiteral("clicked"));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, QStringList{"Apps…"});
    // Coming back, its entries are new ones.
    menu.setEntries({entry("Open Merrowby"), off, TrayMenuEntry::separator(), entry("Apps…"), entry("Quit Merrowby")});
    EXPECT_NE(idOf("Turn On Tea"), tea);
    EXPECT_EQ(idOf("Apps…"), apps);
}

} // namespace
} // namespace merrowby
