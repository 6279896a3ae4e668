/*
 * Lists folders and renames or moves single files, giving each file back as the JSON value that
 * FileInput::info() makes. list() and folderValue() open the folder once and look at its entries
 * through that descriptor without following links; the first sorts by name, the second by arrival,
 * and it also compares with the value it gave last time. rename() and move() follow one course:
 * settle the name, let free() find one not taken, check the target with isInside(), then call
 * StorePaths::moveNew(). Failures of these four are thrown as CapabilityFailure. The FilesSave
 * functions decide which names are accepted.
 */
#include "core/store/FileOps.h"

#include "core/platform/FileInput.h"
#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUuid>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace merrowby {

namespace {

QString lastComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// "/a" gives "/". A bare name without a slash gives "/" too, so the path has to be absolute.
QString parentOf(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    const qsizetype slash = cleaned.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : cleaned.left(slash);
}

// A name's last extension (after its last dot, a leading dot aside) and the rest.
std::pair<QString, QString> splitExtension(const QString& name)
{
    // "archive.tar.gz" splits into "archive.tar" and "gz", while ".profile" is all name because
    // its one dot is the first character.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

bool exists(const QString& path)
{
    // lstat looks at a link itself, so a link whose target is gone still counts as taken.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Makes the folder and its missing parents; the reason of the first failure.
Result<> makeFolder(const QString& folder)
{
    // Each piece is added after a "/", so the folder is taken from the root. Folders made before a
    // failure stay.
    QString path;
    for (const QString& piece : QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + piece;
        if (::mkdir(QFile::encodeName(path).constData(), 0755) == 0)
            continue;
        // Saved at once, as the stat call below may overwrite errno.
        const int why = errno;
        struct stat status {};
        if (why == EEXIST && ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        // Something other than a folder stands in the way, so the reason given is "not a
        // directory" rather than "already exists".
        errno = why == EEXIST ? ENOTDIR : why;
        return failed(StorePaths::systemError());
    }
    return {};
}

// Names as people sort them: runs of digits by their value, the rest without regard to case.
int naturalCompare(const QString& a, const QString& b)
{
    // "file2" comes before "file10", since the run "2" is shorter than "10". "a7" and "a007"
    // compare equal, as do names that differ just in case, so callers have to settle ties
    // themselves.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Compare by value: strip leading zeros, then by length, then digit by digit.
            QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        const QString left = QString(a[i]).toCaseFolded(), right = QString(b[j]).toCaseFolded();
        if (const int order = left.localeAwareCompare(right); order != 0)
            return order;
        ++i;
        ++j;
    }
    // At least one name has run out. The one with text left comes later, 1 for a and -1 for b; 0
    // means both ended together.
    return (i < a.size()) - (j < b.size());
}

// The order of naturalCompare for many names at once, each name read once: its characters
// become ranks (the distinct case-folded characters sorted once as people sort them) and its
// digit runs one piece each, so sorting compares numbers instead of collating text.
class NaturalOrder {
public:
    // The pieces hold views into the names, so the strings must stay alive and unchanged for as
    // long as less() is used, and less() must be given the same vector.
    explicit NaturalOrder(const std::vector<QString>& names)
    {
        QHash<char16_t, int> ranks;
        for (const QString& name : names)
            for (const QChar c : name)
                ranks.insert(c.toCaseFolded().unicode(), 0);
        std::vector<QString> distinct;
        distinct.reserve(size_t(ranks.size()));
        for (auto it = ranks.cbegin(); it != ranks.cend(); ++it)
            distinct.emplace_back(QChar(it.key()));
        std::sort(distinct.begin(), distinct.end(),
                  [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
        int rank = 0;
        for (size_t i = 0; i < distinct.size(); ++i) {
            // Characters that the collation holds equal share a rank, so less() treats them alike,
            // as naturalCompare() does. They stand side by side after the sort, so comparing with
            // the neighbour is enough.
            if (i > 0 && distinct[i - 1].localeAwareCompare(distinct[i]) != 0)
                ++rank;
            ranks[distinct[i].front().unicode()] = rank;
        }
        m_keys.reserve(names.size());
        for (const QString& name : names) {
            std::vector<Piece> key;
            for (qsizetype i = 0; i < name.size();) {
                const int at = ranks.value(name[i].toCaseFolded().unicode());
                if (!name[i].isDigit()) {
                    key.push_back({at, {}, false});
                    ++i;
                    continue;
                }
                qsizetype end = i;
                while (end < name.size() && name[end].isDigit())
                    ++end;
                QStringView run = QStringView(name).mid(i, end - i);
                while (run.size() > 1 && run.front() == u'0')
                    run = run.mid(1);
                key.push_back({at, run, true});
                i = end;
            }
            m_keys.push_back(std::move(key));
        }
    }

    // As naturalCompare(names[a], names[b]) < 0.
    bool less(size_t a, size_t b, const std::vector<QString>& names) const
    {
        const std::vector<Piece>& left = m_keys[a];
        const std::vector<Piece>& right = m_keys[b];
        size_t i = 0;
        for (; i < left.size() && i < right.size(); ++i) {
            const Piece& x = left[i];
            const Piece& y = right[i];
            if (x.digits && y.digits) {
                if (x.run.size() != y.run.size())
                    return x.run.size() < y.run.size();
                for (qsizetype k = 0; k < x.run.size(); ++k)
                    if (x.run[k] != y.run[k])
                        return x.run[k] < y.run[k];
                continue;
            }
            if (x.rank != y.rank)
                return x.rank < y.rank;
            // A digit equal to a letter in the collation: the piece-wise reading no longer
            // matches the character-wise one.
            if (x.digits != y.digits)
                return naturalCompare(names[a], names[b]) < 0;
        }
        return i == left.size() && i < right.size();
    }

private:
    struct Piece {
        int rank;        // of the piece's first character
        QStringView run; // a digit run without its leading zeros
        bool digits;
    };
    std::vector<std::vector<Piece>> m_keys;
};

} // namespace

std::optional<QString> FilesSave::safeName(const QString& text)
{
    // "docs/report.pdf" is cut to "report.pdf" rather than refused; plainName() is the stricter
    // one. Names that begin with a dot or hold "~" anywhere are refused.
    const QString name = lastComponent(text).trimmed();
    if (name.isEmpty() || name == u"." || name == u".." || name.startsWith(u'.') || name.contains(u'/')
        || name.contains(u'~'))
        return std::nullopt;
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return std::nullopt;
    return name;
}

std::optional<QString> FilesSave::plainName(const QString& text)
{
    if (text.contains(u'/'))
        return std::nullopt;
    return safeName(text);
}

std::optional<QString> FileOps::realPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

bool FileOps::isInside(const QString& path, const QString& folder)
{
    // The folder is made canonical but the path is just cleaned as text, so callers pass a
    // canonical path, as rename() and move() do. The closing "/" keeps "/home/ab" from counting as
    // inside "/home/a"; the root already ends in one.
    QString base = FileInput::canonical(folder);
    if (!base.endsWith(u'/'))
        base += u'/';
    return QDir::cleanPath(path).startsWith(base);
}

JSONValue FileOps::list(const QString& folder, int max)
{
    const QString resolved = FileInput::canonical(folder);
    const StorePaths::Descriptor dir(
        ::open(QFile::encodeName(resolved).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        throw CapabilityFailure(QStringLiteral("Couldn't list '") + lastComponent(folder) + QStringLiteral("': ")
                                + StorePaths::systemError());
    // The visible names the folder says are regular files (links and folders drop out here);
    // only those listed are looked at, below.
    std::vector<QString> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
    // duplicate: dir.fd is still needed for the look at each file below. When fdopendir fails, the
    // duplicate has to be closed by hand.
    if (const int own = ::fcntl(dir.fd, F_DUPFD_CLOEXEC, 0); own >= 0) {
        if (DIR* listing = ::fdopendir(own)) {
            while (const dirent* entry = ::readdir(listing)) {
                if (entry->d_name[0] == '.')
                    continue;
                struct stat status {};
                if (entry->d_type == DT_REG
                    || (entry->d_type == DT_UNKNOWN
                        && ::fstatat(dir.fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                        && S_ISREG(status.st_mode)))
                    names.push_back(QFile::decodeName(entry->d_name));
            }
            ::closedir(listing);
        } else
            ::close(own);
    }
    const NaturalOrder order(names);
    // Names equal in people's order keep the folder's order.
    const auto before = [&](size_t a, size_t b) {
        // nth_element and sort don't keep equal items in order, so the index decides ties. Without
        // it "a7" and "a007", which compare equal, could come out either way.
        return order.less(a, b, names) || (!order.less(b, a, names) && a < b);
    };
    std::vector<size_t> sorted(names.size());
    std::iota(sorted.begin(), sorted.end(), size_t(0));
    // Only the first `max` are ever given: those are chosen, then sorted, and the rest sorted
    // only when some of the first went away meanwhile.
    const size_t wanted = std::min(sorted.size(), size_t(std::max(max, 0)));
    // Afterwards the names that belong among the first `wanted` stand there unsorted, and none
    // behind them comes earlier. With 5000 names and a max of 50, 50 are fully sorted.
    std::nth_element(sorted.begin(), sorted.begin() + qsizetype(wanted), sorted.end(), before);
    std::sort(sorted.begin(), sorted.begin() + qsizetype(wanted), before);
    JSONArray values;
    for (size_t at = 0; at < sorted.size() && values.size() < wanted; ++at) {
        // Reached when one of the first files vanished or stopped being a regular file. With a max
        // of 3 and one of the first three gone, there are two values at index 3, so the rest is
        // sorted and its first usable name fills the gap. Sorting the rest alone is enough, as
        // nothing in it belongs before the part already used.
        if (at == wanted)
            std::sort(sorted.begin() + qsizetype(wanted), sorted.end(), before);
        const QString& name = names[sorted[at]];
        // One look at each listed entry, without following a link.
        struct stat status {};
        if (::fstatat(dir.fd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            continue;
        const QString path = resolved == u"/" ? u'/' + name : resolved + u'/' + name;
        values.push_back(FileInput::info(path, qint64(status.st_size),
                                         double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9));
    }
    return JSONValue(std::move(values));
}

const QSet<QString>& FileOps::partialExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("crdownload"), QStringLiteral("part"),
                                          QStringLiteral("partial"), QStringLiteral("opdownload")};
    return extensions;
}

// `last` is the value this method gave before, or none at a first look. The next call reads
// "folder" and "seen" back from the result, so the writing at the end and the reading in the
// middle must stay matched.
JSONValue FileOps::folderValue(const QString& folder, const std::optional<JSONValue>& last, int max)
{
    const QString resolved = FileInput::canonical(folder);
    const StorePaths::Descriptor dir(
        ::open(QFile::encodeName(resolved).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        throw CapabilityFailure(QStringLiteral("Couldn't list '") + lastComponent(folder) + QStringLiteral("': ")
                                + StorePaths::systemError());
    // Kept in the order read as well: files equal in time and name order stay in it, so an
    // unchanged folder always gives the same value.
    QStringList read;
    for (const QString& name : StorePaths::names(dir.fd))
        if (!name.startsWith(u'.'))
            read.append(name);
    const QSet<QString> names(read.cbegin(), read.cend());
    struct Entry {
        QString name;
        qint64 size;
        double modified;
        double time;   // added to the folder
        double number; // the file's inode; 0 when unknown
    };
    std::vector<Entry> entries;
    for (const QString& name : std::as_const(read)) {
        struct stat status {};
        if (::fstatat(dir.fd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            continue;
        const QString extension = splitExtension(name).second.toLower();
        if (partialExtensions().contains(extension))
            continue;
        // A download in progress can show as two files: while "film.mp4.part" is there, "film.mp4"
        // is left out too, and it appears once the partial file is gone.
        if (std::any_of(partialExtensions().begin(), partialExtensions().end(),
                        [&](const QString& partial) { return names.contains(name + u'.' + partial); }))
            continue;
        // Linux keeps no date of arrival; the status change is the nearest: a file copied,
        // downloaded or moved in gets a new one, while writing to it later leaves the
        // modification date to move on its own.
        const double changed = double(status.st_ctim.tv_sec) + double(status.st_ctim.tv_nsec) / 1e9;
        const double modified = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
        entries.push_back(
            {name, qint64(status.st_size), modified, changed > 0 ? changed : modified, double(status.st_ino)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time)
            return a.time > b.time;
        return naturalCompare(a.name, b.name) < 0;
    });

    QSet<double> previous;
    bool same = false;
    if (last) {
        const JSONValue* was = last->member(QStringLiteral("folder"));
        // Without an earlier value for the same folder nothing is reported as added; otherwise a
        // first look would call each listed file new.
        same = was && was->stringValue() == resolved;
        const JSONValue* seen = last->member(QStringLiteral("seen"));
        if (const JSONArray* numbers = seen ? seen->arrayValue() : nullptr)
            for (const JSONValue& number : *numbers)
                if (const std::optional<double> value = number.numberValue())
                    previous.insert(*value);
    }
    JSONArray files, added, seen;
    const qsizetype listed = std::min<qsizetype>(qsizetype(entries.size()), std::max(max, 0));
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        const Entry& entry = entries[std::size_t(i)];
        if (i < listed) {
            const QString path = resolved == u"/" ? u'/' + entry.name : resolved + u'/' + entry.name;
            JSONValue value = FileInput::info(path, entry.size, entry.modified);
            // A file is known by its inode, so giving it another name inside the folder doesn't
            // make it new.
            if (same && entry.number != 0 && !previous.contains(entry.number))
                added.push_back(value);
            files.push_back(std::move(value));
        }
        // The numbers go on past the listed files, up to maxSeen. With a max of 2 and files A, B
        // and C, C is recorded though not listed; when A is deleted, C moves up into the list and
        // isn't taken for new, as long as maxSeen covered it.
        if (i < maxSeen)
            seen.emplace_back(entry.number);
    }
    return JSONValue{{QStringLiteral("folder"), resolved},
                     {QStringLiteral("files"), JSONValue(std::move(files))},
                     {QStringLiteral("added"), JSONValue(std::move(added))},
                     {QStringLiteral("seen"), JSONValue(std::move(seen))}};
}

JSONValue FileOps::rename(const QString& file, const QString& newName)
{
    std::optional<QString> cleaned = FilesSave::safeName(newName);
    if (!cleaned)
        throw CapabilityFailure(QStringLiteral("'") + newName
                                + QStringLiteral("' isn't a plain file name (no '/', '..', '~' or leading '.')"));
    const QString oldName = lastComponent(file);
    const QString extension = splitExtension(oldName).second;
    // "photo.jpg" renamed to "trip" gives "trip.jpg", and to "trip.png" gives "trip.png.jpg".
    // "TRIP.JPG" passes as it is, since the test ignores case.
    if (!extension.isEmpty() && !cleaned->toLower().endsWith(u'.' + extension.toLower()))
        *cleaned += u'.' + extension;
    const QString folder = parentOf(file);
    // This has to come before free(), which would find the file itself under that name and answer
    // with a numbered one.
    if (*cleaned == oldName)
        return FileInput::info(file);
    // For a change of case alone the name is used directly: on a file system that ignores case,
    // free() would take the file itself for another one and add a number.
    const bool caseOnly = cleaned->compare(oldName, Qt::CaseInsensitive) == 0;
    const QString target = caseOnly ? folder + u'/' + *cleaned : FileOps::free(*cleaned, folder);
    if (!FileOps::isInside(FileInput::canonical(target), folder))
        throw CapabilityFailure(QStringLiteral("Refused to rename outside the file's folder"));
    const auto failure = [&](const QString& why) {
        return CapabilityFailure(QStringLiteral("Couldn't rename '") + oldName + QStringLiteral("': ") + why);
    };
    const QString source = folder + u'/' + oldName;
    if (caseOnly) {
        // Through a temporary name, so a file system that ignores case still sees a change.
        const QString temporary =
            folder + QStringLiteral("/.merrowby-rename-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (Result<> first = StorePaths::moveNew(source, temporary); !first)
            throw failure(first.error());
        // When the second step fails, the file is moved back towards its old name. The outcome of
        // that is ignored, so the error reported is the one that stopped the rename.
        if (Result<> second = StorePaths::moveNew(temporary, target); !second) {
            (void)StorePaths::moveNew(temporary, source);
            throw failure(second.error());
        }
    } else if (Result<> moved = StorePaths::moveNew(source, target); !moved)
        throw failure(moved.error());
    return FileInput::info(target);
}

JSONValue FileOps::move(const QString& file, const QString& into)
{
    // A file already in that folder stays as it is; going on, free() would find its name taken and
    // the move would turn "a.txt" into "a 2.txt".
    if (FileInput::canonical(parentOf(file)) == FileInput::canonical(into))
        return FileInput::info(file);
    if (Result<> made = makeFolder(into); !made)
        throw CapabilityFailure(QStringLiteral("Couldn't open '") + lastComponent(into) + QStringLiteral("': ")
                                + made.error());
    const QString name = lastComponent(file);
    const QString target = FileOps::free(name, into);
    if (!FileOps::isInside(FileInput::canonical(target), into))
        throw CapabilityFailure(QStringLiteral("Refused to move outside the chosen folder"));
    if (Result<> moved = StorePaths::moveNew(parentOf(file) + u'/' + name, target); !moved)
        throw CapabilityFailure(QStringLiteral("Couldn't move '") + name + QStringLiteral("': ") + moved.error());
    return FileInput::info(target);
}

// "report.pdf" becomes "report 2.pdf", then "report 3.pdf". The number goes before the last
// extension, so "archive.tar.gz" gives "archive.tar 2.gz". Nothing is created here, so the name is
// known to be free just at the moment of the look.
QString FileOps::free(const QString& name, const QString& folder)
{
    const QString base = QDir::cleanPath(folder);
    QString candidate = base + u'/' + name;
    const auto [stem, extension] = splitExtension(name);
    for (qint64 number = 2; exists(candidate); ++number)
        candidate =
            base + u'/' + stem + u' ' + QString::number(number) + (extension.isEmpty() ? QString() : u'.' + extension);
    return candidate;
}

} // namespace merrowby
