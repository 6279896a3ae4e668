/*
 * Turns the rules of Platforms into short answers about the phone. The blocker check runs from the
 * most binding phrase to the least and returns at the first hit, while the other functions pass
 * "ios" on to Platforms. It keeps no state, so each call works its answer out again from the
 * document.
 */
#include "core/platform/PhoneSupport.h"

#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"

namespace merrowby {

namespace {

JSONObject objectMember(const JSONValue& document, const QString& key)
{
    const JSONValue* value = document.isObject() ? document.member(key) : nullptr;
    const JSONObject* members = value ? value->objectValue() : nullptr;
    return members ? *members : JSONObject();
}

std::optional<QString> typeOf(const JSONValue& setting)
{
    const JSONValue* type = setting.isObject() ? setting.member(QStringLiteral("type")) : nullptr;
    return type ? type->stringValue() : std::nullopt;
}

} // namespace

std::optional<QString> PhoneSupport::blocker(const JSONValue& document)
{
    // Each check gives one fixed phrase, so the order of entries within it doesn't matter.
    for (const JSONObject::Member& source : Platforms::sources(document, Platforms::ios))
        if (!Platforms::source(source.value, document).contains(Platforms::ios))
            return QString(needsMac);

    const JSONObject settings = Platforms::only(objectMember(document, QStringLiteral("settings")), Platforms::ios);
    // Only remembered, not returned at once: a folder setting that follows a connection setting
    // must still answer needsMac, the more binding phrase.
    bool connectionSetting = false;
    for (const JSONObject::Member& setting : settings) {
        const std::optional<QString> type = typeOf(setting.value);
        if (type && Platforms::macOnlySettingTypes().contains(*type) && !Platforms::phoneSetsUp(setting.value))
            return QString(needsMac);
        connectionSetting = connectionSetting || type == QStringLiteral("connection");
    }
    if (connectionSetting || !Connections::used(document, Platforms::ios).isEmpty())
        return QString(needsKey);

    // The phone's form asks for what it can; anything else still missing needs setting up here.
    const JSONObject values = AppSettings::initial(document, JSONObject());
    for (const QString& key : AppSettings::missing(document, values, Platforms::ios)) {
        const JSONValue* setting = settings.find(key);
        // A missing key that isn't among the settings shown on the phone counts as needing setup
        // too, since there is no field there to fill it in.
        if (!setting || !(Platforms::phoneSetsUp(*setting) || Platforms::phoneForm(*setting)))
            return QString(needsSetup);
    }
    return std::nullopt;
}

bool PhoneSupport::runs(const QString& action, const JSONValue& document)
{
    return Platforms::action(action, document).contains(Platforms::ios);
}

QMap<QString, QString> PhoneSupport::unavailableActions(const JSONValue& document)
{
    QMap<QString, QString> result;
    // objectMember returns a copy, which the loop keeps alive; a document without an "actions"
    // object gives an empty map.
    for (const JSONObject::Member& action : objectMember(document, QStringLiteral("actions")))
        if (!runs(action.key, document))
            result.insert(action.key, QString(needsMac));
    return result;
}

std::optional<QString> PhoneSupport::cardID(const JSONValue& document)
{
    return Platforms::cardID(document, Platforms::ios);
}

} // namespace merrowby
