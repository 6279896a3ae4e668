#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckSecrets_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

namespace {

// The letters and digits right after `start`, counted in user-perceived characters, each
// judged by its first code point.
qsizetype alphanumericRun(const QString& text, qsizetype start)
{
    const QStringView rest = QStringView(text).mid(start);
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(rest);
    qsizetype count = 0;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const char32_t c = Unicode::codePointAt(rest, bounds[i]);
        if (!Unicode::isAlphabetic(c) && !Unicode::hasNumericType(c))
            break;
        ++count;
    }
    return count;
}

// The key of "$settings.<key>" written as one binding with no pipes; none for anything else.
std::optional<QString> settingsKey(const QString& reference)
{
    const Bindings::ParseResult parsed = Bindings::parse(reference);
    if (!parsed)
        return std::nullopt;
    const Binding* binding = parsed.expression->bindingValue();
    if (!binding || binding->root != QStringLiteral("settings") || binding->path.size() != 1 || !binding->pipes.empty())
        return std::nullopt;
    return binding->path.front();
}

const QString notInShowUI = QStringLiteral("show_ui cards can't use Connections");

} // namespace

SecretChecker::SecretChecker(CheckContext& context) : m_context(context) {}

// MARK: - Secret scan

std::optional<QString> SecretChecker::secretPrefix(const QString& text)
{
    for (const QString& prefix : Catalogue::secretPrefixes()) {
        const qsizetype at = text.indexOf(prefix);
        if (at < 0)
            continue;
        if (alphanumericRun(text, at + prefix.size()) >= minSecretLength)
            return prefix;
    }
    return std::nullopt;
}

void SecretChecker::checkSecret(const QString& text, const QString& path)
{
    const std::optional<QString> prefix = secretPrefix(text);
    if (!prefix)
        return;
    // Only the prefix is shown: the characters after it are the secret.
    m_context.error(path, QStringLiteral("secret_in_app"),
                    QStringLiteral("This looks like a secret ('") + *prefix
                        + QStringLiteral("…'). Secrets never go in the app: use \"auth\": \"<connection>\" for "
                                         "fetch, or \"env\": { \"KEY\": \"connection:<name>\" } for cli/script"));
}

// MARK: - Connection references

void SecretChecker::checkConnectionSetting(const QString& reference, const QString& path, const QString& prefix)
{
    const std::optional<QString> key = settingsKey(reference);
    const QMap<QString, QString>& types = m_context.declared.settingTypes;
    if (key && types.value(*key) == QStringLiteral("connection")) {
        if (m_context.showUI)
            m_context.error(path, QStringLiteral("not_in_show_ui"), notInShowUI);
        if (prefix.isEmpty() && !m_context.declared.settingKinds.contains(*key))
            m_context.error(path, QStringLiteral("missing_kind"),
                            QStringLiteral("The connection setting '") + *key
                                + QStringLiteral("' feeds this fetch's auth, so give it a \"kind\": bearer "
                                                 "(Authorization: Bearer), basic (user:password), api_key "
                                                 "(X-API-Key) or headers"),
                            Catalogue::connectionKinds());
        return;
    }

    QStringList connections;
    for (auto setting = types.cbegin(); setting != types.cend(); ++setting) {
        if (setting.value() == QStringLiteral("connection"))
            connections.append(setting.key());
    }
    connections = Unicode::sortedByCodePoints(connections);
    QString message = u'\'' + prefix + reference + QStringLiteral("' must name a connection setting, like \"") + prefix
                      + QStringLiteral("$settings.")
                      + (connections.isEmpty() ? QStringLiteral("api") : connections.front()) + QStringLiteral("\".");
    if (connections.isEmpty())
        message += QStringLiteral(" Add \"settings\": { \"api\": { \"type\": \"connection\", \"label\": \"API key\" } "
                                  "}, or use a fixed name: \"")
                   + prefix + QStringLiteral("stripe\"");
    QStringList allowed;
    for (const QString& name : connections)
        allowed.append(prefix + QStringLiteral("$settings.") + name);
    m_context.error(path, QStringLiteral("invalid_connection_setting"), message, allowed);
}

void SecretChecker::checkConnectionName(const QString& name, const QString& path)
{
    if (!CheckWords::isSlug(name))
        m_context.error(path, QStringLiteral("invalid_name"),
                        QStringLiteral("Connection name '") + name
                            + QStringLiteral("' must be kebab-case, e.g. \"stripe\" or \"github-work\""));
    if (m_context.showUI)
        m_context.error(path, QStringLiteral("not_in_show_ui"), notInShowUI);
}
} // namespace merrowby
