// The per-inbox tokens of "inbox-tokens.json": the program makes and rotates them, the
// command-line tools only read the file. A token is a secret: it stays in that file (mode
// 0600) and is never logged.

#include "core/store/PrivateFile_p.h"
#include "core/store/StoreFiles.h"

namespace merrowby {

namespace {

QString tokensFile(const QString& root)
{
    return root + QStringLiteral("/inbox-tokens.json");
}

} // namespace

QMap<QString, QString> StoreFiles::inboxTokens() const
{
    const auto bytes = PrivateFile::read(root, tokensFile(root));
    const auto value = bytes ? JSONValue::parse(*bytes) : std::nullopt;
    if (!value || !value->isObject())
        return {};
    QMap<QString, QString> tokens;
    for (const auto& member : *value->objectValue()) {
        const auto token = member.value.stringValue();
        if (!token)
            return {};
        tokens.insert(member.key, *token);
    }
    return tokens;
}

QString StoreFiles::inboxToken(const QString& app, const QString& inbox, bool rotate) const
{
    QMap<QString, QString> tokens = inboxTokens();
    const QString key = app + u'/' + inbox;
    if (!rotate) {
        if (const auto found = tokens.constFind(key); found != tokens.cend())
            return *found;
    }
    const QString token = newToken();
    tokens.insert(key, token);
    JSONObject stored;
    for (auto it = tokens.cbegin(); it != tokens.cend(); ++it)
        stored.insert(it.key(), it.value());
    PrivateFile::write(root, tokensFile(root), JSONValue(std::move(stored)).encoded());
    return token;
}
} // namespace merrowby
