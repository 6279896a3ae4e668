#pragma once

// A running app's timers and live status clock.

#include <memory>

namespace merrowby {

class RunningApp;

// What the app's clock does; owned by the running app like its source loop.
class AppTimers {
public:
    virtual ~AppTimers() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // A state change: arm the timers again.
    virtual void schedule() = 0;
};

class RunningTimers {
public:
    explicit RunningTimers(RunningApp& app) : m_app(app) {}

    // None when the program gave no maker.
    AppTimers* clock() const { return m_clock.get(); }
    // Arms the timers again while the app is started.
    void schedule();

private:
    friend class RunningApp; // makes, starts and ends the clock

    RunningApp& m_app;
    std::unique_ptr<AppTimers> m_clock;
};

} // namespace merrowby
