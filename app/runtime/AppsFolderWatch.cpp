#include "app/runtime/AppsFolderWatch.h"

#include "app/watch/Inotify.h"
#include "core/async/BootClock.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>
#include <sys/inotify.h>
#include <unistd.h>

namespace merrowby {

namespace {

// Seconds from the first change of a burst to the owner's call.
constexpr double burstDelay = 0.5;

// Entries added, removed or renamed within the folder, and the folder itself renamed or deleted.
// A file edited in place, here or deeper down, is not a change of the folder.
constexpr uint32_t changeEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

// One folder's watch: an inotify descriptor of its own, closed when the source goes.
struct AppsFolderWatch::Source {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Source()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }

    // Drains what the descriptor holds; true when any of it is a change of the folder.
    bool drain() const
    {
        bool changed = false;
        Inotify::drain(fd, [&](const inotify_event& event) {
            // A queue that overflowed lost changes: that is a change too.
            if (event.mask & (changeEvents | IN_Q_OVERFLOW))
                changed = true;
        });
        return changed;
    }
};

AppsFolderWatch::AppsFolderWatch(QObject* parent) : QObject(parent) {}

AppsFolderWatch::~AppsFolderWatch()
{
    stop();
}

void AppsFolderWatch::start(const QStringList& folders, std::function<void()> onChange)
{
    stop();
    m_onChange = std::move(onChange);
    for (const QString& folder : folders) {
        // A folder that can't be made or watched is left unwatched; the others still are.
        QDir().mkpath(folder);
        auto source = std::make_unique<Source>();
        source->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (source->fd < 0)
            continue;
        if (inotify_add_watch(source->fd, QFile::encodeName(folder).constData(), changeEvents | IN_ONLYDIR) < 0)
            continue;
        source->notifier = std::make_unique<QSocketNotifier>(source->fd, QSocketNotifier::Read);
        Source* raw = source.get();
        // The notifier goes with its source, so it never outlives what it reads.
        QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw] {
            if (raw->drain())
                notice();
        });
        m_sources.push_back(std::move(source));
    }
}

void AppsFolderWatch::stop()
{
    m_sources.clear();
    m_timer.reset();
    m_pending = false;
    m_onChange = nullptr;
    ++m_generation;
}

void AppsFolderWatch::notice()
{
    // A change while a burst waits joins it.
    if (m_pending)
        return;
    m_pending = true;
    const quint64 generation = m_generation;
    // Counted on the boot clock, so a suspend in the middle of a burst doesn't hold the call
    // back. The timer can't be dropped inside its own callback: the call is queued behind it.
    m_timer = std::make_unique<BootClock::Timer>(burstDelay, [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { settle(generation); }, Qt::QueuedConnection);
    });
}

void AppsFolderWatch::settle(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_timer.reset();
    // Cleared before the call: a change made while the owner runs starts the next burst.
    m_pending = false;
    // A copy: the owner may start, stop or drop the watch from inside its call.
    const std::function<void()> call = m_onChange;
    if (call)
        call();
}

} // namespace merrowby
