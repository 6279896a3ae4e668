#pragma once

// The message of the failure a messaging operation throws, for the suites' expectations.

#include "core/base/Error.h"

#include <QString>

#include <optional>

namespace merrowby {

// The message of the `Error` that `operation` throws; none when it throws nothing.
template <typename F>
std::optional<QString> failureText(F operation)
{
    try {
        operation();
    } catch (const Error& error) {
        return error.message;
    }
    return std::nullopt;
}

} // namespace merrowby
