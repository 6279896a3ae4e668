// Scratch use, keeping, archiving, restoring and purging of apps in the store.

#include "core/store/FileOps.h"
#include "core/store/KeptFiles.h"
#include "core/store/LaterWrites_p.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

// The JSON files are marks inside an app's folder: touch() writes the first and keep() removes it,
// archive() writes the second and restore() removes it. The two folder names serve twice, for the
// store's top folders and for the places inside an archived app.
const QString scratchJSON = QStringLiteral("scratch.json");
const QString archivedJSON = QStringLiteral("archived.json");
const QString drawingsName = QStringLiteral("drawings");
const QString filesName = QStringLiteral("files");

// Whole unix seconds, rounded down.
double wholeSeconds(const QDateTime& now)
{
    // 1700000000999 ms gives 1700000000. Floor also rounds down before 1970, where a cast would
    // round towards zero: -500 ms gives -1.
    return std::floor(double(now.toMSecsSinceEpoch()) / 1000.0);
}

QString quoted(const QString& text)
{
    return u'\'' + text + u'\'';
}

// The id serves only the error text.
void makeFolder(const QString& root, const QString& folder, const QString& id)
{
    if (const Result<> made = StorePaths::makeFolders(root, folder); !made)
        throw StoreError(QStringLiteral("Couldn't make the folder for %1: %2").arg(quoted(id), made.error()));
}

void moveFolder(const QString& from, const QString& to, const QString& id)
{
    // Writes handed to the background writer land before their folder moves.
    LaterWrites::flush();
    if (const Result<> moved = StorePaths::moveNew(from, to); !moved)
        throw StoreError(QStringLiteral("Couldn't move the folder of %1: %2").arg(quoted(id), moved.error()));
}

// Moves a per-app work folder (drawings, kept files) along; a link there, or on the way to it,
// is not carried.
void carry(const QString& root, const QString& from, const QString& to)
{
    // The result is dropped on purpose: by now the app's own folder has moved, and a work folder
    // that can't follow stays where it is without stopping the archiving.
    if (!StorePaths::crossesLink(root, from) && StorePaths::kindOf(from) == StorePaths::Kind::Folder)
        (void)StorePaths::moveNew(from, to);
}

// Whether the store's top folder holding per-app work folders ("received", "drawings",
// "files") is reached without a link, so what is deleted or moved in it stays in the store.
bool plainTop(const QString& root, const QString& name)
{
    return !StorePaths::crossesLink(root, root + u'/' + name);
}

} // namespace

void StoreFiles::touch(const QString& id, const QDateTime& now) const
{
    // Only scratch apps carry a time of last use; for others this does nothing.
    if (!isScratch(id))
        return;
    const JSONValue record{{QStringLiteral("last_used"), wholeSeconds(now)}};
    write(encodeStored(record, true), scratchFolder() + u'/' + id + u'/' + scratchJSON);
}

// Gives none when the record is missing, doesn't parse, isn't an object or holds no number.
std::optional<double> StoreFiles::lastUsed(const QString& id) const
{
    const auto file = appFile(id, scratchJSON);
    const auto bytes = file ? read(*file) : std::nullopt;
    const auto value = bytes ? JSONValue::parse(*bytes) : std::nullopt;
    if (!value || !value->isObject())
        return std::nullopt;
    return (*value)[QStringLiteral("last_used")].numberValue();
}

void StoreFiles::keep(const QString& id) const
{
    if (!isScratch(id))
        return;
    makeFolder(root, appsFolder(), id);
    const QString kept = appsFolder() + u'/' + id;
    moveFolder(scratchFolder() + u'/' + id, kept, id);
    // Removed only after the move: if that throws, the app is still a scratch app with its last
    // use on record.
    StorePaths::remove(kept + u'/' + scratchJSON);
}

void StoreFiles::archive(const QString& id, const QDateTime& now) const
{
    // Comes first because the id goes into paths, and the optional folders below are dereferenced
    // without a test.
    requireAppID(id);
    makeFolder(root, archivedFolder(), id);
    // Asked while the app is still in its place; the answer goes into the record written at the
    // end.
    const bool scratch = isScratch(id);
    const double seconds = wholeSeconds(now);
    // An id "notes" archived at 1700000000.9 goes to "notes-1700000000". The time in the name lets
    // one id be archived again later beside its older folder.
    const QString target = archivedFolder() + u'/' + id + u'-' + QString::number(qint64(seconds));
    const QString source = *folder(id);
    if (StorePaths::crossesLink(root, source))
        throw StoreError(
            QStringLiteral("Couldn't move the folder of %1: it is reached through a link").arg(quoted(id)));
    moveFolder(source, target, id);

    // Received files are deleted, not carried, so restore() has none to bring back.
    if (plainTop(root, QStringLiteral("received")))
        StorePaths::remove(*receivedFolder(id));
    // Has to follow the move of the app's folder, since the work folders go inside it.
    carry(root, *drawingsFolder(id), target + u'/' + drawingsName);
    carry(root, *keptFolder(id), target + u'/' + filesName);
    const JSONValue record{{QStringLiteral("kind"), scratch ? QStringLiteral("scratch") : QStringLiteral("kept")},
                           {QStringLiteral("archived_at"), seconds}};
    // Should this write fail, archivedApps() still lists the folder, as "kept" and with time 0, so
    // purgeArchivedScratch() passes it over.
    write(encodeStored(record, false), target + u'/' + archivedJSON);
}

std::vector<StoreFiles::ArchivedApp> StoreFiles::archivedApps() const
{
    std::vector<ArchivedApp> found;
    const QString top = archivedFolder();
    if (StorePaths::crossesLink(root, top))
        return found;
    const QStringList names =
        QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString dir = top + u'/' + name;
        const auto bytes = read(dir + QStringLiteral("/app.json"));
        const auto document = bytes ? JSONValue::parse(*bytes) : std::nullopt;
        // Whatever has no app.json that reads and parses isn't listed, stray files included.
        if (!document)
            continue;
        ArchivedApp app{name, name, name, QStringLiteral("kept"), 0};
        if (const auto id = (*document)[QStringLiteral("app")].stringValue())
            app.id = *id;
        if (const auto title = (*document)[QStringLiteral("name")].stringValue())
            app.name = *title;
        const auto marks = read(dir + u'/' + archivedJSON);
        if (const auto record = marks ? JSONValue::parse(*marks) : std::nullopt) {
            if (const auto kind = (*record)[QStringLiteral("kind")].stringValue())
                app.kind = *kind;
            if (const auto at = (*record)[QStringLiteral("archived_at")].numberValue())
                app.archivedAt = *at;
        }
        found.push_back(std::move(app));
    }
    // Newest first. Equal times keep the name order of the listing, and folders without a recorded
    // time (0) come after the dated ones.
    std::stable_sort(found.begin(), found.end(),
                     [](const ArchivedApp& a, const ArchivedApp& b) { return a.archivedAt > b.archivedAt; });
    return found;
}

void StoreFiles::restore(const ArchivedApp& app, bool scratch, const QDateTime& now) const
{
    // The id comes from a document in the archive: it becomes a path only as an app id.
    requireAppID(app.id);
    // The folder must be a single name directly in the archive: ".." would make the archive's
    // parent the folder to move.
    if (app.folder.isEmpty() || app.folder.contains(u'/') || app.folder == u"." || app.folder == u"..")
        throw StoreError(quoted(app.folder) + QStringLiteral(" isn't a folder of the archive"));
    // Both places are tested whichever one is asked for, so an id is never installed as kept and
    // scratch at once. Nothing has been changed when this throws.
    for (const QString& top : {appsFolder(), scratchFolder()}) {
        if (StorePaths::kindOf(top + u'/' + app.id) != StorePaths::Kind::None)
            throw CapabilityFailure(QStringLiteral("An app called '") + app.id
                                    + QStringLiteral("' is already installed"));
    }
    const QString base = scratch ? scratchFolder() : appsFolder();
    makeFolder(root, base, app.id);
    const QString target = base + u'/' + app.id;
    const QString source = archivedFolder() + u'/' + app.folder;
    if (StorePaths::crossesLink(root, source))
        throw StoreError(quoted(app.folder) + QStringLiteral(" isn't a folder of the archive"));
    moveFolder(source, target, app.id);
    StorePaths::remove(target + u'/' + archivedJSON);

    const std::pair<QString, QString> work[] = {{drawingsName, *drawingsFolder(app.id)},
                                                {filesName, *keptFolder(app.id)}};
    for (const auto& [name, place] : work) {
        const QString held = target + u'/' + name;
        // If the store's top folder is reached through a link, the work stays inside the app's
        // folder.
        if (StorePaths::kindOf(held) != StorePaths::Kind::Folder || !plainTop(root, name))
            continue;
        // Clears the place first, so the archived work replaces what lies there and doesn't mix
        // with it. The results below are ignored: the app itself is already restored.
        StorePaths::remove(place);
        (void)StorePaths::makeFolders(root, root + u'/' + name);
        (void)StorePaths::moveNew(held, place);
    }
    // Records a new last use, so the time spent in the archive doesn't count as time unused. It
    // must follow the move, as touch() acts only on an app that is already scratch.
    if (scratch)
        touch(app.id, now);
}

QStringList StoreFiles::purgeArchivedScratch(double olderThan, const QDateTime& now) const
{
    // Keeps the fraction, while recorded times are whole: with `olderThan` 60, a record of 1000 is
    // purged at 1060.5 but not at 1060.
    const double seconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    QStringList purged;
    for (const ArchivedApp& app : archivedApps()) {
        // The comparison is negated as a whole so that a NaN age counts as not old enough and the
        // folder stays.
        if (app.kind != u"scratch" || !(seconds - app.archivedAt > olderThan))
            continue;
        const QString dir = archivedFolder() + u'/' + app.folder;
        // The site may still hold copies of its kept files: the debts stay with the store.
        KeptSync::leave(dir + u'/' + filesName, leftoverKeptFolder());
        // Only after leave() has gone through the kept files inside, which this deletes. An id
        // appears in the result once for each of its purged folders.
        StorePaths::remove(dir);
        purged.append(app.id);
    }
    return purged;
}

} // namespace merrowby
