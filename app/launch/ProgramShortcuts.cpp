#include "app/launch/ProgramShortcuts.h"

#include "app/launch/PopOutWindows.h"
#include "app/launch/ProgramWindows.h"
#include "app/launch/ShellOperations.h"
#include "app/library/CardActionIntent.h"
#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalKeys.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "app/shortcuts/ShortcutRows.h"
#include "core/shell/AppCardView.h"
#include "core/shell/DockSettings.h"

#include <QPointer>
#include <QTimer>

namespace merrowby {

ProgramShortcuts::ProgramShortcuts(Library& library, ShellOperations& shell, PopOutWindows& popOuts,
                                   ProgramWindows& windows)
    : m_library(library),
      m_shell(shell),
      m_popOuts(popOuts),
      m_windows(windows)
{}

void ProgramShortcuts::follow()
{
    if (m_following)
        return;
    m_following = true;
    // Whatever the sync reads: the apps, the turned-off set and the shortcut choices. Changes
    // that come together run it once, never inside a run.
    const auto again = [this] {
        if (m_queued || !m_following)
            return;
        m_queued = true;
        QTimer::singleShot(0, &m_library, [this] {
            m_queued = false;
            if (m_following)
                sync();
        });
    };
    if (!m_signals) {
        for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
            QObject::connect(&m_library, signal, &m_library, again);
        QObject::connect(&m_library.choices(), &LibraryChoices::shortcutChoicesChanged, &m_library, again);
    }
    m_signals = true;
    sync();
}

void ProgramShortcuts::sync()
{
    // The tray's items and the card launchers follow the library by themselves (Tray,
    // keepCardLaunchersInStep); the keys are registered here.
    GlobalShortcuts::Handlers handlers;
    handlers.insert(Shortcuts::dashboardID, [this] { m_windows.toggleDashboard(); });
    handlers.insert(Shortcuts::popOutsToggleID, [this] { m_popOuts.toggleAll(); });
    handlers.insert(Shortcuts::popOutsArrangeID, [this] { m_popOuts.arrangeAtEdge(); });
    handlers.insert(Shortcuts::dockToggleID, [] { DockSettings::shared().setShown(!DockSettings::shared().shown()); });
    GlobalShortcuts::registerGlobalShortcuts(
        m_library, [this](RunningApp& app) { m_popOuts.openApp(app); }, handlers, GlobalKeys::shared());
    // The card actions offered outside the app; the desktop reads them from the card launchers,
    // which follow the library by themselves, so no service is told.
    MerrowbyShortcuts::refreshParameters(&m_library);
}

void ProgramShortcuts::stop()
{
    if (!m_following)
        return;
    m_following = false;
    GlobalKeys::shared().removeAllHandlers();
    GlobalKeys::shared().apply();
}

std::vector<AppMenuItem> ProgramShortcuts::menu(RunningApp& app)
{
    ShortcutsMenu menu{&app, &m_library, &GlobalKeys::shared(), {}};
    const QPointer<RunningApp> held(&app);
    ShellOperations& shell = m_shell;
    menu.changeKeys = [&shell, held] {
        if (held && shell.showSetup)
            shell.showSetup(*held, true);
    };
    return menu.items();
}

} // namespace merrowby
