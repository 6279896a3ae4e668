#pragma once

// What copied contents must not leak into the activity log: an app that keeps what the user
// copied in its state could otherwise echo it through action arguments or error texts.

#include "core/json/JSONValue.h"

#include <QSet>
#include <QString>

namespace merrowby {

namespace ClipboardPrivacy {

// The state keys of the document that can hold clipboard contents: the names of its clipboard
// sources and the `as` names of its clipboard.read steps, at any depth of its actions' steps.
QSet<QString> keys(const JSONValue& document);
// The arguments as they may be logged: unchanged when the document holds no clipboard
// contents; otherwise every value becomes "(hidden)" except a `files` member.
JSONObject loggable(const JSONObject& args, const JSONValue& document);

} // namespace ClipboardPrivacy
} // namespace merrowby
