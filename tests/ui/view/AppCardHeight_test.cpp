// How tall an app's card content stands in a window, drawn by the renderer: in the scrolling
// form it follows the card up to 600 points once measured; filling its window, a
// card that grows with the window takes the window's height and one that doesn't scrolls in it.

#include "core/cards/Toasts.h"
#include "core/shell/AppCardContent.h"
#include "core/view/Inspect.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

AppCardContent content(int lines, const QString& extra = {})
{
    JSONArray column;
    for (int i = 0; i < lines; ++i)
        column.push_back(JSONValue(JSONObject{{QStringLiteral("text"), QStringLiteral("Line %1").arg(i)}}));
    JSONObject layout{{QStringLiteral("column"), JSONValue(column)}};
    if (!extra.isEmpty())
        layout = JSONObject{{QStringLiteral("list"), JSONValue(JSONArray())}, {QStringLiteral("height"), extra}};
    AppFace app;
    app.id = QStringLiteral("lines");
    app.valid = true;
    app.document = JSONValue(
        JSONObject{{QStringLiteral("cards"),
                    JSONValue(JSONArray{JSONValue(JSONObject{{QStringLiteral("id"), QStringLiteral("main")},
                                                             {QStringLiteral("layout"), JSONValue(layout)}})})}});
    app.scope = Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    AppCardContent result;
    result.app = app;
    result.scrolls = true;
    return result;
}

// The content's height after each of the first few passes.
std::vector<double> heights(const AppCardContent& card, std::optional<double> window = std::nullopt)
{
    ui::installFonts();
    ui::OffscreenView offscreen({.width = 420, .height = window});
    offscreen.host().setFillHeight(window.has_value());
    offscreen.setView(card.body());
    std::vector<double> seen;
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        offscreen.grab();
        seen.push_back(offscreen.host().contentSize().height());
    }
    return seen;
}

TEST(AppCardHeight, TheScrollingFormFollowsTheCardUpTo600Points)
{
    const std::vector<double> tall = heights(content(60));
    EXPECT_EQ(tall.back(), AppCardContent::maxScrollHeight);

    const std::vector<double> short_ = heights(content(6));
    EXPECT_GT(short_.back(), 60);
    EXPECT_LT(short_.back(), 200);

    // Not scrolling: its natural height, however tall.
    AppCardContent natural = content(60);
    natural.scrolls = false;
    EXPECT_GT(heights(natural).back(), 900);
}

TEST(AppCardHeight, FillingItsWindow)
{
    AppCardContent grows = content(0, QStringLiteral("fill"));
    grows.fillsHeight = true;
    EXPECT_EQ(heights(grows, 500).back(), 500);

    AppCardContent scrolls = content(60);
    scrolls.fillsHeight = true;
    EXPECT_EQ(heights(scrolls, 500).back(), 500);
}

// A toast over a card taller than its window sits at the bottom of what shows, not at the bottom
// of the card below the fold, in both forms.
TEST(AppCardHeight, AToastSitsAtTheVisibleBottomOfATallCard)
{
    ui::installFonts();
    const struct {
        const char* name;
        bool fillsHeight;
        std::optional<double> window;
        double visible;
    } cases[] = {
        {"scrolling", false, std::nullopt, AppCardContent::maxScrollHeight},
        {"filling its window", true, 500, 500},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        AppCardContent card = content(80);
        card.app.hasStore = true;
        card.fillsHeight = each.fillsHeight;
        Toasts::shared().show(ToastNote::from(JSONValue(QStringLiteral("Line removed"))), card.app.id);
        ui::OffscreenView offscreen({.width = 420, .height = each.window});
        offscreen.host().setFillHeight(each.window.has_value());
        offscreen.setView(card.body());
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            offscreen.grab();
        }
        if (const QByteArray dir = qgetenv("MERROWBY_PNG_DIR"); !dir.isEmpty())
            offscreen.grab().save(QString::fromLocal8Bit(dir)
                                  + QStringLiteral("/toast-tall-%1.png").arg(each.fillsHeight ? 1 : 0));
        QQuickItem* toast = nullptr;
        for (QQuickItem* item : offscreen.host().rootItem()->findChildren<QQuickItem*>())
            if (item->property("text").toString() == QStringLiteral("Line removed"))
                toast = item;
        ASSERT_TRUE(toast);
        const QRectF at = toast->mapRectToScene(QRectF(0, 0, toast->width(), toast->height()));
        EXPECT_LE(at.bottom(), each.visible);
        EXPECT_GT(at.top(), each.visible - 80);
        Toasts::shared().dismiss(Toasts::shared().shown().value(card.app.id).id, card.app.id);
    }
}

} // namespace
} // namespace merrowby
