#pragma once

// The agenda view of the calendar part and the quick view of one event.
//
// AgendaView draws the days TimeMath::agenda made, each under its title ("Today", "Tomorrow" or
// its short day), one AgendaRowView per row: the time on that day, a dot in the event's colour,
// the title and the place, all an EventButton. QuickEventView is what an event button's popover
// shows: the title, when, where, the note, and a button that runs the part's "on_select".

#include "core/cards/CardContext.h"
#include "core/time/CalendarEvents.h"
#include "core/view/View.h"

#include <functional>
#include <vector>

namespace merrowby {

struct AgendaView {
    std::vector<TimeMath::AgendaDay> agenda;
    JSONObject part;
    CardContext context;
    TimeMath::Calendar calendar;
    Instant now = 0; // the moment the agenda was made for: its "Today"

    view::View body() const;

    static constexpr double daySpacing = 8;
    static constexpr double rowSpacing = 4;
};

struct AgendaRowView {
    TimeMath::AgendaRow row;
    JSONObject part;
    CardContext context;
    TimeMath::Calendar calendar;

    view::View body() const;

    // The time column: the start's time, "until " and the end's time, or "All day".
    static QString timeText(const TimeMath::AgendaTime& time, const TimeMath::Calendar& calendar);
    // The title, the time text and the place, those that aren't empty, joined by ", ".
    static QString accessibilityLabel(const TimeMath::AgendaRow& row, const TimeMath::Calendar& calendar);

    static constexpr double timeWidth = 58;
    static constexpr double dotSide = 7;
    static constexpr double spacing = 8;
};

struct QuickEventView {
    TimeMath::Event event;
    JSONObject part;
    CardContext context;
    TimeMath::Calendar calendar;
    std::function<void()> close; // hides the popover

    view::View body() const;

    // The label of the action button: the evaluated "select_label" when it gives a non-empty
    // text, else "Open".
    static QString selectLabel(const JSONObject& part, const CardContext& context);

    static constexpr double width = 240;
    static constexpr double padding = 12;
    static constexpr double spacing = 6;
    static constexpr double dotSide = 8;
    static constexpr int noteLines = 8;
};

} // namespace merrowby
