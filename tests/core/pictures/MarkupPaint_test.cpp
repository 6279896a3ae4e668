#include "core/pictures/HueColours.h"
#include "core/pictures/MarkupPaint.h"
#include "tests/core/pictures/PictureTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace merrowby {

namespace {

using Markup::Item;

Item item(const char* kind, std::initializer_list<QPointF> points, double size = 3, const char* tone = "black")
{
    return Item{kind, tone, size, QList<QPointF>(points)};
}

// The distances from the tip of an arrow to the ends of its two head strokes.
std::vector<double> headLengths(const QPainterPath& arrow)
{
    std::vector<double> lengths;
    for (int i = 2; i + 1 < arrow.elementCount(); i += 2) {
        const QPointF from = arrow.elementAt(i);
        const QPointF to = arrow.elementAt(i + 1);
        lengths.push_back(std::hypot(to.x() - from.x(), to.y() - from.y()));
    }
    return lengths;
}

int moves(const QPainterPath& path)
{
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        count += path.elementAt(i).isMoveTo();
    return count;
}

bool close(QRgb pixel, const QColor& expected, int slack = 2)
{
    const QColor got = QColor::fromRgba(pixel);
    return std::abs(got.red() - expected.red()) <= slack && std::abs(got.green() - expected.green()) <= slack
           && std::abs(got.blue() - expected.blue()) <= slack;
}

TEST(MarkupPaintTest, OutlinesOfEachKind)
{
    // A box from its last corner to its first still spans from the smaller corner.
    EXPECT_EQ(Markup::path(item("rect", {{50, 40}, {20, 20}, {10, 10}})).boundingRect(), QRectF(10, 10, 40, 30));
    EXPECT_EQ(Markup::path(item("redact", {{50, 40}, {10, 10}})).boundingRect(), QRectF(10, 10, 40, 30));
    EXPECT_EQ(Markup::path(item("ellipse", {{0, 0}, {40, 20}})).boundingRect(), QRectF(0, 0, 40, 20));
    EXPECT_TRUE(Markup::path(item("pen", {})).isEmpty());

    const QPainterPath line = Markup::path(item("line", {{0, 0}, {5, 9}, {30, 40}}));
    ASSERT_EQ(line.elementCount(), 2);
    EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(30, 40));

    // Head length: 0.6 of a short shaft, 4.5 times the size, at least 8.
    const struct {
        double length;
        double size;
        double head;
    } arrows[] = {{10, 3, 6}, {100, 3, 13.5}, {100, 1, 8}};
    for (const auto& a : arrows) {
        SCOPED_TRACE(a.length);
        const QPainterPath arrow = Markup::path(item("arrow", {{0, 0}, {a.length, 0}}, a.size));
        const std::vector<double> heads = headLengths(arrow);
        ASSERT_EQ(heads.size(), 2u);
        for (double head : heads)
            EXPECT_NEAR(head, a.head, 1e-9);
        // Both strokes point back along the shaft, 151.2 degrees either side.
        const QPointF end = arrow.elementAt(3);
        EXPECT_NEAR(end.x(), a.length + a.head * std::cos(0.84 * M_PI), 1e-9);
        EXPECT_NEAR(std::abs(end.y()), a.head * std::sin(0.84 * M_PI), 1e-9);
    }

    // A free line of one point is a tiny segment; of two, a curve to their midpoint and a segment.
    const QPainterPath dot = Markup::path(item("pen", {{5, 5}}));
    ASSERT_EQ(dot.elementCount(), 2);
    EXPECT_EQ(QPointF(dot.elementAt(1)), QPointF(5.01, 5));
    const QPainterPath two = Markup::path(item("marker", {{0, 0}, {10, 0}}));
    EXPECT_EQ(QPointF(two.elementAt(two.elementCount() - 2)), QPointF(5, 0));
    EXPECT_EQ(QPointF(two.elementAt(two.elementCount() - 1)), QPointF(10, 0));
    // Points 0, 1, 2 of a bent line: the curves pass through the midpoints, with each point as
    // the control of the curve that leaves it.
    const QPainterPath bent = Markup::path(item("pen", {{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_TRUE(bent.pointAtPercent(0.5).x() < 10);
    EXPECT_EQ(bent.currentPosition(), QPointF(10, 10));
    EXPECT_TRUE(bent.controlPointRect().contains(QPointF(10, 0)));
}

// A tap leaves a free line, a line or an arrow whose points all lie on one spot: it shows as a
// round dot of its size and the eraser finds it, as a free line of one point does.
TEST(MarkupPaintTest, ItemsOfNoLengthAreDots)
{
    const Item taps[] = {item("pen", {{50, 50}}, 6), item("pen", {{50, 50}, {50, 50}, {50, 50}}, 6),
                         item("marker", {{50, 50}, {50, 50}}, 6), item("line", {{50, 50}, {50, 50}}, 6),
                         item("arrow", {{50, 50}, {50, 50}}, 6)};
    for (const Item& tap : taps) {
        SCOPED_TRACE(tap.kind.toStdString() + " of " + std::to_string(tap.points.size()));
        Markup::Drawing drawing;
        drawing.width = 100;
        drawing.height = 100;
        drawing.items = {tap};
        const std::optional<QImage> shown = Markup::render(drawing, "blank", std::nullopt);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(close(shown->pixel(50, 50), Markup::paperColour(), 20));
        EXPECT_FALSE(close(shown->pixel(48, 50), Markup::paperColour(), 20));
        EXPECT_TRUE(close(shown->pixel(50, 56), Markup::paperColour()));
        // Within 10 + 3 of the spot, not beyond.
        EXPECT_TRUE(Markup::erase({tap}, {50, 62.5}, 10).empty());
        EXPECT_EQ(Markup::erase({tap}, {50, 63.5}, 10).size(), 1u);
    }
}

TEST(MarkupPaintTest, EraserHitsWhatItTouches)
{
    const Item pen = item("pen", {{0, 0}, {100, 0}});
    const Item redact = item("redact", {{200, 200}, {400, 400}});
    const Item box = item("rect", {{200, 200}, {400, 400}});
    // 2 x 10 + 3 wide: 11.5 either side of the line.
    EXPECT_TRUE(Markup::erase({pen}, {50, 11}, 10).empty());
    EXPECT_EQ(Markup::erase({pen}, {50, 12}, 10).size(), 1u);
    // Round ends reach past the last point.
    EXPECT_TRUE(Markup::erase({pen}, {108, 8}, 10).empty());
    // An arrow's head reaches past its points: a touch near the head's end, far from the shaft.
    const Item arrow = item("arrow", {{0, 0}, {100, 0}});
    const QPointF headEnd(100 + 13.5 * std::cos(0.84 * M_PI), 13.5 * std::sin(0.84 * M_PI));
    EXPECT_TRUE(Markup::erase({arrow}, headEnd + QPointF(0, 11), 10).empty());
    EXPECT_EQ(Markup::erase({arrow}, headEnd + QPointF(0, 12), 10).size(), 1u);
    // A redaction box goes at a touch anywhere inside; a stroked box only near its edge.
    EXPECT_TRUE(Markup::erase({redact}, {300, 300}, 10).empty());
    EXPECT_EQ(Markup::erase({box}, {300, 300}, 10), std::vector<Item>{box});
    EXPECT_TRUE(Markup::erase({box}, {205, 300}, 10).empty());
    // Only the touched item goes; the others keep their order.
    const Item far = item("line", {{0, 500}, {100, 500}}, 3, "red");
    EXPECT_EQ(Markup::erase({far, pen, redact, far}, {50, 0}, 10), (std::vector<Item>{far, redact, far}));
    EXPECT_TRUE(Markup::erase({}, {0, 0}, 10).empty());
}

TEST(MarkupPaintTest, PaperMarks)
{
    const QSizeF wide(480, 240); // a step of 20
    EXPECT_EQ(moves(Markup::paperPath("grid", wide)), 11 + 23);
    EXPECT_EQ(moves(Markup::paperPath("lines", wide)), 11);
    const QPainterPath lines = Markup::paperPath("lines", wide);
    EXPECT_EQ(lines.boundingRect(), QRectF(0, 20, 480, 200));
    const QPainterPath dots = Markup::paperPath("dots", wide);
    EXPECT_EQ(moves(dots), 11 * 23);
    // A step that isn't a whole number (1000 / 24) still gives 23 marks across: none lands on the
    // edge through sums of a rounded step drifting below it.
    const QSizeF uneven(1000, 750);
    EXPECT_EQ(moves(Markup::paperPath("grid", uneven)), 17 + 23);
    EXPECT_EQ(moves(Markup::paperPath("dots", uneven)), 17 * 23);
    EXPECT_LT(Markup::paperPath("lines", uneven).boundingRect().bottom(), 750 - 1);
    EXPECT_NEAR(dots.boundingRect().left(), 20 - 20.0 / 18, 1e-9);
    EXPECT_NEAR(Markup::paperPath("dots", QSizeF(240, 240)).boundingRect().left(), 10 - 1, 1e-9);
    for (const char* none : {"blank", "stripes", ""})
        EXPECT_TRUE(Markup::paperPath(none, wide).isEmpty()) << none;
    EXPECT_TRUE(Markup::paperPath("grid", QSizeF(0, 0)).isEmpty());
    EXPECT_EQ(Markup::paperLineWidth(QSizeF(480, 240)), 1);
    EXPECT_EQ(Markup::paperLineWidth(QSizeF(2400, 3600)), 3);
}

TEST(MarkupPaintTest, ToolsTonesAndSizes)
{
    const struct {
        const char* tool;
        double size;
        const char* symbol;
        const char* label;
    } tools[] = {
        {"pen", 3, "pencil.tip", "Pen"},
        {"marker", 16, "highlighter", "Marker"},
        {"eraser", 10, "eraser", "Eraser"},
        {"arrow", 4, "arrow.up.right", "Arrow"},
        {"line", 3, "line.diagonal", "Line"},
        {"rect", 3, "rectangle", "Box"},
        {"ellipse", 3, "circle", "Ellipse"},
        {"redact", 3, "rectangle.fill", "Hide"},
        {"highlight", 3, "questionmark", "Highlight"},
        {"", 3, "questionmark", ""},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.tool);
        EXPECT_EQ(Markup::points(t.tool), t.size);
        EXPECT_EQ(Markup::symbol(t.tool), t.symbol);
        EXPECT_EQ(Markup::label(t.tool), t.label);
        EXPECT_EQ(Markup::opacity(t.tool), QString(t.tool) == "marker" ? 0.4 : 1);
        EXPECT_EQ(Markup::isFilled(t.tool), QString(t.tool) == "redact");
    }
    EXPECT_EQ(Markup::label("mIXED"), "MIXED");

    EXPECT_EQ(HueColours::all().size(), 13);
    ASSERT_TRUE(HueColours::of("indigo"));
    EXPECT_EQ(*HueColours::of("indigo"), (HueColours::Components{0.345, 0.337, 0.839}));
    EXPECT_FALSE(HueColours::of("black"));
    EXPECT_EQ(Markup::colour("blue"), QColor::fromRgbF(0, 0.478f, 1));
    EXPECT_EQ(Markup::colour("black"), QColor::fromRgbF(0.11f, 0.11f, 0.12f));
    EXPECT_EQ(Markup::colour("white"), QColor(Qt::white));
    EXPECT_EQ(Markup::colour("nope"), Markup::colour("gray"));
    EXPECT_EQ(Markup::colour("nope").alphaF(), 1);

    EXPECT_EQ(Markup::capped(QSizeF(4000, 6000)), QSizeF(2731, 4096));
    EXPECT_EQ(Markup::capped(QSizeF(100.5, 0.2)), QSizeF(101, 1));
    EXPECT_EQ(Markup::capped(QSizeF(8192, 2)), QSizeF(4096, 1));
    EXPECT_EQ(Markup::fit(QSizeF(0, 10), QSizeF(300, 200)), QRectF(0, 0, 300, 200));
    EXPECT_EQ(Markup::fit(QSizeF(200, 100), QSizeF(300, 300)), QRectF(0, 75, 300, 150));
    EXPECT_EQ(Markup::fit(QSizeF(100, 200), QSizeF(300, 300)), QRectF(75, 0, 150, 300));
}

TEST(MarkupPaintTest, RendersAtItsSizeWithinTheLimit)
{
    Markup::Drawing drawing{0.4, 10, {}, {}, {}};
    EXPECT_FALSE(Markup::render(drawing, "blank", std::nullopt));
    drawing.width = 4096.4;
    std::optional<QImage> widest = Markup::render(drawing, "blank", std::nullopt);
    ASSERT_TRUE(widest);
    EXPECT_EQ(widest->size(), QSize(4096, 10));
    drawing.width = 4096.5;
    EXPECT_FALSE(Markup::render(drawing, "blank", std::nullopt));
    drawing.width = 100;
    drawing.height = 0;
    EXPECT_FALSE(Markup::render(drawing, "blank", std::nullopt));
}

TEST(MarkupPaintTest, RendersPaperThenItemsInOrder)
{
    const QColor red = Markup::colour("red");
    const QColor blue = Markup::colour("blue");
    Markup::Drawing drawing{480, 240, {}, {}, {}};
    drawing.items = {
        item("redact", {{100, 100}, {200, 200}}, 3, "red"),
        item("pen", {{150, 50}, {150, 230}}, 6, "blue"), // over the box
        item("marker", {{300, 60}, {400, 60}}, 16, "blue"),
        item("pen", {{420, 200}}, 8, "red"), // a dot
        item("ellipse", {{10, 150}, {90, 230}}, 3, "green"),
    };
    const std::optional<QImage> lined = Markup::render(drawing, "lines", std::nullopt);
    ASSERT_TRUE(lined);
    EXPECT_EQ(lined->size(), QSize(480, 240));
    EXPECT_TRUE(close(lined->pixel(120, 150), red));
    EXPECT_TRUE(close(lined->pixel(150, 150), blue));
    // The marker lets 60% of the paper through.
    const QColor marked(int(std::lround(255 * 0.6 + blue.red() * 0.4)),
                        int(std::lround(255 * 0.6 + blue.green() * 0.4)),
                        int(std::lround(255 * 0.6 + blue.blue() * 0.4)));
    EXPECT_TRUE(close(lined->pixel(350, 62), marked, 3)) << QColor(lined->pixel(350, 62)).name().toStdString();
    EXPECT_TRUE(close(lined->pixel(420, 200), red));
    // The ellipse is stroked, not filled; the paper's ruled line (y = 20) shows, and blank paper
    // has none.
    EXPECT_TRUE(close(lined->pixel(50, 190), Markup::paperColour()));
    EXPECT_TRUE(close(lined->pixel(10, 190), Markup::colour("green"), 40));
    EXPECT_FALSE(close(lined->pixel(240, 20), Markup::paperColour(), 8));
    EXPECT_TRUE(close(lined->pixel(240, 30), Markup::paperColour()));
    const std::optional<QImage> blank = Markup::render(drawing, "blank", std::nullopt);
    ASSERT_TRUE(blank);
    EXPECT_TRUE(close(blank->pixel(240, 20), Markup::paperColour()));
    const std::optional<QImage> dotted = Markup::render(drawing, "dots", std::nullopt);
    ASSERT_TRUE(dotted);
    EXPECT_TRUE(close(dotted->pixel(20, 20), Markup::paperMarkColour(), 40));
    EXPECT_TRUE(close(dotted->pixel(30, 20), Markup::paperColour()));

    // A picture lies under the items, stretched over the drawing, and no paper marks show.
    QImage picture(48, 24, QImage::Format_RGB32);
    picture.fill(QColor(Qt::darkGreen));
    const std::optional<QImage> onPicture = Markup::render(drawing, "grid", picture);
    ASSERT_TRUE(onPicture);
    EXPECT_TRUE(close(onPicture->pixel(240, 20), QColor(Qt::darkGreen)));
    EXPECT_TRUE(close(onPicture->pixel(470, 230), QColor(Qt::darkGreen)));
    EXPECT_TRUE(close(onPicture->pixel(120, 150), red));
}

bool run(const QString& program, const QStringList& arguments)
{
    return PictureTools::run(program, arguments).has_value();
}

TEST(MarkupPaintTest, PictureSizeTurnsWithTheOrientationAndIsCapped)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.jpg");
    ASSERT_TRUE(run("convert", {"-size", "60x40", "xc:red", plain}));
    EXPECT_EQ(Markup::pictureSize(plain), QSizeF(60, 40));
    for (int orientation : {1, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(orientation);
        const QString turned = dir.filePath(QString("turned-%1.jpg").arg(orientation));
        ASSERT_TRUE(QFile::copy(plain, turned));
        ASSERT_TRUE(
            run("exiftool", {"-q", "-overwrite_original", "-n", QString("-Orientation=%1").arg(orientation), turned}));
        EXPECT_EQ(Markup::pictureSize(turned), orientation >= 5 ? QSizeF(40, 60) : QSizeF(60, 40));
    }
    // A picture larger than a drawing may be is capped.
    const QString wide = dir.filePath("wide.png");
    ASSERT_TRUE(run("convert", {"-size", "8200x10", "xc:white", wide}));
    EXPECT_EQ(Markup::pictureSize(wide), QSizeF(4096, 5));

    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    EXPECT_FALSE(Markup::pictureSize(text.fileName()));
    EXPECT_FALSE(Markup::pictureSize(dir.filePath("missing.png")));
    EXPECT_FALSE(Markup::pictureSize(dir.path()));
}

} // namespace
} // namespace merrowby
