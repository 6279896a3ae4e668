/*
 * Runs a store's `config.json` (a port and a token) and `inbox-tokens.json` (tokens keyed by app
 * and inbox) through encoding, creation, repair, rotation and damage, and checks that both stay
 * private on disk. The tests on a store follow one pattern: plant a file with put(), call the
 * store, then look at the bytes, permission bits or inode left behind. Calls that look like plain
 * reads, such as config(), may also write or tighten the file, so what a test sees depends on the
 * order of planting, calling and looking.
 */
#include "core/store/MCPConfig.h"
#include "core/store/StoreFiles.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

using StoreTestSupport::contents;
using StoreTestSupport::StoreTest;

// The mode is set by chmod after writing, because the umask cuts down the mode of a newly created
// file: under umask 022 a wanted 0666 would come out as 0644. A failed ASSERT here leaves only
// this helper; the calling test records the failure and goes on. Opening follows a link, so a test
// that plants a link must not put() to that path afterwards.
void put(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// lstat looks at the path itself, so a link left in place is not mistaken for the private file it
// may point to. The mask drops the file type and keeps the permission, setuid, setgid and sticky
// bits. A missing path gives -1, which equals no expected mode.
int mode(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Every write replaces the file, so a file written again has a new inode.
ino_t inode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Upper-case digits or any other length fail, so short planted tokens such as "t" or "planted"
// can't pass for ones the store made.
bool isToken(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    return form.match(text).hasMatch();
}

class LoopbackConfigTest : public StoreTest {};

TEST(MCPConfigTest, EncodesPortFirstAndDecodesStrictly)
{
    const MCPConfig config(47311, QStringLiteral("abc"));
    EXPECT_EQ(config.encoded(), QByteArray(R"({"port":47311,"token":"abc"})"));
    EXPECT_EQ(MCPConfig::decode(config.encoded()), config);
    // Reading is looser than writing: members may come in another order, and unknown ones are
    // ignored.
    EXPECT_EQ(MCPConfig::decode(R"({"token":"t","port":9,"extra":true})"), MCPConfig(9, QStringLiteral("t")));
    // Each text breaks one rule: a port that is text, a fraction or beyond a 32-bit integer
    // (1e12), a token that is missing or a number, a missing port, a top level that is no object,
    // and text that is not JSON.
    for (const char* bad :
         {R"({"port":"9","token":"t"})", R"({"port":9.5,"token":"t"})", R"({"port":9})", R"({"token":"t"})",
          R"({"port":9,"token":1})", R"({"port":1e12,"token":"t"})", "[]", "not json"})
        EXPECT_FALSE(MCPConfig::decode(bad)) << bad;
}

TEST(MCPConfigTest, NewTokensAreSixtyFourHexDigitsAndDiffer)
{
    // A repeated token would leave the set smaller than the 32 rounds.
    QSet<QString> seen;
    for (int i = 0; i < 32; ++i) {
        const QString token = StoreFiles::newToken();
        EXPECT_TRUE(isToken(token)) << token.toStdString();
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 32);
}

TEST_F(LoopbackConfigTest, AMissingFileIsCreatedPrivately)
{
    const MCPConfig config = store.config();
    EXPECT_EQ(config.port, MCPConfig::defaultPort);
    EXPECT_TRUE(isToken(config.token));
    const QString file = path(QStringLiteral("config.json"));
    // The token handed to the caller must be the one on disk, or a later reader of the file would
    // hold a different one.
    EXPECT_EQ(contents(file), config.encoded());
    EXPECT_EQ(mode(file), 0600);
    EXPECT_EQ(mode(store.root), 0700);
    // Since new tokens differ from one another, an equal result shows that the second call read
    // the file instead of making a config again.
    EXPECT_EQ(store.config(), config) << "a good file is kept";
}

// A port survives only if the whole text decodes and the token isn't empty. The token's form isn't
// checked, so "short" is kept, while port 5000 with an empty token gives way to the default port
// and a new 64-digit token, written back to the file.
TEST_F(LoopbackConfigTest, StoredPortKeptOnlyWithAToken)
{
    struct Case {
        const char* stored;
        bool kept;
    };
    const Case cases[] = {
        {R"({"port":5000,"token":"short"})", true},
        {R"({"port":5000,"token":""})", false},
        {R"({"port":5000})", false},
        {R"({"port":"5000","token":"x"})", false},
        {"garbage", false},
    };
    const QString file = path(QStringLiteral("config.json"));
    for (const Case& c : cases) {
        put(file, c.stored, 0600);
        const MCPConfig config = store.config();
        if (c.kept) {
            EXPECT_EQ(config, MCPConfig(5000, QStringLiteral("short")));
            // Keeping a config also means leaving its bytes alone.
            EXPECT_EQ(contents(file), QByteArray(c.stored));
        } else {
            EXPECT_EQ(config.port, MCPConfig::defaultPort) << c.stored;
            EXPECT_TRUE(isToken(config.token)) << c.stored;
            EXPECT_EQ(contents(file), config.encoded()) << c.stored;
        }
    }
}

TEST_F(LoopbackConfigTest, LooserFilesAreTightenedAndLinksNotFollowed)
{
    const QString file = path(QStringLiteral("config.json"));
    put(file, R"({"port":5000,"token":"t"})", 0644);
    // The folder is loosened as well, so one config() call has to bring the file from 0644 to 0600
    // and the root from 0755 to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(store.root).constData(), 0755), 0);
    EXPECT_EQ(store.config().token, QStringLiteral("t"));
    EXPECT_EQ(mode(file), 0600);
    EXPECT_EQ(mode(store.root), 0700);

    const QString tokens = path(QStringLiteral("inbox-tokens.json"));
    put(tokens, R"({"notes/in":"abc"})", 0666);
    EXPECT_EQ(store.inboxTokens().value(QStringLiteral("notes/in")), QStringLiteral("abc"));
    EXPECT_EQ(mode(tokens), 0600);

    // A link planted at the file is neither read, tightened nor written through.
    const QString outside = temp.filePath(QStringLiteral("elsewhere.json"));
    put(outside, R"({"port":6000,"token":"planted"})", 0644);
    // symlink() fails if the path exists, so the real file has to go first.
    QFile::remove(file);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(file).constData()), 0);
    const MCPConfig repaired = store.config();
    EXPECT_EQ(repaired.port, MCPConfig::defaultPort);
    EXPECT_NE(repaired.token, QStringLiteral("planted"));
    // The target's mode and bytes are both checked, since a chmod or a write that followed the
    // link would each leave its own trace here.
    EXPECT_EQ(mode(outside), 0644);
    EXPECT_EQ(contents(outside), QByteArray(R"({"port":6000,"token":"planted"})"));
    EXPECT_EQ(mode(file), 0600) << "the link was replaced by a private file";
}

TEST_F(LoopbackConfigTest, InboxTokensAreMadeKeptAndRotated)
{
    EXPECT_TRUE(store.inboxTokens().isEmpty());
    const QString first = store.inboxToken(QStringLiteral("notes"), QStringLiteral("in"), false).value_or(QString());
    EXPECT_TRUE(isToken(first));
    const QString file = path(QStringLiteral("inbox-tokens.json"));
    EXPECT_EQ(mode(file), 0600);
    // Comparing inodes catches even a rewrite with identical bytes, which comparing contents would
    // miss.
    const ino_t written = inode(file);
    EXPECT_EQ(store.inboxToken(QStringLiteral("notes"), QStringLiteral("in"), false), first);
    EXPECT_EQ(inode(file), written) << "asking again writes nothing";

    const auto other = store.inboxToken(QStringLiteral("timer"), QStringLiteral("done"), false);
    // The last argument asks for rotation: the token held for notes/in is replaced, and the one
    // for timer/done must stay.
    const auto rotated = store.inboxToken(QStringLiteral("notes"), QStringLiteral("in"), true);
    ASSERT_TRUE(other && rotated);
    EXPECT_NE(*rotated, first);
    EXPECT_EQ(store.inboxTokens(),
              (QMap<QString, QString>{{QStringLiteral("notes/in"), *rotated}, {QStringLiteral("timer/done"), *other}}));
    EXPECT_EQ(JSONValue::parse(*contents(file)),
              (JSONValue{{QStringLiteral("notes/in"), *rotated}, {QStringLiteral("timer/done"), *other}}));

    // A looser file is tightened by the next write.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    // This name has no token yet, so a write has to happen; asking for one already held would
    // write nothing.
    ASSERT_TRUE(store.inboxToken(QStringLiteral("notes"), QStringLiteral("out"), false));
    EXPECT_EQ(mode(file), 0600);
}

TEST_F(LoopbackConfigTest, InboxTokensAreMadeInAStoreNotThereYet)
{
    // Neither "not" nor "yet" exists, so the first token also has to create the folders above its
    // file.
    const StoreFiles fresh(temp.filePath(QStringLiteral("not/yet")), store.integrity);
    ASSERT_TRUE(fresh.inboxToken(QStringLiteral("notes"), QStringLiteral("in"), false));
    EXPECT_EQ(mode(fresh.root + QStringLiteral("/inbox-tokens.json")), 0600);
    EXPECT_EQ(fresh.inboxTokens().size(), 1);
}

TEST_F(LoopbackConfigTest, DamagedTokenFilesAreKeptAsideAndGoodTokensKept)
{
    const QString file = path(QStringLiteral("inbox-tokens.json"));
    // Members of the wrong shape are skipped; the rest still answer.
    put(file, R"({"notes/in":"a","x":1})", 0600);
    EXPECT_EQ(store.inboxTokens(), (QMap<QString, QString>{{QStringLiteral("notes/in"), QStringLiteral("a")}}));
    // A file that doesn't parse gives no tokens at all: the last text holds a complete "notes/in"
    // pair before it breaks off, and even that isn't salvaged.
    for (const char* bad : {"[]", "not json", R"({"notes/in":"a",)"}) {
        put(file, bad, 0600);
        EXPECT_TRUE(store.inboxTokens().isEmpty()) << bad;
    }

    // Writing a token over a damaged file first keeps the file aside, never replacing an older copy.
    put(file, R"({"notes/in":"a","timer/done":"b",)", 0600);
    ASSERT_TRUE(store.inboxToken(QStringLiteral("notes"), QStringLiteral("new"), false));
    EXPECT_EQ(contents(path(QStringLiteral("inbox-tokens.damaged.json"))),
              QByteArray(R"({"notes/in":"a","timer/done":"b",)"));
    // This file parses but has one bad member. The exact old bytes go to "damaged-2", because
    // "damaged" is already taken, while the live file keeps notes/in and gains the new token.
    put(file, R"({"notes/in":"a","x":[]})", 0600);
    const auto made = store.inboxToken(QStringLiteral("timer"), QStringLiteral("done"), false);
    ASSERT_TRUE(made);
    EXPECT_EQ(contents(path(QStringLiteral("inbox-tokens.damaged-2.json"))), QByteArray(R"({"notes/in":"a","x":[]})"));
    EXPECT_EQ(store.inboxTokens(), (QMap<QString, QString>{{QStringLiteral("notes/in"), QStringLiteral("a")},
                                                           {QStringLiteral("timer/done"), *made}}));
    EXPECT_EQ(mode(path(QStringLiteral("inbox-tokens.damaged.json"))), 0600);
}

// A token that never reached the file would never be accepted: none is given then, made or rotated.
TEST_F(LoopbackConfigTest, ATokenTheFileCouldntTakeIsNone)
{
    const QString file = path(QStringLiteral("inbox-tokens.json"));
    // A folder in the file's place can't be replaced, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_FALSE(store.inboxToken(QStringLiteral("notes"), QStringLiteral("in"), false));
    EXPECT_FALSE(store.inboxToken(QStringLiteral("notes"), QStringLiteral("in"), true));
    EXPECT_TRUE(QFileInfo(file).isDir());
    // A failed write must not leave its temporary file behind. QDir::Hidden is needed because
    // names starting with a dot are otherwise left out of the listing, and the check would pass
    // without looking.
    EXPECT_TRUE(QDir(store.root).entryList({QStringLiteral(".private-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(LoopbackConfigTest, InboxTokensNeedSafeNames)
{
    struct Case {
        const char* app;
        const char* inbox;
    };
    // Refused are path parts, slashes, quotes, spaces, control characters, an empty name, a
    // leading hyphen and capitals. The app's name is checked as well as the inbox's.
    const Case unsafe[] = {{"notes", "../x"}, {"notes", "a/b"},       {"notes", "it's"},  {"notes", ""},
                           {"notes", "a b"},  {"notes", "line\nend"}, {"notes", "-lead"}, {"../n", "in"},
                           {"No-tes", "in"},  {"notes", "in\x01"},    {"notes", "Caps"}};
    for (const Case& c : unsafe) {
        SCOPED_TRACE(std::string(c.app) + " / " + c.inbox);
        EXPECT_FALSE(store.inboxToken(QString::fromUtf8(c.app), QString::fromUtf8(c.inbox), false));
    }
    // A refusal comes before any write, so not even an empty token file appears.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("inbox-tokens.json"))));
    EXPECT_TRUE(store.inboxToken(QStringLiteral("notes"), QStringLiteral("state-0123456789abcdef"), false));
    EXPECT_TRUE(store.inboxToken(QStringLiteral("notes"), QStringLiteral("agent_events-2"), false));
    // A long name a document may declare still gets its token; one no file could take doesn't.
    EXPECT_TRUE(store.inboxToken(QStringLiteral("notes"), QString(100, u'a'), false));
    // File names on Linux are commonly limited to 255 bytes, so 256 letters is just one too many.
    EXPECT_FALSE(store.inboxToken(QStringLiteral("notes"), QString(256, u'a'), false));
}

} // namespace
} // namespace merrowby
