#include "core/async/ActionErrors.h"
#include "core/messaging/DeviceFiles.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace merrowby {
namespace {

const QString id26 = QStringLiteral("01HZXABCDEFGHJKMNPQRSTVWXY");

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sets a file's modification time to whole seconds since 1970.
void age(const QString& path, time_t seconds)
{
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0);
}

DeviceFiles::File sample(const QString& name, qint64 size = 5)
{
    return {id26, name, QStringLiteral("text/plain"), size, std::nullopt};
}

TEST(DeviceFiles, ReadsTheFileDescription)
{
    const JSONValue good{{"id", id26}, {"name", "a.txt"}, {"size", 12}, {"key", "c2VjcmV0"}};
    const std::optional<DeviceFiles::File> read = DeviceFiles::file(&good);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (DeviceFiles::File{id26, "a.txt", "application/octet-stream", 12, std::nullopt}));

    const struct {
        const char* why;
        JSONValue value;
    } bad[] = {
        {"25 characters", JSONValue{{"id", id26.left(25)}, {"name", "a"}, {"size", 1}}},
        {"27 characters", JSONValue{{"id", id26 + u'Z'}, {"name", "a"}, {"size", 1}}},
        {"a hyphen", JSONValue{{"id", id26.left(25) + u'-'}, {"name", "a"}, {"size", 1}}},
        {"a non-ASCII letter", JSONValue{{"id", id26.left(25) + QChar(0xe9)}, {"name", "a"}, {"size", 1}}},
        {"a fractional size", JSONValue{{"id", id26}, {"name", "a"}, {"size", 12.5}}},
        {"a size as text", JSONValue{{"id", id26}, {"name", "a"}, {"size", "12"}}},
        {"no name", JSONValue{{"id", id26}, {"size", 1}}},
        {"not an object", JSONValue("file")},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(DeviceFiles::file(&c.value));
    }
    EXPECT_FALSE(DeviceFiles::file(nullptr));
    const JSONValue typed{{"id", id26}, {"name", "a"}, {"size", 1}, {"type", "image/png"}};
    EXPECT_EQ(DeviceFiles::file(&typed)->type, "image/png");
}

TEST(DeviceFiles, SitePathsAndNames)
{
    const DeviceFiles::File file = sample("a");
    EXPECT_EQ(DeviceFiles::downloadPath(file), "devices/files/" + id26);
    EXPECT_EQ(DeviceFiles::savedPath(file), "devices/files/" + id26 + "/saved");
    EXPECT_EQ(DeviceFiles::uploadPath("notes", "a b&x=1.txt"), "devices/files?app_id=notes&name=a%20b%26x%3D1.txt");

    const QString longName = QString(146, u'n') + QStringLiteral(".pdf");
    const struct {
        QString path;
        QString name;
    } uploads[] = {
        {"/tmp/x/report.pdf", "report.pdf"},
        {"/tmp/x/" + longName, longName.left(120)},
        {"/tmp/x/   ", "file"},
        {"/tmp/x/.hidden", "file"},
        {"/tmp/x/a\tb.txt", "file"},
        {"/tmp/x/a\\b.txt", "file"},
    };
    for (const auto& c : uploads) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(DeviceFiles::uploadName(c.path), c.name);
    }
    EXPECT_EQ(DeviceFiles::type("/x/photo.PNG"), "image/png");
    EXPECT_EQ(DeviceFiles::type("/x/notes.txt"), "text/plain");
    EXPECT_EQ(DeviceFiles::type("/x/README"), "application/octet-stream");
    EXPECT_EQ(DeviceFiles::type("/x/data.zzqq"), "application/octet-stream");
}

TEST(DeviceFiles, ResolvesOnlyPlainFilesInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("received");
    QDir().mkpath(folder + "/sub");
    put(folder + "/abc-photo.png", "png");
    put(folder + "/.hidden", "h");
    put(folder + "/sub/x", "x");
    put(folder + "/ x", "x");
    put(folder + "/~x", "x");
    put(dir.filePath("outside.txt"), "secret");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("outside.txt")).constData(),
                        QFile::encodeName(folder + "/link.txt").constData()),
              0);
    ASSERT_EQ(::symlink("abc-photo.png", QFile::encodeName(folder + "/inner.png").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(folder + "/dangling").constData()), 0);

    EXPECT_EQ(DeviceFiles::resolve("received/abc-photo.png", folder), QDir(folder).canonicalPath() + "/abc-photo.png");
    EXPECT_EQ(DeviceFiles::resolve("received/inner.png", folder), QDir(folder).canonicalPath() + "/abc-photo.png");
    for (const char* reference :
         {"received/../outside.txt", "received/sub/x", "received/sub", "received/.hidden", "received/ x", "received/~x",
          "received/link.txt", "received/dangling", "received/missing.png", "received/", "files/abc-photo.png",
          "abc-photo.png", "received/abc-photo.png\n"}) {
        SCOPED_TRACE(reference);
        EXPECT_FALSE(DeviceFiles::resolve(reference, folder));
    }
    EXPECT_FALSE(DeviceFiles::resolve("received/abc-photo.png", std::nullopt));
}

TEST(DeviceFiles, SavesUnderTheIdAndASafeName)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("store/received/notes");
    EXPECT_EQ(DeviceFiles::save("hello", sample("../../Report final.pdf"), folder),
              "received/" + id26.toLower() + "-Report final.pdf");
    EXPECT_EQ(QFile(folder + "/" + id26.toLower() + "-Report final.pdf").size(), 5);

    const QString longName = QString(146, u'n') + QStringLiteral(".pdf");
    EXPECT_EQ(DeviceFiles::save("x", sample(longName), folder),
              "received/" + id26.toLower() + "-" + longName.right(80));
    EXPECT_EQ(DeviceFiles::save("x", sample("   "), folder), "received/" + id26.toLower() + "-file");
    EXPECT_EQ(DeviceFiles::save("x", sample(".env"), folder), "received/" + id26.toLower() + "-file");
    EXPECT_EQ(DeviceFiles::save("x", sample(QStringLiteral("a\u0000b.txt")), folder),
              "received/" + id26.toLower() + "-file");
    EXPECT_EQ(DeviceFiles::save("x", sample("line\nbreak.txt"), folder), "received/" + id26.toLower() + "-file");

    // A link planted at the name is replaced, never written through.
    put(dir.filePath("target"), "keep");
    const QString planted = folder + "/" + id26.toLower() + "-planted.txt";
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("target")).constData(), QFile::encodeName(planted).constData()),
              0);
    DeviceFiles::save("new", sample("planted.txt"), folder);
    QFile target(dir.filePath("target"));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "keep");
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
}

TEST(DeviceFiles, SizeLimitIsExact)
{
    QTemporaryDir dir;
    EXPECT_NO_THROW(DeviceFiles::save(QByteArray(DeviceFiles::maxSize, 'a'), sample("big.bin"), dir.path()));
    try {
        DeviceFiles::save(QByteArray(DeviceFiles::maxSize + 1, 'a'), sample("bigger.bin"), dir.path());
        ADD_FAILURE() << "no failure";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "A received file is over 10 MB");
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(id26.toLower() + "-bigger.bin")));

    put(dir.filePath("attach.bin"), QByteArray(DeviceFiles::maxSize + 1, 'a'));
    try {
        TestLoop::run([&] { return DeviceFiles::read(dir.filePath("attach.bin")); });
        ADD_FAILURE() << "no failure";
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, "The file is over 10 MB");
    }
    put(dir.filePath("small.bin"), "small");
    EXPECT_EQ(TestLoop::run([&] { return DeviceFiles::read(dir.filePath("small.bin")); }), "small");
    EXPECT_THROW(TestLoop::run([&] { return DeviceFiles::read(dir.filePath("missing.bin")); }), Error);
}

TEST(DeviceFiles, PruneKeepsTheNewest)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    for (int i = 0; i < 50; ++i) {
        const QString path = folder + QStringLiteral("/f%1").arg(i, 2, 10, QChar(u'0'));
        put(path, "x");
        age(path, 1000000 + i);
    }
    DeviceFiles::File file = sample("new.txt");
    DeviceFiles::save("x", file, folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 50);
    EXPECT_FALSE(QFile::exists(folder + "/f00"));
    EXPECT_TRUE(QFile::exists(folder + "/f01"));

    // Equal dates: the name that sorts first goes first.
    QTemporaryDir same;
    for (const char* name : {"b", "a", "c"}) {
        put(same.filePath(name), "x");
        age(same.filePath(name), 5000);
    }
    DeviceFiles::prune(same.path(), 2);
    EXPECT_EQ(QDir(same.path()).entryList(QDir::Files, QDir::Name), (QStringList{"b", "c"}));
    DeviceFiles::prune(dir.filePath("missing"), 0); // nothing to list: nothing happens
}

TEST(DeviceFiles, FetchSavesAndAcknowledges)
{
    QTemporaryDir dir;
    QStringList asked;
    const DeviceFiles::Get get = [&](QString path) -> QCoro::Task<QByteArray> {
        asked << path;
        co_return QByteArray("content");
    };
    const DeviceFiles::Post failingPost = [&](QString path) -> QCoro::Task<void> {
        asked << path;
        throw Error("offline");
        co_return;
    };
    const std::optional<QString> reference =
        TestLoop::run([&] { return DeviceFiles::fetch(sample("a.txt"), dir.path(), get, failingPost); });
    EXPECT_EQ(reference, "received/" + id26.toLower() + "-a.txt");
    EXPECT_EQ(asked, (QStringList{"devices/files/" + id26, "devices/files/" + id26 + "/saved"}));

    asked.clear();
    EXPECT_FALSE(TestLoop::run(
        [&] { return DeviceFiles::fetch(sample("b.txt", DeviceFiles::maxSize + 1), dir.path(), get, failingPost); }));
    EXPECT_TRUE(asked.isEmpty());

    const DeviceFiles::Get failingGet = [&](QString path) -> QCoro::Task<QByteArray> {
        asked << path;
        throw Error("gone");
        co_return QByteArray();
    };
    EXPECT_FALSE(
        TestLoop::run([&] { return DeviceFiles::fetch(sample("c.txt"), dir.path(), failingGet, failingPost); }));
    EXPECT_EQ(asked, QStringList{"devices/files/" + id26}); // not acknowledged

    // A folder that can't be made gives none, and the site isn't told.
    asked.clear();
    put(dir.filePath("blocker"), "file");
    EXPECT_FALSE(TestLoop::run(
        [&] { return DeviceFiles::fetch(sample("d.txt"), dir.filePath("blocker/sub"), get, failingPost); }));
    EXPECT_EQ(asked, QStringList{"devices/files/" + id26});
}

TEST(DeviceFiles, FetchOverTheSiteStopsAtTheLimit)
{
    Peer peer;
    ASSERT_TRUE(peer.ready());
    QTemporaryDir dir;
    const QUrl site(peer.url("/site"));
    const auto fetch = [&](const QString& id, const QString& token) {
        const DeviceFiles::File file{id, "f.txt", "text/plain", 10, std::nullopt};
        return TestLoop::run([&] {
            return DeviceFiles::fetch(file, dir.path(), DeviceFiles::siteGet(peer.session(), site, token),
                                      DeviceFiles::sitePost(peer.session(), site, token));
        });
    };
    const QString good = QStringLiteral("GOODABCDEFGHJKMNPQRSTVWXYZ");
    EXPECT_EQ(fetch(good, "device-token"), "received/" + good.toLower() + "-f.txt");
    QFile saved(dir.filePath(good.toLower() + "-f.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "bytes of " + good.toUtf8());

    // More than 10 MB streamed without a length: reading stops and nothing is saved.
    EXPECT_FALSE(fetch(QStringLiteral("BIGABCDEFGHJKMNPQRSTVWXYZ2"), "device-token"));
    EXPECT_FALSE(fetch(QStringLiteral("GONEBCDEFGHJKMNPQRSTVWXYZ2"), "device-token"));
    EXPECT_FALSE(fetch(QStringLiteral("WRONGTOKENHJKMNPQRSTVWXYZ2"), "other"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(DeviceFiles, QueueRunsEachKeyInOrder)
{
    TestLoop::ensureApp();
    DeviceFiles::Queue queue;
    QStringList events;
    const auto step = [&](QString name, int waitMs) {
        return [&events, name, waitMs]() -> QCoro::Task<void> {
            events << name + ":start";
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(waitMs);
            co_await timer;
            events << name + ":end";
        };
    };
    queue.add("a", step("a1", 40));
    queue.add("a", step("a2", 1));
    queue.add("b", step("b1", 5));
    TestLoop::run([&] { return queue.idle(); });
    EXPECT_LT(events.indexOf("a1:end"), events.indexOf("a2:start"));
    EXPECT_LT(events.indexOf("b1:end"), events.indexOf("a1:end")); // another key runs in between
    EXPECT_EQ(events.size(), 6);
}

} // namespace
} // namespace merrowby
