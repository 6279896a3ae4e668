// The preview harness's window as a real X window (Xvfb and openbox from
// tests/scripts/watch-session.sh --windows), driven with xdotool as a person would: the sidebar's
// rows pressed with the pointer show the menu or an example's cards, Ctrl+R reloads while the
// window has the keyboard, and the window closed by the window manager comes back with the same
// list and selection. Screenshots go to MERROWBY_PNG_DIR. Skips outside that session (the ctest
// entry fails then).

#include "app/library/Library.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/PreviewWindow.h"
#include "core/shell/DevPaths.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

class PreviewWindowDesktop : public WindowsDesktop::Suite<PreviewWindowDesktop> {
protected:
    void SetUp() override
    {
        TestGui::Suite<PreviewWindowDesktop>::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(integrity.makeKey());
        installApproved(QStringLiteral("tea"),
                        R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea Timer", "permissions": [],
                            "cards": [{"id": "main", "layout": {"text": "Steeping"}}]})");
        openLibrary();
    }

    // What the window draws now, its buttons' labels among its texts.
    static QStringList shown(PreviewWindow& preview) { return view::Inspector(preview.content()).texts(); }

    // The place of the example in the sidebar's list.
    static int placeOf(const char* name)
    {
        const QStringList files = DevPaths::exampleFiles();
        for (int place = 0; place < files.size(); ++place)
            if (QFileInfo(files[place]).fileName() == QLatin1String(name))
                return place;
        return -1;
    }
};

TEST_F(PreviewWindowDesktop, RowsPressedShowTheMenuOrAnExampleAndTheWindowKeepsThemWhenClosed)
{
    PreviewWindow preview(*library, windows, settingsPath());
    preview.show();
    PanelWindow* window = preview.window();
    ASSERT_TRUE(waitFor([&] { return window->isExposed() && window->isActive(); }, 30000));
    wait(300);
    EXPECT_EQ(shown(preview).count("Tea Timer"), 2);
    shot(window, "preview-desktop-menu.png");

    const int water = placeOf("water.json");
    ASSERT_GE(water, 0);
    WindowsDesktop::click(window, preview.host(), PreviewHarnessView::rowID(PreviewItem::file(""), water));
    ASSERT_TRUE(waitFor([&] { return shown(preview).contains("Card \u201Ctoday\u201D"); }));
    EXPECT_EQ(preview.harness().selection(), PreviewItem::file(DevPaths::exampleFiles()[water]));
    EXPECT_EQ(shown(preview).count("Drink"), 4);
    shot(window, "preview-desktop-water.png");

    // Ctrl+R while the window has the keyboard reads the file again.
    run("xdotool", {"key", "--clearmodifiers", "ctrl+r"});
    ASSERT_TRUE(waitFor([&] { return preview.harness().reloads() == 1; }, 30000));

    // The window manager's close only hides it; shown again it keeps its list and selection.
    const QStringList files = preview.harness().files();
    run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }, 30000)) << "alt+F4 didn't close the window";
    preview.show();
    ASSERT_TRUE(waitFor([&] { return window->isExposed(); }, 30000));
    EXPECT_EQ(preview.harness().files(), files);
    EXPECT_EQ(preview.harness().selection(), PreviewItem::file(DevPaths::exampleFiles()[water]));
    EXPECT_EQ(preview.harness().reloads(), 1);

    // Moved by the window manager, it comes back there in the next run.
    run("xdotool", {"windowmove", "--sync", QString::number(window->winId()), "120", "90"});
    ASSERT_TRUE(waitFor([&] { return window->position() == QPoint(120, 90); }, 30000))
        << window->x() << "," << window->y();
    const QRect moved = window->geometry();
    wait(300);

    // Back to the menu with its row.
    WindowsDesktop::click(window, preview.host(), PreviewHarnessView::rowID(PreviewItem::menu()));
    ASSERT_TRUE(waitFor([&] { return shown(preview).count("Tea Timer") == 2; }));

    PreviewWindow next(*library, windows, settingsPath());
    EXPECT_EQ(next.window()->geometry(), moved);
}

} // namespace
} // namespace merrowby
