#pragma once

// What a function that can fail gives back: its value, or one sentence saying why it failed
// (with an ErrorCode where a caller must tell that failure from others, as on an Error).
// Marked [[nodiscard]], so a caller can't drop a failure without looking at it. Used where the
// failure is an expected answer (a listener that couldn't start, a document that isn't a
// record); a failure that should unwind a whole run is thrown as an Error instead.
//
//     Result<int> port = readPort(text);
//     if (!port)
//         return failed(port.error());
//     use(*port);

#include "core/base/Error.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace merrowby {

// A failure on its way into a Result of any type.
struct Failed {
    QString message;
    ErrorCode code = ErrorCode::None;
};

inline Failed failed(QString message, ErrorCode code = ErrorCode::None)
{
    return Failed{std::move(message), code};
}

template <typename T = void>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::decay_t<T>, Failed>, "a Result holds a value, not a failure");

public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failed failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // Why it failed, and its code; only when not ok().
    const QString& error() const { return std::get<1>(m_state).message; }
    ErrorCode code() const { return std::get<1>(m_state).code; }

private:
    std::variant<T, Failed> m_state;
};

// Success with nothing to give, or a failure.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failed failure) : m_error(std::move(failure.message)), m_code(failure.code), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    // Why it failed, and its code; only when not ok().
    const QString& error() const { return m_error; }
    ErrorCode code() const { return m_code; }

private:
    // Side by side rather than an optional failure: the code fits where the optional's flag was.
    QString m_error;
    ErrorCode m_code = ErrorCode::None;
    bool m_failed = false;
};

} // namespace merrowby
