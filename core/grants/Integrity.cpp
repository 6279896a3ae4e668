/*
 * Signs files with HMAC codes kept in side files and checks those codes when the files are read
 * back. The key travels from the lookup closure, or from a fresh random draw, into a mutex-guarded
 * cache that all copies of an Integrity share; signing and checking both take it from there. While
 * no key is cached, written files are noted by path and hash, and signWaiting turns the notes into
 * codes later. It does nothing until a key is cached, so call it after obtain or from the handler
 * that hears a background attempt end.
 */
#include "core/grants/Integrity.h"

#include "core/network/Secrets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <array>
#include <initializer_list>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace merrowby {

// The lock guards all the other fields and isn't recursive. Lookup, save and both handlers
// therefore run with it released, while the clock runs with it held and must not call back into
// the Integrity.
struct Integrity::Cache {
    std::mutex lock;
    std::optional<QByteArray> key;
    // When the last paced lookup began, not when it ended. A direct call of obtain neither reads
    // nor sets it.
    std::optional<QDateTime> triedAt;
    bool obtaining = false;
    std::function<void(Obtained)> obtained;
    std::function<void(const QByteArray&)> making;
    // Files written without a key: path → (scope, SHA-256 of what was written).
    std::map<QString, std::pair<QString, QByteArray>> unsignedFiles;
};

namespace {

// Starts every signed message. Stored codes depend on it: never change it.
constexpr QByteArrayView codeLabel("merrowby-integrity-v1\n");
// 21 characters and the newline. The count shows that the literal's terminating zero stays out of
// the signed message.
static_assert(codeLabel.size() == 22);

constexpr int codeBytes = 32;

// The parts are authenticated as one run of bytes: "a" and "bc" give the same code as "abc". A
// caller that needs the borders to count must put separators between them.
std::optional<QByteArray> hmacSHA256(const QByteArray& key, std::initializer_list<QByteArrayView> parts)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* context = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    // Six letters and the terminating zero. The array is writable because the parameter
    // constructor takes a non-const pointer, and the length 0 passed below tells it to measure the
    // string itself.
    std::array<char, 7> digest{"SHA256"};
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest.data(), 0),
        OSSL_PARAM_construct_end(),
    };
    std::optional<QByteArray> result;
    if (context
        && EVP_MAC_init(context, reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()), params)
               == 1) {
        // After one failed update the remaining parts are skipped and no code is returned.
        bool ok = true;
        for (QByteArrayView part : parts)
            ok = ok
                 && EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(part.data()), size_t(part.size()))
                        == 1;
        // Starts with undefined bytes, so it becomes the result only after the final call succeeds
        // and reports exactly 32 of them.
        QByteArray out(codeBytes, Qt::Uninitialized);
        size_t length = 0;
        if (ok && EVP_MAC_final(context, reinterpret_cast<unsigned char*>(out.data()), &length, size_t(out.size())) == 1
            && length == size_t(codeBytes))
            result = std::move(out);
    }
    // Both free functions accept null, so a failed fetch or context can share this one exit.
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    return result;
}

// With scope "_root", name "a.json" and content "{}", the signed bytes are the label line, then
// "_root", a newline, "a.json", a newline and "{}". The newlines keep scope "ab" with name "c"
// apart from scope "a" with name "bc".
std::optional<QByteArray> codeBytesFor(const QByteArray& key, const QByteArray& content, const QString& scope,
                                       const QString& name)
{
    // Held in locals because the parts are views: the bytes must outlive the call that reads them.
    const QByteArray scopeBytes = scope.toUtf8();
    const QByteArray nameBytes = name.toUtf8();
    return hmacSHA256(key, {codeLabel, scopeBytes, "\n", nameBytes, "\n", content});
}

// Any read failure counts as absent.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this test a cut-off read would
    // pass for the whole file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Bytes that aren't UTF-8 text count as absent.
std::optional<QString> utf8Text(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*bytes);
    // The decoder works when its result is turned into a QString, so the error can be asked for
    // only after that line.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Exactly 64 hexadecimal digits of either case, as 32 bytes.
std::optional<QByteArray> codeFromText(const QString& text)
{
    if (text.size() != 2 * codeBytes)
        return std::nullopt;
    // fromHex skips characters that aren't hexadecimal. Unchecked, such text would give fewer than
    // 32 bytes, and the fixed-length comparison in verifyMAC would read past their end.
    for (QChar c : text)
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// The plain writer: creates missing folders, replaces the file atomically, ignores failures.
void writeFile(const QByteArray& bytes, const QString& path)
{
    // QSaveFile doesn't create folders, so they must exist before it opens its temporary file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered, so a write cut short by a full disk is seen and the former file kept.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

QDateTime systemNow()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace

// Each construction starts a new cache, which copies then share. An empty clock is replaced here,
// so m_clock can be called without a test.
Integrity::Integrity(LookupFunction lookup, SaveFunction save, Clock clock, Asking asking)
    : lookup(std::move(lookup)),
      save(std::move(save)),
      m_cache(std::make_shared<Cache>()),
      m_clock(clock ? std::move(clock) : Clock(systemNow)),
      m_asking(asking)
{}

Integrity Integrity::keychain(SecretRead read, SecretWrite write, Clock clock, Asking asking)
{
    auto lookup = [read = std::move(read)]() -> Lookup {
        const Lookup item = read(QString(service), QString(account));
        // Missing and Unavailable pass through unchanged, because obtain makes a new key for the
        // first and must not for the second.
        if (item.kind != Lookup::Kind::Found)
            return item;
        // Stops at the first bad character instead of skipping it, so damaged text can't decode to
        // some other key.
        const auto decoded = QByteArray::fromBase64Encoding(item.bytes, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return Lookup::missing();
        return Lookup::found(decoded.decoded);
    };
    auto store = [write = std::move(write)](const QByteArray& key) {
        return write(QString(service), QString(account), QString::fromLatin1(key.toBase64()), QString(label));
    };
    return Integrity(std::move(lookup), std::move(store), std::move(clock), asking);
}

Integrity Integrity::keyring(Clock clock, Asking asking)
{
    const auto read = [](const QString& service, const QString& account) {
        const Secrets::KeychainValue item = Secrets::keychainRead(service, account);
        // An unreadable item must not be reported as missing: obtain would then make a new key and
        // save it over the old one, and existing codes would stop matching.
        switch (item.kind) {
        case Secrets::KeychainValue::Kind::text:
            return Lookup::found(item.text.toUtf8());
        case Secrets::KeychainValue::Kind::missing:
            return Lookup::missing();
        case Secrets::KeychainValue::Kind::unreadable:
            break;
        }
        return Lookup::unavailable();
    };
    const auto write = [](const QString& service, const QString& account, const QString& value, const QString& label) {
        // The save closure reports failure by its result, so a ConnectionFailure ends here as
        // false; other exceptions pass through.
        try {
            Secrets::keychainWrite(service, account, value, label, Secrets::Accessibility::afterFirstUnlock);
            return true;
        } catch (const ConnectionFailure&) {
            return false;
        }
    };
    return keychain(read, write, std::move(clock), asking);
}

Integrity Integrity::memory()
{
    struct Box {
        std::mutex lock;
        std::optional<QByteArray> stored;
    };
    // Both closures own the box, so it lives as long as any copy of the instance. It has its own
    // lock because they may be called from different threads.
    auto box = std::make_shared<Box>();
    return Integrity(
        [box] {
            std::lock_guard guard(box->lock);
            return box->stored ? Lookup::found(*box->stored) : Lookup::missing();
        },
        [box](const QByteArray& key) {
            std::lock_guard guard(box->lock);
            box->stored = key;
            return true;
        });
}

const Integrity& Integrity::ephemeral()
{
    // Initialised once even when several threads arrive together. makeKey also caches the key, so
    // later calls need no lookup.
    static const Integrity instance = [] {
        Integrity integrity = memory();
        integrity.makeKey();
        return integrity;
    }();
    return instance;
}

// On the caller's thread this looks a stored key up but never makes one; in the background the
// worker runs obtain, which does both.
std::optional<QByteArray> Integrity::key() const
{
    if (m_asking == Asking::inBackground) {
        if (std::optional<QByteArray> held = cachedKey())
            return held;
        obtainInBackground();
        return std::nullopt;
    }
    {
        std::lock_guard guard(m_cache->lock);
        if (m_cache->key)
            return m_cache->key;
        const QDateTime now = m_clock();
        // With a try at 12:00:00, a call at 12:00:59 is 59000 ms later and gets none; one at
        // 12:01:00 reaches 60000 ms and asks again.
        if (m_cache->triedAt && m_cache->triedAt->msecsTo(now) < qint64(retrySeconds) * 1000)
            return std::nullopt;
        // Stamped before the lock is released, so a second caller arriving during a slow lookup
        // gets none at once and doesn't ask too.
        m_cache->triedAt = now;
    }
    // Outside the lock: a slow secret store must not hold up the callers that find no key.
    Lookup answer = lookup();
    if (answer.kind != Lookup::Kind::Found)
        return std::nullopt;
    std::lock_guard guard(m_cache->lock);
    m_cache->key = std::move(answer.bytes);
    return m_cache->key;
}

// Asks the store even when a key is cached or a lookup was just tried; the pacing is left to
// obtainInBackground. Only a definite Missing leads to a new key.
Integrity::Obtained Integrity::obtain() const
{
    Lookup answer = lookup();
    switch (answer.kind) {
    case Lookup::Kind::Found:
        remember(std::move(answer.bytes));
        return Obtained::Found;
    case Lookup::Kind::Missing:
        return makeKey() ? Obtained::Made : Obtained::Failed;
    case Lookup::Kind::Unavailable:
    case Lookup::Kind::Waiting:
        break;
    }
    return Obtained::Unavailable;
}

void Integrity::obtainInBackground() const
{
    {
        std::lock_guard guard(m_cache->lock);
        // Tested and set under one lock, so all copies together start at most one worker. The flag
        // is needed beside the time because a worker may run longer than the retry interval.
        if (m_cache->key || m_cache->obtaining)
            return;
        const QDateTime now = m_clock();
        if (m_cache->triedAt && m_cache->triedAt->msecsTo(now) < qint64(retrySeconds) * 1000)
            return;
        m_cache->triedAt = now;
        m_cache->obtaining = true;
    }
    // Detached: the thread may wait on the keyring for as long as its prompt stays open, and the
    // program must be free to end meanwhile. It holds its own copy of what it uses.
    std::thread([self = *this] {
        const Obtained outcome = self.obtain();
        std::function<void(Obtained)> handler;
        {
            std::lock_guard guard(self.m_cache->lock);
            // Cleared before the handler runs, and the handler is called unlocked, so it can use
            // the other methods. After Found or Made the key is already cached, so signWaiting
            // works from there.
            self.m_cache->obtaining = false;
            handler = self.m_cache->obtained;
        }
        if (handler)
            handler(outcome);
    }).detach();
}

bool Integrity::obtaining() const
{
    std::lock_guard guard(m_cache->lock);
    return m_cache->obtaining;
}

// Replaces the former handler. The worker picks it up when it finishes, so one set while the
// worker runs is still heard.
void Integrity::onObtained(std::function<void(Obtained)> handler) const
{
    std::lock_guard guard(m_cache->lock);
    m_cache->obtained = std::move(handler);
}

void Integrity::onMaking(std::function<void(const QByteArray& key)> handler) const
{
    std::lock_guard guard(m_cache->lock);
    m_cache->making = std::move(handler);
}

std::optional<QByteArray> Integrity::cachedKey() const
{
    std::lock_guard guard(m_cache->lock);
    return m_cache->key;
}

void Integrity::remember(QByteArray key) const
{
    std::lock_guard guard(m_cache->lock);
    m_cache->key = std::move(key);
}

// The order is handler, save, cache. The handler may thus hear a key whose save then fails, and in
// that case the cache keeps what it had.
bool Integrity::makeKey() const
{
    QByteArray key(keyBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), keyBytes) != 1)
        return false;
    std::function<void(const QByteArray&)> making;
    {
        std::lock_guard guard(m_cache->lock);
        making = m_cache->making;
    }
    if (making)
        making(key);
    if (!save(key))
        return false;
    // Caching waits for the save, so no file is signed with a key that a later process couldn't
    // find.
    std::lock_guard guard(m_cache->lock);
    m_cache->key = std::move(key);
    return true;
}

std::optional<QString> Integrity::code(const QByteArray& content, const QString& scope, const QString& name) const
{
    const std::optional<QByteArray> currentKey = key();
    if (!currentKey)
        return std::nullopt;
    return codeUnder(*currentKey, content, scope, name);
}

std::optional<QString> Integrity::codeUnder(const QByteArray& key, const QByteArray& content, const QString& scope,
                                            const QString& name)
{
    const std::optional<QByteArray> bytes = codeBytesFor(key, content, scope, name);
    if (!bytes)
        return std::nullopt;
    return hex(*bytes);
}

Integrity::Lookup Integrity::verifyMAC(const QString& file, const QString& scope, const ReadFile& read) const
{
    // The conditional yields a temporary, which the reference keeps alive until the method
    // returns.
    const ReadFile& reader = read ? read : ReadFile(readFile);
    const std::optional<QByteArray> content = reader(file);
    const std::optional<QString> side = utf8Text(reader(sideFile(file)));
    // Answered before the key is asked for, so a file that was never written doesn't reach the
    // secret store.
    if (!content && !side)
        return Lookup::missing();

    // Without a key, content alone is enough for Waiting. A side file without its file is
    // Unavailable at once, since no key could make it good.
    const std::optional<QByteArray> currentKey = key();
    // Nothing can be told changed before there is a key to check it with.
    if (!currentKey)
        return content ? Lookup{Lookup::Kind::Waiting, {}} : Lookup::unavailable();
    // Must come before the side file is required, because a file written without a key has none.
    if (content && writtenUnsigned(file, scope, *content))
        return Lookup::found(*content);
    if (!content || !side)
        return Lookup::unavailable();
    // Trimmed, so a newline after the digits does no harm.
    const std::optional<QByteArray> stored = codeFromText(side->trimmed());
    if (!stored)
        return Lookup::unavailable();

    // The name is the last path component: moving the whole folder keeps codes valid, while
    // renaming a file or using another scope breaks them.
    const std::optional<QByteArray> expected = codeBytesFor(*currentKey, *content, scope, QFileInfo(file).fileName());
    // The comparison takes the same time wherever the bytes differ. Both sides are exactly 32
    // bytes here, as codeFromText and hmacSHA256 return nothing else.
    if (!expected || CRYPTO_memcmp(expected->constData(), stored->constData(), codeBytes) != 0)
        return Lookup::unavailable();
    return Lookup::found(*content);
}

// The path is compared as text, so a file must be checked under the same spelling it was written
// with.
bool Integrity::writtenUnsigned(const QString& file, const QString& scope, const QByteArray& content) const
{
    std::lock_guard guard(m_cache->lock);
    const auto entry = m_cache->unsignedFiles.find(file);
    return entry != m_cache->unsignedFiles.end() && entry->second.first == scope
           && entry->second.second == QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

void Integrity::writeSigned(const QByteArray& bytes, const QString& file, const QString& scope,
                            const WriteFile& write) const
{
    const WriteFile& writer = write ? write : WriteFile(writeFile);
    writer(bytes, file);
    if (const std::optional<QString> text = code(bytes, scope, QFileInfo(file).fileName())) {
        writer(text->toLatin1(), sideFile(file));
        // Taken only after code has returned, because key locks the same mutex.
        std::lock_guard guard(m_cache->lock);
        // Drops the note of an earlier write without a key; otherwise that older content, put
        // back, would still be accepted by writtenUnsigned.
        m_cache->unsignedFiles.erase(file);
        return;
    }
    // The old code belongs to the former content. This removal goes straight to the disk and not
    // through the write closure.
    QFile::remove(sideFile(file));
    // Signed as soon as there is a key, and meanwhile never taken for a file changed elsewhere.
    std::lock_guard guard(m_cache->lock);
    m_cache->unsignedFiles[file] = {scope, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

int Integrity::signWaiting(const ReadFile& read, const WriteFile& write) const
{
    // Asks the cache and not the store, and leaves the list untouched for a later call.
    if (!cachedKey())
        return 0;
    std::map<QString, std::pair<QString, QByteArray>> waiting;
    {
        std::lock_guard guard(m_cache->lock);
        // Takes the whole list at once so that the file work runs unlocked; writes made meanwhile
        // land in the emptied map. Entries skipped below aren't put back, so verifyMAC no longer
        // accepts them as this process's own.
        waiting.swap(m_cache->unsignedFiles);
    }
    const ReadFile& reader = read ? read : ReadFile(readFile);
    const WriteFile& writer = write ? write : WriteFile(writeFile);
    int count = 0;
    for (const auto& [file, written] : waiting) {
        // Read again because the list holds only a hash, while the code needs the content itself.
        const std::optional<QByteArray> content = reader(file);
        // A file changed since it was written is left for the check to report.
        if (!content || QCryptographicHash::hash(*content, QCryptographicHash::Sha256) != written.second)
            continue;
        if (const std::optional<QString> text = code(*content, written.first, QFileInfo(file).fileName())) {
            writer(text->toLatin1(), sideFile(file));
            ++count;
        }
    }
    return count;
}

// "a.json" gets "a.json.mac"; the name that is signed stays "a.json".
QString Integrity::sideFile(const QString& file)
{
    return file + QStringLiteral(".mac");
}

// Covers the bare message, without the label, scope and name that go into a file's code.
std::optional<QByteArray> Integrity::hmac(const QByteArray& key, QByteArrayView message)
{
    return hmacSHA256(key, {message});
}

QString Integrity::hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}
} // namespace merrowby
