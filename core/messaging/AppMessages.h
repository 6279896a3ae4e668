#pragma once

// App sends: a send step with an "app" key hands a value to an inbox of another app, which
// must opt in with "from_apps"; with a "to" the value goes to the user's other devices through
// the relay instead, or as well. These are the rules of those sends: where one goes, which
// send steps a "send:" permission covers, whether a document's app sends leave the device,
// which inboxes take messages from other apps and the refusals for one that arrives. Pure
// functions over documents; none keeps state.

#include "core/json/JSONValue.h"
#include "core/messaging/Refusal.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

// The app that sent a message: the receiving run gets "from_app" = id and "from_app_name" =
// name among its arguments, and the hop count (0 for a run no app message started).
struct AppSender {
    QString id;
    QString name;
    int hops = 0;
    friend bool operator==(const AppSender&, const AppSender&) = default;
};

namespace AppMessages {

// A run whose hop count is this or more sends nothing on (a send loop); a send from any other
// run carries its hop count plus one.
inline constexpr int maxHops = 4;
// How many app ids a "from_apps" list may hold.
inline constexpr qsizetype maxFromApps = 20;
// The "to" that means every device, this one included.
inline constexpr char everyDevice[] = "devices";
// The word for an app in sentences: "app" on the desktop, "card" on the phone.
const QString& noun();

// Where one send goes.
struct Route {
    bool local = false;         // deliver to the receiving app on this device
    bool localOptional = false; // the local delivery may be skipped (every-device route only)
    // One entry per relay send: a device id, or none for every one of the user's other devices.
    std::vector<std::optional<QString>> remote;

    bool leaves() const { return !remote.empty(); }
    friend bool operator==(const Route&, const Route&) = default;
};

// The route of a send whose resolved "to" is `to`, from the device `thisDevice` (none without
// a relay identity). Throws ActionFailure with the device-target sentences.
Route route(const std::optional<JSONValue>& to, const std::optional<QString>& thisDevice);

// Whether a step is an object with an "app" key.
bool isAppSend(const JSONValue& step);
// Whether the step is covered by the "send:" permission whose target is `target`.
bool sendStep(const JSONValue& step, const QString& target);
// Whether any action step, at any depth of "then", "else" and "do", has both "app" and "to".
bool leavesDevice(const JSONValue& document);
// Whether an inbox source takes messages from the app `sender`: its "from_apps" is "any" or a
// list holding the id.
bool accepts(const JSONValue* source, const QString& sender);
// The desktop inboxes that say who may send: [{"inbox", "from_apps"}], ordered by inbox.
JSONValue accepting(const JSONValue& document);
// The refusal of a message from `sender` to the document's inbox `inbox`, given the apps the
// user blocked for it; none when this rule lets it through, or the inbox isn't declared on the
// desktop (the caller reports that itself).
std::optional<Refusal> refusal(const JSONValue& document, const QString& inbox, const QString& sender,
                               const QStringList& blocked);

} // namespace AppMessages
} // namespace merrowby
