#pragma once

// What an X11 desktop tells of the user's activity: the window in front and its application,
// the applications with windows of their own, the seconds since the last input, and whether
// the display sleeps (DPMS). One connection of its own to $DISPLAY, whatever Qt draws with.
// A Wayland session (where X clients see only other X clients) gets none of it: those readings
// stay unknown.

#include "core/sources/ActivityWatch.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class X11Desktop {
public:
    // The process's connection; null in a Wayland session or with no X display.
    static X11Desktop* shared();
    ~X11Desktop();

    // Calls `changed` with "front_app" when the active window changes, "running" when windows
    // come and go, and "display_asleep" when the screen saver turns on or off. Once.
    void watch(std::function<void(const QString& item)> changed);
    // Also calls `changed` whenever windows come and go, for each caller that asks.
    void followRunning(std::function<void()> changed);

    std::optional<ActivityWatch::Front> front();
    std::optional<std::vector<Activity::App>> running();
    std::optional<double> idle();
    std::optional<bool> displayAsleep();

    // Whether this session is a Wayland one (where X11 readings are wrong).
    static bool waylandSession();

    struct Impl;

private:
    explicit X11Desktop(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace merrowby
