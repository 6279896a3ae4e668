#pragma once

// The privacy accesses a desktop system may gate, and whether this one allows each now.

#include <cstdint>

namespace merrowby {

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

namespace SystemAccesses {

// Whether the system allows the access now. Linux has no privacy-permission system that gates
// these, so every access counts as allowed.
bool allowedNow(SystemAccess access);

} // namespace SystemAccesses
} // namespace merrowby
