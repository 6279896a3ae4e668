#include "core/store/MCPConfig.h"

#include "core/json/JSONValue.h"
#include "core/store/PrivateFile_p.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

#include <QHashFunctions>
#include <QtGlobal>

#include <openssl/rand.h>

#include <limits>
#include <utility>

namespace merrowby {

namespace {

constexpr int tokenBytes = 32;

QString configFile(const QString& root)
{
    return root + QStringLiteral("/config.json");
}

} // namespace

MCPConfig::MCPConfig(int port, QString token) : port(port), token(std::move(token)) {}

QByteArray MCPConfig::encoded() const
{
    // Written by hand: the stored order is "port" then "token", not the sorted order.
    return QByteArrayLiteral("{\"port\":") + QByteArray::number(port) + QByteArrayLiteral(",\"token\":")
           + JSONValue(token).encoded() + '}';
}

std::optional<MCPConfig> MCPConfig::decode(const QByteArray& bytes)
{
    const auto value = JSONValue::parse(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    const auto port = (*value)["port"].intValue();
    const auto token = (*value)["token"].stringValue();
    if (!port || !token || *port < std::numeric_limits<int>::min() || *port > std::numeric_limits<int>::max())
        return std::nullopt;
    return MCPConfig(int(*port), *token);
}

size_t qHash(const MCPConfig& config, size_t seed)
{
    return qHashMulti(seed, config.port, config.token);
}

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
