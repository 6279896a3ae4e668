// A calendar part's agenda page drawn offscreen: the rows lay out one under another with their
// coloured dots. MERROWBY_PNG_DIR keeps the picture to look at.

#include "core/cards/CardContext.h"
#include "core/cards/Design.h"
#include "core/cards/PartView.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "ui/view/Offscreen.h"

#include <QColor>
#include <QImage>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

constexpr double monday = 1714953600; // Monday 2024-05-06T00:00:00Z

const char* events = R"([
    {"title": "Stand-up", "start": "2024-05-06T09:30:00Z", "location": "Room 4", "hue": "teal"},
    {"title": "Dentist", "start": "2024-05-06T15:00:00Z", "end": "2024-05-06T16:00:00Z", "hue": "red"},
    {"title": "Late show", "start": "2024-05-06T22:00:00Z", "end": "2024-05-07T01:00:00Z"},
    {"title": "Holiday", "date": "2024-05-08", "end": "2024-05-10", "hue": "green"},
    {"title": "Trip to the coast", "start": "2024-05-08T07:00:00Z", "location": "Station, platform 2",
     "note": "Bring the tickets and the long coat."}
])";

CardContext context()
{
    return CardContext(Scope({}, QLocale(QStringLiteral("en_GB")), QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(qint64(monday) + 8 * 3600, QTimeZone::utc())),
                       CardWidth::Default, std::nullopt, false, {}, {}, {}, {}, {});
}

// Rows of the image holding a pixel close to `color`.
std::vector<int> rowsWith(const QImage& image, const QColor& color)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < 30) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

QColor qcolor(const char* hue)
{
    const view::Rgba rgba = Design::hue(QString::fromLatin1(hue))->resolve(view::ColorScheme::Light);
    return QColor::fromRgbF(float(rgba.r), float(rgba.g), float(rgba.b));
}

void keep(const QImage& image, const char* name)
{
    if (const QByteArray dir = qgetenv("MERROWBY_PNG_DIR"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + u'/' + QString::fromLatin1(name));
}

} // namespace

TEST(CalendarAgendaRender, RowsStackWithTheirDots)
{
    JSONObject part{
        {"calendar", *JSONValue::parse(QByteArray(events))}, {"view", "agenda"}, {"date", "2024-05-06"}, {"days", 7}};
    const QImage image = ui::renderImage(PartView{JSONValue(std::move(part)), context()}.body().padding(12),
                                         {.width = 340, .background = QColor(Qt::white)});
    ASSERT_FALSE(image.isNull());
    keep(image, "calendar-agenda.png");
    // The teal dot of the first row lies above the red one of the second, the green of the
    // holiday further down; each dot is about 7 points high.
    const std::vector<int> teal = rowsWith(image, qcolor("teal"));
    const std::vector<int> red = rowsWith(image, qcolor("red"));
    const std::vector<int> green = rowsWith(image, qcolor("green"));
    ASSERT_FALSE(teal.empty());
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(green.empty());
    EXPECT_LT(teal.back(), red.front());
    EXPECT_LT(red.back(), green.front());
    const double scale = image.devicePixelRatio();
    EXPECT_NEAR((teal.back() - teal.front() + 1) / scale, 7, 2);
}

} // namespace merrowby
