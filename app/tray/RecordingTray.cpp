/*
 * Links a RecordingIndicator with the two recorders and the tray. The indicator reads the active
 * recordings and passes its stops through this object, and draws through it as well. A change in
 * either recorder goes through m_changed to whoever subscribed; show() builds or updates the tray
 * item and remove() drops it.
 */
#include "app/tray/RecordingTray.h"

#include "app/capture/Microphone.h"
#include "app/capture/ScreenRecorder.h"
#include "app/tray/StatusNotifierItem.h"
#include "app/tray/TrayIcons.h"

namespace merrowby {

RecordingTray::RecordingTray(Recordings& microphone, ScreenRecorder& screen,
                             std::function<std::optional<QString>(const QString&)> nameOf)
    : m_microphone(microphone),
      m_screen(screen),
      m_indicator(*this, *this, std::move(nameOf))
{
    // Neither connection has a context object and this class is no QObject, so they last until the
    // destructor ends them; otherwise a later change would call into a destroyed object.
    m_microphoneChanged = QObject::connect(&m_microphone, &Recordings::changed, [this] { m_changed.notify(); });
    m_screenChanged = QObject::connect(&m_screen, &ScreenRecorder::changed, [this] { m_changed.notify(); });
    m_indicator.watch();
}

RecordingTray::~RecordingTray()
{
    QObject::disconnect(m_microphoneChanged);
    QObject::disconnect(m_screenChanged);
}

RecordingMap RecordingTray::microphone() const
{
    return m_microphone.active();
}

RecordingMap RecordingTray::screen() const
{
    return m_screen.active();
}

Subscription RecordingTray::subscribe(std::function<void()> changed)
{
    return m_changed.add(std::move(changed));
}

void RecordingTray::stopScreen(const QString& app, const QString& reason)
{
    m_screen.stop(app, reason);
}

void RecordingTray::cancelMicrophone(const QString& app)
{
    m_microphone.cancel(app);
}

void RecordingTray::show(const TrayItem& item)
{
    if (!m_item) {
        // The title and icon are set here once; later calls renew the tooltip and menu, until
        // remove() makes the next one start afresh.
        m_item = std::make_unique<StatusNotifierItem>(QStringLiteral("merrowby-recording"));
        m_item->setTitle(item.accessibleName);
        m_item->setIcon(QString(), TrayIcons::symbol(item.symbol, QColor(230, 40, 40)));
        m_item->registerWithWatcher();
    }
    m_item->setToolTip(item.accessibleName, item.tooltip);
    std::vector<TrayMenuEntry> menu;
    for (size_t index = 0; index < item.menu.size(); ++index) {
        TrayMenuEntry entry;
        // The indicator's labels are escaped for the tray; the menu escapes its own.
        entry.label = item.menu[index].label;
        // Turns "my__notes" back into "my_notes".
        entry.label.replace(QStringLiteral("__"), QStringLiteral("_"));
        entry.action = [this, index] { m_indicator.choose(int(index)); };
        menu.push_back(std::move(entry));
    }
    m_item->menu().setEntries(std::move(menu));
}

void RecordingTray::remove()
{
    m_item.reset();
}

} // namespace merrowby
