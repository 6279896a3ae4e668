// The Apps window's bottom bar drawn at the window's own width with the program's fonts: every
// label keeps to one line within the window (squeezed, labels once wrapped into columns of letters).

#include "core/shell/AppsWindowView.h"
#include "core/shell/GalleryModel.h"
#include "ui/view/Fonts.h"
#include "ui/view/Offscreen.h"
#include "ui/view/TextItem_p.h"
#include "ui/view/ViewHost.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The texts under `item` drawn on more than one line or past the bar's right edge.
QStringList misdrawn(QQuickItem* item, double width)
{
    QStringList found;
    for (QQuickItem* child : item->childItems()) {
        if (auto* text = qobject_cast<ui::TextItem*>(child)) {
            const double right = text->mapToScene(QPointF(text->width(), 0)).x();
            const QString shown = text->property("text").toString();
            // The label that gives way keeps at least its first word.
            const bool gone =
                shown.startsWith(u"Install")
                && text->width() < QFontMetricsF(text->font()).horizontalAdvance(QStringLiteral("Install"));
            if (text->property("lineCount").toInt() > 1 || right > width + 0.5 || gone)
                found << shown;
        }
        found << misdrawn(child, width);
    }
    return found;
}

} // namespace

TEST(AppsWindowBar, EveryLabelKeepsToOneLineAtTheWindowsWidth)
{
    ASSERT_TRUE(ui::installFonts());
    for (const bool selecting : {false, true}) {
        SCOPED_TRACE(selecting ? "selection bar" : "command bar");
        GalleryModel model;
        model.setSelecting(selecting);
        AppsWindowView content;
        content.grid.model = &model;
        content.installFromFolder = [] {};
        content.manageSources = [] {};
        content.fromOtherDevices = [] {};
        content.startSelecting = [] {};
        ui::OffscreenView v({.width = AppsWindowView::width});
        v.setView(content.bottomBar());
        ASSERT_FALSE(v.grab().isNull());
        EXPECT_EQ(misdrawn(v.host().rootItem(), AppsWindowView::width).join(u" | "), QString());
    }
}

} // namespace merrowby
