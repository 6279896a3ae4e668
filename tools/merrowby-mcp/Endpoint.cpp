/*
 * Turns the stored configuration into an endpoint the bridge may use, but only after the listener
 * on that port has answered a challenge. findEndpoint gets port and token from readConfig, then
 * awaits ask, which sends a nonce through a LoopbackExchange and checks the returned proof. When
 * the answer is a 503, busyPause reads the requested wait, which travels up through Asked into
 * Lookup.
 */
#include "tools/merrowby-mcp/Endpoint.h"

#include "core/json/JSONValue.h"
#include "core/store/StoreFiles.h"
#include "tools/merrowby-mcp/LoopbackExchange.h"

#include <QDir>
#include <QFile>

#include <chrono>

namespace merrowby {

namespace LoopbackProof {

QCoro::Task<Asked> ask(int port, QString token, double timeout)
{
    // Checked before the cast to quint16 below, which would wrap 65536 round to port 0.
    if (port < 0 || port > 65535)
        co_return Asked{Answer::other, std::nullopt};
    const QString nonce = newNonce();
    // A timeout of 1.0 becomes 1000 ms. All three limits get the same value, so the total bounds
    // the whole proof however slowly bytes trickle in.
    const std::chrono::milliseconds limit(qint64(timeout * 1000));
    LoopbackExchange exchange(quint16(port), "GET", path, {{header, nonce.toLatin1()}}, {}, {limit, limit, limit});
    std::optional<QByteArray> body;
    // (No co_await inside a conditional expression: GCC 12 destroys its result twice.)
    if (co_await exchange.head())
        body = co_await exchange.readAll();
    switch (exchange.failure()) {
    case LoopbackExchange::Failure::refused:
        co_return Asked{Answer::notRunning, std::nullopt};
    case LoopbackExchange::Failure::other:
        // Something answered, just not as HTTP; or nothing came in time.
        co_return Asked{exchange.receivedAny() ? Answer::other : Answer::noAnswer, std::nullopt};
    case LoopbackExchange::Failure::tooLarge: // a proof request is a few bytes
        co_return Asked{Answer::noAnswer, std::nullopt};
    case LoopbackExchange::Failure::none:
        break;
    }
    // A complete HTTP answer arrived but holds no proof. Only a 503 yields a pause here; a 404,
    // say, gives none.
    if (exchange.status() != 200 || !body)
        co_return Asked{Answer::other, Endpoint::busyPause(exchange)};
    const std::optional<JSONValue> value = JSONValue::parse(*body);
    const std::optional<QString> proofText = value ? (*value)["proof"].stringValue() : std::nullopt;
    if (!proofText || !check(*proofText, token, nonce))
        co_return Asked{Answer::other, std::nullopt};
    co_return Asked{Answer::merrowby, std::nullopt};
}

} // namespace LoopbackProof

namespace Endpoint {

std::optional<std::chrono::seconds> busyPause(const LoopbackExchange& answer)
{
    if (answer.status() != 503)
        return std::nullopt;
    const std::optional<QByteArray> retryAfter = answer.header("Retry-After");
    if (!retryAfter)
        return std::nullopt;
    // Seconds as digits; a date or anything else counts as the shortest pause.
    bool number = false;
    const qlonglong seconds = retryAfter->trimmed().toLongLong(&number);
    // "120" gives 120 seconds, while "0" and "-5" are raised to 1, so a caller never gets an empty
    // pause.
    return std::chrono::seconds(number && seconds > 1 ? seconds : 1);
}

std::optional<MCPConfig> readConfig()
{
    QFile file(QDir(StoreFiles::defaultRoot()).filePath(QStringLiteral("config.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a partly read file
    // would go on to be decoded.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return MCPConfig::decode(bytes);
}

QCoro::Task<Lookup> findEndpoint()
{
    const std::optional<MCPConfig> config = readConfig();
    if (!config)
        co_return Lookup{std::nullopt, LoopbackProof::Answer::notRunning, std::nullopt};
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/mcp").arg(config->port), QUrl::StrictMode);
    if (config->port < 0 || config->port > 65535 || !url.isValid())
        co_return Lookup{std::nullopt, LoopbackProof::Answer::notRunning, std::nullopt};

    const LoopbackProof::Asked asked = co_await LoopbackProof::ask(config->port, config->token, proofTimeout);
    if (asked.answer != LoopbackProof::Answer::merrowby)
        co_return Lookup{std::nullopt, asked.answer, asked.busy};
    // The token leaves this function only on this path, after the proof has matched.
    co_return Lookup{Found{url, config->token}, asked.answer, std::nullopt};
}

} // namespace Endpoint
} // namespace merrowby
