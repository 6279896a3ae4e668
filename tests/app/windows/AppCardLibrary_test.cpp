// An app's card view with the library behind it: what the library knows of the app (new, its
// menu-bar switch, the names of the apps that send to it), the menu's presses reaching the
// library, and a host that keeps showing the app after the library put a new object in its
// place.

#include "app/library/LibraryChoices.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/WindowContext.h"
#include "core/shell/AppHeader.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

class AppCardLibraryTest : public TestGui::Suite<AppCardLibraryTest, LibraryOps::Fixture> {
protected:
    WindowContext windows;
};

TEST_F(AppCardLibraryTest, TheLibrarysFaceAndTheMenusPressesReachIt)
{
    put(QStringLiteral("tea"),
        LibraryOps::document(QStringLiteral("tea"), QStringLiteral(R"("views": {"menubar": {"label": "Brewing"}})")),
        false, true);
    put(QStringLiteral("kettle"), LibraryOps::document(QStringLiteral("kettle")));
    GrantRecord grants = *store.grants(QStringLiteral("tea"));
    grants.appSenders = QStringList{QStringLiteral("gone"), QStringLiteral("kettle")};
    store.saveGrants(QStringLiteral("tea"), grants);
    Library& library = open();
    library.reload();
    library.setNewApps({QStringLiteral("tea")});
    RunningApp* tea = library.app(QStringLiteral("tea"));
    ASSERT_TRUE(tea);

    const std::optional<AppLibraryFace> face = AppCards::libraryFaceOf(*tea, &library, windows.cards);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->isNew);
    ASSERT_TRUE(face->menuBar);
    EXPECT_TRUE(face->menuBar->allowed);
    ASSERT_EQ(face->senders.size(), 2u);
    EXPECT_EQ(face->senders[0].name, QStringLiteral("gone"));
    EXPECT_EQ(face->senders[1].name, QStringLiteral("App kettle"));

    // The tile of a new app shows "New"; its menu switches the menu-bar status and keeps it.
    auto open = std::make_shared<bool>(false);
    view::Inspector tile(AppCards::tile(*tea, library, windows.cards,
                                        view::Binding<bool>{[open] { return *open; }, [](bool) {}}, {}, {}));
    EXPECT_EQ(tile.texts().mid(0, 4), QStringList({"App tea", "New", "Scratch", "Brewing"}));

    AppHeader header;
    header.app = AppCards::faceOf(*tea, windows.cards);
    header.handlers = AppCards::handlersFor(*tea, &library, windows.cards);
    header.library = face;
    std::vector<AppMenuItem> menu = AppMenu::items(header);
    const auto press = [&](const QString& title) {
        for (const AppMenuItem& item : menu)
            if (item.title == title && item.action) {
                item.action();
                return true;
            }
        return false;
    };
    const bool shown = face->menuBar->on;
    EXPECT_EQ(shown, library.choices().isShownInMenuBar(*tea));
    ASSERT_TRUE(press(QStringLiteral("Show in Tray")));
    EXPECT_NE(library.choices().isShownInMenuBar(*tea), shown);
    ASSERT_TRUE(press(QStringLiteral("Keep")));
    EXPECT_FALSE(store.isScratch(QStringLiteral("tea")));
}

TEST_F(AppCardLibraryTest, AHostFollowsTheAppAcrossAReload)
{
    put(QStringLiteral("tea"), LibraryOps::document(QStringLiteral("tea")));
    Library& library = open();
    library.reload();
    RunningApp* first = library.app(QStringLiteral("tea"));
    ASSERT_TRUE(first);

    ui::OffscreenView offscreen({.width = 420});
    AppCardHost host(offscreen.host(), *first, &library, windows, AppCardView{});
    offscreen.grab();
    EXPECT_EQ(view::texts(offscreen.host().element()).mid(0, 2), QStringList({"App tea", "hello"}));

    // An update replaces the app's object; the host shows the new one.
    const QByteArray updated =
        LibraryOps::document(QStringLiteral("tea")).replace("\"App tea\"", "\"Tea again\"").replace("hello", "updated");
    store.install(QStringLiteral("tea"), updated, {}, false);
    store.saveGrants(QStringLiteral("tea"), approval(updated));
    library.reloadApp(QStringLiteral("tea"));
    ASSERT_NE(library.app(QStringLiteral("tea")), first);
    EXPECT_TRUE(TestLoop::spinUntil([&] {
        offscreen.host().flush();
        return view::texts(offscreen.host().element()).contains(QStringLiteral("updated"));
    }));
    EXPECT_EQ(host.app(), library.app(QStringLiteral("tea")));
}

} // namespace
} // namespace merrowby
