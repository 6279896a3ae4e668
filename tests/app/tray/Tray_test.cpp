// The tray over a real library, without a desktop: the apps shown in the tray get items of
// their own, in the library's order, and lose them when turned off; the status menu lists the
// turned-on apps, opens at an app expanded, counts as showing the apps while open and ends the
// new-app marks when it closes, and shows the question mark while an agent asks; both popovers
// draw in the chosen theme and the scaled body font; pills are outlined when the desktop asks
// for more contrast.

#include "app/library/LibraryArchive.h"
#include "app/library/LibraryChoices.h"
#include "app/tray/Tray.h"
#include "app/tray/TrayDBus_p.h"
#include "app/tray/TrayIcons.h"
#include "app/windows/WindowContext.h"
#include "core/cards/Design.h"
#include "core/shell/ThemeStore.h"
#include "core/store/StoreFiles.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "ui/view/ViewHost.h"

#include <QDBusAbstractAdaptor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

class TrayTest : public TestGui::Suite<TrayTest, LibraryOps::Fixture> {
public:
protected:
    WindowContext windows;
    void SetUp() override
    {
        Suite::SetUp();
        if (IsSkipped())
            return;
        put(QStringLiteral("tea"),
            LibraryOps::document(QStringLiteral("tea"),
                                 QStringLiteral(R"("views": {"menubar": {"label": "Brewing"}})")));
        put(QStringLiteral("kettle"), LibraryOps::document(QStringLiteral("kettle")));
    }
    QStringList menuTexts(Tray& tray) { return view::texts(tray.statusMenu().popover().host().element()); }
};

// The environment a popover's content is drawn in: that of its first view below the modifiers.
const view::Environment& contentEnvironment(MenuBarPopover& popover)
{
    const view::Element* e = &popover.host().element();
    while (e->kind() == view::Kind::Modified && !e->children.empty())
        e = &e->children.front();
    return *e->env;
}

// The number the item's bus name ends in: items are numbered as they are made.
int madeAs(AppStatusItem& item)
{
    return item.item().serviceName().section(u'-', -1).toInt();
}

TEST_F(TrayTest, AppsShownInTheTrayGetAnItemAndTheMenuListsTheTurnedOnApps)
{
    Library& library = open();
    library.reload();
    library.setNewApps({QStringLiteral("tea")});
    Tray tray(library, StatusMenuServices(), windows);
    ASSERT_EQ(tray.items().size(), 1u);
    EXPECT_EQ(tray.items().begin()->first, QStringLiteral("tea"));
    EXPECT_EQ(tray.items().begin()->second->look().plainText, QStringLiteral("Brewing"));
    RunningApp* kettle = library.app(QStringLiteral("kettle"));
    ASSERT_TRUE(kettle);
    EXPECT_FALSE(tray.openStatusItemPopover(*kettle)); // no item of its own: the caller opens the menu

    StatusMenu& menu = tray.statusMenu();
    menu.open(QStringLiteral("kettle"), QPoint(300, 10));
    EXPECT_TRUE(library.menuIsOpen());
    EXPECT_TRUE(menu.model().expanded.contains(QStringLiteral("kettle")));
    EXPECT_EQ(menu.model().scrollTarget, std::nullopt);
    const QStringList texts = menuTexts(tray);
    EXPECT_TRUE(texts.contains("App tea"));
    EXPECT_TRUE(texts.contains("App kettle"));

    menu.close();
    EXPECT_FALSE(library.menuIsOpen());
    EXPECT_TRUE(library.newApps().isEmpty());

    // Turned off, tea leaves the tray and the menu's list.
    library.turn(*library.app(QStringLiteral("tea")), false);
    LibraryOps::settle();
    EXPECT_TRUE(tray.items().empty());
    QTest::qWait(200); // past the press that closed the menu
    menu.open(std::nullopt);
    EXPECT_FALSE(menuTexts(tray).contains("App tea"));
    menu.close();
}

// The right-click menu's entries titled `title`, or its submenu's, or none.
const TrayMenuEntry* trayEntry(const std::vector<TrayMenuEntry>& entries, const QString& title)
{
    for (const TrayMenuEntry& entry : entries)
        if (entry.label == title)
            return &entry;
    return nullptr;
}

// Chooses the entry as the menu does: its action runs from a copy, since it may replace the menu.
void choose(const TrayMenuEntry& entry)
{
    const std::function<void()> action = entry.action;
    action();
}

TEST_F(TrayTest, ATurnedOffOrArchivedAppComesBackFromTheRightClickMenu)
{
    put(QStringLiteral("draft"), LibraryOps::document(QStringLiteral("draft")), false, true);
    Library& library = open();
    library.reload();
    Tray tray(library, StatusMenuServices(), windows);
    const auto entries = [&]() -> const std::vector<TrayMenuEntry>& {
        return tray.statusMenu().item().menu().entries();
    };
    EXPECT_FALSE(trayEntry(entries(), QStringLiteral("Turned Off")));
    EXPECT_FALSE(trayEntry(entries(), QStringLiteral("Archived")));

    library.turn(*library.app(QStringLiteral("tea")), false);
    const TrayMenuEntry* off = trayEntry(entries(), QStringLiteral("Turned Off"));
    ASSERT_TRUE(off);
    ASSERT_EQ(off->children.size(), 1u);
    EXPECT_EQ(off->children[0].label, QStringLiteral("Turn On App tea"));
    choose(off->children[0]);
    EXPECT_FALSE(library.disabled().contains(QStringLiteral("tea")));
    EXPECT_TRUE(library.app(QStringLiteral("tea"))->isStarted());
    EXPECT_FALSE(trayEntry(entries(), QStringLiteral("Turned Off")));

    // Archived, each comes back as what it was.
    library.archiving().archive(*library.app(QStringLiteral("kettle")), QStringLiteral("user"));
    library.archiving().archive(*library.app(QStringLiteral("draft")), QStringLiteral("user"));
    const TrayMenuEntry* archived = trayEntry(entries(), QStringLiteral("Archived"));
    ASSERT_TRUE(archived);
    QStringList labels;
    for (const TrayMenuEntry& entry : archived->children)
        labels.append(entry.label);
    labels.sort();
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Restore App draft (Scratch)"), QStringLiteral("Restore App kettle")}));
    choose(*trayEntry(archived->children, QStringLiteral("Restore App draft (Scratch)")));
    ASSERT_TRUE(library.app(QStringLiteral("draft")));
    EXPECT_TRUE(store.isScratch(QStringLiteral("draft")));
    const TrayMenuEntry* left = trayEntry(entries(), QStringLiteral("Archived"));
    ASSERT_TRUE(left);
    ASSERT_EQ(left->children.size(), 1u);
    // With its id installed again meanwhile, the restore is refused, changes nothing, and the
    // person is told why.
    QStringList alerts;
    library.runtime().alert = [&alerts](QString title, QString text) { alerts.append(title + " | " + text); };
    put(QStringLiteral("kettle"), LibraryOps::document(QStringLiteral("kettle")));
    choose(left->children[0]);
    EXPECT_EQ(store.archivedApps().size(), 1u);
    EXPECT_EQ(events(QStringLiteral("app.restored")).size(), 1u);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("Couldn't restore App kettle | ")) << alerts[0].toStdString();
}

TEST_F(TrayTest, TheMenuAndAnItemMakeTheirPopoverWindowsOnlyWhenTheyFirstOpen)
{
    Library& library = open();
    library.reload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype before = QGuiApplication::allWindows().size();
    Tray tray(library, StatusMenuServices(), windows);
    ASSERT_EQ(tray.items().size(), 1u);
    LibraryOps::settle();
    EXPECT_EQ(QGuiApplication::allWindows().size(), before);

    StatusMenu& menu = tray.statusMenu();
    menu.open(std::nullopt, QPoint(300, 10));
    EXPECT_TRUE(menuTexts(tray).contains("App kettle"));
    EXPECT_EQ(QGuiApplication::allWindows().size(), before + 1);
    menu.close();

    QTest::qWait(200); // past the press that closed the menu
    RunningApp* tea = library.app(QStringLiteral("tea"));
    ASSERT_TRUE(tea);
    EXPECT_TRUE(tray.openStatusItemPopover(*tea));
    EXPECT_EQ(QGuiApplication::allWindows().size(), before + 2);
    EXPECT_TRUE(view::texts(tray.items().begin()->second->popover().host().element()).contains("App tea"));
    tray.items().begin()->second->popover().dismiss();
}

TEST_F(TrayTest, TheMoreMenuFollowsTheAltKeyWhileItShows)
{
    // The menu asks the window system whether Alt is down: on a real display that is the
    // keyboard's, which a key sent to the window doesn't press.
    if (TestGui::elsewhereOffscreen())
        return;
    Library& library = open();
    library.reload();
    StatusMenuServices services;
    services.commands.reloadApps = [] {};
    Tray tray(library, services, windows);
    StatusMenu& menu = tray.statusMenu();
    menu.open(std::nullopt, QPoint(300, 10));
    ui::ViewHost& host = menu.popover().host();
    const auto more = [&host]() -> const view::Element* {
        const view::Element* button = view::findId(host.element(), QStringLiteral("moreMenu"));
        if (!button)
            return nullptr;
        const std::vector<view::ButtonInfo> all = view::buttons(*button);
        return all.empty() ? nullptr : all.front().element;
    };
    ASSERT_TRUE(more());
    std::function<void()> press = more()->as<view::Button>()->action;
    press();
    QCoreApplication::processEvents();
    host.flush();
    // The ⋯ menu opens in a window of its own.
    const auto shows = [&host](const QString& text) {
        host.flush();
        ui::MenuWindow* open = ui::MenuWindow::current();
        if (!open)
            return false;
        for (QQuickItem* item : open->window()->contentItem()->findChildren<QQuickItem*>())
            if (item->isVisible() && item->property("text").toString() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(shows("Build unknown"));
    EXPECT_FALSE(shows("Reload Apps"));
    // Alt pressed while the menu is open brings the alternative in; let go, it leaves.
    QWindow* window = menu.popover().window();
    QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("Reload Apps"));
    QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows("Reload Apps"));
    EXPECT_TRUE(shows("Build unknown"));
    menu.close();
}

TEST_F(TrayTest, WhileAnAgentAsksTheItemShowsAQuestionMark)
{
    Library& library = open();
    library.reload();
    Tray tray(library, StatusMenuServices(), windows);
    StatusNotifierItem& item = tray.statusMenu().item();
    EXPECT_EQ(item.look().title, QStringLiteral("Merrowby"));
    tray.statusMenu().setAsking(true);
    EXPECT_EQ(item.look().title, QStringLiteral("Merrowby: an agent is asking you something"));
    EXPECT_EQ(item.look().status, QStringLiteral("NeedsAttention"));
    EXPECT_FALSE(item.look().icons.empty());
    tray.statusMenu().setAsking(false);
    EXPECT_EQ(item.look().iconName, QStringLiteral("merrowby"));
    // Hosts that draw the attention picture while an agent asks get the question mark too.
    tray.statusMenu().setAsking(true);
    EXPECT_EQ(item.look().attentionIcons, item.look().icons);
    const auto* adaptor = item.findChild<QDBusAbstractAdaptor*>();
    ASSERT_TRUE(adaptor);
    EXPECT_EQ(qvariant_cast<DBusImageList>(adaptor->property("AttentionIconPixmap")).size(),
              qsizetype(item.look().icons.size()));
    tray.statusMenu().setAsking(false);
    // The program's own menu: open, the build label as a line of text, quit.
    const std::vector<TrayMenuEntry>& entries = item.menu().entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries.front().label, QStringLiteral("Open Merrowby"));
    EXPECT_EQ(entries.back().label, QStringLiteral("Build unknown"));
    EXPECT_FALSE(entries.back().enabled);
}

TEST_F(TrayTest, ItemsAreMadeInTheLibrarysOrder)
{
    const QString label = QStringLiteral(R"("views": {"menubar": {"label": "On"}})");
    for (const char* id : {"zulu", "alpha", "mike"})
        put(QString::fromLatin1(id), LibraryOps::document(QString::fromLatin1(id), label));
    Library& library = open();
    library.reload();
    library.choices().setPickedStatuses(QStringList{"zulu", "tea", "alpha", "mike"});
    Tray tray(library, StatusMenuServices(), windows);
    ASSERT_EQ(tray.items().size(), 4u);
    QStringList made;
    std::vector<std::pair<int, QString>> byNumber;
    for (const auto& [id, item] : tray.items())
        byNumber.emplace_back(madeAs(*item), id);
    std::sort(byNumber.begin(), byNumber.end());
    for (const auto& [number, id] : byNumber)
        made.append(id);
    EXPECT_EQ(made, QStringList({"zulu", "tea", "alpha", "mike"}));
}

TEST_F(TrayTest, HighContrastOutlinesThePillsAtOnceAndNewItemsToo)
{
    put(QStringLiteral("timer"),
        LibraryOps::document(QStringLiteral("timer"),
                             QStringLiteral(R"("views": {"menubar": {"label": "12:34", "label_fill": "red"}})")));
    Library& library = open();
    library.reload();
    Tray tray(library, StatusMenuServices(), windows);
    ASSERT_TRUE(tray.items().count(QStringLiteral("timer")));
    AppStatusItem& timer = *tray.items().at(QStringLiteral("timer"));
    ASSERT_TRUE(timer.look().pill);
    const std::vector<QImage> plain = timer.item().look().icons;
    EXPECT_EQ(plain, TrayIcons::pill(timer.look(), view::ColorScheme::Light, false));

    tray.setHighContrast(true); // drawn now, not on a later turn
    EXPECT_EQ(timer.item().look().icons, TrayIcons::pill(timer.look(), view::ColorScheme::Light, true));
    EXPECT_NE(timer.item().look().icons, plain);

    // An app shown in the tray afterwards is outlined from its first picture.
    put(QStringLiteral("alarm"),
        LibraryOps::document(QStringLiteral("alarm"),
                             QStringLiteral(R"("views": {"menubar": {"label": "7:00", "label_fill": "blue"}})")));
    library.reload();
    LibraryOps::settle();
    ASSERT_TRUE(tray.items().count(QStringLiteral("alarm")));
    AppStatusItem& alarm = *tray.items().at(QStringLiteral("alarm"));
    EXPECT_TRUE(alarm.highContrast());
    EXPECT_EQ(alarm.item().look().icons, TrayIcons::pill(alarm.look(), view::ColorScheme::Light, true));

    tray.setHighContrast(false);
    EXPECT_EQ(tray.items().at(QStringLiteral("timer"))->item().look().icons,
              TrayIcons::pill(tray.items().at(QStringLiteral("timer"))->look(), view::ColorScheme::Light, false));
}

TEST_F(TrayTest, BothPopoversDrawInTheChosenThemeAndTheScaledBodyFont)
{
    // The program's one theme store saves the choice in the user settings: a folder of the test's.
    QTemporaryDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const auto restore = qScopeGuard([&before] {
        if (before.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", before);
    });
    // The store is made once a process, in the settings folder of the time.
    ThemeStore& themes = ThemeStore::shared();
    if (TestGui::elsewhereAlone(themes.themesFolder() != StoreFiles::defaultRoot() + QStringLiteral("/themes")))
        return;
    ASSERT_EQ(themes.themesFolder(), StoreFiles::defaultRoot() + QStringLiteral("/themes"))
        << "the theme store was made before this test";

    Library& library = open();
    library.reload();
    Tray tray(library, StatusMenuServices(), windows);
    StatusMenu& menu = tray.statusMenu();
    menu.open(std::nullopt, QPoint(300, 10));
    ASSERT_TRUE(tray.items().count(QStringLiteral("tea")));
    AppStatusItem& tea = *tray.items().at(QStringLiteral("tea"));
    tea.openPopover(QPoint(600, 10));
    const view::Font body = Design::scaled(view::TextStyle::Body);
    ASSERT_NE(body, view::Environment().font); // the card font is installed
    for (MenuBarPopover* popover : {&menu.popover(), &tea.popover()}) {
        const view::Environment& env = contentEnvironment(*popover);
        EXPECT_EQ(env.font, body);
        EXPECT_TRUE(env.value<BorderBeam::Mode>(Themed::borderBeamMode)); // inside Themed
        EXPECT_FALSE(env.value<Theme>(Themed::shellTheme));               // no theme chosen
    }

    // A theme chosen while both show reaches them without reopening.
    themes.setSelectedID(QStringLiteral("paper"));
    LibraryOps::settle();
    for (MenuBarPopover* popover : {&menu.popover(), &tea.popover()}) {
        const Theme* theme = contentEnvironment(*popover).value<Theme>(Themed::shellTheme);
        ASSERT_TRUE(theme);
        EXPECT_EQ(theme->id, QStringLiteral("paper"));
    }
    themes.setSelectedID(Themes::system);
    LibraryOps::settle();
    EXPECT_FALSE(contentEnvironment(tea.popover()).value<Theme>(Themed::shellTheme));
    tea.popover().dismiss();
    menu.close();
}

} // namespace
} // namespace merrowby
