#include "core/time/TimeZones.h"

#include <QFile>
#include <QStringList>

namespace merrowby {

namespace TimeZones {

namespace {

// The longest identifier read; the database's longest is about 30 characters.
constexpr qsizetype longestIdentifier = 256;

// Letters, digits, '_', '-' and '+' in pieces split by '/', none empty and none starting with a
// '-' or '.': the shape of the database's names, which keeps every name inside its folder.
bool wellFormed(const QString& identifier)
{
    if (identifier.isEmpty() || identifier.size() > longestIdentifier)
        return false;
    for (const QString& piece : identifier.split(u'/')) {
        if (piece.isEmpty() || piece.startsWith(u'-'))
            return false;
        for (const QChar c : piece) {
            const char16_t u = c.unicode();
            if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
                  || u == '+'))
                return false;
        }
    }
    return true;
}

// The database's trees of the same zones under other rules, and its names of this machine's own
// zone and of the rules for POSIX texts: files of the folder, not zones of their own.
bool setAside(const QString& identifier)
{
    const QString first = identifier.section(u'/', 0, 0);
    return first == QLatin1String("posix") || first == QLatin1String("right")
           || identifier == QLatin1String("localtime") || identifier == QLatin1String("posixrules");
}

// Whether the file is a compiled zone: it starts with the zone format's mark.
bool zoneFile(const QString& identifier)
{
    QFile file(QLatin1String(folder) + u'/' + identifier);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(4) == QByteArrayLiteral("TZif");
}

} // namespace

std::optional<QTimeZone> named(const QString& identifier)
{
    if (!wellFormed(identifier) || setAside(identifier))
        return std::nullopt;
    const QByteArray id = identifier.toLatin1();
    // Qt lists only the zones of the countries' list; the files hold the rest.
    if (!QTimeZone::isTimeZoneIdAvailable(id) && !zoneFile(identifier))
        return std::nullopt;
    QTimeZone zone(id);
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

} // namespace TimeZones
} // namespace merrowby
