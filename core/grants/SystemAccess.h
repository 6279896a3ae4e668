#pragma once

// The privacy accesses a desktop system may gate: their stable names, the texts the settings
// window and refusals show, whether this system allows each now, and which of them an app needs.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace merrowby {

class JSONValue;

enum class SystemAccess : std::uint8_t {
    ScreenRecording,
    Notifications,
    Microphone,
    Location,
    Bluetooth,
    Camera,
    Calendars,
    Reminders,
};

// The live status of one access, as every status check answers it.
enum class AccessStatus : std::uint8_t { Allowed, Denied, NotAsked };

namespace SystemAccesses {

// The eight accesses in their listing order.
const std::vector<SystemAccess>& allCases();
// "screen_recording", "notifications", ...: the name a refusal gives as "system:<raw>".
QString rawValue(SystemAccess access);
// Exactly one of the eight raw values; none for anything else ("Camera" included).
std::optional<SystemAccess> fromRaw(const QString& raw);
QString title(SystemAccess access);
// The explanation shown under the title.
QString why(SystemAccess access);
// The refusal sentence when the access is missing (no final full stop).
QString deniedText(SystemAccess access);

// Whether the system allows the access now. Linux has no privacy-permission system that gates
// these, so every access counts as allowed and has been allowed.
bool allowedNow(SystemAccess access);
bool screenRecordingAllowed();
AccessStatus locationStatus();
AccessStatus bluetoothStatus();
AccessStatus cameraStatus();
// Asks for the camera and answers whether it may be used; nothing here gates it.
QCoro::Task<bool> requestCamera();

// True exactly when the access was asked for before and is still not allowed: the system will
// not ask again, so the person adds it by hand.
bool needsManualAdd(bool askedBefore, bool allowed);

// The accesses that permission texts need, once each, in listing order.
std::vector<SystemAccess> needed(const QStringList& permissions);
// The accesses an app document needs: its "permissions" texts, with "camera" counted only when
// an action that can run here takes a photo or scans a code.
std::vector<SystemAccess> needed(const JSONValue& document);

} // namespace SystemAccesses
} // namespace merrowby
