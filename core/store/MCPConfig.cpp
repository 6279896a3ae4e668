#include "core/store/MCPConfig.h"

#include "core/json/JSONValue.h"

#include <QHashFunctions>
#include <QtGlobal>

#include <limits>
#include <utility>

namespace merrowby {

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

} // namespace merrowby
