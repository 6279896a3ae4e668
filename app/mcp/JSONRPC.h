#pragma once

// JSON-RPC 2.0 as MCP uses it: reading one message (request, notification or response), and
// writing results and error objects.

#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace MCP {

// A JSON-RPC error: its code and its whole message. The named kinds write the standard word
// and, when there is one, ": " and the detail ("Invalid Request: Not Found").
struct Error {
    int code = 0;
    QString message;

    static constexpr int parseErrorCode = -32700;
    static constexpr int invalidRequestCode = -32600;
    static constexpr int methodNotFoundCode = -32601;
    static constexpr int invalidParamsCode = -32602;
    static constexpr int internalErrorCode = -32603;

    static Error parseError(const QString& detail = {});
    static Error invalidRequest(const QString& detail = {});
    static Error methodNotFound(const QString& detail = {});
    static Error invalidParams(const QString& detail = {});
    static Error internalError(const QString& detail = {});

    // {"code": …, "message": …}
    JSONObject json() const;

    friend bool operator==(const Error&, const Error&) = default;
};

namespace JSONRPC {

enum class Kind { request, notification, response };

struct Message {
    Kind kind = Kind::notification;
    QString method;              // empty for a response
    std::optional<JSONValue> id; // requests and responses: a string or a whole number
    std::optional<JSONValue> params;
    JSONObject object; // the whole message as received
};

// One message: an object with "jsonrpc" "2.0" and either a "method" text (with an id: a
// request; without: a notification) or an id with "result" or "error" (a response). Ids are
// texts or whole numbers, never null. Anything else is no message.
std::optional<Message> read(const JSONValue& value);

// A text that tells ids apart exactly as JSON does (the number 1 and the text "1" differ).
QString idKey(const JSONValue& id);

JSONObject resultMessage(const JSONValue& id, const JSONValue& result);
// `id` is null when the failing request's id is not known.
JSONObject errorMessage(const JSONValue& id, const Error& error);

} // namespace JSONRPC
} // namespace MCP
} // namespace merrowby
