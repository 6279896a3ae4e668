// Steps asked to run across: the row where its ideal width fits the width offered, else the
// column, chosen again at every width.

#include "core/cards/CardContext.h"
#include "core/cards/PartView.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Offscreen.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

view::View steps(const char* part)
{
    CardContext context(Scope({}, QLocale::c(), QTimeZone::utc(), QDateTime::currentDateTimeUtc()), CardWidth::Default,
                        std::nullopt, false, {}, {}, {}, {}, {});
    return PartView{*JSONValue::parse(QByteArray(part)), context}.body();
}

TEST(StepsLayout, TheRowShowsOnlyWhenItFits)
{
    const char* across = R"({"steps": [{"name": "Ordered", "state": "done"}, {"name": "Packed", "state": "done"},
        {"name": "In transit", "state": "active"}, {"name": "Customs"}, {"name": "Delivered"}],
        "direction": "horizontal"})";
    const char* down = R"({"steps": [{"name": "Ordered", "state": "done"}, {"name": "Packed", "state": "done"},
        {"name": "In transit", "state": "active"}, {"name": "Customs"}, {"name": "Delivered"}]})";
    // The column: five rows, whatever the width.
    const int column = ui::renderImage(steps(down), {.width = 720, .scale = 1}).height();
    EXPECT_EQ(ui::renderImage(steps(down), {.width = 240, .scale = 1}).height(), column);
    // Wide enough, one row of marks over their labels: far shorter than the column.
    const int row = ui::renderImage(steps(across), {.width = 720, .scale = 1}).height();
    EXPECT_LT(row, column / 2);
    // Too narrow for the labels side by side: the column.
    EXPECT_EQ(ui::renderImage(steps(across), {.width = 240, .scale = 1}).height(), column);
}

} // namespace
} // namespace merrowby
