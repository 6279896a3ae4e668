/*
 * Draws the calendar's list of days and the quick view of a single event. AgendaView walks the
 * days it is given, puts a title on each and makes one AgendaRowView per row. A row composes its
 * visible content and its spoken label, then hands both to EventButton, which decides what a click
 * does. QuickEventView is the content of that button's popover, and its action button closes the
 * popover before telling the host which item was chosen.
 */
#include "core/cards/CalendarAgenda_p.h"
#include "core/cards/CalendarEventButton_p.h"
#include "core/cards/CalendarEventTexts_p.h"
#include "core/cards/Design.h"
#include "core/cards/ListPart_p.h"
#include "core/cards/PartValues_p.h"

namespace merrowby {

using namespace view;

namespace {

const QString nothingOn = QStringLiteral("Nothing on");
const QString untitled = QStringLiteral("Untitled");

Font smallFont(int weight = Weight::regular)
{
    return Design::fixed(11, weight);
}

View dot(const Color& color, double side)
{
    return circle().fill(color).frame({.width = side, .height = side});
}

} // namespace

View AgendaView::body() const
{
    if (agenda.empty())
        return EmptyText{nothingOn}.body();
    std::vector<View> days;
    days.reserve(agenda.size());
    for (const TimeMath::AgendaDay& day : agenda) {
        std::vector<View> lines;
        lines.reserve(day.rows.size() + 1);
        // The title is measured against the stored `now`, not the clock, so "Today" agrees with
        // the moment the agenda was made for.
        lines.push_back(text(CalendarTexts::dayTitle(day.day, calendar, now))
                            .font(smallFont(Weight::semibold))
                            .foreground(Color::secondary()));
        // A day without rows keeps its title and says so. This differs from the empty agenda
        // above, which shows one text and no days.
        if (day.rows.empty())
            lines.push_back(text(nothingOn).font(smallFont()).foreground(Color::tertiary()));
        std::vector<TimeMath::Event> events;
        events.reserve(day.rows.size());
        for (const TimeMath::AgendaRow& row : day.rows)
            events.push_back(row.event);
        // Keys are made from all the day's events together and matched to rows by index, so
        // `events` must keep the order and length of `day.rows`.
        const QStringList keys = TimeMath::keys(events);
        for (size_t n = 0; n < day.rows.size(); ++n)
            lines.push_back(AgendaRowView{day.rows[n], part, context, calendar}.body().id(keys[qsizetype(n)]));
        // The 'f' format writes the day as a plain decimal, not with an exponent: 1700000000
        // becomes "1700000000.000000".
        days.push_back(vstack(HAlign::Leading, rowSpacing, std::move(lines)).id(QString::number(day.day, 'f')));
    }
    return vstack(HAlign::Leading, daySpacing, std::move(days));
}

QString AgendaRowView::timeText(const TimeMath::AgendaTime& time, const TimeMath::Calendar& calendar)
{
    // All-day rows leave the switch and reach the return below it, which also gives the function a
    // result for a kind outside the enum.
    switch (time.kind) {
    case TimeMath::AgendaTime::Kind::At:
        return CalendarTexts::timeText(time.instant, calendar);
    case TimeMath::AgendaTime::Kind::Until:
        return QStringLiteral("until ") + CalendarTexts::timeText(time.instant, calendar);
    case TimeMath::AgendaTime::Kind::AllDay:
        break;
    }
    return QStringLiteral("All day");
}

QString AgendaRowView::accessibilityLabel(const TimeMath::AgendaRow& row, const TimeMath::Calendar& calendar)
{
    QStringList pieces;
    // Empty pieces are dropped so that no stray comma is spoken. An event "Lunch" all day without
    // a place gives "Lunch, All day"; one without a title starts with its time, although the row
    // itself shows "Untitled".
    for (const QString& piece : {row.event.title, timeText(row.time, calendar), row.event.location.value_or(QString())})
        if (!piece.isEmpty())
            pieces.push_back(piece);
    return pieces.join(QStringLiteral(", "));
}

View AgendaRowView::body() const
{
    const TimeMath::Event& event = row.event;
    std::vector<View> lines{
        text(event.title.isEmpty() ? untitled : event.title).font(Design::scaled(TextStyle::Body)).lineLimit(1)};
    if (event.location)
        lines.push_back(text(*event.location).font(smallFont()).foreground(Color::secondary()).lineLimit(1));
    // The fixed width of the time column lines up the dots and titles of all rows, however long
    // each time text is. The closing spacer pushes the content to the leading edge.
    const View content = hstack(VAlign::FirstTextBaseline, spacing,
                                {text(timeText(row.time, calendar))
                                     .font(smallFont())
                                     .monospacedDigit()
                                     .foreground(Color::secondary())
                                     .frame({.width = timeWidth, .alignment = Alignment::leading}),
                                 dot(CalendarTexts::eventColor(event, part, context), dotSide),
                                 vstack(HAlign::Leading, 1, std::move(lines)), spacer()});
    return EventButton{event, accessibilityLabel(row, calendar), part, context, calendar, content}.body();
}

QString QuickEventView::selectLabel(const JSONObject& part, const CardContext& context)
{
    // An empty result is treated like a missing one, since the button would otherwise have no
    // visible label.
    const std::optional<QString> label = PartValues::text(part, QStringLiteral("select_label"), context.scope);
    return label && !label->isEmpty() ? *label : QStringLiteral("Open");
}

View QuickEventView::body() const
{
    std::vector<View> rows{
        hstack(VAlign::FirstTextBaseline, spacing,
               {dot(CalendarTexts::eventColor(event, part, context), dotSide),
                text(event.title.isEmpty() ? untitled : event.title)
                    .font(Design::scaled(TextStyle::Headline))
                    .fixedSize(false, true)}),
        text(CalendarTexts::whenText(event, calendar)).font(smallFont()).foreground(Color::secondary()),
    };
    if (event.location)
        rows.push_back(hstack(VAlign::Center, 4, {symbol(QStringLiteral("mappin.and.ellipse")), text(*event.location)})
                           .font(smallFont())
                           .foreground(Color::secondary()));
    if (event.note)
        rows.push_back(text(*event.note).font(smallFont()).lineLimit(noteLines).fixedSize(false, true));
    // Without an "on_select" text there is nothing to run, so the quick view only informs. The
    // closure below takes copies, because it is called after this view value may be gone.
    if (const std::optional<QString> action = PartValues::literal(part, QStringLiteral("on_select"))) {
        rows.push_back(button(selectLabel(part, context),
                              [close = close, context = context, action = *action, item = event.item] {
                                  // The popover goes first, so the action's outcome shows on the card.
                                  if (close)
                                      close();
                                  // The event's item travels under the key "item" as the action's
                                  // only argument, just as when EventButton runs the action
                                  // directly.
                                  if (context.onAction)
                                      context.onAction(action, JSONObject{{QStringLiteral("item"), item}});
                              })
                           .controlSize(ControlSize::Small)
                           .padding(EdgeTop, 2));
    }
    // Padding goes on before the frame, so the width of 240 includes it and leaves 216 for the
    // rows.
    return vstack(HAlign::Leading, spacing, std::move(rows))
        .padding(padding)
        .frame({.width = width, .alignment = Alignment::leading});
}

} // namespace merrowby
