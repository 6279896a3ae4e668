#pragma once

// What the key flows' tests (pick-up, rotation, maintenance, reset) share over MemorySite: the
// user's devices with key pairs of their own, the site as one of them reaches it, wraps and
// rosters left on it as the other devices would leave them, and a save closure that keeps what
// it is handed.

#include "core/messaging/E2ERoster.h"
#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"
#include "core/sealing/KeyWraps.h"
#include "tests/core/messaging/MemorySite.h"

#include <QDateTime>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace merrowby::KeyTest {

// One of the user's devices: its id and X25519 key pair.
struct Device {
    QString publicID;
    E2E::KeyPair pair = E2E::newKeyPair();

    QString x25519() const { return E2E::b64(pair.publicKey); }
    QString deviceKey() const { return E2E::b64(pair.privateKey.bytes()); }
    E2ESync::RosterDevice entry(const QString& name, const QString& addedBy = {}) const
    {
        return {publicID, name, x25519(), QStringLiteral("2026-01-01T00:00:00Z"),
                addedBy.isEmpty() ? publicID : addedBy};
    }
    E2ESync::Keys keys(E2E::Keyring keyring = {}) const
    {
        return E2ESync::Keys::make(publicID, deviceKey(), std::move(keyring));
    }
};

// An epoch with a key of one repeated byte, made at the given time.
inline E2E::Epoch epoch(qint64 number, char fill, const QDateTime& createdAt)
{
    return {number, E2E::b64(QByteArray(32, fill)), createdAt};
}

// The site as the device `self` reaches it.
struct Site {
    std::shared_ptr<MemorySite> memory = std::make_shared<MemorySite>();
    QString self = QStringLiteral("dev_aaaaaa");

    E2ESync::SiteCaller caller() const { return memory->caller(self); }

    // The next call of "METHOD path" is answered with this status and JSON.
    void answerNext(const QString& call, int status, JSONValue json = {})
    {
        const QStringList parts = call.split(u' ');
        memory->overrides.append([=](const MemorySite::Call& made) -> std::optional<E2ESync::SiteAnswer> {
            if (made.method == parts[0] && made.path == parts[1])
                return E2ESync::SiteAnswer{status, json};
            return std::nullopt;
        });
    }
    // The next call of "METHOD path" fails as a dropped connection does.
    void dropNext(const QString& call)
    {
        const QStringList parts = call.split(u' ');
        memory->overrides.append([=](const MemorySite::Call& made) -> std::optional<E2ESync::SiteAnswer> {
            if (made.method == parts[0] && made.path == parts[1])
                throw std::runtime_error("the connection was refused");
            return std::nullopt;
        });
    }

    // What GET devices/e2e/keys lists for this device.
    JSONArray& wraps() const { return memory->wraps[self]; }
    // Leaves the epoch's key wrapped for the device, as the device that made the epoch does
    // (listed under another number when `listedAs` says so).
    void leaveWrap(const E2E::Epoch& made, const Device& for_, std::optional<JSONValue> listedAs = std::nullopt) const
    {
        const std::optional<E2E::Key> key = E2E::Keyring({made}).key(made.epoch);
        memory->wraps[self].push_back(JSONObject{
            {QStringLiteral("epoch"), listedAs.value_or(JSONValue(static_cast<long long>(made.epoch)))},
            {QStringLiteral("wrapped"), E2E::wrap(*key, for_.pair.publicKey, for_.publicID, made.epoch)},
        });
    }
    void storeRoster(const E2ESync::Roster& roster, const E2E::Keyring& keyring) const
    {
        memory->rosterVersion = roster.version;
        memory->rosterBlob = E2ESync::sealRoster(roster, keyring);
    }
    void setProfile(JSONValue answer) const { memory->profiles[self] = std::move(answer); }

    const QList<MemorySite::Call>& calls() const { return memory->calls; }
    std::vector<MemorySite::Call> callsTo(const QString& method, const QString& path) const
    {
        std::vector<MemorySite::Call> found;
        for (const MemorySite::Call& call : memory->calls)
            if (call.method == method && call.path == path)
                found.push_back(call);
        return found;
    }
    QStringList callList() const { return memory->trace(); }
};

// A save closure that keeps every set of keys it is handed, and can be made to fail.
struct Saves {
    std::shared_ptr<std::vector<E2ESync::Keys>> saved = std::make_shared<std::vector<E2ESync::Keys>>();
    std::shared_ptr<int> failures = std::make_shared<int>(0);

    E2ESync::SaveKeys save() const
    {
        return [saved = saved, failures = failures](const E2ESync::Keys& keys) {
            if (*failures > 0) {
                --*failures;
                throw std::runtime_error("the keyring refused the write");
            }
            saved->push_back(keys);
        };
    }
};

} // namespace merrowby::KeyTest
