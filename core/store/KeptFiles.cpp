/*
 * Moves a card's files between its folder, the trash inside it and deletion, and keeps a small
 * ledger beside them of what a remote site still holds. Which files stay is decided by the ids
 * found in the app's state, so the id in a stored name is what ties disk, state and ledger
 * together. Keeping a file copies it in and returns a value for the state; a sweep later compares
 * the folder with that state. Code that deletes files passes their ids to the ledger, which turns
 * uploaded ones into deletions owed. The remaining functions read, strip or put back the keys
 * carried in state values.
 */
#include "core/store/KeptFiles.h"

#include "core/platform/FileInput.h"
#include "core/store/FileOps.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace merrowby {

namespace {

// Exactly 32 characters, so a random number modulo 32 picks each with equal chance. The patterns
// in isID and referenced spell out the same set as a-z2-7 and must change together with it.
constexpr char16_t alphabet[] = u"abcdefghijklmnopqrstuvwxyz234567";
// Both id patterns repeat this length as a literal 20; a new length here alone would make ids that
// isID refuses.
constexpr qsizetype idLetters = 20;
// Must stay a multiple of 4, because keyText fills the buffer as 32-bit words: 32 bytes are 8
// words.
constexpr qsizetype keyLength = 32;

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Takes the text before the first dot, skipping empty pieces: "f_x.tar.gz" gives "f_x", and ".f_x"
// gives "f_x" too, which is why listKept tests for a leading dot separately. A name of dots alone
// gives an empty string.
QString stem(const QString& name)
{
    const QStringList pieces = lastComponent(name).split(u'.', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

struct Listed {
    QString name;
    qint64 size;
    std::optional<qint64> modified; // seconds
};

// The kept files directly in the folder: regular files (never a link) named by an id.
std::vector<Listed> listKept(const QString& folder)
{
    std::vector<Listed> found;
    const StorePaths::Descriptor dir(StorePaths::openFolder(AT_FDCWD, folder));
    if (dir.fd < 0)
        return found;
    for (const QString& name : StorePaths::names(dir.fd)) {
        if (name.startsWith(u'.') || !KeptFiles::isID(stem(name)))
            continue;
        // The lookup is relative to the folder already opened and doesn't follow links, so a
        // symbolic link reports itself, fails the regular-file test and is left out.
        struct stat status {};
        if (::fstatat(dir.fd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            continue;
        found.push_back({name, qint64(status.st_size), qint64(status.st_mtim.tv_sec)});
    }
    return found;
}

QString trashOf(const QString& folder)
{
    return folder + u'/' + KeptFiles::trashName;
}

QString base64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString keyText()
{
    QByteArray bytes(keyLength, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), keyLength / 4);
    return base64url(bytes);
}

// Sets both access and modification time, splitting milliseconds into seconds and nanoseconds:
// 1500 ms becomes 1 s and 500000000 ns. The sweep uses this stamp as the moment a file entered the
// trash.
bool setModified(const QString& path, const QDateTime& now)
{
    const qint64 ms = now.toMSecsSinceEpoch();
    const struct timespec time {
        ms / 1000, (ms % 1000) * 1000000
    };
    const struct timespec times[2] = {time, time};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// MARK: - Ids and references

QString KeptFiles::prefix()
{
    return QStringLiteral("files/");
}

bool KeptFiles::isKept(const QString& text)
{
    return text.startsWith(prefix());
}

bool KeptFiles::isID(const QString& text)
{
    // The pattern is tied to both ends of the text, and \z, unlike $, doesn't let a trailing line
    // break through.
    static const QRegularExpression pattern(QStringLiteral("\\Af_[a-z2-7]{20}\\z"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> KeptFiles::id(const QString& nameOrPath)
{
    QString trimmed = nameOrPath;
    // With a slash left at the end, the last component would be empty and no id would be found.
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString found = stem(trimmed);
    return isID(found) ? std::optional<QString>(found) : std::nullopt;
}

QString KeptFiles::path(const JSONValue& value)
{
    // An object whose "path" is missing or isn't a string falls through to the plain text below.
    if (const std::optional<QString> text = value[QStringLiteral("path")].stringValue(); value.isObject() && text)
        return *text;
    return value.plainText();
}

QString KeptFiles::newID()
{
    QString id = QStringLiteral("f_");
    for (qsizetype i = 0; i < idLetters; ++i)
        id += QChar(alphabet[QRandomGenerator::system()->generate64() % 32]);
    return id;
}

// MARK: - Usage and references

KeptFiles::Usage KeptFiles::usage(const QString& folder)
{
    Usage total;
    for (const Listed& file : listKept(folder)) {
        ++total.files;
        total.bytes += file.size;
    }
    return total;
}

KeptFiles::Usage KeptFiles::trashUsage(const QString& folder)
{
    return usage(trashOf(folder));
}

// Here the pattern isn't tied to the ends, so an id inside a longer sentence or path also counts
// as a reference and keeps its file from being trashed. Nested values wait on an explicit stack,
// so deep nesting doesn't use up the call stack.
QSet<QString> KeptFiles::referenced(const JSONObject& state)
{
    static const QRegularExpression mention(QStringLiteral("f_[a-z2-7]{20}"));
    QSet<QString> ids;
    std::vector<JSONValue> pending;
    for (const JSONObject::Member& member : state)
        pending.push_back(member.value);
    while (!pending.empty()) {
        // The value must leave the stack before its children are pushed: the list and object
        // pointers below point into it, and growing the vector could move its elements.
        const JSONValue value = std::move(pending.back());
        pending.pop_back();
        if (const JSONArray* list = value.arrayValue())
            pending.insert(pending.end(), list->begin(), list->end());
        else if (const JSONObject* object = value.objectValue())
            for (const JSONObject::Member& member : *object)
                pending.push_back(member.value);
        else if (const std::optional<QString> text = value.stringValue(); text && text->contains(u"f_"))
            for (auto match = mention.globalMatch(*text); match.hasNext();)
                ids.insert(match.next().captured());
    }
    return ids;
}

// MARK: - Keeping

JSONValue KeptFiles::keep(const QString& source, const QString& folder, bool withKey)
{
    const QString name = lastComponent(source);
    // Builds the value from the file as stored, then sets the names from the source. "base" drops
    // the last extension only: "a.tar.gz" gives "a.tar", while ".profile" has its dot at position
    // 0 and stays whole.
    const auto valueOf = [&](const QString& stored, const QString& id) {
        JSONObject value = *FileInput::info(folder + u'/' + stored).objectValue();
        value.insert(QStringLiteral("id"), id);
        value.insert(QStringLiteral("path"), prefix() + stored);
        value.insert(QStringLiteral("name"), name);
        const qsizetype dot = name.lastIndexOf(u'.');
        value.insert(QStringLiteral("base"), dot > 0 ? name.left(dot) : name);
        return value;
    };
    const QString parent = source.left(source.lastIndexOf(u'/'));
    // Comparing resolved folders recognises a file of this card even when its path is spelled
    // differently, so handing one back makes no second copy. This path adds no key, even with
    // withKey; KeptSync::keepingKeys can put back one the state still has.
    if (const std::optional<QString> existing = id(name);
        existing && FileInput::canonical(parent) == FileInput::canonical(folder)) {
        // Already one of this card's files: only a regular file counts, never a link.
        if (StorePaths::kindOf(folder + u'/' + name) == StorePaths::Kind::File)
            return JSONValue(valueOf(name, *existing));
    }

    // A link given as the source is followed here: type and size are those of its target, but the
    // value keeps the link's own name.
    const QString resolved = FileInput::canonical(source);
    struct stat status {};
    if (::stat(QFile::encodeName(resolved).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        throw CapabilityFailure(QStringLiteral("'") + name + QStringLiteral("' isn't a file, so it can't be kept"));
    if (status.st_size <= 0)
        throw CapabilityFailure(QStringLiteral("'") + name + QStringLiteral("' is empty, so there's nothing to keep"));
    if (status.st_size > maxFileBytes)
        throw CapabilityFailure(QStringLiteral("'") + name
                                + QStringLiteral("' is over 25 MB, the most a card keeps in one file"));
    // Files in the trash don't count towards the limits. With 1999 files kept one more is
    // accepted, with 2000 it is refused; a file that fills the byte limit exactly still fits.
    const Usage used = usage(folder);
    if (used.files >= maxFiles)
        throw CapabilityFailure(QStringLiteral("This card already keeps ") + QString::number(maxFiles)
                                + QStringLiteral(" files on this device. Remove some to make room"));
    if (used.bytes + qint64(status.st_size) > maxBytes)
        throw CapabilityFailure(
            QStringLiteral("This card already keeps 2 GB of files on this device. Remove some to make room"));

    const auto failure = [&](const QString& why) {
        return CapabilityFailure(QStringLiteral("Couldn't keep '") + name + QStringLiteral("': ") + why);
    };
    // Folders are made only after the checks above, so a refused source leaves no empty folder
    // behind.
    if (Result<> made = StorePaths::makeFolders(folder, folder); !made)
        throw failure(made.error());
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
    // Only a short extension of ASCII letters and digits is carried over: "Photo.JPEG" is stored
    // as id.jpeg and "a.tar.gz" as id.gz, but "notes.bak~" gets the bare id. A stored name thus
    // has at most one dot, and stem gives the id back.
    const bool plain = !extension.isEmpty() && extension.size() <= 8
                       && std::all_of(extension.begin(), extension.end(),
                                      [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); });
    const QString id = newID();
    const QString stored = plain ? id + u'.' + extension : id;
    if (Result<> copied = StorePaths::copyNew(resolved, folder + u'/' + stored); !copied)
        throw failure(copied.error());
    // Must follow the copy, since valueOf reads the details of the stored file.
    JSONObject value = valueOf(stored, id);
    if (withKey)
        value.insert(QStringLiteral("key"), keyText());
    return JSONValue(std::move(value));
}

std::optional<QString> KeptFiles::resolve(const QString& reference, const std::optional<QString>& folder)
{
    if (!folder || !isKept(reference))
        return std::nullopt;
    const QString rest = reference.mid(prefix().size());
    // The name must be one that safeName leaves unchanged and must begin with an id, so a
    // reference can't name the ledger or the trash folder.
    if (FilesSave::safeName(rest) != rest || !id(rest))
        return std::nullopt;
    const QString base = FileInput::canonical(*folder);
    const QString candidate = FileInput::canonical(*folder + u'/' + rest);
    // The slash matters: without it "/data/kept2/x" would pass as lying inside "/data/kept". A
    // link leading out of the folder resolves to a path elsewhere and fails the same test.
    if (!candidate.startsWith(base + u'/') || StorePaths::kindOf(candidate) == StorePaths::Kind::None)
        return std::nullopt;
    return candidate;
}

// MARK: - Sweeping and deleting

KeptFiles::Sweep KeptFiles::sweep(const QString& folder, const QSet<QString>& referenced, const QDateTime& now)
{
    Sweep counts;
    const QString trash = trashOf(folder);
    for (const Listed& file : listKept(folder)) {
        if (referenced.contains(stem(file.name)))
            continue;
        const QString target = trash + u'/' + file.name;
        // An older trash entry of the same name is cleared first. If either step fails, the file
        // stays where it is, and a later sweep can try again.
        if (!StorePaths::makeFolders(folder, trash) || !StorePaths::remove(target))
            continue;
        if (StorePaths::moveNew(folder + u'/' + file.name, target)) {
            // The age check below reads the modification time, so it has to be reset after the
            // move. A file last changed 40 days ago could otherwise count as expired in this same
            // sweep.
            setModified(target, now);
            ++counts.trashed;
        }
    }
    QStringList deleted;
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    // The trash is listed after the first loop, so it includes files moved a moment ago; their
    // fresh stamp gives them an age of about zero.
    for (const Listed& file : listKept(trash)) {
        const QString inTrash = trash + u'/' + file.name;
        const std::optional<QString> fileID = id(file.name);
        if (fileID && referenced.contains(*fileID)) {
            // When the folder already has a file of this name, that one wins and the trash copy
            // goes, without counting as restored.
            if (StorePaths::kindOf(folder + u'/' + file.name) != StorePaths::Kind::None)
                StorePaths::remove(inTrash);
            else if (StorePaths::moveNew(inTrash, folder + u'/' + file.name))
                ++counts.restored;
            // A referenced file skips the age check even if moving it back failed, so it isn't
            // deleted while the state still mentions it.
            continue;
        }
        // The file must be older than the limit: at exactly 2592000 seconds it stays. A missing
        // time counts as now, which keeps the file.
        if (nowSeconds - file.modified.value_or(nowSeconds) > trashAge && StorePaths::remove(inTrash)) {
            ++counts.deleted;
            if (fileID)
                deleted << *fileID;
        }
    }
    // Only files deleted for good reach the ledger. Those just trashed may come back, so their
    // site copies are left alone.
    KeptSync::forget(deleted, folder, false);
    return counts;
}

std::optional<KeptFiles::Sweep> KeptFiles::sweepApp(const StoreFiles& store, const QString& app, const QDateTime& now)
{
    const std::optional<QString> folder = store.keptFolder(app);
    const std::optional<JSONObject> state = store.state(app);
    if (!folder || !state)
        return std::nullopt;
    return sweep(*folder, referenced(*state), now);
}

QStringList KeptFiles::emptyTrash(const QString& folder)
{
    QStringList deleted;
    const QString trash = trashOf(folder);
    // An id is reported only when its file was really removed, so a failed removal doesn't cause a
    // site copy to be deleted.
    for (const Listed& file : listKept(trash))
        if (StorePaths::remove(trash + u'/' + file.name))
            if (const std::optional<QString> fileID = id(file.name))
                deleted << *fileID;
    KeptSync::forget(deleted, folder, false);
    return deleted;
}

QStringList KeptFiles::deleteAll(const QString& folder)
{
    // The ids must be collected before the removal, because they are read from the file names.
    QStringList ids;
    for (const QString& place : {folder, trashOf(folder)})
        for (const Listed& file : listKept(place))
            ids << stem(file.name);
    // The ledger lies inside the folder being removed, so it is read first and written back
    // afterwards. Only then can forget add the new deletions to the old ones; another order would
    // lose debts to the site.
    const KeptSync::Ledger owed = KeptSync::ledger(folder);
    StorePaths::remove(folder);
    KeptSync::save(owed, folder);
    KeptSync::forget(ids, folder, true);
    return ids;
}

// MARK: - Sync keys and the ledger

QString KeptSync::newKey()
{
    return keyText();
}

std::optional<QByteArray> KeptSync::keyBytes(const QString& text)
{
    // Checking the characters first refuses padding, "+" and "/", and keeps letters outside
    // Latin-1 from being replaced during the conversion below. An empty text passes this test but
    // fails the length check.
    const bool urlAlphabet = std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
               || c == u'_';
    });
    if (!urlAlphabet)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                                                            | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != keyLength)
        return std::nullopt;
    return decoded.decoded;
}

namespace {

// An id alone is enough here, with no look at the path, so withoutKeys removes keys from more
// objects than needsKey would ask to fill.
bool isKeptObject(const JSONValue& value)
{
    const std::optional<QString> id = value[QStringLiteral("id")].stringValue();
    return value.isObject() && id && KeptFiles::isID(*id);
}

// Walks depth first, an object before its members, which gives refs its order. The id, the id in
// the path and a decodable key must all agree before an object is taken.
void collectRefs(const JSONValue& value, QList<KeptSync::Ref>& found, QSet<QString>& seen)
{
    if (const JSONArray* list = value.arrayValue()) {
        for (const JSONValue& element : *list)
            collectRefs(element, found, seen);
        return;
    }
    const JSONObject* object = value.objectValue();
    if (!object)
        return;
    const std::optional<QString> id = value[QStringLiteral("id")].stringValue();
    const std::optional<QString> path = value[QStringLiteral("path")].stringValue();
    const std::optional<QString> key = value[QStringLiteral("key")].stringValue();
    if (id && KeptFiles::isID(*id) && path && KeptFiles::isKept(*path) && key && !seen.contains(*id)) {
        const QString name = path->mid(KeptFiles::prefix().size());
        const std::optional<QByteArray> bytes = KeptSync::keyBytes(*key);
        if (FilesSave::safeName(name) == name && KeptFiles::id(name) == id && bytes) {
            found.append({*id, name, *bytes});
            // Marked only once accepted, so an object with a bad key doesn't hide a later good one
            // with the same id.
            seen.insert(*id);
        }
    }
    for (const JSONObject::Member& member : *object)
        collectRefs(member.value, found, seen);
}

// Returns a changed copy and leaves the input as it was. The change runs on an object before its
// members are visited, so a member it removes is not walked and one it adds is.
JSONValue rebuild(const JSONValue& value, const std::function<void(JSONObject&)>& change)
{
    if (const JSONArray* list = value.arrayValue()) {
        JSONArray elements;
        elements.reserve(list->size());
        for (const JSONValue& element : *list)
            elements.push_back(rebuild(element, change));
        return JSONValue(std::move(elements));
    }
    const JSONObject* object = value.objectValue();
    if (!object)
        return value;
    JSONObject members = *object;
    change(members);
    JSONObject result;
    for (const JSONObject::Member& member : members)
        result.insert(member.key, rebuild(member.value, change));
    return JSONValue(std::move(result));
}

// A "key" member of whatever type counts as present, so an explicit null is not replaced.
bool needsKey(const JSONObject& object)
{
    const std::optional<QString> id = object.value(QStringLiteral("id")).stringValue();
    const std::optional<QString> path = object.value(QStringLiteral("path")).stringValue();
    return id && KeptFiles::isID(*id) && !object.contains(QStringLiteral("key")) && path && KeptFiles::isKept(*path);
}

bool anyNeedsKey(const JSONValue& value)
{
    if (const JSONArray* list = value.arrayValue())
        return std::any_of(list->begin(), list->end(), anyNeedsKey);
    const JSONObject* object = value.objectValue();
    if (!object)
        return false;
    return needsKey(*object) || std::any_of(object->begin(), object->end(), [](const JSONObject::Member& member) {
               return anyNeedsKey(member.value);
           });
}

// Only text keys are gathered, and a later one replaces an earlier one for the same id, unlike
// refs, which takes the first.
void gatherKeys(const JSONValue& value, QHash<QString, JSONValue>& keys)
{
    if (const JSONArray* list = value.arrayValue()) {
        for (const JSONValue& element : *list)
            gatherKeys(element, keys);
        return;
    }
    const JSONObject* object = value.objectValue();
    if (!object)
        return;
    const std::optional<QString> id = value[QStringLiteral("id")].stringValue();
    if (id && KeptFiles::isID(*id) && value[QStringLiteral("key")].isString())
        keys.insert(*id, value[QStringLiteral("key")]);
    for (const JSONObject::Member& member : *object)
        gatherKeys(member.value, keys);
}

QStringList sortedUnique(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The leading dot makes listKept pass over the ledger, so it is neither counted nor swept.
QString ledgerPath(const QString& folder)
{
    return folder + QStringLiteral("/.sync.json");
}

} // namespace

QList<KeptSync::Ref> KeptSync::refs(const JSONValue& value)
{
    QList<Ref> found;
    QSet<QString> seen;
    collectRefs(value, found, seen);
    return found;
}

JSONValue KeptSync::withoutKeys(const JSONValue& value)
{
    return rebuild(value, [](JSONObject& object) {
        if (isKeptObject(JSONValue(object)))
            object.remove(QStringLiteral("key"));
    });
}

JSONValue KeptSync::keepingKeys(const JSONValue& value, const JSONObject& state)
{
    // Values with no gap are returned as they are, which spares a walk through the whole state and
    // a rebuild.
    if (!anyNeedsKey(value))
        return value;
    QHash<QString, JSONValue> keys;
    for (const JSONObject::Member& member : state)
        gatherKeys(member.value, keys);
    if (keys.isEmpty())
        return value;
    return rebuild(value, [&](JSONObject& object) {
        if (!needsKey(object))
            return;
        // Reading the id without a check is fine here because needsKey has just found it to be a
        // string.
        const auto key = keys.constFind(*object.value(QStringLiteral("id")).stringValue());
        if (key != keys.cend())
            object.insert(QStringLiteral("key"), *key);
    });
}

KeptSync::Ledger KeptSync::ledger(const QString& folder)
{
    const std::optional<QByteArray> bytes = StorePaths::readRegular(AT_FDCWD, ledgerPath(folder), 16 * 1024 * 1024);
    if (!bytes)
        return {};
    const std::optional<JSONValue> document = JSONValue::parse(*bytes);
    if (!document || !document->isObject())
        return {};
    // A missing list simply stays empty, but a member that isn't a list, or an element that isn't
    // text, discards everything read so far, so a half-read ledger is not returned.
    Ledger read;
    for (const auto& [key, list] :
         {std::pair{QStringLiteral("uploaded"), &read.uploaded}, std::pair{QStringLiteral("deletes"), &read.deletes},
          std::pair{QStringLiteral("dropped"), &read.dropped}}) {
        const JSONValue* member = document->member(key);
        if (!member)
            continue;
        const JSONArray* elements = member->arrayValue();
        if (!elements)
            return {};
        for (const JSONValue& element : *elements) {
            const std::optional<QString> id = element.stringValue();
            if (!id)
                return {};
            *list << *id;
        }
    }
    return read;
}

void KeptSync::save(const Ledger& ledger, const QString& folder)
{
    const QString file = ledgerPath(folder);
    if (ledger.isEmpty()) {
        // StorePaths::remove also takes whole folders, as deleteAll uses it, so a folder that
        // happens to have the ledger's name is left alone.
        if (StorePaths::kindOf(file) != StorePaths::Kind::Folder)
            StorePaths::remove(file);
        return;
    }
    // Other code may append an id twice; duplicates disappear here, on writing: b, a, b is stored
    // as a, b.
    const auto list = [](const QStringList& ids) {
        JSONArray elements;
        for (const QString& id : sortedUnique(ids))
            elements.push_back(id);
        return JSONValue(std::move(elements));
    };
    const JSONValue document{{QStringLiteral("uploaded"), list(ledger.uploaded)},
                             {QStringLiteral("deletes"), list(ledger.deletes)},
                             {QStringLiteral("dropped"), list(ledger.dropped)}};
    (void)StorePaths::writeAtomically(folder, file, document.encoded());
}

// An id not listed as uploaded creates no deletion. With uploaded a, b and the ids b, c, uploaded
// becomes a and deletes gains b; with dropped set, both b and c are noted as dropped.
void KeptSync::applyForget(Ledger& ledger, const QStringList& ids, bool dropped)
{
    for (const QString& id : ids)
        if (ledger.uploaded.contains(id)) {
            ledger.uploaded.removeAll(id);
            ledger.deletes << id;
        }
    if (dropped)
        ledger.dropped << ids;
}

void KeptSync::forget(const QStringList& ids, const QString& folder, bool dropped)
{
    if (ids.isEmpty())
        return;
    // The whole ledger is read, changed and written again, so calls for the same folder must not
    // overlap.
    Ledger current = ledger(folder);
    applyForget(current, ids, dropped);
    save(current, folder);
}

void KeptSync::leave(const QString& folder, const QString& to)
{
    const Ledger going = ledger(folder);
    // Uploads become deletions as well, since the folder that listed them is going away. The
    // dropped list is not handed over, and the old ledger itself is left unchanged.
    const QStringList debts = going.deletes + going.uploaded;
    if (debts.isEmpty())
        return;
    Ledger taking = ledger(to);
    taking.deletes << debts;
    save(taking, to);
}

bool KeptSync::owesDeletes(const QString& folder)
{
    return !ledger(folder).deletes.isEmpty();
}

// An empty file still takes one chunk. 4194304 bytes give 1, one byte more gives 2, and the
// largest kept file, 26214400 bytes, gives 7, which equals maxChunks; raising maxFileBytes would
// need that limit checked too.
qint64 KeptSync::chunks(qint64 bytes)
{
    return bytes < 1 ? 1 : (bytes + chunkSize - 1) / chunkSize;
}

} // namespace merrowby
