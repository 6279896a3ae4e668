#pragma once

// The "device" reading: the computer's name, kind and system, its look, whether it saves power,
// and its locale and time zone. The program plays the role that app documents call `macos`, so
// the kind and system words are that role's ("mac", "macos"); the name and version are this
// computer's own: the host name ("Computer" without one), the look as the program's own
// Appearance reads the desktop, the power saver as LowPower's flag.

#include "core/json/JSONValue.h"

#include <QString>

namespace merrowby {

class LinuxSystem;

namespace SystemDevice {

// What the reading is made of.
struct Facts {
    QString name{};      // the computer's name; empty when it has none
    QString osVersion{}; // the system's version as it gives it ("12", "24.04.1")
    bool dark = false;
    bool lowPower = false;
    QString locale{};
    QString timeZone{};
};

// The reading of those facts: the version as major.minor, with the patch only when it isn't 0.
JSONValue reading(const Facts& facts);
// The desktop's facts now: its host name, its distribution's version, its look and power saver.
Facts current();

// Fills the reading of `system` with the desktop's facts.
void add(LinuxSystem& system);

} // namespace SystemDevice
} // namespace merrowby
