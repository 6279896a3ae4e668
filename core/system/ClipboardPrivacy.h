#pragma once

// What copied contents must not leak into: the activity log and agents. An app that keeps what
// the user copied can pass it on from state key to state key, into step results and error
// texts; the app's own cards still show it, every other boundary sees these filtered views.

#include "core/json/JSONValue.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace merrowby {

namespace ClipboardPrivacy {

// What stands in for a value an agent may not see.
JSONValue hidden();
// What stands in for each logged argument.
QString loggedPlaceholder();
// What replaces an error message an agent or the log would see.
QString hiddenError();

// Whether the app reads the clipboard at all: a clipboard source or a clipboard.read step.
bool readsClipboard(const JSONValue& document);
// The state and source keys of the document that can hold copied contents: the clipboard
// sources and the names of clipboard.read results, followed through every state change, step
// result, condition and loop of the actions, and every source that reads such a key, until
// nothing more is added.
QSet<QString> keys(const JSONValue& document);

// The arguments as they may be logged: unchanged for an app that doesn't read the clipboard;
// otherwise every value becomes the placeholder except a `files` member.
JSONObject loggable(const JSONObject& args, const JSONValue& document);
// The state as an agent may see it: every key that can hold copied contents is hidden.
JSONObject forAgents(const JSONObject& state, const JSONValue& document);
// The value at a dotted path of the state, as an agent may see it.
JSONValue forAgents(const JSONObject& state, const QString& path, const JSONValue& document);
// An action's result as an agent may see it: anything but null is hidden for an app that
// reads the clipboard.
JSONValue resultForAgents(const JSONValue& result, const JSONValue& document);
// An error message as an agent or the log may see it.
QString errorForAgents(const QString& message, const JSONValue& document);
// The keys that could hold copied contents in the old document and can't in the new one.
QSet<QString> dropped(const JSONValue& oldDocument, const JSONValue& newDocument);

// Whether a copied text is one of the stored secret values: equal to one of more than 3
// characters, or containing one of more than 7 (white space and line breaks around the text
// aside).
bool isStoredSecret(const QString& text, const QStringList& secrets);

} // namespace ClipboardPrivacy
} // namespace merrowby
