// The pictures of the apps' tray items: a pill's outline when the desktop asks for more
// contrast, and a label whose digits keep their places as they tick.

#include "app/tray/TrayIcons.h"
#include "tests/app/TestGui.h"

#include <QFont>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

class TrayIconsTest : public TestGui::Suite<TrayIconsTest> {};

// An app's blue pill with `label`, laid out as its tray item lays it out.
StatusItemLook pillOf(const QString& label)
{
    AppFace app;
    app.id = QStringLiteral("tea");
    app.valid = true;
    app.document = JSONValue::parse(
                       QStringLiteral(R"({"name": "Tea", "views": {"menubar": {"label": "%1", "label_fill": "blue"}}})")
                           .arg(label)
                           .toUtf8())
                       .value_or(JSONValue());
    app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    const QTemporaryDir folder;
    const PlainStatus plain(folder.filePath(QStringLiteral("Merrowby.conf")));
    StatusItemLook::Memory memory;
    return StatusItemLook::of(app, plain, memory, TrayIcons::measure());
}

TEST_F(TrayIconsTest, HighContrastOutlinesThePillInItsTextColour)
{
    const StatusItemLook look = pillOf(QStringLiteral("12:34"));
    ASSERT_TRUE(look.pill);
    const std::vector<QImage> plain = TrayIcons::pill(look, view::ColorScheme::Light, false);
    const std::vector<QImage> outlined = TrayIcons::pill(look, view::ColorScheme::Light, true);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(outlined.size(), 2u);
    for (size_t i = 0; i < plain.size(); ++i) {
        const int scale = int(i) + 1;
        const int middle = 9 * scale;
        // The edge: half-covered by the fill alone, covered and lightened by the white outline.
        const QColor edge = plain[i].pixelColor(0, middle);
        const QColor lined = outlined[i].pixelColor(0, middle);
        EXPECT_GT(lined.alpha(), edge.alpha()) << "scale " << scale;
        EXPECT_GT(lined.red(), edge.red() + 40) << "scale " << scale;
        const QColor top = outlined[i].pixelColor(outlined[i].width() / 2, 0);
        EXPECT_GT(top.red(), plain[i].pixelColor(plain[i].width() / 2, 0).red() + 40) << "scale " << scale;
        // Inside, one point in, the fill is untouched: the line is one point wide.
        EXPECT_EQ(outlined[i].pixelColor(3 * scale, middle), plain[i].pixelColor(3 * scale, middle));
    }
}

TEST_F(TrayIconsTest, LabelDigitsTakeOneWidthEvenInAFaceWithProportionalFigures)
{
    // The system face here may have equal digits already: a desktop whose face hasn't is played
    // by Inter, whose "1" is narrow.
    const QFont before = QGuiApplication::font();
    const auto restore = qScopeGuard([&before] { QGuiApplication::setFont(before); });
    QFont inter(QStringLiteral("Inter"));
    QGuiApplication::setFont(inter);
    const StatusItemLook::Measure measure = TrayIcons::measure();
    EXPECT_DOUBLE_EQ(measure.title(QStringLiteral("11:11")), measure.title(QStringLiteral("00:00")));
    EXPECT_DOUBLE_EQ(measure.title(QStringLiteral("9:59")), measure.title(QStringLiteral("8:08")));
}

} // namespace
} // namespace merrowby
