#include "core/network/Secrets.h"

#include <QSet>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace merrowby {

namespace {

QSet<QString> seen()
{
    const QStringList all = SeenSecrets::all();
    return QSet<QString>(all.cbegin(), all.cend());
}

TEST(SecretsMemory, ReadsWritesAndRemovesUnderEachAccount)
{
    Secrets secrets = Secrets::memory({{QStringLiteral("github"), QStringLiteral("ghp_first")}});

    EXPECT_EQ(secrets.read(QStringLiteral("github")), QStringLiteral("ghp_first"));
    EXPECT_TRUE(secrets.exists(QStringLiteral("github")));
    EXPECT_EQ(secrets.read(QStringLiteral("linear")), std::nullopt);
    EXPECT_FALSE(secrets.exists(QStringLiteral("linear")));

    secrets.write(QStringLiteral("github"), QStringLiteral("ghp_second"));
    secrets.write(QStringLiteral("linear"), QStringLiteral("lin_key"));
    EXPECT_EQ(secrets.read(QStringLiteral("github")), QStringLiteral("ghp_second"));
    QStringList accounts = secrets.accounts();
    accounts.sort();
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("github"), QStringLiteral("linear")}));

    secrets.remove(QStringLiteral("github"));
    secrets.remove(QStringLiteral("never-there"));
    EXPECT_EQ(secrets.read(QStringLiteral("github")), std::nullopt);
    EXPECT_FALSE(secrets.exists(QStringLiteral("github")));
    EXPECT_EQ(secrets.accounts(), QStringList{QStringLiteral("linear")});
}

TEST(SecretsMemory, AnEmptyValueIsStoredButDoesNotCountAsExisting)
{
    Secrets secrets = Secrets::memory({});
    secrets.write(QStringLiteral("blank"), QString());
    EXPECT_EQ(secrets.read(QStringLiteral("blank")), QString());
    EXPECT_FALSE(secrets.exists(QStringLiteral("blank")));
    EXPECT_EQ(secrets.accounts(), QStringList{QStringLiteral("blank")});
}

TEST(SecretsMemory, CopiesShareOneStoreAndSeparateStoresDoNot)
{
    Secrets first = Secrets::memory({});
    Secrets copy = first;
    Secrets other = Secrets::memory({});

    copy.write(QStringLiteral("shared"), QStringLiteral("value-through-copy"));
    EXPECT_EQ(first.read(QStringLiteral("shared")), QStringLiteral("value-through-copy"));
    EXPECT_EQ(other.read(QStringLiteral("shared")), std::nullopt);
}

TEST(SecretsMemory, RemembersNothingAsSeen)
{
    const QString value = QStringLiteral("memory-only-secret-5f1c");
    Secrets secrets = Secrets::memory({{QStringLiteral("a"), QStringLiteral("memory-initial-secret-5f1c")}});
    secrets.write(QStringLiteral("b"), value);
    ASSERT_EQ(secrets.read(QStringLiteral("a")), QStringLiteral("memory-initial-secret-5f1c"));
    ASSERT_EQ(secrets.read(QStringLiteral("b")), value);
    EXPECT_FALSE(seen().contains(value));
    EXPECT_FALSE(seen().contains(QStringLiteral("memory-initial-secret-5f1c")));
}

TEST(SecretsMemory, TakesCallsFromManyThreads)
{
    static constexpr int threads = 8;
    static constexpr int rounds = 200;
    Secrets secrets = Secrets::memory({});
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([secrets, t] {
            for (int i = 0; i < rounds; ++i) {
                const QString account = QStringLiteral("t%1-%2").arg(t).arg(i);
                secrets.write(account, account);
                secrets.read(account);
                secrets.accounts();
                if (i % 2)
                    secrets.remove(account);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(secrets.accounts().size(), threads * rounds / 2);
    EXPECT_EQ(secrets.read(QStringLiteral("t3-4")), QStringLiteral("t3-4"));
    EXPECT_FALSE(secrets.exists(QStringLiteral("t3-5")));
}

TEST(Secrets, InstancesWithoutAListingListNothing)
{
    EXPECT_TRUE(Secrets{}.accounts().isEmpty());
    EXPECT_TRUE(Secrets::keychain().accounts().isEmpty());
    EXPECT_TRUE(Secrets::device().accounts().isEmpty());
}

TEST(SeenSecrets, ValuesDependOnTheService)
{
    const QString connections = Secrets::service;
    const QString legacy = Secrets::legacyService;
    const QString device = Secrets::deviceService;
    const QString oauth = QStringLiteral("com.merrowby.oauth");
    const QString integrity = QStringLiteral("com.merrowby.integrity");
    struct Case {
        const char* what;
        QString secret;
        QString service;
        QStringList remembered;
    };
    const Case cases[] = {
        {"connection key", QStringLiteral("sk-live-1"), connections, {QStringLiteral("sk-live-1")}},
        {"legacy connection key", QStringLiteral("sk-old"), legacy, {QStringLiteral("sk-old")}},
        {"empty connection key", QString(), connections, {QString()}},
        {"device token", QStringLiteral("tok_abc"), device, {QStringLiteral("tok_abc")}},
        {"last device record", QStringLiteral("4C4C4544-0000 dev_a2k9mz"), device, {}},
        {"last device without hardware id", QStringLiteral("dev_a2k9mz"), device, {}},
        {"device id before trailing spaces", QStringLiteral("uuid  dev_a2k9mz  "), device, {}},
        {"device id with a letter outside its alphabet",
         QStringLiteral("uuid dev_a2k9mi"),
         device,
         {QStringLiteral("uuid dev_a2k9mi")}},
        {"device id with a digit outside its alphabet",
         QStringLiteral("uuid dev_a2k9m1"),
         device,
         {QStringLiteral("uuid dev_a2k9m1")}},
        {"device id too long", QStringLiteral("uuid dev_a2k9mzz"), device, {QStringLiteral("uuid dev_a2k9mzz")}},
        {"device id in upper case", QStringLiteral("uuid dev_A2K9MZ"), device, {QStringLiteral("uuid dev_A2K9MZ")}},
        {"device id not last", QStringLiteral("dev_a2k9mz key"), device, {QStringLiteral("dev_a2k9mz key")}},
        {"end-to-end keys", QStringLiteral("{\"k\":1}"), device, {QStringLiteral("{\"k\":1}")}},
        {"empty device value", QString(), device, {QString()}},
        {"token record with refresh token",
         QStringLiteral(
             R"({"access_token":"at-1","refresh_token":"rt-1","client_id":"c","expires_at":17.5,"token_type":"Bearer","extra":[1]})"),
         oauth,
         {QStringLiteral("at-1"), QStringLiteral("rt-1")}},
        {"token record without refresh token",
         QStringLiteral(R"({"access_token":"at-2","client_id":"c"})"),
         oauth,
         {QStringLiteral("at-2")}},
        {"token record with null members",
         QStringLiteral(R"({"access_token":"at-3","client_id":"c","refresh_token":null,"expires_at":null})"),
         oauth,
         {QStringLiteral("at-3")}},
        {"token record without client id", QStringLiteral(R"({"access_token":"at-4"})"), oauth, {}},
        {"token record with a numeric access token",
         QStringLiteral(R"({"access_token":5,"client_id":"c"})"),
         oauth,
         {}},
        {"token record with a numeric refresh token",
         QStringLiteral(R"({"access_token":"at-5","client_id":"c","refresh_token":7})"),
         oauth,
         {}},
        {"token record with a text expiry",
         QStringLiteral(R"({"access_token":"at-6","client_id":"c","expires_at":"soon"})"),
         oauth,
         {}},
        {"token record that is an array", QStringLiteral(R"(["at-7"])"), oauth, {}},
        {"token record that is not JSON", QStringLiteral("at-8"), oauth, {}},
        {"integrity key", QStringLiteral("a2V5"), integrity, {}},
        {"unknown service", QStringLiteral("anything"), QStringLiteral("com.example.other"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeenSecrets::values(c.secret, c.service), c.remembered) << c.what;
}

} // namespace
} // namespace merrowby
