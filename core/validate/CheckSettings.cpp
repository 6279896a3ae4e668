#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckSettings_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::joinPath;

using CheckWords::indexed;

SettingsChecker::SettingsChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

void SettingsChecker::checkSettings(const JSONValue& settings)
{
    const QString settingsPath = QStringLiteral("settings");
    const JSONObject* members = m_context.object(settings, settingsPath, QStringLiteral("an object"));
    if (!members)
        return;
    for (const JSONObject::Member* member : members->byCodePoints()) {
        const QString path = joinPath(settingsPath, member->key);
        m_context.checkName(member->key, path, QStringLiteral("Setting"));
        checkSetting(member->value, path, Catalogue::settingTypes(), true);
    }
}

void SettingsChecker::checkSetting(const JSONValue& declaration, const QString& path, const QStringList& types,
                                   bool topLevel)
{
    const JSONObject* members = m_context.object(
        declaration, path, QStringLiteral("a setting like { \"type\": \"folder\", \"label\": \"Project folder\" }"));
    if (!members)
        return;
    const QString typePath = joinPath(path, QStringLiteral("type"));
    const JSONValue* typeValue = members->find(QStringLiteral("type"));
    if (!typeValue) {
        m_context.error(typePath, QStringLiteral("missing_key"), QStringLiteral("A setting needs 'type'"), types);
        return;
    }
    m_context.oneOf(*typeValue, types, typePath);
    const std::optional<QString> typeText = typeValue->stringValue();
    // Nothing else can be judged without a known type.
    if (!typeText || !types.contains(*typeText))
        return;
    const QString& type = *typeText;
    const auto member = [&](const char* key) { return members->find(QString::fromLatin1(key)); };
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };

    QStringList allowed = Catalogue::settingCommonKeys();
    if (topLevel)
        allowed.append(QStringLiteral("platforms"));
    allowed += Catalogue::settingTypeKeys().value(type);
    m_context.unknownKeys(*members, allowed, path, QStringLiteral("a ") + type + QStringLiteral(" setting"));

    if (const JSONValue* platforms = member("platforms"))
        m_values.checkPlatformList(*platforms, at("platforms"));
    if (const JSONValue* label = member("label"))
        m_context.text(*label, at("label"), maxLabelLength);
    if (const JSONValue* required = member("required"))
        m_context.boolean(*required, at("required"));
    if (const JSONValue* sync = member("sync"))
        m_context.boolean(*sync, at("sync"));
    if (const JSONValue* initial = member("default"))
        checkDefault(*initial, type, at("default"));

    // Limits: a list counts entries; a duration lasts at least a second.
    const bool list = type == u"list";
    for (const char* key : {"min", "max"}) {
        if (const JSONValue* limit = member(key))
            m_context.number(*limit, at(key), type == u"duration" ? std::optional<double>(1) : std::nullopt,
                             std::nullopt, list);
    }

    checkTypeKeys(*members, type, path);
}

void SettingsChecker::checkDefault(const JSONValue& value, const QString& type, const QString& path)
{
    if (type == u"number" || type == u"duration") {
        if (!value.isNumber())
            m_context.wrongType(path, QStringLiteral("a number"), value);
    } else if (type == u"toggle") {
        m_context.boolean(value, path);
    } else if (type == u"connection") {
        m_context.error(path, QStringLiteral("not_allowed"),
                        QStringLiteral("A connection setting can't have a default: the user always picks it"));
    } else if (type == u"list") {
        m_context.array(value, path, QStringLiteral("an array"));
    } else if (type == u"calendar.calendars" || type == u"apps") {
        const QString expected = type == u"apps" ? QStringLiteral("a list of bundle ids like [\"xfce4-terminal\"]")
                                                 : QStringLiteral("a list of calendar names like [\"Work\"]");
        if (const JSONArray* elements = m_context.array(value, path, expected)) {
            for (size_t i = 0; i < elements->size(); ++i)
                m_context.text((*elements)[i], indexed(path, i));
        }
    } else {
        m_context.text(value, path);
    }
}

void SettingsChecker::checkTypeKeys(const JSONObject& members, const QString& type, const QString& path)
{
    const auto member = [&](const char* key) { return members.find(QString::fromLatin1(key)); };
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };

    if (type == u"select") {
        const JSONValue* options = member("options");
        const JSONValue* optionsFrom = member("options_from");
        if (bool(options) == bool(optionsFrom))
            m_context.error(path, QStringLiteral("select_options"),
                            QStringLiteral("A select setting needs exactly one of 'options' (a list of strings) or "
                                           "'options_from' (a source name)"));
        if (options) {
            if (const JSONArray* elements =
                    m_context.array(*options, at("options"), QStringLiteral("an array of strings")))
                for (size_t i = 0; i < elements->size(); ++i)
                    m_context.text((*elements)[i], indexed(at("options"), i));
        }
        if (optionsFrom) {
            const std::optional<QString> source = m_context.text(*optionsFrom, at("options_from"));
            if (source && !m_context.declared.sourceNames.count(*source)) {
                QStringList sources;
                for (const QString& name : m_context.declared.sourceNames)
                    sources.append(name);
                sources = Unicode::sortedByCodePoints(std::move(sources));
                m_context.error(at("options_from"), QStringLiteral("unknown_source"),
                                QStringLiteral("'options_from' names source '") + *source
                                    + QStringLiteral("', which doesn't exist.") + didYouMean(*source, sources),
                                sources);
            }
        }
    } else if (type == u"folder") {
        if (const JSONValue* mustContain = member("must_contain"))
            m_context.text(*mustContain, at("must_contain"));
        if (const JSONValue* create = member("create"))
            m_context.boolean(*create, at("create"));
    } else if (type == u"storage") {
        if (const JSONValue* allow = member("allow")) {
            if (const JSONArray* kinds =
                    m_context.array(*allow, at("allow"), QStringLiteral("a list like [\"folder\", \"s3\"]")))
                for (size_t i = 0; i < kinds->size(); ++i)
                    m_context.oneOf((*kinds)[i], Catalogue::storageKinds(), indexed(at("allow"), i));
        }
        if (const JSONValue* publicBase = member("public_base")) {
            const std::optional<QString> base = m_context.text(*publicBase, at("public_base"));
            if (base && !Unicode::toLower(*base).startsWith(QStringLiteral("https://")))
                m_context.error(at("public_base"), QStringLiteral("invalid_value"),
                                QStringLiteral("'public_base' is an https:// URL that public links start with, e.g. "
                                               "a bucket's custom domain"));
        }
        if (const JSONValue* create = member("create"))
            m_context.boolean(*create, at("create"));
    } else if (type == u"file") {
        if (const JSONValue* accept = member("accept")) {
            if (const JSONArray* identifiers = m_context.array(
                    *accept, at("accept"), QStringLiteral("an array of UTType identifiers like \"public.png\"")))
                for (size_t i = 0; i < identifiers->size(); ++i)
                    m_context.text((*identifiers)[i], indexed(at("accept"), i));
        }
    } else if (type == u"connection") {
        if (const JSONValue* kind = member("kind"))
            m_context.oneOf(*kind, Catalogue::connectionKinds(), at("kind"));
        if (const JSONValue* test = member("test")) {
            // The Test button runs the action with nothing to hand it.
            const std::optional<QString> action = m_context.text(*test, at("test"));
            if (action && m_texts.checkActionName(*action, at("test"))
                && !m_context.declared.actionArgs.value(*action).isEmpty())
                m_context.error(at("test"), QStringLiteral("action_needs_args"),
                                QStringLiteral("Action '") + *action
                                    + QStringLiteral("' takes args, so the Test button can't run it"));
        }
    } else if (type == u"calendar.calendars") {
        m_context.need(PermissionNeed::exact(Permission(Permission::Kind::CalendarRead)), at("type"));
    } else if (type == u"reminders.lists") {
        // Writing reminders covers reading the lists.
        if (!m_context.declares(Permission(Permission::Kind::RemindersWrite)))
            m_context.need(PermissionNeed::exact(Permission(Permission::Kind::RemindersRead)), at("type"));
    } else if (type == u"list") {
        const JSONValue* item = member("item");
        if (!item) {
            m_context.error(at("item"), QStringLiteral("missing_key"),
                            QStringLiteral("A list setting needs 'item': the fields of one entry, e.g. { \"url\": { "
                                           "\"type\": \"url\" } }"));
            return;
        }
        const JSONObject* fields = m_context.object(*item, at("item"), QStringLiteral("an object"));
        if (!fields)
            return;
        for (const JSONObject::Member* field : fields->byCodePoints()) {
            const QString fieldPath = joinPath(at("item"), field->key);
            m_context.checkName(field->key, fieldPath, QStringLiteral("Field"));
            checkSetting(field->value, fieldPath, Catalogue::listItemSettingTypes(), false);
        }
    }
}
} // namespace merrowby
