#pragma once

// The preview harness's window, one for the run: titled "Preview Harness", 1240 × 820 points at
// first (never smaller than 900 × 560), over core/shell's PreviewHarnessView. Its sidebar lists
// the program's apps menu and the example documents (core/shell's DevPaths) with the JSON files
// opened through the program's file chooser; its detail shows a file's cards at two widths in
// both looks, running nothing, or the apps menu over the installed apps in both looks. Closing
// only hides it: shown again it has the same list, selection and reload count. Its frame is kept
// in the program's settings file under "PreviewHarness.v2". ProgramWindows::showPreview makes it
// (`merrowby --preview`, the status menu's "Preview Harness…"). The menu preview is the status
// menu's rows (AppCards::menuRows) on an AppsMenuModel of its own, with no delegate behind it;
// the chooser of "Open…" takes several files at once. After each frame it draws more of a long
// document's sections.
//
// Main thread only; needs a QGuiApplication.
//
//   PreviewWindow preview(library, windows, settingsPath);
//   preview.show();

#include "app/windows/AppCardHost.h"
#include "app/windows/NextTurn.h"
#include "core/base/Observers.h"
#include "core/shell/PreviewHarness.h"
#include "core/shell/StatusMenu.h"
#include "core/view/View.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <memory>

namespace merrowby {

class Library;
class PanelWindow;
struct WindowContext;

namespace ui {
class ViewHost;
}

class PreviewWindow : public QObject {
public:
    inline static const QString title = QStringLiteral("Preview Harness");
    inline static const QString frameKey = QStringLiteral("PreviewHarness.v2");

    // `library` and `windows` outlive the window; the frame is kept in `settingsPath`.
    PreviewWindow(Library& library, const WindowContext& windows, QString settingsPath);
    ~PreviewWindow() override;

    // Shows the window in front with the keyboard; with nothing selected the menu is.
    void show();
    // "Open…": JSON files asked of the file chooser (the portal on `bus`, else Qt's dialog),
    // added and the first selected; a cancelled chooser changes nothing.
    QCoro::Task<void> openFiles(QDBusConnection bus = QDBusConnection::sessionBus());
    // "Reload": the examples listed again with the opened files, the selected one read again.
    void reload();

    PanelWindow* window() const { return m_window.get(); }
    ui::ViewHost* host() const { return m_host; }
    PreviewHarness& harness() { return m_harness; }
    AppsMenuModel& menuModel() { return m_menuModel; }
    // What the window draws now: the harness over its files, selection and the installed apps.
    view::View content();
    // Draws now.
    void redraw();

private:
    MenuPreview menuPreview();
    void restoreFrame();
    void saveFrame();

    QPointer<Library> m_library;
    const WindowContext& m_windows;
    QString m_settingsPath;
    PreviewHarness m_harness;
    AppsMenuModel m_menuModel;
    std::unique_ptr<PanelWindow> m_window;
    ui::ViewHost* m_host = nullptr;
    NextTurn m_redraw{this, [this] { redraw(); }};
    NextTurn m_frameSave{this, [this] { saveFrame(); }};
    Subscription m_harnessWatch;
    Subscription m_themeWatch;
    FollowedApps m_followed; // the menu preview's apps
};

} // namespace merrowby
