// This device's keys in a real Secret Service, under tests/scripts/keyring-session.sh (the
// secrets_keyring_session and secrets_keyring_locked entries).

#include "core/messaging/E2ESync.h"
#include "tests/core/network/KeyringHarness.h"

namespace merrowby {

namespace {

const QString host = QStringLiteral("relay.example");

class KeyringSessionDeviceKeys : public KeyringTest {
protected:
    KeyringSessionDeviceKeys() : KeyringTest("session") {}
};

class KeyringLockedDeviceKeys : public KeyringTest {
protected:
    KeyringLockedDeviceKeys() : KeyringTest("locked") {}
};

TEST_F(KeyringSessionDeviceKeys, KeysAreMadeOnceAndReadBackFromTheKeyring)
{
    const Secrets secrets = Secrets::device();
    const E2ESync::Keys made = E2ESync::deviceKeys(secrets, host, QStringLiteral("dev_7k2m9q"));
    EXPECT_FALSE(made.paired());
    EXPECT_EQ(E2ESync::deviceKeys(secrets, host, QStringLiteral("dev_7k2m9q")), made);
    EXPECT_EQ(E2ESync::load(Secrets::device(), host, QStringLiteral("dev_7k2m9q")), made);
    EXPECT_EQ(Secrets::keychainRead(Secrets::deviceService, E2ESync::keychainName(host)).kind,
              Secrets::KeychainValue::Kind::text);
    // A new id from the site gets keys of its own in place of the old.
    const E2ESync::Keys renamed = E2ESync::deviceKeys(secrets, host, QStringLiteral("dev_abcdef"));
    EXPECT_NE(renamed.deviceKey, made.deviceKey);
    EXPECT_EQ(E2ESync::kept(secrets, host), renamed);
}

TEST_F(KeyringLockedDeviceKeys, ALockedKeyringKeepsTheKeysAndFailsTheCall)
{
    const Secrets secrets = Secrets::device();
    const E2ESync::Keys made = E2ESync::deviceKeys(secrets, host, QStringLiteral("dev_7k2m9q"));
    lockDefaultCollection();
    try {
        E2ESync::deviceKeys(secrets, host, QStringLiteral("dev_7k2m9q"));
        ADD_FAILURE() << "keys were handed out from a locked keyring";
    } catch (const E2ESync::Failure& failure) {
        EXPECT_EQ(failure.reason, QStringLiteral("keys_unreadable"));
    }
    // Still the one item, with the keys made before the lock.
    EXPECT_EQ(Secrets::keychainAccounts(Secrets::deviceService), QStringList{E2ESync::keychainName(host)});
    EXPECT_TRUE(secrets.exists(E2ESync::keychainName(host)));
    EXPECT_EQ(E2ESync::kept(secrets, host), std::nullopt);
    Q_UNUSED(made);
}

} // namespace
} // namespace merrowby
