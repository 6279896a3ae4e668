// What the store offers beyond single signed reads and writes: which protected files were
// changed outside the program, the review of changed connections and settings, and the
// one-time making of the integrity key and signing of an older store.

#include "core/grants/EventLog.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace merrowby {

namespace {

const QString settingsFile = QStringLiteral("settings.json");
const QString markerFile = QStringLiteral("integrity.json");
// Written with a new key just before the keyring saves it, removed once the store is signed: a
// program that ends between the two finds its key and this note, and signs the store then
// rather than leaving every approval unsigned for good. Its first line is a code under that key
// (no other program can make one); each further line is the code one protected file had then,
// so only a file that still holds what it held is signed: a note copied and put back later signs
// nothing changed since.
const QString signingFile = QStringLiteral("integrity.signing");
constexpr QByteArrayView signingLabel("merrowby-integrity-signing-v1\n");

QByteArray signingHead(const QByteArray& key)
{
    const std::optional<QByteArray> code = Integrity::hmac(key, signingLabel);
    return code ? Integrity::hex(*code).toLatin1() : QByteArray();
}

bool changed(const Integrity::Lookup& lookup)
{
    return lookup.kind == Integrity::Lookup::Kind::Unavailable;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
}

} // namespace

QStringList StoreFiles::changedOutside(const QString& id) const
{
    QStringList names;
    for (const QString& name : {QString(grantsFileName), settingsFile})
        if (const std::optional<QString> file = appFile(id, name); file && changed(verifyMAC(*file, id)))
            names.append(name);
    return names;
}

bool StoreFiles::connectionsTrusted() const
{
    return !changed(verifyMAC(root + u'/' + connectionsFileName, QString(Integrity::rootScope)));
}

std::optional<QString> StoreFiles::connectionsChangeProblem() const
{
    if (connectionsTrusted())
        return std::nullopt;
    return QStringLiteral(
        "Your connections were changed outside Merrowby. Press Review… in Settings › Connections first");
}

JSONObject StoreFiles::unverifiedConnections() const
{
    const std::optional<QByteArray> bytes = read(root + u'/' + connectionsFileName);
    const std::optional<JSONValue> value = bytes ? JSONValue::parse(*bytes) : std::nullopt;
    const JSONObject* object = value ? value->objectValue() : nullptr;
    return object ? *object : JSONObject();
}

bool StoreFiles::acceptConnections() const
{
    const QString file = root + u'/' + connectionsFileName;
    if (const std::optional<QByteArray> bytes = read(file))
        writeSigned(*bytes, file, QString(Integrity::rootScope));
    else if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        QFile::remove(Integrity::sideFile(file));
    return connectionsTrusted();
}

void StoreFiles::clearChangedSettings(const QString& id) const
{
    const std::optional<QString> file = appFile(id, settingsFile);
    if (!file || !changed(verifyMAC(*file, id)))
        return;
    QFile::remove(*file);
    QFile::remove(Integrity::sideFile(*file));
}

std::vector<StoreFiles::ProtectedFile> StoreFiles::protectedFiles() const
{
    std::vector<ProtectedFile> files{{root + u'/' + connectionsFileName, QString(Integrity::rootScope)}};
    const auto add = [&](const QString& folder, const QString& scope) {
        files.push_back({folder + u'/' + grantsFileName, scope});
        files.push_back({folder + u'/' + settingsFile, scope});
    };
    for (const QString& top : {appsFolder(), scratchFolder()})
        for (const QString& entry : entries(top))
            add(top + u'/' + entry, entry);
    // Archived folders aren't named by the id: the id is the one in their document.
    const QString archived = archivedFolder();
    for (const QString& entry : entries(archived)) {
        const QString folder = archived + u'/' + entry;
        const std::optional<QByteArray> bytes = read(folder + QStringLiteral("/app.json"));
        const std::optional<JSONValue> document = bytes ? JSONValue::parse(*bytes) : std::nullopt;
        const JSONObject* object = document ? document->objectValue() : nullptr;
        const JSONValue* app = object && !object->isEmpty() ? object->find(QStringLiteral("app")) : nullptr;
        if (const std::optional<QString> id = app ? app->stringValue() : std::nullopt)
            add(folder, *id);
    }
    return files;
}

QStringList StoreFiles::existingMACs() const
{
    QStringList found;
    for (const ProtectedFile& file : protectedFiles())
        if (const QString side = Integrity::sideFile(file.file); QFileInfo::exists(side))
            found.append(side);
    return found;
}

void StoreFiles::noteSigningAhead(bool macsWithoutMarker) const
{
    // Only where the new key would sign all: over codes made before, it replaces the key and
    // signs nothing.
    if (QFileInfo::exists(root + u'/' + markerFile) || (macsWithoutMarker && !existingMACs().isEmpty())) {
        integrity.onMaking({});
        return;
    }
    struct Held {
        QString name;
        QString scope;
        QByteArray content;
    };
    std::vector<Held> held;
    for (const ProtectedFile& file : protectedFiles())
        if (std::optional<QByteArray> bytes = read(file.file))
            held.push_back({QFileInfo(file.file).fileName(), file.scope, std::move(*bytes)});
    integrity.onMaking([root = root, held = std::move(held)](const QByteArray& key) {
        QByteArray note = signingHead(key);
        if (note.isEmpty())
            return;
        for (const Held& file : held)
            if (const std::optional<QString> code = Integrity::codeUnder(key, file.content, file.scope, file.name))
                note += '\n' + code->toLatin1();
        (void)StorePaths::writeAtomically(root, root + u'/' + signingFile, note + '\n');
    });
}

std::optional<QSet<QByteArray>> StoreFiles::signingInterrupted() const
{
    const std::optional<QByteArray> key = integrity.cachedKey();
    const std::optional<QByteArray> note = key ? read(root + u'/' + signingFile) : std::nullopt;
    if (!note)
        return std::nullopt;
    const QList<QByteArray> lines = note->split('\n');
    const QByteArray head = signingHead(*key);
    if (head.isEmpty() || lines.isEmpty() || lines.front() != head)
        return std::nullopt;
    QSet<QByteArray> codes(lines.begin() + 1, lines.end());
    codes.remove(QByteArray());
    return codes;
}

IntegrityMigration StoreFiles::migrateIntegrity(const QDateTime& now, bool macsWithoutMarker) const
{
    noteSigningAhead(macsWithoutMarker);
    const bool marked = QFileInfo::exists(root + u'/' + markerFile);
    // Asked here and now: a background ask started as well would make a second key.
    const bool keyed = integrity.asksInBackground() ? integrity.cachedKey().has_value() : integrity.key().has_value();
    // A key in hand with a store its making never signed: signed now, without asking again.
    if (macsWithoutMarker && keyed && !marked && signingInterrupted())
        return settleIntegrity(now, macsWithoutMarker, Integrity::Obtained::Found);
    if (macsWithoutMarker ? keyed : integrity.cachedKey() && marked)
        return {IntegrityMigration::Kind::None};
    return settleIntegrity(now, macsWithoutMarker, integrity.obtain());
}

IntegrityMigration StoreFiles::settleIntegrity(const QDateTime& now, bool macsWithoutMarker,
                                               Integrity::Obtained obtained) const
{
    using Kind = IntegrityMigration::Kind;
    const QString marker = root + u'/' + markerFile;
    const bool marked = QFileInfo::exists(marker);

    const auto signAll = [&] {
        int count = 0;
        for (const ProtectedFile& file : protectedFiles()) {
            if (const std::optional<QByteArray> bytes = read(file.file)) {
                writeSigned(*bytes, file.file, file.scope);
                ++count;
            }
        }
        const JSONValue stamp{{"version", 1}, {"migrated_at", std::floor(double(now.toMSecsSinceEpoch()) / 1000.0)}};
        write(stamp.encoded(true), marker);
        QFile::remove(root + u'/' + signingFile);
        return IntegrityMigration{Kind::Signed, count};
    };

    switch (obtained) {
    case Integrity::Obtained::Unavailable:
        return {Kind::Unavailable};
    case Integrity::Obtained::Failed:
        return {Kind::Failed};
    case Integrity::Obtained::Found:
        if (marked) {
            QFile::remove(root + u'/' + signingFile);
            return {Kind::None};
        }
        if (!macsWithoutMarker)
            return signAll();
        // A key saved by a run that ended before it signed the store: what it would have signed.
        if (const std::optional<QSet<QByteArray>> codes = signingInterrupted()) {
            int count = 0;
            for (const ProtectedFile& file : protectedFiles()) {
                const std::optional<QByteArray> bytes = read(file.file);
                const std::optional<QString> code =
                    bytes ? integrity.code(*bytes, file.scope, QFileInfo(file.file).fileName()) : std::nullopt;
                if (code && codes->contains(code->toLatin1())) {
                    writeSigned(*bytes, file.file, file.scope);
                    ++count;
                }
            }
            const JSONValue stamp{{"version", 1},
                                  {"migrated_at", std::floor(double(now.toMSecsSinceEpoch()) / 1000.0)}};
            write(stamp.encoded(true), marker);
            QFile::remove(root + u'/' + signingFile);
            return {Kind::Signed, count};
        }
        return {Kind::None};
    case Integrity::Obtained::Made:
        break;
    }
    // The side files were left as they were while the key was made, so they still tell whether
    // codes were made under a key that is now gone.
    const bool codesBefore = marked || (macsWithoutMarker && !existingMACs().isEmpty());
    if (codesBefore) {
        // Codes appeared while the key was asked for: the note made with it signs nothing.
        QFile::remove(root + u'/' + signingFile);
        return {Kind::KeyReplaced};
    }
    return signAll();
}

namespace {

void noteMigration(const StoreFiles& store, const QDateTime& now, const IntegrityMigration& outcome)
{
    const auto note = [&](const char* type, const char* via, JSONValue data) {
        store.events().append(QString::fromLatin1(type), std::nullopt, std::nullopt, data, QString::fromLatin1(via),
                              now);
    };
    switch (outcome.kind) {
    case IntegrityMigration::Kind::Signed:
        note("integrity.migrated", "migration", JSONValue{{"files", outcome.count}});
        break;
    case IntegrityMigration::Kind::KeyReplaced:
        note("integrity.key_replaced", "launch", JSONValue());
        break;
    case IntegrityMigration::Kind::Unavailable:
        note("integrity.key_unavailable", "launch", JSONValue());
        break;
    case IntegrityMigration::Kind::Failed:
        note("integrity.key_failed", "launch", JSONValue());
        break;
    case IntegrityMigration::Kind::None:
    case IntegrityMigration::Kind::Waiting:
        break;
    }
}

} // namespace

IntegrityMigration StoreFiles::migrateIntegrityOnLoad(const QDateTime& now) const
{
    if (integrity.asksInBackground() && !integrity.cachedKey()) {
        noteSigningAhead(true);
        integrity.obtainInBackground();
        return {IntegrityMigration::Kind::Waiting};
    }
    const IntegrityMigration outcome = migrateIntegrity(now, true);
    noteMigration(*this, now, outcome);
    return outcome;
}

IntegrityMigration StoreFiles::migrateIntegrityObtained(const QDateTime& now, Integrity::Obtained obtained) const
{
    const IntegrityMigration outcome = settleIntegrity(now, true, obtained);
    noteMigration(*this, now, outcome);
    integrity.signWaiting([this](const QString& path) { return read(path); },
                          [this](const QByteArray& bytes, const QString& path) { write(bytes, path); });
    return outcome;
}

} // namespace merrowby
