#pragma once

// Integrity codes for the store files that decide what an app may do or reach (approvals,
// settings, enabled shortcuts, connections). Each such file has a side file holding an
// HMAC-SHA256 of its scope, its name and its content under a key only this program holds, so
// a file changed by anything else reads as unavailable. The key lives in the user's secret
// store; reaching it is the `lookup` and `save` closures' business.

#include <QByteArray>
#include <QDateTime>
#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

// What the one-time signing of an older store did.
struct IntegrityMigration {
    enum class Kind : std::uint8_t {
        Signed,      // made the key (or found it) and signed `count` files
        None,        // nothing to do
        KeyReplaced, // the key was gone while codes existed: a new key, and every code now fails
        Unavailable, // the keyring can't be read; nothing written
        Failed,      // a new key couldn't be saved; nothing written
        Waiting,     // the keyring is being asked in the background; nothing written yet
    };
    Kind kind = Kind::None;
    int count = 0; // Signed only

    friend bool operator==(const IntegrityMigration& a, const IntegrityMigration& b)
    {
        return a.kind == b.kind && (a.kind != Kind::Signed || a.count == b.count);
    }
};

class Integrity {
public:
    // The answer of a key lookup, and of a signed read.
    struct Lookup {
        enum class Kind : std::uint8_t {
            Found,       // with the bytes
            Missing,     // no key stored / neither the file nor its side file
            Unavailable, // can't be asked / the file can't be trusted
            Waiting,     // the file is there but can't be checked before the key is
        };
        Kind kind = Kind::Missing;
        QByteArray bytes; // Found only

        static Lookup found(QByteArray bytes) { return {Kind::Found, std::move(bytes)}; }
        static Lookup missing() { return {Kind::Missing, {}}; }
        static Lookup unavailable() { return {Kind::Unavailable, {}}; }

        friend bool operator==(const Lookup&, const Lookup&) = default;
    };

    // What asking the secret store for the key came to: the stored key, or one made and saved
    // because none was stored, or neither.
    enum class Obtained : std::uint8_t {
        Found,
        Made,
        Unavailable, // the store can't be read
        Failed,      // no key was stored and a new one couldn't be saved
    };

    // Where the secret store is asked: on the caller's thread, or on a worker thread of its own
    // so that no caller ever waits on it (a keyring may hold its answer for as long as its
    // unlock prompt stays open).
    enum class Asking : std::uint8_t { onCaller, inBackground };

    using LookupFunction = std::function<Lookup()>;
    using SaveFunction = std::function<bool(const QByteArray& key)>;
    using Clock = std::function<QDateTime()>;

    // Reads one item of the secret store: Found with its text as UTF-8, Missing when no such
    // item exists, Unavailable on any other failure.
    using SecretRead = std::function<Lookup(const QString& service, const QString& account)>;
    // Replaces one item of the secret store; true when it was stored.
    using SecretWrite =
        std::function<bool(const QString& service, const QString& account, const QString& value, const QString& label)>;

    // The key's item in the secret store.
    static constexpr QLatin1StringView service{"com.merrowby.integrity"};
    static constexpr QLatin1StringView account{"key"};
    static constexpr QLatin1StringView label{"Merrowby integrity key"};
    // The scope of a file in the store root; an app's files use the app id.
    static constexpr QLatin1StringView rootScope{"_root"};
    static constexpr int keyBytes = 32;
    // A failed lookup is not repeated sooner than this.
    static constexpr int retrySeconds = 60;

    // Both closures may be called from any thread. Without a clock the system's time is used;
    // the clock only paces repeated lookups.
    Integrity(LookupFunction lookup, SaveFunction save, Clock clock = {}, Asking asking = Asking::onCaller);

    // Over the secret store: the item's text is the key in standard Base64 (text that isn't
    // Base64 counts as no key); saving writes that text under `label`.
    static Integrity keychain(SecretRead read, SecretWrite write, Clock clock = {}, Asking asking = Asking::onCaller);
    // Over this system's keyring (the "com.merrowby.integrity" item, kept readable from the
    // first unlock of the session on), asked in the background unless told otherwise.
    static Integrity keyring(Clock clock = {}, Asking asking = Asking::inBackground);
    // A fresh in-memory store without a key.
    static Integrity memory();
    // One in-memory instance per process, keyed when first used. Its codes don't verify in a
    // later process.
    static const Integrity& ephemeral();

    // The key to use now: the cached one, else a lookup unless one was tried within
    // `retrySeconds`. Asked in the background, the lookup only starts (see `obtainInBackground`)
    // and none is returned until it has found or made the key.
    std::optional<QByteArray> key() const;
    bool asksInBackground() const { return m_asking == Asking::inBackground; }
    // On the caller's thread: the stored key, else a new one made and saved; cached when there.
    Obtained obtain() const;
    // Starts `obtain` on a worker thread unless one runs or one was tried within
    // `retrySeconds`; the handler of `onObtained` hears how it ended, on that thread.
    void obtainInBackground() const;
    // Whether a background `obtain` runs now.
    bool obtaining() const;
    // What hears the end of each background `obtain`, on the worker's thread; one for all copies.
    void onObtained(std::function<void(Obtained)> handler) const;
    // What hears a newly made key just before it is saved, on the thread that made it; one for
    // all copies. What must survive the program ending between the save and the key's first use
    // is written here.
    void onMaking(std::function<void(const QByteArray& key)> handler) const;
    // The key already in memory, without asking the store.
    std::optional<QByteArray> cachedKey() const;
    // Keeps a key found in the store in memory.
    void remember(QByteArray key) const;
    // Makes a random key and saves it; caches it when saved. Returns whether it was saved.
    bool makeKey() const;

    // The code of a file's content under its scope and name (the file's last path component),
    // as 64 lower-case hexadecimal digits; none without a key.
    std::optional<QString> code(const QByteArray& content, const QString& scope, const QString& name) const;
    // The same code under a given key; none only when the crypto library fails.
    static std::optional<QString> codeUnder(const QByteArray& key, const QByteArray& content, const QString& scope,
                                            const QString& name);

    // The store's file access. Without them, files are read plainly and written atomically
    // (missing folders created, failures ignored); the store passes its own, which keep to its
    // rules about links.
    using ReadFile = std::function<std::optional<QByteArray>(const QString& file)>;
    using WriteFile = std::function<void(const QByteArray& bytes, const QString& file)>;

    // Signed read of a file: Found with its bytes when its side file holds its code (or this
    // process wrote it while it had no key and it is unchanged since), Missing when neither
    // exists, Waiting while there is no key to check it with, Unavailable otherwise (one of them
    // missing, a bad code). A file that can't be read counts as absent.
    Lookup verifyMAC(const QString& file, const QString& scope, const ReadFile& read = {}) const;
    // Writes the file, then its code to the side file; without a key the side file is removed
    // and the file stays unsigned until `signWaiting` signs it. Failures are ignored: the next
    // check reports what is on disk.
    void writeSigned(const QByteArray& bytes, const QString& file, const QString& scope,
                     const WriteFile& write = {}) const;
    // Once there is a key: signs the files this process wrote without one, each as long as it
    // still holds what was written. Returns how many it signed.
    int signWaiting(const ReadFile& read = {}, const WriteFile& write = {}) const;

    // The side file of a protected file: its path with ".mac" added.
    static QString sideFile(const QString& file);
    // HMAC-SHA256 of the message under the key; none only when the crypto library fails.
    static std::optional<QByteArray> hmac(const QByteArray& key, QByteArrayView message);
    // Lower-case hexadecimal pairs of bytes, joined without separator.
    static QString hex(const QByteArray& bytes);

    LookupFunction lookup;
    SaveFunction save;

private:
    // Whether this process wrote the file's content under the scope while it had no key.
    bool writtenUnsigned(const QString& file, const QString& scope, const QByteArray& content) const;

    struct Cache;
    std::shared_ptr<Cache> m_cache; // shared by all copies
    Clock m_clock;
    Asking m_asking = Asking::onCaller;
};
} // namespace merrowby
