#pragma once

// What a click on a button that owns a popover does (the program's tray item, an app's own
// status item, a Dock panel button), from the popover's state and two timings. A click while the
// popover closes becomes a reopen after the close; a click just after it opened, or just after
// the same press began to close it, does nothing.
//
// The timings are read from the monotonic clock: a wall-clock age would turn negative after the
// clock steps back and keep every popover "just opened" until the clock caught up.

#include <chrono>
#include <optional>

namespace merrowby {

namespace MenuBarClick {

inline constexpr double settleSeconds = 0.4;     // a popover this young ignores its own button
inline constexpr double samePressSeconds = 0.15; // a close this young was caused by the same press

enum class Action { Open, Reopen, Close, Focus, OpenAfterClose, Ignore };

using Clock = std::chrono::steady_clock;

// When the popover opened and when its close began, on the monotonic clock.
struct Timing {
    std::optional<Clock::time_point> opened;
    std::optional<Clock::time_point> closeBegan;

    static std::optional<double> secondsSince(const std::optional<Clock::time_point>& then, Clock::time_point now);
};

// A negative or non-finite age counts as unknown.
Action action(bool isShown, bool windowVisible, bool isKey, bool isClosing, std::optional<double> secondsSinceOpened,
              std::optional<double> secondsSinceCloseBegan);
Action action(bool isShown, bool windowVisible, bool isKey, bool isClosing, const Timing& timing,
              Clock::time_point now);

// Whether a press may close the popover: the time is unknown, the press was elsewhere, or the
// popover has settled.
bool mayClose(std::optional<double> secondsSinceOpened, bool pressedElsewhere);

} // namespace MenuBarClick
} // namespace merrowby
