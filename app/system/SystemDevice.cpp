/*
 * Gathers facts about the computer and its desktop and renders them as JSON. `current` does the
 * asking and `reading` only formats, so it works on any `Facts` it is given. The callback that
 * `add` registers runs both each time, and only the `Appearance` behind `look` is kept between
 * readings.
 */
#include "app/system/SystemDevice.h"

#include "app/system/LinuxSystem.h"
#include "core/platform/Platforms.h"
#include "ui/desktop/Appearance.h"
#include "ui/desktop/LowPower.h"

#include <QDBusConnection>
#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>
#include <QVersionNumber>

namespace merrowby::SystemDevice {

namespace {

// The name a computer without one is called.
const QString unnamed = QStringLiteral("Computer");

// The desktop's look as the program's own windows follow it, made when first read and kept.
const Appearance& look()
{
    // Made once, on the first reading, and never deleted, so it isn't destroyed among the other
    // statics while the program exits.
    static const Appearance* const appearance = new Appearance(QDBusConnection::sessionBus());
    return *appearance;
}

} // namespace

JSONValue reading(const Facts& facts)
{
    // Missing parts count as 0: "12" is shown as "12.0", and "12.5.3" keeps its patch. A text that
    // doesn't start with a number gives "0.0".
    const QVersionNumber version = QVersionNumber::fromString(facts.osVersion);
    QString shown = QString::number(version.majorVersion()) + u'.' + QString::number(version.minorVersion());
    if (version.microVersion() != 0)
        shown += u'.' + QString::number(version.microVersion());
    return JSONValue{{"name", facts.name.isEmpty() ? unnamed : facts.name},
                     {"kind", "mac"},
                     {"os", Platforms::macos},
                     {"os_version", shown},
                     {"appearance", facts.dark ? "dark" : "light"},
                     {"low_power", facts.lowPower},
                     {"locale", facts.locale},
                     {"time_zone", facts.timeZone}};
}

Facts current()
{
    Facts facts;
    facts.name = QSysInfo::machineHostName();
    facts.osVersion = QSysInfo::productVersion();
    facts.dark = look().desktop().scheme == view::ColorScheme::Dark;
    facts.lowPower = LowPower::shared().isOn();
    facts.locale = QLocale::system().name();
    facts.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    return facts;
}

void add(LinuxSystem& system)
{
    system.setReading(QStringLiteral("device"), []() -> QCoro::Task<JSONValue> { co_return reading(current()); });
}

} // namespace merrowby::SystemDevice
