// The side files of an app folder (settings, approval record, state, enabled shortcuts) and
// the root's connection records. All but the state are protected by an integrity code, and
// every read and write goes through the store's own reader and writer, so none follows a
// symbolic link out of the store.

#include "core/grants/GrantRecord.h"
#include "core/review/AppDiff.h"
#include "core/review/TrustKey.h"
#include "core/store/LaterWrites_p.h"
#include "core/store/SignedReads_p.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"
#include "core/text/Unicode.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace merrowby {

namespace {

const QString settingsName = QStringLiteral("settings.json");
const QString shortcutsName = QStringLiteral("shortcuts.json");
const QString stateName = QStringLiteral("state.json");
const QString savedAt = QStringLiteral("saved_at");

std::optional<JSONValue> parsed(const Integrity::Lookup& read)
{
    if (read.kind != Integrity::Lookup::Kind::Found)
        return std::nullopt;
    return JSONValue::parse(read.bytes);
}

std::optional<JSONObject> objectOf(const std::optional<JSONValue>& value)
{
    if (!value || !value->isObject())
        return std::nullopt;
    return *value->objectValue();
}

} // namespace

// MARK: - Signed files

Integrity::Lookup StoreFiles::verifyMAC(const QString& file, const QString& scope) const
{
    // Kept in memory while neither the file nor its side file changes.
    return SignedReads::lookup(file, scope, integrity, [&] {
        return integrity.verifyMAC(file, scope, [this](const QString& path) { return read(path); });
    });
}

bool StoreFiles::writeSigned(const QByteArray& bytes, const QString& file, const QString& scope) const
{
    bool written = false;
    (void)signedWrite(bytes, file, scope, &written);
    return written;
}

Result<> StoreFiles::signedWrite(const QByteArray& bytes, const QString& file, const QString& scope,
                                 bool* fileWritten) const
{
    // The integrity service removes a stale side file by plain path when it has no key: make
    // sure that path can't lead out of the store.
    const QString folder = QFileInfo(StorePaths::clean(file)).path();
    if (folder != root && StorePaths::crossesLink(root, folder))
        return failed(QStringLiteral("'%1' is reached through a symbolic link").arg(folder));
    // The file comes first. When it couldn't be written its side file is left alone: a side file
    // signing bytes that never landed would turn the file that stayed into a refused one.
    Result<> written = failed(QStringLiteral("'%1' wasn't written").arg(file));
    Result<> signature;
    integrity.writeSigned(bytes, file, scope, [&](const QByteArray& data, const QString& path) {
        if (path != file && !written)
            return;
        Result<> result = StorePaths::writeAtomically(root, path, data);
        if (path == file)
            written = std::move(result);
        else
            signature = std::move(result);
    });
    if (fileWritten)
        *fileWritten = written.ok();
    if (!written)
        return written;
    // The file landed but its code didn't: it reads as refused from now on.
    if (!signature)
        return failed(QStringLiteral("its integrity code wasn't written: ") + signature.error());
    return {};
}

// MARK: - Settings

std::optional<JSONObject> StoreFiles::settings(const QString& id) const
{
    const auto file = appFile(id, settingsName);
    if (!file)
        return std::nullopt;
    return objectOf(parsed(verifyMAC(*file, id)));
}

bool StoreFiles::saveSettings(const QString& id, const JSONObject& settings) const
{
    const auto file = appFile(id, settingsName);
    return file && writeSigned(encodeStored(JSONValue(settings), true), *file, id);
}

void StoreFiles::removeSettings(const QString& id) const
{
    const auto file = appFile(id, settingsName);
    if (!file || StorePaths::crossesLink(root, QFileInfo(*file).path()))
        return;
    StorePaths::remove(*file);
    StorePaths::remove(Integrity::sideFile(*file));
    // A folder made only for these settings goes with them.
    QDir().rmdir(QFileInfo(*file).path());
}

// MARK: - Approval record

std::optional<GrantRecord> StoreFiles::grants(const QString& id) const
{
    const auto file = appFile(id, grantsFileName);
    if (!file)
        return std::nullopt;
    const auto value = parsed(verifyMAC(*file, id));
    return value ? GrantRecord::decode(*value) : std::nullopt;
}

void StoreFiles::saveGrants(const QString& id, const GrantRecord& record) const
{
    if (isInstalled(id))
        (void)writeGrants(*folder(id), id, record);
}

Result<> StoreFiles::writeGrants(const QString& appFolder, const QString& id, const GrantRecord& record) const
{
    const Result<> written = signedWrite(encodeStored(record.json(), false), appFolder + u'/' + grantsFileName, id);
    if (!written)
        return failed(QStringLiteral("Couldn't write the approval record of '%1': %2").arg(id, written.error()));
    return {};
}

bool StoreFiles::pinLegacyFiles(const QString& id)
{
    auto record = grants(id);
    if (!record || !record->files.isEmpty())
        return false;
    const auto numbers = versionNumbers(id);
    if (numbers.empty())
        return false;
    const auto bytes = versionData(id, numbers.back());
    const auto version = bytes ? JSONValue::parse(*bytes) : std::nullopt;
    if (!version)
        return false;
    const AppFiles::FileSet scripts = AppFiles::merged(*version, {});
    if (scripts.isEmpty())
        return false;
    try {
        writeFiles(id, scripts);
    } catch (const StoreError&) {
        // The pins below still describe what the approved version carried.
    }
    record->files = AppFiles::hashes(scripts);
    saveGrants(id, *record);
    return true;
}

bool StoreFiles::pinLegacyBehaviour(const QString& id) const
{
    auto record = grants(id);
    if (!record || record->behaviour)
        return false;
    const auto version = installedVersion(id);
    if (!version)
        return false;
    record->behaviour = AppDiff::fingerprint(*version);
    saveGrants(id, *record);
    return true;
}

bool StoreFiles::repinBehaviour(const QString& id) const
{
    auto record = grants(id);
    if (!record || !record->behaviour)
        return false;
    const QString legacy = *record->behaviour;
    std::vector<JSONValue> candidates;
    if (auto version = installedVersion(id))
        candidates.push_back(std::move(*version));
    const auto bytes = document(id);
    if (auto current = bytes ? JSONValue::parse(*bytes) : std::nullopt)
        candidates.push_back(std::move(*current));
    const auto pinned = std::find_if(candidates.cbegin(), candidates.cend(), [&legacy](const JSONValue& candidate) {
        return AppDiff::legacyFingerprint(candidate) == legacy;
    });
    if (pinned == candidates.cend())
        return false;
    const QString current = AppDiff::fingerprint(*pinned);
    if (current == legacy)
        return false;
    // A trust key made for the old pin stays valid for the same document; any other key is
    // left alone, so it still lapses as it should.
    if (record->trusted && *record->trusted == Sandbox::trustKey(legacy, record->files))
        record->trusted = Sandbox::trustKey(current, record->files);
    record->behaviour = current;
    saveGrants(id, *record);
    return true;
}

// MARK: - State

std::optional<JSONObject> StoreFiles::state(const QString& id) const
{
    std::optional<SavedState> saved = savedState(id);
    return saved ? std::optional<JSONObject>(std::move(saved->values)) : std::nullopt;
}

std::optional<StoreFiles::SavedState> StoreFiles::savedState(const QString& id) const
{
    const auto file = appFile(id, stateName);
    // A write handed to the background writer is what the file is about to hold.
    std::optional<QByteArray> bytes = file ? LaterWrites::pending(*file) : std::nullopt;
    if (file && !bytes)
        bytes = read(*file);
    std::optional<JSONObject> values = objectOf(bytes ? JSONValue::parse(*bytes) : std::nullopt);
    if (!values)
        return std::nullopt;
    SavedState saved;
    const QString member(appliedEventsMember);
    if (const JSONValue* applied = values->find(member)) {
        if (const JSONObject* record = applied->objectValue())
            saved.applied = *record;
        values->remove(member);
    }
    saved.values = std::move(*values);
    return saved;
}

bool StoreFiles::keepDamagedState(const QString& id) const
{
    const auto file = appFile(id, stateName);
    // A state waiting for the background writer replaces the file in a moment anyway.
    if (!file || StorePaths::kindOf(*file) != StorePaths::Kind::File || StorePaths::crossesLink(root, *file)
        || LaterWrites::pending(*file))
        return false;
    const auto bytes = read(*file);
    if (bytes && objectOf(JSONValue::parse(*bytes)))
        return false;
    static constexpr int tries = 100;
    const QString folder = QFileInfo(*file).path();
    for (int n = 1; n <= tries; ++n) {
        const QString aside = folder + QStringLiteral("/state.damaged")
                              + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".json");
        if (StorePaths::kindOf(aside) == StorePaths::Kind::None && StorePaths::moveNew(*file, aside).ok())
            return true;
    }
    return false;
}

namespace {

QByteArray stateBytes(JSONObject state, const JSONObject& applied)
{
    if (!applied.isEmpty())
        state.insert(QString(StoreFiles::appliedEventsMember), JSONValue(applied));
    return StoreFiles::encodeStored(JSONValue(std::move(state)), true);
}

} // namespace

void StoreFiles::saveState(const QString& id, const JSONObject& state, const JSONObject& applied) const
{
    const std::optional<QString> file = installedFile(id, stateName);
    if (!file)
        return;
    // An older state still waiting for the background writer must not land after this one.
    LaterWrites::flush();
    write(stateBytes(state, applied), *file);
}

void StoreFiles::saveStateSoon(const QString& id, const JSONObject& state, const JSONObject& applied,
                               std::function<void()> written) const
{
    if (const std::optional<QString> file = installedFile(id, stateName))
        LaterWrites::write(root, *file, stateBytes(state, applied), LaterWrites::Way::Synced, std::move(written));
}

void StoreFiles::flushWrites()
{
    LaterWrites::flush();
}

// MARK: - Enabled shortcuts

QStringList StoreFiles::enabledShortcuts(const QString& id) const
{
    const auto file = appFile(id, shortcutsName);
    const auto value = file ? parsed(verifyMAC(*file, id)) : std::nullopt;
    QStringList names;
    if (!value || !value->isArray())
        return names;
    for (const JSONValue& element : *value->arrayValue()) {
        if (const auto name = element.stringValue())
            names.append(*name);
    }
    return names;
}

void StoreFiles::saveEnabledShortcuts(const QString& id, QStringList names) const
{
    const auto file = appFile(id, shortcutsName);
    if (!file)
        return;
    names = Unicode::sortedByCodePoints(std::move(names));
    JSONArray elements;
    for (const QString& name : names)
        elements.emplace_back(name);
    writeSigned(JSONValue(std::move(elements)).encoded(false), *file, id);
}

// MARK: - Connections

namespace {

QString connectionsFile(const QString& root)
{
    return root + QStringLiteral("/connections.json");
}

} // namespace

namespace {

// Every source run reads the connections: the same bytes are parsed once.
JSONObject connectionsOf(const Integrity::Lookup& read)
{
    if (read.kind != Integrity::Lookup::Kind::Found)
        return JSONObject();
    static std::mutex lock;
    static QByteArray lastBytes;
    static JSONObject lastInfo;
    const std::lock_guard guard(lock);
    if (lastBytes.isNull() || lastBytes != read.bytes) {
        lastInfo = objectOf(parsed(read)).value_or(JSONObject());
        lastBytes = read.bytes;
    }
    return lastInfo;
}

} // namespace

StoreFiles::ConnectionsState StoreFiles::connectionsState() const
{
    const Integrity::Lookup signedRead = verifyMAC(connectionsFile(root), QString(Integrity::rootScope));
    ConnectionsState result;
    result.trusted = signedRead.kind != Integrity::Lookup::Kind::Unavailable;
    result.info = connectionsOf(signedRead);
    return result;
}

JSONObject StoreFiles::connections() const
{
    return connectionsState().info;
}

namespace {

bool writeConnections(const StoreFiles& store, const JSONObject& all)
{
    const QString file = connectionsFile(store.root);
    const QString scope(Integrity::rootScope);
    // A file changed from outside waits for the user's review, and one that can't be checked yet
    // may be whole: never overwrite either.
    const Integrity::Lookup::Kind before = store.verifyMAC(file, scope).kind;
    if (before == Integrity::Lookup::Kind::Unavailable || before == Integrity::Lookup::Kind::Waiting)
        return false;
    return store.writeSigned(StoreFiles::encodeStored(JSONValue(all), true), file, scope);
}

} // namespace

bool StoreFiles::saveConnection(const QString& name, const JSONObject& info, const QDateTime& now) const
{
    JSONObject all = connections();
    const JSONValue stored = all.value(name);
    JSONObject entry = stored.isObject() ? *stored.objectValue() : JSONObject();
    for (const auto& [key, value] : info)
        entry.insert(key, value);
    entry.insert(savedAt, std::floor(double(now.toMSecsSinceEpoch()) / 1000.0));
    all.insert(name, std::move(entry));
    return writeConnections(*this, all);
}

bool StoreFiles::setConnectionInfo(const QString& name, const JSONObject& info) const
{
    JSONObject all = connections();
    const JSONValue stored = all.value(name);
    const JSONValue* stamp = stored.member(savedAt);
    JSONObject entry;
    for (const auto& [key, value] : info) {
        if (key != savedAt)
            entry.insert(key, value);
    }
    if (stamp)
        entry.insert(savedAt, *stamp);
    // A null detail means "no longer set".
    for (const QString& key : entry.keys()) {
        if (entry.value(key).isNull())
            entry.remove(key);
    }
    all.insert(name, std::move(entry));
    return writeConnections(*this, all);
}

bool StoreFiles::removeConnection(const QString& name) const
{
    JSONObject all = connections();
    all.remove(name);
    return writeConnections(*this, all);
}
} // namespace merrowby
