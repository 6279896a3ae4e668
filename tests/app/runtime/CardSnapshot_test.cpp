// The preview pictures of installed apps: the library draws one for each valid app that has
// none as it loads, keeps those it has, and draws none for an app that fails validation; a
// picture shows the app's state as it is now and leaves the app as it was.

#include "app/runtime/CardSnapshot.h"
#include "tests/app/TestGui.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QImage>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

const QByteArray tea = R"({"schema": "merrowby/v0", "app": "tea", "name": "Tea", "permissions": [],
    "state": {"cups": {"type": "number", "default": 2}},
    "actions": {"brew": {"steps": [{"set": {"cups": 3}}]}},
    "cards": [{"id": "main", "layout": {"column": [
        {"stat": "$cups", "label": "Cups today"}, {"button": "Brew", "on": "brew"}]}}]})";

class CardSnapshotTest : public TestGui::Suite<CardSnapshotTest, LibraryOps::Fixture> {};

TEST_F(CardSnapshotTest, TheLibraryDrawsAPreviewForEachValidAppWithoutOne)
{
    put(QStringLiteral("tea"), tea);
    put(QStringLiteral("kettle"), LibraryOps::document(QStringLiteral("kettle")));
    store.savePreview(QStringLiteral("kettle"), "an earlier picture");
    put(QStringLiteral("broken"), LibraryOps::document(QStringLiteral("broken"), QStringLiteral(R"("bogus": 1)")));
    services.snapshotCardPNG = &snapshotCardPNG;
    Library& library = open();
    library.reload();
    ASSERT_FALSE(library.app(QStringLiteral("broken"))->validation().ok);

    const std::optional<QByteArray> drawn = store.preview(QStringLiteral("tea"));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(QImage::fromData(*drawn, "PNG").width(), 896);
    EXPECT_EQ(store.preview(QStringLiteral("kettle")), QByteArray("an earlier picture"));
    EXPECT_FALSE(store.preview(QStringLiteral("broken")));
    EXPECT_FALSE(snapshotCardPNG(*library.app(QStringLiteral("broken"))));
}

TEST_F(CardSnapshotTest, APictureShowsTheStateNowAndChangesNothing)
{
    put(QStringLiteral("tea"), tea);
    Library& library = open();
    library.reload();
    RunningApp& app = *library.app(QStringLiteral("tea"));
    const JSONObject before = app.state().values();

    const std::optional<QByteArray> two = snapshotCardPNG(app);
    ASSERT_TRUE(two);
    EXPECT_EQ(snapshotCardPNG(app), two);
    EXPECT_EQ(app.state().values(), before);
    EXPECT_TRUE(app.actions().running().isEmpty());
    EXPECT_TRUE(events(QStringLiteral("action.result")).empty());

    app.state().set(QStringLiteral("cups"), JSONValue(7));
    const std::optional<QByteArray> seven = snapshotCardPNG(app);
    ASSERT_TRUE(seven);
    EXPECT_NE(seven, two);
}

} // namespace
} // namespace merrowby
