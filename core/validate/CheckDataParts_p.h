#pragma once

// Parts that draw a list of data: heatmap, calendar, steps, map, chart and table, with what
// they share with nothing else: the day a click hands to an action, a calendar's views and
// hours, map places and table columns.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class DataPartChecker final {
public:
    explicit DataPartChecker(CheckContext& context);

    // One part of these kinds: `main` its kind's value, `part` its members.
    void checkHeatmap(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                      const BindingContext& context);
    void checkCalendar(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                       const BindingContext& context);
    void checkSteps(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                    const BindingContext& context);
    void checkMap(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                  const BindingContext& context);
    void checkChart(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                    const BindingContext& context);
    void checkTable(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                    const BindingContext& context);

    // The action a click on a day runs (`value` none when the part has no such key), which the
    // app hands `args` and nothing else.
    void checkDayClick(const JSONValue* value, const CheckWords::MemberPath& path, const QStringList& args);
    // A calendar's "views", given its "view" when that is text.
    void checkCalendarViews(const JSONValue& value, const std::optional<QString>& view,
                            const CheckWords::MemberPath& path);
    // A calendar's visible hours.
    void checkCalendarHours(const JSONValue& value, const CheckWords::MemberPath& path);
    // Warns about calendar keys that none of the calendar's views uses.
    void checkCalendarViewKeys(const JSONObject& part, const CheckWords::MemberPath& path);

    // One map place: a pin, a route point or the centre, with the keys it may carry.
    void checkPlace(const JSONValue& value, const CheckWords::MemberPath& path, const QStringList& allowed,
                    const BindingContext& context);
    // A table's "columns" (`value` none when the table has none).
    void checkTableColumns(const JSONValue* value, const CheckWords::MemberPath& path, const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
