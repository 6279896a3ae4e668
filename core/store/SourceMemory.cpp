/*
 * Converts an app's memory to one JSON object and back, compares and hashes it, and reads and
 * saves it as the app's runtime.json. encoded() and decode() share the key constants below, so a
 * new field has to be added to both, and to operator== and hash(). Saves go through LaterWrites,
 * and runtime() asks there for pending bytes before it reads the disk, so that it doesn't return a
 * memory older than the last save. Faults in the stored bytes aren't reported: runtime() then
 * returns the empty memory.
 */
#include "core/store/SourceMemory.h"

#include "core/store/LaterWrites_p.h"
#include "core/store/StoreFiles.h"
#include "core/text/Hashing.h"

#include <cmath>

namespace merrowby {

namespace {

// These names are the stored format. After a renaming, existing files would fail to decode for the
// first three, which are required, and silently lose the value for the others.
const QString metaKey = QStringLiteral("meta");
const QString watchedKey = QStringLiteral("watched");
const QString etagsKey = QStringLiteral("etags");
const QString timersKey = QStringLiteral("timersCheckedAt");
const QString alarmsKey = QStringLiteral("alarmsCheckedAt");
const QString syncedKey = QStringLiteral("synced");
const QString unsentKey = QStringLiteral("unsent");
const QString joinedKey = QStringLiteral("joined");

// An optional member: absent when missing or null, otherwise it must read.
template <typename T, typename Read>
bool readOptional(const JSONObject& object, const QString& key, std::optional<T>& out, Read read)
{
    const JSONValue* member = object.find(key);
    // Leaves `out` as it was, so it has to come in empty, as it does from decode()'s new memory.
    if (!member || member->isNull())
        return true;
    auto value = read(*member);
    if (!value)
        return false;
    out = std::move(*value);
    return true;
}

// One member that isn't a string fails the whole map, so decode() never returns half of the tags.
std::optional<QMap<QString, QString>> readTexts(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    QMap<QString, QString> texts;
    for (const auto& member : *object) {
        const auto text = member.value.stringValue();
        if (!text)
            return std::nullopt;
        texts.insert(member.key, *text);
    }
    return texts;
}

// A member {"at": 5, "by": "a"} becomes Stamp{5, "a"}. One that lacks either part, or has it in
// another type, fails the whole map.
std::optional<QMap<QString, SyncedState::Stamp>> readStamps(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    QMap<QString, SyncedState::Stamp> stamps;
    for (const auto& member : *object) {
        const auto at = member.value[QStringLiteral("at")].numberValue();
        const auto by = member.value[QStringLiteral("by")].stringValue();
        if (!member.value.isObject() || !at || !by)
            return std::nullopt;
        stamps.insert(member.key, SyncedState::Stamp{*at, *by});
    }
    return stamps;
}

std::optional<QStringList> readTextList(const JSONValue& value)
{
    const JSONArray* array = value.arrayValue();
    if (!array)
        return std::nullopt;
    QStringList texts;
    for (const JSONValue& element : *array) {
        const auto text = element.stringValue();
        if (!text)
            return std::nullopt;
        texts.append(*text);
    }
    return texts;
}

// The length decides the comma: a lone "{" has size 1 and gets none, anything longer does. So
// `out` must start as just the brace, and `encodedValue` must already be JSON, since it goes in as
// it is.
void appendMember(QByteArray& out, const QString& key, const QByteArray& encodedValue)
{
    out += out.size() > 1 ? "," : "";
    out += JSONValue(key).encoded();
    out += ':';
    out += encodedValue;
}

} // namespace

QByteArray SourceMemory::encoded() const
{
    JSONObject tags;
    for (auto it = etags.cbegin(); it != etags.cend(); ++it)
        tags.insert(it.key(), it.value());

    // Put together by hand because the parts are encoded in two ways: `meta` and `watched` by
    // encodeStored, the rest by encoded().
    QByteArray out = "{";
    appendMember(out, metaKey, StoreFiles::encodeStored(JSONValue(meta), false));
    appendMember(out, watchedKey, StoreFiles::encodeStored(JSONValue(watched), false));
    appendMember(out, etagsKey, JSONValue(tags).encoded());
    // A time that isn't finite is written as null, which reads back as no time.
    if (timersCheckedAt)
        appendMember(out, timersKey, JSONValue(*timersCheckedAt).encoded());
    if (alarmsCheckedAt)
        appendMember(out, alarmsKey, JSONValue(*alarmsCheckedAt).encoded());
    // Tests presence, not content: an empty map is written as {} and reads back as present and
    // empty, which operator== tells apart from absent.
    if (synced) {
        JSONObject stamps;
        for (auto it = synced->cbegin(); it != synced->cend(); ++it) {
            // A null time would make readStamps refuse the map and with it the whole memory, so
            // one bad stamp is dropped here instead.
            if (std::isfinite(it.value().at))
                stamps.insert(it.key(),
                              JSONValue{{QStringLiteral("at"), it.value().at}, {QStringLiteral("by"), it.value().by}});
        }
        appendMember(out, syncedKey, JSONValue(stamps).encoded());
    }
    if (unsent) {
        JSONArray keys;
        for (const QString& key : *unsent)
            keys.emplace_back(key);
        appendMember(out, unsentKey, JSONValue(std::move(keys)).encoded());
    }
    // Presence again: a `joined` of false is written as false, not left out.
    if (joined)
        appendMember(out, joinedKey, JSONValue(*joined).encoded());
    out += '}';
    return out;
}

std::optional<SourceMemory> SourceMemory::decode(const QByteArray& bytes)
{
    const auto value = JSONValue::parse(bytes);
    // This pointer and those found through it point into `value`, which has to outlive them.
    const JSONObject* object = value ? value->objectValue() : nullptr;
    if (!object)
        return std::nullopt;
    const JSONValue* meta = object->find(metaKey);
    const JSONValue* watched = object->find(watchedKey);
    const JSONValue* etags = object->find(etagsKey);
    // For `etags` only presence is tested here; its type is tested by readTexts below.
    if (!meta || !meta->isObject() || !watched || !watched->isObject() || !etags)
        return std::nullopt;
    SourceMemory memory;
    memory.meta = *meta->objectValue();
    memory.watched = *watched->objectValue();
    auto tags = readTexts(*etags);
    if (!tags)
        return std::nullopt;
    memory.etags = std::move(*tags);
    auto number = [](const JSONValue& v) { return v.numberValue(); };
    auto flag = [](const JSONValue& v) { return v.boolValue(); };
    // The first member that doesn't read ends the chain, and the partly filled memory is thrown
    // away.
    if (!readOptional(*object, timersKey, memory.timersCheckedAt, number)
        || !readOptional(*object, alarmsKey, memory.alarmsCheckedAt, number)
        || !readOptional(*object, syncedKey, memory.synced, readStamps)
        || !readOptional(*object, unsentKey, memory.unsent, readTextList)
        || !readOptional(*object, joinedKey, memory.joined, flag))
        return std::nullopt;
    return memory;
}

// Times compare as doubles, so a memory whose time is NaN doesn't equal itself. The order of
// `unsent` counts, as it is a list.
bool operator==(const SourceMemory& a, const SourceMemory& b)
{
    return a.meta == b.meta && a.watched == b.watched && a.etags == b.etags && a.timersCheckedAt == b.timersCheckedAt
           && a.alarmsCheckedAt == b.alarmsCheckedAt && a.synced == b.synced && a.unsent == b.unsent
           && a.joined == b.joined;
}

// Has to agree with operator==: equal memories must give equal hashes. The QMaps are walked in key
// order, so the order of insertion has no effect.
size_t SourceMemory::hash() const
{
    size_t seed = JSONValue(meta).hash();
    seed = Hashing::combine(seed, JSONValue(watched).hash());
    for (auto it = etags.cbegin(); it != etags.cend(); ++it)
        seed = Hashing::combine(Hashing::combine(seed, qHash(it.key())), qHash(it.value()));
    seed = Hashing::combine(seed, timersCheckedAt ? qHash(*timersCheckedAt) : 1);
    seed = Hashing::combine(seed, alarmsCheckedAt ? qHash(*alarmsCheckedAt) : 1);
    if (synced) {
        for (auto it = synced->cbegin(); it != synced->cend(); ++it)
            seed = Hashing::combine(Hashing::combine(seed, qHash(it.key())), it.value().hash());
    } else {
        // An absent map mixes in a mark while an empty one mixes in nothing, which keeps the two
        // apart.
        seed = Hashing::combine(seed, 2);
    }
    seed = Hashing::combine(seed, unsent ? qHash(*unsent) : 3);
    // Three inputs for three states: false gives 4, true gives 5, absent gives 6.
    seed = Hashing::combine(seed, joined ? size_t(*joined) + 4 : 6);
    return seed;
}

// MARK: - The store's runtime file

SourceMemory StoreFiles::runtime(const QString& id) const
{
    const auto file = appFile(id, QStringLiteral("runtime.json"));
    // A memory handed to the background writer is what the file is about to hold.
    std::optional<QByteArray> bytes = file ? LaterWrites::pending(*file) : std::nullopt;
    if (file && !bytes)
        bytes = read(*file);
    if (!bytes)
        return SourceMemory();
    // Bytes that don't decode count as no memory, so the app starts afresh and its next save
    // replaces them.
    return SourceMemory::decode(*bytes).value_or(SourceMemory());
}

// Encodes before handing over, so later changes to `memory` don't reach the pending write. Without
// a path from installedFile nothing is saved, and the caller isn't told.
void StoreFiles::saveRuntime(const QString& id, const SourceMemory& memory) const
{
    // Saved after source runs and inbox events: the main thread doesn't wait for the disk, and
    // a file rewritten this often is swapped with its spare rather than made and synced anew.
    if (const std::optional<QString> file = installedFile(id, QStringLiteral("runtime.json")))
        LaterWrites::write(root, *file, memory.encoded(), LaterWrites::Way::Swapped);
}

// The same bytes for the same file, but through writeAndWait, for callers that need the write
// finished before they go on.
void StoreFiles::saveRuntimeNow(const QString& id, const SourceMemory& memory) const
{
    if (const std::optional<QString> file = installedFile(id, QStringLiteral("runtime.json")))
        LaterWrites::writeAndWait(root, *file, memory.encoded());
}
} // namespace merrowby
