#pragma once

// The part of kind "timer": live digits counting down to a moment (mode "until") or up from one
// (any other mode), redrawn once a second, only the text. Its "on_end" is the app clock's to
// run (core/sources' Timers::ends), never the view's.
//
//   view::View v = TimerPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/time/Instant.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace merrowby {

namespace view {
class View;
struct ScheduleStep;
} // namespace view

struct TimerPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // What the part's keys say, read afresh at each draw.
    struct Reading {
        std::optional<Instant> date;
        bool countsDown = false;
        QString format = QStringLiteral("clock");
        std::optional<QString> size;
        std::optional<QString> tone;
    };
    static Reading read(const JSONObject& part, const Scope& scope);

    // The text shown at `now`, and what a screen reader says of it ("4:59 left", "12m ago").
    static QString text(const Reading& reading, Instant now);
    static QString spoken(const Reading& reading, Instant now);

    // The redraws of a live timer: the host's time cut to its whole second, then the next whole
    // second; never faster than once a second.
    static view::ScheduleStep everySecond(const QDateTime& now);
    // How far the digits may shrink: "fill" down to 13 points, "xxl" to 0.3, else not at all.
    static double minimumScale(const std::optional<QString>& size, bool tall);
};

} // namespace merrowby
