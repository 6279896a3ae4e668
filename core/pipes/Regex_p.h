#pragma once

// Regular-expression runs on ICU with a time budget. Private to the pipe library.
//
// Every run carries a deadline that ICU's match callback (called every few thousand steps while
// one match is tried) and its find-progress callback (called as the search moves on) check, so a
// catastrophic pattern stops within the budget; the backtracking stack is capped too. A compiled
// Regex is one matcher: it is never shared between threads (a shared master is only cloned).

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct URegularExpression;

namespace merrowby {

namespace Formatters::detail {

// One match: UTF-16 ranges of the whole match and of each capture group (-1 when a group took
// no part).
struct RegexMatch {
    int32_t start = 0;
    int32_t end = 0;
    std::vector<int32_t> groupStarts;
    std::vector<int32_t> groupEnds;
};

class Regex {
public:
    // Compiled with the given ICU flags (0: none); none when the pattern does not compile.
    static std::optional<Regex> compile(const QString& pattern, uint32_t flags = 0);
    // A matcher of its own over the same compiled pattern.
    Regex clone() const;

    int groupCount() const;

    // The non-overlapping matches from the start of the text, at most `limit` of them (0 for
    // every match). None when the text is longer than the text-tool limit, the run takes longer
    // than the budget, or the engine gives up (its stack is full).
    std::optional<std::vector<RegexMatch>> findAll(const QString& text, int limit, double seconds);
    // Whether the pattern matches the whole text; none on the same failures as findAll.
    std::optional<bool> matchesWhole(const QString& text, double seconds);

private:
    struct Closer {
        void operator()(URegularExpression* regex) const;
    };
    explicit Regex(URegularExpression* regex) : m_regex(regex) {}
    std::unique_ptr<URegularExpression, Closer> m_regex;
};

} // namespace Formatters::detail
} // namespace merrowby
