#pragma once

// Live camera parts: a part whose "player" is "camera" (the default camera) or "camera:" and a
// camera's name shows that camera's live picture instead of a clip. Every place that asks whether
// a text names a camera, whether a part is a round camera bubble or whether a document shows a
// camera at all asks here, so they all answer alike.

#include "core/json/JSONValue.h"

#include <QString>

#include <optional>

namespace merrowby {

namespace LiveCamera {

// The camera a "player" text names: "camera" gives the empty name (the default camera),
// "camera:NAME" the name trimmed of spaces and tabs; any other text, case included, gives none.
std::optional<QString> name(const QString& player);
// Whether the part is a live camera drawn as a circle ("shape": "circle"), seen through any
// depth of single-element columns.
bool isBubble(const JSONValue& part);
// Whether any card's layout of the document holds a live camera part, at any depth.
bool shown(const JSONValue& document);

} // namespace LiveCamera
} // namespace merrowby
