/*
 * Converts approval records to and from JSON, maintains their sender and block lists, hashes them,
 * and builds the subject of a permission check from a document and its record. Decoding is all or
 * nothing: small typed readers return nothing on a wrong type, and one such failure rejects the
 * whole record. Encoding uses the same keys, so a key changed on one side has to change on the
 * other. Building a subject is lenient instead, and passes over permission entries it can't read.
 */
#include "core/grants/GrantRecord.h"

#include "core/text/Hashing.h"
#include "core/text/Unicode.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <utility>

namespace merrowby {

namespace {

// A member that counts as given: there and not null.
const JSONValue* given(const JSONObject& object, const char* key)
{
    const JSONValue* value = object.find(QString::fromLatin1(key));
    return value && !value->isNull() ? value : nullptr;
}

// One element that isn't text fails the whole list, so a damaged list is never mistaken for a
// shorter one.
std::optional<QStringList> texts(const JSONValue& value)
{
    const JSONArray* array = value.arrayValue();
    if (!array)
        return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(array->size()));
    for (const JSONValue& element : *array) {
        std::optional<QString> text = element.stringValue();
        if (!text)
            return std::nullopt;
        list.append(std::move(*text));
    }
    return list;
}

std::optional<QMap<QString, QString>> textMap(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    QMap<QString, QString> map;
    for (const JSONObject::Member& member : *object) {
        std::optional<QString> text = member.value.stringValue();
        if (!text)
            return std::nullopt;
        map.insert(member.key, std::move(*text));
    }
    return map;
}

// As with the lists, a single pin that can't be decoded fails the whole map.
std::optional<QMap<QString, PinnedBinary>> binaryMap(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    QMap<QString, PinnedBinary> map;
    for (const JSONObject::Member& member : *object) {
        std::optional<PinnedBinary> binary = PinnedBinary::decode(member.value);
        if (!binary)
            return std::nullopt;
        map.insert(member.key, std::move(*binary));
    }
    return map;
}

// Reads a member that may be left out: a missing one keeps `into` as it is; false when it is
// given with the wrong type.
template <typename Value, typename Read>
bool readMember(const JSONObject& object, const char* key, Read read, Value& into)
{
    const JSONValue* value = given(object, key);
    if (!value)
        return true;
    // The readers return an optional, and `into` is assigned only once that holds a value, so a
    // failed read leaves the field untouched.
    auto decoded = read(*value);
    if (!decoded)
        return false;
    into = std::move(*decoded);
    return true;
}

JSONValue textArray(const QStringList& list)
{
    JSONArray array;
    array.reserve(size_t(list.size()));
    for (const QString& text : list)
        array.emplace_back(text);
    return JSONValue(std::move(array));
}

// Order by code points doesn't depend on the locale, so the same apps give the same stored list
// everywhere.
void sortTexts(QStringList& list)
{
    list = Unicode::sortedByCodePoints(std::move(list));
}

} // namespace

JSONValue PinnedBinary::json() const
{
    // A double holds every 32-bit integer exactly, so the owner survives writing and reading.
    return JSONValue{{QStringLiteral("path"), path}, {QStringLiteral("owner"), double(owner)}};
}

std::optional<PinnedBinary> PinnedBinary::decode(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    const JSONValue* path = given(*object, "path");
    const JSONValue* owner = given(*object, "owner");
    if (!path || !owner || !path->isString())
        return std::nullopt;
    // An unsigned 32-bit number: whole and in range.
    const std::optional<double> number = owner->numberValue();
    // 501 passes, while -1, 4294967296 and 501.5 (which truncates to 501) fail. Not-a-number
    // passes the range tests but differs from itself in the last one. The cast below relies on
    // this, as converting a double outside the range is undefined.
    if (!number || *number < 0 || *number > 4294967295.0 || std::trunc(*number) != *number)
        return std::nullopt;
    return PinnedBinary{*path->stringValue(), std::uint32_t(*number)};
}

// The trust key, the sandbox flag and the two app lists are not parameters; they start absent or
// false and are set on the finished record.
GrantRecord::GrantRecord(QStringList granted, double approvedAt, std::optional<QString> via,
                         QMap<QString, PinnedBinary> binaries, QStringList connections, QMap<QString, QString> files,
                         bool sync, std::optional<QString> behaviour)
    : granted(std::move(granted)),
      approvedAt(approvedAt),
      via(std::move(via)),
      binaries(std::move(binaries)),
      connections(std::move(connections)),
      files(std::move(files)),
      sync(sync),
      behaviour(std::move(behaviour))
{}

std::optional<GrantRecord> GrantRecord::decode(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;

    // These two are read ahead of the rest because the constructor needs them and they have no
    // default to fall back on.
    const JSONValue* grantedValue = given(*object, "granted");
    const JSONValue* approvedValue = given(*object, "approved_at");
    if (!grantedValue || !approvedValue)
        return std::nullopt;
    std::optional<QStringList> grantedTexts = texts(*grantedValue);
    const std::optional<double> approved = approvedValue->numberValue();
    if (!grantedTexts || !approved)
        return std::nullopt;
    GrantRecord record(std::move(*grantedTexts), *approved);

    const auto text = [](const JSONValue& v) { return v.stringValue(); };
    const auto flag = [](const JSONValue& v) { return v.boolValue(); };
    // The chain stops at the first member of a wrong type. The record may be partly filled by
    // then, but it is discarded: {"granted": [], "approved_at": 1, "sync": "on"} gives no record
    // at all, while leaving out "sync" gives one with false.
    const bool wellTyped =
        readMember(*object, "via", text, record.via) && readMember(*object, "binaries", binaryMap, record.binaries)
        && readMember(*object, "connections", texts, record.connections)
        && readMember(*object, "files", textMap, record.files) && readMember(*object, "sync", flag, record.sync)
        && readMember(*object, "behaviour_hash", text, record.behaviour)
        && readMember(*object, "trusted_hash", text, record.trusted)
        && readMember(*object, "sandboxed_run", flag, record.sandboxedRun)
        && readMember(*object, "app_senders", texts, record.appSenders)
        && readMember(*object, "blocked_apps", texts, record.blockedApps);
    if (!wellTyped)
        return std::nullopt;
    return record;
}

JSONValue GrantRecord::json() const
{
    JSONObject object;
    object.insert(QStringLiteral("granted"), textArray(granted));
    if (via)
        object.insert(QStringLiteral("via"), *via);
    JSONObject pins;
    for (auto it = binaries.cbegin(); it != binaries.cend(); ++it)
        pins.insert(it.key(), it.value().json());
    // Written even when empty, as are the connections, the files and both flags. Only the optional
    // members are left out, so that absent reads back as absent rather than as empty.
    object.insert(QStringLiteral("binaries"), JSONValue(std::move(pins)));
    object.insert(QStringLiteral("connections"), textArray(connections));
    JSONObject hashes;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        hashes.insert(it.key(), it.value());
    object.insert(QStringLiteral("files"), JSONValue(std::move(hashes)));
    object.insert(QStringLiteral("sync"), sync);
    object.insert(QStringLiteral("approved_at"), approvedAt);
    if (behaviour)
        object.insert(QStringLiteral("behaviour_hash"), *behaviour);
    if (trusted)
        object.insert(QStringLiteral("trusted_hash"), *trusted);
    object.insert(QStringLiteral("sandboxed_run"), sandboxedRun);
    if (appSenders)
        object.insert(QStringLiteral("app_senders"), textArray(*appSenders));
    if (blockedApps)
        object.insert(QStringLiteral("blocked_apps"), textArray(*blockedApps));
    return JSONValue(std::move(object));
}

bool GrantRecord::noteAppSender(const QString& app)
{
    // An absent list is treated as an empty one, so the first sender creates it.
    QStringList senders = appSenders.value_or(QStringList());
    // Leaves before anything is changed, so a false result also means that the record is as it
    // was.
    if (senders.contains(app))
        return false;
    senders.append(app);
    sortTexts(senders);
    appSenders = std::move(senders);
    return true;
}

void GrantRecord::setBlocked(const QString& app, bool blocked)
{
    QStringList apps = blockedApps.value_or(QStringList());
    // Taking the app out first serves both directions: unblocking is then finished, and blocking
    // an app twice doesn't list it twice.
    apps.removeAll(app);
    if (blocked)
        apps.append(app);
    if (apps.isEmpty()) {
        // Equality tells an absent list from an empty one, so after the last unblocking the record
        // equals one that never had a block.
        blockedApps.reset();
        return;
    }
    sortTexts(apps);
    // decode accepts repeats and any order, so a list read from a file may still hold them.
    // Blocking "a" in ["c", "b", "c"] gives ["a", "b", "c", "c"] after the sort and ["a", "b",
    // "c"] here.
    apps.removeDuplicates();
    blockedApps = std::move(apps);
}

GrantRecord GrantRecord::keepingAppSenders(const std::optional<GrantRecord>& earlier) const
{
    // The earlier lists replace this record's own even when they are absent; the two are not
    // merged. All other fields stay those of this record, which itself is not changed.
    GrantRecord record = *this;
    record.appSenders = earlier ? earlier->appSenders : std::nullopt;
    record.blockedApps = earlier ? earlier->blockedApps : std::nullopt;
    return record;
}

size_t qHash(const PinnedBinary& binary, size_t seed)
{
    return Hashing::combine(Hashing::combine(seed, qHash(binary.path)), size_t(binary.owner));
}

size_t qHash(const GrantRecord& record, size_t seed)
{
    // The length goes in after the elements, so that an empty list also leaves its mark and the
    // end of each list counts.
    auto texts = [](size_t h, const QStringList& list) {
        for (const QString& text : list)
            h = Hashing::combine(h, qHash(text));
        return Hashing::combine(h, size_t(list.size()));
    };
    // The 1 marks a text that is present, so that an empty text and an absent one feed different
    // values.
    auto optionalText = [](size_t h, const std::optional<QString>& text) {
        return text ? Hashing::combine(h, Hashing::combine(1, qHash(*text))) : Hashing::combine(h, 0);
    };
    // Equality tells an absent list from an empty one, and so does this: absent mixes in 0, empty
    // mixes in 1 and then the length 0.
    auto optionalTexts = [&](size_t h, const std::optional<QStringList>& list) {
        return list ? texts(Hashing::combine(h, 1), *list) : Hashing::combine(h, 0);
    };

    // Covers the same fields as the defaulted comparison. A field may be left out of the hash, but
    // one that equality ignored must not go in, or equal records could hash differently.
    size_t h = texts(seed, record.granted);
    h = Hashing::combine(h, qHash(record.approvedAt));
    h = optionalText(h, record.via);
    // QMap iterates in key order, so equal maps feed the same sequence however they were filled.
    for (auto it = record.binaries.cbegin(); it != record.binaries.cend(); ++it)
        h = Hashing::combine(Hashing::combine(h, qHash(it.key())), qHash(it.value()));
    h = texts(h, record.connections);
    for (auto it = record.files.cbegin(); it != record.files.cend(); ++it)
        h = Hashing::combine(Hashing::combine(h, qHash(it.key())), qHash(it.value()));
    h = Hashing::combine(h, size_t(record.sync));
    h = optionalText(h, record.behaviour);
    h = optionalText(h, record.trusted);
    h = Hashing::combine(h, size_t(record.sandboxedRun));
    h = optionalTexts(h, record.appSenders);
    return optionalTexts(h, record.blockedApps);
}

namespace {

// The result can be shorter than the input, so positions in the two don't correspond.
std::vector<Permission> parsePermissions(const QStringList& texts)
{
    std::vector<Permission> permissions;
    permissions.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        if (std::optional<Permission> permission = Permission::parse(text))
            permissions.push_back(std::move(*permission));
    return permissions;
}

// More lenient than the reader for stored records: without a "permissions" array the list is
// empty, and an element that isn't text is skipped, so two texts with a number between them give
// two entries.
QStringList declaredTexts(const JSONValue& document)
{
    QStringList list;
    if (const JSONArray* array = document["permissions"].arrayValue())
        for (const JSONValue& element : *array)
            if (std::optional<QString> text = element.stringValue())
                list.append(std::move(*text));
    return list;
}

} // namespace

GrantSubject::GrantSubject(QString app, const QStringList& declared, const QStringList& granted,
                           std::optional<EventLog> log, std::optional<Origin> via)
    : app(std::move(app)),
      declared(parsePermissions(declared)),
      granted(parsePermissions(granted)),
      log(std::move(log)),
      via(std::move(via))
{}

// The origin comes from the argument, for the run that asks now; the one stored in the record is
// not used.
GrantSubject::GrantSubject(const JSONValue& document, const std::optional<GrantRecord>& grants,
                           std::optional<EventLog> log, std::optional<Origin> via)
    : GrantSubject(document["app"].stringValue().value_or(QStringLiteral("unknown")), declaredTexts(document),
                   grants ? grants->granted : QStringList(), std::move(log), std::move(via))
{
    // The delegated constructor takes only the granted texts, so the rest of the record is copied
    // here. Without a record nothing is granted and these fields keep their empty defaults.
    // Secrets, connection details, settings and the sandbox are not set by either constructor.
    if (grants) {
        binaries = grants->binaries;
        connections = grants->connections;
        files = grants->files;
        sync = grants->sync;
    }
}
} // namespace merrowby
