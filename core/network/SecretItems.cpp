// libsecret first: glib's headers use names that Qt's keywords would otherwise take.
#include "core/network/SecretItems_p.h"

#include <libsecret/secret.h>

#include <memory>

namespace merrowby {

namespace {

using Status = Secrets::Status;

// Items are stored under the program's schema name but found by their "service" and "account"
// attributes alone, so an item that another program stored with the same two attributes, as
// the former product's keys may be, is found as well.
SecretSchema makeSchema(SecretSchemaFlags flags)
{
    // The braces zero the whole struct, and libsecret stops reading attributes at the first one
    // without a name. `name` is kept as a bare pointer, so its text must outlive the schema and
    // end in a zero byte.
    SecretSchema s{};
    s.name = SecretItems::schemaName.data();
    s.flags = flags;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

// The schema for writing: libsecret records its name with the item as the "xdg:schema" attribute,
// which clearOthers() later reads to recognise the program's own items.
const SecretSchema* storing()
{
    static const SecretSchema built = makeSchema(SECRET_SCHEMA_NONE);
    return &built;
}

// The schema for finding and clearing. Its flag leaves the name out of the comparison, so swapping
// it with storing() would hide items kept under another schema name.
const SecretSchema* matching()
{
    static const SecretSchema built = makeSchema(SECRET_SCHEMA_DONT_MATCH_NAME);
    return &built;
}

// unique_ptr doesn't call its deleter on null, so an Error can wrap the result of a call that
// succeeded.
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct AttributesFree {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, AttributesFree>;

// Frees the list and drops its reference to each item, so an item reached through the list mustn't
// be used after its Items has gone.
struct ItemsFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemsFree>;

// The attribute table libsecret matches items by; keys and values are copied.
Attributes attributes(const QString& service, const QString* account)
{
    // The table frees its keys and values with g_free, so even the fixed names have to go in as
    // g_strdup copies.
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    // Without an account the table matches the items of every account of the service.
    if (account)
        g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account->toUtf8().constData()));
    return table;
}

// The Keychain-style outcome of a failed call. A bus that can't be reached, or a Secret Service
// that nobody provides, is "not available"; a collection that stays locked (its unlock prompt
// can't be shown or was dismissed) is "interaction not allowed".
Status statusOf(const GError* error)
{
    // No error counts as success, so a call that can fail without setting one needs its own check,
    // as in store().
    if (!error)
        return Status::success;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return Status::interactionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return Status::itemNotFound;
        default:
            return Status::failed;
        }
    }
    if (error->domain == G_IO_ERROR)
        return error->code == G_IO_ERROR_CANCELLED ? Status::interactionNotAllowed : Status::notAvailable;
    // Comes up when a helper process, such as one that starts a session bus, can't be launched.
    if (error->domain == G_SPAWN_ERROR)
        return Status::notAvailable;
    if (error->domain == G_DBUS_ERROR) {
        // These codes mean that the bus or the service couldn't be reached, started or heard from
        // in time. Other codes, such as a denied access, come from a bus that did answer and count
        // as plain failures.
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_IO_ERROR:
        case G_DBUS_ERROR_BAD_ADDRESS:
        case G_DBUS_ERROR_NO_NETWORK:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_FILE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return Status::notAvailable;
        default:
            return Status::failed;
        }
    }
    return Status::failed;
}

Items search(const QString& service, const QString* account, SecretSearchFlags flags, GError** error)
{
    // The table may go at the end of this function because the search is synchronous. An error is
    // left to the caller, who has to free it.
    Attributes match = attributes(service, account);
    return Items(secret_password_searchv_sync(matching(), match.get(), flags, nullptr, error));
}

} // namespace

namespace SecretItems {

Lookup lookup(const QString& service, const QString& account)
{
    Attributes match = attributes(service, &account);
    GError* raw = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(matching(), match.get(), nullptr, &raw);
    // Wrapped only after the call, since the wrapper copies the pointer's value at that moment;
    // from here each return frees it.
    Error error(raw);
    if (error)
        return {statusOf(error.get()), {}};
    // An item that stays locked (its unlock was refused) comes back as no value at all.
    if (!value)
        return {exists(service, account) ? Status::interactionNotAllowed : Status::itemNotFound, {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to `value`, so they are copied before it is released. Passing the length
    // keeps zero bytes inside the secret.
    Lookup found{Status::success, QByteArray(bytes, qsizetype(length))};
    secret_value_unref(value);
    return found;
}

bool exists(const QString& service, const QString& account)
{
    GError* raw = nullptr;
    // These flags ask neither to unlock items nor to load their secrets, so a locked item is found
    // as well and no prompt is asked for. An empty result is a null list, hence false.
    Items items = search(service, &account, SECRET_SEARCH_NONE, &raw);
    Error error(raw);
    return !error && items;
}

Status store(const QString& service, const QString& account, const QString& label, const QByteArray& data)
{
    Attributes match = attributes(service, &account);
    SecretValue* value = secret_value_new(data.constData(), data.size(), "text/plain");
    GError* raw = nullptr;
    const bool stored = secret_password_storev_binary_sync(storing(), match.get(), SECRET_COLLECTION_DEFAULT,
                                                           label.toUtf8().constData(), value, nullptr, &raw);
    secret_value_unref(value);
    Error error(raw);
    if (stored)
        return Status::success;
    // A refusal without an error must not go through statusOf(), which would report it as success.
    return error ? statusOf(error.get()) : Status::failed;
}

QStringList accounts(const QString& service)
{
    GError* raw = nullptr;
    // SECRET_SEARCH_ALL is needed here: without it libsecret returns at most one match.
    Items items = search(service, nullptr, SECRET_SEARCH_ALL, &raw);
    Error error(raw);
    QStringList names;
    if (error)
        return names;
    for (GList* at = items.get(); at; at = at->next) {
        Attributes held(secret_retrievable_get_attributes(SECRET_RETRIEVABLE(at->data)));
        if (!held)
            continue;
        // `name` points into `held`, so it is copied into the list before the table is freed at
        // the end of the round. An account stored under two schema names is listed twice.
        const auto* name = static_cast<const char*>(g_hash_table_lookup(held.get(), "account"));
        if (name)
            names.append(QString::fromUtf8(name));
    }
    return names;
}

// Deletes the items that share both attributes but were stored under another schema name. As
// lookup() ignores that name, such an item could otherwise be returned in place of the program's
// own.
void clearOthers(const QString& service, const QString& account)
{
    GError* raw = nullptr;
    Items items = search(service, &account, SECRET_SEARCH_ALL, &raw);
    Error error(raw);
    if (error)
        return;
    for (GList* at = items.get(); at; at = at->next) {
        // Deleting takes a SecretItem, while the search promises only retrievable objects, so
        // others are passed over.
        if (!SECRET_IS_ITEM(at->data))
            continue;
        Attributes held(secret_retrievable_get_attributes(SECRET_RETRIEVABLE(at->data)));
        const auto* schema = held ? static_cast<const char*>(g_hash_table_lookup(held.get(), "xdg:schema")) : nullptr;
        // An item without a schema name counts as another program's and is deleted too.
        if (schema && QLatin1StringView(schema) == schemaName)
            continue;
        // A fresh error for each item: one failed deletion is dropped and the rest are still
        // tried.
        GError* ignored = nullptr;
        secret_item_delete_sync(SECRET_ITEM(at->data), nullptr, &ignored);
        Error dropped(ignored);
    }
}

Status clear(const QString& service, const QString& account)
{
    Attributes match = attributes(service, &account);
    GError* raw = nullptr;
    // The returned flag isn't used. When nothing matched, no error is set and the outcome is
    // success, so clearing a missing item is no failure.
    secret_password_clearv_sync(matching(), match.get(), nullptr, &raw);
    Error error(raw);
    return statusOf(error.get());
}

} // namespace SecretItems
} // namespace merrowby
