#pragma once

// How the desktop surfaces colour an app and when its card takes the poster look: the app's
// accent (its document's style accent, else one picked from its id), the accent while its live
// status asks for it, and the poster look of the card it shows.
//
// The surfaces see an app through `AppFace`: what a running app shows of itself now. The
// running app fills one for each draw; until it exists, a host fills it from the store.

#include "core/cards/PosterLook.h"
#include "core/catalogue/Issue.h"
#include "core/expr/Scope.h"
#include "core/grants/GrantRecord.h"
#include "core/json/JSONValue.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/view/Color.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

class CardStacks;

struct AppFace {
    QString id;
    JSONValue document;
    Scope scope;                 // what the app's bindings read now
    bool valid = false;          // the document passed validation
    bool hasStore = true;        // false: an example preview, shown without a store
    bool changedOutside = false; // the document or its files changed outside the program
    bool changedFiles = false;   // carried files changed since they were approved
    bool needsSetup = false;     // a setting or connection is missing
    bool needsSignIn = false;    // a sign-in is missing
    QByteArray customIcon;       // the app's own picture (PNG bytes), empty when it has none

    // What the card view, its header, menu and notices read besides.
    std::vector<Issue> validationErrors; // the document's errors, in the order found
    QStringList changedFileNames;        // the carried files changed since approval
    QHash<QString, QString> errors;      // the last failure text, by action name
    std::optional<GrantRecord> grants;   // none: not approved yet
    bool canRun = false;                 // approved, set up and signed in
    bool isScratch = false;              // a throwaway app
    bool isTrusted = false;              // runs with full access
    bool runsCommands = false;           // asks for a command-line tool or a script
    bool hasSetup = false;               // has settings or connections to choose
    bool offersSync = false;             // offers syncing to the person's devices
    bool hasDesktopSources = false;      // declares sources that run on this desktop
    bool poppedOut = false;              // its pop-out window is open
    std::optional<QString> floatingCard; // the card its menu-bar and floating views show
    std::optional<QString> undoTitle;    // the last system change's undo item, when there is one
    QString signInPrompt;                // what a missing sign-in says
    // The services it is signed in to: the name and the name shown.
    std::vector<std::pair<QString, QString>> signedIn;
    std::optional<QDateTime> screenRecordingSince; // a screen recording runs
    std::optional<QDateTime> micRecordingSince;    // a microphone recording runs
    std::optional<QString> appFolder;              // absolute folders; none without a store
    std::optional<QString> receivedFolder;
    std::optional<QString> drawingsFolder;
    std::optional<QString> keptFolder;

    // The document's "name" when it is a text, else the id.
    QString name() const;
    // The card object with this id, as `cardOf` finds it; the running app may give its own
    // lookup.
    std::function<const JSONValue*(const std::optional<QString>& cardID)> findCard;

    // The card by `findCard`, else looked up in the document's "cards" list.
    const JSONValue* card(const std::optional<QString>& cardID) const;
    // The card of the document's "cards" with this id; without an id or a match, the first card
    // without "params", else the first card; nullptr when there are no cards.
    static const JSONValue* cardOf(const JSONValue& document, const std::optional<QString>& cardID);
    // The live menu-bar status; none unless the document is valid.
    std::optional<MenubarStatus> menubarStatus() const;
};

namespace AppLook {

// The accent of an app whose document names none: blue, red, purple, orange, teal, indigo or
// green, picked by the 32-bit djb2 hash of the id's UTF-8 bytes.
view::Color defaultAccent(const QString& id);
// The djb2 hash itself (start 5381, h = h * 33 + byte, wrapping).
quint32 djb2(const QByteArray& bytes);
// The app's accent: its document's style accent, else defaultAccent of its id.
view::Color accent(const QString& id, const JSONValue& document);
// The app's accent while its live status has the tone "accent"; none otherwise and for an app
// that isn't valid.
std::optional<view::Color> statusAccent(const AppFace& app);
// The poster look of the card the app shows: the top of its card stack when that card still
// exists, else `cardID`; none for an app that must be reviewed or set up first, for an example
// preview and for a card that isn't a poster. Its accent is the document's own, never the default.
std::optional<PosterLook> posterLook(const AppFace& app, const std::optional<QString>& cardID,
                                     const CardStacks& stacks);

} // namespace AppLook
} // namespace merrowby
