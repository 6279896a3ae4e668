#include "tests/core/async/TestLoop.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"
#include "widgets/host/WidgetWindow.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace merrowby::widgets {

namespace {

// The one application of the run: widgets draw through Qt Quick.
void ensureGui()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "widgets_tests";
    static char* argv[] = {name, nullptr};
    ui::useSoftwareRendering();
    // Kept to the end of the process: the suite's windows and Qt's own statics outlive any
    // point at which it could go.
    new QGuiApplication(argc, argv);
}

// A drawn text of the window's items, by its words; null when none shows them.
QQuickItem* textItem(QQuickWindow* window, const QString& text)
{
    for (QQuickItem* item : window->contentItem()->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("text").toString() == text)
            return item;
    return nullptr;
}

QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// An entry of a card of a title and a cell a line under it.
CardEntry cardOfLines(const QStringList& lines)
{
    JSONArray column;
    for (const QString& line : lines)
        column.push_back(column.empty() ? JSONValue{{"text", line}} : JSONValue{{"cell", line}, {"subtitle", "each"}});
    WidgetSnapshot snapshot;
    snapshot.app = QStringLiteral("groceries");
    snapshot.name = QStringLiteral("Groceries");
    snapshot.layout = JSONValue{{"column", JSONValue(std::move(column))}};
    snapshot.roots = {{QStringLiteral("settings"), JSONValue(JSONObject())},
                      {QStringLiteral("meta"), JSONValue(JSONObject())}};
    return {QDateTime::currentDateTime(), std::move(snapshot), CardEntry::Missing::NotWritten};
}

// A widget's card, drawn offscreen as the widget host draws it.
class WidgetWindowCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGui(); }
    void SetUp() override
    {
        // An earlier test of the same process may have made a plain application.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "needs a process whose application draws (ctest runs each test alone)";
    }
};

// A card that fits takes the widget's whole height; a taller one is drawn at its own height from
// the top and cut at the bottom edge, its lines one under the other, never squeezed into the
// widget or centred on it.
TEST_F(WidgetWindowCard, ACardShowsFromItsTopAndATallOneIsCutAtTheBottom)
{
    WidgetWindow widget(WidgetFamily::Small, {});
    widget.show({{cardOfLines({"Groceries", "Milk"})}, std::nullopt});
    ASSERT_TRUE(TestLoop::spinUntil([&] { return textItem(widget.window(), "Milk") != nullptr; }, 10000));
    EXPECT_EQ(widget.host().contentSize().height(), widget.window()->height());

    QStringList lines{"Groceries"};
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("Item %1").arg(i);
    widget.show({{cardOfLines(lines)}, std::nullopt});
    ASSERT_TRUE(TestLoop::spinUntil([&] { return textItem(widget.window(), "Item 20") != nullptr; }, 10000));
    EXPECT_GT(widget.host().contentSize().height(), widget.window()->height());
    const QRectF header = sceneRect(textItem(widget.window(), "Groceries"));
    EXPECT_GE(header.top(), 0);
    EXPECT_LT(header.bottom(), 40) << "the card's first line sits at the widget's top";
    QRectF above = header;
    for (const QString& line : lines.mid(1)) {
        SCOPED_TRACE(line.toStdString());
        const QRectF rect = sceneRect(textItem(widget.window(), line));
        EXPECT_GE(rect.top(), above.bottom() - 0.5);
        above = rect;
    }
    EXPECT_GT(above.bottom(), widget.window()->height()) << "the last lines lie past the bottom edge";
}

// The widget draws in the desktop's look and follows it: a dark scheme gives the window's
// background its dark colour and the card its dark environment, and light gives them back.
TEST_F(WidgetWindowCard, ItDrawsInTheDesktopsLookAndFollowsIt)
{
    qputenv("GSETTINGS_BACKEND", "memory"); // GNOME's settings say nothing here
    Appearance look{QDBusConnection(QStringLiteral("no bus"))};
    WidgetWindow widget(WidgetFamily::Small, {});
    widget.setAppearance(&look);
    widget.show({{cardOfLines({"Groceries"})}, std::nullopt});
    ASSERT_TRUE(TestLoop::spinUntil([&] { return textItem(widget.window(), "Groceries") != nullptr; }, 10000));
    const QColor light = widget.window()->color();
    EXPECT_GT(light.lightnessF(), 0.8);
    EXPECT_EQ(widget.host().environment().colorScheme, view::ColorScheme::Light);

    look.setOverride(view::ColorScheme::Dark);
    EXPECT_LT(widget.window()->color().lightnessF(), 0.2);
    EXPECT_EQ(widget.host().environment().colorScheme, view::ColorScheme::Dark);
    const QColor text = textItem(widget.window(), "Groceries")->property("color").value<QColor>();
    EXPECT_GT(text.lightnessF(), 0.8) << "light words on the dark card";

    look.setOverride(view::ColorScheme::Light);
    EXPECT_EQ(widget.window()->color(), light);
}

// These run on an X display without a window manager (the widget_window_x11 test, under
// xvfb-run): nothing but the window itself then sets its properties, so what they hold is what
// the widget asked for before any window manager looked at it.
class WidgetWindowX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGui(); }
    void SetUp() override
    {
        auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        // The offscreen platform answers as an X application too, with no connection.
        connection = native ? native->connection() : nullptr;
        if (!connection)
            GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb)";
    }

    xcb_atom_t atom(const char* name) const
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // The 32-bit values of a property of the window.
    std::vector<uint32_t> property(QWindow* window, const char* name, xcb_atom_t type) const
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, xcb_window_t(window->winId()), atom(name), type, 0, 64),
                nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    // Whether a window manager runs on the display: it names its window on the root.
    bool windowManagerRuns() const
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
                nullptr),
            &std::free);
        return reply && xcb_get_property_value_length(reply.get()) > 0;
    }

    xcb_connection_t* connection = nullptr;
};

TEST_F(WidgetWindowX11, AsksForItsPlaceOnTheDesktopBeforeAnyWindowManagerManagesIt)
{
    // A session's widget host may start before its window manager: the states must be on the
    // window for the window manager to find when it takes the window on.
    ASSERT_FALSE(windowManagerRuns()) << "needs a display without a window manager, where only the widget sets "
                                         "its window's properties (ctest's widget_window_x11 gives it one)";
    WidgetWindow widget(WidgetFamily::Small, {});
    widget.show({{CardProvider::placeholder(QDateTime::currentDateTime())}, std::nullopt});
    QDeadlineTimer deadline(10000);
    while (!widget.window()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(widget.window()->isVisible());
    QCoreApplication::processEvents();
    xcb_flush(connection);

    const std::vector<uint32_t> states = property(widget.window(), "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char* state :
         {"_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        SCOPED_TRACE(state);
        EXPECT_THAT(states, ::testing::Contains(atom(state)));
    }
    EXPECT_EQ(property(widget.window(), "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<uint32_t>{0xFFFFFFFF});
}

// A widget shown after another window lies under it, as it would with a window manager: on a
// display without one, nothing but the widget's own request puts it there.
TEST_F(WidgetWindowX11, AWidgetShownAfterAnotherWindowLiesUnderIt)
{
    ASSERT_FALSE(windowManagerRuns()) << "needs a display without a window manager (ctest's widget_window_x11)";
    QWindow other;
    other.setGeometry(0, 0, 300, 300);
    other.show();
    ASSERT_TRUE(TestLoop::spinUntil([&] { return other.isExposed(); }, 10000));
    WidgetWindow widget(WidgetFamily::Small, {});
    widget.window()->setPosition(20, 20);
    widget.show({{CardProvider::placeholder(QDateTime::currentDateTime())}, std::nullopt});
    ASSERT_TRUE(TestLoop::spinUntil([&] { return widget.window()->isExposed(); }, 10000));
    QCoreApplication::processEvents();
    xcb_flush(connection);

    // The root's children, bottom first.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    ASSERT_TRUE(tree);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> stacking(children, children + xcb_query_tree_children_length(tree.get()));
    const auto place = [&](QWindow* window) {
        return std::find(stacking.begin(), stacking.end(), xcb_window_t(window->winId())) - stacking.begin();
    };
    ASSERT_LT(place(&other), qsizetype(stacking.size()));
    EXPECT_LT(place(widget.window()), place(&other));
}

// The picker of a small widget offers every card of a long index where it can be reached: each
// title lies on screen inside a window that shows it.
TEST_F(WidgetWindowX11, APickerOfManyCardsShowsEveryOneWithinItsWindow)
{
    QStringList titles;
    QString picked;
    std::vector<view::MenuItem> items;
    for (int i = 0; i < 14; ++i) {
        titles << QStringLiteral("Card number %1").arg(i);
        items.push_back({titles.back(), {}, [&picked, title = titles.back()] { picked = title; }});
    }
    WidgetWindow widget(WidgetFamily::Small, [items] { return items; });
    widget.show({{CardProvider::placeholder(QDateTime::currentDateTime())}, std::nullopt});
    QDeadlineTimer deadline(10000);
    while (!widget.window()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(widget.window()->isExposed());

    const QPointF at(40, 40);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, at, widget.window()->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.window(), &event);
    }
    QDeadlineTimer shown(10000);
    const auto titleItem = [](const QString& title) -> std::pair<QQuickItem*, QQuickWindow*> {
        for (QWindow* each : QGuiApplication::topLevelWindows()) {
            auto* window = qobject_cast<QQuickWindow*>(each);
            if (QQuickItem* item = window && window->isVisible() ? textItem(window, title) : nullptr)
                return {item, window};
        }
        return {nullptr, nullptr};
    };
    while (!titleItem(titles.back()).first && !shown.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        const auto [item, window] = titleItem(title);
        ASSERT_TRUE(item);
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(rect))
            << rect.y() << " + " << rect.height() << " in a window of " << window->height();
    }

    // A click on a card picks it and closes the picker.
    const auto [item, window] = titleItem(titles[12]);
    ASSERT_TRUE(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, centre, centre, window->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
    QDeadlineTimer closed(10000);
    while ((picked.isEmpty() || widget.picker()) && !closed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(picked, titles[12]);
    EXPECT_FALSE(widget.picker());
}

} // namespace
} // namespace merrowby::widgets
