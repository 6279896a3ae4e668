#include "core/json/JSONValue.h"
#include "core/store/InboxTokenFile_p.h"
#include "core/store/PrivateFile_p.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

namespace merrowby {

QString InboxTokenFile::path(const QString& root)
{
    return root + QStringLiteral("/inbox-tokens.json");
}

InboxTokenFile::ReadTokens InboxTokenFile::readTokens(const QString& root)
{
    ReadTokens read;
    const QString file = path(root);
    const auto bytes = PrivateFile::read(root, file);
    if (!bytes) {
        read.damaged = StorePaths::kindOf(file) == StorePaths::Kind::File;
        return read;
    }
    const auto value = JSONValue::parse(*bytes);
    const JSONObject* object = value ? value->objectValue() : nullptr;
    if (!object) {
        read.damaged = true;
        return read;
    }
    // A member of the wrong shape is skipped; the others still hold good tokens.
    for (const auto& member : *object) {
        if (const auto token = member.value.stringValue())
            read.tokens.insert(member.key, *token);
        else
            read.damaged = true;
    }
    return read;
}

QMap<QString, QString> StoreFiles::inboxTokensAt(const QString& root)
{
    return InboxTokenFile::readTokens(StorePaths::clean(root)).tokens;
}

} // namespace merrowby
