/*
 * Asks a model server on this computer's loopback for one answer to one prompt. chosen reads the
 * server and model from the settings, with server refusing any address that isn't plain HTTP on
 * loopback. respond first lists the models, so that a server that is off, empty or without the
 * chosen model is reported before the prompt is sent, and only then posts the chat. Both requests
 * refuse redirects, turn cookies off and cap the size of the answer.
 */
#include "app/intelligence/LocalModel.h"

#include "core/async/ActionErrors.h"
#include "core/json/JSONValue.h"
#include "core/network/HTTPSession.h"
#include "core/network/RedirectGuard.h"

#include <QHostAddress>
#include <QSettings>

namespace merrowby::LocalModel {

namespace {

constexpr qint64 maxAnswer = 16777216; // bytes of one answer kept
// A first request may load the model before it answers, and nothing streams meanwhile.
constexpr int answerSeconds = 600;

QUrl endpoint(const QUrl& server, const QString& path)
{
    QUrl url = server;
    // A path in the setting is kept as a prefix and its closing slashes dropped, so "/llm/" with
    // "/api/tags" gives "/llm/api/tags" rather than a doubled slash.
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + path);
    return url;
}

ActionFailure off(const QUrl& server)
{
    return ActionFailure(QStringLiteral("ai_unavailable: the local model is off: start a local model server, such as "
                                        "Ollama, on ")
                         + shown(server));
}

ActionFailure missing(const QUrl& server, const QString& model)
{
    return ActionFailure(QStringLiteral("ai_unavailable: the local model server on ") + shown(server)
                         + QStringLiteral(" has no model named ") + model
                         + QStringLiteral(": pull it, or choose another in Settings › General"));
}

// The server's own word on a failed request: its "error", else its status.
QString errorOf(const HTTPAnswer& answer)
{
    // A body that isn't a JSON object, or whose "error" is missing, empty or not a string, falls
    // back to the status number.
    const std::optional<JSONValue> body = JSONValue::parse(answer.body);
    if (body && body->isObject())
        if (const std::optional<QString> error = (*body)["error"].stringValue(); error && !error->isEmpty())
            return *error;
    return QStringLiteral("the model server answered ") + QString::number(answer.status);
}

} // namespace

std::optional<QUrl> server(const QString& setting)
{
    QString text = setting.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Without a scheme, "localhost:8080" would be read as a URL whose scheme is "localhost".
    if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text, QUrl::StrictMode);
    // endpoint changes only the path, so a query, a fragment or a user name left in here would
    // travel with every request.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString host = url.host();
    if (host != QLatin1String("localhost") && !QHostAddress(host).isLoopback())
        return std::nullopt;
    return url;
}

QString shown(const QUrl& server)
{
    QString host = server.host();
    // QUrl gives an IPv6 host without brackets; they go back on so the port can be told apart, as
    // in "[::1]:8080".
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return server.port() < 0 ? host : host + u':' + QString::number(server.port());
}

Choice chosen(const QSettings& settings)
{
    Choice choice;
    // An empty or refused address quietly becomes the default server. An empty model stays empty
    // here and is settled in respond, once the list is known.
    choice.server = server(settings.value(serverKey).toString()).value_or(QUrl(defaultServer));
    choice.model = settings.value(modelKey).toString().trimmed();
    return choice;
}

// No value means the server didn't give a usable list; an empty list means it answered and has no
// models. respond words the two differently, so they must stay apart.
QCoro::Task<std::optional<QStringList>> models(QUrl server, std::shared_ptr<HTTPSession> session, CancelToken cancel)
{
    HTTPRequest request;
    request.url = endpoint(server, QStringLiteral("/api/tags"));
    request.timeoutSeconds = 10;
    request.totalSeconds = 20;
    request.maxBody = maxAnswer;
    request.cookies = false;
    request.cancel = cancel;
    // Nothing but the server itself answers.
    RedirectGuard guard([](const QUrl&) { return false; });
    HTTPAnswer answer;
    try {
        answer = co_await session->send(std::move(request), guard);
    } catch (const TransportError&) {
        co_return std::nullopt;
    }
    const std::optional<JSONValue> body = JSONValue::parse(answer.body);
    // The pointer reaches into the parsed body, which has to live until the names are read.
    const JSONArray* listed = body ? (*body)["models"].arrayValue() : nullptr;
    if (answer.status != 200 || !listed)
        co_return std::nullopt;
    QStringList names;
    for (const JSONValue& model : *listed)
        if (const std::optional<QString> name = model["name"].stringValue(); name && !name->isEmpty())
            names << *name;
    co_return names;
}

QCoro::Task<QString> respond(Choice choice, OnDeviceAI::Request request, std::shared_ptr<HTTPSession> session,
                             CancelToken cancel)
{
    // Named, not a temporary in the awaited expression: GCC 12 destroys those twice.
    QCoro::Task<std::optional<QStringList>> asking = models(choice.server, session, cancel);
    const std::optional<QStringList> listed = co_await std::move(asking);
    // Comes before the list is looked at, so that a cancelled step isn't told the server is off.
    cancel.throwIfCancelled();
    if (!listed)
        throw off(choice.server);
    if (listed->isEmpty())
        throw ActionFailure(QStringLiteral("ai_unavailable: the local model server on ") + shown(choice.server)
                            + QStringLiteral(" has no model yet: pull one into it, then try again"));
    // With no model chosen, the first one the server lists is used, so its order decides.
    const QString model = choice.model.isEmpty() ? listed->first() : choice.model;
    // The name has to equal a listed one in full, case included.
    if (!listed->contains(model))
        throw missing(choice.server, model);

    QString prompt = request.prompt;
    JSONObject body{{QStringLiteral("model"), JSONValue(model)}};
    // The whole answer then comes as one JSON body, which is what the parsing below expects.
    body.insert(QStringLiteral("stream"), JSONValue(false));
    if (request.shape) {
        // The schema guides the answer and is told in the prompt too.
        const JSONValue schema = request.shape->schema();
        body.insert(QStringLiteral("format"), schema);
        prompt += QStringLiteral("\n\nAnswer in JSON that follows this schema: ") + QString::fromUtf8(schema.encoded());
    }
    body.insert(QStringLiteral("messages"),
                JSONValue(JSONArray{JSONValue{{QStringLiteral("role"), JSONValue("user")},
                                              {QStringLiteral("content"), JSONValue(prompt)}}}));

    HTTPRequest chat;
    chat.url = endpoint(choice.server, QStringLiteral("/api/chat"));
    chat.method = "POST";
    chat.setHeader("Content-Type", "application/json");
    chat.body = JSONValue(std::move(body)).encoded();
    chat.timeoutSeconds = answerSeconds;
    chat.maxBody = maxAnswer;
    chat.cookies = false;
    chat.cancel = cancel;
    // Keeps the prompt from being passed on to another address than the loopback one that was
    // checked.
    RedirectGuard guard([](const QUrl&) { return false; });
    HTTPAnswer answer;
    try {
        answer = co_await session->send(std::move(chat), guard);
    } catch (const TransportError& error) {
        throw ActionFailure(QStringLiteral("ai.generate failed: ") + error.message);
    }
    if (answer.status == 200) {
        const std::optional<JSONValue> reply = JSONValue::parse(answer.body);
        // An empty message is still an answer and is returned; only a missing one is a failure.
        if (reply)
            if (const std::optional<QString> content = (*reply)["message"]["content"].stringValue())
                co_return *content;
        throw ActionFailure(QStringLiteral("ai.generate failed: the model server's answer held no message"));
    }
    const QString error = errorOf(answer);
    // The model was listed a moment ago but can be removed before the chat arrives, so the same
    // sentence serves here too.
    if (answer.status == 404)
        throw missing(choice.server, model);
    // Recognised by the server's own wording, in any case; an error phrased otherwise falls to the
    // general failure below with its text kept.
    if (error.contains(QLatin1String("context length"), Qt::CaseInsensitive)
        || error.contains(QLatin1String("context window"), Qt::CaseInsensitive))
        throw ActionFailure(QStringLiteral("ai.generate: the prompt is too long for the local model. Send less text"));
    throw ActionFailure(QStringLiteral("ai.generate failed: ") + error);
}

} // namespace merrowby::LocalModel
