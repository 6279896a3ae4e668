#include "core/network/Secrets.h"

#include "core/json/JSONValue.h"
#include "core/network/Relay.h"
#include "core/network/SecretItems_p.h"
#include "core/text/Unicode.h"

#include <QSet>

#include <memory>
#include <utility>

namespace merrowby {

size_t ConnectionFailure::hash() const
{
    return qHash(message);
}

namespace {

const QString oauthService = QStringLiteral("com.merrowby.oauth");

// The one process-wide record behind `SeenSecrets`.
struct SeenStore {
    std::mutex lock;
    QSet<QString> values;
};

SeenStore& seenStore()
{
    static SeenStore store;
    return store;
}

void remember(const QStringList& texts)
{
    SeenStore& store = seenStore();
    std::lock_guard<std::mutex> hold(store.lock);
    for (const QString& text : texts)
        store.values.insert(text);
}

// The access and refresh tokens of a stored sign-in record; none when the text is not one.
// A record is an object with "access_token" and "client_id" texts; the optional members must
// have their own type when present (null counts as absent).
QStringList tokenSecrets(const QString& stored)
{
    const std::optional<JSONValue> parsed = JSONValue::parse(stored);
    if (!parsed || !parsed->isObject())
        return {};
    const JSONValue& record = *parsed;
    const std::optional<QString> access = record["access_token"].stringValue();
    if (!access || !record["client_id"].isString())
        return {};
    const JSONValue refresh = record["refresh_token"];
    const JSONValue expires = record["expires_at"];
    const JSONValue type = record["token_type"];
    if ((!refresh.isNull() && !refresh.isString()) || (!expires.isNull() && !expires.isNumber())
        || (!type.isNull() && !type.isString()))
        return {};
    QStringList texts{*access};
    if (refresh.isString())
        texts.append(*refresh.stringValue());
    return texts;
}

QString defaultLabel(const QString& account)
{
    return QStringLiteral("Merrowby connection ") + account;
}

// The keyring routines of one service as a `Secrets` value; `accounts` stays the default.
Secrets overService(const QString& service)
{
    Secrets secrets;
    secrets.read = [service](const QString& account) { return Secrets::keychainLookup(service, account); };
    secrets.exists = [service](const QString& account) { return Secrets::keychainExists(service, account); };
    secrets.write = [service](const QString& account, const QString& value) {
        Secrets::keychainWrite(service, account, value);
    };
    secrets.remove = [service](const QString& account) { Secrets::keychainDelete(service, account); };
    secrets.lookup = [service](const QString& account) { return Secrets::keychainRead(service, account); };
    return secrets;
}

} // namespace

namespace SeenSecrets {

QStringList values(const QString& secret, const QString& service)
{
    if (service == Secrets::service || service == Secrets::legacyService)
        return {secret};
    if (service == Secrets::deviceService) {
        // The relay client's record of its last device holds no secret.
        const QStringList words = secret.split(u' ', Qt::SkipEmptyParts);
        if (!words.isEmpty() && Relay::isDeviceID(words.last()))
            return {};
        return {secret};
    }
    if (service == oauthService)
        return tokenSecrets(secret);
    return {};
}

QStringList all()
{
    SeenStore& store = seenStore();
    std::lock_guard<std::mutex> hold(store.lock);
    return QStringList(store.values.cbegin(), store.values.cend());
}

} // namespace SeenSecrets

std::optional<QString> Secrets::keychainLookup(const QString& service, const QString& account)
{
    const KeychainValue found = keychainRead(service, account);
    if (found.kind != KeychainValue::Kind::text)
        return std::nullopt;
    return found.text;
}

bool Secrets::keychainExists(const QString& service, const QString& account)
{
    return SecretItems::exists(service, account);
}

Secrets::KeychainValue Secrets::keychainRead(const QString& service, const QString& account)
{
    const SecretItems::Lookup found = SecretItems::lookup(service, account);
    if (found.status == Status::itemNotFound)
        return {KeychainValue::Kind::missing, {}};
    if (found.status != Status::success)
        return {KeychainValue::Kind::unreadable, {}};
    // A leading byte order mark is part of the secret and stays.
    std::optional<QString> text = Unicode::fromUtf8(found.data);
    if (!text)
        return {KeychainValue::Kind::unreadable, {}};
    const QStringList seen = SeenSecrets::values(*text, service);
    if (!seen.isEmpty())
        remember(seen);
    return {KeychainValue::Kind::text, std::move(*text)};
}

void Secrets::keychainWrite(const QString& service, const QString& account, const QString& value,
                            const std::optional<QString>& label, std::optional<Accessibility> accessibility)
{
    // Every item of the Secret Service is readable from the session's first unlock on, so the
    // asked-for accessibility needs nothing further.
    Q_UNUSED(accessibility);
    // Recorded before the save, so that a save that fails still counts its value as a secret.
    const QStringList seen = SeenSecrets::values(value, service);
    if (!seen.isEmpty())
        remember(seen);
    // The item is replaced where it stands, so a save that fails leaves the old secret in place
    // rather than none; a copy another program stored under the same names goes once the new
    // one is in.
    const Status status = SecretItems::store(service, account, label.value_or(defaultLabel(account)), value.toUtf8());
    if (status == Status::success)
        SecretItems::clearOthers(service, account);
    // Keys live in the desktop keyring (the Secret Service), so the sentence names it.
    if (status != Status::success)
        throw ConnectionFailure{QStringLiteral("Couldn't save '") + account + QStringLiteral("' to the keyring (")
                                + QString::number(int(status)) + QStringLiteral(")")};
}

QStringList Secrets::keychainAccounts(const QString& service)
{
    return SecretItems::accounts(service);
}

void Secrets::keychainDelete(const QString& service, const QString& account)
{
    SecretItems::clear(service, account);
}

Secrets Secrets::keychain()
{
    Secrets secrets = overService(service);
    secrets.read = [](const QString& account) -> std::optional<QString> {
        if (std::optional<QString> found = keychainLookup(service, account))
            return found;
        std::optional<QString> legacy = keychainLookup(legacyService, account);
        if (!legacy)
            return std::nullopt;
        // Moved on first read; the former product's item stays where it is.
        try {
            keychainWrite(service, account, *legacy);
        } catch (const ConnectionFailure&) {
        }
        return legacy;
    };
    secrets.exists = [](const QString& account) {
        return keychainExists(service, account) || keychainExists(legacyService, account);
    };
    // The move from the legacy service lives in `read` alone.
    secrets.lookup = nullptr;
    return secrets;
}

Secrets Secrets::device()
{
    return overService(deviceService);
}

Secrets Secrets::memory(QHash<QString, QString> values)
{
    auto box = std::make_shared<Box>();
    box->values = std::move(values);
    Secrets secrets;
    secrets.read = [box](const QString& account) -> std::optional<QString> {
        std::lock_guard<std::mutex> hold(box->lock);
        const auto found = box->values.constFind(account);
        if (found == box->values.cend())
            return std::nullopt;
        return *found;
    };
    secrets.exists = [box](const QString& account) {
        std::lock_guard<std::mutex> hold(box->lock);
        return !box->values.value(account).isEmpty();
    };
    secrets.lookup = [box](const QString& account) {
        std::lock_guard<std::mutex> hold(box->lock);
        const auto found = box->values.constFind(account);
        if (found == box->values.cend())
            return KeychainValue{KeychainValue::Kind::missing, {}};
        return KeychainValue{KeychainValue::Kind::text, *found};
    };
    secrets.write = [box](const QString& account, const QString& value) {
        std::lock_guard<std::mutex> hold(box->lock);
        box->values.insert(account, value);
    };
    secrets.remove = [box](const QString& account) {
        std::lock_guard<std::mutex> hold(box->lock);
        box->values.remove(account);
    };
    secrets.accounts = [box] {
        std::lock_guard<std::mutex> hold(box->lock);
        return box->values.keys();
    };
    return secrets;
}
} // namespace merrowby
