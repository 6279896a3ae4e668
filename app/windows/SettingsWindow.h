#pragma once

// The Settings window: the one window of the process where the person changes how the program
// works, nine tabs in a sidebar beside the chosen tab's pane (core/shell's SettingsView over the
// shared SettingsWindow::Model). Made by the first `openSettings` and kept for the run; closing
// only hides it, and the next open shows it again where it was, on the tab asked for. The library,
// context and services of the first open are the ones it keeps. The status menu's two Settings
// entries open it on General, the Apps window's "Manage Sources…" on Apps. Titled "Merrowby
// Settings", 720 × 520 at first and centred then, never narrower than its Connections tab needs.
// It redraws on the model, the theme and the library.
//
// Main thread only; needs a QGuiApplication.
//
//   openSettings(library, SettingsWindow::Tab::General, windows, services);

#include "app/windows/SettingsPanes.h"
#include "core/shell/Settings.h"

class QQuickWindow;

namespace merrowby {

class Library;
struct WindowContext;

namespace ui {
class ViewHost;
}

// Shows the window in front with the keyboard, on `tab`. Nothing without a GUI application.
void openSettings(Library& library, SettingsWindow::Tab tab, const WindowContext& windows,
                  const SettingsWindow::Services& services);

namespace SettingsWindow {

inline const QString windowTitle = QStringLiteral("Merrowby Settings");

// The window once made (never released), its view host and the pane on screen; null before.
QQuickWindow* window();
ui::ViewHost* host();
Pane* pane();
// Forgets the window so the next open makes a new one (tests that change library).
void discard();

} // namespace SettingsWindow
} // namespace merrowby
