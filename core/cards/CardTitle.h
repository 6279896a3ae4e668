#pragma once

// Agents often start a card with a text that repeats the app's name; hosts that show the name
// in their own header drop that text so the name isn't shown twice.

#include "core/json/JSONValue.h"

#include <QString>

namespace merrowby::CardTitle {

// The layout without its repeated title: the first child of the top container ("row", else
// "column", else "grid": the first that is a non-empty list), or of that child's own first
// container, when it is a plain text part (not a binding, not a template) equal to the app's
// name once spaces and tabs at the ends are trimmed and both are lowercased. At most one part
// goes; anything else comes back unchanged.
JSONValue strip(const JSONValue& layout, const QString& appName);

} // namespace merrowby::CardTitle
