/*
 * Finds the icon of an installed application by reading its desktop entry, listing the files that
 * could hold the named icon and decoding the first that works. A request passes the id check, then
 * the failure record, then the icon cache, and only then reaches the disk. The outcome of that
 * search goes into one of two maps shared by the whole process. No lock guards those maps, so
 * calls must stay on one thread.
 */
#include "core/cards/AppIcons.h"

#include "core/async/BootClock.h"
#include "core/pictures/Pictures.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>

namespace merrowby {

namespace AppIcons {

namespace {

constexpr qint64 largestEntry = 65536;  // bytes of a desktop entry read
constexpr qint64 largestIcon = 4194304; // bytes of an icon file read

struct Caches {
    QHash<QString, std::shared_ptr<const RemoteImages::Picture>> icons;
    QHash<QString, double> failures; // id -> boot time of the look-up that found nothing
};

Caches& caches()
{
    // Built on first use and then kept; imageAt and forget work on this same object.
    static Caches shared;
    return shared;
}

// Gives the file's bytes, or nothing when it can't be opened or is larger than the limit. An
// oversized file is refused, not cut, so callers see it just like a missing one.
QByteArray readBounded(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return {};
    // The limit is passed again because the file may have grown since its size was taken.
    return file.read(limit);
}

// The Icon= of the entry's [Desktop Entry] group (localized keys ignored); empty when none.
QString iconName(const QByteArray& entry)
{
    bool inGroup = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup || !line.startsWith("Icon"))
            continue;
        // The key is compared whole after trimming, so "Icon = editor" is accepted while
        // "Icon[de]=editor" is passed over.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || line.left(equals).trimmed() != "Icon")
            continue;
        return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return {};
}

// The files that may hold the icon of that name, best first: the largest hicolor sizes, the
// scalable one, then pixmaps. A name holding "/" is only taken as an absolute path.
QStringList iconFiles(const QString& name, const QStringList& dataDirs)
{
    // An entry without an Icon= line arrives here as an empty name and yields no candidates.
    if (name.isEmpty() || name.contains(QChar(0)))
        return {};
    if (name.startsWith(QLatin1Char('/')))
        return {name};
    // A relative path or a dot name could lead out of the icon folders once it is joined to them.
    if (name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    static const char* const sizes[] = {"256x256", "128x128", "96x96", "64x64", "48x48",
                                        "32x32",   "24x24",   "22x22", "16x16"};
    QStringList files;
    // A folder's themed files are listed together before the next folder's, so a 16x16 icon in the
    // first data folder comes before a 256x256 one in the second. Pixmaps of any folder come after
    // these.
    for (const QString& dir : dataDirs) {
        for (const char* size : sizes)
            files.append(dir + QStringLiteral("/icons/hicolor/%1/apps/%2.png").arg(QLatin1String(size), name));
        files.append(dir + QStringLiteral("/icons/hicolor/scalable/apps/%1.svg").arg(name));
    }
    // The empty extension serves names that already carry one, such as "editor.png".
    for (const QString& dir : dataDirs)
        for (const char* extension : {".png", ".svg", ".xpm", ""})
            files.append(dir + QStringLiteral("/pixmaps/") + name + QLatin1String(extension));
    return files;
}

// Searches the data folders in the order the platform gives them. The first readable desktop entry
// settles the result: if none of its icon files decodes, later folders are not asked.
std::shared_ptr<const RemoteImages::Picture> lookUp(const QString& id)
{
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& dir : dataDirs) {
        const QByteArray entry =
            readBounded(dir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"), largestEntry);
        // A missing, empty or oversized entry does not count as found, so the next folder gets its
        // turn.
        if (entry.isEmpty())
            continue;
        // The first entry of that id is the one the desktop uses, icon or not.
        for (const QString& file : iconFiles(iconName(entry), dataDirs)) {
            if (!QFile::exists(file))
                continue;
            // A file that exists but can't be decoded is passed over, and the next candidate is
            // tried.
            if (std::optional<RemoteImages::Picture> picture =
                    Pictures::decode(readBounded(file, largestIcon), iconPixels))
                return std::make_shared<const RemoteImages::Picture>(std::move(*picture));
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace

bool isAppID(const QString& text)
{
    if (text.isEmpty() || text.size() > longestID || !text.contains(QLatin1Char('.')))
        return false;
    const auto plain = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    };
    // The first character is checked apart because the test below also admits dots and hyphens:
    // "org.example.Editor" passes, ".org.example" does not.
    if (!plain(text.front()))
        return false;
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return plain(c) || c == u'.' || c == u'-'; });
}

std::shared_ptr<const RemoteImages::Picture> imageAt(const QString& id, double now)
{
    if (!isAppID(id))
        return nullptr;
    Caches& cached = caches();
    // Failures are looked at before icons. A failure noted at 1000 still answers with nothing at
    // 1299; at 1300 the disk is searched again.
    if (const auto failed = cached.failures.constFind(id);
        failed != cached.failures.constEnd() && now - *failed < retrySeconds)
        return nullptr;
    if (const auto found = cached.icons.constFind(id); found != cached.icons.constEnd())
        return *found;
    std::shared_ptr<const RemoteImages::Picture> picture = lookUp(id);
    if (!picture) {
        cached.failures.insert(id, now);
        return nullptr;
    }
    // A failure left in place would be found first and could hide the icon cached on the next
    // line.
    cached.failures.remove(id);
    cached.icons.insert(id, picture);
    return picture;
}

std::shared_ptr<const RemoteImages::Picture> image(const QString& id)
{
    return imageAt(id, BootClock::now());
}

double side(const std::optional<QString>& size)
{
    if (size == QLatin1String("xs"))
        return 12;
    if (size == QLatin1String("s"))
        return 14;
    if (size == QLatin1String("l"))
        return 22;
    if (size == QLatin1String("xl"))
        return 28;
    return 17;
}

void forget()
{
    // Pictures already handed out live on, since their holders share ownership.
    caches() = {};
}

} // namespace AppIcons
} // namespace merrowby
