/*
 * Sorts a parsed JSON value into request, notification or response, and builds the objects that go
 * back. read() checks the version, id and params before it looks at the method, so a Message it
 * returns has a usable id or none, and params that are an object, an array or absent. The named
 * errors share one helper that joins the standard word and the detail.
 */
#include "app/mcp/JSONRPC.h"

#include <cmath>

namespace merrowby {

namespace MCP {

namespace {

// An empty detail leaves the bare word; the detail "tools/x" gives "Method not found: tools/x".
Error named(int code, const char* word, const QString& detail)
{
    QString message = QString::fromLatin1(word);
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    return {code, message};
}

// Accepts any text and numbers without a fraction: 7 and 7.0 pass, 7.5 and null don't.
bool isUsableId(const JSONValue& id)
{
    if (id.isString())
        return true;
    const std::optional<double> number = id.numberValue();
    return number && std::isfinite(*number) && std::trunc(*number) == *number;
}

} // namespace

Error Error::parseError(const QString& detail)
{
    return named(parseErrorCode, "Parse error", detail);
}

Error Error::invalidRequest(const QString& detail)
{
    return named(invalidRequestCode, "Invalid Request", detail);
}

Error Error::methodNotFound(const QString& detail)
{
    return named(methodNotFoundCode, "Method not found", detail);
}

Error Error::invalidParams(const QString& detail)
{
    return named(invalidParamsCode, "Invalid params", detail);
}

Error Error::internalError(const QString& detail)
{
    return named(internalErrorCode, "Internal error", detail);
}

JSONObject Error::json() const
{
    return JSONObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
}

namespace JSONRPC {

std::optional<Message> read(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object || object->value(QStringLiteral("jsonrpc")).stringValue() != QStringLiteral("2.0"))
        return std::nullopt;

    Message message;
    message.object = *object;
    // A present but unusable id rejects the whole message; treating it as absent would turn a
    // request into a notification, which gets no answer.
    if (const JSONValue* id = object->find(QStringLiteral("id"))) {
        if (!isUsableId(*id))
            return std::nullopt;
        message.id = *id;
    }
    if (const JSONValue* params = object->find(QStringLiteral("params"))) {
        if (!params->isObject() && !params->isArray())
            return std::nullopt;
        message.params = *params;
    }

    // A method settles the kind by itself, so a stray "result" or "error" beside it is ignored,
    // though it stays in message.object.
    if (const JSONValue* method = object->find(QStringLiteral("method"))) {
        if (!method->isString())
            return std::nullopt;
        message.method = *method->stringValue();
        message.kind = message.id ? Kind::request : Kind::notification;
        return message;
    }
    const bool hasResult = object->contains(QStringLiteral("result"));
    const bool hasError = object->contains(QStringLiteral("error"));
    // Equal flags mean that both or neither are present; a response needs exactly one, and an id.
    if (!message.id || hasResult == hasError)
        return std::nullopt;
    message.kind = Kind::response;
    return message;
}

QString idKey(const JSONValue& id)
{
    // Encoding keeps a text's quotes, which is what separates the id "1" from the number 1.
    return QString::fromUtf8(id.encoded());
}

JSONObject resultMessage(const JSONValue& id, const JSONValue& result)
{
    return JSONObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), id},
                      {QStringLiteral("result"), result}};
}

JSONObject errorMessage(const JSONValue& id, const Error& error)
{
    return JSONObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), id},
                      {QStringLiteral("error"), JSONValue(error.json())}};
}

} // namespace JSONRPC
} // namespace MCP
} // namespace merrowby
