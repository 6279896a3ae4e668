#pragma once

// The store's app folders change outside the program too (an app folder copied in, deleted or
// renamed by hand). The watch tells its owner once a burst of such changes has settled; it knows
// nothing of apps, only of entries coming and going in the folders it was given.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace merrowby {

namespace BootClock {
class Timer;
}

class AppsFolderWatch : public QObject {
public:
    explicit AppsFolderWatch(QObject* parent = nullptr);
    ~AppsFolderWatch() override;
    // Stops the earlier watch, creates each folder when missing, watches each for writes,
    // renames and deletions, and calls onChange on this thread 0.5 s after the first change of a
    // burst (one call per burst).
    void start(const QStringList& folders, std::function<void()> onChange);
    // Closes every folder's watch and drops a burst still waiting: no call comes after it.
    void stop();

    struct Source;

private:
    void notice();
    void settle(quint64 generation);

    std::vector<std::unique_ptr<Source>> m_sources; // one per folder watched
    std::function<void()> m_onChange;
    std::unique_ptr<BootClock::Timer> m_timer; // the burst waiting
    bool m_pending = false;
    quint64 m_generation = 0; // counts stops, so a call queued before one is dropped
};

} // namespace merrowby
