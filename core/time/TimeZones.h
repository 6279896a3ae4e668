#pragma once

// Time zones by identifier: every zone the system's zone database holds (a zone file under
// /usr/share/zoneinfo), the Etc zones, old names kept as links (US/Pacific) and rule zones
// (EST5EDT) included, not only the zones its list of countries names.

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

} // namespace TimeZones
} // namespace merrowby
