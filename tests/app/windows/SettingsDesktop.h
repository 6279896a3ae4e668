#pragma once

// The Settings window driven on the desktop session, for the suites of its tabs: opened on a
// tab and waited for, its views clicked through the X server, and what it shows read back.

#include "app/library/Library.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowContext.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/windows/WindowsDesktop.h"
#include "ui/view/ViewHost.h"

#include <QQuickWindow>
#include <QStringList>
#include <gtest/gtest.h>

namespace merrowby::SettingsDesktop {

// Opens (or fronts) the window on the tab, once it is on screen with the keyboard.
inline QQuickWindow* open(Library& library, SettingsWindow::Tab tab, WindowContext& windows,
                          SettingsWindow::Services& services)
{
    openSettings(library, tab, windows, services);
    QQuickWindow* window = SettingsWindow::window();
    EXPECT_NE(window, nullptr);
    if (!window)
        return nullptr;
    EXPECT_TRUE(TestGui::waitFor([&] { return window->isExposed() && window->isActive(); }, 30000))
        << "the window never took the keyboard";
    TestGui::wait(300);
    return window;
}

inline void click(const QString& id)
{
    WindowsDesktop::click(SettingsWindow::window(), SettingsWindow::host(), id);
}

// The texts and the buttons' labels on screen.
inline QStringList shownTexts()
{
    SettingsWindow::host()->flush();
    QStringList shown = view::texts(SettingsWindow::host()->element());
    for (const view::ButtonInfo& button : view::buttons(SettingsWindow::host()->element()))
        shown.append(button.label);
    return shown;
}

inline bool shows(const QString& id)
{
    SettingsWindow::host()->flush();
    return view::findId(SettingsWindow::host()->element(), id) != nullptr;
}

} // namespace merrowby::SettingsDesktop
