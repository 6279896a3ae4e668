/*
 * Decides what a press on a popover's button means from the popover's flags and two ages in
 * seconds. The ages are cleaned first, then the rules are tried in a fixed order, so an earlier
 * rule hides the later ones. Nothing is stored between calls.
 */
#include "core/shell/MenuBarClick.h"

#include <cmath>

namespace merrowby {

namespace MenuBarClick {

namespace {

std::optional<double> known(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return std::nullopt;
    return seconds;
}

} // namespace

std::optional<double> Timing::secondsSince(const std::optional<Clock::time_point>& then, Clock::time_point now)
{
    if (!then)
        return std::nullopt;
    return std::chrono::duration<double>(now - *then).count();
}

Action action(bool isShown, bool windowVisible, bool isKey, bool isClosing, std::optional<double> secondsSinceOpened,
              std::optional<double> secondsSinceCloseBegan)
{
    const std::optional<double> opened = known(secondsSinceOpened);
    const std::optional<double> closeBegan = known(secondsSinceCloseBegan);
    // Tested before everything else: if the press that dismissed the popover also reaches the
    // button, it must not open it again. A close begun 0.1 s ago gives Ignore, one begun 0.2 s ago
    // doesn't.
    const bool recentClose = closeBegan && *closeBegan < samePressSeconds;
    if (!isShown || !windowVisible || recentClose) {
        if (recentClose)
            return Action::Ignore;
        // Marked as shown but with no visible window: Reopen, not Open.
        return isShown ? Action::Reopen : Action::Open;
    }
    if (isClosing)
        return Action::OpenAfterClose;
    if (opened && *opened < settleSeconds)
        return Action::Ignore;
    return isKey ? Action::Close : Action::Focus;
}

Action action(bool isShown, bool windowVisible, bool isKey, bool isClosing, const Timing& timing, Clock::time_point now)
{
    // Both ages are measured against the same now.
    return action(isShown, windowVisible, isKey, isClosing, Timing::secondsSince(timing.opened, now),
                  Timing::secondsSince(timing.closeBegan, now));
}

bool mayClose(std::optional<double> secondsSinceOpened, bool pressedElsewhere)
{
    const std::optional<double> opened = known(secondsSinceOpened);
    return !opened || pressedElsewhere || *opened >= settleSeconds;
}

} // namespace MenuBarClick
} // namespace merrowby
