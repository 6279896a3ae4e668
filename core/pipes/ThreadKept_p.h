#pragma once

// The one shape of what a thread keeps of ICU's costly objects (number and date formatters,
// pattern generators, calendars), by what made them. ICU builds each from its locale and zone
// data at tens of microseconds, which a pipe run for every binding drawn can't pay each time; and
// an ICU formatter isn't safe to use from two threads at once, so each thread keeps its own.
// Private to the pipe library.
//
// Kept this way: the decimal formatters (by locale and precision), the date and time formatters
// (by locale, zone and pattern, each with the calendar it writes through), the pattern
// generators, relative-time formatters, zone names and the narrow unit formatters of lengths of
// time (by locale), the calendars (by locale and zone), the identifiers ICU names zones by, and
// what each zone argument's text names.

#include <QHashFunctions>

#include <cstddef>
#include <unordered_map>
#include <utility>

namespace merrowby {

namespace Formatters::detail {

template <typename Key, typename Value>
class ThreadKept {
public:
    // The value kept for the key; `make()` makes it the first time. A thread that asks for more
    // than `kept` values of one store starts it over, so a reference stays valid until the same
    // store next makes a value.
    template <typename Make>
    Value& get(const Key& key, Make&& make)
    {
        if (const auto it = m_values.find(key); it != m_values.end())
            return it->second;
        if (m_values.size() >= kept)
            m_values.clear();
        return m_values.emplace(key, std::forward<Make>(make)()).first->second;
    }

private:
    static constexpr std::size_t kept = 64;

    struct Hash {
        std::size_t operator()(const Key& key) const { return qHash(key); }
    };
    std::unordered_map<Key, Value, Hash> m_values;
};

} // namespace Formatters::detail
} // namespace merrowby
