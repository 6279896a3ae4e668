#pragma once

// The drawing canvas of a card: the id that names its saved files and the state key that holds
// what is drawn.

#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace Markup {

// [a-z][a-z0-9-]{0,39}, the whole text.
bool isID(const QString& text);
// The state key a canvas part writes: the root of its "bind" text when that text is one whole
// binding with no path (pipes aside); none otherwise.
std::optional<QString> bindKey(const JSONObject& part);
// The saved drawing file a "drawings/<name>" reference names: a plain file directly in the
// drawings folder (never ".originals/"), links resolved and staying inside; none otherwise.
std::optional<QString> resolve(const QString& reference, const std::optional<QString>& folder);

} // namespace Markup
} // namespace merrowby
