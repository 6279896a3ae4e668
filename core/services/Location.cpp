// The location step's argument, the JSON form of a fix and the sentences of a fix that doesn't come.

#include "core/async/ActionErrors.h"
#include "core/services/Reminders.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Location {

QString accuracy(const JSONValue& value)
{
    const JSONValue* given = value.member(QStringLiteral("accuracy"));
    if (!given)
        return accuracies().front();
    const std::optional<QString> word = given->stringValue();
    if (!word || !accuracies().contains(*word))
        throw ActionFailure(QStringLiteral("location.get's accuracy is \"best\" or \"city\""));
    return *word;
}

JSONValue describe(const Fix& fix, const QString& accuracy)
{
    const bool city = accuracy == QLatin1String("city");
    const double places = city ? 100 : 1000000;
    const auto rounded = [places](double degrees) { return std::round(degrees * places) / places; };
    const double metres = std::round(std::max(fix.horizontal, city ? 1000.0 : 0.0));
    JSONValue altitude;
    if (!city && fix.vertical >= 0)
        altitude = std::round(fix.altitude);
    return JSONValue{{QStringLiteral("lat"), rounded(fix.lat)},
                     {QStringLiteral("lng"), rounded(fix.lng)},
                     {QStringLiteral("accuracy"), metres},
                     {QStringLiteral("altitude"), altitude},
                     {QStringLiteral("at"), std::round(fix.at)}};
}

// The settings path names the desktop's own privacy page, not another system's menu.
QString deniedText()
{
    return QStringLiteral("Merrowby isn't allowed to see where this device is. Turn it on in Settings › Privacy › "
                          "Location Services");
}

QString timeoutText()
{
    return QStringLiteral("Couldn't find where this device is in time. Try again, ideally near a window or on Wi-Fi");
}

QString failedText(const QString& reason)
{
    return QStringLiteral("Couldn't find where this device is: ") + reason;
}

} // namespace Location
} // namespace merrowby
