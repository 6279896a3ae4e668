/*
 * Fixes the contract with the tray host: the structures that cross the bus and the two interfaces
 * that use them. Each structure has a pair of stream operators whose field order is its signature,
 * so a field added or moved here must change there too. Qt builds the exported interfaces from the
 * adaptors' properties, slots and signals, which makes their names, types and argument order part
 * of the protocol. Each adaptor works on the object it is a child of.
 */
#pragma once

// The D-Bus shapes of the tray protocols (StatusNotifierItem and com.canonical.dbusmenu) and
// the adaptors that export an item and its menu. Internal to app/tray.

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace merrowby {

class DBusMenu;
class StatusNotifierItem;

// a(iiay): a picture as ARGB32 words in network byte order.
struct DBusImage {
    int width = 0;
    int height = 0;
    // imagesOf fills this with width * height * 4 bytes, row after row from the top, with no
    // padding.
    QByteArray data;
};
using DBusImageList = QList<DBusImage>;

// (sa(iiay)ss)
struct DBusToolTip {
    QString iconName;
    DBusImageList images;
    QString title;
    // Filled from the look's toolTipBody, so it is markup, while the title is sent as it is.
    QString description;
};

// (ia{sv}av): an entry with its children, each child a variant holding the same shape.
struct DBusMenuLayoutItem {
    // The protocol keeps 0 for the root, the entry that holds the whole menu.
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// (ia{sv})
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// (ias)
struct DBusMenuItemKeys {
    int id = 0;
    // Names without values: the properties of this entry that were removed and so fall back to
    // their defaults.
    QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// (isvu)
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    // The data and the timestamp are part of the structure and must be read off the wire, although
    // the adaptor passes on only the id and the event's name.
    QDBusVariant data;
    uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// Declared in the namespace of the shapes, where Qt's registration templates find them through
// their arguments.
QDBusArgument& operator<<(QDBusArgument& a, const DBusImage& v);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusImage& v);
QDBusArgument& operator<<(QDBusArgument& a, const DBusToolTip& v);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusToolTip& v);
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuLayoutItem& v);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuLayoutItem& v);
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItemProperties& v);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItemProperties& v);
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItemKeys& v);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItemKeys& v);
QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuEvent& v);
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuEvent& v);

// Registers the shapes above with Qt's D-Bus type system; once is enough, more is harmless.
void registerTrayTypes();

// The menu as the host sees it. Entries are addressed by id, and the answers come from the
// DBusMenu given to the constructor, which is also the QObject parent.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuAdaptor(DBusMenu* menu);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   merrowby::DBusMenuLayoutItem& layout);
    // The types are spelled out with their namespace because moc records a signature as text and
    // Qt looks the type up by that name. The definitions may use the shorter alias, since it is
    // the same type.
    QList<merrowby::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<merrowby::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    // The non-const reference becomes a second output of the call, after the returned list.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const QList<merrowby::DBusMenuItemProperties>& updatedProps,
                                const QList<merrowby::DBusMenuItemKeys>& removedProps);
    // Tells the host to fetch the layout below `parent` again with GetLayout.
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Not owned: the menu is the parent and deletes this adaptor.
    DBusMenu* m_menu;
};

// The item as the host sees it. As a friend of StatusNotifierItem it reads m_look and
// m_toolTipShown directly, so a value must be stored there before the matching signal is emitted.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QList<merrowby::DBusImage> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(QList<merrowby::DBusImage> OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(QList<merrowby::DBusImage> AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(merrowby::DBusToolTip ToolTip READ toolTip)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)
public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const;
    QString id() const;
    QString title() const;
    QString status() const;
    // Zero stands for no window belonging to the item.
    int windowId() const { return 0; }
    QString iconThemePath() const { return {}; }
    QDBusObjectPath menu() const;
    // False asks the host to send a left click as Activate rather than open the menu for it.
    bool itemIsMenu() const { return false; }
    QString iconName() const;
    QList<merrowby::DBusImage> iconPixmap() const;
    QList<merrowby::DBusImage> attentionIconPixmap() const;
    // Shared by the overlay name, the attention name and the attention movie, none of which an
    // item here has.
    QString empty() const { return {}; }
    QList<merrowby::DBusImage> noImages() const { return {}; }
    merrowby::DBusToolTip toolTip() const;
    QString label() const;
    QString labelGuide() const;
    // The same for each item, so the label hosts get no preferred order from it.
    uint orderingIndex() const { return 0; }

    // The pictures as the protocol carries them.
    static DBusImageList imagesOf(const std::vector<QImage>& pictures);

public Q_SLOTS:
    void ContextMenu(int x, int y);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    // These signals carry no value unless they have parameters; on the others the host reads the
    // property again.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    StatusNotifierItem* m_item;
};

} // namespace merrowby

// Has to stand outside the namespace and after the full definitions. It lets QVariant hold the
// shapes, which the nested menu entries rely on.
Q_DECLARE_METATYPE(merrowby::DBusImage)
Q_DECLARE_METATYPE(merrowby::DBusToolTip)
Q_DECLARE_METATYPE(merrowby::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(merrowby::DBusMenuItemProperties)
Q_DECLARE_METATYPE(merrowby::DBusMenuItemKeys)
Q_DECLARE_METATYPE(merrowby::DBusMenuEvent)
