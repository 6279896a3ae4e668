// Rows narrower than their children, drawn offscreen in whole cards: texts are cut short, tiles
// narrow, and avatars and QR codes shrink, so nothing runs past the card's edge. Pictures are kept
// under $MERROWBY_PNG_DIR, else /tmp/merrowby-qr.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "tests/core/pictures/ZbarRead.h"
#include "ui/view/Offscreen.h"
#include "ui/view/PictureItem_p.h"
#include "ui/view/ViewHost.h"

#include <QQuickItem>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using ZbarRead::decoded;
using ZbarRead::pngDir;

// Draws one card layout offscreen while it is constructed, then lets a test look up the drawn
// items and check where they ended up. Item positions and width are in points, while image holds
// two pixels to a point, so a test that cuts into image has to double its coordinates.
struct DrawnCard {
    ui::OffscreenView view;
    QImage image;
    double width;

    DrawnCard(const char* layout, CardWidth cardWidth, view::ColorScheme scheme)
        : view({.width = cardWidth.points(), .environment = schemed(scheme), .scale = 2}),
          width(cardWidth.points())
    {
        // The scope has no values, and its locale and time zone are fixed, so neither follows the
        // machine's settings.
        const Scope scope(JSONObject{}, QLocale(QStringLiteral("en_US")), QTimeZone::utc(),
                          QDateTime::currentDateTimeUtc());
        const CardContext context = CardContext::inert(scope, cardWidth, {});
        // The view has to be set before the grab, which fills image; the tests then read the items
        // as that drawing left them.
        view.setView(CardView(*JSONValue::parse(QByteArray(layout)), std::nullopt, std::nullopt, context, {}).body());
        image = view.grab();
    }
    // Static because the constructor calls it in the initializer list, while view is still being
    // built.
    static view::Environment schemed(view::ColorScheme scheme)
    {
        view::Environment environment;
        environment.colorScheme = scheme;
        return environment;
    }
    QList<QQuickItem*> items() { return view.host().rootItem()->findChildren<QQuickItem*>(); }
    // The mapping applies the scales of the item and its parents, so an item 44 wide drawn at
    // scale 0.5 gives 22 here, though its own width() still says 44.
    static QRectF inScene(const QQuickItem* item) { return item->mapRectToScene(QRectF(QPointF(), item->size())); }
    // Finds the first visible item whose whole text equals the one asked for, or null. Items with
    // no text property read as an empty string, so shown should not be empty.
    QQuickItem* text(const QString& shown)
    {
        for (QQuickItem* item : items())
            if (item->isVisible() && item->property("text").toString() == shown)
                return item;
        return nullptr;
    }
    // Whether every drawn item lies inside the card, and no row had to cut anything off.
    void expectInside()
    {
        for (const QQuickItem* item : items()) {
            // Only visible leaves with a size are measured; a container may be larger than what it
            // draws.
            if (!item->isVisible() || item->width() <= 0 || item->height() <= 0 || !item->childItems().isEmpty())
                continue;
            const QRectF at = inScene(item);
            // Half a point is allowed on either side for rounding: on a card 300 wide, an item may
            // reach from -0.5 to 300.5. Top and bottom are not checked.
            EXPECT_GE(at.left(), -0.5) << item->metaObject()->className();
            EXPECT_LE(at.right(), width + 0.5) << item->metaObject()->className() << " " << at.right();
        }
        // Clipping would hide an overflow in the picture, so a plain QQuickItem that clips and
        // spans over 80% of the card, 240 of 300 points, counts as a cut row. Narrower clips and
        // subclasses pass.
        for (const QQuickItem* item : items())
            EXPECT_FALSE(item->clip() && item->metaObject()->className() == QByteArray("QQuickItem")
                         && inScene(item).width() > width * 0.8)
                << "a row cut its children";
    }
    void save(const QString& name, view::ColorScheme scheme) const
    {
        image.save(
            pngDir()
            + QStringLiteral("/%1-%2.png")
                  .arg(name, scheme == view::ColorScheme::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
};

constexpr view::ColorScheme schemes[] = {view::ColorScheme::Light, view::ColorScheme::Dark};
const CardWidth widths[] = {CardWidth::Narrow, CardWidth::Default};

TEST(NarrowRows, EightAvatarsShrinkToShareTheRow)
{
    const char* layout = R"({"row": [
        {"avatar": "", "name": "Ada Lovelace", "size": "l"}, {"avatar": "", "name": "Bo Ek", "size": "l"},
        {"avatar": "", "name": "Cy Dee", "size": "l"}, {"avatar": "", "name": "Di Ma", "size": "l"},
        {"avatar": "", "name": "Ed Fu", "size": "l"}, {"avatar": "", "name": "Fa Go", "size": "l"},
        {"avatar": "", "name": "Gu Ha", "size": "l"}, {"avatar": "", "name": "Hy Io", "size": "l"}]})";
    for (const CardWidth width : widths) {
        for (const view::ColorScheme scheme : schemes) {
            SCOPED_TRACE(width.rawValue().toStdString());
            DrawnCard card(layout, width, scheme);
            // Saved ahead of the checks, so the picture is there to look at when one fails.
            card.save(QStringLiteral("row-avatars-") + width.rawValue(), scheme);
            card.expectInside();
            // Starts below zero so that the first item passes even at the card's very edge. Each
            // later one must start further right, which proves the order but not that there is no
            // overlap.
            double left = -1;
            for (const char* initials : {"AL", "BE", "CD", "DM", "EF", "FG", "GH", "HI"}) {
                QQuickItem* letters = card.text(QString::fromLatin1(initials));
                ASSERT_TRUE(letters) << initials;
                const QRectF at = DrawnCard::inScene(letters);
                EXPECT_GT(at.left(), left) << initials;
                left = at.left();
            }
        }
    }
    // On the narrow card each is drawn smaller than its 44 points, and no smaller than the least
    // avatar's 18.
    DrawnCard narrow(layout, CardWidth::Narrow, view::ColorScheme::Light);
    int shrunk = 0;
    for (QQuickItem* item : narrow.items()) {
        // A scale other than 1 is what marks an avatar as shrunk here.
        if (item->scale() == 1)
            continue;
        ++shrunk;
        EXPECT_LT(DrawnCard::inScene(item).width(), 44);
        EXPECT_GE(DrawnCard::inScene(item).width(), 18);
    }
    // Without this count the loop above would also pass if nothing had shrunk.
    EXPECT_EQ(shrunk, 8);
}

TEST(NarrowRows, ThreeQRCodesShrinkAndStillRead)
{
    const char* layout = R"({"row": [
        {"qr": "https://example.com/one", "label": "One"},
        {"qr": "https://example.com/two", "label": "Two"},
        {"qr": "https://example.com/three", "label": "Three"}]})";
    for (const CardWidth width : widths) {
        for (const view::ColorScheme scheme : schemes) {
            SCOPED_TRACE(width.rawValue().toStdString());
            DrawnCard card(layout, width, scheme);
            card.save(QStringLiteral("row-qr-") + width.rawValue(), scheme);
            card.expectInside();
            QStringList read;
            int index = 0;
            for (QQuickItem* item : card.items()) {
                if (!qobject_cast<ui::PictureItem*>(item))
                    continue;
                // Each code alone, at the pixels it is drawn at, with a light border to find it by.
                const QRectF at = DrawnCard::inScene(item).adjusted(-4, -4, 4, 4);
                // Four points of border on each side, then doubled into pixels: a code at x 12 and
                // 80 wide becomes 8 and 88, so pixels 16 to 192. Fractions round outward, so no
                // edge of the code is lost.
                const QImage code = card.image.copy(QRectF(at.topLeft() * 2, at.size() * 2).toAlignedRect());
                // Every card reuses the names 0 to 2, so each file must be decoded before the next
                // card overwrites it.
                const QString path = pngDir() + QStringLiteral("/row-qr-code-%1.png").arg(index++);
                ASSERT_TRUE(code.save(path, "PNG"));
                read << QString::fromUtf8(decoded(path));
            }
            // Comparing whole lists catches a missing, extra, unreadable or misplaced code at
            // once.
            EXPECT_EQ(read,
                      (QStringList{"https://example.com/one", "https://example.com/two", "https://example.com/three"}));
        }
    }
}

TEST(NarrowRows, TilesTextsAndRoundPicturesShareTheRow)
{
    const char* layout = R"({"column": [
        {"row": [
            {"column": [{"text": "Steps"}, {"stat": "8,412"}], "style": "tile", "hue": "blue"},
            {"column": [{"text": "Sleep"}, {"stat": "7h 20m"}], "style": "tile", "hue": "purple"},
            {"column": [{"text": "Water"}, {"stat": "1.8 l"}], "style": "tile", "hue": "teal"},
            {"column": [{"text": "Heart"}, {"stat": "62 bpm"}], "style": "tile", "hue": "red"}]},
        {"row": [{"text": "A rather long line of words that has to be cut short", "lines": 1},
                 {"badge": "New"}, {"avatar": "", "name": "Zed Young"}]},
        {"row": [{"image": "", "shape": "circle", "height": "l"}, {"image": "", "shape": "circle", "height": "l"},
                 {"image": "", "shape": "circle", "height": "l"}]}]})";
    for (const CardWidth width : widths) {
        for (const view::ColorScheme scheme : schemes) {
            SCOPED_TRACE(width.rawValue().toStdString());
            DrawnCard card(layout, width, scheme);
            card.save(QStringLiteral("row-tiles-") + width.rawValue(), scheme);
            card.expectInside();
            double left = -1;
            for (const char* label : {"Steps", "Sleep", "Water", "Heart"}) {
                QQuickItem* shown = card.text(QString::fromLatin1(label));
                ASSERT_TRUE(shown) << label;
                EXPECT_GT(DrawnCard::inScene(shown).left(), left);
                left = DrawnCard::inScene(shown).left();
            }
            // The badge and the avatar keep their room; the text gives way.
            ASSERT_TRUE(card.text(QStringLiteral("New")));
            // The avatar has no picture, so it is found by the initials of its name.
            ASSERT_TRUE(card.text(QStringLiteral("ZY")));
        }
    }
}

} // namespace
} // namespace merrowby
