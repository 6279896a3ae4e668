#include "app/runtime/FolderWatch.h"

#include "app/runtime/Logging.h"
#include "app/watch/Inotify.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <sys/inotify.h>
#include <unistd.h>

namespace merrowby {

namespace {

// The folder's own entries coming, going or renamed; edits of files raise nothing.
constexpr uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The folder itself renamed, moved or deleted (IN_IGNORED: the kernel dropped the watch, as it
// does when the folder's file system goes).
constexpr uint32_t selfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

} // namespace

FolderWatch::FolderWatch(QString folder, std::function<void()> onChange)
    : m_folder(std::move(folder)),
      m_onChange(std::move(onChange))
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    if (inotify_add_watch(fd, QFile::encodeName(m_folder).constData(), entryEvents | selfEvents | IN_ONLYDIR) < 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

FolderWatch::~FolderWatch()
{
    cancel();
}

void FolderWatch::cancel()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_timer.reset();
    m_pending = false;
}

void FolderWatch::readEvents()
{
    bool changed = false, gone = false;
    Inotify::drain(m_fd, [&](const inotify_event& event) {
        if (event.mask & selfEvents)
            gone = true;
        // A queue that overflowed lost changes: that is a change too.
        if (event.mask & (entryEvents | IN_Q_OVERFLOW))
            changed = true;
    });
    QPointer<FolderWatch> self(this);
    if (gone) {
        qCInfo(lcRuntime) << "The watched folder" << m_folder << "was moved or deleted";
        cancel();
        // A copy: the owner may drop the watch from inside its call.
        const std::function<void()> call = m_onChange;
        if (call)
            call();
        return;
    }
    if (!changed || m_pending)
        return;
    m_pending = true;
    // The timer can't be dropped inside its own callback: the call is queued behind it.
    m_timer = std::make_unique<BootClock::Timer>(burstDelay, [self] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->settle();
            },
            Qt::QueuedConnection);
    });
}

void FolderWatch::settle()
{
    m_timer.reset();
    m_pending = false;
    if (!isLive())
        return;
    const std::function<void()> call = m_onChange;
    if (call)
        call();
}

} // namespace merrowby
