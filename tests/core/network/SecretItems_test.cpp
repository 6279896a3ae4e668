// The Secret Service behind `Secrets`, for real: these tests need the keyring that
// tests/scripts/keyring-session.sh starts for them (its own CTest entries), and skip otherwise
// so that a plain run never touches anyone's own keyring.

// libsecret first: glib's headers use names that Qt's keywords would otherwise take.
#include "core/fetch/OAuthSignIn.h"
#include "core/network/Secrets.h"
#include "tests/core/network/KeyringHarness.h"

#include <QSet>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace merrowby {

namespace {

const QString connections = Secrets::service;
const QString legacy = Secrets::legacyService;
const QString device = Secrets::deviceService;
const QString oauth = QStringLiteral("com.merrowby.oauth");

// The program's item schema, spelt out here on purpose: renaming it would orphan every item
// users already have.
constexpr const char* ownSchema = "com.merrowby.Secret";
// What a generic tool stores items under.
constexpr const char* genericSchema = "org.freedesktop.Secret.Generic";

// Zeroed first, because libsecret reads the attribute list up to the first entry without a name.
// The schema keeps the name pointer as it is, so the text must outlive it; the callers pass string
// literals. With SECRET_SCHEMA_NONE the name takes part in matching, so items that differ in
// nothing but their schema are separate items.
SecretSchema schemaNamed(const char* name)
{
    SecretSchema s{};
    s.name = name;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
}

// Items of any schema with these two attributes.
const SecretSchema* anySchema()
{
    // Built once and kept for the whole run, so the returned pointer stays valid. The flag makes a
    // search ignore the schema name and go by the attributes, which is how labels() also sees
    // items planted under a foreign schema.
    static const SecretSchema built = [] {
        SecretSchema s = schemaNamed(ownSchema);
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        return s;
    }();
    return &built;
}

// The table frees its keys and values with g_free, so each must be a g_strdup copy; the toUtf8()
// temporaries are gone at the end of their line anyway. The caller owns the table and has to unref
// it.
GHashTable* attributes(const QString& service, const QString& account)
{
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table, g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return table;
}

// Puts raw bytes into an item, as another program could.
void plant(const QString& service, const QString& account, const QByteArray& bytes, const char* schemaName = ownSchema,
           const char* label = "planted")
{
    // Storing replaces an item with the same schema and attributes, but adds a second one beside
    // an item of another schema. Writing through libsecret directly also bypasses Secrets, so
    // nothing is remembered as seen.
    const SecretSchema schema = schemaNamed(schemaName);
    GHashTable* match = attributes(service, account);
    // The length is passed explicitly and the type is not text, so bytes that aren't valid UTF-8
    // are stored unchanged.
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GError* error = nullptr;
    const bool stored =
        secret_password_storev_binary_sync(&schema, match, SECRET_COLLECTION_DEFAULT, label, value, nullptr, &error);
    // Both are released before the assertion, which returns from this function when it fails. That
    // return doesn't stop the calling test.
    secret_value_unref(value);
    g_hash_table_unref(match);
    ASSERT_TRUE(stored) << (error ? error->message : "");
}

// The labels of the items of one account.
QStringList labels(const QString& service, const QString& account)
{
    GHashTable* match = attributes(service, account);
    GError* error = nullptr;
    // SECRET_SEARCH_ALL is needed to get every match instead of a single one. Neither unlocking
    // nor loading of secrets is asked for, since a label can be read without them.
    GList* items = secret_password_searchv_sync(anySchema(), match, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(match);
    QStringList found;
    for (GList* at = items; at; at = at->next) {
        // The label is a fresh copy that belongs to the caller, hence the g_free after its
        // conversion.
        gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(at->data));
        found.append(QString::fromUtf8(label));
        g_free(label);
    }
    // Frees the list and drops the reference held on each item. After a failed search the list is
    // empty, so the caller gets no labels and its comparison fails.
    g_list_free_full(items, g_object_unref);
    if (error)
        g_error_free(error);
    return found;
}

// Matches whole entries, never parts of them: a stored record can be unseen while the tokens
// inside it are seen.
bool seen(const QString& text)
{
    const QStringList all = SeenSecrets::all();
    return QSet<QString>(all.cbegin(), all.cend()).contains(text);
}

// Lets a test check one account without depending on what else its service holds.
int count(const QStringList& list, const QString& text)
{
    return int(list.count(text));
}

using Kind = Secrets::KeychainValue::Kind;

// Tests of this group need a keyring that is open for reading and saving.
class KeyringSession : public KeyringTest {
protected:
    KeyringSession() : KeyringTest("session") {}
};

// This group starts with an open collection too, because its test has to save a key before it
// locks the collection.
class KeyringLocked : public KeyringTest {
protected:
    KeyringLocked() : KeyringTest("locked") {}
};

// For this group no Secret Service answers at all, which must look different from a key that is
// missing.
class KeyringAbsent : public KeyringTest {
protected:
    KeyringAbsent() : KeyringTest("absent") {}
};

TEST_F(KeyringSession, ConnectionKeysRoundTripAndASecondSaveReplacesTheFirst)
{
    const Secrets secrets = Secrets::keychain();
    const QString account = QStringLiteral("round-trip");
    EXPECT_EQ(secrets.read(account), std::nullopt);
    EXPECT_FALSE(secrets.exists(account));

    // The second value starts with a byte order mark, which is part of the secret.
    const QString second = QChar(0xFEFF) + QString::fromUtf8("sk-second-0a41 ключ");
    secrets.write(account, QStringLiteral("sk-first-0a41"));
    secrets.write(account, second);
    // Decoding must not strip the leading mark; the secret would come back one character short.
    EXPECT_EQ(secrets.read(account), second);
    EXPECT_TRUE(secrets.exists(account));
    // Two saves must leave one item, not two with the same attributes.
    EXPECT_EQ(count(Secrets::keychainAccounts(connections), account), 1);
    EXPECT_EQ(labels(connections, account), QStringList{QStringLiteral("Merrowby connection round-trip")});
    EXPECT_TRUE(seen(QStringLiteral("sk-first-0a41"))); // every save is recorded

    secrets.remove(account);
    secrets.remove(account); // a second delete finds nothing and stays quiet
    EXPECT_EQ(secrets.read(account), std::nullopt);
    EXPECT_FALSE(secrets.exists(account));
    // "missing" is a definite answer that the item is gone, as opposed to "unreadable".
    EXPECT_EQ(Secrets::keychainRead(connections, account).kind, Kind::missing);
}

TEST_F(KeyringSession, ASaveReplacesItsItemInPlaceAndDropsCopiesOfOtherPrograms)
{
    const QString account = QStringLiteral("in-place");
    // Same service and account under two schemas, so the keyring holds two items that a lookup by
    // attributes alone can't tell apart.
    plant(connections, account, "old-own-value-1", ownSchema, "Merrowby connection in-place");
    plant(connections, account, "old-foreign-value-2", "org.example.Other", "other program");
    // Without both items in place, the single label expected after the save would prove nothing.
    ASSERT_EQ(labels(connections, account).size(), 2);

    Secrets::keychain().write(account, QStringLiteral("new-value-3"));
    // If the foreign copy survived, a later read by attributes could return its old value in place
    // of the new one.
    EXPECT_EQ(labels(connections, account), QStringList{QStringLiteral("Merrowby connection in-place")});
    EXPECT_EQ(Secrets::keychain().read(account), QStringLiteral("new-value-3"));
}

TEST_F(KeyringSession, ServicesKeepTheirItemsApart)
{
    const QString account = QStringLiteral("same-name");
    // The account name is used in two services on purpose: the service attribute alone must keep
    // the items apart, both when reading and when deleting.
    Secrets::device().write(account, QStringLiteral("device-token-77"));
    EXPECT_EQ(Secrets::device().read(account), QStringLiteral("device-token-77"));
    EXPECT_EQ(Secrets::keychain().read(account), std::nullopt);
    EXPECT_EQ(labels(device, account), QStringList{QStringLiteral("Merrowby connection same-name")});

    Secrets::keychain().write(account, QStringLiteral("connection-key-77"));
    Secrets::keychain().remove(account);
    EXPECT_EQ(Secrets::device().read(account), QStringLiteral("device-token-77"));
}

TEST_F(KeyringSession, ALegacyKeyIsCopiedOnFirstReadAndTheLegacyItemStays)
{
    const Secrets secrets = Secrets::keychain();
    const QString account = QStringLiteral("moved");
    // Stored by another program, under a schema of its own: the attributes alone find it.
    plant(legacy, account, QByteArray("legacy-key-3b"), genericSchema, "left by the former product");
    // exists() counts a legacy item but copies nothing, so a look at the current service alone
    // still reports it missing.
    EXPECT_TRUE(secrets.exists(account));
    EXPECT_EQ(Secrets::keychainRead(connections, account).kind, Kind::missing);

    EXPECT_EQ(secrets.read(account), QStringLiteral("legacy-key-3b"));
    // The read has made the copy, under the label an ordinary save would give it. The old item
    // keeps its own label, so it was neither moved nor rewritten.
    EXPECT_EQ(Secrets::keychainLookup(connections, account), QStringLiteral("legacy-key-3b"));
    EXPECT_EQ(labels(connections, account), QStringList{QStringLiteral("Merrowby connection moved")});
    EXPECT_EQ(labels(legacy, account), QStringList{QStringLiteral("left by the former product")});

    // Deleting touches only the current service: the key is found, and copied, once more.
    secrets.remove(account);
    EXPECT_EQ(Secrets::keychainRead(connections, account).kind, Kind::missing);
    EXPECT_TRUE(secrets.exists(account));
    EXPECT_EQ(secrets.read(account), QStringLiteral("legacy-key-3b"));
    EXPECT_EQ(Secrets::keychainRead(connections, account).kind, Kind::text);
}

TEST_F(KeyringSession, DataThatIsNotUTF8IsUnreadableAndNotRemembered)
{
    // Three ways to break UTF-8: 0xff, which never occurs in it; a three-byte sequence cut off
    // after two bytes; and the three-byte form of the surrogate U+D800, which is forbidden.
    const QByteArray samples[] = {QByteArray("\xff\xfe-bad"), QByteArray("cut \xe2\x82"), QByteArray("\xed\xa0\x80")};
    int n = 0;
    for (const QByteArray& bytes : samples) {
        const QString account = QStringLiteral("binary-%1").arg(n++);
        plant(connections, account, bytes);
        // read() gives the same empty answer as for a missing key. Callers that need the
        // difference must ask keychainRead() for the kind, or exists().
        EXPECT_EQ(Secrets::keychain().read(account), std::nullopt) << account.toStdString();
        EXPECT_EQ(Secrets::keychainRead(connections, account).kind, Kind::unreadable) << account.toStdString();
        EXPECT_TRUE(Secrets::keychain().exists(account)) << account.toStdString();
        // fromUtf8() puts replacement characters in place of the bad bytes; that garbled text must
        // not end up among the seen secrets.
        EXPECT_FALSE(seen(QString::fromUtf8(bytes))) << account.toStdString();
    }
}

TEST_F(KeyringSession, AnEmptyValueIsAnItemThatExists)
{
    const QString account = QStringLiteral("empty");
    Secrets::keychain().write(account, QString());
    EXPECT_TRUE(Secrets::keychain().exists(account));
    // An optional holding an empty string is not equal to std::nullopt, so this fails if an empty
    // value is taken for a missing one. QString treats null and empty as equal, so the test
    // doesn't tell those two apart.
    EXPECT_EQ(Secrets::keychain().read(account), QString());
    const Secrets::KeychainValue found = Secrets::keychainRead(connections, account);
    EXPECT_EQ(found.kind, Kind::text);
    EXPECT_EQ(found.text, QString());
}

TEST_F(KeyringSession, ReadsAndSavesRememberWhatTheirServiceCallsSecret)
{
    // Saved by another process: only a read can have remembered it.
    plant(connections, QStringLiteral("planted"), QByteArray("planted-key-9e"));
    // Makes sure that planting left no trace; otherwise the check after the read would pass
    // without the read doing anything.
    ASSERT_FALSE(seen(QStringLiteral("planted-key-9e")));
    EXPECT_EQ(Secrets::keychainRead(connections, QStringLiteral("planted")).text, QStringLiteral("planted-key-9e"));
    EXPECT_TRUE(seen(QStringLiteral("planted-key-9e")));

    // A second value is needed because the first is already remembered. This one goes through
    // read() instead of keychainRead().
    plant(connections, QStringLiteral("planted-2"), QByteArray("planted-key-9f"));
    EXPECT_EQ(Secrets::keychain().read(QStringLiteral("planted-2")), QStringLiteral("planted-key-9f"));
    EXPECT_TRUE(seen(QStringLiteral("planted-key-9f")));

    // For a sign-in record the access and refresh tokens are remembered one by one, and the JSON
    // around them is not.
    const QString record = QStringLiteral(R"({"access_token":"at-9e","refresh_token":"rt-9e","client_id":"c"})");
    Secrets::keychainWrite(oauth, QStringLiteral("app.github"), record, QStringLiteral("Merrowby sign-in app.github"));
    EXPECT_TRUE(seen(QStringLiteral("at-9e")));
    EXPECT_TRUE(seen(QStringLiteral("rt-9e")));
    EXPECT_FALSE(seen(record));
    EXPECT_EQ(labels(oauth, QStringLiteral("app.github")), QStringList{QStringLiteral("Merrowby sign-in app.github")});

    // What the device service stores here must read back unchanged but is not treated as a secret
    // to remember.
    Secrets::device().write(QStringLiteral("relayLastDevice.example.com"), QStringLiteral("hw-uuid-9e dev_b3c4d5"));
    EXPECT_EQ(Secrets::device().read(QStringLiteral("relayLastDevice.example.com")),
              QStringLiteral("hw-uuid-9e dev_b3c4d5"));
    EXPECT_FALSE(seen(QStringLiteral("hw-uuid-9e dev_b3c4d5")));

    // The value reads back, yet it must stay out of the seen secrets although it went through the
    // same keychainWrite() as the tokens above.
    Secrets::keychainWrite(QStringLiteral("com.merrowby.integrity"), QStringLiteral("key"),
                           QStringLiteral("aW50ZWdyaXR5LTll"), QStringLiteral("Merrowby integrity key"),
                           Secrets::Accessibility::afterFirstUnlock);
    EXPECT_EQ(Secrets::keychainRead(QStringLiteral("com.merrowby.integrity"), QStringLiteral("key")).text,
              QStringLiteral("aW50ZWdyaXR5LTll"));
    EXPECT_FALSE(seen(QStringLiteral("aW50ZWdyaXR5LTll")));
}

TEST_F(KeyringSession, ListsTheAccountsOfOneService)
{
    // A service name used by this test alone, so the list can be compared as a whole and starts
    // out empty.
    const QString service = QStringLiteral("com.merrowby.test-listing");
    EXPECT_TRUE(Secrets::keychainAccounts(service).isEmpty());
    Secrets::keychainWrite(service, QStringLiteral("one"), QStringLiteral("v1"));
    Secrets::keychainWrite(service, QStringLiteral("two"), QStringLiteral("v2"));
    // Saving "two" again must not list the account twice, and "three" belongs to another service
    // and must not appear.
    Secrets::keychainWrite(service, QStringLiteral("two"), QStringLiteral("v2 again"));
    Secrets::keychainWrite(QStringLiteral("com.merrowby.test-other"), QStringLiteral("three"), QStringLiteral("v3"));
    QStringList accounts = Secrets::keychainAccounts(service);
    // Sorted because the order in which the keyring returns items is not something to rely on.
    accounts.sort();
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    Secrets::keychainDelete(service, QStringLiteral("one"));
    EXPECT_EQ(Secrets::keychainAccounts(service), QStringList{QStringLiteral("two")});
}

TEST_F(KeyringSession, TakesCallsFromManyThreads)
{
    // Being static, both constants can be used inside the lambda without a capture.
    static constexpr int threads = 6;
    static constexpr int rounds = 5;
    std::vector<std::thread> workers;
    // Sized before any thread starts and never resized. Each thread touches its own element alone,
    // so no lock is needed, and the counts are read after the joins.
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it; failures may be a reference
        // since all threads are joined before it goes out of scope.
        workers.emplace_back([t, &failures] {
            const Secrets secrets = Secrets::keychain();
            // Every thread has its own account, so a wrong value means that calls got mixed up in
            // the shared layer, not that threads overwrote each other's key.
            const QString account = QStringLiteral("thread-%1").arg(t);
            for (int i = 0; i < rounds; ++i) {
                const QString value = QStringLiteral("value-%1-%2").arg(t).arg(i);
                secrets.write(account, value);
                if (secrets.read(account) != value)
                    ++failures[size_t(t)];
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
        // The last round wins: with 5 rounds, thread 0 must end at "value-0-4".
        EXPECT_EQ(Secrets::keychain().read(QStringLiteral("thread-%1").arg(t)),
                  QStringLiteral("value-%1-%2").arg(t).arg(rounds - 1));
    }
}

TEST_F(KeyringSession, SignInTokensAreReplacedInPlaceUnderTheirAccount)
{
    OAuth::Provider provider;
    provider.key = QStringLiteral("tracker");
    provider.clientID = QStringLiteral("client");
    const Secrets tokens = OAuth::keychain();
    const QString account = OAuth::account(QStringLiteral("app"), provider);
    const OAuth::Token first{QStringLiteral("access-one-7f"), QStringLiteral("refresh-one-7f"), 100, provider.clientID,
                             std::nullopt};
    // The refresh token is carried over while the access token, the number and the last member
    // change, so the comparison after the saves can tell the two records apart.
    const OAuth::Token second{QStringLiteral("access-two-7f"), first.refreshToken, 200, provider.clientID,
                              QStringLiteral("Bearer")};
    OAuth::save(first, tokens, QStringLiteral("app"), provider);
    OAuth::save(second, tokens, QStringLiteral("app"), provider);
    EXPECT_EQ(OAuth::token(tokens, QStringLiteral("app"), provider), second);
    const QString service = QString(OAuth::service);
    EXPECT_EQ(count(Secrets::keychainAccounts(service), account), 1);
    // The label names a sign-in, not a connection, although the save goes through a Secrets object
    // and no label is passed.
    EXPECT_EQ(labels(service, account), QStringList{QStringLiteral("Merrowby sign-in ") + account});
    EXPECT_TRUE(seen(QStringLiteral("access-two-7f")));
    EXPECT_TRUE(seen(QStringLiteral("refresh-one-7f")));
    // removeAll() is given the app without a provider, and the tracker sign-in must be gone with
    // the rest.
    OAuth::removeAll(tokens, QStringLiteral("app"));
    EXPECT_FALSE(OAuth::signedIn(tokens, QStringLiteral("app"), provider));
}

TEST_F(KeyringLocked, ALockedCollectionKeepsItsItemsButNeitherReadsNorSaves)
{
    // Has to happen before the lock, since saving is refused afterwards.
    Secrets::keychain().write(QStringLiteral("kept"), QStringLiteral("kept-key-4d"));
    lockDefaultCollection();

    // The unlock prompt can't be shown here, so the collection stays locked.
    EXPECT_TRUE(Secrets::keychain().exists(QStringLiteral("kept")));
    EXPECT_EQ(Secrets::keychain().read(QStringLiteral("kept")), std::nullopt);
    // The item is still found by its attributes, but its value can't be fetched, so the kind is
    // "unreadable"; "missing" would suggest that the key needs to be entered again.
    EXPECT_EQ(Secrets::keychainRead(connections, QStringLiteral("kept")).kind, Kind::unreadable);
    EXPECT_EQ(Secrets::keychainAccounts(connections), QStringList{QStringLiteral("kept")});

    try {
        Secrets::keychain().write(QStringLiteral("new"), QStringLiteral("new-key-4d"));
        ADD_FAILURE() << "the save went through";
    } catch (const ConnectionFailure& failure) {
        // The number sets this refusal apart from the one without any Secret Service, which ends
        // in -25291.
        EXPECT_EQ(failure.message, QStringLiteral("Couldn't save 'new' to the keyring (-25308)"));
    }
    // The value is remembered even though the save failed: a refused secret is still a secret.
    EXPECT_TRUE(seen(QStringLiteral("new-key-4d")));
    EXPECT_FALSE(Secrets::keychain().exists(QStringLiteral("new")));
    // A refused save of a key already there leaves that key as it was.
    EXPECT_THROW(Secrets::keychain().write(QStringLiteral("kept"), QStringLiteral("other-key-4d")), ConnectionFailure);
    // The locked value can't be read back, so this checks just that the item is still listed once
    // and that the refused "new" left nothing behind.
    EXPECT_EQ(Secrets::keychainAccounts(connections), QStringList{QStringLiteral("kept")});
}

TEST_F(KeyringAbsent, WithoutASecretServiceReadsFindNothingAndSavesFail)
{
    const Secrets secrets = Secrets::keychain();
    // read() and exists() must answer quietly here instead of throwing, so callers see the same as
    // for a key that was never saved.
    EXPECT_EQ(secrets.read(QStringLiteral("any")), std::nullopt);
    EXPECT_FALSE(secrets.exists(QStringLiteral("any")));
    // Without a service nobody can say whether the key exists, so the kind must not be "missing".
    EXPECT_EQ(Secrets::keychainRead(connections, QStringLiteral("any")).kind, Kind::unreadable);
    EXPECT_TRUE(Secrets::keychainAccounts(connections).isEmpty());
    // Deleting must not throw either; an exception here would fail the test.
    secrets.remove(QStringLiteral("any"));

    try {
        secrets.write(QStringLiteral("github"), QStringLiteral("unsaved-key-6a"));
        // Reached when write() returns normally, so a silent loss of the key fails the test.
        ADD_FAILURE() << "the save went through";
    } catch (const ConnectionFailure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("Couldn't save 'github' to the keyring (-25291)"));
        EXPECT_EQ(failure.description(), failure.message);
    }
    // As with the locked collection, the value is remembered whether or not the keyring took it.
    EXPECT_TRUE(seen(QStringLiteral("unsaved-key-6a")));
}

} // namespace
} // namespace merrowby
