#include "app/runtime/AppsFolderWatch.h"

#include "core/sources/NoticeBursts.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

namespace merrowby {

namespace {

// Entries added, removed or renamed within the folder, and the folder itself renamed or deleted.
// A file edited in place, here or deeper down, is not a change of the folder.
constexpr uint32_t folderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t changeEvents = folderEvents & ~IN_ONLYDIR;

} // namespace

// One folder's watch: its own inotify descriptor, closed when the source goes.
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
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (const char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                // A queue that overflowed lost changes: that is a change too.
                if (event->mask & (changeEvents | IN_Q_OVERFLOW))
                    changed = true;
            }
        }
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
    // One key: every folder's notices join the same burst. The timer counts on the boot clock,
    // so a suspend in the middle of a burst doesn't hold the call back.
    m_bursts = std::make_unique<NoticeBursts>([onChange = std::move(onChange)](const QString&) {
        if (onChange)
            onChange();
    });
    for (const QString& folder : folders) {
        // A folder that can't be made or watched is left unwatched; the others still are.
        QDir().mkpath(folder);
        auto source = std::make_unique<Source>();
        source->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (source->fd < 0)
            continue;
        if (inotify_add_watch(source->fd, QFile::encodeName(folder).constData(), folderEvents) < 0)
            continue;
        source->notifier = std::make_unique<QSocketNotifier>(source->fd, QSocketNotifier::Read);
        Source* raw = source.get();
        NoticeBursts* bursts = m_bursts.get();
        // The notifier dies with its source and the bursts with the watch, so neither outlives
        // what this captures.
        QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, this, [raw, bursts] {
            if (raw->drain())
                bursts->notice(QString());
        });
        m_sources.push_back(std::move(source));
    }
}

void AppsFolderWatch::stop()
{
    m_sources.clear();
    m_bursts.reset();
}

} // namespace merrowby
