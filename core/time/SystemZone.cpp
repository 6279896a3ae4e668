#include "core/time/SystemZone_p.h"
#include "core/time/TimeZones.h"

#include <QFile>
#include <sys/inotify.h>
#include <unistd.h>

#include <utility>

namespace merrowby {

namespace {

// Entries made, removed, renamed, written or given other attributes, and the folder itself going.
constexpr uint32_t changeEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
                                  | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

SystemZone::SystemZone(QString folder, QStringList names, std::function<QTimeZone()> read)
    : m_folder(std::move(folder)),
      m_names(std::move(names)),
      m_read(std::move(read))
{}

SystemZone::~SystemZone()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void SystemZone::watch()
{
    if (m_fd >= 0)
        return;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    if (inotify_add_watch(m_fd, QFile::encodeName(m_folder).constData(), changeEvents | IN_ONLYDIR) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool SystemZone::changed()
{
    bool touched = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            return touched;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // Notices lost, or the folder gone: watch afresh and trust nothing kept.
                ::close(m_fd);
                m_fd = -1;
                return true;
            }
            // The name is padded with zero bytes up to its record's length.
            if (event->len == 0 || m_names.contains(QFile::decodeName(QByteArray(event->name))))
                touched = true;
        }
    }
}

QTimeZone SystemZone::zone(const QByteArray& key)
{
    const std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        m_kept = false;
        watch();
    } else if (changed()) {
        m_kept = false;
        watch();
    }
    if (m_kept && key == m_key)
        return m_zone;
    // Watched before the read, so that a change made while reading is noticed next time.
    m_zone = m_read();
    m_key = key;
    m_kept = m_fd >= 0;
    return m_zone;
}

namespace TimeZones {

QTimeZone system()
{
    static SystemZone kept(QStringLiteral("/etc"),
                           {QStringLiteral("localtime"), QStringLiteral("TZ"), QStringLiteral("timezone")},
                           [] { return QTimeZone::systemTimeZone(); });
    return kept.zone(qgetenv("TZ"));
}

QDateTime systemNow(const QTimeZone& zone)
{
    if (!zone.isValid())
        return QDateTime::currentDateTime();
    return QDateTime::currentDateTimeUtc().toTimeZone(zone);
}

} // namespace TimeZones
} // namespace merrowby
