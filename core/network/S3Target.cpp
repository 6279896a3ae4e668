#include "core/network/S3Target.h"

#include "core/json/JSONValue.h"

namespace merrowby {

namespace S3 {

std::optional<SigV4::Credentials> credentials(const QString& secret, const QString& region)
{
    const std::optional<JSONValue> parsed = JSONValue::parse(secret);
    if (!parsed)
        return std::nullopt;
    const std::optional<QString> id = (*parsed)["access_key_id"].stringValue();
    const std::optional<QString> key = (*parsed)["secret_access_key"].stringValue();
    if (!id || !key)
        return std::nullopt;
    return SigV4::Credentials{*id, *key, region.isEmpty() ? QStringLiteral("auto") : region, QStringLiteral("s3")};
}

} // namespace S3
} // namespace merrowby
