#include "core/fetch/MapTiles.h"

#include "core/json/JSONValue.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"
#include "tests/core/pictures/TestPictures.h"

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
}

class MapTilesPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer = new Peer(); }
    static void TearDownTestSuite()
    {
        delete peer;
        peer = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(peer->ready()) << "the local HTTPS peer didn't start"; }

    std::optional<QByteArray> tile(const QString& server, int z, int x, int y)
    {
        return TestLoop::run([&] { return MapTiles::tile(server, z, x, y, session); });
    }

    static inline Peer* peer = nullptr;
    std::shared_ptr<HTTPSession> session = peer ? peer->session() : nullptr;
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
    for (const auto& member : headers) {
        SCOPED_TRACE(member.key.toStdString());
        EXPECT_FALSE(member.value.plainText().contains(QLatin1String("merrowby"), Qt::CaseInsensitive));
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
