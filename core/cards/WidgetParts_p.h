#pragma once

// How parts adapt when a card is drawn for a desktop widget: the kinds a widget leaves out, how
// many entries of a list it shows, and when a timer becomes a text the system keeps running
// between the widget's timeline entries.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace merrowby {

namespace WidgetParts {

inline constexpr int maxRows = 12; // entries shown from the start of a list
inline constexpr int endRows = 4;  // entries shown from the end of a list

// True unless the kind's row says a widget leaves it out (PartKind::inWidgets; the name
// compared exactly, letter case included).
bool shows(const QString& kind);
// The first 12 items, or with atEnd the last 4; a shorter list whole.
JSONArray rows(const JSONArray& items, bool atEnd);

// The far end of an open range: the first instant of the year 4001, UTC.
QDateTime distantFuture();
// The range over which a widget draws a self-updating timer text, or none: only the format
// "clock", an instant less than a day away; "until" runs from the earlier of the instant and
// now to the instant, any other mode from the instant on without end.
std::optional<std::pair<QDateTime, QDateTime>> timerRange(const QDateTime& instant, const QDateTime& now,
                                                          const QString& mode, const QString& format);

} // namespace WidgetParts
} // namespace merrowby
