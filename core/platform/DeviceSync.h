#pragma once

// What the platform answers need to know of an app's Sync to My Devices: whether it offers
// it and which of its own inboxes its steps send to. Messaging owns those rules and sits
// above this layer, so it may install its answers here when the program starts; until it
// does, the base answers: every app offers sync unless its "sync" is "never" (the one caller
// asks only about apps with an inbox source, which offer it), and the inboxes are the keys of
// the "send" objects of the action steps that name no other app.

#include "core/json/JSONValue.h"

#include <QStringList>

#include <memory>
#include <set>

namespace merrowby {

class DeviceSync {
public:
    virtual ~DeviceSync() = default;

    // Whether the document offers Sync to My Devices.
    virtual bool offers(const JSONValue& document) const;
    // The names of the app's own inboxes that its action steps send to, sorted, each once.
    virtual QStringList sendsTo(const JSONValue& document) const;

    // The app's own inboxes a list of steps sends to: the keys of each "send" object of a step
    // that names no other app, through the nested "then", "else" and "do" lists of any step.
    static std::set<QString> sendInboxes(const JSONArray& steps);

    // The answers in force; the base until something is installed.
    static std::shared_ptr<const DeviceSync> current();
    // Puts `sync` in force for every later call; null puts the base back.
    static void install(std::shared_ptr<const DeviceSync> sync);
};

} // namespace merrowby
