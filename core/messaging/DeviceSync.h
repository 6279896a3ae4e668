#pragma once

// What an app document says about sending to its own inboxes on the user's other devices: a
// send step without an "app" member goes to the app's own inbox of each key of its "send"
// object, wherever the step sits in nested step lists.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <set>

namespace merrowby {

namespace DeviceSync {

// The app's own inboxes a list of steps sends to, through the nested "then", "else" and "do"
// lists of any step (also of a step that sends to another app).
std::set<QString> sendInboxes(const JSONArray& steps);
// The same over the steps of every action of a document, sorted, each once.
QStringList sendsTo(const JSONValue& document);

} // namespace DeviceSync
} // namespace merrowby
