#pragma once

// What the fingerprint, the phrases and the change review share inside this folder.

#include <QString>
#include <QStringList>

namespace merrowby {

class JSONObject;

namespace AppDiff {

// Ascending by code point, canonically equivalent texts equal; stable, so equal texts keep
// their order.
QStringList sortedCanonically(const QStringList& texts);
// The member names of both objects (either may be null), each once, sorted canonically.
QStringList unionOfNames(const JSONObject* a, const JSONObject* b);

} // namespace AppDiff
} // namespace merrowby
