/*
 * Keeps one tray item per status app in step with the library and chooses how the program's own
 * item shows. Changes in the library go through m_sync, whose callback is syncItems; that pass
 * drops stale items before it adds new ones. Separately, the program's item reports whether a
 * watcher took it, and that switches Qt's tray icon off or on.
 */
#include "app/tray/Tray.h"

#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/tray/Logging.h"
#include "app/windows/WindowContext.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include <algorithm>

namespace merrowby {

Tray::Tray(Library& library, StatusMenuServices services, const WindowContext& windows)
    : m_library(&library),
      m_services(std::move(services)),
      m_windows(windows),
      m_menu(std::make_unique<StatusMenu>(library, m_services, windows))
{
    for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
        connect(&library, signal, this, [this] { m_sync.ask(); });
    connect(&library.choices(), &LibraryChoices::pickedStatusesChanged, this, [this] { m_sync.ask(); });
    syncItems();
    // The program's own item follows the watcher: Qt's tray icon stands in while none has it.
    connect(&m_menu->item(), &StatusNotifierItem::registeredChanged, this, [this](bool on) { useFallback(!on); });
    // With no watcher at the start the item goes from unregistered to unregistered and emits
    // nothing, so the first state is asked for here.
    useFallback(!StatusNotifierItem::watcherRuns());
}

// May be called again with the same value: a second "on" keeps the icon already there, and "off"
// without one does nothing.
void Tray::useFallback(bool on)
{
    if (!on) {
        m_fallback.reset();
        return;
    }
    if (m_fallback)
        return;
    if (!FallbackTrayIcon::possible()) {
        qCWarning(lcTray, "Merrowby: no tray on this desktop yet (no StatusNotifierWatcher on the session bus); the "
                          "tray icon appears once one starts. GNOME shows it with its AppIndicator extension.");
        return;
    }
    qCInfo(lcTray, "Merrowby: no StatusNotifierWatcher on the session bus: the tray icon shows in the desktop's "
                   "older tray; the apps' own items appear once a watcher starts");
    m_fallback = std::make_unique<FallbackTrayIcon>(m_menu->item());
}

Tray::~Tray()
{
    // The fallback was built on the menu's item, so it goes before the menu does.
    m_fallback.reset();
    for (auto& [id, item] : m_items)
        item->remove();
}

// The cast comes first: it is null without a QGuiApplication, and the rest is then not evaluated.
bool Tray::available()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::platformName() != QLatin1String("offscreen")
           && QGuiApplication::platformName() != QLatin1String("minimal")
           && QDBusConnection::sessionBus().isConnected();
}

void Tray::syncItems()
{
    m_sync.done();
    if (!m_library)
        return;
    // The shared handles keep the apps alive for the whole pass. An app without a handle is left
    // out, and so loses its item.
    std::vector<std::shared_ptr<RunningApp>> shown; // in the library's order
    for (RunningApp* app : m_library->choices().statusApps())
        if (std::shared_ptr<RunningApp> handle = m_library->appHandle(app->id()))
            shown.push_back(std::move(handle));
    // With the list A, B, C and items for A, D and an older object of B, this loop removes B and
    // D, and the next one makes B and C.
    for (auto it = m_items.begin(); it != m_items.end();) {
        const auto found = std::find_if(shown.begin(), shown.end(), [&it](const std::shared_ptr<RunningApp>& app) {
            return app->id() == it->first;
        });
        // Gone from the list, or replaced by a reloaded object: the old item goes.
        if (found == shown.end() || found->get() != &it->second->app()) {
            it->second->remove();
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    // New items register in the list's order: a tray that keeps the order of registration puts
    // each after those it has, so the items read as the list does.
    const std::function<void(RunningApp&)> popOut = m_services.openPopOut;
    for (const std::shared_ptr<RunningApp>& app : shown)
        if (!m_items.count(app->id())) {
            auto item = std::make_unique<AppStatusItem>(app, m_library.data(), m_windows, popOut);
            // setHighContrast reaches only the items that exist when it is called, so a new one
            // takes the stored value here.
            item->setHighContrast(m_highContrast);
            m_items.emplace(app->id(), std::move(item));
        }
}

void Tray::setHighContrast(bool on)
{
    m_highContrast = on;
    for (auto& [id, item] : m_items)
        item->setHighContrast(on);
}

// Looks only at the items made so far and does not sync first, so an app that was just listed may
// still get false.
bool Tray::openStatusItemPopover(RunningApp& app)
{
    const auto found = m_items.find(app.id());
    if (found == m_items.end())
        return false;
    found->second->openPopover();
    return true;
}

} // namespace merrowby
