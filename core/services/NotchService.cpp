/*
 * Turns a notch step's value into an alert whose texts and duration fit the notch, and gives the
 * plain notification that can replace it. from() reads the value and hands the result to make(),
 * which adds the id. Wrong or missing members become defaults or none rather than failing the
 * step, so an alert always comes out.
 */
#include "core/services/NotchService.h"

#include "core/catalogue/Catalogue.h"
#include "core/surfaces/MenubarStatus.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

std::optional<QString> NotchAlert::symbolName(const JSONValue* value)
{
    const std::optional<QString> name = value ? value->stringValue() : std::nullopt;
    if (!name || name->isEmpty() || name->contains(u' '))
        return std::nullopt;
    return name;
}

const QStringList& NotchAlert::keys()
{
    static const QStringList names{"title", "body", "icon", "tone", "seconds", "on_click", "args"};
    return names;
}

NotchAlert NotchAlert::make(QString title, QString body, std::optional<QString> icon, std::optional<QString> tone,
                            double seconds, std::optional<QString> onClick, JSONObject args)
{
    return NotchAlert{QUuid::createUuid(), std::move(title), std::move(body),    std::move(icon),
                      std::move(tone),     seconds,          std::move(onClick), std::move(args)};
}

NotchAlert NotchAlert::from(const JSONValue& value)
{
    if (!value.isObject())
        return make(Graphemes::prefix(value.plainText(), maxTitle), {}, {}, {}, defaultSeconds, {}, {});

    // An unknown tone is dropped and the alert is made without one.
    std::optional<QString> tone = value[QStringLiteral("tone")].stringValue();
    if (tone && !Catalogue::tones().contains(*tone))
        tone.reset();
    // NaN is refused here because it would pass through both min and max unchanged. Other numbers
    // are held within the limits: 0.5 becomes 2 and 45 becomes 30.
    double seconds = defaultSeconds;
    if (const std::optional<double> number = value[QStringLiteral("seconds")].numberValue();
        number && !std::isnan(*number))
        seconds = std::min(std::max(*number, minSeconds), maxSeconds);
    const JSONValue* title = value.member(QStringLiteral("title"));
    const JSONValue* body = value.member(QStringLiteral("body"));
    const JSONValue args = value[QStringLiteral("args")];
    return make(Graphemes::prefix(title ? title->plainText() : QString(), maxTitle),
                Graphemes::prefix(body ? body->plainText() : QString(), maxBody),
                symbolName(value.member(QStringLiteral("icon"))), tone, seconds,
                value[QStringLiteral("on_click")].stringValue(), args.isObject() ? *args.objectValue() : JSONObject{});
}

NotchAlert::Notification NotchAlert::notification(const QString& appName) const
{
    // With a body, the app's name only fills in for an empty title. Without one, the title moves
    // into the body: "Done" from the app "Timer" reads as "Timer" above "Done".
    if (!body.isEmpty())
        return {title.isEmpty() ? appName : title, body};
    return {appName, title};
}
} // namespace merrowby
