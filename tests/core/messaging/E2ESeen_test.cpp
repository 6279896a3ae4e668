/*
 * Checks the ledger of message ids already seen and the ids themselves. The ledger maps app and
 * inbox to ids with the second they were seen; it is marked in memory, saved as JSON in settings
 * per host, and pruned to a time window when loaded. The ids carry their millisecond in the first
 * ten characters and random ones after it, so their text sorts by time. A last test has the ulid
 * package for Node read the ids back, and is skipped unless its folder is named in the
 * environment.
 */
#include "core/messaging/E2ESync.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace merrowby {

namespace {

const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
const QDateTime now = QDateTime::fromSecsSinceEpoch(1772357400, Qt::UTC); // 2026-03-01T09:30:00Z

// Sets just the fields marking looks at. The id is optional, so that an absent one and an empty
// one can both be tried.
Relay::Event sent(const char* app, const char* inbox, std::optional<QString> msgID)
{
    Relay::Event event;
    event.appID = QString::fromUtf8(app);
    event.inbox = QString::fromUtf8(inbox);
    event.msgID = std::move(msgID);
    return event;
}

class E2ESeenTest : public ::testing::Test {
protected:
    // Must stay declared before the settings: members are built in order, and the settings file
    // lies in this folder.
    QTemporaryDir dir;
    QSettings defaults{dir.filePath("defaults.ini"), QSettings::IniFormat};
};

TEST_F(E2ESeenTest, MarkingRecordsWholeSecondsPerInboxAndReplacesAnEarlierTime)
{
    E2ESync::Seen seen;
    // The 700 ms are cut off and not rounded up: 1772357400.7 is stored as 1772357400.
    E2ESync::markSeen(seen, sent("com.a", "in", "01ID"), now.addMSecs(700));
    EXPECT_EQ(seen, (E2ESync::Seen{{"com.a/in", {{"01ID", 1772357400}}}}));
    E2ESync::markSeen(seen, sent("com.a", "in", "01ID"), now.addSecs(5));
    // The same id in another inbox gets an entry of its own, since the ledger's key is app and
    // inbox together.
    E2ESync::markSeen(seen, sent("com.a", "other", "01ID"), now);
    // An empty or absent id leaves no entry. If it did, every later message without an id would
    // look already seen.
    E2ESync::markSeen(seen, sent("com.a", "in", ""), now);
    E2ESync::markSeen(seen, sent("com.a", "in", std::nullopt), now);
    EXPECT_EQ(seen, (E2ESync::Seen{{"com.a/in", {{"01ID", 1772357405}}}, {"com.a/other", {{"01ID", 1772357400}}}}));
}

TEST_F(E2ESeenTest, PruningKeepsTheWindowToTheSecondAndDropsEmptyInboxes)
{
    const std::int64_t at = now.toSecsSinceEpoch();
    // An id exactly one window old stays and one a second older goes. The inbox left without ids
    // must vanish as a whole, or the ledger would fill up with empty ones.
    const E2ESync::Seen seen{
        {"com.a/in", {{"edge", at - E2ESync::seenWindow}, {"old", at - E2ESync::seenWindow - 1}, {"new", at}}},
        {"com.a/gone", {{"old", at - E2ESync::seenWindow - 1}}},
    };
    // The extra 999 ms are still in the same second, so they must not push the id on the edge out.
    EXPECT_EQ(E2ESync::pruned(seen, now.addMSecs(999)),
              (E2ESync::Seen{{"com.a/in", {{"edge", at - E2ESync::seenWindow}, {"new", at}}}}));
}

TEST_F(E2ESeenTest, TheLedgerIsKeptPerHostAndUnreadableValuesReadEmpty)
{
    E2ESync::Seen seen;
    E2ESync::markSeen(seen, sent("com.a", "in", "01A"), now);
    // One second past the window: 1772357400 - 2592000 - 1 = 1769765399, a window of 30 days.
    E2ESync::markSeen(seen, sent("com.b", "in", "01B"), now.addSecs(-E2ESync::seenWindow - 1));
    E2ESync::saveSeen(seen, "site.example", defaults);
    EXPECT_EQ(E2ESync::loadSeen("site.example", defaults, now),
              (E2ESync::Seen{{"com.a/in", {{"01A", now.toSecsSinceEpoch()}}}}));
    EXPECT_TRUE(E2ESync::loadSeen("other.example", defaults, now).isEmpty());
    // The stale id is still in the stored bytes, so saving doesn't prune; loading did, in the
    // check above.
    EXPECT_EQ(defaults.value("relaySeen.site.example").toByteArray(),
              QByteArray(R"({"com.a/in":{"01A":1772357400},"com.b/in":{"01B":1769765399}})"));

    // Text that isn't JSON, an array for the ledger, an array for an inbox, and a word for a time:
    // each reads as an empty ledger and not as an error.
    for (const QByteArray& stored : {QByteArray("not json"), QByteArray("[1]"), QByteArray(R"({"com.a/in":[1]})"),
                                     QByteArray(R"({"com.a/in":{"01A":"soon"}})")}) {
        defaults.setValue("relaySeen.bad.example", stored);
        EXPECT_TRUE(E2ESync::loadSeen("bad.example", defaults, now).isEmpty()) << stored.toStdString();
    }
}

TEST_F(E2ESeenTest, ForgettingAnInboxWritesOnlyWhenItHadIds)
{
    // forget is given no time, so the ids are marked by the real clock. A fixed time would one day
    // lie outside the window.
    const QDateTime today = QDateTime::currentDateTimeUtc();
    E2ESync::Seen seen;
    E2ESync::markSeen(seen, sent("com.a", "in", "01A"), today);
    E2ESync::markSeen(seen, sent("com.a", "keep", "01B"), today);
    E2ESync::saveSeen(seen, "h", defaults);
    E2ESync::forget("com.a", "in", "h", defaults);
    EXPECT_EQ(E2ESync::loadSeen("h", defaults, today), (E2ESync::Seen{{"com.a/keep", seen["com.a/keep"]}}));

    // An inbox the ledger lacks leaves the stored bytes alone, even ones that no longer read.
    defaults.setValue("relaySeen.h", QByteArray("kept as it was"));
    // These bytes load as an empty ledger, so writing the result back would replace them.
    E2ESync::forget("com.a", "in", "h", defaults);
    EXPECT_EQ(defaults.value("relaySeen.h").toByteArray(), QByteArray("kept as it was"));
}

TEST(E2EMessageIdTest, IdsHoldTheirMillisecondInCrockfordBase32)
{
    // 26 characters of five bits make 130, two more than the 128 bits of an id, so the first
    // character stops at 7. The letters I, L, O and U are not in the alphabet.
    static const QRegularExpression form(QStringLiteral("^[0-7][0-9A-HJKMNP-TV-Z]{25}$"));
    for (const QDateTime& at :
         {epoch, epoch.addSecs(-5), now, now.addMSecs(1), QDateTime::fromMSecsSinceEpoch((1LL << 48) - 1, Qt::UTC)}) {
        const QString id = E2ESync::newMsgID(at);
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    }
    // The ten leading characters hold the time, five bits each. For the time used below,
    // 1772357400000 mod 32 is 0, the tenth character, and the quotient mod 32 is 14, written E.
    EXPECT_TRUE(E2ESync::newMsgID(epoch).startsWith(QStringLiteral("0000000000")));
    // A time before 1970 counts as zero. Keeping the low bits of the negative number would give an
    // id that sorts after nearly all others.
    EXPECT_TRUE(E2ESync::newMsgID(epoch.addSecs(-5)).startsWith(QStringLiteral("0000000000")));
    // 2026-03-01T09:30:00Z is 1772357400000 ms.
    EXPECT_TRUE(E2ESync::newMsgID(now).startsWith(QStringLiteral("01KJMBQDE0")));
    // Only the low 48 bits of the time are kept.
    EXPECT_TRUE(E2ESync::newMsgID(QDateTime::fromMSecsSinceEpoch((1LL << 48) + 5, Qt::UTC))
                    .startsWith(QStringLiteral("0000000005")));

    std::set<QString> ids;
    for (int i = 0; i < 200; ++i)
        ids.insert(E2ESync::newMsgID(now));
    EXPECT_EQ(ids.size(), 200u) << "the random part repeated";
    // Compares just the time part; one millisecond more must already sort later as text.
    EXPECT_LT(E2ESync::newMsgID(now).left(10), E2ESync::newMsgID(now.addMSecs(1)).left(10));
}

TEST(E2EMessageIdTest, TheAlphanumericFormTakesAsciiLettersAndDigitsOnly)
{
    // The last two hold an accented letter and an Arabic digit. Unicode counts them as letter and
    // digit, so a check by Unicode class would wrongly let them in.
    for (const char* text : {"", "a-b", "a_b", "a b", "caf\u00e9", "\u0661"})
        EXPECT_FALSE(E2ESync::isAlphanumericID(QString::fromUtf8(text))) << text;
    for (const char* text : {"a", "Z9", "01JJ8W0EP0ABCDEFGHJKMNPQRS", "abcXYZ019"})
        EXPECT_TRUE(E2ESync::isAlphanumericID(QString::fromUtf8(text))) << text;
}

// The ulid package reads our ids back: the same millisecond, a valid form, and an order by
// text that follows time among its own ids too. Runs under ctest's peer_message_ids entry, which
// installs the peers' packages and names their folder in MERROWBY_PEERS_DIR, as for every peer.
TEST(PeerMessageIds, TheUlidPackageReadsOurIds)
{
    if (qEnvironmentVariableIsEmpty("MERROWBY_PEERS_DIR"))
        GTEST_SKIP() << "ctest peer_message_ids installs the ulid npm package and sets MERROWBY_PEERS_DIR";
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString peers = qEnvironmentVariable("MERROWBY_PEERS_DIR");
    ASSERT_FALSE(node.isEmpty()) << "node isn't installed";
    ASSERT_TRUE(QFileInfo::exists(QDir(peers).filePath(QStringLiteral("ulid-check.mjs")))) << peers.toStdString();
    QByteArray pairs;
    const qint64 start = now.toMSecsSinceEpoch();
    // The times rise, as the check of the order needs, and run from zero to the last one that fits
    // in 48 bits. Six times with three ids each give the 18 the script reports.
    for (qint64 ms : {qint64(0), qint64(1), start, start + 1, start + 86400000, (qint64(1) << 48) - 1})
        for (int i = 0; i < 3; ++i)
            pairs += QByteArray::number(ms) + ' '
                     + E2ESync::newMsgID(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)).toLatin1() + '\n';
    QProcess check;
    check.setWorkingDirectory(peers);
    check.start(node, {QStringLiteral("ulid-check.mjs")});
    ASSERT_TRUE(check.waitForStarted(10000));
    check.write(pairs);
    // Ends the script's input; a script reading to the end would otherwise wait until the timeout.
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(30000));
    // The error stream is joined in, so a warning there also breaks the exact match below.
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    EXPECT_EQ(check.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(said.trimmed(), QByteArray("ulid: 18 checked"));
}

} // namespace
} // namespace merrowby
