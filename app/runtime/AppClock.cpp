/*
 * Runs an app's timer ends and keeps its live status current. A timer pass runs the ends missed
 * since the last check, then waits for the next one, and that wait leads into another pass. Beside
 * it, a loop wakes after each whole second and asks for a redraw when the status or notch content
 * differs. Starting sets off both, scheduling renews only the timer wait, and stopping cancels
 * both through their tokens. The app is reached only through the host.
 */
#include "app/runtime/AppClock.h"

#include "core/async/BootClock.h"

#include <QDateTime>
#include <QPointer>

#include <cmath>

namespace merrowby {

namespace {

// How long after each whole second the live clock looks.
constexpr double clockOffset = 0.01;

// Holds the app by plain reference, so the app must outlive the clock that owns this host.
class RunningAppClockHost : public ClockHost {
public:
    explicit RunningAppClockHost(RunningApp& app) : m_app(app) {}
    const JSONValue& document() const override { return m_app.document(); }
    bool validated() const override { return m_app.validation().ok; }
    Scope scope() const override { return m_app.environment().scope(); }
    bool timersArmed() const override { return m_app.isStarted() && m_app.actions().canRun(); }
    SourceMemory& memory() override { return m_app.sources().memory(); }
    void saveMemory() override { m_app.sources().saveMemory(); }
    void saveMemoryNow() override { m_app.sources().saveMemoryNow(); }
    void runTimerAction(const QString& action) override { m_app.actions().runTimerAction(action); }
    void tickStatus() override { m_app.look().advanceStatusTick(); }
    bool liveStatus() const override { return m_app.look().liveStatus(); }

private:
    RunningApp& m_app;
};

} // namespace

AppClock::AppClock(std::unique_ptr<ClockHost> host) : m_host(std::move(host))
{
    now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
}

AppClock::~AppClock()
{
    stopTimers();
}

void AppClock::start()
{
    scheduleTimers();
    startClock();
}

void AppClock::stop()
{
    stopTimers();
}

void AppClock::schedule()
{
    scheduleTimers();
}

void AppClock::scheduleTimers()
{
    // The old wait is cancelled before a new one is made, so a renewed schedule doesn't leave two
    // waits for the same end.
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    m_waitingFor.reset();
    if (!m_host->timersArmed())
        return;
    const double at = now();
    const std::vector<Timers::End> ends = Timers::ends(m_host->document(), m_host->scope());
    SourceMemory& memory = m_host->memory();
    // Compares against the previous check, so it must come before that time is overwritten. An app
    // with no ends and no earlier check gets no time and saves nothing.
    const auto missed = Timers::missed(ends, memory.timersCheckedAt, at, m_endsRun);
    if (!ends.empty() || memory.timersCheckedAt)
        memory.timersCheckedAt = at;
    if (!missed.empty()) {
        // The check is on disk before the ends' actions run, so a kill after them can't make
        // the next launch find the same ends missed and run them again.
        m_host->saveMemoryNow();
        for (const Timers::End& end : missed) {
            // Marked before its action runs, so a pass set off by that action already counts this
            // end as run.
            m_endsRun.insert(end.key());
            m_host->runTimerAction(end.action);
        }
    } else if (memory.timersCheckedAt) {
        m_host->saveMemory();
    }
    const std::optional<Timers::End> next = Timers::next(ends, at, m_endsRun);
    if (!next)
        return;
    CancelToken token;
    m_timer = token;
    m_waitingFor = next;
    waitForEnd(Timers::wait(next->at, at), token);
}

QCoro::Task<void> AppClock::waitForEnd(double seconds, CancelToken token)
{
    QPointer<AppClock> self(this);
    try {
        co_await BootClock::sleep(seconds, token);
    } catch (const TaskCancelled&) {
        co_return;
    }
    // The token is asked again because a cancel can arrive after the sleep has finished but before
    // this resumes.
    if (!self || token.isCancelled())
        co_return;
    m_timer.reset();
    scheduleTimers();
}

void AppClock::stopTimers()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    m_waitingFor.reset();
    if (m_clock)
        m_clock->cancel();
    m_clock.reset();
}

void AppClock::startClock()
{
    // An existing token means the loop already runs; a second start adds no other.
    if (!m_host->liveStatus() || m_clock)
        return;
    CancelToken token;
    m_clock = token;
    tick(token);
}

QCoro::Task<void> AppClock::tick(CancelToken token)
{
    QPointer<AppClock> self(this);
    for (;;) {
        if (token.isCancelled())
            co_return;
        const double t = now();
        try {
            // At 12.30 the wait is 12 + 1 - 12.30 + 0.01 = 0.71 seconds, waking at 13.01. The
            // offset keeps the look just past the second, and working from the current time each
            // round stops delays from adding up.
            co_await BootClock::sleep(std::floor(t) + 1 - t + clockOffset, token);
        } catch (const TaskCancelled&) {
            co_return;
        }
        if (!self || token.isCancelled())
            co_return;
        std::optional<MenubarStatus> status;
        std::optional<NotchCompact> notch;
        // For an app that isn't valid both stay empty, so content shown before counts as a change
        // once.
        if (m_host->validated()) {
            const Scope scope = m_host->scope();
            status = MenubarStatus::of(m_host->document(), scope);
            notch = NotchCompact::of(m_host->document(), scope);
        }
        if (status != m_lastStatus || notch != m_lastNotch) {
            m_lastStatus = std::move(status);
            m_lastNotch = std::move(notch);
            m_host->tickStatus();
        }
    }
}

std::unique_ptr<AppTimers> makeAppClock(RunningApp& app)
{
    return std::make_unique<AppClock>(std::make_unique<RunningAppClockHost>(app));
}

} // namespace merrowby
