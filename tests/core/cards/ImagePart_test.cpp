#include "core/cards/ImagePart_p.h"
#include "core/network/RemotePicture.h"
#include "tests/core/cards/PartDrawing.h"
#include "tests/core/pictures/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using PartDrawing::Drawn;
using view::Element;

view::View drawImage(const JSONObject& part, const CardContext& context)
{
    return ImagePartView{part, context}.body();
}

std::vector<const Element*> pictures(const Element& root)
{
    return view::findAll(root, [](const Element& e) {
        const view::Image* image = e.as<view::Image>();
        return image && image->picture;
    });
}

// An app folder holding assets/photo.png (400 by 200, red).
struct AppWithPhoto {
    QTemporaryDir dir;
    QString folder = QDir(dir.path()).canonicalPath() + "/app";

    AppWithPhoto()
    {
        QDir().mkpath(folder + "/assets");
        QFile file(folder + "/assets/photo.png");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestPictures::png(400, 200));
    }
    std::function<void(CardContext&)> adjust() const
    {
        return [folder = folder](CardContext& context) { context.appFolder = folder; };
    }
};

TEST(ImagePartTest, KeysGiveTheSizesShapeAndClickThePartDescribes)
{
    const struct {
        const char* part;
        double height;
        std::optional<double> width;
        double points;
        bool fill, circle;
        std::optional<QString> alt;
        QString label;
    } cases[] = {
        {R"({"image": "assets/a.png"})", 160, std::nullopt, 320, false, false, std::nullopt, "Image"},
        {R"({"image": "assets/a.png", "height": "xl", "width": "s"})", 240, 60, 336, false, false, std::nullopt,
         "Image"},
        {R"({"image": "assets/a.png", "fit": "fill"})", 160, std::nullopt, 320, true, false, std::nullopt, "Image"},
        {R"({"image": "assets/a.png", "fit": "Fill"})", 160, std::nullopt, 320, false, false, std::nullopt, "Image"},
        {R"({"image": "assets/a.png", "shape": "circle", "height": "s"})", 60, std::nullopt, 320, false, true,
         std::nullopt, "Image"},
        {R"({"image": "assets/a.png", "height": 100, "width": "huge"})", 160, 160, 320, false, false, std::nullopt,
         "Image"},
        {R"({"image": "assets/a.png", "width": 80})", 160, std::nullopt, 320, false, false, std::nullopt, "Image"},
        {R"({"image": "assets/a.png", "alt": "The {$who}"})", 160, std::nullopt, 320, false, false, "The dog",
         "The dog"},
        {R"({"image": "assets/a.png", "alt": ""})", 160, std::nullopt, 320, false, false, "", "Image"},
        {R"({"image": "assets/a.png", "alt": null})", 160, std::nullopt, 320, false, false, std::nullopt, "Image"},
    };
    const JSONObject roots{{"who", "dog"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, drawImage, roots);
        const ImagePartView part{*TestJson::json(c.part).objectValue(), drawn.context};
        const ImagePart image = part.picture();
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.points(), c.points);
        EXPECT_EQ(image.fill, c.fill);
        EXPECT_EQ(image.circle, c.circle);
        EXPECT_EQ(image.alt, c.alt);
        EXPECT_EQ(part.tap().label, c.label);
    }
    EXPECT_EQ(PictureView::pixelLimit(0), 1);
    EXPECT_EQ(PictureView::pixelLimit(320), 640);
    EXPECT_EQ(PictureView::pixelLimit(336), 672);
}

TEST(ImagePartTest, TheReferenceIsEvaluatedAndAFileRecordShowsItsPath)
{
    const JSONObject roots{{"shot", JSONObject{{"path", "files/shot.png"}, {"size", 3}}},
                           {"name", "cat"},
                           {"count", 7},
                           {"odd", JSONObject{{"name", "x"}}}};
    const struct {
        const char* part;
        QString path;
    } cases[] = {
        {R"({"image": "$shot"})", "files/shot.png"},
        {R"({"image": "assets/{$name}.png"})", "assets/cat.png"},
        {R"({"image": "$count"})", "7"},
        {R"({"image": "$odd"})", R"({"name":"x"})"},
        {R"({"image": "$missing"})", ""},
        {R"({})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, drawImage, roots);
        EXPECT_EQ(ImagePartView({*TestJson::json(c.part).objectValue(), drawn.context}).picture().path, c.path);
    }
}

TEST(ImagePartTest, ALocalPictureShowsAtOnceAndAnythingElseShowsThePlaceholder)
{
    AppWithPhoto app;
    Drawn shown(R"({"image": "assets/photo.png"})", drawImage, {}, app.adjust());
    const std::vector<const Element*> found = pictures(shown.inspector.root());
    ASSERT_EQ(found.size(), 1u);
    // Decoded for 320 points: 640 pixels on the long side at most, so this one as it is.
    EXPECT_EQ(found[0]->as<view::Image>()->picture->image().size(), QSize(400, 200));
    EXPECT_FALSE(found[0]->as<view::Image>()->animates); // not on screen yet
    EXPECT_TRUE(shown.inspector.symbols().isEmpty());

    Drawn small(R"({"image": "assets/photo.png", "height": "xs"})", drawImage, {}, app.adjust());
    ASSERT_EQ(pictures(small.inspector.root()).size(), 1u);

    const std::function<void(CardContext&)> readsAll = [&](CardContext& context) {
        context.appFolder = app.folder;
        context.canRead = [](const QString&) { return true; };
    };
    const QString plain = app.folder + "/assets/photo.png";
    const struct {
        QString part;
        std::function<void(CardContext&)> adjust;
        bool picture;
    } cases[] = {
        {R"({"image": "assets/missing.png"})", app.adjust(), false},
        {R"({"image": "assets/photo.png"})", {}, false}, // no app folder
        {R"({"image": "https://example.com/a.png"})", app.adjust(), false},
        {R"({"image": "http://example.com/a.png"})", app.adjust(), false},
        {R"({"image": ""})", app.adjust(), false},
        // A path outside the app's folders shows only when the app may read it.
        {R"({"image": ")" + plain + R"("})", app.adjust(), false},
        {R"({"image": "file://)" + plain + R"("})", app.adjust(), false},
        {R"({"image": ")" + plain + R"("})", readsAll, true},
        {R"({"image": "file://)" + plain + R"("})", readsAll, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part.toStdString());
        Drawn drawn(c.part.toUtf8().constData(), drawImage, {}, c.adjust);
        EXPECT_EQ(pictures(drawn.inspector.root()).size(), c.picture ? 1u : 0u);
        EXPECT_EQ(drawn.inspector.symbols(), c.picture ? QStringList() : QStringList{"photo"});
    }
}

TEST(ImagePartTest, AClickRunsTheActionOrOpensThePreview)
{
    AppWithPhoto app;
    {
        Drawn drawn(R"({"image": "assets/photo.png", "on_select": "open", "preview": true, "alt": "Photo"})", drawImage,
                    {}, app.adjust());
        ASSERT_TRUE(drawn.inspector.press("Photo"));
        ASSERT_EQ(drawn.calls->actions.size(), 1u);
        EXPECT_EQ(drawn.calls->actions[0].first, "open");
        EXPECT_EQ(drawn.calls->actions[0].second, (JSONObject{{"image", "assets/photo.png"}}));
    }
    {
        Drawn drawn(R"({"image": "assets/photo.png", "preview": true})", drawImage, {}, app.adjust());
        const std::optional<view::ButtonInfo> button = drawn.inspector.button("Image");
        ASSERT_TRUE(button);
        EXPECT_EQ(pictures(drawn.inspector.root()).size(), 1u);
        ASSERT_TRUE(drawn.inspector.press("Image"));
        // The preview: the same picture again, decoded for 640 points.
        const std::vector<const Element*> shown = pictures(drawn.inspector.root());
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_TRUE(drawn.calls->actions.empty());
    }
    for (const char* part : {R"({"image": "assets/photo.png", "preview": "true"})", R"({"image": "", "preview": true})",
                             R"({"image": "assets/photo.png"})"}) {
        SCOPED_TRACE(part);
        Drawn drawn(part, drawImage, {}, app.adjust());
        EXPECT_TRUE(drawn.inspector.buttons().empty());
    }
}

TEST(ImagePartTest, TheLoadKeyFollowsTheSizeAndTheFilesTime)
{
    AppWithPhoto app;
    const std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    CardContext context = CardTesting::context(calls);
    context.appFolder = app.folder;
    const QString before = PictureView::loadKey("assets/photo.png", 320, context);
    EXPECT_TRUE(before.startsWith("640 assets/photo.png|"));
    EXPECT_NE(PictureView::loadKey("assets/photo.png", 100, context), before);
    QFile file(app.folder + "/assets/photo.png");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    EXPECT_NE(PictureView::loadKey("assets/photo.png", 320, context), before);
    EXPECT_EQ(PictureView::loadKey("HTTPS://example.com/a.png", 10, context), "20 HTTPS://example.com/a.png");
    EXPECT_TRUE(PictureView::isRemote("HTTPS://example.com/a.png"));
    EXPECT_FALSE(PictureView::isRemote("http://example.com/a.png"));
}

} // namespace
} // namespace merrowby
