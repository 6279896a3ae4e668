#pragma once

// Passes on the changes of an app's source statuses, holding back one that only begins a run
// until that run has lasted `after`: most runs end sooner, and a surface showing the status would
// be drawn twice for each of them. Every other change is passed at once; when a run ends within
// its wait, the surface finds the status as it was and has nothing to draw. A source's runs that
// overlap share the first one's wait. Main thread only.

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>

namespace merrowby {

class RunningApp;

class SourceRunWait : public QObject {
public:
    static constexpr std::chrono::milliseconds after{250};

    explicit SourceRunWait(std::function<void()> changed, QObject* parent = nullptr);

    // Starts over with `app`'s statuses, its runs under way taken as shown (none: nothing).
    void follow(RunningApp* app);
    // `app`'s statuses changed (its sources' `metaChanged`).
    void statusesChanged();

private:
    QSet<QString> runningSources() const;
    void arm();
    void waited();

    std::function<void()> m_changed;
    QPointer<RunningApp> m_app;
    QSet<QString> m_running;                   // the sources whose status was "running" at the last change
    std::map<QString, QDeadlineTimer> m_waits; // the end of each run's wait, for the runs not passed on yet
    QTimer m_timer;
};

} // namespace merrowby
