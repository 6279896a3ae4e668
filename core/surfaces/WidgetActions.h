#pragma once

// How a widget's button reaches the program. A widget can't run an action: it leaves a request
// file in the folder "widget-actions" of the shared group container and tells the program on
// the session bus; the program takes the requests, checks each against the card as the widget
// showed it, runs the action and leaves a done mark, which the widget waits a short time for.
// Everything both sides share is here; nothing keeps state between calls.
//
// The folder, made for the owner only inside a container kept to the owner too, holds:
//   <id>.json           one request, written atomically; removed by every take that reads it
//   <id>.done           empty; the mark that the request was handled
//   last-click-<app>    empty; its modification time is the app's last widget click
// A request id is a UUID and an app id passes Permission::isAppID before either names a path.

#include "core/base/Result.h"
#include "core/json/JSONValue.h"
#include "core/surfaces/WidgetSnapshots.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>
#include <vector>

namespace merrowby {

namespace WidgetActions {

// One click on a widget's button. Encoded as one JSON object with exactly the keys "id", "app",
// "action", "args" and "at", all required when decoding.
struct Request {
    QString id;      // a UUID in its standard text form; names the request's files
    QString app;     // the app whose card holds the button
    QString action;  // the action the button names
    JSONObject args; // the button's arguments as the widget resolved them
    double at = 0;   // when the click was made, in seconds since 1970 with the fraction kept

    Request() = default;
    Request(QString id, QString app, QString action, JSONObject args, const QDateTime& at);

    friend bool operator==(const Request&, const Request&) = default;

    JSONValue toJSON() const;
    static std::optional<Request> fromJSON(const JSONValue& value);
};

// The name of the notice the widget gives after leaving a request: the group followed by
// ".widget-action". On the session bus it is the one argument of the signal `noticeSignal`,
// sent from WidgetSnapshots' signal path and interface.
inline constexpr QLatin1StringView notice{"K3R8N2P5VT.com.merrowby.mac.widget-action"};
inline constexpr QLatin1StringView noticeSignal{"WidgetAction"};
// A request further than this from the present is dropped; a done mark older than it is
// cleared away.
inline constexpr std::chrono::seconds maxAge{30};
// How long the widget waits for the done mark, and how often it looks.
inline constexpr std::chrono::seconds wait{3};
inline constexpr std::chrono::milliseconds pollEvery{50};
// A widget that clicked more than this long ago has stopped waiting.
inline constexpr std::chrono::milliseconds waitedOut{2500};
// A click counts as recent for less than this.
inline constexpr std::chrono::seconds recentClick{10};
// The largest request file that is read; a larger one is removed unread.
inline constexpr qsizetype maxRequestBytes = 65536;
// The folder's and files' modes: the owner's alone.
inline constexpr unsigned folderMode = 0700;
inline constexpr unsigned fileMode = 0600;

// The folder "widget-actions" of the group's shared container, or none when the group has no
// container here.
std::optional<QString> folder(const QString& group);

// Whether the text is a UUID in its standard text form (8-4-4-4-12 hexadecimal digits).
bool isRequestID(const QString& text);

// Makes the folder (and what is missing above it) for the owner only and writes the request to
// <id>.json atomically. Fails for an id that isn't a request id (no path is built from it), a
// folder that can't be made or a file that can't be written.
Result<void> post(const Request& request, const QString& folder);
// Every pending request, oldest `at` first: every request file is read and removed; those that
// don't decode, whose id isn't one or doesn't name their file exactly, or whose time lies more
// than maxAge from `now` either way are dropped. Done marks older than maxAge are removed. A
// folder that can't be listed, or a link in its place, gives none and removes nothing.
std::vector<Request> take(const QString& folder, const QDateTime& now);

// Writes the empty <id>.done for a request id; anything else, and every failure, does nothing.
void markDone(const QString& id, const QString& folder);
// Whether <id>.done was there; it is removed when it was. False for an id that isn't one.
bool takeDone(const QString& id, const QString& folder);
// Whether the widget has stopped waiting for the request's mark: more than waitedOut since `at`.
bool stoppedWaiting(const Request& request, const QDateTime& now);

// Notes now as the app's last widget click; an id that isn't an app id, and every failure, does
// nothing.
void noteClick(const QString& app, const QString& folder);
// Whether the app's last click lies less than recentClick from `now`, either way.
bool clickedRecently(const QString& app, const QString& folder, const QDateTime& now);

// The arguments of the button in the snapshot that the request stands for, when they are
// exactly what that button sends now; none when no shown, enabled, plain button of the request's
// action would send them (a button hidden here or by its "when", in a list or table, asking to
// confirm, submitting a form or disabled never matches). The layout is searched before the
// footer.
std::optional<JSONObject> args(const Request& request, const WidgetSnapshot& snapshot, const QDateTime& now);

} // namespace WidgetActions
} // namespace merrowby
