#pragma once

// The two plain records that cross the relay: the send record a device posts, and the event
// record a device finds in the events list when it catches up (and in a push's payload); with
// the rule that turns a send step's "to" into device ids. Pure functions; the relay client
// does the talking. The device-id form itself is core/network/Relay.h.

#include "core/json/JSONValue.h"
#include "core/network/Relay.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace merrowby {

namespace Relay {

// A send step names at most this many devices.
inline constexpr int maxTargets = 10;
// The notice the relay client posts whenever its list of the user's other devices changes;
// the running apps refresh their device-dependent sources on it.
inline constexpr char devicesChanged[] = "MerrowbyDevicesChanged";

// The bytes of a send record: compact JSON with sorted keys of "app_id", "inbox", "body" (the
// value's compact JSON text, kept-file keys removed), "from_app" and "hops" when a sending app
// is given, and "file_id", "alert" and "to" each when given (an empty text counts as given).
QByteArray sendBody(const QString& app, const QString& inbox, const JSONValue& value,
                    const std::optional<QString>& fileID, const std::optional<QString>& alert,
                    const std::optional<QString>& to, const std::optional<QString>& fromApp, std::int64_t hops);

// The device ids a send step's resolved "to" names, without duplicates in first-seen order;
// none when it names no devices (missing, null, or an empty text). Throws ActionFailure for a
// text that isn't a device id, an empty pick or more than `maxTargets` devices.
std::optional<QStringList> targets(const std::optional<JSONValue>& to);

} // namespace Relay
} // namespace merrowby
