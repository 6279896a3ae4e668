/*
 * Puts one tray item on the session bus and keeps the desktop's watcher told of it. The
 * constructor exports the item and its menu on a connection of their own, claims a numbered bus
 * name and joins a process-wide list. One shared watch on the tray watcher's name walks that list,
 * so items register again when a watcher comes or goes. The setters store the new look first and
 * then emit the adaptor's signal, because a host answers by reading the properties back.
 * Registering is asynchronous, and only its answer changes m_registered.
 */
#include "app/tray/StatusNotifierItem.h"

#include "app/tray/Logging.h"
#include "app/tray/TrayDBus_p.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <unistd.h>

namespace merrowby {

namespace {

// Every item, for registering again when a watcher appears.
QList<QPointer<StatusNotifierItem>>& items()
{
    // QPointer entries turn null when an item dies, so the loops over this list test each entry
    // before using it.
    static QList<QPointer<StatusNotifierItem>> list;
    return list;
}

// Follows the watcher's name on the session bus; made with the first item.
void watchTheWatcher()
{
    static QDBusServiceWatcher* watcher = nullptr;
    // Without a bus the pointer stays null, so a later item tries again; once set, further calls
    // do nothing.
    if (watcher || !QDBusConnection::sessionBus().isConnected())
        return;
    watcher =
        new QDBusServiceWatcher(QString::fromLatin1(StatusNotifierItem::watcherService), QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, watcher, [] {
        qCInfo(lcTray, "Merrowby: a tray watcher appeared; the tray items register with it");
        for (const QPointer<StatusNotifierItem>& item : items())
            if (item)
                item->registerWithWatcher();
    });
    QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, watcher, [] {
        qCInfo(lcTray, "Merrowby: the tray watcher went away; the tray items wait for the next one");
        for (const QPointer<StatusNotifierItem>& item : items())
            if (item && item->isRegistered())
                item->registerWithWatcher(); // finds none, and marks the item unregistered
    });
}

// Starts at 1 and never hands out a number twice in one process, which keeps both the connection
// names and the bus names distinct.
int nextNumber()
{
    static int n = 0;
    return ++n;
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QString id, QObject* parent) : QObject(parent)
{
    // Qt can only marshal the tray's own structures once they are registered, so this comes before
    // anything is exported.
    registerTrayTypes();
    m_look.id = std::move(id);
    const int number = nextNumber();
    m_connectionName = QStringLiteral("merrowby-tray-%1").arg(number);
    // The second item of process 4200 gets the name "org.kde.StatusNotifierItem-4200-2" on the
    // connection "merrowby-tray-2".
    m_service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(number);
    // ExportAdaptors exports the adaptors that are children of the object, so this one is made,
    // with the item as parent, before registerObject. The parent also deletes it.
    m_adaptor = new StatusNotifierItemAdaptor(this);
    // A connection of its own: every item sits at the same path under its own name.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    m_menu = std::make_unique<DBusMenu>(bus, QString::fromLatin1(menuPath));
    // The order matters: the object is exported before the name is claimed, and the watcher hears
    // of the name last, so whoever looks the name up finds the item behind it.
    if (bus.isConnected() && bus.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors)
        && bus.registerService(m_service)) {
        m_onBus = true;
        items().append(this);
        watchTheWatcher();
        registerWithWatcher();
    } else {
        qCWarning(lcTray, "Merrowby: no session bus for the tray item %s", qUtf8Printable(m_look.id));
    }
}

StatusNotifierItem::~StatusNotifierItem()
{
    items().removeAll(QPointer<StatusNotifierItem>());
    items().removeAll(this);
    // The menu was given this connection, so it goes while the connection is still open.
    m_menu.reset();
    // Its name goes with the connection, and with it the item from the tray.
    QDBusConnection bus(m_connectionName);
    bus.unregisterObject(QString::fromLatin1(itemPath));
    bus.unregisterService(m_service);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// Waits for the bus to answer. Without a connection the interface is null, and a failed query
// reads as false, so both count as no watcher.
bool StatusNotifierItem::watcherRuns()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QString::fromLatin1(watcherService)).value();
}

void StatusNotifierItem::registerWithWatcher()
{
    if (!m_onBus)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QStringLiteral("/StatusNotifierWatcher"),
        QString::fromLatin1(watcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    QDBusConnection bus(m_connectionName);
    // The call does not block a slow desktop; no answer within 5000 ms counts as an error. The
    // pending call is a child of the item and goes with it.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    const QPointer<StatusNotifierItem> self(this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [self, pending] {
        pending->deleteLater();
        if (!self)
            return;
        const bool ok = !pending->isError();
        if (!ok)
            qCDebug(lcTray, "Merrowby: no tray watcher took %s yet: %s", qUtf8Printable(self->m_look.id),
                    qUtf8Printable(pending->error().message()));
        // Emitted on a change only: an item that was never taken and fails again stays silent, so
        // a listener has to ask for the starting state itself.
        if (ok != self->m_registered) {
            self->m_registered = ok;
            Q_EMIT self->registeredChanged(ok);
        }
    });
}

void StatusNotifierItem::setTitle(const QString& title)
{
    if (title == m_look.title)
        return;
    m_look.title = title;
    Q_EMIT m_adaptor->NewTitle();
    Q_EMIT lookChanged();
}

// QImage compares by content, so passing freshly drawn but identical pictures sends nothing to the
// host.
void StatusNotifierItem::setIcon(const QString& name, std::vector<QImage> pictures)
{
    if (name == m_look.iconName && pictures == m_look.icons)
        return;
    m_look.iconName = name;
    m_look.icons = std::move(pictures);
    Q_EMIT m_adaptor->NewIcon();
    Q_EMIT lookChanged();
}

void StatusNotifierItem::setAttentionIcon(std::vector<QImage> pictures)
{
    if (pictures == m_look.attentionIcons)
        return;
    m_look.attentionIcons = std::move(pictures);
    Q_EMIT m_adaptor->NewAttentionIcon();
    Q_EMIT lookChanged();
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& bodyMarkup)
{
    if (title == m_look.toolTipTitle && bodyMarkup == m_look.toolTipBody)
        return;
    m_look.toolTipTitle = title;
    m_look.toolTipBody = bodyMarkup;
    Q_EMIT m_adaptor->NewToolTip();
    Q_EMIT lookChanged();
}

// The flag is not part of the look, so lookChanged stays quiet. Both signals go out because the
// adaptor blanks the title and the tooltip together.
void StatusNotifierItem::setToolTipShown(bool shown)
{
    if (shown == m_toolTipShown)
        return;
    m_toolTipShown = shown;
    Q_EMIT m_adaptor->NewTitle();
    Q_EMIT m_adaptor->NewToolTip();
}

// This signal carries the new label and guide with it, unlike the ones for the title, icons and
// tooltip, after which the host reads the property.
void StatusNotifierItem::setLabel(const QString& label, const QString& guide)
{
    if (label == m_look.label && guide == m_look.labelGuide)
        return;
    m_look.label = label;
    m_look.labelGuide = guide;
    Q_EMIT m_adaptor->XAyatanaNewLabel(label, guide);
    Q_EMIT lookChanged();
}

void StatusNotifierItem::setStatus(const QString& status)
{
    if (status == m_look.status)
        return;
    m_look.status = status;
    Q_EMIT m_adaptor->NewStatus(status);
    Q_EMIT lookChanged();
}

} // namespace merrowby
