#include "core/fetch/MapTiles.h"
#include "core/json/JSONValue.h"
#include "core/network/HTTPSession.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"
#include "tests/core/pictures/TestPictures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(MapTiles, OnlyAnHttpsServerWithTheThreeNumbersIsTaken)
{
    struct Case {
        const char* setting;
        bool taken;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"https://tiles.example.org/{z}/{x}/{y}.png", true},
             {"  https://tiles.example.org:8443/base/{z}/{y}/{x}@2x.png?style=plain ", true},
             {"", false}, // tiles off
             {"http://tiles.example.org/{z}/{x}/{y}.png", false},
             {"https://tiles.example.org/{z}/{x}.png", false},
             {"https://tiles.example.org/{z}/{x}/{y}/{s}.png", false},
             {"https://{z}.example.org/{x}/{y}.png", false},
             {"https://user:pass@tiles.example.org/{z}/{x}/{y}.png", false},
             {"https:///{z}/{x}/{y}.png", false},
             {"file:///tiles/{z}/{x}/{y}.png", false},
         }) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(MapTiles::server(c.setting).has_value(), c.taken);
    }
    const QString server = *MapTiles::server("https://t.example/{z}/{x}/{y}.png");
    EXPECT_EQ(MapTiles::address(server, 3, 4, 5), QUrl("https://t.example/3/4/5.png"));
    EXPECT_EQ(MapTiles::address(server, 0, 0, 0), QUrl("https://t.example/0/0/0.png"));
    for (const auto& [z, x, y] :
         std::initializer_list<std::tuple<int, int, int>>{{3, 8, 0}, {3, 0, 8}, {-1, 0, 0}, {20, 0, 0}, {2, -1, 0}})
        EXPECT_EQ(MapTiles::address(server, z, x, y), std::nullopt) << z << "/" << x << "/" << y;

    // The settings choose OpenStreetMap's tiles until they hold a choice; an empty one is off.
    const QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(MapTiles::chosen(settings), "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    for (const auto& [stored, chosen] : std::initializer_list<std::pair<const char*, std::optional<QString>>>{
             {"", std::nullopt},
             {"http://127.0.0.1/{z}/{x}/{y}.png", std::nullopt},
             {"https://t.example/{z}/{x}/{y}.png", QStringLiteral("https://t.example/{z}/{x}/{y}.png")}}) {
        settings.setValue(MapTiles::settingKey, QString::fromUtf8(stored));
        EXPECT_EQ(MapTiles::chosen(settings), chosen) << stored;
    }
}

class MapTilesPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new Peer(); }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(peer->ready()) << "the local HTTPS peer didn't start";
        // Tiles kept on disk go to a cache folder of the test's own.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    std::optional<QByteArray> tile(const QString& server, int z, int x, int y)
    {
        return TestLoop::run([&] { return MapTiles::tile(server, z, x, y, session); });
    }

    static inline Peer* peer = nullptr;
    std::shared_ptr<HTTPSession> session = peer ? peer->session() : nullptr;
    QTemporaryDir cache;
};

TEST_F(MapTilesPeer, ATileComesFromTheChosenServerWithNothingOfTheApp)
{
    const QByteArray picture = TestPictures::png(256, 256, Qt::darkGreen);
    peer->put("tile-4-8-5.png", picture);
    const QString server = peer->url("/tile/{z}/{x}/{y}.png");
    const qsizetype before = peer->tileRequests().size();

    EXPECT_EQ(tile(server, 4, 8, 5), picture);
    // Kept: asked again, it doesn't go out again.
    EXPECT_EQ(tile(server, 4, 8, 5), picture);
    const QList<QByteArray> requests = peer->tileRequests().mid(before);
    ASSERT_EQ(requests.size(), 1);
    const JSONValue request = JSONValue::parse(requests.front()).value_or(JSONValue());
    EXPECT_EQ(request["path"], JSONValue("/tile/4/8/5.png"));
    const JSONObject& headers = *request["headers"].objectValue();
    for (const char* name : {"cookie", "referer", "authorization", "origin"})
        EXPECT_FALSE(headers.contains(QLatin1String(name))) << name;
    // The program names itself, as tile servers ask; nothing else names it.
    EXPECT_EQ(headers.value("user-agent"), JSONValue(QString::fromUtf8(HTTPSession::userAgent())));
    EXPECT_TRUE(HTTPSession::userAgent().startsWith("Merrowby"));
    for (const auto& member : headers) {
        SCOPED_TRACE(member.key.toStdString());
        if (member.key != u"user-agent") {
            EXPECT_FALSE(member.value.plainText().contains(QLatin1String("merrowby"), Qt::CaseInsensitive));
        }
    }
}

TEST_F(MapTilesPeer, ATileIsKeptOnDiskForAWeekAndTheFolderHeldToItsBound)
{
    const QByteArray picture = TestPictures::png(256, 256, Qt::darkBlue);
    peer->put("tile-6-9-9.png", picture);
    const QString server = peer->url("/tile/{z}/{x}/{y}.png");
    EXPECT_EQ(tile(server, 6, 9, 9), picture);
    const QDir folder(MapTiles::cacheFolder());
    EXPECT_TRUE(folder.path().startsWith(cache.path()));
    EXPECT_EQ(QFileInfo(folder.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    const QStringList kept = folder.entryList({"*.tile"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile file(folder.filePath(kept[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), picture);
    file.close();

    // A tile another run kept (under the digest of its address) comes without a request while
    // it is fresh; one past its week is fetched again.
    const auto keptAs = [&](int z, int x, int y) {
        const QString address = MapTiles::address(server, z, x, y)->toString(QUrl::FullyEncoded);
        return folder.filePath(
            QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex())
            + ".tile");
    };
    const QByteArray planted = TestPictures::png(256, 256, Qt::darkRed);
    const QByteArray served = TestPictures::png(256, 256, Qt::darkGray);
    for (const int y : {12, 13}) {
        QFile made(keptAs(6, 9, y));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write(planted);
        made.flush(); // written first, so the time set stays
        made.setFileTime(QDateTime::currentDateTimeUtc().addDays(y == 12 ? -6 : -8), QFileDevice::FileModificationTime);
        peer->put(QStringLiteral("tile-6-9-%1.png").arg(y), served);
    }
    const qsizetype asked = peer->tileRequests().size();
    EXPECT_EQ(tile(server, 6, 9, 12), planted);
    EXPECT_EQ(peer->tileRequests().size(), asked);
    EXPECT_EQ(tile(server, 6, 9, 13), served);
    EXPECT_EQ(peer->tileRequests().size(), asked + 1);

    // Past its week a kept tile goes; the folder is taken back under three quarters of its bound,
    // oldest first.
    const QString dirPath = folder.path();
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        const QString path = dirPath + QStringLiteral("/old%1.tile").arg(i);
        QFile made(path);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write(QByteArray(1000, 'x'));
        made.flush();
        made.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * (10 - i)), QFileDevice::FileModificationTime);
        names << QFileInfo(path).fileName();
    }
    QFile stale(dirPath + "/stale.tile");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("x");
    stale.flush();
    stale.setFileTime(QDateTime::currentDateTimeUtc().addDays(-8), QFileDevice::FileModificationTime);
    stale.close();
    qint64 tiles = 0;
    for (const QFileInfo& info : QDir(dirPath).entryInfoList({"*.tile"}, QDir::Files))
        if (!info.fileName().startsWith("old") && info.fileName() != "stale.tile")
            tiles += info.size();
    const qint64 left = MapTiles::keepDisk(dirPath, (tiles + 2000) * 4 / 3 + 4);
    EXPECT_LE(left, tiles + 2000);
    EXPECT_FALSE(QFile::exists(dirPath + "/stale.tile"));
    // The two oldest went, the two newer stayed.
    EXPECT_FALSE(QFile::exists(dirPath + "/" + names[0]));
    EXPECT_FALSE(QFile::exists(dirPath + "/" + names[1]));
    EXPECT_TRUE(QFile::exists(dirPath + "/" + names[2]));
    EXPECT_TRUE(QFile::exists(dirPath + "/" + names[3]));
}

TEST_F(MapTilesPeer, AtMostTwoRequestsRunAtOnceAndOneGivenUpWhileWaitingNeverGoes)
{
    const QString server = peer->url("/slowtile/{z}/{x}/{y}.png");
    for (int x = 0; x < 7; ++x)
        peer->put(QStringLiteral("tile-7-%1-3.png").arg(x), TestPictures::png(8, 8));
    const CancelToken unwanted;
    std::vector<QCoro::Task<std::optional<QByteArray>>> tasks;
    for (int x = 0; x < 7; ++x)
        tasks.push_back(MapTiles::tile(server, 7, x, 3, session, x == 6 ? unwanted : CancelToken()));
    // The seventh waits behind the others and is given up before its turn.
    unwanted.cancel();
    int got = 0;
    for (QCoro::Task<std::optional<QByteArray>>& task : tasks)
        got += TestLoop::wait(std::move(task), 30000).has_value() ? 1 : 0;
    EXPECT_EQ(got, 6);
    const QList<QByteArray> requests = peer->slowTileRequests();
    ASSERT_EQ(requests.size(), 6);
    std::vector<std::pair<double, double>> spans;
    for (const QByteArray& line : requests) {
        const JSONValue request = JSONValue::parse(line).value_or(JSONValue());
        EXPECT_FALSE(request["path"].plainText().startsWith("/slowtile/7/6/")) << line.constData();
        spans.emplace_back(*request["start"].numberValue(), *request["end"].numberValue());
    }
    for (const auto& [start, end] : spans) {
        int running = 0;
        for (const auto& [otherStart, otherEnd] : spans)
            running += otherStart <= start && start < otherEnd ? 1 : 0;
        EXPECT_LE(running, 2);
    }
}

TEST_F(MapTilesPeer, WhatIsNoTileGivesNone)
{
    peer->put("tile-2-1-1.png", QByteArray("<html>not a picture</html>"));
    peer->put("tile-2-1-2.png", QByteArray(MapTiles::maxBytes + 1, 'x'));
    const QString server = peer->url("/tile/{z}/{x}/{y}.png");
    EXPECT_EQ(tile(server, 2, 1, 1), std::nullopt);
    EXPECT_EQ(tile(server, 2, 1, 2), std::nullopt);
    EXPECT_EQ(tile(server, 2, 3, 3), std::nullopt); // 404
    EXPECT_EQ(tile(server, 2, 4, 0), std::nullopt); // off the grid: never asked
    EXPECT_EQ(tile(QString(), 2, 1, 1), std::nullopt);
    // A picture larger than a tile, however few its bytes, is no tile; one a tile's size is.
    peer->put("tile-3-1-1.png", TestPictures::png(4096, 4096));
    peer->put("tile-3-1-2.png", TestPictures::png(MapTiles::largestSide + 1, 256));
    peer->put("tile-3-1-3.png", TestPictures::png(MapTiles::largestSide, MapTiles::largestSide));
    EXPECT_EQ(tile(server, 3, 1, 1), std::nullopt);
    EXPECT_EQ(tile(server, 3, 1, 2), std::nullopt);
    EXPECT_EQ(tile(server, 3, 1, 3), TestPictures::png(MapTiles::largestSide, MapTiles::largestSide));

    // A redirect to another origin (the peer's second port) is refused, though a tile waits there.
    peer->put("tile-5-1-1.png", TestPictures::png(8, 8));
    const QString elsewhere = peer->url("/tile/5/1/1.png", true);
    const QString redirecting =
        peer->url("/redirect?to=" + QString::fromLatin1(QUrl::toPercentEncoding(elsewhere)) + "&z={z}&x={x}&y={y}");
    EXPECT_EQ(tile(redirecting, 5, 1, 1), std::nullopt);
    // A redirect within the server's origin is followed.
    const QString within =
        peer->url("/redirect?to=" + QString::fromLatin1(QUrl::toPercentEncoding(peer->url("/tile/5/1/1.png")))
                  + "&z={z}&x={x}&y={y}");
    EXPECT_EQ(tile(within, 5, 1, 1), TestPictures::png(8, 8));
}

} // namespace
} // namespace merrowby
