// The shell's surfaces and small app views drawn offscreen: a themed card with its glow, a
// window surface, the recording pill and an app's icon and status views. Set MERROWBY_PNG_DIR to
// keep the pictures.

#include "core/cards/Design.h"
#include "core/expr/Scope.h"
#include "core/shell/AppTile.h"
#include "core/shell/AppViews.h"
#include "core/shell/RecordingIndicator.h"
#include "core/shell/StatusMenu.h"
#include "core/shell/Surfaces.h"
#include "core/shell/ThemeStore.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using namespace view;

void keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(image, QDir(dir).filePath(name));
}

QImage draw(const View& v, double width, ColorScheme scheme, QColor background)
{
    ui::installFonts();
    Environment env;
    env.colorScheme = scheme;
    ui::OffscreenView offscreen({.width = width, .environment = env, .background = background});
    offscreen.setView(v);
    return offscreen.grab();
}

bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

View sampleCard()
{
    return vstack(HAlign::Leading, 6,
                  {text("Tea timer").font(Design::font(Design::TextStyle::Heading)), text("Steeping: 2:30")})
        .padding(16)
        .frame({.maxWidth = infinity, .minHeight = 140, .alignment = Alignment::topLeading});
}

TEST(ShellSurfaces, ThemedCardWithGlow)
{
    const Theme ocean = *Themes::find(QStringLiteral("ocean"), {});
    const View card =
        Themed{true}.body(CardSurface{true, Color::hue(Hue::Teal), std::nullopt}.body(sampleCard()).padding(12), ocean,
                          BorderBeam::Mode::Always);
    const QImage image = draw(card, 320, ColorScheme::Dark, Qt::black);
    keep(image, "card-surface-ocean.png");
    ASSERT_GT(image.height(), 150);

    // Inside, away from the glow: the dark window base under the theme's background and surface.
    const QColor inside = image.pixelColor(image.width() - 40, image.height() - 30);
    EXPECT_LT(inside.lightness(), 60);
    EXPECT_GT(inside.blue(), inside.red()); // Ocean's blue-green background shows
    // Near the glow's centre (0.3 across, at the top) the teal glow lifts the colour.
    const QColor glow = image.pixelColor(12 + int(0.3 * (image.width() - 24)), 22);
    EXPECT_GT(glow.green(), inside.green() + 8);
    // Outside the card's rounded corner: the window's own themed background (at the top right,
    // away from the beam's glow as it rests along the top from the left).
    const QColor corner = image.pixelColor(image.width() - 14, 13);
    const QColor window = image.pixelColor(image.width() - 4, 3);
    EXPECT_TRUE(near(corner, window, 12)) << qPrintable(corner.name()) << " " << qPrintable(window.name());
}

TEST(ShellSurfaces, GlowIsLeftOutWhenTransparencyIsReduced)
{
    const View card = CardSurface{false, Color::hue(Hue::Red), std::nullopt}.body(sampleCard());
    const QImage glowing = draw(card, 300, ColorScheme::Light, Qt::white);
    const QImage plain = draw(card.environment(Surfaces::reduceTransparency, true), 300, ColorScheme::Light, Qt::white);
    keep(glowing, "card-surface-light-glow.png");
    const QPoint at(int(0.3 * 300), 10);
    EXPECT_GT(glowing.pixelColor(at).red() - glowing.pixelColor(at).green(), 10);
    EXPECT_LT(std::abs(plain.pixelColor(at).red() - plain.pixelColor(at).green()), 4);
    EXPECT_DOUBLE_EQ(glowGradient(100, Color::white(), 0.12).endRadius, 120);
    EXPECT_DOUBLE_EQ(glowGradient(400, Color::white(), 0.12).endRadius, 320);
}

TEST(ShellSurfaces, WindowSurfaceInALightTheme)
{
    const Theme paper = *Themes::find(QStringLiteral("paper"), {});
    const View window =
        Themed{false}.body(WindowSurface{}.body(sampleCard()), paper, BorderBeam::Mode::Always).padding(10);
    const QImage image = draw(window, 320, ColorScheme::Light, Qt::gray);
    keep(image, "window-surface-paper.png");
    const QColor inside = image.pixelColor(image.width() / 2, image.height() - 30);
    EXPECT_GT(inside.lightness(), 220); // Paper's warm light background
    EXPECT_GE(inside.red(), inside.blue());
}

TEST(ShellSurfaces, RecordingPillAndAppViews)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-75);
    AppFace app;
    app.id = QStringLiteral("timer"); // blue by its id
    app.valid = true;
    app.document = *JSONValue::parse(QByteArray(R"({"icon": "timer", "views": {"menubar": {"label": "Brewing",
                                                    "label_fill": "accent"}}})"));
    const MenubarStatus status = *app.menubarStatus();
    const std::optional<StatusColours> colours = StatusColours{Color::hue(Hue::Blue), Color::white()};
    const View row =
        vstack(
            HAlign::Leading, 10,
            {
                hstack(VAlign::Center, 8,
                       {
                           AppIcon{app, 40, AppIcon::Style::Filled}.body(),
                           AppIcon{app, 40, AppIcon::Style::Tile}.body(),
                           StatusPill{status, Color::accent(), colours}.body(),
                           RecordingPill{start, true}.body(),
                       }),
                hstack(VAlign::Center, 8,
                       {
                           StatusPill{MenubarStatus::make("Done", QStringLiteral("good"), {}, {}, {}), Color::accent(),
                                      std::nullopt}
                               .body(),
                           StatusLabel{MenubarStatus::make("3 left", QStringLiteral("warn"), {}, {}, {}), std::nullopt}
                               .body(),
                           HeaderIcon{QStringLiteral("xmark"), 12, true}.body(),
                       }),
            })
            .padding(12)
            .fixedSize();
    const QImage image = draw(row, 460, ColorScheme::Light, Qt::white);
    keep(image, "app-views.png");
    // The filled icon's centre column, beside its white symbol: the app's blue.
    const QColor blue = image.pixelColor(12 + 3, 12 + 20);
    EXPECT_GT(blue.blue(), 200);
    EXPECT_LT(blue.red(), 60);
    // Somewhere in the top row the pill's red ink is drawn.
    int red = 0;
    for (int y = 12; y < 52; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                ++red;
        }
    EXPECT_GT(red, 20);
}

} // namespace
} // namespace merrowby

namespace merrowby {
namespace {

TEST(ShellSurfaces, BeamInHoverModeShowsWhileThePointerIsOver)
{
    ui::installFonts();
    const Theme ocean = *Themes::find(QStringLiteral("ocean"), {});
    const View card = Themed{true}.body(CardSurface{}.body(sampleCard()).padding(12), ocean, BorderBeam::Mode::Hover);
    Environment env;
    env.colorScheme = ColorScheme::Dark;
    ui::OffscreenView offscreen({.width = 320, .environment = env, .background = QColor(Qt::black)});
    offscreen.setView(card);
    const QImage before = offscreen.grab();
    const QPoint edge(160, 12);
    EXPECT_LT(before.pixelColor(edge).green(), 90);

    const QPointF at(160, 80);
    QMouseEvent move(QEvent::MouseMove, at, offscreen.window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(offscreen.window(), &move);
    offscreen.grab();
    QTest::qWait(int(BorderBeam::fadeSeconds * 1000) + 100); // it fades in
    const QImage hovered = offscreen.grab();
    keep(hovered, "card-surface-ocean-hovered.png");
    EXPECT_GT(hovered.pixelColor(edge).green(), 120); // the beam between #3FB6E0 and #3FE0B0

    // A light theme carries no beam, hovered or not.
    const Theme paper = *Themes::find(QStringLiteral("paper"), {});
    offscreen.setView(Themed{true}.body(CardSurface{}.body(sampleCard()).padding(12), paper, BorderBeam::Mode::Always));
    const QImage light = offscreen.grab();
    EXPECT_GT(light.pixelColor(edge).lightness(), 180);
}

TEST(ShellSurfaces, PosterCardHasOnlyItsFill)
{
    const JSONValue style = *JSONValue::parse(QByteArray(R"({"look": "poster", "fill": "red"})"));
    const std::optional<PosterLook> look = PosterLook::of(&style, Scope(), std::nullopt);
    const Theme ocean = *Themes::find(QStringLiteral("ocean"), {});
    const View card = Themed{false}.body(CardSurface{true, Color::hue(Hue::Teal), look}.body(sampleCard()).padding(12),
                                         ocean, BorderBeam::Mode::Always);
    const QImage image = draw(card, 320, ColorScheme::Dark, Qt::white);
    keep(image, "card-surface-poster.png");
    const QColor red = image.pixelColor(160, 12);
    // The poster's own red reaches the edge: no beam, border or glow over it.
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 90);
    EXPECT_GT(image.pixelColor(60, 22).red(), 200); // where the glow would be
    EXPECT_LT(image.pixelColor(60, 22).green(), 90);
}

// A row app in the status menu shows its status as a pill beside its name, in the menu's width
// (less the list's padding of 8 on each side). A short name leaves room for the whole label; a
// longer one goes first and the pill gives only what is missing: between the name and the pill's
// text stays the least the header keeps (spacing 10, a space of 8, spacing 10, the pill's own 10).
TEST(ShellSurfaces, ARowAppsStatusGivesOnlyWhatTheTileLacks)
{
    ui::installFonts();
    const QString label = QStringLiteral("Stay awake 1 h");
    const auto drawn = [&](const QString& name) {
        AppTile tile;
        tile.app.id = QStringLiteral("awake");
        tile.app.valid = true;
        tile.app.document = *JSONValue::parse(QStringLiteral(R"({"name": "%1", "views": {"menubar": {"label":
            "%2", "in_menu": "row"}}, "cards": [{"id": "main", "layout": {"text": "x"}}]})")
                                                  .arg(name, label)
                                                  .toUtf8());
        tile.app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
        tile.expanded = Binding<bool>{[] { return false; }, [](bool) {}};
        auto v = std::make_unique<ui::OffscreenView>(ui::RenderOptions{.width = AppsMenuModel::width - 16});
        v->setView(tile.body());
        v->grab();
        return v;
    };
    const auto item = [](ui::OffscreenView& v, const QString& text) -> QQuickItem* {
        for (QQuickItem* found : v.window()->contentItem()->findChildren<QQuickItem*>())
            if (found->property("text").toString() == text)
                return found;
        return nullptr;
    };

    const std::unique_ptr<ui::OffscreenView> shortName = drawn(QStringLiteral("Awake"));
    ASSERT_NE(item(*shortName, label), nullptr);
    EXPECT_EQ(item(*shortName, label)->property("shownText").toString(), label);

    const QString longer = QStringLiteral("Keep Awake");
    const std::unique_ptr<ui::OffscreenView> longName = drawn(longer);
    QQuickItem* title = item(*longName, longer);
    QQuickItem* pill = item(*longName, label);
    ASSERT_TRUE(title && pill);
    EXPECT_EQ(title->property("shownText").toString(), longer);
    EXPECT_TRUE(pill->property("shownText").toString().endsWith(QStringLiteral("…")));
    const double titleEnd = title->mapToScene(QPointF(title->width(), 0)).x();
    const double pillStart = pill->mapToScene(QPointF(0, 0)).x();
    EXPECT_NEAR(pillStart - titleEnd, 10 + 8 + 10 + 10, 1);
}

} // namespace
} // namespace merrowby
