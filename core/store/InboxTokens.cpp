// The per-inbox tokens of "inbox-tokens.json": the program makes and rotates them, the
// command-line tools only read the file. A token is a secret: it stays in that file (mode
// 0600) and is never logged.

#include "core/permissions/Permission.h"
#include "core/store/InboxTokenFile_p.h"
#include "core/store/PrivateFile_p.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

namespace merrowby {

namespace {

QString tokensFile(const QString& root)
{
    return InboxTokenFile::path(root);
}

using InboxTokenFile::ReadTokens;
using InboxTokenFile::readTokens;

// Moves a damaged token file to the first free "inbox-tokens.damaged[-n].json", never
// replacing an earlier one, so the tokens it still holds can be recovered by hand.
void keepAside(const QString& root)
{
    static constexpr int tries = 100;
    for (int n = 1; n <= tries; ++n) {
        const QString aside = root + QStringLiteral("/inbox-tokens.damaged")
                              + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".json");
        if (StorePaths::kindOf(aside) == StorePaths::Kind::None && StorePaths::moveNew(tokensFile(root), aside).ok())
            return;
    }
}

} // namespace

QMap<QString, QString> StoreFiles::inboxTokens() const
{
    return inboxTokensAt(root);
}

std::optional<QString> StoreFiles::inboxToken(const QString& app, const QString& inbox, bool rotate) const
{
    // Both names become a key of the file and part of an address: only safe names do.
    if (!Permission::isAppID(app) || !Permission::isInboxName(inbox))
        return std::nullopt;
    ReadTokens read = readTokens(root);
    const QString key = app + u'/' + inbox;
    if (!rotate) {
        if (const auto found = read.tokens.constFind(key); found != read.tokens.cend())
            return *found;
    }
    const QString token = newToken();
    read.tokens.insert(key, token);
    JSONObject stored;
    for (auto it = read.tokens.cbegin(); it != read.tokens.cend(); ++it)
        stored.insert(it.key(), it.value());
    if (read.damaged)
        keepAside(root);
    // A token that didn't reach the file would never be accepted: no token then.
    if (!PrivateFile::write(root, tokensFile(root), JSONValue(std::move(stored)).encoded()))
        return std::nullopt;
    return token;
}
} // namespace merrowby
