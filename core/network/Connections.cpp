#include "core/network/Connections.h"

#include "core/expr/Bindings.h"
#include "core/expr/Scope.h"
#include "core/network/Secrets.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/text/SpacesAndTabs.h"
#include "core/text/Unicode.h"

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace merrowby {

namespace Connections {

namespace {

const QString& mask()
{
    static const QString bullets(4, QChar(0x2022));
    return bullets;
}

// The secrets long enough to mask: shorter ones would hide ordinary text.
QStringList maskable(const QStringList& secrets)
{
    QStringList kept;
    for (const QString& secret : secrets)
        if (secret.size() >= 4 && Unicode::graphemeCount(secret) >= 4)
            kept.append(secret);
    return kept;
}

QString masked(QString text, const QStringList& kept)
{
    for (const QString& secret : kept) {
        text.replace(secret, mask());
        // A secret written in another but canonically equal form is the same secret.
        if (!Unicode::isAscii(text) || !Unicode::isAscii(secret)) {
            const QString composed = Unicode::nfc(secret);
            QString composedText = Unicode::nfc(text);
            if (composedText.contains(composed))
                text = composedText.replace(composed, mask());
        }
    }
    return text;
}

JSONValue maskedValue(const JSONValue& value, const QStringList& kept)
{
    if (const std::optional<QString> text = value.stringValue())
        return masked(*text, kept);
    if (const JSONArray* list = value.arrayValue()) {
        JSONArray out;
        out.reserve(list->size());
        for (const JSONValue& element : *list)
            out.push_back(maskedValue(element, kept));
        return out;
    }
    if (const JSONObject* object = value.objectValue()) {
        std::vector<JSONObject::Member> members;
        members.reserve(size_t(object->size()));
        for (const JSONObject::Member& member : *object)
            members.push_back({member.key, maskedValue(member.value, kept)});
        return JSONObject::fromMembers(std::move(members));
    }
    return value;
}

} // namespace

const QStringList& kinds()
{
    static const QStringList words{"bearer", "api_key", "basic", "headers"};
    return words;
}

std::optional<Credentials> credentials(const JSONValue* record, const QString& secret)
{
    const auto text = [&](const char* key) -> std::optional<QString> {
        return record ? record->operator[](key).stringValue() : std::nullopt;
    };
    const QString kind = text("kind").value_or(QStringLiteral("bearer"));
    Credentials made;
    if (kind == QLatin1String("basic")) {
        made.headers.insert(QStringLiteral("Authorization"),
                            QStringLiteral("Basic ") + QString::fromLatin1(secret.toUtf8().toBase64()));
    } else if (kind == QLatin1String("api_key")) {
        if (const std::optional<QString> query = text("query"); query && !query->isEmpty())
            made.query = std::make_pair(*query, secret);
        else
            made.headers.insert(text("header").value_or(QStringLiteral("X-API-Key")), secret);
    } else if (kind == QLatin1String("headers")) {
        const std::optional<JSONValue> parsed = JSONValue::parse(secret);
        const JSONObject* object = parsed ? parsed->objectValue() : nullptr;
        if (!object || object->isEmpty())
            return std::nullopt;
        for (const JSONObject::Member& member : *object)
            made.headers.insert(member.key, member.value.plainText());
    } else {
        made.headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + secret);
    }
    return made;
}

QStringList picked(const JSONValue& document, const JSONObject& settings)
{
    QStringList names;
    for (const AppSettings::Field& field : AppSettings::fields(document, Platforms::macos)) {
        if (field.def[QStringLiteral("type")].stringValue() != QStringLiteral("connection"))
            continue;
        const JSONValue* stored = settings.find(field.key);
        if (const std::optional<QString> value = stored ? stored->stringValue() : std::nullopt; value && isName(*value))
            names.append(*value);
    }
    return names;
}

QStringList missing(const JSONValue& document, const JSONObject& settings, const Secrets& secrets)
{
    QStringList all = used(document, std::nullopt) + picked(document, settings);
    all.removeDuplicates();
    QStringList without;
    for (const QString& name : Unicode::sortedByCodePoints(all))
        if (!secrets.exists || !secrets.exists(name))
            without.append(name);
    return without;
}

bool uses(const QString& name, const JSONValue& document, const JSONObject& settings,
          const std::optional<QString>& platform)
{
    if (used(document, platform).contains(name) || picked(document, settings).contains(name))
        return true;
    for (const JSONObject::Member& member : settings)
        if (const JSONValue* connection = member.value.member(QStringLiteral("connection")))
            if (connection->stringValue() == name)
                return true;
    return false;
}

QUrl withQueryItem(const QUrl& url, const std::optional<std::pair<QString, QString>>& item)
{
    if (!item)
        return url;
    QUrl withItem = url;
    QUrlQuery query(withItem);
    query.addQueryItem(item->first, item->second);
    withItem.setQuery(query);
    return withItem.isValid() ? withItem : url;
}

bool isBareHost(const QString& text)
{
    const QUrl url(Unicode::trimmedOfSpacesAndTabs(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString path = url.path();
    return (path.isEmpty() || path == QStringLiteral("/")) && !url.hasQuery();
}

QString redact(const QString& text, const QStringList& secrets)
{
    const QStringList kept = maskable(secrets);
    return kept.isEmpty() ? text : masked(text, kept);
}

JSONValue redact(const JSONValue& value, const QStringList& secrets)
{
    const QStringList kept = maskable(secrets);
    return kept.isEmpty() ? value : maskedValue(value, kept);
}

QString name(const QString& text, const Scope& scope)
{
    if (!text.startsWith(u'$'))
        return text;
    const Bindings::ParseResult parsed = Bindings::parse(text);
    return parsed ? Bindings::resolve(*parsed.expression, scope).plainText() : QString();
}

} // namespace Connections
} // namespace merrowby
