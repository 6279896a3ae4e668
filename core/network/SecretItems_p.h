#pragma once

// The keyring, that is the Secret Service reached through libsecret: the raw item operations
// under the `Secrets` routines. Items are found by their "service" and "account" attributes alone.
// Every call is synchronous and may come from any thread; the service serialises access.

#include "core/network/Secrets.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace merrowby {

namespace SecretItems {

// The name of the item schema every item of this program carries.
inline constexpr QLatin1StringView schemaName{"com.merrowby.Secret"};

struct Lookup {
    Secrets::Status status = Secrets::Status::itemNotFound;
    QByteArray data; // the item's value when status is success
};

// The value of the first item of the account.
Lookup lookup(const QString& service, const QString& account);
// True when the service answers with at least one item of the account, locked or not.
bool exists(const QString& service, const QString& account);
// Adds one item to the default collection (replacing any item with the same attributes).
Secrets::Status store(const QString& service, const QString& account, const QString& label, const QByteArray& data);
// Deletes the items of the account that another program's schema stored, keeping this
// program's own.
void clearOthers(const QString& service, const QString& account);
// The "account" attribute of every item of the service; empty on any failure.
QStringList accounts(const QString& service);
// Deletes every item of the account.
Secrets::Status clear(const QString& service, const QString& account);

} // namespace SecretItems
} // namespace merrowby
