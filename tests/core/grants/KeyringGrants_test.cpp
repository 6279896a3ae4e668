// Permission checks and integrity codes against a real Secret Service: these run only under
// tests/scripts/keyring-session.sh (a private bus with its own keyring daemon).

#include "core/grants/Grants.h"
#include "core/network/Secrets.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Without the variable set to "session" each test is skipped in SetUp, before its body can write
// to whatever keyring the person is using.
class KeyringSessionGrants : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("MERROWBY_KEYRING_TEST") != "session")
            GTEST_SKIP() << "needs tests/scripts/keyring-session.sh session";
    }
};

// The reason quotes the refused link and the link contains the key, so the key must be masked both
// in the exception and in the log.
TEST_F(KeyringSessionGrants, ARefusalNeverCarriesAKeyTheKeyringHandedOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString key = QStringLiteral("sk-live-0123456789abcdef");
    const Secrets secrets = Secrets::keychain();
    secrets.write(QStringLiteral("weather"), key);
    ASSERT_EQ(secrets.read(QStringLiteral("weather")), key);

    GrantSubject app(QStringLiteral("notes"), {"open:url", "net:api.example.com"}, {"open:url"}, EventLog(dir.path()),
                     Origin::agent(QStringLiteral("claude")));
    // Gives the checks access to the stored secrets, which they need to recognise one inside a
    // link.
    app.secrets = SecretReader{secrets.read, secrets.exists};

    const QString bullets(4, QChar(0x2022));
    // Two ways to be refused: checkOpen rejects the ftp scheme, checkFetch the backslash in the
    // host.
    for (const QString& url : {"ftp://api.example.com/?k=" + key, "https://bad\\host/" + key}) {
        SCOPED_TRACE(url.toStdString());
        try {
            // Both branches are cast to void because a conditional expression needs matching
            // types.
            url.startsWith(QLatin1String("ftp")) ? (void)Grants::checkOpen(app, url)
                                                 : (void)Grants::checkFetch(app, url);
            ADD_FAILURE() << "not refused";
        } catch (const GrantDenied& denied) {
            EXPECT_FALSE(denied.reason().contains(key));
            EXPECT_TRUE(denied.reason().contains(bullets));
        }
    }
    const std::vector<JSONValue> logged = app.log->read(QDateTime::currentDateTime());
    // One record per refused link.
    ASSERT_EQ(logged.size(), 2u);
    for (const JSONValue& record : logged) {
        EXPECT_FALSE(QString::fromUtf8(record.encoded()).contains(key));
        EXPECT_TRUE(record["data"]["reason"].stringValue()->contains(bullets));
    }
}

} // namespace
} // namespace merrowby
