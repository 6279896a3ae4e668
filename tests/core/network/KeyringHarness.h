#pragma once

// The fixture of the suites that need the keyring tests/scripts/keyring-session.sh starts for
// them, and the lock of its default collection. Include it first: glib's headers use names that
// Qt's keywords would otherwise take.

#include <QByteArray>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace merrowby {

// Each suite runs only in the mode its CTest entry starts the script with, and skips otherwise
// so that a plain run never touches anyone's own keyring.
class KeyringTest : public ::testing::Test {
protected:
    explicit KeyringTest(const char* mode) : m_mode(mode) {}
    void SetUp() override
    {
        if (qgetenv("MERROWBY_KEYRING_TEST") != m_mode)
            GTEST_SKIP() << "needs tests/scripts/keyring-session.sh " << m_mode.constData();
    }

private:
    QByteArray m_mode;
};

// Locks the default collection; its unlock prompt can't be shown in the harness, so it stays
// locked.
inline void lockDefaultCollection()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    GList* objects = g_list_append(nullptr, collection);
    const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
}

} // namespace merrowby
