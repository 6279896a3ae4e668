// An app's card view and tile in real X windows (Xvfb and openbox, started by
// tests/scripts/watch-session.sh with QT_QPA_PLATFORM=xcb), driven with xdotool: the ⋯ button
// opens the menu and its "Close Window" closes; a tile's ⋯ button shows only while the pointer
// is over its header; a row tile opens from a click on its header; a clicked link reaches the
// desktop's opener (a recording xdg-open) only when the app may open it; a toast's Undo puts the
// state back; a window redrawn in place
// shows what a fresh one shows. Screenshots are kept
// under $MERROWBY_PNG_DIR, else /tmp/merrowby-cardview. Skips outside that session (the ctest
// entry fails when it skips).

#include "app/runtime/RunningApp.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/WindowContext.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/app/system/FakeTool.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

using RuntimeFixture::json;
using RuntimeFixture::spinUntil;

QString pngDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR") ? QStringLiteral("/tmp/merrowby-cardview")
                                                                        : qEnvironmentVariable("MERROWBY_PNG_DIR");
    QDir().mkpath(dir);
    return dir;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Moves the pointer to the middle of the item, and clicks when asked.
bool pointAt(const QQuickItem* item, bool click)
{
    const QPointF middle = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
    QStringList arguments{QStringLiteral("mousemove"), QString::number(int(middle.x())),
                          QString::number(int(middle.y()))};
    if (click)
        arguments << QStringLiteral("click") << QStringLiteral("1");
    return run(QStringLiteral("xdotool"), arguments);
}

// The opacity the item is drawn with, its ancestors' included.
double drawnOpacity(const QQuickItem* item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

void screenshot(const QQuickWindow& window, const QString& name)
{
    // Lets the window draw its latest frame first.
    QElapsedTimer waited;
    waited.start();
    spinUntil([&] { return waited.elapsed() > 300; });
    run(QStringLiteral("import"),
        {QStringLiteral("-window"), QString::number(window.winId()), pngDir() + QLatin1Char('/') + name});
}

class AppCardDesktop : public TestGui::Suite<AppCardDesktop, RuntimeFixture::StoreFixture> {
public:
    static bool wanted() { return TestGui::onDesktop("MERROWBY_DESKTOP_TEST"); }
    static constexpr const char* needs =
        "needs the desktop session of tests/scripts/watch-session.sh with QT_QPA_PLATFORM=xcb";

protected:
    WindowContext windows;
    // A window that shows a view host's content.
    struct Window {
        QQuickWindow window;
        std::unique_ptr<ui::ViewHost> host;

        explicit Window(int width, int height)
        {
            window.setColor(ui::windowColor(view::ColorScheme::Light));
            window.resize(width, height);
            window.setPosition(40, 40);
            host = std::make_unique<ui::ViewHost>(window.contentItem());
        }
        bool show()
        {
            window.show();
            return spinUntil([&] { return window.isExposed(); });
        }
    };
};

TEST_F(AppCardDesktop, TheMenuButtonOpensTheMenuAndCloseWindowCloses)
{
    QFile file(QStringLiteral(MERROWBY_SOURCE_DIR "/examples/water.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    install(*JSONValue::parse(file.readAll()));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("water"));
    ASSERT_TRUE(running);

    Window shown(452, 520);
    auto closed = std::make_shared<int>(0);
    AppCardView window;
    window.onClose = [closed] { ++*closed; };
    window.pinned = false;
    window.onTogglePin = [] {};
    AppCardHost card(*shown.host, *running, nullptr, windows, window);
    ASSERT_TRUE(shown.show());
    QQuickItem* menuButton = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (menuButton = shown.host->itemFor(QStringLiteral("appMenu"))) != nullptr; }));
    screenshot(shown.window, QStringLiteral("window-card.png"));
    // The library counts the app as seen while its card stands in a visible window.
    EXPECT_TRUE(AppCardHost::isShowing(QStringLiteral("water")));
    EXPECT_FALSE(AppCardHost::isShowing(QStringLiteral("kettle")));

    ASSERT_TRUE(pointAt(menuButton, true));
    // The menu opens in a window of its own, under the button.
    const auto menuRow = [](int index) -> QQuickItem* {
        ui::MenuWindow* menu = ui::MenuWindow::current();
        return menu ? menu->host().itemFor(QStringLiteral("menu.") + QString::number(index)) : nullptr;
    };
    ASSERT_TRUE(spinUntil([&] { return menuRow(0) && ui::MenuWindow::current()->window()->isExposed(); }));
    const QPointF under = menuButton->mapToGlobal(QPointF(0, menuButton->height()));
    EXPECT_NEAR(ui::MenuWindow::current()->window()->y(), under.y(), 1);
    screenshot(*ui::MenuWindow::current()->window(), QStringLiteral("window-menu.png"));

    // "Keep on Top" then "Close Window": the second entry.
    QQuickItem* close = menuRow(1);
    ASSERT_TRUE(close);
    ASSERT_TRUE(pointAt(close, true));
    EXPECT_TRUE(spinUntil([&] { return *closed == 1; }));
    // The menu closed with the choice.
    EXPECT_TRUE(spinUntil([&] { return ui::MenuWindow::current() == nullptr; }));
    shown.window.hide();
    EXPECT_FALSE(AppCardHost::isShowing(QStringLiteral("water")));
}

TEST_F(AppCardDesktop, ATilesMenuButtonShowsOnHoverAndARowOpensFromItsHeader)
{
    install(json(R"({"schema": "merrowby/v0", "app": "kettle", "name": "Kettle", "permissions": [],
        "state": {"temp": {"type": "number", "default": 92}},
        "views": {"menubar": {"label": "{$temp}°", "in_menu": "row"}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Kettle"}, {"stat": "$temp", "label": "Water"}]}}]})"));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("kettle"));
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->validation().ok);

    Window shown(340, 300);
    auto open = std::make_shared<bool>(false);
    const auto draw = [&] {
        AppTile tile;
        tile.app = AppCards::faceOf(*running, windows.cards);
        tile.handlers = AppCards::handlersFor(*running, nullptr, windows.cards);
        tile.expanded = view::Binding<bool>{[open] { return *open; }, [open](bool value) { *open = value; }};
        shown.host->setView(tile.body().padding(8));
    };
    draw();
    ASSERT_TRUE(shown.show());
    QQuickItem* menuButton = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (menuButton = shown.host->itemFor(QStringLiteral("appMenu"))) != nullptr; }));
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    EXPECT_TRUE(spinUntil([&] { return drawnOpacity(shown.host->itemFor(QStringLiteral("appMenu"))) == 0; }));

    QQuickItem* header = shown.host->itemFor(QStringLiteral("tileHeader"));
    ASSERT_TRUE(header);
    ASSERT_TRUE(pointAt(header, false));
    EXPECT_TRUE(spinUntil([&] { return drawnOpacity(shown.host->itemFor(QStringLiteral("appMenu"))) == 1; }));
    screenshot(shown.window, QStringLiteral("tile-hover.png"));

    // A click on the header (not on its buttons) opens the row.
    const QPointF left = header->mapToGlobal(QPointF(60, header->height() / 2));
    ASSERT_TRUE(
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(int(left.x())),
                                        QString::number(int(left.y())), QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(spinUntil([&] { return *open; }));
    draw();
    EXPECT_TRUE(spinUntil([&] {
        shown.host->flush();
        return view::texts(shown.host->element()).contains(QStringLiteral("Water"));
    }));
    screenshot(shown.window, QStringLiteral("tile-open.png"));
}

TEST_F(AppCardDesktop, AClickedLinkOpensInTheDesktopsBrowserOnlyWhenTheAppMayOpenIt)
{
    install(json(R"({"schema": "merrowby/v0", "app": "links", "name": "Links", "permissions": ["open:url"],
        "cards": [{"id": "main", "layout": {"column": [{"text": "Reading"},
            {"link": "Read the guide", "url": "https://example.org/guide?page=2"},
            {"link": "Open a local file", "url": "file:///etc/passwd"}]}}]})"));
    // The program's opener, as the launch gives it.
    services.openURL = [](QUrl url, std::function<void(bool)> done) { DesktopOpener::open(url, std::move(done)); };
    std::unique_ptr<RunningApp> running = load(QStringLiteral("links"));
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->actions().canRun());
    FakeOpener opener(0);

    Window shown(452, 300);
    AppCardHost card(*shown.host, *running, nullptr, windows, AppCardView{});
    ASSERT_TRUE(shown.show());
    // The link's label, drawn in a text item of its own.
    const auto label = [&](const QString& start) -> QQuickItem* {
        for (QQuickItem* item : shown.window.contentItem()->findChildren<QQuickItem*>())
            if (item->property("contentHeight").isValid() && item->property("text").toString().startsWith(start))
                return item;
        return nullptr;
    };
    QQuickItem* guide = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (guide = label(QStringLiteral("Read the guide"))) != nullptr; }));
    ASSERT_TRUE(pointAt(guide, true));
    EXPECT_TRUE(spinUntil([&] { return !opener.arguments().isEmpty(); }));
    EXPECT_EQ(opener.arguments(), QStringList{QStringLiteral("https://example.org/guide?page=2")});

    // A file link opens nothing; the card says why under it.
    QQuickItem* local = label(QStringLiteral("Open a local file"));
    ASSERT_TRUE(local);
    ASSERT_TRUE(pointAt(local, true));
    EXPECT_TRUE(spinUntil([&] { return label(QStringLiteral("'file:///etc/passwd' isn't a web or mail link")); }));
    screenshot(shown.window, QStringLiteral("link-refused.png"));
    EXPECT_EQ(opener.arguments().size(), 1);
}

// A right-click on a list row opens the row's menu (its swipe entries, then the row template's
// own), and on a part with its own menu that part's; choosing an entry runs the action.
TEST_F(AppCardDesktop, ARightClickOpensTheMenuOfARowAndOfAPart)
{
    install(json(R"({"schema": "merrowby/v0", "app": "errands", "name": "Errands", "permissions": [],
        "state": {"tasks": {"type": "list", "default": [{"id": "t1", "title": "Buy oat milk"},
                                                         {"id": "t2", "title": "Book the dentist"}]},
                  "last": {"type": "text", "default": ""}},
        "actions": {"open": {"args": {"id": "text"}, "steps": [{"set": {"last": "open"}}]},
                    "remove": {"args": {"id": "text"}, "steps": [{"set": {"last": "$args.id"}}]},
                    "pin": {"steps": [{"set": {"last": "pinned"}}]},
                    "note": {"steps": [{"set": {"last": "noted"}}]}},
        "cards": [{"id": "main", "layout": {"column": [
            {"text": "Today", "context_menu": [{"label": "Take a note", "on": "note", "icon": "pencil"}]},
            {"list": "$tasks",
             "item": {"cell": "$item.title", "on": "open", "args": {"id": "$item.id"},
                      "context_menu": [{"label": "Remove", "on": "remove", "style": "destructive",
                                        "args": {"id": "$item.id"}}]},
             "swipe": {"leading": [{"label": "Pin", "on": "pin", "icon": "pin"}]}},
            {"text": "Last: {$last}"}]}}]})"));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("errands"));
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->validation().ok);

    Window shown(452, 360);
    AppCardHost card(*shown.host, *running, nullptr, windows, AppCardView{});
    ASSERT_TRUE(shown.show());
    const auto label = [&](QQuickItem* under, const QString& text) -> QQuickItem* {
        for (QQuickItem* item : under->findChildren<QQuickItem*>())
            if (item->isVisible() && item->property("contentHeight").isValid()
                && item->property("text").toString() == text)
                return item;
        return nullptr;
    };
    const auto rightClick = [](const QQuickItem* item) {
        const QPointF middle = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(int(middle.x())), QString::number(int(middle.y())),
                    QStringLiteral("click"), QStringLiteral("3")});
    };
    // Menus open in a window of their own.
    const auto inMenu = [&](const QString& text) -> QQuickItem* {
        ui::MenuWindow* menu = ui::MenuWindow::current();
        return menu && menu->window()->isExposed() ? label(menu->window()->contentItem(), text) : nullptr;
    };
    QQuickItem* row = nullptr;
    ASSERT_TRUE(
        spinUntil([&] { return (row = label(shown.window.contentItem(), QStringLiteral("Book the dentist"))); }));
    ASSERT_TRUE(rightClick(row));
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (remove = inMenu(QStringLiteral("Remove"))); }))
        << "a right-click on the row opened no menu";
    EXPECT_TRUE(inMenu(QStringLiteral("Pin")));
    // The menu opens where the pointer is.
    EXPECT_EQ(ui::MenuWindow::current()->window()->position(), QCursor::pos());
    screenshot(*ui::MenuWindow::current()->window(), QStringLiteral("row-menu.png"));
    ASSERT_TRUE(pointAt(remove, true));
    EXPECT_TRUE(spinUntil([&] { return label(shown.window.contentItem(), QStringLiteral("Last: t2")) != nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return ui::MenuWindow::current() == nullptr; }));

    QQuickItem* title = label(shown.window.contentItem(), QStringLiteral("Today"));
    ASSERT_TRUE(title);
    ASSERT_TRUE(rightClick(title));
    QQuickItem* note = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (note = inMenu(QStringLiteral("Take a note"))); }))
        << "a right-click on the part opened no menu";
    screenshot(*ui::MenuWindow::current()->window(), QStringLiteral("part-menu.png"));
    ASSERT_TRUE(pointAt(note, true));
    EXPECT_TRUE(spinUntil([&] { return label(shown.window.contentItem(), QStringLiteral("Last: noted")) != nullptr; }));
}

// A button whose action clears a note and toasts with Undo: the toast shows over the card in
// every window of the app (as in the tray's panel and a pop-out at once), and its Undo, clicked in
// one, takes the toast away from both and puts the note back.
TEST_F(AppCardDesktop, AToastWithUndoShowsOverTheCardAndUndoPutsTheStateBack)
{
    install(json(R"({"schema": "merrowby/v0", "app": "jotter", "name": "Jotter", "permissions": [],
        "state": {"note": {"type": "text", "default": "Buy oat milk"}},
        "actions": {
            "clear": {"steps": [
                {"toast": {"text": "Cleared the note", "undo": "restore", "args": {"note": "$note"}}},
                {"set": {"note": ""}}]},
            "restore": {"args": {"note": "text"}, "steps": [{"set": {"note": "$args.note"}}]}},
        "cards": [{"id": "main", "layout": {"column": [{"text": "Note: {$note}"},
                                                        {"button": "Clear", "on": "clear"}]}}]})"));
    std::unique_ptr<RunningApp> running = load(QStringLiteral("jotter"));
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->validation().ok);
    ASSERT_TRUE(running->actions().canRun());

    Window shown(360, 260);
    AppCardHost card(*shown.host, *running, nullptr, windows, AppCardView{});
    Window other(360, 260);
    other.window.setPosition(420, 40);
    AppCardHost otherCard(*other.host, *running, nullptr, windows, AppCardView{});
    ASSERT_TRUE(shown.show());
    ASSERT_TRUE(other.show());
    const auto label = [](const Window& in, const QString& text) -> QQuickItem* {
        for (QQuickItem* item : in.window.contentItem()->findChildren<QQuickItem*>())
            if (item->isVisible() && item->property("contentHeight").isValid()
                && item->property("text").toString() == text)
                return item;
        return nullptr;
    };
    QQuickItem* clear = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (clear = label(shown, QStringLiteral("Clear"))) != nullptr; }));
    EXPECT_FALSE(label(shown, QStringLiteral("Cleared the note")));
    ASSERT_TRUE(pointAt(clear, true));

    QQuickItem* undo = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (undo = label(shown, QStringLiteral("Undo"))) != nullptr; }))
        << "the click showed no toast";
    EXPECT_TRUE(spinUntil([&] { return label(shown, QStringLiteral("Note: ")) != nullptr; }));
    EXPECT_TRUE(label(shown, QStringLiteral("Cleared the note")));
    EXPECT_TRUE(spinUntil([&] { return label(other, QStringLiteral("Cleared the note")) != nullptr; }));
    EXPECT_EQ(running->state().values().value(QStringLiteral("note")), JSONValue(""));
    // The toast lies over the bottom of the card (below its first line, level with its button).
    const auto scene = [](const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    const QRectF drawn = scene(undo);
    EXPECT_GT(drawn.top(), scene(label(shown, QStringLiteral("Note: "))).bottom());
    EXPECT_LT(drawn.top(), scene(clear).bottom());
    EXPECT_TRUE(QRectF(0, 0, shown.window.width(), shown.window.height()).contains(drawn));
    screenshot(shown.window, QStringLiteral("toast-undo.png"));

    ASSERT_TRUE(pointAt(undo, true));
    EXPECT_TRUE(spinUntil([&] { return label(shown, QStringLiteral("Note: Buy oat milk")) != nullptr; }));
    EXPECT_EQ(running->state().values().value(QStringLiteral("note")), JSONValue("Buy oat milk"));
    EXPECT_TRUE(spinUntil([&] {
        return !label(shown, QStringLiteral("Cleared the note")) && !label(other, QStringLiteral("Cleared the note"));
    }));
    EXPECT_TRUE(label(other, QStringLiteral("Note: Buy oat milk")));
    screenshot(shown.window, QStringLiteral("toast-undone.png"));
}

} // namespace
// What the X server shows of a window redrawn in place, after a change that moves items all over
// it and after one that changes a single text, is what a window drawing that tree afresh shows.
TEST_F(AppCardDesktop, AWindowRedrawnInPlaceShowsWhatAFreshWindowShows)
{
    using namespace view;
    auto tree = [](int count, const QString& note) {
        std::vector<View> rows;
        for (int r = 0; r < 8; ++r)
            rows.push_back(hstack({
                text(QStringLiteral("Row %1: %2 done").arg(r).arg(count)),
                text(QString::number(count * 11)).font(Font::system(22)),
                text("live").padding(EdgeInsets{2, 6, 2, 6}).background(capsule().fill(Color::hue(Hue::Green))),
                button("Add", [] {}),
            }));
        rows.push_back(text(note));
        return vstack(HAlign::Leading, 6, rows).padding(10);
    };
    const auto shot = [](const QQuickWindow& window, const QString& name) {
        screenshot(window, name);
        return QImage(pngDir() + QLatin1Char('/') + name).convertToFormat(QImage::Format_RGB32);
    };
    Window redrawn(360, 420);
    redrawn.host->setView(tree(1, QStringLiteral("Note")));
    ASSERT_TRUE(redrawn.show());
    shot(redrawn.window, QStringLiteral("redraw-first.png"));
    const struct {
        int count;
        const char* note;
        const char* name;
    } steps[] = {{14, "Note", "redraw-moved"}, {14, "A longer note", "redraw-one-text"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        redrawn.host->setView(tree(step.count, QString::fromUtf8(step.note)));
        redrawn.host->flush();
        const QImage inPlace = shot(redrawn.window, QString::fromUtf8(step.name) + QStringLiteral(".png"));
        Window fresh(360, 420);
        fresh.host->setView(tree(step.count, QString::fromUtf8(step.note)));
        ASSERT_TRUE(fresh.show());
        const QImage afresh = shot(fresh.window, QString::fromUtf8(step.name) + QStringLiteral("-fresh.png"));
        ASSERT_FALSE(inPlace.isNull());
        EXPECT_TRUE(inPlace == afresh);
    }
}

} // namespace merrowby
