/*
 * Turns an app id into paths below one root, lists and reads what lies there, and installs new
 * versions so that a failed step is rolled back. Lookups start at folder(), which chooses between
 * "scratch" and "apps" by where an "app.json" stands. Nothing is cached here, so the disk is the
 * only shared state and the order of writes matters: version file, staged files, "app.json",
 * approval record, then the swap of the carried folders. stageFiles and swapIn clean up after
 * themselves before they throw, and install then undoes its own writes. JSON encoding for store
 * files and the one-time move of an older root complete the code.
 */
#include "core/store/StoreFiles.h"

#include "core/grants/EventLog.h"
#include "core/permissions/Permission.h"
#include "core/platform/AppSettings.h"
#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace merrowby {

namespace {

// The presence of this file is what makes a folder an app: holdsDocument, and through it folder(),
// isInstalled() and installedIDs(), look for nothing else.
const QString appJSON = QStringLiteral("app.json");
const QString versionsName = QStringLiteral("versions");
// Prefix of the folder where a new set of carried files is staged before it replaces the old.
const QString stagingPrefix = QStringLiteral(".files-");

QString quoted(const QString& text)
{
    return u'\'' + text + u'\'';
}

// Being noreturn, it lets callers use a checked value straight after the check, as install does
// with the parsed document.
[[noreturn]] void fail(const QString& sentence)
{
    throw StoreError(sentence);
}

// "7.json" reads 7: every ".json" removed, the rest an optional sign and decimal digits.
std::optional<int64_t> versionNumber(QString name)
{
    // "7", "07.json" and "+7.json" read 7 as well, so different names can carry the same number.
    name.remove(QStringLiteral(".json"));
    qsizetype i = 0;
    bool negative = false;
    if (!name.isEmpty() && (name[0] == u'+' || name[0] == u'-')) {
        negative = name[0] == u'-';
        i = 1;
    }
    // An empty name or a lone sign has no digits and is no number.
    if (i == name.size())
        return std::nullopt;
    // Stays zero or negative through the loop; the sign is settled afterwards.
    int64_t value = 0;
    for (; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Accumulate downwards so that the lowest 64-bit number still reads.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10)
            return std::nullopt;
        // The check before this keeps the step in range, as the division rounds toward zero. With
        // -922337203685477580 so far, the digit 8 passes and gives exactly the lowest number,
        // while 9 moves the bound to -922337203685477579 and is refused.
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest number has no positive counterpart, so negating it would overflow:
        // "9223372036854775808" is refused, though it reads with a minus sign.
        if (value == std::numeric_limits<int64_t>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// The name is kept beside the number because it can't always be rebuilt from it; pruning in
// install removes the file by this name.
struct VersionEntry {
    int64_t number;
    QString name;
};

// The version files of a "versions" folder, ascending by number.
std::vector<VersionEntry> versionEntries(const QString& root, const QString& versions)
{
    std::vector<VersionEntry> entries;
    if (StorePaths::crossesLink(root, versions))
        return entries;
    // Folders and hidden entries are listed too, so a new version's number lies above any numbered
    // name already taken, whatever kind of entry holds it.
    const QStringList names =
        QDir(versions).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (auto number = versionNumber(name))
            entries.push_back({*number, name});
    }
    // By number, because as text "10.json" comes before "9.json". Callers rely on the order:
    // back() is the newest version and the front holds the ones to prune first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const VersionEntry& a, const VersionEntry& b) { return a.number < b.number; });
    return entries;
}

// The member names of the document's "scripts" object are file names below "scripts/": a member
// "run.sh" removes "scripts/run.sh" from the set. A document whose "scripts" is absent or no
// object leaves the set as it came.
AppFiles::FileSet withoutInlineScripts(AppFiles::FileSet files, const JSONValue& document)
{
    const JSONValue* scripts = document.member(QStringLiteral("scripts"));
    if (scripts && scripts->isObject()) {
        for (const auto& member : *scripts->objectValue())
            files.remove(QStringLiteral("scripts/") + member.key);
    }
    return files;
}

// MARK: Carried files: staged in full, then swapped in

bool exchange(const QString& a, const QString& b)
{
    // Swaps two existing names in one step, so neither is missing at any moment. On failure errno
    // tells the caller whether the exchange is unsupported or went wrong.
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE)
           == 0;
}

// A plain rename works only within one file system and replaces an existing file or empty folder
// at the target without asking. A folder that holds something is not replaced; the call fails.
bool move(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Writes the acceptable entries of `files` into a new hidden folder of the app folder and
// returns that folder. Nothing outside it changes; on a failure it is removed again.
QString stageFiles(const QString& root, const QString& id, const QString& folder, const AppFiles::FileSet& files)
{
    if (const Result<> made = StorePaths::makeFolders(root, folder); !made)
        fail(QStringLiteral("Couldn't make the folder of %1: %2").arg(quoted(id), made.error()));
    // A staging folder left by a crash holds nothing anyone needs.
    const QStringList leftovers =
        QDir(folder).entryList({stagingPrefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System);
    // Any staging folder found here is taken as abandoned, so two stagings for the same app must
    // not overlap: the second would delete the first one's files.
    for (const QString& name : leftovers)
        StorePaths::remove(folder + u'/' + name);

    // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own, and the
    // folder's real name is read back from it. Staging inside the app's folder keeps the later
    // renames within one file system.
    QByteArray pattern = QFile::encodeName(folder + u'/' + stagingPrefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        fail(QStringLiteral("Couldn't write the files of %1: %2").arg(quoted(id), StorePaths::systemError()));
    const QString staging = QFile::decodeName(pattern);
    try {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString& path = it.key();
            if (path == u"icon.png" || AppFiles::pathProblem(path))
                continue;
            // New files go under "new", so "scripts/run.sh" is staged as "new/scripts/run.sh";
            // swapIn puts the replaced folders under "old" beside it.
            const QString target = staging + QStringLiteral("/new/") + path;
            if (const Result<> written = StorePaths::writeAtomically(root, target, it.value()); !written)
                fail(QStringLiteral("Couldn't write %1 for %2: %3").arg(quoted(path), quoted(id), written.error()));
            // Done while still staged, so a script is already executable when it appears under its
            // live name.
            if (path.startsWith(u"scripts/") && ::chmod(QFile::encodeName(target).constData(), 0755) != 0)
                fail(QStringLiteral("Couldn't make %1 of %2 executable: %3")
                         .arg(quoted(path), quoted(id), StorePaths::systemError()));
        }
    } catch (...) {
        // Catches whatever was thrown, not just StoreError, so that no half-filled staging folder
        // stays behind.
        StorePaths::remove(staging);
        throw;
    }
    return staging;
}

// Puts the staged "scripts" and "assets" in place of the app's own, atomically per folder where
// the file system can exchange two names. On a failure every step taken is undone, so the app
// keeps its old files. The staging folder is removed either way, with the old files in it.
void swapIn(const QString& id, const QString& folder, const QString& staging)
{
    // One completed rename. An exchange is undone by exchanging again, a plain move by moving
    // back, hence the flag.
    struct Step {
        QString from;
        QString to;
        bool exchanged;
    };
    std::vector<Step> done;
    auto undo = [&] {
        // Newest step first. Where the old folder was set aside and the new one moved in, the new
        // one must leave the live name before the old one can return to it.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            if (it->exchanged)
                exchange(it->from, it->to);
            else
                move(it->to, it->from);
        }
    };
    auto giveUp = [&](const QString& name) {
        // Taken before anything else, because undoing and removing make system calls of their own
        // that would overwrite errno.
        const QString reason = StorePaths::systemError();
        undo();
        StorePaths::remove(staging);
        fail(QStringLiteral("Couldn't put the new %1 files of %2 in place: %3").arg(name, quoted(id), reason));
    };

    const QString aside = staging + QStringLiteral("/old");
    // With both a live and a new folder the two change places; a new one alone moves in; a live
    // one alone is set aside and so disappears. A set that carries scripts but no assets therefore
    // drops the app's old assets.
    for (const QString& name : AppFiles::folders()) {
        const QString live = folder + u'/' + name;
        const QString incoming = staging + QStringLiteral("/new/") + name;
        // Anything under the live name counts, even a file or a link, since it would stand in the
        // way; the incoming side counts only as a folder.
        const bool hasLive = StorePaths::kindOf(live) != StorePaths::Kind::None;
        const bool hasIncoming = StorePaths::kindOf(incoming) == StorePaths::Kind::Folder;
        if (hasLive && hasIncoming) {
            if (exchange(live, incoming)) {
                // The old folder now lies under the incoming name inside the staging folder and
                // goes when that is removed.
                done.push_back({live, incoming, true});
                continue;
            }
            // These three codes mean that the kernel or file system can't exchange names, so two
            // plain renames follow, with a short moment in which the live name is missing. Any
            // other code is a real failure. Nothing may run between the exchange and this test, or
            // errno could change.
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
                giveUp(name);
        }
        if (hasLive) {
            if (!QDir().mkpath(aside) || !move(live, aside + u'/' + name))
                giveUp(name);
            done.push_back({live, aside + u'/' + name, false});
        }
        if (hasIncoming) {
            if (!move(incoming, live))
                giveUp(name);
            done.push_back({incoming, live, false});
        }
    }
    // Old files are deleted only here, once both folders are in place; until then every step can
    // still be undone.
    StorePaths::remove(staging);
}

} // namespace

// MARK: - Roots and folders

void StoreFiles::requireAppID(const QString& id)
{
    // folder() applies the same test, so after this call it always holds a value; install and
    // writeFiles dereference it on that ground.
    if (!Permission::isAppID(id))
        fail(quoted(id)
             + QStringLiteral(" isn't an app id like \"pomodoro\", so it has no "
                              "folder in the store"));
}

StoreFiles::StoreFiles(const QString& root, Integrity integrity)
    : root(StorePaths::clean(root)),
      integrity(std::move(integrity))
{}

QStringList StoreFiles::protectedFolders() const
{
    const QString home = QDir::homePath();
    return {root, legacyRoot(), home + QStringLiteral("/.local/share/keyrings"), home + QStringLiteral("/.ssh"),
            home + QStringLiteral("/.gnupg")};
}

// A returned path doesn't mean the app exists: for an unknown "pomodoro" it is "apps/pomodoro",
// where a new kept app would go. When both places hold a document, the scratch one wins.
std::optional<QString> StoreFiles::folder(const QString& id) const
{
    if (!Permission::isAppID(id))
        return std::nullopt;
    // Made in one piece each: every card drawn and every source run asks.
    QString scratch = root % QLatin1String("/scratch/") % id;
    if (holdsDocument(scratch))
        return scratch;
    return root % QLatin1String("/apps/") % id;
}

QString StoreFiles::appsFolder() const
{
    return root + QStringLiteral("/apps");
}
QString StoreFiles::scratchFolder() const
{
    return root + QStringLiteral("/scratch");
}
QString StoreFiles::archivedFolder() const
{
    return root + QStringLiteral("/archived");
}
QString StoreFiles::eventsFolder() const
{
    return root + QStringLiteral("/events");
}

// Builds the path only; whether the folder exists is left to the caller.
std::optional<QString> StoreFiles::workFolder(const char* top, const QString& id) const
{
    if (!Permission::isAppID(id))
        return std::nullopt;
    return root % u'/' % QLatin1String(top) % u'/' % id;
}

std::optional<QString> StoreFiles::tmpFolder(const QString& id) const
{
    return workFolder("tmp", id);
}
std::optional<QString> StoreFiles::receivedFolder(const QString& id) const
{
    return workFolder("received", id);
}
std::optional<QString> StoreFiles::drawingsFolder(const QString& id) const
{
    return workFolder("drawings", id);
}
std::optional<QString> StoreFiles::keptFolder(const QString& id) const
{
    return workFolder("files", id);
}

QString StoreFiles::leftoverKeptFolder() const
{
    return root + QStringLiteral("/files/.leftover");
}

EventLog StoreFiles::events() const
{
    return EventLog(eventsFolder());
}

// Unlike installedFile, it answers for an app that isn't installed too; a missing file then shows
// when it is read.
std::optional<QString> StoreFiles::appFile(const QString& id, const QString& name) const
{
    const auto dir = folder(id);
    if (!dir)
        return std::nullopt;
    return *dir % u'/' % name;
}

std::optional<QString> StoreFiles::installedFile(const QString& id, const QString& name) const
{
    // One look for the folder, one for its document: every run's state and runtime writes ask.
    const auto dir = folder(id);
    // The second look is needed because folder() falls back to the "apps" path without checking
    // it.
    if (!dir || !holdsDocument(*dir))
        return std::nullopt;
    return *dir % u'/' % name;
}

// A folder that holds versions or settings but no document is therefore not an app.
bool StoreFiles::holdsDocument(const QString& folder) const
{
    return StorePaths::kindBelow(root, folder % u'/' % appJSON) == StorePaths::Kind::File;
}

// MARK: - Listing and reading

QStringList StoreFiles::installedIDs() const
{
    struct Entry {
        qint64 created;
        QString name;
    };
    std::vector<Entry> entries;
    for (const QString& top : {appsFolder(), scratchFolder()}) {
        if (StorePaths::crossesLink(root, top))
            continue;
        const QStringList names = QDir(top).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QString dir = top + u'/' + name;
            // A folder no id can name is no app; a linked folder is not followed.
            if (!Permission::isAppID(name) || StorePaths::kindOf(dir) != StorePaths::Kind::Folder
                || !holdsDocument(dir))
                continue;
            // Not every file system records a birth time. Folders without one get the lowest
            // value, come first and are ordered among themselves by name.
            const QDateTime birth = QFileInfo(dir).birthTime();
            entries.push_back({birth.isValid() ? birth.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), name});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.created != b.created)
            return a.created < b.created;
        return a.name < b.name;
    });
    QStringList ids;
    for (const Entry& entry : entries)
        ids.append(entry.name);
    return ids;
}

bool StoreFiles::isScratch(const QString& id) const
{
    return Permission::isAppID(id) && holdsDocument(root % QLatin1String("/scratch/") % id);
}

bool StoreFiles::isInstalled(const QString& id) const
{
    const auto dir = folder(id);
    return dir && holdsDocument(*dir);
}

std::optional<QByteArray> StoreFiles::read(const QString& file) const
{
    return StorePaths::read(root, file);
}

std::optional<QByteArray> StoreFiles::document(const QString& id) const
{
    const auto file = appFile(id, appJSON);
    return file ? read(*file) : std::nullopt;
}

std::optional<QByteArray> StoreFiles::icon(const QString& id) const
{
    const auto file = appFile(id, QStringLiteral("icon.png"));
    return file ? read(*file) : std::nullopt;
}

std::optional<QByteArray> StoreFiles::preview(const QString& id) const
{
    const auto file = appFile(id, QStringLiteral("preview.png"));
    return file ? read(*file) : std::nullopt;
}

std::vector<int64_t> StoreFiles::versionNumbers(const QString& id) const
{
    std::vector<int64_t> numbers;
    if (const auto versions = appFile(id, versionsName)) {
        for (const VersionEntry& entry : versionEntries(root, *versions))
            numbers.push_back(entry.number);
    }
    return numbers;
}

std::optional<QByteArray> StoreFiles::versionData(const QString& id, int64_t number) const
{
    // The name is rebuilt in the form install writes: 7 reads "versions/7.json".
    const auto file = appFile(id, versionsName + u'/' + QString::number(number) + QStringLiteral(".json"));
    return file ? read(*file) : std::nullopt;
}

std::optional<JSONValue> StoreFiles::installedVersion(const QString& id) const
{
    const auto numbers = versionNumbers(id);
    if (numbers.empty())
        return std::nullopt;
    // Only the highest number is tried; when it doesn't parse, no earlier version stands in for
    // it.
    const auto bytes = versionData(id, numbers.back());
    return bytes ? JSONValue::parse(*bytes) : std::nullopt;
}

AppFiles::FileSet StoreFiles::files(const QString& id) const
{
    const auto dir = folder(id);
    // The link check is made here because AppFiles::read is given the folder alone and doesn't
    // know the root.
    if (!dir || StorePaths::crossesLink(root, *dir))
        return {};
    AppFiles::FileSet set = AppFiles::read(*dir);
    set.remove(QStringLiteral("icon.png"));
    return set;
}

AppFiles::FileSet StoreFiles::validationFiles(const QString& id, const JSONValue& document) const
{
    return withoutInlineScripts(files(id), document);
}

AppFiles::FileSet StoreFiles::keptFiles(const QString& id, const JSONValue& newDocument) const
{
    const auto bytes = document(id);
    const auto stored = bytes ? JSONValue::parse(*bytes) : std::nullopt;
    if (!stored)
        return {};
    // Both documents' inline scripts go. If the old one had "a.sh" inline and the new one has
    // "b.sh", keeping "scripts/a.sh" would revive a script the update dropped, while "b.sh" comes
    // from the new document when install merges it in.
    return withoutInlineScripts(withoutInlineScripts(files(id), *stored), newDocument);
}

// MARK: - Writing

int64_t StoreFiles::install(const QString& id, const QByteArray& data, const AppFiles::FileSet& files, bool scratch,
                            const GrantRecord* approval)
{
    requireAppID(id);
    // Parsed before anything is written, so a document that isn't JSON never replaces one that is.
    const auto next = JSONValue::parse(data);
    if (!next)
        fail(QStringLiteral("The document of %1 isn't JSON, so it wasn't installed").arg(quoted(id)));

    const QString current = *folder(id);
    // `scratch` counts only for an app not yet installed; an app with a document under "apps" is
    // updated there whatever the flag says.
    const QString dir = scratch && !holdsDocument(current) ? scratchFolder() + u'/' + id : current;
    const QString versions = dir + u'/' + versionsName;
    // A new app whose install fails leaves no empty folders behind (rmdir takes only empty ones).
    struct EmptyFolders {
        QStringList paths;
        // Runs on every way out, exceptions included, and after the handlers below have removed
        // the version file.
        ~EmptyFolders()
        {
            for (const QString& path : paths)
                QDir().rmdir(path);
        }
    } leftovers;
    // "versions" comes before its parent, as the parent can't be empty until it is gone. An
    // installed app gets no such cleanup.
    if (!holdsDocument(dir))
        leftovers.paths = {versions, dir};
    if (const Result<> made = StorePaths::makeFolders(root, versions); !made)
        fail(QStringLiteral("Couldn't make the versions folder of %1: %2").arg(quoted(id), made.error()));

    // Listed before the new version is written, so `existing` never includes it; the pruning count
    // below depends on that.
    const std::vector<VersionEntry> existing = versionEntries(root, versions);
    int64_t number = 1;
    if (!existing.empty()) {
        if (existing.back().number == std::numeric_limits<int64_t>::max())
            fail(QStringLiteral("The versions of %1 are numbered up to the largest number, so no "
                                "new version can be added")
                     .arg(quoted(id)));
        // Gaps aren't filled: after 1, 2 and 9 comes 10.
        number = existing.back().number + 1;
    }
    const QString appFilePath = dir + u'/' + appJSON;
    // Read before the document is replaced; it serves both the rollback and the comparison of
    // settings at the end.
    const auto previous = StorePaths::read(root, appFilePath);

    const QString versionFile = versions + u'/' + QString::number(number) + QStringLiteral(".json");
    if (const Result<> written = StorePaths::writeAtomically(root, versionFile, data); !written)
        fail(QStringLiteral("Couldn't write version %1 of %2: %3")
                 .arg(QString::number(number), quoted(id), written.error()));

    // Staged before "app.json" is replaced, so the new document never stands beside old files.
    QString staging;
    try {
        staging = stageFiles(root, id, dir, AppFiles::merged(*next, files));
    } catch (...) {
        // stageFiles has already removed its own folder, so the version file is all that is left
        // to undo.
        StorePaths::remove(versionFile);
        throw;
    }
    if (const Result<> written = StorePaths::writeAtomically(root, appFilePath, data); !written) {
        StorePaths::remove(staging);
        StorePaths::remove(versionFile);
        fail(QStringLiteral("Couldn't write the document of %1: %2").arg(quoted(id), written.error()));
    }
    // Putting the previous document and record back is all that can be done after this point;
    // the failure itself is what the caller hears.
    std::vector<std::pair<QString, std::optional<QByteArray>>> former{{appFilePath, previous}};
    if (approval) {
        const QString grantsFile = dir + u'/' + grantsFileName;
        // The record and its side file are remembered as a pair, because a restored record must
        // match the code that signs it.
        for (const QString& file : {grantsFile, Integrity::sideFile(grantsFile)})
            former.emplace_back(file, StorePaths::read(root, file));
    }
    // A file with no remembered bytes wasn't readable before the install, so it is removed instead
    // of rewritten. The staged files are not handled here; swapIn does that, or the caller when
    // swapIn was never reached.
    const auto putBack = [&] {
        for (const auto& [file, bytes] : former) {
            if (bytes)
                (void)StorePaths::writeAtomically(root, file, *bytes);
            else
                StorePaths::remove(file);
        }
        StorePaths::remove(versionFile);
    };
    // The approval lands with the document it approves: a document without its record would
    // read as never approved, or as changed since.
    if (approval)
        if (const Result<> recorded = writeGrants(dir, id, *approval); !recorded) {
            StorePaths::remove(staging);
            putBack();
            fail(recorded.error());
        }
    try {
        swapIn(id, dir, staging);
    } catch (...) {
        // By now swapIn has put the old folders back and removed the staging folder.
        putBack();
        throw;
    }

    // From here the install stands, so the cleanup is called off.
    leftovers.paths.clear();

    // Settings saved for a new scratch app before its install went to the folder a kept app
    // would have had: they move along, so the app starts with them and no stray folder stays.
    if (dir != current && !StorePaths::crossesLink(root, current)) {
        // `dir` and `current` differ only for a new scratch app. The move has to precede the
        // settings check at the end, which looks in the app's folder, now the scratch one.
        const QString presets = current + QStringLiteral("/settings.json");
        for (const QString& file : {presets, Integrity::sideFile(presets)})
            if (StorePaths::kindOf(file) == StorePaths::Kind::File)
                (void)StorePaths::moveNew(file, dir + u'/' + QFileInfo(file).fileName());
        QDir().rmdir(current);
    }

    // Keep the newest versions: the one just written and keptVersions - 1 before it.
    const qsizetype surplus = qsizetype(existing.size()) - (keptVersions - 1);
    // With 25 earlier versions the surplus is 25 - 19 = 6, which leaves 19 and the new one. With 3
    // it is -16 and nothing is removed, which is why the count is signed.
    for (qsizetype i = 0; i < surplus; ++i)
        StorePaths::remove(versions + u'/' + existing[size_t(i)].name);

    // Saved settings that the new version can't take (a folder picked for another kind of
    // setting, say) are dropped.
    if (const auto saved = settings(id)) {
        const std::optional<JSONValue> old = previous ? JSONValue::parse(*previous) : std::nullopt;
        const JSONObject kept = AppSettings::keptAcrossUpdate(*saved, old, *next);
        // Settings that come through unchanged are not written and signed again.
        if (!(kept == *saved))
            saveSettings(id, kept);
    }
    return number;
}

void StoreFiles::writeFiles(const QString& id, const AppFiles::FileSet& files)
{
    requireAppID(id);
    const QString dir = *folder(id);
    // Needs no installed document, as stageFiles makes the folder when it is missing. Both steps
    // clean up on failure, so nothing is caught here.
    const QString staging = stageFiles(root, id, dir, files);
    swapIn(id, dir, staging);
}

void StoreFiles::saveIcon(const QString& id, const QByteArray& bytes) const
{
    // An installed app has a valid id, so appFile surely holds a value.
    if (isInstalled(id))
        write(bytes, *appFile(id, QStringLiteral("icon.png")));
}

void StoreFiles::savePreview(const QString& id, const QByteArray& bytes) const
{
    if (isInstalled(id))
        write(bytes, *appFile(id, QStringLiteral("preview.png")));
}

void StoreFiles::write(const QByteArray& bytes, const QString& file) const
{
    (void)StorePaths::writeAtomically(root, file, bytes);
}

QByteArray StoreFiles::encodeStored(const JSONValue& value, bool pretty)
{
    // Encoded directly first; the value is rebuilt through storable only when that fails.
    QByteArray bytes = value.encoded(pretty);
    // The encoder gives "null" for the whole value when a number inside isn't finite.
    if (bytes == "null" && !value.isNull())
        bytes = storable(value).encoded(pretty);
    return bytes;
}

// Walks the value depth first and rebuilds it from the leaves up: [1, NaN, {"a": infinity}]
// becomes [1, null, {"a": null}].
JSONValue StoreFiles::storable(const JSONValue& value)
{
    // An explicit stack: values built in code may nest deeper than the reader allows.
    struct Frame {
        // Points into the caller's value, which outlives the walk; only the results are owned by
        // the frame.
        const JSONValue* source;
        size_t next = 0;
        JSONArray elements;
        JSONObject members;
    };
    std::vector<Frame> stack;
    JSONValue result;
    // Hands a finished value to the container on top of the stack, or makes it the result when no
    // container is open.
    auto deliver = [&](JSONValue v) {
        if (stack.empty()) {
            result = std::move(v);
            return;
        }
        // `next` has already moved past the child being delivered, so its key is at next - 1.
        Frame& top = stack.back();
        if (top.source->isArray())
            top.elements.push_back(std::move(v));
        else
            top.members.insert(top.source->objectValue()->members()[top.next - 1].key, std::move(v));
    };
    // A container is only opened here and delivered once its children are done; anything else is
    // delivered at once.
    auto visit = [&](const JSONValue& v) {
        if (v.isArray() || v.isObject())
            stack.push_back({&v, 0, {}, {}});
        else if (v.isNumber() && !std::isfinite(*v.numberValue()))
            deliver(JSONValue());
        else
            deliver(v);
    };
    visit(value);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const bool isArray = frame.source->isArray();
        const size_t count =
            isArray ? frame.source->arrayValue()->size() : frame.source->objectValue()->members().size();
        // An empty container is complete on its first turn.
        if (frame.next == count) {
            JSONValue built = isArray ? JSONValue(std::move(frame.elements)) : JSONValue(std::move(frame.members));
            // Popped before delivery, so that the finished container lands in its parent and not
            // in itself.
            stack.pop_back();
            deliver(std::move(built));
            continue;
        }
        const JSONValue& child = isArray ? (*frame.source->arrayValue())[frame.next]
                                         : frame.source->objectValue()->members()[frame.next].value;
        // Must come before visit(), which may push a frame and reallocate the stack, leaving
        // `frame` dangling. `child` stays valid because it refers to the source value.
        ++frame.next;
        visit(child);
    }
    return result;
}

// MARK: - Moving the former product's store

bool StoreFiles::migrateLegacy(const QString& from, const QString& to, const QDateTime& now)
{
    const QString oldRoot = StorePaths::clean(from);
    const QString newRoot = StorePaths::clean(to);
    // Two stores are never merged: with anything at the new place, the old one stays untouched.
    if (StorePaths::kindOf(oldRoot) == StorePaths::Kind::None || StorePaths::kindOf(newRoot) != StorePaths::Kind::None)
        return false;
    // A single rename moves the whole store or nothing. Between two file systems it fails, and the
    // old store remains where it was.
    if (!move(oldRoot, newRoot))
        return false;
    const QString note = QStringLiteral("Moved here from ") + oldRoot
                         + QStringLiteral(" when Pellinor was renamed Merrowby (") + now.toUTC().toString(Qt::ISODate)
                         + QStringLiteral(").\n");
    // Also brings the moved root to the store's mode.
    (void)StorePaths::writeAtomically(newRoot, newRoot + QStringLiteral("/migrated-from-Pellinor.txt"), note.toUtf8());
    // The move is what counts; a note that couldn't be written doesn't change the answer.
    return true;
}
} // namespace merrowby
