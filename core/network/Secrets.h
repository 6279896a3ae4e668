#pragma once

// Where the system's secrets live: connection keys, sign-in tokens, this device's token and
// keys, the integrity key. Code that needs a secret is handed a `Secrets` value and never talks
// to the keyring itself, so the same logic runs against the in-memory store.
//
// On Linux the keyring is the Secret Service (through libsecret): each secret is one item of
// the default collection carrying the attributes "service" and "account", its label and its
// value as UTF-8 bytes. Nothing is ever written anywhere in the clear.

#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>

namespace merrowby {

// A keyring save that failed; `message` is one sentence for the user.
struct ConnectionFailure {
    QString message;

    QString description() const { return message; }
    size_t hash() const;
    friend bool operator==(const ConnectionFailure& a, const ConnectionFailure& b) { return a.message == b.message; }
};

// Access to one keyring service. Each closure may be called from any thread.
struct Secrets {
    // The secret stored for the account.
    std::function<std::optional<QString>(const QString& account)> read;
    // Whether a secret is stored for the account.
    std::function<bool(const QString& account)> exists;
    // Stores or replaces the secret; may throw `ConnectionFailure`.
    std::function<void(const QString& account, const QString& value)> write;
    // Removes the secret; never fails. (`delete` is a C++ keyword.)
    std::function<void(const QString& account)> remove;
    // The accounts the store holds.
    std::function<QStringList()> accounts = [] { return QStringList(); };

    // Keyring services.
    static constexpr QLatin1StringView service{"com.merrowby.connections"};
    // The former product's connection keys: read only, copied into `service` on first read.
    static constexpr QLatin1StringView legacyService{"com.pellinor.connections"};
    static constexpr QLatin1StringView deviceService{"com.merrowby.device"};

    // Shared-container groups.
    static constexpr QLatin1StringView macAppGroup{"K3R8N2P5VT.com.merrowby.mac"};
    static constexpr QLatin1StringView widgetGroup = macAppGroup;
    static constexpr QLatin1StringView appGroup{"group.com.merrowby.ios"};

    // Connection keys, with the move of keys from `legacyService`.
    static Secrets keychain();
    // This device's own secrets.
    static Secrets device();

    // The store behind `memory`.
    struct Box {
        std::mutex lock;
        QHash<QString, QString> values;
    };
    // A store in memory holding the given values; it remembers nothing in `SeenSecrets`.
    static Secrets memory(QHash<QString, QString> values = {});

    // Outcomes of the keyring, numbered as the Keychain numbers them so that a failed save
    // reads the same on every platform.
    enum class Status : int {
        success = 0,
        notAvailable = -25291,          // no Secret Service can be reached
        itemNotFound = -25300,          // no item matches
        interactionNotAllowed = -25308, // the collection is locked and could not be unlocked
        failed = -26276,                // any other refusal of the service
    };

    // How long an item stays readable. The Secret Service keeps the login collection open from
    // the first unlock of the session on, which is what this asks for.
    enum class Accessibility { afterFirstUnlock };

    // The answer of `keychainRead`.
    struct KeychainValue {
        enum class Kind { text, missing, unreadable };
        Kind kind = Kind::missing;
        QString text; // set for `text`
    };

    // Like `read`, but tells a missing item from one that can't be read right now (a locked
    // collection, an unreachable service), for a caller that would replace a missing secret and
    // must never replace one it merely failed to read. Set by `device` and `memory`; a store
    // without it is read through `read` and `exists`.
    std::function<KeychainValue(const QString& account)> lookup;

    // The shared keyring routines over one service and account.

    // The stored text, or none for a missing item, any failure or data that is not UTF-8 text;
    // a text found is remembered in `SeenSecrets`.
    static std::optional<QString> keychainLookup(const QString& service, const QString& account);
    // True when an item is stored, even one that can't be read right now.
    static bool keychainExists(const QString& service, const QString& account);
    // Replaces the account's item in place with one holding the value, then drops copies other
    // programs stored under the same service and account. The label defaults to "Merrowby
    // connection " and the account. Throws `ConnectionFailure` when the keyring refuses the
    // save; the old item is then left as it was.
    static void keychainWrite(const QString& service, const QString& account, const QString& value,
                              const std::optional<QString>& label = std::nullopt,
                              std::optional<Accessibility> accessibility = std::nullopt);
    // Like `keychainLookup`, but tells a missing item from one that can't be read.
    static KeychainValue keychainRead(const QString& service, const QString& account);
    // The accounts of the service's items, in the order the keyring gives them; empty on failure.
    static QStringList keychainAccounts(const QString& service);
    // Removes every item of the account; failures are ignored.
    static void keychainDelete(const QString& service, const QString& account);
};

inline size_t qHash(const ConnectionFailure& failure, size_t seed = 0)
{
    return failure.hash() ^ seed;
}
} // namespace merrowby

template <>
struct std::hash<merrowby::ConnectionFailure> {
    size_t operator()(const merrowby::ConnectionFailure& failure) const { return failure.hash(); }
};

namespace merrowby {

// The secret values that have passed through the keyring in this process, so that texts shown
// to users and agents can be told apart from secrets. Only ever grows.
namespace SeenSecrets {

// The texts to remember for a secret as a keyring service holds it (possibly none).
QStringList values(const QString& secret, const QString& service);
// Every remembered text, in no particular order.
QStringList all();

} // namespace SeenSecrets
} // namespace merrowby
