#include "core/messaging/RelayFrames.h"

#include <QHostAddress>
#include <QUrlQuery>

#include <cmath>

namespace merrowby {

namespace Relay {

namespace {

bool isLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<QUrl> socketURL(const JSONValue& settings)
{
    if (!settings.isObject())
        return std::nullopt;
    const std::optional<QString> key = settings["key"].stringValue();
    const std::optional<QString> host = settings["host"].stringValue();
    if (!key || !host)
        return std::nullopt;
    const bool plain = settings["scheme"].stringValue() == QStringLiteral("ws");
    if (plain && !isLoopback(*host))
        return std::nullopt;
    int port = plain ? 80 : 443;
    if (const std::optional<double> number = settings["port"].numberValue(); number && std::floor(*number) == *number) {
        // A whole port is the port; one that no address can carry forms no address.
        if (*number < 0 || *number > 65535)
            return std::nullopt;
        port = int(*number);
    }

    QUrl url;
    url.setScheme(plain ? QStringLiteral("ws") : QStringLiteral("wss"));
    url.setHost(*host, QUrl::StrictMode);
    url.setPort(port);
    url.setPath(QStringLiteral("/app/") + *key, QUrl::DecodedMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("merrowby"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("1"));
    url.setQuery(query);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<std::pair<QString, JSONValue>> frame(const QString& text)
{
    const std::optional<JSONValue> value = JSONValue::parse(text.toUtf8());
    if (!value)
        return std::nullopt;
    const std::optional<QString> event = (*value)["event"].stringValue();
    if (!event)
        return std::nullopt;
    JSONValue data = (*value)["data"];
    if (const std::optional<QString> inner = data.stringValue())
        if (std::optional<JSONValue> decoded = JSONValue::parse(inner->toUtf8()))
            data = std::move(*decoded);
    return std::pair{*event, std::move(data)};
}

QString subscribe(const QString& channel, const QString& auth)
{
    const JSONValue frame{
        {QStringLiteral("event"), QStringLiteral("pusher:subscribe")},
        {QStringLiteral("data"), JSONValue{{QStringLiteral("channel"), channel}, {QStringLiteral("auth"), auth}}}};
    return QString::fromUtf8(frame.encoded(false));
}

} // namespace Relay
} // namespace merrowby
