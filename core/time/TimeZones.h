#pragma once

// Time zones by identifier: every zone the system's zone database holds (a zone file under
// /usr/share/zoneinfo), the Etc zones, old names kept as links (US/Pacific) and rule zones
// (EST5EDT) included, not only the zones its list of countries names.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace merrowby {

namespace TimeZones {

// The folder of the system's zone database.
inline constexpr char folder[] = "/usr/share/zoneinfo";

// The zone with this identifier, matched exactly (letter case and spaces count); none for a name
// the database doesn't hold as a zone: one of its other files (zone.tab), a name reaching out of
// it, or an offset form such as "UTC+05:00".
std::optional<QTimeZone> named(const QString& identifier);

// The machine's zone (what QTimeZone::systemTimeZone gives), read once and kept: read again when
// the TZ variable differs from the one it was read under, or when "localtime", "TZ" or
// "timezone" of /etc change (a watch on the folder). Without a watch, read at every call.
// Any thread.
QTimeZone system();

// The moment now in `zone`, the machine's zone from system(): the same date and time as
// QDateTime::currentDateTime, without asking the C library for the zone at each use of it.
QDateTime systemNow(const QTimeZone& zone = system());

} // namespace TimeZones
} // namespace merrowby
