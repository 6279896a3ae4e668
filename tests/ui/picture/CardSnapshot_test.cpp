// The preview picture of a card: its size and white margin at two pixels per point, which card
// is drawn and what of it, and no picture without a card. Pictures are kept under
// $MERROWBY_PNG_DIR, else /tmp/merrowby-snapshot.

#include "core/expr/AppScope.h"
#include "core/view/Inspect.h"
#include "ui/picture/CardSnapshot.h"
#include "ui/view/Offscreen.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

QString pngDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR") ? QStringLiteral("/tmp/merrowby-snapshot")
                                                                        : qEnvironmentVariable("MERROWBY_PNG_DIR");
    QDir().mkpath(dir);
    return dir;
}

ui::CardSnapshot snapshotOf(const char* document, JSONObject state = {})
{
    ui::CardSnapshot snapshot;
    snapshot.document = *JSONValue::parse(QByteArray(document));
    JSONObject values = AppScope::defaults(snapshot.document);
    for (const auto& m : state)
        values.insert(m.key, m.value);
    snapshot.scope = Scope(AppScope::roots(snapshot.document, values, {}, {}, {}, std::nullopt),
                           QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc(),
                           QDateTime(QDate(2026, 12, 18), QTime(9, 0), QTimeZone::utc()));
    return snapshot;
}

const char* water = R"({
  "name": "Water", "style": {"accent": "#1E88E5"},
  "state": {"glasses": {"type": "number", "default": 3}},
  "actions": {"drink": {"steps": []}},
  "cards": [{"id": "main", "layout": {"column": [
    {"text": "Water today"},
    {"stat": "$glasses", "label": "Glasses"},
    {"button": "Drink", "on": "drink"}
  ]}, "footer": {"text": "Goal: 8 glasses"}}]
})";

TEST(CardSnapshot, TheCardOnWhiteAtTwoPixelsPerPoint)
{
    const ui::CardSnapshot snapshot = snapshotOf(water, {{QStringLiteral("glasses"), 5}});
    const std::optional<QByteArray> png = snapshot.png();
    ASSERT_TRUE(png);
    ASSERT_TRUE(png->startsWith("\x89PNG\r\n\x1a\n"));
    QFile file(pngDir() + QStringLiteral("/water-preview.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*png);
    file.close();

    const QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
    // 420 points of card and 14 on each side, two pixels a point; as tall as the card.
    EXPECT_EQ(image.width(), 896);
    ASSERT_GT(image.height(), 2 * 2 * 14 + 100);
    // The margin is white all round; the card's texts are drawn dark on it.
    const int margin = 2 * 14;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool inMargin =
                x < margin || y < margin || x >= image.width() - margin || y >= image.height() - margin;
            if (inMargin && pixel != qRgb(255, 255, 255)) {
                ADD_FAILURE() << "not white at " << x << "," << y;
                return;
            }
            if (qGray(pixel) < 64)
                ++dark;
        }
    EXPECT_GT(dark, 200);

    // The state the card reads now is what it shows, and a press does nothing but is possible:
    // the buttons look as they do in a window.
    view::Inspector card(*snapshot.body());
    EXPECT_TRUE(card.texts().contains(QStringLiteral("5")));
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Goal: 8 glasses")));
    ASSERT_TRUE(card.button(QStringLiteral("Drink")));
    EXPECT_TRUE(card.button(QStringLiteral("Drink"))->enabled);
}

TEST(CardSnapshot, StaysLightOnWhiteWhereEverythingAroundItIsDark)
{
    // Drawn where the surroundings are dark and have no background of their own, the card
    // still comes out as the light picture: white all round, its texts dark.
    const ui::CardSnapshot snapshot = snapshotOf(water);
    ui::RenderOptions dark;
    dark.width = ui::CardSnapshot::cardWidth + 2 * ui::CardSnapshot::margin;
    dark.environment.colorScheme = view::ColorScheme::Dark;
    dark.scale = 1;
    const QImage image = ui::renderImage(*snapshot.body(), dark).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.width(), 448);
    for (const QPoint corner : {QPoint(0, 0), QPoint(447, 0), QPoint(0, image.height() - 1),
                                QPoint(447, image.height() - 1), QPoint(13, image.height() / 2)})
        EXPECT_EQ(image.pixel(corner), qRgb(255, 255, 255)) << corner.x() << "," << corner.y();
    int inked = 0, light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            (qGray(image.pixel(x, y)) < 64 ? inked : light) += 1;
    EXPECT_GT(inked, 100);
    EXPECT_GT(light, 10 * inked);
    QFile file(pngDir() + QStringLiteral("/water-preview-dark-surroundings.png"));
    if (file.open(QIODevice::WriteOnly))
        file.write(*ui::pngBytes(image));
}

TEST(CardSnapshot, WhichCardIsDrawn)
{
    struct Case {
        const char* name;
        const char* document;
        QStringList shown; // empty: no picture
    };
    const Case cases[] = {
        {"no cards", R"({"name": "Bare"})", {}},
        {"an empty list of cards", R"({"cards": []})", {}},
        {"a card that takes parameters is passed over",
         R"({"cards": [{"id": "detail", "params": {"id": {"type": "text"}}, "layout": {"text": "Detail"}},
                       {"id": "main", "layout": {"text": "Overview"}}]})",
         {"Overview"}},
        {"only cards with parameters: the first",
         R"({"cards": [{"id": "a", "params": {"x": {"type": "text"}}, "layout": {"text": "First"}},
                       {"id": "b", "params": {"x": {"type": "text"}}, "layout": {"text": "Second"}}]})",
         {"First"}},
        {"no layout: drawn with its footer",
         R"({"cards": [{"id": "main", "footer": {"text": "Only a footer"}}]})",
         {"Only a footer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::CardSnapshot snapshot = snapshotOf(c.document);
        const std::optional<view::View> body = snapshot.body();
        const std::optional<QByteArray> png = snapshot.png();
        if (c.shown.isEmpty()) {
            EXPECT_FALSE(body);
            EXPECT_FALSE(png);
            continue;
        }
        ASSERT_TRUE(body);
        ASSERT_TRUE(png);
        const QStringList texts = view::Inspector(*body).texts();
        for (const QString& text : c.shown)
            EXPECT_TRUE(texts.contains(text)) << qPrintable(texts.join(u'|'));
        EXPECT_FALSE(texts.contains(QStringLiteral("Detail")));
        EXPECT_EQ(QImage::fromData(*png, "PNG").width(), 896);
    }
}

// A cell's leading symbol is drawn in the accent colour before its title, in a list's rows as
// in a cell on its own: each row shows its own mark in the column before the texts.
TEST(CardSnapshot, CellsDrawTheirLeadingSymbols)
{
    const char* sites = R"({
      "name": "Sites", "style": {"accent": "#1E88E5"},
      "state": {"sites": {"type": "list", "default": [{"name": "Example", "url": "example.com"},
                                                       {"name": "Other", "url": "other.org"}]}},
      "cards": [{"id": "main", "layout": {"column": [
        {"list": "$sites", "item": {"cell": "$item.name", "subtitle": "$item.url", "leading": "globe",
                                    "accessory": "chevron"}},
        {"cell": "Lone", "leading": "globe"}
      ]}}]
    })";
    const std::optional<QByteArray> png = snapshotOf(sites).png();
    ASSERT_TRUE(png);
    QFile file(pngDir() + QStringLiteral("/cells-leading-symbols.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*png);
    file.close();

    // The accent's blue, in the strip between the margin and the titles, in one run per row.
    const QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
    const int margin = 2 * 14;
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < image.height(); ++y) {
        bool blue = false;
        for (int x = margin; x < margin + 2 * 26; ++x) {
            const QRgb pixel = image.pixel(x, y);
            blue = blue || (qBlue(pixel) > qRed(pixel) + 80 && qBlue(pixel) > 150);
        }
        runs += blue && !inRun ? 1 : 0;
        inRun = blue;
    }
    EXPECT_EQ(runs, 3);
}

// An icon that is one emoji draws in the colour emoji font, not as an empty box: the red of the
// apple, which no outline of a missing glyph has.
TEST(CardSnapshot, AnEmojiIconDrawsInColour)
{
    const char* fruit = R"({
      "name": "Fruit",
      "cards": [{"id": "main", "layout": {"row": [{"icon": "🍎", "size": "xxl"}, {"text": "Apples"}]}}]
    })";
    const std::optional<QByteArray> png = snapshotOf(fruit).png();
    ASSERT_TRUE(png);
    QFile file(pngDir() + QStringLiteral("/emoji-icon.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*png);
    file.close();

    const QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90 ? 1 : 0;
        }
    EXPECT_GT(red, 400) << "the apple isn't drawn in colour";
}

} // namespace
} // namespace merrowby
