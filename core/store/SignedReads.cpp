#include "core/store/SignedReads_p.h"
#include "core/store/StorePaths_p.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringBuilder>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <mutex>

namespace merrowby {

namespace {

// What a file is on disk, as far as a kept answer depends on it.
struct Stamp {
    bool known = false; // false when the status couldn't be had for a reason other than absence
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    timespec modified{};
    timespec changed{};

    friend bool operator==(const Stamp& a, const Stamp& b)
    {
        return a.known == b.known && a.exists == b.exists && a.device == b.device && a.inode == b.inode
               && a.size == b.size && a.mode == b.mode && a.modified.tv_sec == b.modified.tv_sec
               && a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec
               && a.changed.tv_nsec == b.changed.tv_nsec;
    }
};

Stamp stampOf(const QString& path)
{
    Stamp stamp;
    struct stat st {};
    if (::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        stamp.known = errno == ENOENT || errno == ENOTDIR;
        return stamp;
    }
    stamp.known = true;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mode = st.st_mode;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

struct Entry {
    QString folder;
    QString scope;
    QByteArray key;
    Stamp file;
    Stamp side;
    Integrity::Lookup answer;
};

// Every change in a watched folder: entries made, removed, renamed, written, closed after a
// write or given other attributes, and the folder itself going.
constexpr uint32_t changeEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM
                                  | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Past these, everything kept is dropped and kept anew: stores of tests come and go.
constexpr qsizetype mostEntries = 4096;
constexpr qsizetype mostFolders = 1024;

class Kept {
public:
    static Kept& shared()
    {
        static Kept kept;
        return kept;
    }

    // The kept answer, when it still holds for these stamps.
    std::optional<Integrity::Lookup> find(const QString& file, const QString& scope, const QByteArray& key,
                                          const Stamp& stamp, const Stamp& side)
    {
        const std::lock_guard lock(m_mutex);
        drain();
        const auto found = m_entries.constFind(file);
        if (found == m_entries.constEnd() || found->scope != scope || found->key != key || !(found->file == stamp)
            || !(found->side == side))
            return std::nullopt;
        return found->answer;
    }

    // Watches the file's folder before its read, so that a change made while it is read is
    // noticed; the count of the changes noticed so far, or none when the folder can't be watched
    // (what no watch covers isn't kept on the status check alone).
    std::optional<quint64> watch(const QString& folder)
    {
        const std::lock_guard lock(m_mutex);
        if (m_folders.size() >= mostFolders)
            reset();
        if (!m_watched.contains(folder)) {
            if (m_fd < 0)
                m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_fd < 0)
                return std::nullopt;
            const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), changeEvents | IN_ONLYDIR);
            if (wd < 0)
                return std::nullopt;
            m_folders.insert(wd, folder);
            m_watched.insert(folder, wd);
        }
        drain();
        return m_changes;
    }

    // Keeps the answer unless a change was noticed since `changes` was counted: the answer may
    // then be of an older file. Any change counts, whichever reader's look took its notice.
    void keep(const QString& file, Entry entry, quint64 changes)
    {
        const std::lock_guard lock(m_mutex);
        drain();
        if (m_changes != changes || !m_watched.contains(entry.folder))
            return;
        if (m_entries.size() >= mostEntries)
            m_entries.clear();
        m_entries.insert(file, std::move(entry));
    }

private:
    Kept() = default;
    ~Kept()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void reset()
    {
        m_entries.clear();
        m_folders.clear();
        m_watched.clear();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void dropFolder(const QString& folder)
    {
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->folder == folder ? m_entries.erase(it) : std::next(it);
    }

    // Reads every notice waiting; each drops the answers it may touch and counts as a change.
    void drain()
    {
        if (m_fd < 0)
            return;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                ++m_changes;
                if (event->mask & IN_Q_OVERFLOW) {
                    // Notices were lost: nothing kept can be trusted.
                    m_entries.clear();
                    continue;
                }
                const QString folder = m_folders.value(event->wd);
                if (folder.isEmpty())
                    continue;
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    dropFolder(folder);
                    // A moved folder's watch follows it away from its path: let it go, so a
                    // folder made again at the path is watched anew.
                    if (event->mask & IN_MOVE_SELF)
                        ::inotify_rm_watch(m_fd, event->wd);
                    if (event->mask & (IN_IGNORED | IN_MOVE_SELF)) {
                        m_folders.remove(event->wd);
                        m_watched.remove(folder);
                    }
                    continue;
                }
                if (event->len == 0) {
                    dropFolder(folder);
                    continue;
                }
                // The name is padded with zero bytes up to its record's length. Every write of
                // the folder's files brings a few notices: the path is made in one piece.
                QString changed =
                    folder % u'/' % QString::fromLocal8Bit(QByteArrayView(static_cast<const char*>(event->name)));
                // A side file's change drops the answer of the file it signs.
                if (changed.endsWith(QLatin1String(".mac")))
                    changed.chop(4);
                m_entries.remove(changed);
            }
        }
    }

    std::mutex m_mutex;
    int m_fd = -1;
    quint64 m_changes = 0;           // notices read so far
    QHash<QString, Entry> m_entries; // by file
    QHash<int, QString> m_folders;   // by watch descriptor
    QHash<QString, int> m_watched;   // by folder
};

} // namespace

Integrity::Lookup SignedReads::lookup(const QString& path, const QString& scope, const Integrity& integrity,
                                      const std::function<Integrity::Lookup()>& check)
{
    // Kept by the path a watch's notice names.
    const QString file = StorePaths::clean(path);
    // Without a key in memory the answer may change as soon as one comes: never kept.
    const std::optional<QByteArray> key = integrity.cachedKey();
    if (!key)
        return check();
    const QString side = Integrity::sideFile(file);
    const Stamp before = stampOf(file);
    const Stamp sideBefore = stampOf(side);
    if (!before.known || !sideBefore.known)
        return check();
    Kept& kept = Kept::shared();
    if (std::optional<Integrity::Lookup> answer = kept.find(file, scope, *key, before, sideBefore))
        return *std::move(answer);
    const QString folder = QFileInfo(file).path();
    const std::optional<quint64> changes = kept.watch(folder);
    Integrity::Lookup answer = check();
    // Kept only when both files stayed as they were while they were read, under the same key.
    if (changes && answer.kind != Integrity::Lookup::Kind::Waiting && stampOf(file) == before
        && stampOf(side) == sideBefore && integrity.cachedKey() == key)
        kept.keep(file, Entry{folder, scope, *key, before, sideBefore, answer}, *changes);
    return answer;
}

} // namespace merrowby
