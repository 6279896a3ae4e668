// A drop zone drawn offscreen takes files dragged from another program: the drag lights it up,
// the drop reaches the card's host, and its dashed border is drawn with gaps.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/platform/FileInput.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using FileInput::FileDrop;
using FileInput::FileDropOutcome;

// A card with one drop zone is drawn offscreen and sent drag events through its window, while this
// coroutine stands in for the host. It stores each drop in a vector shared with the test and
// finishes without suspending, reporting success and a count of 1, which the zone later shows as
// "Done" and "1 file". Tests find the zone after a grab, and grab again after an event before
// reading the texts it shows. Another test samples the pixels of the grabbed image instead.
QCoro::Task<FileDropOutcome> record(std::shared_ptr<std::vector<FileDrop>> drops, FileDrop drop)
{
    drops->push_back(std::move(drop));
    co_return FileDropOutcome{true, 1, std::nullopt};
}

view::View card(const std::shared_ptr<std::vector<FileDrop>>& drops)
{
    const Scope scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    CardContext context(
        scope, CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
    // The callback holds its own reference to the vector, so the list lives as long as the card
    // can still report a drop.
    context.onFiles = [drops](FileDrop drop) { return record(drops, std::move(drop)); };
    const JSONValue layout = *JSONValue::parse(QByteArray(R"({"column": [
        {"drop": "Drop a note", "on": "add", "accept": ["text"]}
    ]})"));
    return CardView(layout, std::nullopt, std::nullopt, context, {}).body().id("card");
}

QStringList shownTexts(QQuickItem* root)
{
    // Any item with a non-empty "text" property counts, whatever its type; hidden ones are left
    // out, so a text from an earlier state isn't found once its item is hidden.
    QStringList out;
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->isVisible() && !item->property("text").toString().isEmpty())
            out << item->property("text").toString();
    return out;
}

// The widest item that holds the text: the zone's face.
QQuickItem* zoneItem(QQuickItem* root)
{
    QQuickItem* best = nullptr;
    // Candidates are the items that accept drops, and the largest by area wins. On equal areas the
    // first one found stays; with no candidate the result is null.
    for (QQuickItem* item : root->findChildren<QQuickItem*>())
        if (item->flags() & QQuickItem::ItemAcceptsDrops)
            if (!best || item->width() * item->height() > best->width() * best->height())
                best = item;
    return best;
}

} // namespace

TEST(DropZoneRender, DragOverAndDropReachTheHost)
{
    const auto drops = std::make_shared<std::vector<FileDrop>>();
    ui::OffscreenView v({.width = 420});
    v.setView(card(drops));
    v.grab();
    QQuickItem* root = v.host().itemFor("card");
    ASSERT_NE(root, nullptr);
    QQuickItem* zone = zoneItem(root);
    ASSERT_NE(zone, nullptr);
    EXPECT_GE(zone->height(), 116);
    EXPECT_TRUE(shownTexts(root).contains("Drop a note"));

    QTemporaryDir dir;
    QFile file(dir.filePath("note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    // Drag events keep only a pointer to the mime data, so it has to outlive both events sent
    // below.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file.fileName())});
    const QPoint at = zone->mapToScene(QPointF(zone->width() / 2, zone->height() / 2)).toPoint();

    // The enter event goes first because Qt Quick delivers a drop to the items that accepted the
    // drag when it entered.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    v.grab();
    EXPECT_TRUE(shownTexts(root).contains("Drop to add it"));

    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.window(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(drops->size(), 1u);
    EXPECT_EQ(drops->front().action, "add");
    EXPECT_EQ(drops->front().urls, QList<QUrl>{QUrl::fromLocalFile(file.fileName())});
    v.grab();
    // Both texts come from the outcome that record() returned, so they show that the host's answer
    // made its way back to the zone.
    EXPECT_TRUE(shownTexts(root).contains("Done"));
    EXPECT_TRUE(shownTexts(root).contains("1 file"));
}

TEST(DropZoneRender, DragsWithoutURLsAreRefused)
{
    const auto drops = std::make_shared<std::vector<FileDrop>>();
    ui::OffscreenView v({.width = 420});
    v.setView(card(drops));
    v.grab();
    QQuickItem* zone = zoneItem(v.host().itemFor("card"));
    ASSERT_NE(zone, nullptr);
    QMimeData data;
    // Text alone gives the mime data no URLs, so the zone has to turn the drag down on entry,
    // before any drop.
    data.setText("just words");
    const QPoint at = zone->mapToScene(QPointF(zone->width() / 2, zone->height() / 2)).toPoint();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.window(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(drops->empty());
}

TEST(DropZoneRender, RestingBorderIsDashed)
{
    const auto drops = std::make_shared<std::vector<FileDrop>>();
    view::Environment env;
    env.colorScheme = view::ColorScheme::Dark;
    ui::OffscreenView v({.width = 420, .environment = env, .background = QColor(Qt::black)});
    v.setView(card(drops));
    const QImage image = v.grab();
    QQuickItem* zone = zoneItem(v.host().itemFor("card"));
    ASSERT_NE(zone, nullptr);
    // Along the middle of the zone's left edge the outline is drawn in dashes: lit and dark runs.
    const QRectF r(zone->mapToScene(QPointF()), zone->size());
    // Items are measured in window units and the image in pixels. If a 420 wide window gave an 840
    // pixel image, the scale would be 2, and a zone starting at 10 would be sampled at x =
    // int(10.6 * 2) = 21, just inside its left edge.
    const double scale = double(image.width()) / v.window()->width();
    const int x = int((r.left() + 0.6) * scale);
    int changes = 0;
    bool lit = false;
    // Starting and stopping 20 units from the ends keeps the scan on the straight part of the
    // edge, away from the corners.
    for (int y = int((r.top() + 20) * scale); y < int((r.bottom() - 20) * scale); ++y) {
        const bool now = QColor(image.pixel(x, y)).lightness() > 40;
        if (now != lit)
            ++changes;
        lit = now;
    }
    // The scan starts out as dark, so a solid line would give a single change. Each dash passed
    // from end to end adds two, so ten changes mean about five dashes.
    EXPECT_GE(changes, 10);
}

} // namespace merrowby
