#pragma once

// What running a source or a fetch gives: a new value (with the response's entity tag for a
// fetch), or nothing new. And the failure that carries one sentence for the user.

#include "core/base/Error.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace merrowby {

namespace Fetch {

struct Outcome {
    enum class Kind { Value, NotModified };

    Kind kind = Kind::NotModified;
    JSONValue value;             // the new value (Value only)
    std::optional<QString> etag; // the response's entity tag (Value of a fetch only)

    static Outcome newValue(JSONValue value, std::optional<QString> etag = std::nullopt)
    {
        return Outcome{Kind::Value, std::move(value), std::move(etag)};
    }
    static Outcome notModified() { return Outcome{}; }
    bool isNotModified() const { return kind == Kind::NotModified; }

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

class Failure : public Error {
public:
    using Error::Error;
};

} // namespace Fetch
} // namespace merrowby
