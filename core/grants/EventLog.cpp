/*
 * Turns events into JSON records, appends each as a line to the file of its local day, and reads a
 * day back. The id, the timestamp and the file name of a record come from one moment, so they
 * agree with each other. Lines go out through a single process-wide file object shared by all
 * logs, whose mutex guards its path and descriptor. The record is returned whether or not its line
 * could be written.
 */
#include "core/grants/EventLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace merrowby {

namespace {

JSONValue orNull(const std::optional<QString>& text)
{
    return text ? JSONValue(*text) : JSONValue();
}

// Whole seconds, rounded down also before 1970.
qint64 floorSeconds(qint64 msecs)
{
    // Integer division rounds towards zero, so -1 would give 0. Here -1 gives -(1000 / 1000) = -1,
    // -1000 gives -(1999 / 1000) = -1 and -1001 gives -2.
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

// The day file stays open between appends: creating the folder, opening and closing cost more
// than the write itself, on every event. One descriptor per process, for the file written last;
// a file removed meanwhile is opened afresh.
class OpenDayFile {
public:
    void append(const QString& directory, const QByteArray& path, const QByteArray& line)
    {
        // Held across the check, the opening and the write; otherwise another thread could close
        // the descriptor between them.
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The path changes when the day does, or when a log with another folder writes.
        if (m_fd >= 0 && (path != m_path || removed()))
            closeFile();
        if (m_fd < 0) {
            QDir().mkpath(directory);
            // O_APPEND puts each write at the current end, even when another process has added
            // lines. A failed open leaves -1, so this line is dropped and the next append tries
            // again.
            m_fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            m_path = path;
        }
        if (m_fd >= 0) {
            // One write call, so that concurrent appenders never interleave inside a line.
            [[maybe_unused]] const ssize_t written = ::write(m_fd, line.constData(), size_t(line.size()));
        }
    }

    ~OpenDayFile() { closeFile(); }

private:
    bool removed() const
    {
        // The link count of an open file falls to 0 once its last name is deleted; without this
        // test, lines would go on into a file that can't be reached.
        struct stat status;
        return ::fstat(m_fd, &status) != 0 || status.st_nlink == 0;
    }

    void closeFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // With -1 a second call does nothing, and append knows that it has to open a file.
        m_fd = -1;
        m_path.clear();
    }

    std::mutex m_mutex;
    QByteArray m_path;
    int m_fd = -1;
};

OpenDayFile& openDayFile()
{
    static OpenDayFile file;
    return file;
}

} // namespace

JSONValue EventLog::append(const QString& type, const std::optional<QString>& app, const std::optional<QString>& name,
                           const JSONValue& data, const std::optional<QString>& via, const QDateTime& now) const
{
    const qint64 msecs = now.toMSecsSinceEpoch();
    const quint32 random = QRandomGenerator::global()->bounded(idRandomRange);
    // Both numbers are in base 36 without padding: 1000 ms and a random 35 give "evt_" + "rs" +
    // "z".
    const QString id = QStringLiteral("evt_") + QString::number(msecs, 36) + QString::number(random, 36);

    const JSONValue record{
        {QStringLiteral("id"), id},
        {QStringLiteral("type"), type},
        {QStringLiteral("app"), orNull(app)},
        {QStringLiteral("name"), orNull(name)},
        {QStringLiteral("data"), data},
        {QStringLiteral("from"), QStringLiteral("mac:this")},
        {QStringLiteral("via"), orNull(via)},
        {QStringLiteral("to"), JSONValue()},
        {QStringLiteral("reply_to"), JSONValue()},
        {QStringLiteral("ts"), double(floorSeconds(msecs))},
        {QStringLiteral("ttl"), JSONValue()},
    };
    // The line break ends the record, and read splits on it, so the encoded record itself must not
    // contain one.
    const QByteArray line = record.encoded(false) + '\n';

    openDayFile().append(directory, QFile::encodeName(dayFile(now)), line);
    return record;
}

JSONValue EventLog::append(const QString& type, const std::optional<QString>& app, const std::optional<QString>& name,
                           const JSONValue& data, const std::optional<QString>& via) const
{
    return append(type, app, name, data, via, QDateTime::currentDateTimeUtc());
}

std::vector<JSONValue> EventLog::read(const QDateTime& day) const
{
    std::vector<JSONValue> records;
    QFile file(dayFile(day));
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so without this check part of a file would pass
    // for the whole day.
    if (file.error() != QFileDevice::NoError)
        return records;

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return records;

    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts))
        if (std::optional<JSONValue> value = JSONValue::parse(line.toString()))
            records.push_back(std::move(*value));
    return records;
}

QString EventLog::dayFile(const QDateTime& moment) const
{
    // In a zone two hours ahead of UTC, 23:30 UTC falls into the next day's file. append and read
    // both come through here, so any moment of a local day finds that day's records.
    const QString day = moment.toLocalTime().date().toString(u"yyyy-MM-dd");
    return QDir(directory).filePath(day + QStringLiteral(".jsonl"));
}
} // namespace merrowby
