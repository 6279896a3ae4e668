// The integrity key in a real Secret Service: these run only under
// tests/scripts/keyring-session.sh (a private bus with its own keyring daemon).

#include "core/network/Secrets.h"
#include "core/store/StoreFiles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace merrowby {

namespace {

using namespace StoreTestSupport;

class KeyringSessionIntegrity : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("MERROWBY_KEYRING_TEST") != "session")
            GTEST_SKIP() << "needs tests/scripts/keyring-session.sh session";
    }
};

TEST_F(KeyringSessionIntegrity, TheMigrationMakesTheKeyInTheKeyringAndALaterRunFindsIt)
{
    QTemporaryDir temp;
    const QString root = temp.filePath("Merrowby");
    put(root + "/connections.json", R"({"gh": {"kind": "bearer"}})");
    put(root + "/apps/notes/grants.json", R"({"granted": [], "approved_at": 1})");
    const QDateTime now = QDateTime::currentDateTime();

    // Other suites of this session may have stored an item there.
    Secrets::keychainDelete(QString(Integrity::service), QString(Integrity::account));
    EXPECT_EQ(Secrets::keychainRead(QString(Integrity::service), QString(Integrity::account)).kind,
              Secrets::KeychainValue::Kind::missing);
    // The launch's load asks in the background and goes on at once; the keyring's answer, a key
    // made there, finishes the migration.
    const StoreFiles first(root, Integrity::keyring());
    std::promise<Integrity::Obtained> answered;
    first.integrity.onObtained([&answered](Integrity::Obtained obtained) { answered.set_value(obtained); });
    EXPECT_EQ(first.migrateIntegrityOnLoad(now), IntegrityMigration{IntegrityMigration::Kind::Waiting});
    std::future<Integrity::Obtained> answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Integrity::Obtained obtained = answer.get();
    EXPECT_EQ(obtained, Integrity::Obtained::Made);
    EXPECT_EQ(first.migrateIntegrityObtained(now, obtained), (IntegrityMigration{IntegrityMigration::Kind::Signed, 2}));

    // The key is 32 random bytes in standard Base64, and nothing else remembers it as a secret.
    const Secrets::KeychainValue stored =
        Secrets::keychainRead(QString(Integrity::service), QString(Integrity::account));
    ASSERT_EQ(stored.kind, Secrets::KeychainValue::Kind::text);
    EXPECT_EQ(QByteArray::fromBase64(stored.text.toLatin1()).size(), Integrity::keyBytes);
    EXPECT_FALSE(SeenSecrets::all().contains(stored.text));

    // A later process (a fresh instance, nothing cached, asking here and now) finds the key and
    // trusts the files.
    const Integrity::Asking onCaller = Integrity::Asking::onCaller;
    const StoreFiles later(root, Integrity::keyring({}, onCaller));
    EXPECT_EQ(later.migrateIntegrity(now, true), IntegrityMigration{IntegrityMigration::Kind::None});
    EXPECT_TRUE(later.connectionsTrusted());
    EXPECT_TRUE(later.changedOutside("notes").isEmpty());

    // A file changed outside reads as changed until it is accepted again.
    put(root + "/connections.json", R"({"gh": {"kind": "bearer", "host": "evil.example"}})");
    EXPECT_FALSE(StoreFiles(root, Integrity::keyring({}, onCaller)).connectionsTrusted());

    // The key lost from the keyring while codes exist: a new key, and the old codes fail.
    Secrets::keychainDelete(QString(Integrity::service), QString(Integrity::account));
    const StoreFiles lost(root, Integrity::keyring({}, onCaller));
    EXPECT_EQ(lost.migrateIntegrity(now, true), IntegrityMigration{IntegrityMigration::Kind::KeyReplaced});
    EXPECT_EQ(lost.changedOutside("notes"), QStringList{"grants.json"});
    EXPECT_NE(Secrets::keychainRead(QString(Integrity::service), QString(Integrity::account)).text, stored.text);
}

} // namespace
} // namespace merrowby
