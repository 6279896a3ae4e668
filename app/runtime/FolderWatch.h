#pragma once

// The watch of one folder source's folder: inotify on the folder for entries added, removed or
// renamed within it, and the folder itself moved or deleted. A burst of changes gives one call
// half a second after its first change; the folder moving or going gives one call at once and
// leaves the watch dead (its owner makes a new one, which opens whatever is at the path then).
// A file edited in place, here or deeper down, raises nothing.
//
// Main thread only. The descriptor is the watch's own and closes when the watch dies or goes.

#include "core/async/BootClock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace merrowby {

class FolderWatch : public QObject {
public:
    // Seconds from the first change of a burst to the call.
    static constexpr double burstDelay = 0.5;

    // Never fails: a folder that can't be opened gives a dead watch.
    FolderWatch(QString folder, std::function<void()> onChange);
    ~FolderWatch() override;

    const QString& folder() const { return m_folder; }
    bool isLive() const { return m_fd >= 0; }
    bool isPending() const { return m_pending; }
    // Closes the descriptor; no call follows, not even of a burst waiting.
    void cancel();

private:
    void readEvents();
    void settle();

    QString m_folder;
    std::function<void()> m_onChange;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<BootClock::Timer> m_timer;
    bool m_pending = false;
};

} // namespace merrowby
