/*
 * Builds the tray, its status menu and the recording indicator, and starts the notch, from the
 * services handed over in Parts. startTray works in one direction: it fills a set of callbacks,
 * moves them into the new Tray, then passes the tray's pointer to the relay status, the shell
 * operations and the contrast handler. The callbacks refer to objects that Parts only references,
 * so those must outlive the tray. startNotch is independent of this and leaves no state here.
 */
#include "app/launch/StatusSurfaces.h"

#include "app/capture/Microphone.h"
#include "app/capture/ScreenRecorder.h"
#include "app/launch/Greeter.h"
#include "app/launch/LaunchDisplay_p.h"
#include "app/launch/PopOutWindows.h"
#include "app/launch/ProgramWindows.h"
#include "app/launch/ShellOperations.h"
#include "app/launch/Updates.h"
#include "app/library/Library.h"
#include "app/relay/RelayClient.h"
#include "app/runtime/RunningApp.h"
#include "app/shortcuts/GlobalKeys.h"
#include "app/shortcuts/GlobalShortcuts.h"
#include "app/tray/RecordingTray.h"
#include "app/tray/RelayMenuStatus.h"
#include "app/tray/Tray.h"
#include "app/windows/NotchPanel.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/messaging/BuildStamp.h"
#include "core/shell/DockSettings.h"
#include "ui/desktop/Appearance.h"

#include <utility>

namespace merrowby {

StatusSurfaces::StatusSurfaces(Parts parts) : m_parts(std::move(parts)) {}

// Defined here because the header only forward-declares Tray and RecordingTray, and a unique_ptr
// needs the complete type to delete what it holds.
StatusSurfaces::~StatusSurfaces() = default;

void StatusSurfaces::startTray()
{
    if (m_tray || !Tray::available())
        return;
    // These locals are references, so a lambda capturing one by reference refers to the object
    // behind it and stays valid after this function returns.
    PopOutWindows& popOuts = m_parts.popOuts;
    ProgramWindows& windows = m_parts.programWindows;
    Greeter& greeter = m_parts.greeter;
    Library& library = m_parts.library;
    StatusMenuServices services;
    services.commands.quit = m_parts.quit;
    services.commands.reloadApps = [&popOuts] { popOuts.reloadApps(); };
    services.commands.showApps = [&windows] { windows.showApps(); };
    services.commands.openDashboard = [&windows] { windows.openDashboard(true); };
    services.commands.openPreview = [&windows] { windows.showPreview(); };
    services.commands.setDockShown = [](bool shown) { DockSettings::shared().setShown(shown); };
    services.commands.openSettings = [&windows] { windows.openSettings(SettingsWindow::Tab::General); };
    services.commands.showWelcome = [&greeter] { greeter.show(); };
    // Looked up once: without an updater at this moment the command stays empty, even if one
    // starts later. The raw pointer holds because the shared Updates is never freed and never
    // replaces its controller.
    if (Updates::Controller* updater = Updates::shared().controller())
        services.commands.checkForUpdates = [updater] {
            WindowFocus::countOwnActivation();
            updater->checkForUpdates();
        };
    services.dockShown = [] { return DockSettings::shared().shown(); };
    services.commands.showOrHideAllPopOuts = [&popOuts] { popOuts.toggleAll(); };
    services.commands.arrangePopOutsAtEdge = [&popOuts] { popOuts.arrangeAtEdge(); };
    services.dashboardKeys = [&library] {
        return GlobalShortcuts::dashboardShortcutKeys(library, GlobalKeys::shared());
    };
    services.openPopOut = [&popOuts](RunningApp& app) { popOuts.open(app, true); };
    services.buildLabel = [] { return BuildStamp::runningLabel(); };
    // The header shows the relay's connection and follows it.
    RelayClient& relay = m_parts.relay;
    // Must run before services is moved into the tray; follow, which needs the tray, comes after.
    RelayMenuStatus::serve(services, relay);
    m_tray = std::make_unique<Tray>(library, std::move(services), m_parts.windows);
    Tray* tray = m_tray.get();
    RelayMenuStatus::follow(relay, tray, [tray] { tray->statusMenu().schedule(); });
    // While anything records, the tray shows it and offers to stop it.
    m_recordingTray = std::make_unique<RecordingTray>(Recordings::shared(), ScreenRecorder::shared(),
                                                      [&library](const QString& id) -> std::optional<QString> {
                                                          // Looked up by id on each call, so an app that has
                                                          // left the library gives no name.
                                                          const RunningApp* app = library.app(id);
                                                          if (!app)
                                                              return std::nullopt;
                                                          return RecordingIndicator::displayName(id, &app->document());
                                                      });
    m_parts.shell.openStatusItemPopover = [tray](RunningApp& app) { return tray->openStatusItemPopover(app); };
    m_parts.shell.openStatusMenu = [tray](const QString& id) { tray->statusMenu().open(id); };
    // The pills' outline follows the desktop's contrast.
    if (Appearance* appearance = m_parts.windows.appearance) {
        const auto contrast = [tray, appearance] { tray->setHighContrast(appearance->highContrast()); };
        // Applied once now because the signal reports only later changes; with tray as the
        // context, the connection ends when the tray is destroyed.
        contrast();
        QObject::connect(appearance, &Appearance::changed, tray, contrast);
    }
}

void StatusSurfaces::startNotch()
{
    if (LaunchDisplay::hasDisplay() && NotchPanel::available())
        NotchPanel::start(m_parts.library, m_parts.windows, m_parts.settingsPath);
}

} // namespace merrowby
