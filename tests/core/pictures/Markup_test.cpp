/*
 * Checks how Markup handles names, files and JSON, using literal JSON and a temporary folder. JSON
 * text goes through TestJson's json into a JSONValue, and Markup::drawing turns that into a
 * Drawing that Markup::json can write out again. Unusable input is expected to give an empty
 * optional, or to be left out of the result when it is only one item or point among others. Each
 * test builds its own input, so they share no state and can run in any order.
 */
#include "core/pictures/Markup.h"
#include "tests/core/TestJson.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(MarkupTest, IDsAndBoundKeys)
{
    // A digit or hyphen may follow the first letter, and a hyphen may even come last, but "2d"
    // shows that a digit can't lead.
    for (const char* id : {"markup", "sketch-2", "a", "a-"})
        EXPECT_TRUE(Markup::isID(id)) << id;
    for (const char* id : {"Markup", "2d", "", "my_sketch", "é"})
        EXPECT_FALSE(Markup::isID(id)) << id;
    // Forty characters is the longest ID accepted.
    EXPECT_TRUE(Markup::isID(QString(40, u'a')));
    EXPECT_FALSE(Markup::isID(QString(41, u'a')));

    struct Case {
        const char* part;
        std::optional<QString> key;
    };
    // A key comes only from text that begins with the $ reference to a plain name; a dotted path
    // or words before it give none.
    const Case cases[] = {
        {R"({"bind": "$sketch"})", "sketch"},
        {R"({"bind": "$sketch | upper"})", "sketch"}, // pipes don't change the key
        {R"({"bind": "$sketch.path"})", std::nullopt},
        {R"({"bind": "Drawn: $sketch"})", std::nullopt},
        {R"({"bind": "sketch"})", std::nullopt},
        {R"({"bind": 3})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Markup::bindKey(*json(c.part).objectValue()), c.key) << c.part;
}

TEST(MarkupTest, ResolvesDrawingsDirectlyInTheFolder)
{
    QTemporaryDir dir;
    // The folder is made canonical first, so a symlink on the way to the temporary directory can't
    // make the expected path differ from a resolved one.
    const QString folder = QDir(dir.path()).canonicalPath() + "/drawings";
    QDir().mkpath(folder + "/.originals");
    QDir().mkpath(folder + "/sub");
    // Opening for writing creates each file, so the refusals below come from where a file lies,
    // not from its absence.
    for (const QString& name : {QString("sketch.png"), QString(".originals/sketch.png"), QString("sub/x.png")}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile outside(dir.path() + "/outside.png");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    // The link itself lies directly in the folder; only its target is outside.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.fileName()).constData(),
                        QFile::encodeName(folder + "/link.png").constData()),
              0);
    EXPECT_EQ(Markup::resolve("drawings/sketch.png", folder), folder + "/sketch.png");
    for (const char* reference : {"drawings/../outside.png", "drawings/.originals/sketch.png", "drawings/sub/x.png",
                                  "drawings/link.png", "drawings/missing.png", "received/sketch.png"}) {
        SCOPED_TRACE(reference);
        EXPECT_FALSE(Markup::resolve(reference, folder));
    }
    EXPECT_FALSE(Markup::resolve("drawings/sketch.png", std::nullopt));
    EXPECT_FALSE(Markup::resolve("Drawings/sketch.png", folder)); // the prefix is matched exactly
}

TEST(MarkupTest, ReadsTheJSONFormKeepingOnlyItemsThatMakeSense)
{
    // Of the pen's six points three survive: [3, 4, 5] loses its third number, while [6], ["7", 8]
    // and 9 are dropped. Of the eight items only the pen and the redact box remain, in their
    // order. The "v" of 7 doesn't stop the reading.
    const std::optional<Markup::Drawing> read = Markup::drawing(json(R"({
        "v": 7, "width": 400, "height": 300, "source": "assets/map.png",
        "items": [
            {"kind": "pen", "tone": "red", "size": 3, "points": [[1, 2], [3, 4, 5], [6], ["7", 8], 9, [10, 11]]},
            {"kind": "eraser", "tone": "red", "size": 3, "points": [[1, 2]]},
            {"kind": "arrow", "tone": "teal", "size": 3, "points": [[1, 2]]},
            {"kind": "rect", "tone": "blue", "size": 0, "points": [[1, 2]]},
            {"kind": "line", "tone": "blue", "size": 1, "points": [[1]]},
            {"kind": "line", "tone": "blue", "size": 1, "points": "no"},
            "not an item",
            {"kind": "redact", "tone": "black", "size": 12, "points": [[0, 0], [50, 20]]}
        ]})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSizeF(400, 300));
    EXPECT_EQ(read->source, "assets/map.png");
    EXPECT_FALSE(read->picture);
    ASSERT_EQ(read->items.size(), 2u);
    EXPECT_EQ(read->items[0], (Markup::Item{"pen", "red", 3, {{1, 2}, {3, 4}, {10, 11}}}));
    EXPECT_EQ(read->items[1].kind, "redact");

    // Without a positive number for both width and height the whole drawing is refused, whereas a
    // bad item costs only itself.
    for (const char* bad : {R"({"width": 0, "height": 3})", R"({"width": 3})", R"({"width": "3", "height": 3})",
                            R"([1, 2])", R"("drawing")"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Markup::drawing(json(bad)));
    }
    // Anything but an array of items is no items; a source that isn't text is empty.
    const std::optional<Markup::Drawing> bare =
        Markup::drawing(json(R"({"width": 1, "height": 2, "items": {}, "source": 4, "picture": 5})"));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->items.empty());
    EXPECT_EQ(bare->source, "");
    EXPECT_FALSE(bare->picture);
}

TEST(MarkupTest, WritesTheJSONFormToOneDecimalAndReadsItBack)
{
    // Halves round away from zero: 2.25 becomes 2.3 and -0.05 becomes -0.1, while 100.04 drops to
    // 100.
    Markup::Drawing drawing{
        640, 480, {{"arrow", "yellow", 2.25, {{-0.05, 1.25}, {100.04, 3}}}}, "files/a.png", std::nullopt};
    const JSONValue written = Markup::json(drawing);
    EXPECT_EQ(written, json(R"({"v": 2, "width": 640, "height": 480, "source": "files/a.png",
        "items": [{"kind": "arrow", "tone": "yellow", "size": 2.3, "points": [[-0.1, 1.3], [100, 3]]}]})"));
    EXPECT_FALSE(written.objectValue()->contains("picture"));

    // These values have at most one decimal, so writing loses nothing and the drawings compare
    // equal; the earlier size of 2.25 would come back as 2.3.
    drawing.items[0] = {"ellipse", "pink", 4, {{1.5, 2.5}, {30, 40}}};
    drawing.picture = ".originals/sketch.png";
    EXPECT_EQ(Markup::drawing(Markup::json(drawing)), drawing);
}

TEST(MarkupTest, FindsCanvasesNestedAnywhereInTheCards)
{
    // Canvas "c" lies inside canvas "b", so the search must go on below a canvas it has found. A
    // canvas whose value is a number doesn't count, nor does the word as a value.
    const JSONValue document = json(R"({
        "canvas": "top-level-is-not-a-card",
        "cards": [
            {"title": "One", "body": [{"canvas": "a", "bind": "$a"},
                                      {"row": [{"tabs": [{"body": [{"canvas": "b", "bind": "$b",
                                                                     "extra": {"canvas": "c"}}]}]}]}]},
            {"title": "Two", "body": [{"canvas": 3}, {"text": "canvas"}]}
        ]})");
    QStringList ids;
    for (const JSONObject& canvas : Markup::canvases(*document.objectValue()))
        ids.append(*canvas.value("canvas").stringValue());
    // Sorting keeps the test independent of the order in which canvases are found.
    ids.sort();
    EXPECT_EQ(ids, QStringList({"a", "b", "c"}));
    EXPECT_TRUE(Markup::canvases(JSONObject{}).empty());
}

} // namespace
} // namespace merrowby
