// The store's "config.json" and its tokens, kept apart from the pure configuration record so
// that a tool that only decodes the file links neither the store's writer nor OpenSSL.

#include "core/store/MCPConfig.h"
#include "core/store/PrivateFile_p.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

#include <openssl/rand.h>

namespace merrowby {

namespace {

constexpr int tokenBytes = 32;

QString configFile(const QString& root)
{
    return root + QStringLiteral("/config.json");
}

} // namespace

MCPConfig StoreFiles::config() const
{
    // Also brings an existing root to the store's mode; a root that can't be made shows as the
    // write below failing.
    (void)StorePaths::makeFolders(root, root);
    const QString file = configFile(root);
    if (const auto bytes = PrivateFile::read(root, file)) {
        if (auto stored = MCPConfig::decode(*bytes); stored && !stored->token.isEmpty())
            return *stored;
    }
    const MCPConfig fresh(MCPConfig::defaultPort, newToken());
    PrivateFile::write(root, file, fresh.encoded());
    return fresh;
}

QString StoreFiles::newToken()
{
    unsigned char bytes[tokenBytes];
    // Without a secure source there is no token worth handing out; this never happens on a
    // working system.
    if (RAND_bytes(bytes, tokenBytes) != 1)
        qFatal("The system's secure random generator failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), tokenBytes).toHex());
}

} // namespace merrowby
