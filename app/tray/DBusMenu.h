#pragma once

// A menu exported over D-Bus as `com.canonical.dbusmenu`, the menu of a StatusNotifierItem:
// the tray host reads its layout and sends the person's choice back as an event. Labels are
// given as plain text and exported so that they show as written: the menu's mnemonic mark "_"
// is doubled (a lone "_" would pick a key and vanish). Entries keep their ids while the menu is
// made again around them, so a host's click from the layout it read before runs what it showed,
// or nothing; a click runs after the host has its answer.

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <vector>

namespace merrowby {

struct TrayMenuEntry {
    enum class Kind { Standard, Separator, Checkmark };
    Kind kind = Kind::Standard;
    QString label; // plain text
    bool enabled = true;
    bool checked = false;
    std::function<void()> action;
    std::vector<TrayMenuEntry> children; // a submenu

    static TrayMenuEntry separator()
    {
        TrayMenuEntry entry;
        entry.kind = Kind::Separator;
        return entry;
    }
};

class DBusMenu : public QObject {
    Q_OBJECT
public:
    static constexpr const char* interface = "com.canonical.dbusmenu";

    // Registers the menu at `path` on the connection; an empty menu until set.
    DBusMenu(QDBusConnection connection, QString path, QObject* parent = nullptr);
    ~DBusMenu() override;

    // Replaces the entries; the host hears that the layout changed only when it did.
    void setEntries(std::vector<TrayMenuEntry> entries);
    const std::vector<TrayMenuEntry>& entries() const { return m_entries; }
    uint revision() const { return m_revision; }

    // ---- what the host asks ----
    struct Item {
        int id = 0;
        QVariantMap properties;
        std::vector<Item> children;
    };
    // The subtree under `parent` to `depth` levels (-1: all), with only the named properties
    // (none named: all).
    Item layout(int parent, int depth, const QStringList& properties) const;
    QVariantMap properties(int id, const QStringList& names) const;
    bool contains(int id) const;
    // The person chose the entry ("clicked"); other events change nothing.
    void handleEvent(int id, const QString& eventId);

Q_SIGNALS:
    void layoutUpdated(uint revision, int parent);

private:
    // 0 is the root. An entry keeps its id while the menu is made again with it at the same
    // place among its namesakes under the same parent, wherever other entries come and go; an
    // entry that is new gets an id never given before. A host that still holds an older layout
    // so clicks what it showed, or nothing, never the entry that took its position.
    struct Flat {
        const TrayMenuEntry* entry = nullptr;
        std::vector<int> children;
    };
    void flatten();
    Item itemOf(int id, int depth, const QStringList& names) const;

    QDBusConnection m_connection;
    QString m_path;
    std::vector<TrayMenuEntry> m_entries;
    std::map<int, Flat> m_flat;
    QHash<QString, int> m_ids; // an entry's path of labels → its id
    int m_lastID = 0;
    uint m_revision = 1;
};

} // namespace merrowby
