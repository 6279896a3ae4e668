#pragma once

// What a click on one calendar event does, around whatever view draws it (an agenda row, a
// block or all-day chip of the day grid): by default it opens the event's quick view in a
// popover; with "quick" false it runs "on_select" with the event's item at once, or, without
// an "on_select", lets clicks pass through. The wrapped view is one accessibility element
// announced by `label`.
//
//   EventButton{event, label, part, context, calendar, content}.body()

#include "core/cards/CardContext.h"
#include "core/time/CalendarEvents.h"
#include "core/view/View.h"

namespace merrowby {

struct EventButton {
    TimeMath::Event event;
    QString label; // composed by the caller: title, time, place...
    JSONObject part;
    CardContext context;
    TimeMath::Calendar calendar;
    view::View content;

    view::View body() const;

    // What a click does, from the part's raw "quick" and "on_select".
    enum class Click { Popover, Select, Nothing };
    static Click click(const JSONObject& part);
};
} // namespace merrowby
