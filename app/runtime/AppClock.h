#pragma once

// The time-driven upkeep of one running app: its timer ends fire the actions the document
// attaches to them (also ends that passed while the machine slept or the app was stopped,
// within each end's catch-up window), and a status that shows a countdown is evaluated again
// just after every whole second, ticking the app's status only when its text changed.
//
// Main thread only. The waits run on boot time, so a suspend counts; each coroutine holds the
// clock through a QPointer and its cancel token, so nothing resumes into a stopped or gone one.

#include "app/runtime/RunningApp.h"
#include "core/async/Cancellation.h"
#include "core/shell/Notch.h"
#include "core/sources/Timers.h"
#include "core/surfaces/MenubarStatus.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

// What the clock needs of its running app. The app outlives the clock.
class ClockHost {
public:
    virtual ~ClockHost() = default;
    virtual const JSONValue& document() const = 0;
    virtual bool validated() const = 0;
    virtual Scope scope() const = 0;
    // The library armed the timers and the app can run.
    virtual bool timersArmed() const = 0;
    virtual SourceMemory& memory() = 0;
    // Writes the memory within a second; `saveMemoryNow` before it returns.
    virtual void saveMemory() = 0;
    virtual void saveMemoryNow() = 0;
    virtual void runTimerAction(const QString& action) = 0;
    // The live status changed: views that show it draw again.
    virtual void tickStatus() = 0;
    // Whether the status depends on the clock.
    virtual bool liveStatus() const = 0;
};

class AppClock : public QObject, public AppTimers {
public:
    explicit AppClock(std::unique_ptr<ClockHost> host);
    ~AppClock() override;

    // AppTimers: start arms the timers and the live clock, stop ends both, schedule re-arms.
    void start() override;
    void stop() override;
    void schedule() override;

    // Fires the ends that fell since the last look and waits for the next one.
    void scheduleTimers();
    void stopTimers();
    void startClock();

    const QSet<QString>& endsRun() const { return m_endsRun; }
    // The end the timer wait is for; none when nothing waits.
    const std::optional<Timers::End>& waitingFor() const { return m_waitingFor; }
    bool clockRunning() const { return m_clock.has_value(); }
    // The current time, seconds since 1970; tests move it.
    std::function<double()> now;

private:
    QCoro::Task<void> waitForEnd(double seconds, CancelToken token);
    QCoro::Task<void> tick(CancelToken token);

    std::unique_ptr<ClockHost> m_host;
    QSet<QString> m_endsRun;
    std::optional<CancelToken> m_timer;
    std::optional<Timers::End> m_waitingFor;
    std::optional<CancelToken> m_clock;
    std::optional<MenubarStatus> m_lastStatus;
    std::optional<NotchCompact> m_lastNotch;
};

// The timers and live clock of a running app, over the app itself.
std::unique_ptr<AppTimers> makeAppClock(RunningApp& app);

} // namespace merrowby
