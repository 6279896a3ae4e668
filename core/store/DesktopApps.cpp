/*
 * Works out the application folders from the environment, reads the entries in them, keeps those
 * fit to show, and answers searches and dropped items. folders(), isInFolders() and scan() work
 * from the Environment they are given, which current() fills from the process. scan() goes through
 * the folders in order of importance, gives each file an id, parses it with DesktopEntry, asks
 * hiddenReason() and hands what is left to list(), which drops repeated names and sorts.
 * matching() keeps the order of the list it gets within each of its two groups. Nothing is
 * remembered between calls.
 */
#include "core/store/DesktopApps.h"

#include "core/store/CardLaunchers.h"
#include "core/store/DesktopEntry.h"
#include "core/text/Unicode.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace merrowby {
namespace {

const QString entrySuffix = QStringLiteral(".desktop");

QString environmentValue(const char* name)
{
    return qEnvironmentVariable(name);
}

// Case and accents folded away, so "é" finds "e" and "E"; controls (but tabs and line breaks,
// which part words) and bidi marks go too, which nobody types into a search.
QString folded(const QString& text)
{
    // The KD form splits "é" into "e" and a combining accent, which the loop then drops; it also
    // turns compatibility forms into plain letters, such as the "fi" ligature into "f" and "i".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing
            && (category != QChar::Other_Control || c.isSpace()) && category != QChar::Other_Format)
            out += c;
    }
    return out.toCaseFolded();
}

// A program with a leading "/" is tested as it stands and a bare name is looked for in each folder
// in turn. A relative path such as "bin/tool" counts as not installed.
bool isExecutableOnPath(const QString& program, const QStringList& searchPath)
{
    if (program.startsWith(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    if (program.contains(u'/'))
        return false;
    for (const QString& folder : searchPath) {
        // Joined to an empty folder, "tool" would become "/tool", a file in the root folder.
        if (folder.isEmpty())
            continue;
        const QFileInfo info(folder + u'/' + program);
        if (info.isFile() && info.isExecutable())
            return true;
    }
    return false;
}

// Why an entry is not shown, or none when it is.
std::optional<QString> hiddenReason(const DesktopEntry& entry, const DesktopApps::Environment& environment)
{
    if (entry.value(QStringLiteral("Type")) != QStringLiteral("Application"))
        return QStringLiteral("it is not an application");
    // The program shows its own cards as cards; their launchers would list each one twice.
    if (CardLaunchers::app(entry))
        return QStringLiteral("it is a card's launcher");
    if (entry.flag(QStringLiteral("Hidden")))
        return QStringLiteral("it is marked Hidden");
    if (entry.flag(QStringLiteral("NoDisplay")))
        return QStringLiteral("it is marked NoDisplay");
    // An absent or empty OnlyShowIn sets no limit; otherwise one shared name is enough. With the
    // desktops "ubuntu" and "GNOME", the value "GNOME;Unity;" passes and "KDE;" does not.
    const QStringList only = entry.list(QStringLiteral("OnlyShowIn"));
    const auto forThisDesktop = [&environment](const QStringList& names) {
        return std::any_of(names.begin(), names.end(),
                           [&environment](const QString& name) { return environment.desktops.contains(name); });
    };
    if (!only.isEmpty() && !forThisDesktop(only))
        return QStringLiteral("OnlyShowIn leaves out this desktop");
    if (forThisDesktop(entry.list(QStringLiteral("NotShowIn"))))
        return QStringLiteral("NotShowIn names this desktop");
    if (const std::optional<QString> tryExec = entry.value(QStringLiteral("TryExec"));
        tryExec && !tryExec->isEmpty() && !isExecutableOnPath(*tryExec, environment.searchPath))
        return QStringLiteral("its TryExec program isn't installed");
    // scan() dereferences the localized Name without a test of its own, relying on this check to
    // have turned away entries whose name is absent or blank.
    if (!entry.localized(QStringLiteral("Name"), environment.locale).value_or(QString()).trimmed().size())
        return QStringLiteral("it has no Name");
    // The argument list is thrown away: the call is made for its error, so an entry whose Exec
    // line can't be read is left out with the reason arguments() gives.
    if (Result<QStringList> argv = entry.arguments(environment.locale, QString()); !argv)
        return argv.error();
    return std::nullopt;
}

} // namespace

DesktopApps::Environment DesktopApps::Environment::current()
{
    Environment environment;
    environment.home = QDir::homePath();
    environment.dataHome = environmentValue("XDG_DATA_HOME");
    environment.dataDirs = environmentValue("XDG_DATA_DIRS");
    environment.desktops = environmentValue("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    environment.searchPath = environmentValue("PATH").split(u':', Qt::SkipEmptyParts);
    // The first variable with a value decides. With none set the locale stays empty, and names are
    // read from the plain key without a translation.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        environment.locale = environmentValue(name);
        if (!environment.locale.isEmpty())
            break;
    }
    return environment;
}

QStringList DesktopApps::folders(const Environment& environment)
{
    // Relative values are invalid and ignored, as the base directory rules say.
    const QString dataHome = environment.dataHome.startsWith(u'/') ? environment.dataHome
                                                                   : environment.home + QStringLiteral("/.local/share");
    QStringList dirs;
    for (const QString& dir : environment.dataDirs.split(u':', Qt::SkipEmptyParts))
        if (dir.startsWith(u'/'))
            dirs << dir;
    if (dirs.isEmpty())
        dirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    QStringList result;
    for (const QString& dir : QStringList{dataHome} + dirs) {
        // Cleaning comes before the comparison, so "/usr/share" and "/usr/share/" give one folder,
        // kept at its first and more important place.
        const QString folder = QDir::cleanPath(dir + QStringLiteral("/applications"));
        if (!result.contains(folder))
            result << folder;
    }
    return result;
}

bool DesktopApps::isInFolders(const QString& path, const Environment& environment)
{
    if (!path.startsWith(u'/'))
        return false;
    // The comparison is on text, so links are not followed. The "/" added to each folder keeps
    // "/usr/share/applications-old/a.desktop" out, and a folder doesn't count as inside itself.
    const QString clean = QDir::cleanPath(path);
    const QStringList all = folders(environment);
    return std::any_of(all.begin(), all.end(),
                       [&clean](const QString& folder) { return clean.startsWith(folder + u'/'); });
}

QString DesktopApps::desktopID(const QString& folder, const QString& path)
{
    return QDir(folder).relativeFilePath(path).replace(u'/', u'-');
}

DesktopApps::Scan DesktopApps::scan(const Environment& environment)
{
    Scan result;
    std::vector<App> shown;
    QSet<QString> seenIDs;
    for (const QString& folder : folders(environment)) {
        if (!QFileInfo(folder).isDir())
            continue;
        QStringList paths;
        QDirIterator walk(folder, {QStringLiteral("*") + entrySuffix}, QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            paths << walk.next();
        // A stable order inside a folder, whatever the file system lists first.
        std::sort(paths.begin(), paths.end());
        for (const QString& path : paths) {
            // Two files of one folder can share an id too: "kde-calc.desktop" and
            // "kde/calc.desktop" both give "kde-calc.desktop". The sort puts the first one ahead,
            // since "-" comes before "/".
            const QString id = desktopID(folder, path);
            if (seenIDs.contains(id)) {
                result.skipped.push_back({path, QStringLiteral("an earlier folder has the same entry")});
                continue;
            }
            // The id is taken before the file is read or judged, so an entry that is hidden,
            // broken or too large still hides the same id in later folders.
            seenIDs.insert(id);
            QFile file(path);
            if (file.size() > DesktopEntry::maxBytes) {
                result.skipped.push_back({path, QStringLiteral("the file is too large")});
                continue;
            }
            if (!file.open(QIODevice::ReadOnly)) {
                result.skipped.push_back({path, QStringLiteral("it can't be read")});
                continue;
            }
            // Reading one byte past the limit lets parse() notice a file that grew after the size
            // test, instead of taking a cut-off text for the whole.
            Result<DesktopEntry> entry = DesktopEntry::parse(file.read(DesktopEntry::maxBytes + 1));
            if (!entry) {
                result.skipped.push_back({path, entry.error()});
                continue;
            }
            if (const std::optional<QString> reason = hiddenReason(*entry, environment)) {
                result.skipped.push_back({path, *reason});
                continue;
            }
            shown.push_back({path, entry->localized(QStringLiteral("Name"), environment.locale)->trimmed(),
                             entry->value(QStringLiteral("Icon")).value_or(QString())});
        }
    }
    result.apps = list(std::move(shown), &result.skipped);
    return result;
}

// Repeats are dropped before sorting because the given order decides which one stays: scan()
// passes the apps in folder order, so the more important folder wins.
std::vector<DesktopApps::App> DesktopApps::list(std::vector<App> apps, std::vector<Skipped>* skipped)
{
    std::vector<App> kept;
    QSet<QString> names;
    for (App& app : apps) {
        const QString key = Unicode::toLower(app.name);
        if (names.contains(key)) {
            if (skipped)
                skipped->push_back({app.path, QStringLiteral("an earlier entry has the same name")});
            continue;
        }
        names.insert(key);
        kept.push_back(std::move(app));
    }
    // The C locale's collator compares plain code units; names are then read in English order.
    const QLocale locale = QLocale::system().language() == QLocale::C ? QLocale(QLocale::English) : QLocale::system();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // Numeric mode puts "App 2" before "App 10". The stable sort leaves names that the collator
    // holds equal in the order given.
    std::stable_sort(kept.begin(), kept.end(),
                     [&collator](const App& a, const App& b) { return collator.compare(a.name, b.name) < 0; });
    return kept;
}

std::optional<QString> DesktopApps::pathFromDropped(const QString& text)
{
    QString path = Unicode::trimmedWithLineBreaks(text);
    if (path.startsWith(QStringLiteral("file://"))) {
        const QUrl url(path, QUrl::StrictMode);
        // "localhost" names this machine; any other host is not a file here.
        if (!url.isValid() || !url.isLocalFile()
            || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost")))
            return std::nullopt;
        // Full decoding turns "%20" back into a blank, as the path is written on disk. The tests
        // below then apply to URLs and plain paths alike.
        path = url.path(QUrl::FullyDecoded);
    }
    if (!path.startsWith(u'/') || !path.endsWith(entrySuffix, Qt::CaseInsensitive))
        return std::nullopt;
    return path;
}

std::vector<DesktopApps::App> DesktopApps::matching(const std::vector<App>& apps, const QString& query, int limit)
{
    QString trimmed = query;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    if (trimmed.isEmpty() || limit <= 0)
        return {};
    const QString whole = folded(trimmed);
    const QStringList words = whole.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    std::vector<App> first;
    std::vector<App> rest;
    for (const App& app : apps) {
        // The words may lie anywhere in the name and in any order: "fox fire" finds "Firefox" in
        // the second group, while "fire" begins the name and puts it in the first.
        const QString name = folded(app.name);
        if (!std::all_of(words.begin(), words.end(), [&name](const QString& word) { return name.contains(word); }))
            continue;
        (name.startsWith(whole) ? first : rest).push_back(app);
        // Enough names that begin with the query: nothing later can show.
        if (first.size() >= size_t(limit))
            break;
    }
    first.insert(first.end(), rest.begin(), rest.end());
    // With a limit of 12, 3 names that begin with the query and 20 others give those 3 and the
    // first 9 others.
    if (first.size() > size_t(limit))
        first.resize(size_t(limit));
    return first;
}

} // namespace merrowby
