#pragma once

// The "random" step's vocabulary and its one operation: UUIDs, ULIDs, texts of random
// characters and whole numbers in a range, one value or a list of them.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

namespace merrowby {

namespace RandomValues {

// Inclusive bounds of a whole-number argument.
struct Range {
    double lower;
    double upper;
};

static constexpr Range lengthRange{1, 1024};
static constexpr Range countRange{1, 100};
static constexpr Range numberRange{-1e15, 1e15}; // "min" and "max"
static constexpr int defaultLength = 16;
// The range of a "number" that gives only one end reaches this far from it.
static constexpr double defaultSpan = 100;

// The kinds of value, in message order: uuid, ulid, text, number.
const QStringList& kinds();
// Character set name → its characters, in drawing order.
const QHash<QString, QString>& charsets();
// The set names in message order.
const QStringList& charsetNames();

// Checks every argument, whatever the kind, then makes the value: a string or a number, or an
// array of "count" of them when "count" is given. Throws ActionFailure with one sentence for
// the first argument it refuses; nothing is drawn before all arguments are accepted.
JSONValue make(const JSONObject& arguments, const QDateTime& now);

} // namespace RandomValues
} // namespace merrowby
