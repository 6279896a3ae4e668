#include "core/cards/PlayerPart_p.h"
#include "tests/core/cards/PartDrawing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;
using namespace view;

View makePlayer(const JSONObject& part, const CardContext& context)
{
    return PlayerPart{part, context}.body();
}

// The clip the player plays, or none.
std::optional<QString> playedFile(const Element& root)
{
    const auto found = findAll(root, [](const Element& e) { return e.as<Player>() != nullptr; });
    if (found.empty())
        return std::nullopt;
    return found.front()->as<Player>()->file;
}

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("clip");
}

TEST(PlayerPart, CameraValuesAskTheHostForTheNamedCamera)
{
    const struct {
        const char* part;
        std::optional<QString> asked; // none: not a camera
    } cases[] = {
        {R"({"player": "camera"})", ""},           {R"({"player": "camera: Desk \t"})", "Desk"},
        {R"({"player": "camera:"})", ""},          {R"({"player": "$cam"})", "back"},
        {R"({"player": "Camera"})", std::nullopt}, {R"({"player": " camera"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        QStringList asked;
        Drawn drawn(c.part, makePlayer, {{QStringLiteral("cam"), "camera:back"}}, [&](CardContext& context) {
            context.cameraPreview = [&asked](const QString& name) {
                asked.push_back(name);
                return text("live " + name);
            };
        });
        EXPECT_EQ(asked, c.asked ? QStringList{*c.asked} : QStringList());
        EXPECT_EQ(drawn.texts(), c.asked ? QStringList{"live " + *c.asked} : QStringList{"This clip is gone"});
    }
    // Without a host's camera a stand-in shows, never an error.
    Drawn alone(R"({"player": "camera"})", makePlayer);
    EXPECT_EQ(alone.inspector.symbols(), QStringList{"video.fill"});
    EXPECT_TRUE(alone.texts().isEmpty());
}

// The renderer clips other views to rectangles: a host's live camera is told the outline.
TEST(PlayerPart, AHostsCameraIsCutToThePartsOutline)
{
    const struct {
        const char* part;
        ShapeGeometry outline;
    } cases[] = {
        {R"({"player": "camera"})", ShapeGeometry::rounded(PlayerPart::radius)},
        {R"({"player": "camera:Desk", "shape": "circle"})", ShapeGeometry::circle()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makePlayer, {}, [](CardContext& context) {
            context.cameraPreview = [](const QString& name) { return camera({name}); };
        });
        const auto found = findAll(drawn.inspector.root(), [](const Element& e) { return e.as<Camera>() != nullptr; });
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found.front()->as<Camera>()->clip, c.outline);
    }
}

TEST(PlayerPart, CameraCirclesTakeTheHeightWordAsWritten)
{
    const struct {
        const char* part;
        double side;
    } cases[] = {
        {R"({"player": "camera", "shape": "circle"})", 160},
        {R"({"player": "camera", "shape": "circle", "height": "s"})", 60},
        {R"({"player": "camera", "shape": "circle", "height": "xl"})", 240},
        {R"({"player": "camera", "shape": "circle", "height": 200})", 160},
        {R"({"player": "camera", "shape": "circle", "height": "$h"})", 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        Drawn drawn(c.part, makePlayer, {{QStringLiteral("h"), "s"}});
        bool found = false;
        for (const Frame* f : PartDrawing::modifiers<Frame>(drawn.inspector.root()))
            found = found || (f->width == c.side && f->height == c.side);
        EXPECT_TRUE(found);
    }
}

TEST(PlayerPart, ClipReferencesPlayOnlyFilesTheAppMayRead)
{
    QTemporaryDir root;
    const QString app = root.filePath("app"), kept = root.filePath("kept"), received = root.filePath("received");
    const QString outside = root.filePath("elsewhere/clip.webm");
    touch(app + "/assets/clip.mp4");
    touch(app + "/assets/still.png");
    touch(kept + "/f_abcdefghijklmnopqrst.webm");
    touch(received + "/voice.ogg");
    touch(outside);
    const JSONObject roots{
        {QStringLiteral("clip"),
         JSONObject{{QStringLiteral("path"), "files/f_abcdefghijklmnopqrst.webm"}, {QStringLiteral("name"), "a"}}},
        {QStringLiteral("gone"), JSONValue()}};
    const struct {
        QString player;
        bool mayRead;
        std::optional<QString> plays; // none: "This clip is gone", or nothing for an empty reference
        bool gone;
    } cases[] = {
        {"\"$clip\"", false, kept + "/f_abcdefghijklmnopqrst.webm", false},
        {"\"files/f_abcdefghijklmnopqrst.webm\"", false, kept + "/f_abcdefghijklmnopqrst.webm", false},
        {"\"received/voice.ogg\"", false, received + "/voice.ogg", false},
        {"\"received/../kept/f_abcdefghijklmnopqrst.webm\"", false, std::nullopt, true},
        {"\"files/missing\"", false, std::nullopt, true},
        // Only picture types pass for what an app carries.
        {"\"assets/clip.mp4\"", false, std::nullopt, true},
        {"\"" + outside + "\"", true, outside, false},
        {"\"FILE://" + outside + "\"", true, outside, false},
        // A file the app may not read is refused like one that is gone.
        {"\"" + outside + "\"", false, std::nullopt, true},
        {"\"https://example.org/clip.webm\"", true, std::nullopt, true},
        {"\"$gone\"", false, std::nullopt, false},
        {"\"$nobody\"", false, std::nullopt, false},
        {"\"{$x\"", false, std::nullopt, false},
        {"\"\"", false, std::nullopt, false},
        {"{\"path\": \"files/f_abcdefghijklmnopqrst.webm\"}", false, kept + "/f_abcdefghijklmnopqrst.webm", false},
    };
    for (const auto& c : cases) {
        const QByteArray part = ("{\"player\": " + c.player + "}").toUtf8();
        SCOPED_TRACE(part.constData());
        Drawn drawn(part.constData(), makePlayer, roots, [&](CardContext& context) {
            context.appFolder = app;
            context.keptFolder = kept;
            context.receivedFolder = received;
            if (c.mayRead)
                context.canRead = [](const QString&) { return true; };
        });
        EXPECT_EQ(playedFile(drawn.inspector.root()), c.plays);
        // A clip plays inside a rounded rectangle of radius 10.
        for (const Element* e : findAll(drawn.inspector.root(), [](const Element& e) { return e.as<Player>(); }))
            EXPECT_EQ(e->as<Player>()->clip, ShapeGeometry::rounded(10));
        EXPECT_EQ(drawn.texts(), c.gone ? QStringList{"This clip is gone"} : QStringList());
        if (c.gone) {
            EXPECT_EQ(drawn.inspector.symbols(), QStringList{"film"});
        }
    }
}

} // namespace
} // namespace merrowby
