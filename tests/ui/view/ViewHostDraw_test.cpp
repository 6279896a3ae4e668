// The view host draws what the tree says: pixels where texts, shapes, symbols and images are,
// app text never read as markup, texts cut to fit, and laid-out texts shared only where they
// draw alike.

#include "tests/ui/view/TestHost.h"
#include "ui/view/Offscreen.h"
#include "ui/view/TextItem_p.h"
#include "ui/view/ViewHost.h"

#include <QBuffer>
#include <QQuickItem>
#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

using namespace view;
using TestHost::pixelsNot;
using TestHost::under;

TEST(ViewHostDraw, PixelsWhereTextAndShapesAre)
{
    ui::OffscreenView v({.width = 200, .background = QColor(Qt::white)});
    v.setView(vstack(HAlign::Leading, 10,
                     {
                         text("Hello").font(Font::system(20, Weight::bold)).id("text"),
                         rectangle().fill(Color::rgba(1, 0, 0)).frame(Frame{.width = 40, .height = 20}).id("box"),
                         circle().fill(Color::rgba(0, 0, 1)).frame(Frame{.width = 20, .height = 20}).id("dot"),
                         symbol("star.fill").id("star"),
                         symbol("no.such.symbol").id("missing"),
                     })
                  .padding(10));
    const QImage image = v.grab();
    ASSERT_FALSE(image.isNull());

    QQuickItem* text = v.host().itemFor("text");
    ASSERT_TRUE(text);
    EXPECT_GT(pixelsNot(under(image, text), qRgb(255, 255, 255)), 20);

    const QImage box = under(image, v.host().itemFor("box"));
    EXPECT_EQ(box.size(), QSize(40, 20));
    EXPECT_EQ(box.pixel(20, 10) & 0xFFFFFF, 0xFF0000u);

    const QImage dot = under(image, v.host().itemFor("dot"));
    EXPECT_EQ(dot.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(dot.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "a circle leaves its corners empty";

    EXPECT_GT(pixelsNot(under(image, v.host().itemFor("star")), qRgb(255, 255, 255)), 10);
    EXPECT_EQ(v.host().itemFor("missing")->width(), 0) << "an unknown symbol takes no room";

    // Nothing is drawn right of the content.
    EXPECT_EQ(pixelsNot(image.copy(150, 0, 50, image.height()), qRgb(255, 255, 255)), 0);
}

TEST(ViewHostDraw, AppTextIsNeverMarkup)
{
    ui::OffscreenView v({.width = 300});
    const QString markup = QStringLiteral("<img src=x> <b>bold</b>");
    v.setView(vstack({
        text(markup).id("plain"),
        richText({run(markup), symbolRun("star"), run(QStringLiteral("&amp;"))}).id("rich"),
    }));
    QQuickItem* plain = v.host().itemFor("plain");
    EXPECT_EQ(plain->property("text").toString(), markup);
    // The whole string is laid out as characters: wider than the word "bold" alone would be.
    EXPECT_GT(plain->width(), 120);

    // Attributed runs are laid out from the runs themselves: no markup is read at all.
    QQuickItem* rich = v.host().itemFor("rich");
    EXPECT_EQ(rich->property("text").toString(), markup + QStringLiteral("&amp;"));
    EXPECT_GT(rich->width(), plain->width());
}

TEST(ViewHostDraw, ImagesScrollIndicatorsAndLinks)
{
    QImage source(8, 4, QImage::Format_RGB32);
    source.fill(QColor(0, 200, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");

    QStringList links;
    Text linked;
    linked.runs = {run("see "), TextRun{.text = "this", .link = "https://example.org/"}};
    linked.onLink = [&](const QString& l) { links << l; };
    std::vector<View> lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back(text("line"));

    ui::OffscreenView v({.width = 200, .background = QColor(Qt::white)});
    v.setView(
        vstack(HAlign::Leading, 4,
               {
                   image(Image{.data = png}).id("natural"),
                   image(Image{.data = png, .resizable = true}).frame(Frame{.width = 40, .height = 40}).id("fitted"),
                   text(linked).id("link"),
                   scroll(vstack(std::move(lines))).frame(Frame{.height = 60}),
               }));
    const QImage frame = v.grab();
    QQuickItem* natural = v.host().itemFor("natural");
    EXPECT_EQ(natural->size(), QSizeF(8, 4));
    EXPECT_EQ(under(frame, natural).pixel(4, 2) & 0xFFFFFF, 0x00C800u);
    QQuickItem* fitted = v.host().itemFor("fitted");
    EXPECT_EQ(fitted->size(), QSizeF(40, 20)) << "a resizable image fits its frame keeping its shape";
    EXPECT_EQ(under(frame, fitted).pixel(20, 10) & 0xFFFFFF, 0x00C800u);

    QMetaObject::invokeMethod(v.host().itemFor("link"), "linkActivated", Q_ARG(QString, "https://example.org/"));
    EXPECT_EQ(links, QStringList({"https://example.org/"}));

    // The scrolled content is taller than its frame: an indicator shows at the trailing edge.
    int grey = 0;
    for (int y = 0; y < frame.height(); ++y)
        if (QColor(frame.pixel(frame.width() - 4, y)).red() < 240)
            ++grey;
    EXPECT_GT(grey, 5);
}

// A one-line text too long for its frame is cut at its end, or, in the middle mode, keeps its
// start and its end around the ellipsis (a path its last folder), with no space beside it.
TEST(ViewHostDraw, ATextCutInTheMiddleKeepsItsStartAndItsEnd)
{
    const QString path = "~/Pictures/Screenshots/A trip in June/Camera roll/Holidays in the hills";
    ui::OffscreenView v({.width = 240});
    const auto shown = [&](const QString& words, TruncationMode mode) {
        v.setView(text(words).lineLimit(1).truncationMode(mode).frame(Frame{.width = 200}).id("text"));
        return v.host().itemFor("text")->property("shownText").toString();
    };
    const QString tail = shown(path, TruncationMode::Tail);
    EXPECT_TRUE(tail.startsWith("~/Pictures/")) << tail.toStdString();
    EXPECT_TRUE(tail.endsWith(u'…')) << tail.toStdString();
    const QString middle = shown(path, TruncationMode::Middle);
    EXPECT_TRUE(v.host().itemFor("text")->property("truncated").toBool());
    EXPECT_TRUE(middle.startsWith("~/Pic")) << middle.toStdString();
    EXPECT_TRUE(middle.endsWith("hills")) << middle.toStdString();
    ASSERT_EQ(middle.count(u'…'), 1) << middle.toStdString();
    EXPECT_FALSE(middle.contains(QStringLiteral(" …")) || middle.contains(QStringLiteral("… ")));
    EXPECT_LT(middle.size(), path.size());
    // What fits is drawn whole.
    EXPECT_EQ(shown("~/Pictures", TruncationMode::Middle), "~/Pictures");
}

// Texts of a card drawn alike share one layout; a text that differs in any one input (a run's
// look, the font, spacing, line limit, width, alignment, colour scheme) draws as it does on its
// own beside one it would otherwise match, and the shared layouts stay few however many texts are
// drawn.
TEST(ViewHostDraw, TextsShareALayoutOnlyWhenTheyDrawAlike)
{
    struct Look {
        const char* what = "base";
        bool bold = false;
        std::optional<Color> runColor;
        double size = 13;
        double tracking = 0;
        std::optional<int> lines;
        double width = 70;
        TextAlignment alignment = TextAlignment::Leading;
        ColorScheme scheme = ColorScheme::Light;
    };
    auto look = [](auto change) {
        Look l;
        change(l);
        return l;
    };
    const Look base;
    const Look variants[] = {
        look([](Look& l) { l.what = "a run's weight", l.bold = true; }),
        look([](Look& l) { l.what = "a run's colour", l.runColor = Color::hue(Hue::Red); }),
        look([](Look& l) { l.what = "font size", l.size = 15; }),
        look([](Look& l) { l.what = "tracking", l.tracking = 1.5; }),
        look([](Look& l) { l.what = "line limit", l.lines = 1; }),
        look([](Look& l) { l.what = "width", l.width = 64; }),
        look([](Look& l) { l.what = "alignment", l.alignment = TextAlignment::Trailing; }),
        look([](Look& l) { l.what = "colour scheme", l.scheme = ColorScheme::Dark; }),
    };
    auto textOf = [](const Look& l) {
        TextRun strong = run("items ");
        if (l.bold)
            strong.weight = Weight::bold;
        strong.color = l.runColor;
        return richText({run("Seven "), strong, run("in all")})
            .font(Font::system(l.size))
            .tracking(l.tracking)
            .lineLimit(l.lines)
            .multilineTextAlignment(l.alignment)
            .frame(Frame{.width = l.width})
            .colorScheme(l.scheme);
    };
    const ui::RenderOptions options{.width = 120, .background = QColor(Qt::white)};
    // Each drawn on its own, before any text it nearly matches is.
    auto alone = [&](const Look& l) {
        ui::OffscreenView v(options);
        v.setView(vstack({textOf(l).id("text")}).padding(10));
        return under(v.grab(), v.host().itemFor("text"));
    };
    std::vector<QImage> expected;
    for (const Look& l : variants)
        expected.push_back(alone(l));
    const QImage expectedBase = alone(base);
    for (std::size_t i = 0; i < std::size(variants); ++i) {
        SCOPED_TRACE(variants[i].what);
        ui::OffscreenView v(options);
        v.setView(vstack(HAlign::Leading, 8, {textOf(base).id("base"), textOf(variants[i]).id("variant")}).padding(10));
        const QImage image = v.grab();
        EXPECT_TRUE(under(image, v.host().itemFor("variant")) == expected[i]);
        EXPECT_TRUE(under(image, v.host().itemFor("base")) == expectedBase);
        EXPECT_TRUE(expected[i] != expectedBase) << "the input shows";
    }

    ui::OffscreenView v(options);
    auto many = [&](int from) {
        for (int n = from; n < from + 100; ++n) {
            v.setView(text(QStringLiteral("Total %1").arg(n)).id("total"));
            v.grab();
        }
        return static_cast<ui::TextItem*>(v.host().itemFor("total"))->layouts().size();
    };
    const std::size_t kept = many(0);
    EXPECT_EQ(many(100), kept) << "nothing grows with redraws";
    EXPECT_LE(kept, 2u) << "only the layouts of the text shown now are kept";
}

} // namespace merrowby
