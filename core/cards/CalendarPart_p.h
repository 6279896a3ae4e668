#pragma once

// The part of kind "calendar": a list of events in a month grid, an agenda, a day, a week of day
// columns or a year of small months, under a header that names the page, pages back and
// forward, returns with "Today" and, when the document offers several views, switches between
// them (the person's pick remembered per card through `ViewMemory`).
//
//   view::View v = CalendarPart{part, context}.body();

#include "core/cards/CalendarEventTexts_p.h"
#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/time/DayLayout.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct CalendarPart {
    JSONObject part; // as written
    CardContext context;

    // What the person changed while the part is shown.
    struct Paging {
        long long offset = 0;          // pages after (positive) or before the anchor's page
        std::optional<QString> picked; // the view chosen in the switch
        // What the part showed when `picked` and `offset` were set: a new evaluated view clears
        // the pick, a new card width the offset.
        std::optional<QString> pickedUnder;
        CardWidth offsetWidth = CardWidth::Default;
        friend bool operator==(const Paging&, const Paging&) = default;
    };

    view::View body() const;

    // The calendar every date of the part is computed in: the locale's calendar system, the
    // scope's zone and locale, the locale's first weekday.
    TimeMath::Calendar calendar() const;
    std::vector<TimeMath::Event> events(const TimeMath::Calendar& calendar) const;
    // The offered views: "views"' names of views, in document order.
    QStringList views() const;
    // The evaluated "view" when it is a text.
    std::optional<QString> viewValue() const;
    QString currentView(const std::optional<QString>& picked) const;
    // The remembered pick's key; none when the view is bound to state or the card has no
    // view-state key.
    std::optional<QString> storedViewKey() const;
    // The time the part is drawn for: in a widget the snapshot's (the scope's now, which a
    // timeline entry sets to its own time), else the current time.
    Instant drawnAt() const;
    // The anchor: "date", else the time drawn for.
    Instant anchor(const TimeMath::Calendar& calendar) const;
    // The clamped "days" and "limit" of an agenda page.
    int agendaDays() const;
    int agendaLimit() const;
    bool workWeek() const;
    // The page's title in the header.
    QString title(const QString& view, Instant page, long long offset, const TimeMath::Calendar& calendar) const;

    static QString viewLabel(const QString& view);
    static QString stepUnit(const QString& view, int days, bool narrow);
    // "Today" and "Next N days" are the page of `now`'s day (the time drawn for).
    static QString agendaTitle(Instant page, int days, bool atStart, const TimeMath::Calendar& calendar, Instant now);
    static bool isView(const QString& name);

    static constexpr int defaultDays = 7;
    static constexpr int maxDays = 60;
    static constexpr int defaultLimit = 20;
    static constexpr int maxLimit = 200;
    static constexpr double spacing = 6;
    static constexpr double headerSpacing = 8;
    static constexpr double textSize = 11;
};

// Date texts of the calendar's pages beside CalendarEventTexts_p.h's, in its calendar, locale
// and zone.
namespace CalendarTexts {
// The moment through a date template (such as "MMMMy").
QString format(const QString& skeleton, Instant at, const TimeMath::Calendar& calendar);
// Two moments as a date interval of a template.
QString interval(const QString& skeleton, Instant from, Instant to, const TimeMath::Calendar& calendar);
} // namespace CalendarTexts

// The pages the calendar part hands its dates to. Each is a plain value rebuilt on every draw.
struct CalendarPage {
    std::shared_ptr<const CalendarPart> calendarPart;
    TimeMath::Calendar calendar;
    // Shared: every day cell's and hour's click holds the page, and a page may hold thousands.
    std::shared_ptr<const std::vector<TimeMath::Event>> events = std::make_shared<const std::vector<TimeMath::Event>>();
    Instant now = 0;

    view::Color eventColor(const TimeMath::Event& event) const;
    // The part's "on_day" when it is a string.
    std::optional<QString> dayAction() const;
    // Runs "on_day" for a moment of a day with the day's events.
    void runDay(const QString& action, Instant date, Instant day) const;
    // An event's view as an `EventButton`: its quick view, or "on_select", on a click.
    view::View eventButton(const TimeMath::Event& event, const view::View& content, const QString& label) const;
};

// The month grid: weekday letters over six weeks of day cells.
struct MonthGrid {
    CalendarPage page;
    Instant month = 0;

    // One cell of the grid.
    struct Day {
        Instant day = 0;
        int number = 0;
        bool inMonth = false;
        bool isToday = false;
        std::vector<TimeMath::Event> events;
    };
    std::vector<Day> days() const;
    // The marks: "fill" tints days with events, anything else draws dots.
    bool fills() const;
    view::View body() const;
    view::View cell(const Day& day) const;
    // The cell's spoken text: the complete date, with ", N event(s)" when it has any.
    QString accessibility(const Day& day) const;

    static constexpr int maxDots = 3;
    static constexpr double dotSide = 4;
    static constexpr double gap = 2;
    static constexpr double fillOpacity = 0.22;
    static constexpr double outsideOpacity = 0.5;
};

// The year: its months as small grids of day squares shaded by their number of events.
struct YearView {
    CalendarPage page;
    Instant year = 0;
    std::function<void(Instant month)> open; // none: months don't open

    // The shade of a day's square: 0.25...1 by its count against the busiest day's.
    static double opacity(int count, int highest);
    int monthsPerRow() const;
    view::View body() const;

    static constexpr double monthGap = 10;
    static constexpr double nameGap = 3;
    static constexpr double dayGap = 1.5;
    static constexpr double corner = 2;
};

// The hour grid of a day page or a week page: a column per day with its events as blocks.
struct DayWeekView {
    CalendarPage page;
    std::vector<Instant> days;
    TimeMath::HourRange hours;

    double gridHeight() const { return double(hours.length()) * hourHeight; }
    view::View body() const;
    view::View dayColumn(Instant day, const TimeMath::DayLayout& layout) const;
    view::View block(const TimeMath::Block& block, bool compact) const;

    static constexpr double hourHeight = 26;
    static constexpr double labelWidth = 34;
    static constexpr double columnGap = 2;
    static constexpr double rowGap = 4;
    static constexpr double minimumBlock = 14;
    static constexpr double compactLane = 56;
    static constexpr double nowLine = 1.5;
};

} // namespace merrowby
