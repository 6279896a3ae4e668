#pragma once

// What the user approved for one app (`grants.json` in its folder) and what one permission
// check is asked about. Both are plain values; copies are independent.

#include "core/grants/EventLog.h"
#include "core/grants/Origin.h"
#include "core/grants/SystemAccess.h"
#include "core/json/JSONValue.h"
#include "core/permissions/Permission.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

struct SandboxSetup;

// Where a command-line binary lay when the user approved an app that runs it.
struct PinnedBinary {
    QString path;            // absolute, as found at approval
    std::uint32_t owner = 0; // numeric user id of the file's owner at approval

    // {"path": text, "owner": number}; both keys are required when reading.
    JSONValue json() const;
    static std::optional<PinnedBinary> decode(const JSONValue& value);

    friend bool operator==(const PinnedBinary&, const PinnedBinary&) = default;
};

struct GrantRecord {
    QStringList granted;                    // permission texts, as approved and in approval order
    double approvedAt = 0;                  // seconds since 1970
    std::optional<QString> via;             // the run origin of the approved request; kept for the record
    QMap<QString, PinnedBinary> binaries;   // by the binary name of its cli permission
    QStringList connections;                // saved connections the app may use
    QMap<QString, QString> files;           // path in the app's folder -> lowercase hex SHA-256 at approval
    bool sync = false;                      // sync to the user's devices is on for this app here
    std::optional<QString> behaviour;       // behaviour fingerprint of the approved document
    std::optional<QString> trusted;         // trust key, while the user has turned on full access
    bool sandboxedRun = false;              // a script or command of the app has run in the sandbox
    std::optional<QStringList> appSenders;  // apps that have sent to this one: sorted, unique
    std::optional<QStringList> blockedApps; // apps whose messages are refused: sorted, unique

    GrantRecord(QStringList granted, double approvedAt, std::optional<QString> via = std::nullopt,
                QMap<QString, PinnedBinary> binaries = {}, QStringList connections = {},
                QMap<QString, QString> files = {}, bool sync = false, std::optional<QString> behaviour = std::nullopt);

    // The record a `grants.json` object holds: none when "granted" or "approved_at" is missing
    // or any known key has a value of the wrong type. A null member counts as missing; unknown
    // keys are ignored.
    static std::optional<GrantRecord> decode(const JSONValue& value);
    // The `grants.json` object; "via", "behaviour_hash", "trusted_hash", "app_senders" and
    // "blocked_apps" only when present.
    JSONValue json() const;

    // Remembers that `app` sent to this record's app; true when it was not known before.
    bool noteAppSender(const QString& app);
    // Blocks or unblocks messages from `app`; an empty block list becomes absent.
    void setBlocked(const QString& app, bool blocked);
    // This record with the senders and blocks of an earlier one (both absent without one).
    GrantRecord keepingAppSenders(const std::optional<GrantRecord>& earlier) const;

    friend bool operator==(const GrantRecord&, const GrantRecord&) = default;
};

size_t qHash(const PinnedBinary& binary, size_t seed = 0);
size_t qHash(const GrantRecord& record, size_t seed = 0);

// What the checks read of a store of keys: a stored key's text (none when absent or
// unreadable), and whether an item is stored at all, even one that can't be read.
struct SecretReader {
    std::function<std::optional<QString>(const QString& name)> read;
    std::function<bool(const QString& name)> exists;
};

// What the checks read of a sign-in provider: the name shown in a refusal, and the hosts its
// tokens may go to.
struct SignInProvider {
    QString name;
    QStringList hosts;
};

// Everything one permission check knows about an app and the run that asks. The runtime builds
// a fresh subject per run and fills the context after construction; the checks only read it.
struct GrantSubject {
    QString app;                      // named in every refusal
    std::vector<Permission> declared; // what the document declares
    std::vector<Permission> granted;  // what the user granted
    QMap<QString, PinnedBinary> binaries;
    QStringList connections;
    QMap<QString, QString> files;
    bool sync = false;
    std::optional<SecretReader> secrets; // connection keys
    std::optional<EventLog> log;         // where refusals are recorded
    std::optional<Origin> via;           // who or what started the run
    JSONObject connectionInfo;           // saved, non-secret record of each connection by name
    bool connectionInfoTrusted = true;
    QMap<QString, SignInProvider> oauth; // the app's sign-in providers by key
    std::optional<SecretReader> oauthTokens;
    std::shared_ptr<const SandboxSetup> sandbox; // how the app's processes are sandboxed
    JSONObject settings;                         // current setting values by key
    std::function<bool(SystemAccess)> systemAllows = SystemAccesses::allowedNow;

    // Permission texts that name no permission are dropped; order and repeats are kept.
    GrantSubject(QString app, const QStringList& declared, const QStringList& granted, std::optional<EventLog> log,
                 std::optional<Origin> via);
    // From an app document and its record: the app is the document's "app" text ("unknown"
    // without one), declared the texts of its "permissions" array; granted, pins, connections,
    // file hashes and sync come from the record (nothing without one).
    GrantSubject(const JSONValue& document, const std::optional<GrantRecord>& grants, std::optional<EventLog> log,
                 std::optional<Origin> via);
};
} // namespace merrowby
