#include "app/tray/Tray.h"

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/tray/Logging.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QTimer>

namespace merrowby {

Tray::Tray(Library& library, StatusMenuServices services)
    : m_library(&library),
      m_services(std::move(services)),
      m_menu(std::make_unique<StatusMenu>(library, m_services))
{
    const auto queue = [this] {
        if (m_syncQueued)
            return;
        m_syncQueued = true;
        QTimer::singleShot(0, this, [this] { syncItems(); });
    };
    for (auto signal : {&Library::appsChanged, &Library::disabledChanged, &Library::pickedStatusesChanged})
        connect(&library, signal, this, queue);
    syncItems();
    if (!StatusNotifierItem::watcherRuns())
        qCWarning(lcTray, "Merrowby: no tray on this desktop yet (no StatusNotifierWatcher on the session bus); the "
                          "tray icon appears once one starts. GNOME shows it with its AppIndicator extension.");
}

Tray::~Tray()
{
    for (auto& [id, item] : m_items)
        item->remove();
}

bool Tray::available()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::platformName() != QLatin1String("offscreen")
           && QGuiApplication::platformName() != QLatin1String("minimal")
           && QDBusConnection::sessionBus().isConnected();
}

void Tray::syncItems()
{
    m_syncQueued = false;
    if (!m_library)
        return;
    std::map<QString, std::shared_ptr<RunningApp>> shown;
    for (RunningApp* app : m_library->statusApps())
        if (std::shared_ptr<RunningApp> handle = m_library->appHandle(app->id()))
            shown.emplace(app->id(), std::move(handle));
    for (auto it = m_items.begin(); it != m_items.end();) {
        const auto found = shown.find(it->first);
        // Gone from the list, or replaced by a reloaded object: the old item goes.
        if (found == shown.end() || found->second.get() != &it->second->app()) {
            it->second->remove();
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    const std::function<void(RunningApp&)> popOut = m_services.openPopOut;
    for (auto& [id, app] : shown)
        if (!m_items.count(id))
            m_items.emplace(id, std::make_unique<AppStatusItem>(app, m_library.data(), popOut));
}

bool Tray::openStatusItemPopover(RunningApp& app)
{
    const auto found = m_items.find(app.id());
    if (found == m_items.end())
        return false;
    found->second->openPopover();
    return true;
}

} // namespace merrowby
