// Dragging out of a card drawn offscreen, through Qt's own drag: a press on a part with "drag"
// that moves 4 points starts the drag, the drop target is offered the files as URLs (or the
// text), and the part's on_dragged runs once the target took it. The code that awaits the drag
// resumes after Qt's drag loop has returned, never inside it, also when the card was taken down
// during the drag.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/surfaces/Dragging.h"
#include "ui/view/DragSource_p.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// What the test host saw.
struct Host {
    std::vector<std::pair<QString, JSONObject>> actions;
    std::vector<std::pair<bool, int>> ended; // taken, the loop level it was told at
};

// A host whose drag source offers a payload's files as URLs (the app's screening is its own
// test) and records how drags end.
CardContext context(const std::shared_ptr<Host>& host)
{
    const Scope scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    CardContext c(
        scope, CardWidth::Default, std::nullopt, false, {},
        [host](const QString& name, const JSONObject& args) { host->actions.emplace_back(name, args); },
        [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
    c.dragSource = [host](const DragPayload& payload, std::function<void()> dragged) {
        view::DragOut out;
        out.items = [payload]() -> std::optional<std::vector<view::DragItem>> {
            std::vector<view::DragItem> items;
            if (payload.kind == DragPayload::Kind::Text)
                items.push_back({QUrl(), payload.text});
            for (const QString& path : payload.files)
                if (path != QLatin1String("/refused"))
                    items.push_back({QUrl::fromLocalFile(path), QString()});
            return items.empty() ? std::nullopt : std::optional(items);
        };
        out.ended = [host, dragged](bool taken) {
            host->ended.emplace_back(taken, loopLevel());
            if (taken)
                dragged();
        };
        return view::rectangle().fill(view::Color::clear()).onDragOut(std::move(out));
    };
    return c;
}

view::View card(const std::shared_ptr<Host>& host, const QByteArray& layout, const QString& id = "card")
{
    return CardView(*JSONValue::parse(layout), std::nullopt, std::nullopt, context(host), {}).body().id(id);
}

// Qt's offscreen platform answers every drag with "ignored" at once, without a drag loop; the
// drags themselves run on a display (the drag_out_x11 test runs this suite under Xvfb).
bool dragsRun()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

QQuickItem* textItem(QQuickItem* root, const QString& text)
{
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->isVisible() && item->property("text").toString() == text)
            return item;
    return nullptr;
}

QPointF centre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void mouse(QQuickWindow* window, QEvent::Type type, QPointF at, bool held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, at, window->mapToGlobal(at), button, held ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

// On a display the window must be on screen for a drag to find it (offscreen ones are shown).
void shown(QQuickWindow* window)
{
    if (window->isExposed())
        return;
    window->show();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, window] {
        if (window->isExposed())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
}

// A drop target laid over part of the window that takes what it is offered and keeps it.
class Target : public QQuickItem {
public:
    explicit Target(QQuickItem* parent, bool takes) : QQuickItem(parent), takes_(takes)
    {
        setFlag(ItemAcceptsDrops, true);
        setZ(1000);
    }
    QList<QUrl> urls;
    QString text;
    int level = -1;
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { takes_ ? e->acceptProposedAction() : e->ignore(); }
    void dragMoveEvent(QDragMoveEvent* e) override { takes_ ? e->acceptProposedAction() : e->ignore(); }
    void dropEvent(QDropEvent* e) override
    {
        ++drops;
        urls = e->mimeData()->urls();
        text = e->mimeData()->hasText() ? e->mimeData()->text() : QString();
        level = loopLevel();
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

private:
    bool takes_;
};

// A card with a draggable part above a part the target covers.
struct Scene {
    std::shared_ptr<Host> host = std::make_shared<Host>();
    ui::OffscreenView v{{.width = 420}};
    QQuickItem* source = nullptr;
    Target* target = nullptr;

    Scene(const QByteArray& dragged, bool takes = true)
    {
        v.setView(card(host, R"({"column": [{"text": "Report", "drag": )" + dragged
                                 + R"(, "on_dragged": "moved"}, {"text": "Elsewhere"}]})"));
        v.grab();
        shown(v.window());
        QQuickItem* root = v.host().itemFor("card");
        source = root ? textItem(root, "Report") : nullptr;
        QQuickItem* elsewhere = root ? textItem(root, "Elsewhere") : nullptr;
        if (!elsewhere)
            return;
        target = new Target(v.window()->contentItem(), takes);
        const QPointF at = elsewhere->mapToScene(QPointF());
        target->setPosition(at);
        target->setSize(elsewhere->size());
    }

    // Presses on the source, moves 5 points and, from inside the drag, runs `during` and lets
    // go over the target. Returns once the drag is over and the awaiting code has had its turn.
    void drag(const std::function<void()>& during = {})
    {
        QQuickWindow* w = v.window();
        const QPointF from = centre(source);
        mouse(w, QEvent::MouseButtonPress, from, true);
        mouse(w, QEvent::MouseMove, from + QPointF(5, 0), true);
        ASSERT_TRUE(ui::DragMonitor::instance().dragging());
        QTimer::singleShot(20, w, [this, w, during] {
            if (during)
                during();
            const QPointF to = centre(target);
            mouse(w, QEvent::MouseMove, to, true);
            mouse(w, QEvent::MouseButtonRelease, to, false);
        });
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
            if (!ui::DragMonitor::instance().dragging())
                loop.quit();
        });
        poll.start(5);
        loop.exec();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(DragOut, FilesGoAsURLsAndTheAwaitingCodeResumesOutsideTheDragLoop)
{
    if (!dragsRun())
        GTEST_SKIP() << "no drag loop on the offscreen platform";
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt");
    const QString b = dir.filePath("b.txt");
    Scene s(QByteArray(R"({"files": [")") + a.toUtf8() + R"(", "/refused", ")" + b.toUtf8() + R"("]})");
    ASSERT_NE(s.source, nullptr);
    ASSERT_NE(s.target, nullptr);
    s.drag();
    ASSERT_FALSE(ui::DragMonitor::instance().dragging());
    EXPECT_EQ(s.target->drops, 1);
    EXPECT_EQ(s.target->urls, (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    // The drop came inside Qt's drag loop, one level below the test's; the end was told after it.
    EXPECT_EQ(s.target->level, 2);
    ASSERT_EQ(s.host->ended.size(), 1u);
    EXPECT_TRUE(s.host->ended[0].first);
    EXPECT_EQ(s.host->ended[0].second, 1);
    ASSERT_EQ(s.host->actions.size(), 1u);
    EXPECT_EQ(s.host->actions[0].first, "moved");
    EXPECT_EQ(s.host->actions[0].second.value("item"), JSONValue::array({a, "/refused", b}));
}

TEST(DragOut, TextIsOfferedAsTextAndARefusedDropRunsNoAction)
{
    if (!dragsRun())
        GTEST_SKIP() << "no drag loop on the offscreen platform";
    Scene s(R"({"text": "hello"})", false);
    ASSERT_NE(s.source, nullptr);
    s.drag();
    EXPECT_EQ(s.target->drops, 0);
    ASSERT_EQ(s.host->ended.size(), 1u);
    EXPECT_FALSE(s.host->ended[0].first);
    EXPECT_EQ(s.host->ended[0].second, 1);
    EXPECT_TRUE(s.host->actions.empty());

    Scene t(R"({"text": "hello"})");
    t.drag();
    EXPECT_EQ(t.target->text, "hello");
    EXPECT_TRUE(t.target->urls.isEmpty());
    ASSERT_EQ(t.host->actions.size(), 1u);
    EXPECT_EQ(t.host->actions[0].second.value("item"), JSONValue("hello"));
}

TEST(DragOut, ACardTakenDownDuringTheDragIsStillToldOutsideTheDragLoop)
{
    if (!dragsRun())
        GTEST_SKIP() << "no drag loop on the offscreen platform";
    Scene s(R"({"text": "hello"})");
    ASSERT_NE(s.source, nullptr);
    // The card is replaced by another of the same size: every item of the old one goes.
    s.drag([&s] {
        s.v.setView(card(s.host, R"({"column": [{"text": "Report"}, {"text": "Elsewhere"}]})", "other"));
        s.v.grab();
    });
    EXPECT_FALSE(ui::DragMonitor::instance().dragging());
    EXPECT_EQ(s.target->drops, 1);
    // The drop happened, so the end is told and the part's action runs, after the drag's loop.
    ASSERT_EQ(s.host->ended.size(), 1u);
    EXPECT_TRUE(s.host->ended[0].first);
    EXPECT_EQ(s.host->ended[0].second, 1);
    ASSERT_EQ(s.host->actions.size(), 1u);
    EXPECT_EQ(s.host->actions[0].first, "moved");
    EXPECT_EQ(s.host->actions[0].second.value("item"), JSONValue("hello"));
}

TEST(DragOut, AButtonLetGoBeforeTheDragLoopBeginsEndsTheDragUntaken)
{
    if (!dragsRun())
        GTEST_SKIP() << "no drag loop on the offscreen platform";
    Scene s(R"({"text": "hello"})");
    ASSERT_NE(s.source, nullptr);
    QQuickWindow* w = s.v.window();
    const QPointF from = centre(s.source);
    mouse(w, QEvent::MouseButtonPress, from, true);
    mouse(w, QEvent::MouseMove, from + QPointF(5, 0), true);
    ASSERT_TRUE(ui::DragMonitor::instance().dragging());
    // The release arrives before the drag's loop has started: that loop must not wait for it.
    mouse(w, QEvent::MouseButtonRelease, from + QPointF(5, 0), false);
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (!ui::DragMonitor::instance().dragging())
            loop.quit();
    });
    poll.start(5);
    bool stuck = false;
    QTimer::singleShot(800, w, [&stuck, w, from] {
        // A drag still waiting is ended by a second release, so the suite goes on.
        stuck = ui::DragMonitor::instance().dragging();
        if (stuck)
            mouse(w, QEvent::MouseButtonRelease, from + QPointF(5, 0), false);
    });
    loop.exec();
    EXPECT_FALSE(stuck);
    EXPECT_EQ(s.host->ended, (std::vector<std::pair<bool, int>>{{false, 1}}));
    EXPECT_TRUE(s.host->actions.empty());
}

TEST(DragOut, ShortMovesNothingToDragAndTextFieldsStartNoDrag)
{
    {
        // 3.9 points is no drag; a drag source with nothing to offer lets the press go on.
        Scene s(R"("/refused")");
        ASSERT_NE(s.source, nullptr);
        QQuickWindow* w = s.v.window();
        const QPointF from = centre(s.source);
        mouse(w, QEvent::MouseButtonPress, from, true);
        mouse(w, QEvent::MouseMove, from + QPointF(3.9, 0), true);
        EXPECT_FALSE(ui::DragMonitor::instance().dragging());
        mouse(w, QEvent::MouseMove, from + QPointF(6, 0), true);
        EXPECT_FALSE(ui::DragMonitor::instance().dragging());
        mouse(w, QEvent::MouseButtonRelease, from + QPointF(6, 0), false);
    }
    {
        // Nested sources: the smaller one under the press drags; over a text field, none does.
        const auto host = std::make_shared<Host>();
        ui::OffscreenView v({.width = 420});
        v.setView(card(host, R"({"row": [{"text": "Inner", "drag": {"text": "inner"}},
                                          {"field": "Note", "bind": "$note", "drag": {"text": "field"}}],
                                 "drag": {"text": "outer"}})"));
        v.grab();
        QQuickItem* root = v.host().itemFor("card");
        ASSERT_NE(root, nullptr);
        QQuickItem* inner = textItem(root, "Inner");
        ASSERT_NE(inner, nullptr);
        ui::DragSourceItem* found = ui::DragMonitor::instance().sourceAt(v.window(), centre(inner));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->drag().items(), (std::vector<view::DragItem>{{QUrl(), "inner"}}));
        QQuickItem* field = nullptr;
        for (QQuickItem* item : root->findChildren<QQuickItem*>())
            if (item->inherits("merrowby::ui::TextFieldItem"))
                field = item;
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(ui::DragMonitor::instance().sourceAt(v.window(), centre(field)), nullptr);
    }
}

TEST(DragOut, ImagesFanOutSixPointsAnItemUpToTheFifth)
{
    const struct {
        int items;
        int side;
    } cases[] = {{1, 32}, {2, 38}, {5, 56}, {6, 56}, {40, 56}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        const std::vector<view::DragItem> items(std::size_t(c.items), view::DragItem{QUrl(), "x"});
        const QImage image = ui::DragMonitor::image(items, 1);
        EXPECT_EQ(image.size(), QSize(c.side, c.side));
    }
}

} // namespace merrowby
