#include "core/store/LaterWrites_p.h"
#include "core/store/StorePaths_p.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QRunnable>
#include <QThreadPool>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace merrowby {

namespace {

struct Entry {
    QString root;
    QByteArray bytes;
    LaterWrites::Way way = LaterWrites::Way::Synced;
    uint64_t number = 0; // which hand-over these bytes came from
    // What runs once these bytes are in the file: their hand-over's and those of the older
    // bytes they replaced before their turn came.
    std::vector<std::function<void()>> written;
};

class Writer {
public:
    static Writer& shared()
    {
        static Writer writer;
        return writer;
    }

    void write(const QString& root, const QString& file, QByteArray bytes, LaterWrites::Way way,
               std::function<void()> written)
    {
        std::unique_lock lock(m_mutex);
        const uint64_t number = ++m_handed;
        auto found = m_pending.find(file);
        if (found == m_pending.end()) {
            Entry entry{root, std::move(bytes), way, number, {}};
            if (written)
                entry.written.push_back(std::move(written));
            m_pending.insert(file, std::move(entry));
            m_order.push_back(file);
        } else {
            // Not yet started, it is replaced where it waits; already being written, the newer
            // bytes wait for their own turn after it.
            found->root = root;
            found->bytes = std::move(bytes);
            found->way = way;
            found->number = number;
            if (m_writing == file)
                m_order.push_back(file);
            if (written)
                found->written.push_back(std::move(written));
        }
        if (!m_draining) {
            m_draining = true;
            lock.unlock();
            startDrain();
        }
    }

    // Until no write of `file` waits: the newest bytes handed over are in it.
    void waitFor(const QString& file)
    {
        std::unique_lock lock(m_mutex);
        m_written.wait(lock, [&] { return !m_pending.contains(file); });
    }

    std::optional<QByteArray> pending(const QString& file)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_pending.constFind(file);
        return found == m_pending.constEnd() ? std::nullopt : std::optional<QByteArray>(found->bytes);
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_draining; });
    }

private:
    Writer()
    {
        m_pool.setMaxThreadCount(1);
        // The program's last turn: nothing handed over is left unwritten when it ends.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { Writer::shared().flush(); });
    }
    ~Writer() { flush(); }

    void startDrain()
    {
        m_pool.start([this] { drain(); });
    }

    void drain()
    {
        std::unique_lock lock(m_mutex);
        while (!m_order.empty()) {
            const QString file = m_order.front();
            m_order.pop_front();
            const auto found = m_pending.find(file);
            if (found == m_pending.end())
                continue;
            const Entry entry = *found;
            // What runs after this write is this write's own; newer bytes bring their own.
            found->written.clear();
            m_writing = file;
            lock.unlock();
            // The app's folder went (removed, or moved after its writes were flushed): nothing
            // of it is made again.
            bool landed = false;
            if (QFileInfo(QFileInfo(file).path()).isDir()) {
                if (entry.way == LaterWrites::Way::Swapped)
                    landed = StorePaths::writeSwapping(entry.root, file, entry.bytes).ok();
                else
                    landed = StorePaths::writeAtomically(entry.root, file, entry.bytes).ok();
            }
            if (landed)
                for (const std::function<void()>& then : entry.written)
                    then();
            lock.lock();
            m_writing.clear();
            // Newer bytes handed over meanwhile stay for their own turn.
            if (const auto now = m_pending.find(file); now != m_pending.end() && now->number == entry.number)
                m_pending.erase(now);
            m_written.notify_all();
        }
        m_draining = false;
        m_idle.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::condition_variable m_written; // after each file written
    QHash<QString, Entry> m_pending;   // by file: the newest bytes not yet on disk
    std::deque<QString> m_order;       // files in the order their turns come
    QString m_writing;                 // the file being written now, if any
    uint64_t m_handed = 0;
    bool m_draining = false;
    QThreadPool m_pool;
};

} // namespace

void LaterWrites::write(const QString& root, const QString& file, QByteArray bytes, Way way,
                        std::function<void()> written)
{
    Writer::shared().write(root, file, std::move(bytes), way, std::move(written));
}

void LaterWrites::writeAndWait(const QString& root, const QString& file, QByteArray bytes)
{
    Writer& writer = Writer::shared();
    writer.write(root, file, std::move(bytes), Way::Synced, {});
    writer.waitFor(file);
}

std::optional<QByteArray> LaterWrites::pending(const QString& file)
{
    return Writer::shared().pending(file);
}

void LaterWrites::flush()
{
    Writer::shared().flush();
}

} // namespace merrowby
