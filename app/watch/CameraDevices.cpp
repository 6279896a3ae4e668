#include "app/watch/CameraDevices.h"

#include "app/watch/Inotify.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace merrowby {

namespace {

constexpr uint32_t deviceEvents = IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;
constexpr uint32_t folderEvents = IN_CREATE | IN_DELETE;

bool videoName(const QString& name)
{
    return name.startsWith(u"video");
}

} // namespace

struct CameraDevices::Impl {
    int fd = -1;
    int devWatch = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> changed;

    ~Impl()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }

    void watchDevices()
    {
        // A device watched twice keeps its one watch; inotify answers the same descriptor.
        for (const QString& name : QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System))
            inotify_add_watch(fd, QFile::encodeName(QStringLiteral("/dev/") + name).constData(), deviceEvents);
    }

    void read()
    {
        bool any = false;
        Inotify::drain(fd, [&](const inotify_event& event) {
            if (event.wd == devWatch) {
                if (event.len && videoName(QString::fromLocal8Bit(event.name)))
                    any = true;
            } else if (event.mask & deviceEvents) {
                any = true;
            }
        });
        if (!any)
            return;
        watchDevices();
        if (changed)
            changed();
    }
};

CameraDevices* CameraDevices::shared()
{
    static CameraDevices* const devices = []() -> CameraDevices* {
        auto impl = std::make_unique<Impl>();
        impl->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (impl->fd < 0)
            return nullptr;
        return new CameraDevices(std::move(impl));
    }();
    return devices;
}

CameraDevices::CameraDevices(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

CameraDevices::~CameraDevices() = default;

void CameraDevices::watch(std::function<void()> changed)
{
    Impl* impl = m_impl.get();
    if (impl->notifier)
        return;
    impl->changed = std::move(changed);
    impl->devWatch = inotify_add_watch(impl->fd, "/dev", folderEvents);
    impl->watchDevices();
    impl->notifier = std::make_unique<QSocketNotifier>(impl->fd, QSocketNotifier::Read);
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [impl] { impl->read(); });
}

bool CameraDevices::inUse(const QString& proc)
{
    const QDir processes(proc);
    for (const QString& pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        // Only this user's processes can be looked into; the others are passed over.
        const QDir fds(processes.filePath(pid) + QStringLiteral("/fd"));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
            if (target.startsWith(u"/dev/video"))
                return true;
        }
    }
    return false;
}

} // namespace merrowby
