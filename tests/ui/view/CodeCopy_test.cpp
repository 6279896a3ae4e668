// The code part's copy button in a real window on a display: what it puts on the desktop's
// clipboard, read back by another program (the code_copy_x11 test runs this suite under Xvfb).

#include "core/cards/CardView.h"
#include "core/json/JSONValue.h"
#include "tests/app/clipboard/Xclip.h"
#include "ui/view/Items_p.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Cards are built from a layout and a state, drawn in an offscreen view whose window is then
// shown, and clicked through synthetic mouse events. The copy button is found by its place in the
// drawn scene, so a card has to be set and grabbed before the search. What the click put on the
// clipboard is then read back by format name. Both halves of the test share one window, and the
// second looks the button up again because the card has been replaced.
QByteArray clipboard(const char* type)
{
    return Xclip::paste(QString::fromLatin1(type));
}

void shown(QQuickWindow* window)
{
    window->show();
    QEventLoop loop;
    QTimer poll;
    // Exposure is polled every 10 ms while the loop keeps handling window events. The wait ends
    // after 3 seconds at the latest, and then returns without reporting a failure.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, window] {
        if (window->isExposed())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
}

void click(QQuickWindow* window, QQuickItem* item)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // The release names the left button as its cause but reports no button as held, since the held
    // set describes the state after the event.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const bool press = type == QEvent::MouseButtonPress;
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton, press ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
    QCoreApplication::processEvents();
}

// The rightmost button drawn: the copy icon in the code box's corner.
QQuickItem* copyButton(QQuickWindow* window)
{
    QQuickItem* best = nullptr;
    for (ui::ButtonItem* item : window->contentItem()->findChildren<ui::ButtonItem*>()) {
        // Left edges are compared in scene coordinates, as buttons may sit under different
        // parents. Hidden buttons don't count, and with none visible the result is null.
        if (item->isVisible() && (!best || item->mapToScene(QPointF()).x() > best->mapToScene(QPointF()).x()))
            best = item;
    }
    return best;
}

view::View card(const QString& layout, const JSONObject& state)
{
    const Scope scope(state, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    CardContext context(
        scope, CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
    return CardView(*JSONValue::parse(layout.toUtf8()), std::nullopt, std::nullopt, context, {}).body();
}

TEST(CodeCopyX11, CopiesTheWholeTextAndMarksMaskedOnesSecret)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display (the code_copy_x11 test gives it one)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) << "scripts/deps installs xclip";

    // Line breaks, inner quotes and the final newline are there to be compared byte for byte.
    const JSONObject state{{QStringLiteral("config"), QStringLiteral("{\n  \"port\": 8080\n}\n")},
                           {QStringLiteral("secrets"), QStringLiteral("API_KEY=abc123\nTOKEN=\"x y\"\n")}};
    ui::OffscreenView v({.width = 420});

    v.setView(card(QStringLiteral(R"({"code": "$config", "lang": "json"})"), state));
    v.grab();
    shown(v.window());
    QQuickItem* copy = copyButton(v.window());
    ASSERT_TRUE(copy);
    click(v.window(), copy);
    EXPECT_EQ(clipboard("UTF8_STRING"), QByteArray("{\n  \"port\": 8080\n}\n"));
    // TARGETS lists the formats on offer, so this shows that unmasked code carries no secret mark.
    EXPECT_FALSE(clipboard("TARGETS").contains("x-kde-passwordManagerHint"));

    // Values hidden on screen are copied in the clear, marked for password managers.
    v.setView(card(QStringLiteral(R"({"code": "$secrets", "lang": "env", "mask": true})"), state));
    v.grab();
    copy = copyButton(v.window());
    ASSERT_TRUE(copy);
    click(v.window(), copy);
    // This text differs from the first card's, so a clipboard left over from the first click would
    // not pass.
    EXPECT_EQ(clipboard("UTF8_STRING"), QByteArray("API_KEY=abc123\nTOKEN=\"x y\"\n"));
    EXPECT_TRUE(clipboard("TARGETS").contains("x-kde-passwordManagerHint"));
    EXPECT_EQ(clipboard("x-kde-passwordManagerHint"), QByteArray("secret"));
}

} // namespace
} // namespace merrowby
