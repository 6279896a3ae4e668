#pragma once

// The user's devices as the site names them, the relay client's remembered device and its
// per-host cursor, and the catch-up rule that delivers the events missed while away in order,
// none twice. Pure rules: the relay client fetches, stores and delivers, and hands in the
// settings store and the deliver function.

#include "core/json/JSONValue.h"
#include "core/messaging/RelayRecords.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSettings;

namespace merrowby {

namespace Relay {

// One of the user's devices: its name at the site and, when the site gave a valid one, its id.
struct Device {
    QString name;
    std::optional<QString> id;

    // The name, or the name, " · " and the id when the id is known.
    QString label() const;
    // The symbol drawn for the device: "terminal", "iphone", "ipad", "desktopcomputer" or
    // "laptopcomputer", told from its name.
    QString symbol() const;

    friend bool operator==(const Device&, const Device&) = default;
};

// A site device object: none unless it is an object with a text "name"; the id is its
// "public_id" when that is a device id.
std::optional<Device> device(const std::optional<JSONValue>& value);
// The profile's "others", in order, elements without a text name skipped.
std::vector<Device> others(const JSONValue& profile);
// Picker options {label, value} of the devices that have an id, in order.
JSONValue options(const std::vector<Device>& devices);

// The keyring account of the remembered device, and its value: the machine's identity, one
// space and the device id, or the id alone without a machine identity.
QString lastDeviceKey(const QString& host);
QString lastDeviceValue(const QString& id, const std::optional<QString>& machine);
// The remembered device id, only when the stored value belongs to this machine.
std::optional<QString> lastDevice(const std::optional<QString>& stored, const std::optional<QString>& machine);

// The settings keys of the cursor and the delivered map, per site host.
inline constexpr char cursorName[] = "relayCursor";
inline constexpr char deliveredName[] = "relayDelivered";
QString cursorKey(const QString& key, const QString& host);
// Moves the values kept under the bare keys (from before the host was part of them) to the
// host's keys, unless those hold a value already; the bare keys are removed either way.
void moveLegacyCursor(const QString& host, QSettings& defaults);

// Per route ("app/inbox"), the highest sequence delivered.
using Delivered = QHash<QString, std::int64_t>;
// Delivers an event; a status of 429 (rate limited) or 409 (can't be opened yet) refuses it.
using Deliver = std::function<std::optional<int>(const Event&)>;
// One pass over the events (sorted by sequence, as `events` gives them): delivers each not
// yet delivered, skips a route for the rest of the pass once it refused one, and returns the
// new cursor, which stops moving at the first refusal so that the next fetch brings the
// refused event back. `delivered` is updated in place, and `settled`, when given, is told the
// cursor and the map after each event that went through, so that the caller can keep them
// before the next one is delivered.
using Settled = std::function<void(std::int64_t cursor, const Delivered& delivered)>;
std::int64_t catchUp(const std::vector<Event>& events, std::int64_t cursor, Delivered& delivered,
                     const Deliver& deliver, const Settled& settled = {});

// The site's app and API bases ("app." and "api." hosts, path "/"; an address stays as it is),
// and the account page under the app base.
QUrl appBase(const QUrl& site);
QUrl apiBase(const QUrl& site);
QUrl accountPage(const QUrl& site);

} // namespace Relay
} // namespace merrowby
