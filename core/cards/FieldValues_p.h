#pragma once

// The small value rules the field part's controls share: the choices of a select or segmented
// field and which one a value picks, the record of one pending change, the number text beside a
// slider or stepper, the stepper's arithmetic and the clock texts of a time field. Pure
// functions of their inputs.

#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

// One choice of a select or segmented field.
struct FieldOption {
    QString label;
    JSONValue value;
    std::optional<QString> icon; // a symbol name drawn in place of the label when not empty

    friend bool operator==(const FieldOption&, const FieldOption&) = default;

    // The options of an `options` value already evaluated (null when missing): objects with a
    // non-null "value", and any other non-null element as a text option.
    static std::vector<FieldOption> list(const JSONValue& options,
                                         const std::function<QString(const JSONValue&)>& label);
    // The value of the option that `value` picks: an equal value first, then (for a non-null
    // value) an equal plain text; none when nothing matches.
    static std::optional<JSONValue> match(const JSONValue& value, const std::vector<FieldOption>& options);
};

// One change not delivered yet. Every change has an id of its own, so two changes to the same
// value are still two changes.
struct FieldChange {
    QUuid id = QUuid::createUuid();
    JSONValue value;
    JSONValue previous;

    friend bool operator==(const FieldChange&, const FieldChange&) = default;
};

namespace FieldValues {

// What a field shows where it has no value to show or nothing is chosen.
inline const QString dash = QStringLiteral("—");

// The number text of a slider or stepper: "—" for anything but a finite number; through the
// pipes of `format` with the number as root `value`, else the locale's number with 0 to 2
// fraction digits; then the unit (a blank before one that starts with a letter; none when the
// unit is empty or "—").
QString valueText(const JSONValue& value, const std::optional<QString>& format, const QString& unit,
                  const Scope& scope);

// current ± step brought to 9 decimal places (halves away from zero), then clamped.
double stepped(double current, double step, std::optional<double> min, std::optional<double> max);

// "H:MM" or "H:MM:SS" (seconds not read) as hour and minute; none for anything else.
std::optional<std::pair<int, int>> clockTime(const JSONValue& value);
// The date's hour and minute in its own zone as "HH:MM".
JSONValue clockText(const QDateTime& date);

// The number field's text of a number in the locale (its grouping and decimal separator, as
// many fraction digits as the number needs), and a typed text read back; none when the text
// holds no number.
QString numberText(double number, const QLocale& locale);
std::optional<double> readNumber(const QString& text, const QLocale& locale);

} // namespace FieldValues
} // namespace merrowby
