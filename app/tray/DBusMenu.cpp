/*
 * Keeps a tree of menu entries and answers the host's questions about it by number. flatten()
 * gives each entry an id and a node in m_flat, and layout(), properties() and handleEvent() look
 * entries up there. The nodes point into m_entries, so each replacement of the entries must be
 * followed by flatten() before anything else reads m_flat.
 */
#include "app/tray/DBusMenu.h"

#include "app/tray/Logging.h"
#include "app/tray/TrayDBus_p.h"
#include "core/shell/RecordingIndicator.h"

#include <QTimer>

namespace merrowby {

namespace {

// Writes only what departs from the protocol's defaults, so an enabled entry has no "enabled" key.
// A ticked entry "Mute" gives its label, toggle-type "checkmark" and toggle-state 1.
QVariantMap propertiesOf(const TrayMenuEntry& entry)
{
    QVariantMap p;
    if (entry.kind == TrayMenuEntry::Kind::Separator) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return p;
    }
    p.insert(QStringLiteral("label"), TrayText::menuLabel(entry.label));
    if (!entry.enabled)
        p.insert(QStringLiteral("enabled"), false);
    if (entry.kind == TrayMenuEntry::Kind::Checkmark) {
        p.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        p.insert(QStringLiteral("toggle-state"), entry.checked ? 1 : 0);
    }
    if (!entry.children.empty())
        p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return p;
}

// Whether two menus would read the same to the host.
bool sameLayout(const std::vector<TrayMenuEntry>& a, const std::vector<TrayMenuEntry>& b)
{
    if (a.size() != b.size())
        return false;
    // Actions are not compared: a menu whose actions alone changed sends no signal, yet a click
    // runs the new action, as setEntries() stores the entries either way.
    for (size_t i = 0; i < a.size(); ++i)
        if (propertiesOf(a[i]) != propertiesOf(b[i]) || !sameLayout(a[i].children, b[i].children))
            return false;
    return true;
}

} // namespace

DBusMenu::DBusMenu(QDBusConnection connection, QString path, QObject* parent)
    : QObject(parent),
      m_connection(std::move(connection)),
      m_path(std::move(path))
{
    registerTrayTypes();
    // The adaptor has to exist before registerObject(), which exports the adaptors it finds on
    // this object.
    new DBusMenuAdaptor(this);
    flatten();
    if (!m_connection.registerObject(m_path, this, QDBusConnection::ExportAdaptors))
        qCWarning(lcTray, "Merrowby: couldn't put the tray menu on the bus at %s", qUtf8Printable(m_path));
}

DBusMenu::~DBusMenu()
{
    m_connection.unregisterObject(m_path);
}

void DBusMenu::setEntries(std::vector<TrayMenuEntry> entries)
{
    // Compared before the move, while the old entries are still there.
    const bool changed = !sameLayout(entries, m_entries);
    m_entries = std::move(entries);
    flatten();
    if (changed) {
        ++m_revision;
        Q_EMIT layoutUpdated(m_revision, 0);
    }
}

// Ids follow labels, not positions. With "Open" as 1 and "Quit" as 2, putting "Mute" between them
// gives 1, 3, 2.
void DBusMenu::flatten()
{
    m_flat.clear();
    m_flat[0] = Flat{};
    // Replaces m_ids at the end, so an entry that left is forgotten; should it return later, it
    // gets a fresh id from m_lastID, which only grows.
    QHash<QString, int> kept;
    const std::function<void(const std::vector<TrayMenuEntry>&, int, const QString&)> add =
        [&](const std::vector<TrayMenuEntry>& list, int parent, const QString& path) {
            QHash<QString, int> namesakes;
            for (const TrayMenuEntry& entry : list) {
                const QString name =
                    entry.kind == TrayMenuEntry::Kind::Separator ? QStringLiteral("\x1e") : entry.label;
                const QString key = path + u'\x1f' + name + u'\x1f' + QString::number(namesakes[name]++);
                int id = m_ids.value(key);
                // value() gives 0 for an unknown key, and 0 is the root's id, so it can't be
                // mistaken for an entry's.
                if (id == 0)
                    id = ++m_lastID;
                kept.insert(key, id);
                m_flat[id] = Flat{&entry, {}};
                m_flat[parent].children.push_back(id);
                add(entry.children, id, key);
            }
        };
    add(m_entries, 0, QString());
    m_ids = std::move(kept);
}

bool DBusMenu::contains(int id) const
{
    return m_flat.count(id) != 0;
}

QVariantMap DBusMenu::properties(int id, const QStringList& names) const
{
    if (!contains(id))
        return {};
    QVariantMap all;
    if (id == 0)
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    else
        all = propertiesOf(*m_flat.at(id).entry);
    if (names.isEmpty())
        return all;
    QVariantMap picked;
    for (const QString& name : names)
        if (all.contains(name))
            picked.insert(name, all.value(name));
    return picked;
}

DBusMenu::Item DBusMenu::itemOf(int id, int depth, const QStringList& names) const
{
    Item item;
    item.id = id;
    item.properties = properties(id, names);
    // Depth counts down to 0 and a negative depth stays -1. From the root, depth 1 gives its
    // direct entries without their children.
    if (depth != 0)
        for (const int child : m_flat.at(id).children)
            item.children.push_back(itemOf(child, depth < 0 ? -1 : depth - 1, names));
    return item;
}

DBusMenu::Item DBusMenu::layout(int parent, int depth, const QStringList& names) const
{
    if (!contains(parent))
        return Item{};
    return itemOf(parent, depth, names);
}

void DBusMenu::handleEvent(int id, const QString& eventId)
{
    // The root passes contains() but has a null entry, so id 0 must be turned away before the
    // lookup below.
    if (eventId != QLatin1String("clicked") || id <= 0 || !contains(id))
        return;
    const TrayMenuEntry* entry = m_flat.at(id).entry;
    if (!entry->enabled || !entry->action)
        return;
    // Run after the host has its answer: the action may replace this very menu.
    QTimer::singleShot(0, this, [action = entry->action] { action(); });
}

} // namespace merrowby
