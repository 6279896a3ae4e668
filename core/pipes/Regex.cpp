#include "core/pipes/Formatters.h"
#include "core/pipes/Regex_p.h"

#include <unicode/uregex.h>

#include <chrono>
#include <limits>

namespace merrowby {

namespace Formatters::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Room for ICU's backtracking stack; a pattern that needs more gives up instead of growing.
constexpr int32_t stackLimitBytes = 8 * 1024 * 1024;

struct Deadline {
    Clock::time_point at;
};

bool passed(const Deadline& deadline)
{
    return Clock::now() > deadline.at;
}

UBool U_CALLCONV onMatchSteps(const void* context, int32_t)
{
    return !passed(*static_cast<const Deadline*>(context));
}

UBool U_CALLCONV onFindProgress(const void* context, int64_t)
{
    return !passed(*static_cast<const Deadline*>(context));
}

// Points the matcher at the text and arms the deadline; false when ICU refuses.
bool prepare(URegularExpression* regex, const QString& text, const Deadline& deadline)
{
    UErrorCode status = U_ZERO_ERROR;
    uregex_setStackLimit(regex, stackLimitBytes, &status);
    // ICU counts its steps, and so calls the match callback, only while a time limit is set; this
    // one is never reached, the deadline decides.
    uregex_setTimeLimit(regex, std::numeric_limits<int32_t>::max(), &status);
    uregex_setMatchCallback(regex, onMatchSteps, &deadline, &status);
    uregex_setFindProgressCallback(regex, onFindProgress, &deadline, &status);
    uregex_setText(regex, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    return U_SUCCESS(status);
}

Deadline deadlineIn(double seconds)
{
    return Deadline{Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))};
}

} // namespace

void Regex::Closer::operator()(URegularExpression* regex) const
{
    uregex_close(regex);
}

std::optional<Regex> Regex::compile(const QString& pattern, uint32_t flags)
{
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* regex =
        uregex_open(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()), flags, nullptr, &status);
    if (U_FAILURE(status)) {
        if (regex)
            uregex_close(regex);
        return std::nullopt;
    }
    return Regex(regex);
}

Regex Regex::clone() const
{
    UErrorCode status = U_ZERO_ERROR;
    return Regex(uregex_clone(m_regex.get(), &status));
}

int Regex::groupCount() const
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = uregex_groupCount(m_regex.get(), &status);
    return U_SUCCESS(status) ? count : 0;
}

std::optional<std::vector<RegexMatch>> Regex::findAll(const QString& text, int limit, double seconds)
{
    if (!m_regex || text.size() > textToolLimit)
        return std::nullopt;
    URegularExpression* regex = m_regex.get();
    const Deadline deadline = deadlineIn(seconds);
    if (!prepare(regex, text, deadline))
        return std::nullopt;
    const int groups = groupCount();
    std::vector<RegexMatch> found;
    UErrorCode status = U_ZERO_ERROR;
    while (uregex_findNext(regex, &status)) {
        if (passed(deadline))
            return std::nullopt;
        // The match that finds the list full is not kept.
        if (limit > 0 && int(found.size()) == limit)
            break;
        RegexMatch match;
        match.start = uregex_start(regex, 0, &status);
        match.end = uregex_end(regex, 0, &status);
        match.groupStarts.reserve(size_t(groups));
        match.groupEnds.reserve(size_t(groups));
        for (int g = 1; g <= groups; ++g) {
            match.groupStarts.push_back(uregex_start(regex, g, &status));
            match.groupEnds.push_back(uregex_end(regex, g, &status));
        }
        if (U_FAILURE(status))
            return std::nullopt;
        found.push_back(std::move(match));
    }
    // Stopped by the deadline (U_REGEX_STOPPED_BY_CALLER), a full stack or any other fault.
    if (U_FAILURE(status))
        return std::nullopt;
    return found;
}

std::optional<bool> Regex::matchesWhole(const QString& text, double seconds)
{
    if (!m_regex || text.size() > textToolLimit)
        return std::nullopt;
    const Deadline deadline = deadlineIn(seconds);
    if (!prepare(m_regex.get(), text, deadline))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool whole = uregex_matches(m_regex.get(), 0, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return whole;
}

} // namespace Formatters::detail
} // namespace merrowby
