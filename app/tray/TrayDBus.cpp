/*
 * Translates between the tray objects and what a host sends and reads over D-Bus. The stream
 * operators write and read each structure field by field. The menu adaptor answers by entry id
 * from DBusMenu and hands events back to it, while the item adaptor reads the item's look on
 * request and turns the host's clicks into the item's signals. Neither adaptor keeps a copy of
 * what it serves, so each answer shows the state at the time of the call.
 */
#include "app/tray/DBusMenu.h"
#include "app/tray/StatusNotifierItem.h"
#include "app/tray/TrayDBus_p.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace merrowby {

// ---- shapes -------------------------------------------------------------------------------

QDBusArgument& operator<<(QDBusArgument& a, const DBusImage& v)
{
    // The order of the fields is the wire signature, here (iiay), and the reading operator has to
    // take them in the same order. The same holds for each pair below.
    a.beginStructure();
    a << v.width << v.height << v.data;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusImage& v)
{
    a.beginStructure();
    a >> v.width >> v.height >> v.data;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusToolTip& v)
{
    a.beginStructure();
    a << v.iconName << v.images << v.title << v.description;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusToolTip& v)
{
    a.beginStructure();
    a >> v.iconName >> v.images >> v.title >> v.description;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuLayoutItem& v)
{
    a.beginStructure();
    a << v.id << v.properties;
    // The element type is named so that an entry without children still sends a typed, empty
    // array. Each child travels inside a variant because a D-Bus signature cannot contain itself;
    // marshalling that variant comes back to this operator one level down.
    a.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : v.children)
        a << QDBusVariant(QVariant::fromValue(child));
    a.endArray();
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuLayoutItem& v)
{
    a.beginStructure();
    a >> v.id >> v.properties;
    a.beginArray();
    // Cleared first, so reading into an object that was used before replaces its children instead
    // of adding to them.
    v.children.clear();
    while (!a.atEnd()) {
        QDBusVariant wrapped;
        a >> wrapped;
        DBusMenuLayoutItem child;
        // Qt leaves a structure inside a variant as a QDBusArgument, which is read with this same
        // operator to get the child and its own children.
        wrapped.variant().value<QDBusArgument>() >> child;
        v.children.append(child);
    }
    a.endArray();
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItemProperties& v)
{
    a.beginStructure();
    a << v.id << v.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItemProperties& v)
{
    a.beginStructure();
    a >> v.id >> v.properties;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItemKeys& v)
{
    a.beginStructure();
    a << v.id << v.names;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItemKeys& v)
{
    a.beginStructure();
    a >> v.id >> v.names;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuEvent& v)
{
    a.beginStructure();
    a << v.id << v.eventId << v.data << v.timestamp;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuEvent& v)
{
    a.beginStructure();
    a >> v.id >> v.eventId >> v.data >> v.timestamp;
    a.endStructure();
    return a;
}

void registerTrayTypes()
{
    // The static's initializer runs on the first call only, so each item's constructor can call
    // this freely.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusImage>();
        qDBusRegisterMetaType<DBusImageList>();
        qDBusRegisterMetaType<DBusToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<QList<int>>();
        return true;
    }();
    (void)registered;
}

// ---- the menu -----------------------------------------------------------------------------

namespace {

// Copies the whole subtree, ending at entries without children. The limits on depth and property
// names are handed to DBusMenu::layout before this runs.
DBusMenuLayoutItem toWire(const DBusMenu::Item& item)
{
    DBusMenuLayoutItem wire;
    wire.id = item.id;
    wire.properties = item.properties;
    for (const DBusMenu::Item& child : item.children)
        wire.children.append(toWire(child));
    return wire;
}

} // namespace

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenu* menu) : QDBusAbstractAdaptor(menu), m_menu(menu)
{
    // Qt's relay pairs signals of the same name, and layoutUpdated and LayoutUpdated differ in
    // case, so the connection is made by hand.
    setAutoRelaySignals(false);
    connect(menu, &DBusMenu::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

// QtDBus sends the return value first and then the non-const reference, so the reply is the
// revision followed by the layout.
uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout)
{
    layout = toWire(m_menu->layout(parentId, recursionDepth, propertyNames));
    return m_menu->revision();
}

// Ids the menu does not know are left out without an error: asked for 1 and 99 where only 1
// exists, the reply holds one entry.
DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    DBusMenuItemPropertiesList list;
    for (const int id : ids)
        if (m_menu->contains(id))
            list.append(DBusMenuItemProperties{id, m_menu->properties(id, propertyNames)});
    return list;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name)
{
    return QDBusVariant(m_menu->properties(id, {name}).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    m_menu->handleEvent(id, eventId);
}

// Handles the known entries in the order sent and returns the ids of the others. Events for 2, 99
// and 3, with no entry 99, run 2 and 3 and return 99.
QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events)
{
    QList<int> errors;
    for (const DBusMenuEvent& event : events) {
        if (m_menu->contains(event.id))
            m_menu->handleEvent(event.id, event.eventId);
        else
            errors.append(event.id);
    }
    return errors;
}

// False tells the host that the layout it holds is still current; changes are announced through
// LayoutUpdated instead.
bool DBusMenuAdaptor::AboutToShow(int)
{
    return false;
}

// The returned list names entries whose layout must be fetched again, which is none; unknown ids
// go into the second output.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    for (const int id : ids)
        if (!m_menu->contains(id))
            idErrors.append(id);
    return {};
}

// ---- the item -----------------------------------------------------------------------------

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item),
      m_item(item)
{
    // The item's setters emit this adaptor's signals themselves, so nothing is to be relayed from
    // the item.
    setAutoRelaySignals(false);
}

QString StatusNotifierItemAdaptor::category() const
{
    return m_item->m_look.category;
}

QString StatusNotifierItemAdaptor::id() const
{
    return m_item->m_look.id;
}

QString StatusNotifierItemAdaptor::title() const
{
    // Blank while the tooltip is hidden, though the look keeps the real title for when it shows
    // again.
    return m_item->m_toolTipShown ? m_item->m_look.title : QString();
}

QString StatusNotifierItemAdaptor::status() const
{
    return m_item->m_look.status;
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    return QDBusObjectPath(QString::fromLatin1(StatusNotifierItem::menuPath));
}

QString StatusNotifierItemAdaptor::iconName() const
{
    return m_item->m_look.iconName;
}

DBusImageList StatusNotifierItemAdaptor::imagesOf(const std::vector<QImage>& pictures)
{
    DBusImageList list;
    for (const QImage& picture : pictures) {
        // ARGB32 keeps colour values unmultiplied by alpha and gives one 32-bit word per pixel,
        // whatever format the picture had.
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        DBusImage image;
        image.width = argb.width();
        image.height = argb.height();
        // Four bytes per pixel: a 22 by 22 picture takes 1936. The cast comes first so that the
        // product is worked out in the wide type.
        image.data.resize(qsizetype(argb.width()) * argb.height() * 4);
        auto* out = reinterpret_cast<quint32*>(image.data.data());
        for (int y = 0; y < argb.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                *out++ = qToBigEndian(row[x]);
        }
        list.append(image);
    }
    return list;
}

DBusImageList StatusNotifierItemAdaptor::iconPixmap() const
{
    return imagesOf(m_item->m_look.icons);
}

DBusImageList StatusNotifierItemAdaptor::attentionIconPixmap() const
{
    return imagesOf(m_item->m_look.attentionIcons);
}

DBusToolTip StatusNotifierItemAdaptor::toolTip() const
{
    DBusToolTip tip;
    if (!m_item->m_toolTipShown)
        return tip;
    // Only the icon's name is sent; the list of images stays empty.
    tip.iconName = m_item->m_look.iconName;
    tip.title = m_item->m_look.toolTipTitle;
    tip.description = m_item->m_look.toolTipBody;
    return tip;
}

QString StatusNotifierItemAdaptor::label() const
{
    return m_item->m_look.label;
}

QString StatusNotifierItemAdaptor::labelGuide() const
{
    return m_item->m_look.labelGuide;
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    Q_EMIT m_item->contextMenuRequested(QPoint(x, y));
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    Q_EMIT m_item->activated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    Q_EMIT m_item->secondaryActivated(QPoint(x, y));
}

// Scrolling does nothing here, but the slot has to exist or the host's call would be answered with
// an unknown-method error.
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

} // namespace merrowby
