// What follows the library without being told (the global shortcuts, the card menu's shortcut
// toggles) and the four program-wide commands: the Dashboard, showing or hiding every pop-out,
// arranging them at the screen's edge, the Dock panel.

#include "app/launch/AppDelegate.h"
#include "app/library/CardActionIntent.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "app/shortcuts/ShortcutRows.h"
#include "app/windows/DashboardWindow.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/PreviewWindow.h"
#include "app/windows/WindowFocus.h"
#include "core/shell/DockSettings.h"
#include "core/shell/WindowGeometry.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace merrowby {

namespace {

QString displayName(const RunningApp& app)
{
    return app.document()["name"].stringValue().value_or(app.id());
}

} // namespace

void AppDelegate::followSurfaces()
{
    if (m_followingSurfaces || !m_library)
        return;
    m_followingSurfaces = true;
    // Whatever the sync reads: the apps, the turned-off set and the shortcut choices. Changes
    // that come together run it once, never inside a run.
    const auto again = [this] {
        if (m_surfacesQueued || !m_followingSurfaces)
            return;
        m_surfacesQueued = true;
        QTimer::singleShot(0, m_library.get(), [this] {
            m_surfacesQueued = false;
            if (m_followingSurfaces)
                syncSurfaces();
        });
    };
    if (!m_surfaceSignals) {
        for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
            QObject::connect(m_library.get(), signal, m_library.get(), again);
        QObject::connect(&m_library->choices(), &LibraryChoices::shortcutChoicesChanged, m_library.get(), again);
    }
    m_surfaceSignals = true;
    syncSurfaces();
}

void AppDelegate::syncSurfaces()
{
    if (!m_library)
        return;
    // The tray's items and the card launchers follow the library by themselves (Tray,
    // keepCardLaunchersInStep); the keys are registered here.
    GlobalShortcuts::Handlers handlers;
    handlers.insert(Shortcuts::dashboardID, [this] { toggleDashboard(); });
    handlers.insert(Shortcuts::popOutsToggleID, [this] { togglePopOuts(); });
    handlers.insert(Shortcuts::popOutsArrangeID, [this] { arrangePopOuts(); });
    handlers.insert(Shortcuts::dockToggleID, [this] { toggleDockPanel(); });
    GlobalShortcuts::registerGlobalShortcuts(
        *m_library, [this](RunningApp& app) { openApp(app); }, handlers, shortcutKeys());
    // The card actions offered outside the app; the desktop reads them from the card launchers,
    // which follow the library by themselves, so no service is told.
    MerrowbyShortcuts::refreshParameters(m_library.get());
}

void AppDelegate::stopFollowingSurfaces()
{
    if (!m_followingSurfaces)
        return;
    m_followingSurfaces = false;
    shortcutKeys().removeAllHandlers();
    shortcutKeys().apply();
}

GlobalKeys& AppDelegate::shortcutKeys()
{
    return m_shortcutKeys ? *m_shortcutKeys : GlobalKeys::shared();
}

void AppDelegate::toggleDashboard()
{
    const DashboardWindow* dashboard = DashboardWindow::made();
    const QQuickWindow* window = dashboard ? dashboard->window() : nullptr;
    if (window && window->isVisible() && window->isActive()
        && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        DashboardWindow::close();
        return;
    }
    openDashboard(true);
}

void AppDelegate::showPreview()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (!m_preview)
        m_preview = std::make_unique<PreviewWindow>(*m_library, m_windows, m_settingsPath);
    m_preview->show();
}

void AppDelegate::togglePopOuts()
{
    std::vector<PopOutPanel*> visible;
    for (const auto& [id, panel] : m_panels)
        if (panel->isVisible())
            visible.push_back(panel.get());
    if (visible.empty()) {
        for (const QString& id : std::as_const(m_hiddenPopOuts)) {
            const auto found = m_panels.find(id);
            if (found == m_panels.end())
                continue;
            PopOutPanel& panel = *found->second;
            panel.keepOnScreen();
            panel.present(false);
            // A camera bubble is a view of the moment, never reopened at the next launch.
            if (!(panel.model().bare && panel.isCameraBubble()))
                m_popOuts.set(id, true);
        }
        m_hiddenPopOuts.clear();
        return;
    }
    for (PopOutPanel* panel : visible) {
        const QString id = panel->app().id();
        if (panel->model().quick) {
            panel->closePopOut();
            continue;
        }
        m_hiddenPopOuts.insert(id);
        panel->closeWindow();
        m_popOuts.set(id, false);
    }
    WindowFocus::returnFocusToPreviousApp(WindowFocus::ownActivationCount());
}

void AppDelegate::arrangePopOuts()
{
    const std::vector<Rect> screens = PopOutPanel::visibleFrames();
    if (screens.empty())
        return;
    std::vector<PopOutPanel*> visible;
    for (const auto& [id, panel] : m_panels)
        if (panel->isVisible())
            visible.push_back(panel.get());
    std::stable_sort(visible.begin(), visible.end(), [](const PopOutPanel* a, const PopOutPanel* b) {
        return QString::localeAwareCompare(displayName(a->app()), displayName(b->app())) < 0;
    });
    std::vector<Size> sizes;
    for (const PopOutPanel* panel : visible)
        sizes.push_back({panel->frame().width, panel->frame().height});
    const std::vector<Rect> frames = WindowGeometry::arranged(sizes, screens.front());
    // A quick pop-out moves too; its frame is never stored (moveFrame stores regular ones only).
    for (std::size_t i = 0; i < visible.size() && i < frames.size(); ++i)
        visible[i]->moveFrame(frames[i]);
}

void AppDelegate::toggleDockPanel()
{
    DockSettings::shared().setShown(!DockSettings::shared().shown());
}

std::vector<AppMenuItem> AppDelegate::shortcutsMenu(RunningApp& app)
{
    if (!m_library)
        return {};
    ShortcutsMenu menu{&app, m_library.get(), &shortcutKeys(), {}};
    const QPointer<RunningApp> held(&app);
    menu.changeKeys = [this, held] {
        if (held && m_shell.showSetup)
            m_shell.showSetup(*held, true);
    };
    return menu.items();
}

} // namespace merrowby
