#include "core/store/SyncedState.h"

#include "core/expr/AppScope.h"
#include "core/network/Relay.h"
#include "core/review/SHA256Digest.h"
#include "core/text/Unicode.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace SyncedState {

namespace {

const QString atKey = QStringLiteral("at");
const QString byKey = QStringLiteral("by");

QString deviceText(const std::optional<QString>& device)
{
    return device.value_or(QString());
}

// The whole milliseconds of a moment, never below 1 and, after `previous`, never below its
// time + 1.
double nextAt(const QDateTime& now, const std::optional<Stamp>& previous)
{
    const double ms = double(now.toMSecsSinceEpoch());
    return previous ? std::max(previous->at + 1, ms) : std::max(1.0, ms);
}

// Absent values count as null on both sides.
bool sameValue(const std::optional<JSONValue>& a, const std::optional<JSONValue>& b)
{
    return a.value_or(JSONValue()) == b.value_or(JSONValue());
}

void addUnsent(QStringList& unsent, const QString& key)
{
    if (!unsent.contains(key))
        unsent.append(key);
    unsent = Unicode::sortedByCodePoints(unsent);
}

} // namespace

// MARK: - Keys and inboxes

QStringList keys(const JSONValue& document)
{
    if (document[QStringLiteral("sync")].stringValue() == QStringLiteral("never"))
        return {};
    const JSONValue state = document[QStringLiteral("state")];
    const JSONValue sources = document[QStringLiteral("sources")];
    const JSONObject* declared = state.objectValue();
    const JSONObject* filled = sources.objectValue();
    QStringList found;
    if (!declared)
        return found;
    for (const auto& member : *declared) {
        if (!member.value.isObject() || member.value[QStringLiteral("sync")].boolValue() != true)
            continue;
        // A key a source fills runs on each device by itself, so it never syncs.
        if (filled && filled->contains(member.key))
            continue;
        found.append(member.key);
    }
    return Unicode::sortedByCodePoints(found);
}

QString inbox(const QString& key)
{
    return QStringLiteral("state-") + SHA256Digest::hexPairs(key.toUtf8()).left(16);
}

QStringList inboxes(const JSONValue& document)
{
    QStringList names;
    for (const QString& key : keys(document))
        names.append(inbox(key));
    std::sort(names.begin(), names.end());
    return names;
}

bool isInbox(const QString& name)
{
    static const QString prefix = QStringLiteral("state-");
    constexpr qsizetype digits = 16;
    if (name.size() != prefix.size() + digits || !name.startsWith(prefix))
        return false;
    return std::all_of(name.cbegin() + prefix.size(), name.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

std::optional<QString> key(const QString& name, const JSONValue& document)
{
    for (const QString& candidate : keys(document)) {
        if (inbox(candidate) == name)
            return candidate;
    }
    return std::nullopt;
}

// MARK: - Stamps

Stamp stamp(const QDateTime& now, const std::optional<Stamp>& after, const std::optional<QString>& device)
{
    return Stamp{nextAt(now, after), deviceText(device)};
}

Stamp legacy(const std::optional<QString>& device)
{
    return Stamp{1, deviceText(device)};
}

bool newer(const Stamp& a, const std::optional<Stamp>& b)
{
    if (!b)
        return true;
    if (a.at != b->at)
        return a.at > b->at;
    if (a.by == b->by)
        return false;
    return b->by < a.by;
}

// MARK: - Event bodies

JSONValue body(const JSONValue& value, const Stamp& stamp, const std::optional<QString>& group, int count)
{
    JSONObject object{{QStringLiteral("v"), value}, {atKey, stamp.at}, {byKey, stamp.by}};
    if (group && count >= 2) {
        object.insert(QStringLiteral("g"), *group);
        object.insert(QStringLiteral("n"), double(count));
    }
    return JSONValue(std::move(object));
}

QString newGroup()
{
    quint64 number = 0;
    while (number == 0)
        number = QRandomGenerator::system()->generate64();
    return QString::number(number, 16);
}

std::optional<Group> group(const QByteArray& bytes)
{
    const auto value = JSONValue::parse(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    const auto id = (*value)[QStringLiteral("g")].stringValue();
    const auto count = (*value)[QStringLiteral("n")].numberValue();
    if (!id || id->isEmpty() || Unicode::graphemeCount(*id) > 32 || !count || !std::isfinite(*count) || *count < 2
        || *count > maxKeys)
        return std::nullopt;
    return Group{*id, int(*count)};
}

std::optional<Parsed> parse(const QByteArray& bytes)
{
    const auto value = JSONValue::parse(bytes);
    const JSONObject* object = value ? value->objectValue() : nullptr;
    if (!object)
        return std::nullopt;
    const JSONValue* v = object->find(QStringLiteral("v"));
    const JSONValue* at = object->find(atKey);
    const auto number = at ? at->numberValue() : std::nullopt;
    if (!v || !number || !std::isfinite(*number) || *number < 1 || *number > maxAt)
        return std::nullopt;
    QString by;
    if (const JSONValue* member = object->find(byKey)) {
        if (const auto text = member->stringValue(); text && Relay::isDeviceID(*text))
            by = *text;
    }
    return Parsed{*v, Stamp{std::floor(*number), by}};
}

// MARK: - Runtime memory

SourceMemory prime(const JSONValue& document, const JSONObject& state, SourceMemory memory,
                   const std::optional<QString>& device)
{
    QMap<QString, Stamp> stamps = memory.synced.value_or(QMap<QString, Stamp>());
    QStringList unsent = memory.unsent.value_or(QStringList());
    const JSONObject initial = AppScope::defaults(document);
    const QStringList synced = keys(document);
    for (const QString& key : synced) {
        if (stamps.contains(key))
            continue;
        const JSONValue* current = state.find(key);
        const JSONValue* first = initial.find(key);
        if (sameValue(current ? std::optional(*current) : std::nullopt, first ? std::optional(*first) : std::nullopt))
            continue;
        stamps.insert(key, legacy(device));
        unsent.append(key);
    }
    for (auto it = stamps.begin(); it != stamps.end();) {
        if (synced.contains(it.key()))
            ++it;
        else
            it = stamps.erase(it);
    }
    QStringList keptUnsent;
    for (const QString& key : unsent) {
        if (synced.contains(key) && !keptUnsent.contains(key))
            keptUnsent.append(key);
    }
    keptUnsent = Unicode::sortedByCodePoints(keptUnsent);
    if (memory.synced || !stamps.isEmpty())
        memory.synced = stamps;
    if (memory.unsent || !keptUnsent.isEmpty())
        memory.unsent = keptUnsent;
    return memory;
}

std::optional<SourceMemory> changed(const QString& key, const std::optional<JSONValue>& from,
                                    const std::optional<JSONValue>& to, const JSONValue& document, SourceMemory memory,
                                    const std::optional<QString>& device, const QDateTime& now)
{
    if (from && to && *from == *to)
        return std::nullopt;
    if (!keys(document).contains(key))
        return std::nullopt;
    QMap<QString, Stamp> stamps = memory.synced.value_or(QMap<QString, Stamp>());
    const std::optional<Stamp> previous = stamps.contains(key) ? std::optional<Stamp>(stamps.value(key)) : std::nullopt;
    // Until the app has joined sync here, its changes lose to every device already in sync.
    const double at = memory.joined == true ? nextAt(now, previous) : 1;
    stamps.insert(key, Stamp{at, deviceText(device)});
    memory.synced = stamps;
    QStringList unsent = memory.unsent.value_or(QStringList());
    addUnsent(unsent, key);
    memory.unsent = unsent;
    return memory;
}

std::optional<SourceMemory> received(const QString& key, const Stamp& stamp, const JSONValue& value,
                                     const std::optional<JSONValue>& current, SourceMemory memory)
{
    // A stamp no clock makes never wins: past maxAt this device could never overtake it.
    if (!std::isfinite(stamp.at) || stamp.at > maxAt)
        return std::nullopt;
    const bool held = memory.synced && memory.synced->contains(key);
    if (held) {
        const Stamp mine = memory.synced->value(key);
        if (stamp.at != mine.at) {
            if (stamp.at < mine.at)
                return std::nullopt;
        } else if (stamp.by != mine.by) {
            if (stamp.by < mine.by)
                return std::nullopt;
        } else {
            // Same stamp, so the values decide: the same on every device.
            const QByteArray here = current.value_or(JSONValue()).encoded();
            const QByteArray there = value.encoded();
            if (!(here < there))
                return std::nullopt;
        }
    }
    if (!memory.synced)
        memory.synced = QMap<QString, Stamp>();
    memory.synced->insert(key, stamp);
    if (memory.unsent)
        memory.unsent->removeAll(key);
    return memory;
}

bool fits(const JSONValue& value, const QString& key, const JSONValue& document)
{
    const auto declared = document[QStringLiteral("state")][key][QStringLiteral("type")].stringValue();
    const QString type = declared.value_or(QStringLiteral("any"));
    if (type == u"any" || value.isNull())
        return true;
    switch (value.type()) {
    case JSONValue::Type::Bool:
        return type == u"bool";
    case JSONValue::Type::Number:
        return type == u"number";
    case JSONValue::Type::String:
        return type == u"text";
    case JSONValue::Type::Array:
        return type == u"list";
    case JSONValue::Type::Object:
        return type == u"object";
    case JSONValue::Type::Null:
        break;
    }
    return true;
}

// MARK: - Refusal at the inbox

std::optional<Refusal> refusal(const QString& app, const std::optional<JSONValue>& document, bool sync, bool canRun,
                               const QString& name, qint64 size, bool fromDevice, const std::optional<QString>& fromApp)
{
    if (!document || !key(name, *document))
        return Refusal{404, QStringLiteral("No synced state for '") + name + QStringLiteral("' in an installed app '")
                                + app + u'\''};
    if (!fromDevice || fromApp)
        return Refusal{403, QStringLiteral("Synced state only comes from this app on your other devices")};
    if (!sync)
        return Refusal{403,
                       QStringLiteral("Sync to My Devices is off for '") + app + QStringLiteral("' on this device")};
    if (!canRun)
        return Refusal{409, u'\'' + app + QStringLiteral("' isn't running (turned off or not set up)")};
    if (size > maxBody)
        return Refusal{413, QStringLiteral("Events are at most 64 KB")};
    return std::nullopt;
}

} // namespace SyncedState
} // namespace merrowby
