#pragma once

// How often what an app shows must redraw by itself, worked out from the texts of its JSON:
// a binding of the current time needs a redraw each minute, or each second when its pipes
// show seconds.

#include "core/json/JSONValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace merrowby {

class LiveNow {
public:
    // The cadences, slowest first; they compare in that order.
    enum Cadence : uint8_t { None, Minute, Second };

    constexpr LiveNow(Cadence cadence = None) : m_cadence(cadence) {}
    constexpr operator Cadence() const { return m_cadence; }

    // The fastest cadence any of the values needs; null pointers (absent values) are skipped.
    static LiveNow tick(std::initializer_list<const JSONValue*> values);
    // Raises `found` to what the value needs; never lowers it.
    static void visit(const JSONValue& value, LiveNow& found);

private:
    Cadence m_cadence;
};

} // namespace merrowby

// Equal and hashed by cadence.
template <>
struct std::hash<merrowby::LiveNow> {
    size_t operator()(merrowby::LiveNow v) const { return size_t(merrowby::LiveNow::Cadence(v)); }
};

namespace merrowby {

inline size_t qHash(LiveNow v, size_t seed = 0)
{
    return size_t(LiveNow::Cadence(v)) ^ seed;
}
} // namespace merrowby
