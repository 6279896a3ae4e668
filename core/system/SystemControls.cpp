/*
 * Holds the fixed tables that describe each system source, keyed by the same words throughout.
 * platforms() is built from sources(), while the polled, open and permission tables spell out
 * their words themselves, so a new source has to be considered in each. Every table is built on
 * first use and then shared by reference.
 */
#include "core/system/SystemControls.h"

namespace merrowby {

namespace SystemControls {

const QStringList& sources()
{
    static const QStringList words{
        QStringLiteral("audio"),     QStringLiteral("network"), QStringLiteral("power"),    QStringLiteral("wifi"),
        QStringLiteral("bluetooth"), QStringLiteral("usage"),   QStringLiteral("displays"), QStringLiteral("windows"),
        QStringLiteral("device"),    QStringLiteral("media"),
    };
    return words;
}

const QHash<QString, QStringList>& platforms()
{
    static const QHash<QString, QStringList> table = [] {
        const QStringList both{QStringLiteral("macos"), QStringLiteral("ios")};
        const QStringList desktop{QStringLiteral("macos")};
        QHash<QString, QStringList> byWord;
        // Every word starts as desktop only; the loop below then replaces the entry for the few
        // that run on both, since insert overwrites an existing key.
        for (const QString& word : sources())
            byWord.insert(word, desktop);
        for (const char* word : {"network", "power", "device"})
            byWord.insert(QString::fromLatin1(word), both);
        return byWord;
    }();
    return table;
}

const QStringList& polled()
{
    static const QStringList words{QStringLiteral("usage"), QStringLiteral("windows"), QStringLiteral("device")};
    return words;
}

const QStringList& open()
{
    static const QStringList words{QStringLiteral("device")};
    return words;
}

std::optional<Permission> readPermission(const QString& word)
{
    static const QHash<QString, Permission::Kind> kinds{
        {QStringLiteral("audio"), Permission::Kind::AudioRead},
        {QStringLiteral("network"), Permission::Kind::NetworkRead},
        {QStringLiteral("power"), Permission::Kind::PowerRead},
        {QStringLiteral("wifi"), Permission::Kind::WifiRead},
        {QStringLiteral("bluetooth"), Permission::Kind::BluetoothRead},
        {QStringLiteral("usage"), Permission::Kind::UsageRead},
        {QStringLiteral("displays"), Permission::Kind::DisplaysRead},
        {QStringLiteral("windows"), Permission::Kind::WindowsRead},
        {QStringLiteral("media"), Permission::Kind::MediaRead},
    };
    // "device" is left out on purpose of this table, so it gives none just like an unknown word; a
    // caller that must tell them apart needs open() or sources().
    const auto found = kinds.constFind(word);
    if (found == kinds.cend())
        return std::nullopt;
    return Permission(*found);
}

} // namespace SystemControls
} // namespace merrowby
