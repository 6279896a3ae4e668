// The welcome window's content drawn offscreen at the window's size, in light and dark, over the
// program's own starter documents: the scroll area takes the height above the footer, which
// stays at the bottom, the tiles fill their two columns, and the looks differ as they should.
// Set MERROWBY_PNG_DIR to keep the pictures.

#include "core/shell/ThemeStore.h"
#include "core/shell/WelcomeModel.h"
#include "core/shell/WelcomeView.h"
#include "tests/core/shell/FakeWelcome.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

void keep(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(image, QDir(dir).filePath(name));
}

QRectF frameOf(ui::ViewHost& host, const QString& id)
{
    QQuickItem* item = host.itemFor(id);
    if (!item)
        return {};
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

TEST(WelcomeLooks, TheWindowInLightAndDark)
{
    FakeWelcome::Fixture fake;
    WelcomeModel::Services services = fake.services(true);
    services.builtInFolder = QStringLiteral(MERROWBY_SOURCE_DIR "/examples");
    WelcomeModel model(fake.store, services);
    model.load();
    ASSERT_EQ(model.items().size(), Starters::all().size()) << "every starter is built in";
    model.setPicked({"todo", "timer", "notes"});
    model.copy("claude mcp add …", "setup");

    QColor backgrounds[2];
    for (const view::ColorScheme scheme : {view::ColorScheme::Light, view::ColorScheme::Dark}) {
        const bool dark = scheme == view::ColorScheme::Dark;
        view::Environment environment;
        environment.colorScheme = scheme;
        ui::OffscreenView offscreen({.width = WelcomeView::width,
                                     .height = WelcomeView::contentHeight(800),
                                     .environment = environment,
                                     .background = ui::windowColor(scheme)});
        WelcomeView view;
        view.model = &model;
        view.bridge = QStringLiteral("/usr/local/bin/merrowby-mcp");
        view.agentName = QStringLiteral("Claude Code");
        view.agentAt = QDateTime::currentDateTimeUtc().addSecs(-75);
        offscreen.setView(Themed{true}.body(view.body()));
        const QImage image = offscreen.grab();
        keep(image, dark ? QStringLiteral("welcome-dark.png") : QStringLiteral("welcome-light.png"));
        ASSERT_EQ(image.width() / image.devicePixelRatio(), WelcomeView::width);
        ASSERT_EQ(image.height() / image.devicePixelRatio(), WelcomeView::contentHeight(800));

        // The footer is pinned to the bottom of the window, the content scrolls above it.
        const QRectF footer = frameOf(offscreen.host(), "footer");
        const QRectF content = frameOf(offscreen.host(), "content");
        ASSERT_FALSE(footer.isEmpty());
        EXPECT_NEAR(footer.bottom(), WelcomeView::contentHeight(800), 1);
        EXPECT_NEAR(content.bottom(), footer.top(), 1);
        EXPECT_NEAR(footer.width(), WelcomeView::width, 1);
        // The Add button counts the three ticked tiles and sits inside the footer.
        EXPECT_TRUE(footer.contains(frameOf(offscreen.host(), "add")));
        // Two tiles to a row, each filling its column.
        const QRectF todo = frameOf(offscreen.host(), "starter.todo");
        const QRectF clock = frameOf(offscreen.host(), "starter.world-clock");
        EXPECT_NEAR(todo.top(), clock.top(), 1);
        EXPECT_NEAR(todo.width(), clock.width(), 1);
        EXPECT_NEAR(clock.left() - todo.right(), 8, 1);
        EXPECT_NEAR(todo.height(), WelcomeView::tileHeight, 1);
        EXPECT_NEAR(todo.left(), 24, 1);
        EXPECT_NEAR(clock.right(), WelcomeView::width - 24, 2);

        backgrounds[dark ? 1 : 0] = image.pixelColor(4, int(content.top() * image.devicePixelRatio()) + 4);
    }
    EXPECT_GT(backgrounds[0].lightness(), 200);
    EXPECT_LT(backgrounds[1].lightness(), 80);

    // Made taller, the window shows every step down to the sign-in without scrolling.
    ui::OffscreenView tall({.width = WelcomeView::width, .height = 1300});
    WelcomeView view;
    view.model = &model;
    view.bridge = QStringLiteral("/usr/local/bin/merrowby-mcp");
    view.agentName = QStringLiteral("Codex");
    view.agentAt = QDateTime::currentDateTimeUtc().addSecs(-3725);
    tall.setView(Themed{true}.body(view.body()));
    keep(tall.grab(), QStringLiteral("welcome-tall.png"));
    const QRectF signIn = frameOf(tall.host(), "signIn");
    ASSERT_FALSE(signIn.isEmpty());
    EXPECT_LT(signIn.bottom(), frameOf(tall.host(), "footer").top());
    EXPECT_NEAR(signIn.right(), WelcomeView::width - 24, 2) << "at the trailing edge";
}

} // namespace
} // namespace merrowby
