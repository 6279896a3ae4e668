/*
 * Drives the remote picture loader against a local HTTPS server and checks what it downloads, what
 * it keeps in its cache folder and what it remembers as failed. One server process serves the
 * whole suite, while each test gets its own cache folder, session and app identity. A test puts
 * bytes on the server, asks through outcome() or picture(), and then counts the server's hits to
 * tell a download from an answer out of the cache or the failure memory. The server's log and the
 * failure memory both outlast a test, so app ids and the names of files whose hits are counted
 * carry the fixture's serial number.
 */
#include "core/fetch/RemoteImageLoads.h"
#include "core/grants/Grants.h"
#include "core/network/HTTPSession.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"
#include "tests/core/pictures/TestPictures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby {
namespace {

using TestPictures::png;

class RemoteImagesPeer : public ::testing::Test {
protected:
    // Starting the server blocks until its process reports its ports or gives up, so it is done
    // once for the suite and not for each test.
    static void SetUpTestSuite() { peer = new Peer(); }
    static void TearDownTestSuite()
    {
        // Closes the server's input and waits for it to end, killing it after three seconds; its
        // folder of served files and logs goes with it.
        delete peer;
        peer = nullptr;
    }
    // The members below are initialised from peer before this runs, so peer must exist by then
    // even when the server failed to start.
    void SetUp() override { ASSERT_TRUE(peer->ready()) << "the local HTTPS peer didn't start"; }

    // An app of its own per test: the failure memory lasts as long as the process.
    GrantSubject app(const QStringList& hosts = {QStringLiteral("127.0.0.1")}) const
    {
        QStringList permissions;
        for (const QString& host : hosts)
            permissions.append(QStringLiteral("net:") + host);
        // The id depends on the serial alone, not on the hosts: two calls in one test are the same
        // app with different permissions. What is remembered for app() would therefore also show
        // for app({"localhost"}).
        return GrantSubject(QStringLiteral("pictures-%1").arg(serial), permissions, permissions, std::nullopt,
                            Origin::image());
    }

    // Asks for the picture to fit 64 pixels and gives none for a failure or a refusal, without the
    // reason. `at` is the time in seconds since the epoch that the loader is to see.
    std::optional<RemoteImages::Picture> picture(const QString& address, const GrantSubject& subject,
                                                 std::optional<double> at = std::nullopt)
    {
        RemoteImages::Clock clock;
        // This clock stands still, so a limit can be tested to the second without waiting.
        if (at)
            clock = [at] { return *at; };
        return TestLoop::run([&] { return RemoteImages::picture(address, subject, folder, 64, session, clock); });
    }

    // "loaded <size>", the failure's sentence, or "denied: " and the refusal's.
    QString outcome(const QString& address, const GrantSubject& subject)
    {
        // load() throws where picture() just gives none, which lets the sentences be compared.
        // Exceptions of other types pass through and fail the test.
        try {
            const QByteArray bytes =
                TestLoop::run([&] { return RemoteImages::load(address, subject, folder, session); });
            return QStringLiteral("loaded %1").arg(bytes.size());
        } catch (const RemoteImages::Failure& failure) {
            return failure.message;
        } catch (const GrantDenied& denied) {
            return QStringLiteral("denied: ") + denied.message;
        }
    }

    static Peer* peer;
    // Counts up for as long as the process lives, so a suite repeated in the same process still
    // gets app ids that the failure memory hasn't met.
    static inline int made = 0;
    const int serial = ++made;
    std::shared_ptr<HTTPSession> session = peer->session();
    // Must stay declared before folder, whose initial value is read from it. It is removed with
    // its contents after each test.
    QTemporaryDir cache;
    QString folder = cache.path(); // where the loads keep their files
};

Peer* RemoteImagesPeer::peer = nullptr;

TEST_F(RemoteImagesPeer, LoadsTakeOnlyHTTPSPicturesUpToFiveMegabytesFromApprovedHosts)
{
    // Zero bytes after the end of a PNG don't stop it from being read, so this is a valid picture
    // of exactly maxBytes, 5 * 1024 * 1024 = 5242880 bytes. One more byte makes over.png.
    QByteArray exact = png(8, 8);
    exact.append(QByteArray(RemoteImages::maxBytes - exact.size(), '\0'));
    peer->put("exact.png", exact);
    peer->put("over.png", exact + "x");
    peer->put("ok.png", png(8, 8));
    peer->put("page.html", "<html><body>not a picture</body></html>");
    const QString elsewhere = peer->url("/file/ok.png", false, "localhost");
    const QString noPermission = QStringLiteral(", which this app has no net: permission for");
    // outcome is only the start of the expected text. A host refused at the first address shows as
    // "denied: ", but one refused after a redirect is a failure that names the host. The redirect
    // to http gives that same sentence although the app may fetch from 127.0.0.1.
    const struct {
        const char* name;
        QString address;
        QString outcome;
    } cases[] = {
        {"exactly 5 MiB", peer->url("/file/exact.png"), "loaded 5242880"},
        {"http", QStringLiteral("http://127.0.0.1/file/ok.png"), "Remote images must be https"},
        {"a host the app may not fetch", elsewhere, "denied: "},
        {"missing", peer->url("/file/missing.png"), "HTTP 404"},
        {"redirect to a host the app may not fetch", peer->url("/redirect?to=" + elsewhere),
         "Redirected to localhost" + noPermission},
        {"redirect to http", peer->url("/redirect?to=http://127.0.0.1/file/ok.png"),
         "Redirected to 127.0.0.1" + noPermission},
        {"one byte over", peer->url("/file/over.png"), "Over 5 MB"},
        {"announced over, nothing sent", peer->url("/announce?n=5242881"), "Over 5 MB"},
        {"exactly 5 MiB sent without its length", peer->url("/stream/exact.png"), "loaded 5242880"},
        {"one byte over, sent without its length", peer->url("/stream/over.png"), "Over 5 MB"},
        {"not modified, though nothing was asked conditionally", peer->url("/status/304"), "HTTP 304"},
        {"not a picture", peer->url("/file/page.html"), "Not an image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second outcome() belongs to the message and runs only when the check fails.
        EXPECT_TRUE(outcome(c.address, app()).startsWith(c.outcome)) << outcome(c.address, app()).toStdString();
    }
    // A redirect to another host the app may fetch is followed.
    EXPECT_EQ(outcome(peer->url("/redirect?to=" + elsewhere), app({"127.0.0.1", "localhost"})),
              QStringLiteral("loaded %1").arg(png(8, 8).size()));
}

TEST_F(RemoteImagesPeer, TheCacheServesForAnHourThenStandsInWhenADownloadFails)
{
    const QString name = QStringLiteral("cat-%1.png").arg(serial);
    const QString address = peer->url("/file/" + name);
    peer->put(name, png(100, 50, Qt::red));
    const std::optional<RemoteImages::Picture> first = picture(address, app());
    ASSERT_TRUE(first);
    // 100 x 50 scaled to fit 64 keeps its proportions: 64 wide and 50 * 0.64 = 32 high.
    EXPECT_EQ(first->image().size(), QSize(64, 32));
    EXPECT_EQ(peer->hits(name), 1);
    const QString file = RemoteImages::cacheFile(cache.path(), address);
    EXPECT_EQ(QFileInfo(file).fileName().size(), 64);
    ASSERT_TRUE(QFile::exists(file));

    // Fresh: nothing asked of the network.
    EXPECT_TRUE(picture(address, app()));
    EXPECT_EQ(peer->hits(name), 1);

    // Two hours old, and the server has lost it: the stale copy shows, its date untouched.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-7200);
    {
        // ReadWrite keeps the cached bytes, where WriteOnly would empty the file. The block closes
        // it before the loader reads it.
        QFile aged(file);
        ASSERT_TRUE(aged.open(QIODevice::ReadWrite));
        ASSERT_TRUE(aged.setFileTime(old, QFileDevice::FileModificationTime));
    }
    peer->put(name, std::nullopt);
    const std::optional<RemoteImages::Picture> stale = picture(address, app());
    ASSERT_TRUE(stale);
    EXPECT_EQ(QColor(stale->image().pixel(0, 0)), QColor(Qt::red));
    // The 404 counts as a hit too, which shows the server was asked before the stale copy was
    // used.
    EXPECT_EQ(peer->hits(name), 2);
    // A renewed date would make the lost picture count as fresh for another hour, and the next
    // call wouldn't ask the server.
    EXPECT_EQ(QFileInfo(file).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    // Nothing was remembered as failed: the next try downloads the new picture and renews the file.
    peer->put(name, png(100, 50, Qt::blue));
    const std::optional<RemoteImages::Picture> renewed = picture(address, app());
    ASSERT_TRUE(renewed);
    EXPECT_EQ(QColor(renewed->image().pixel(0, 0)), QColor(Qt::blue));
    EXPECT_EQ(peer->hits(name), 3);
    // old is two hours back, so old + 3600 s is one hour back: a later date means the file is
    // fresh again.
    EXPECT_GT(QFileInfo(file).lastModified(), old.addSecs(3600));
}

TEST_F(RemoteImagesPeer, FailuresWaitFiveMinutesButDenialsAreAskedAgainAtOnce)
{
    const QString name = QStringLiteral("late-%1.png").arg(serial);
    const QString address = peer->url("/file/" + name);
    // One starting time for all calls below, so that their distances are exactly 299 and 300
    // seconds.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    EXPECT_FALSE(picture(address, app(), now));
    EXPECT_EQ(peer->hits(name), 1);
    peer->put(name, png(4, 4));
    // The server has the picture by now, so only the remembered failure can explain getting none.
    // At 299 s it still holds; at exactly 300 s the server is asked again.
    EXPECT_FALSE(picture(address, app(), now + 299));
    EXPECT_EQ(peer->hits(name), 1);
    EXPECT_TRUE(picture(address, app(), now + 300));
    EXPECT_EQ(peer->hits(name), 2);

    // A refusal of the app's grants is not remembered: granted now, the picture loads.
    const QString other = peer->url("/file/" + name, true, "localhost");
    // Another host and port make another address, which has no cached file and no remembered
    // failure from the steps above.
    EXPECT_FALSE(picture(other, app()));
    EXPECT_TRUE(picture(other, app({"localhost"})));
}

TEST_F(RemoteImagesPeer, ABodyCutShortIsNotAnImageAndIsRememberedAsAFailure)
{
    // A sound header and size, then nothing: the picture can't read.
    const QByteArray whole = png(2000, 1500);
    // Makes sure that the 200 bytes served are less than half of the file, so the cut falls inside
    // the picture's data.
    ASSERT_GT(whole.size(), 400);
    const QString name = QStringLiteral("cut-%1.png").arg(serial);
    peer->put(name, whole.left(200));
    const QString address = peer->url("/file/" + name);
    EXPECT_EQ(outcome(address, app()), QStringLiteral("Not an image"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()); // nothing kept as fresh
    const GrantSubject subject = app();
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // Counted after outcome(), since load() has already asked the server but left no failure
    // behind. The first picture() therefore asks once more and remembers; the second, 10 s later,
    // is still within the five minutes and asks nothing.
    const int before = peer->hits(name);
    EXPECT_FALSE(picture(address, subject, now));
    EXPECT_FALSE(picture(address, subject, now + 10));
    EXPECT_EQ(peer->hits(name), before + 1);
}

TEST_F(RemoteImagesPeer, PicturesAskedForAtOnceShareOneDownload)
{
    const QString name = QStringLiteral("shared-%1.png").arg(serial);
    const QString address = peer->url("/file/" + name);
    peer->put(name, png(16, 16));
    const GrantSubject subject = app();
    const int loaded = TestLoop::run([&]() -> QCoro::Task<int> {
        // A QCoro task starts running when it is called, not when it is awaited. Both requests are
        // thus under way before the first co_await, and the second finds the first's download
        // unfinished.
        QCoro::Task<std::optional<RemoteImages::Picture>> a =
            RemoteImages::picture(address, subject, cache.path(), 8, session);
        QCoro::Task<std::optional<RemoteImages::Picture>> b =
            RemoteImages::picture(address, subject, cache.path(), 16, session);
        const std::optional<RemoteImages::Picture> first = co_await std::move(a);
        const std::optional<RemoteImages::Picture> second = co_await std::move(b);
        // Each true counts 1, so 2 means that both came and each in its own size: the download is
        // shared, the scaled picture isn't.
        co_return (first && first->image().width() == 8) + (second && second->image().width() == 16);
    });
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(peer->hits(name), 1);
}

TEST_F(RemoteImagesPeer, TheCacheFolderKeepsTheNewestTwoHundredFiles)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Fills the folder exactly to its limit. old-000 is dated 100 s back and each next file one
    // second earlier, so old-199 at 299 s is the oldest.
    for (int i = 0; i < RemoteImages::maxCached; ++i) {
        QFile file(cache.filePath(QStringLiteral("old-%1").arg(i, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush(); // a write still buffered would date the file on closing
        ASSERT_TRUE(file.setFileTime(now.addSecs(-100 - i), QFileDevice::FileModificationTime));
    }
    const QString name = QStringLiteral("new-%1.png").arg(serial);
    peer->put(name, png(4, 4));
    ASSERT_TRUE(picture(peer->url("/file/" + name), app()));
    // Hidden files are listed too, so a dot file left over from writing would upset the count.
    const QStringList left = QDir(cache.path()).entryList(QDir::Files | QDir::Hidden);
    // The new picture is one file too many, so just one goes: old-199, while old-198 stays.
    EXPECT_EQ(left.size(), RemoteImages::maxCached);
    EXPECT_FALSE(left.contains(QStringLiteral("old-199")));
    EXPECT_TRUE(left.contains(QStringLiteral("old-198")));
    EXPECT_TRUE(left.contains(QFileInfo(RemoteImages::cacheFile(cache.path(), peer->url("/file/" + name))).fileName()));
}

TEST_F(RemoteImagesPeer, TheFailureMemoryIsEmptiedRatherThanGrowingPastFiveHundred)
{
    const QString name = QStringLiteral("blocked-%1.png").arg(serial);
    const QString address = peer->url("/file/" + name);
    // The file isn't on the server yet, so this 404 is the failure to be remembered. The next call
    // fails from memory although the file is there by then, as the single hit shows.
    EXPECT_FALSE(picture(address, app()));
    peer->put(name, png(4, 4));
    EXPECT_FALSE(picture(address, app()));
    EXPECT_EQ(peer->hits(name), 1);
    // Plain http fails before anything is sent, and is remembered like any failure.
    for (int i = 0; i < RemoteImages::rememberedFailures; ++i)
        ASSERT_FALSE(picture(QStringLiteral("http://127.0.0.1/%1").arg(i), app()));
    // With the first failure, the loop makes one more than the memory holds. Emptying it also
    // drops the first address, which is asked again long before its five minutes are over.
    EXPECT_TRUE(picture(address, app()));
    EXPECT_EQ(peer->hits(name), 2);
}

// The app's own scripts may write the folder the cache lives in: a link planted there for the
// cache folder or for one of its files must carry no read, write or removal anywhere else.
TEST_F(RemoteImagesPeer, LinksPlantedInTheCacheAreNeverFollowed)
{
    // Stands for the person's own files, outside the cache.
    QTemporaryDir outside;
    const QString kept = outside.filePath(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept));
    // A failed ASSERT in here leaves only the lambda: the test is marked as failed but goes on.
    const auto put = [](const QString& path, const QByteArray& bytes, const QDateTime& at) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush();
        ASSERT_TRUE(file.setFileTime(at, QFileDevice::FileModificationTime));
    };
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    // More files than the cache may hold, all a day old: a clean-up that went through the link
    // would have to remove some of them.
    for (int i = 0; i < RemoteImages::maxCached + 5; ++i)
        put(kept + QStringLiteral("/photo-%1").arg(i), "mine", old.addSecs(i));
    const QString name = QStringLiteral("linked-%1.png").arg(serial);
    peer->put(name, png(6, 6, Qt::blue));
    const QString address = peer->url("/file/" + name);

    // The cache folder is a link to a folder of the person's: the picture still loads, and the
    // folder gains nothing and loses nothing.
    folder = cache.filePath(QStringLiteral("images"));
    ASSERT_TRUE(QFile::link(kept, folder));
    EXPECT_EQ(outcome(address, app()), QStringLiteral("loaded %1").arg(png(6, 6).size()));
    EXPECT_EQ(QDir(kept).entryList(QDir::Files).size(), RemoteImages::maxCached + 5);
    // Removes the link itself, not the folder behind it, and frees the path for a real folder.
    ASSERT_TRUE(QFile::remove(folder));

    // A cached file is a link to a picture of the person's (fresh, so it would be served) and
    // another is a link to a file they keep: neither is read nor written through.
    const QString picture = outside.filePath(QStringLiteral("picture.png"));
    // Red here and blue on the server: the colour shown tells which of the two was read.
    put(picture, png(6, 6, Qt::red), QDateTime::currentDateTime());
    const QString dotfile = outside.filePath(QStringLiteral("profile"));
    put(dotfile, "export PATH", old);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(picture, RemoteImages::cacheFile(folder, address)));
    // The local path named picture hides the fixture's method, hence this->.
    const std::optional<RemoteImages::Picture> shown = this->picture(address, app());
    ASSERT_TRUE(shown);
    EXPECT_EQ(QColor(shown->image().pixel(0, 0)), QColor(Qt::blue));
    // One hit from outcome() above and one from this call, so the planted link wasn't taken as a
    // cached copy.
    EXPECT_EQ(peer->hits(name), 2);
    EXPECT_FALSE(QFileInfo(RemoteImages::cacheFile(folder, address)).isSymLink());
    // The query makes a different address with a cache file of its own, while the server still
    // sends the same picture.
    const QString other = peer->url("/file/" + name + "?again");
    ASSERT_TRUE(QFile::link(dotfile, RemoteImages::cacheFile(folder, other)));
    EXPECT_EQ(outcome(other, app()), QStringLiteral("loaded %1").arg(png(6, 6).size()));
    EXPECT_FALSE(QFileInfo(RemoteImages::cacheFile(folder, other)).isSymLink());
    QFile profile(dotfile);
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
    EXPECT_EQ(profile.readAll(), QByteArray("export PATH"));

    // Past the cache's size the oldest entries go: a link as a link, never what it points to,
    // and a folder is neither entered nor removed.
    const QString inner = folder + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    put(inner + QStringLiteral("/keep"), "x", old);
    ASSERT_TRUE(QFile::link(kept, folder + QStringLiteral("/aaa-folder-link")));
    ASSERT_TRUE(QFile::link(kept + QStringLiteral("/photo-0"), folder + QStringLiteral("/aaa-file-link")));
    // The links' own times say they are the oldest entries.
    for (const char* link : {"/aaa-folder-link", "/aaa-file-link"}) {
        const struct timespec times[2] = {{old.toSecsSinceEpoch(), 0}, {old.toSecsSinceEpoch(), 0}};
        // AT_SYMLINK_NOFOLLOW dates the link itself; without it the file or folder it points to
        // would get the time.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder + link).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // An hour and more younger than the links, which therefore must be the first to go.
    for (int i = 0; i < RemoteImages::maxCached; ++i)
        put(folder + QStringLiteral("/old-%1").arg(i, 3, 10, QLatin1Char('0')), "x", old.addSecs(3600 + i));
    const QString last = peer->url("/file/" + name + "?last");
    EXPECT_EQ(outcome(last, app()), QStringLiteral("loaded %1").arg(png(6, 6).size()));
    // QDir::System also lists links whose target is gone, which would otherwise be missing from
    // the count.
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // Before the clean-up there are maxCached old files, two links and three downloaded pictures,
    // five too many. The two links and the three oldest files go, leaving maxCached entries and
    // the folder inner, which isn't counted.
    EXPECT_EQ(left.size(), RemoteImages::maxCached + 1) << left.join(u' ').toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("inner")));
    EXPECT_TRUE(QFile::exists(inner + QStringLiteral("/keep")));
    EXPECT_FALSE(left.contains(QStringLiteral("aaa-folder-link")));
    EXPECT_FALSE(left.contains(QStringLiteral("aaa-file-link")));
    EXPECT_TRUE(left.contains(QFileInfo(RemoteImages::cacheFile(folder, last)).fileName()));
    EXPECT_EQ(QDir(kept).entryList(QDir::Files).size(), RemoteImages::maxCached + 5);
    EXPECT_TRUE(QFile::exists(picture));
}

TEST_F(RemoteImagesPeer, AStaleCopyStandsInForEveryFailureOfTheDownload)
{
    const QString elsewhere = peer->url("/file/ok.png", false, "localhost");
    // A refused redirect, an unasked-for 304, a server error and a body that is no picture. Each
    // address has its own cache file, so the rounds don't affect each other.
    const QString addresses[] = {peer->url("/redirect?to=" + elsewhere), peer->url("/status/304"),
                                 peer->url("/status/500"), peer->url("/file/page.html")};
    peer->put("page.html", "<html><body>not a picture</body></html>");
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        // An old copy of the picture in the cache, as an earlier download left it.
        const QString file = RemoteImages::cacheFile(folder, address);
        {
            QFile kept(file);
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write(png(6, 6, Qt::green));
            ASSERT_TRUE(
                kept.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
        }
        const std::optional<RemoteImages::Picture> shown = picture(address, app());
        ASSERT_TRUE(shown);
        // None of these addresses yields a picture, so green can only come from the copy put in
        // the cache.
        EXPECT_EQ(QColor(shown->image().pixel(0, 0)), QColor(Qt::green));
    }
}

} // namespace
} // namespace merrowby
