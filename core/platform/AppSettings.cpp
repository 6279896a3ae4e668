#include "core/platform/AppSettings.h"

#include "core/permissions/Permission.h"

namespace merrowby {

namespace {

// The text at "settings" › key › "type", or none when any step is missing or of another kind.
std::optional<QString> declaredType(const JSONValue& document, const QString& key)
{
    const JSONValue* settings = document.member(QStringLiteral("settings"));
    const JSONValue* declaration = settings ? settings->member(key) : nullptr;
    const JSONValue* type = declaration ? declaration->member(QStringLiteral("type")) : nullptr;
    return type ? type->stringValue() : std::nullopt;
}

bool isNonEmptyObject(const JSONValue* value)
{
    return value && value->isObject() && !value->objectValue()->isEmpty();
}

bool isUserPicked(const QString& key, const QString& type, const QSet<QString>& netKeys)
{
    if (type == u"folder" || type == u"storage" || type == u"file" || type == u"connection")
        return true;
    return type == u"url" && netKeys.contains(key);
}

} // namespace

QSet<QString> AppSettings::netSettingKeys(const JSONValue& document)
{
    QSet<QString> keys;
    const JSONValue* permissions = document.member(QStringLiteral("permissions"));
    if (!permissions || !permissions->isArray())
        return keys;
    for (const JSONValue& element : *permissions->arrayValue()) {
        const auto text = element.stringValue();
        if (!text)
            continue;
        if (const auto permission = Permission::parse(*text);
            permission && permission->kind == Permission::Kind::NetSetting)
            keys.insert(permission->value);
    }
    return keys;
}

bool AppSettings::isUserPicked(const QString& key, const JSONValue& document)
{
    return merrowby::isUserPicked(key, declaredType(document, key).value_or(QString()), netSettingKeys(document));
}

JSONObject AppSettings::keptAcrossUpdate(const JSONObject& saved, const std::optional<JSONValue>& old,
                                         const JSONValue& newDocument)
{
    const bool newIsObject = isNonEmptyObject(&newDocument);
    const JSONValue* declared = newIsObject ? newDocument.member(QStringLiteral("settings")) : nullptr;
    if (!isNonEmptyObject(declared))
        return saved;

    const QSet<QString> newNetKeys = netSettingKeys(newDocument);
    const QSet<QString> oldNetKeys = old ? netSettingKeys(*old) : QSet<QString>();
    JSONObject kept;
    for (const auto& [key, value] : saved) {
        const JSONValue* declaration = declared->member(key);
        const JSONValue* typeValue =
            isNonEmptyObject(declaration) ? declaration->member(QStringLiteral("type")) : nullptr;
        const auto type = typeValue ? typeValue->stringValue() : std::nullopt;
        bool keep = true;
        if (type && merrowby::isUserPicked(key, *type, newNetKeys)) {
            if (!old || (newNetKeys.contains(key) && !oldNetKeys.contains(key)))
                keep = false;
            else
                keep = declaredType(*old, key) == type;
        }
        if (keep)
            kept.insert(key, value);
    }
    return kept;
}
} // namespace merrowby
