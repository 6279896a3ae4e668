// The user's own password: what a wiped password leaves behind, and PAM's answers through
// pam_wrapper, whose pam_matrix module knows the fake users of a file of the test's own (the
// PasswordCheckPam suite, under ctest's owner_check_x11, which preloads pam_wrapper and gives it
// a "merrowby" service that asks pam_matrix).

#include "app/system/PasswordCheck.h"
#include "tests/core/async/TestLoop.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Every character of the buffer the text was held in, its spare room included.
bool allZero(const QChar* buffer, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (buffer[i] != QChar(0))
            return false;
    return true;
}

} // namespace

// A password is wiped where it was typed: the field's text shares the buffer, and a character
// typed and deleted again, still in the buffer's spare room, goes too. A literal is only let go.
TEST(PasswordTest, WipingZeroesTheBufferEveryCopySharesSpareRoomIncluded)
{
    QString field = QString::fromUtf8("hunter2XY");
    field.chop(2);
    const QChar* buffer = field.constData();
    const qsizetype room = field.capacity();
    ASSERT_GE(room, 9);
    ASSERT_EQ(buffer[8], QChar(u'Y')) << "the deleted character is still in the buffer";
    {
        Password typed(field);
        EXPECT_FALSE(typed.isEmpty());
        QByteArray sent = typed.utf8();
        const char* bytes = sent.constData();
        const qsizetype size = sent.size();
        const QByteArray still = sent; // a copy sharing the bytes, as a caller might hold
        Password::wipe(sent);
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(still.constData(), bytes);
        EXPECT_EQ(still, QByteArray(size, '\0'));
    }
    EXPECT_EQ(field.constData(), buffer);
    EXPECT_TRUE(allZero(buffer, room));

    QString literal = QStringLiteral("never typed");
    Password::wipe(literal);
    EXPECT_TRUE(literal.isEmpty());

    // A moved password is wiped once, by its last holder.
    QString other = QString::fromUtf8("swordfish");
    const QChar* otherBuffer = other.constData();
    {
        Password first(other);
        Password second(std::move(first));
        EXPECT_TRUE(first.isEmpty());
        EXPECT_EQ(other, QStringLiteral("swordfish"));
    }
    EXPECT_TRUE(allZero(otherBuffer, other.size()));
}

class PasswordCheckPam : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("PAM_WRAPPER") != QLatin1String("1"))
            GTEST_SKIP() << "runs under pam_wrapper (ctest owner_check_x11)";
        TestLoop::ensureApp();
        ASSERT_FALSE(user.isEmpty());
        users({user + QStringLiteral(":hunter2:merrowby"), QStringLiteral("ännä:pässwörd:merrowby")});
    }
    void TearDown() override { qunsetenv("PAM_MATRIX_PASSWD"); }

    // pam_matrix's users, one "name:password:service" a line.
    void users(const QStringList& lines)
    {
        QFile file(folder.filePath(QStringLiteral("passdb")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((lines.join(u'\n') + u'\n').toUtf8());
        file.close();
        qputenv("PAM_MATRIX_PASSWD", QFile::encodeName(file.fileName()));
    }

    QTemporaryDir folder;
    const QString user = PasswordCheck::currentUser();
};

// The user's own password is right, any other wrong, and a wrong one spoils nothing for the
// next try; the password crosses to PAM as UTF-8.
TEST_F(PasswordCheckPam, TheUsersOwnPasswordIsRightAndEveryOtherWrong)
{
    using PasswordCheck::Verdict;
    const struct {
        QString user;
        const char* password;
        Verdict verdict;
    } tries[] = {
        {user, "hunter2", Verdict::Right},    {user, "hunter3", Verdict::Wrong},    {user, "Hunter2", Verdict::Wrong},
        {user, "hunter2 ", Verdict::Wrong},   {user, "hunter", Verdict::Wrong},     {user, "hunter2", Verdict::Right},
        {"ännä", "pässwörd", Verdict::Right}, {"ännä", "passwort", Verdict::Wrong},
    };
    for (const auto& each : tries) {
        SCOPED_TRACE(each.password);
        const PasswordCheck::Answer answer =
            TestLoop::wait(PasswordCheck::verify(each.user, Password(QString::fromUtf8(each.password))), 30000);
        EXPECT_EQ(answer.verdict, each.verdict);
        EXPECT_TRUE(answer.problem.isEmpty()) << qPrintable(answer.problem);
    }
}

// Whether a check can be made is known before anyone types: for a user the system knows, whose
// service PAM starts, it can; for none, it can't, in the words the check itself gives.
TEST_F(PasswordCheckPam, WhetherACheckCanBeMadeIsKnownFirst)
{
    EXPECT_EQ(PasswordCheck::unavailable(user), std::nullopt);
    const std::optional<QString> nobody = PasswordCheck::unavailable(QString());
    EXPECT_EQ(nobody, std::optional<QString>("this computer doesn't know who runs Merrowby"));
    EXPECT_EQ(nobody, PasswordCheck::check(QString(), Password(QString::fromUtf8("hunter2"))).problem);
}

// When PAM can't check at all the answer says why, in PAM's words; it is no wrong password.
TEST_F(PasswordCheckPam, ACheckPAMCantMakeSaysWhy)
{
    qputenv("PAM_MATRIX_PASSWD", QFile::encodeName(folder.filePath(QStringLiteral("none"))));
    const PasswordCheck::Answer unreadable = PasswordCheck::check(user, Password(QString::fromUtf8("hunter2")));
    EXPECT_EQ(unreadable.verdict, PasswordCheck::Verdict::Failed);
    EXPECT_EQ(unreadable.problem, "Authentication service cannot retrieve authentication info");

    const PasswordCheck::Answer nobody = PasswordCheck::check(QString(), Password(QString::fromUtf8("hunter2")));
    EXPECT_EQ(nobody.verdict, PasswordCheck::Verdict::Failed);
    EXPECT_EQ(nobody.problem, "this computer doesn't know who runs Merrowby");
}

} // namespace merrowby
