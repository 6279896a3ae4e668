#pragma once

// Which actions may be offered outside the app (here: a card launcher's actions, D-Bus
// ActivateAction and `merrowby --run`), and how they are named there. Such a run has nobody
// looking at the card: nothing fills its args, nobody answers a question and no step
// may wait for the person's own tap or click. An action is offered when it says "expose": true.

#include "core/json/JSONValue.h"

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace Expose {

// The run origin of a run started from outside the app; such a run gets no arguments.
inline constexpr QLatin1StringView via{"intent"};

// The step kinds that need the person's own tap or click, in their fixed order (the kind rows'
// interactive places), and those that need one on the phone besides.
const QStringList& tapOnlySteps();
const QStringList& iPhoneTapOnlySteps(); // mic.record.start, shortcuts.run

// One offered action.
struct Item {
    QString app;    // the app id
    QString action; // the action's key
    QString title;  // the label, " in " and the app's name
    QString label;  // the action's label

    // "<app>/<action>".
    QString id() const { return app + u'/' + action; }
    friend bool operator==(const Item&, const Item&) = default;
};

// Why the action can't run from outside the app, or none when it can. An action that is not
// an object has nothing to refuse.
std::optional<QString> refusal(const JSONValue& action);

// The exposed actions of the document offered on the platform, in ascending order of key; none
// for a document without a text "app" or an "actions" object. A refused action is left out
// silently: its refusal is the validator's to report.
std::vector<Item> items(const JSONValue& document, const QString& platform);

// Equal items hash alike, so a surface can keep them in a set.
size_t qHash(const Item& item, size_t seed = 0);

// The desktop's name of an exposed action: one word of ASCII letters, digits and hyphens, which
// both a desktop entry's Actions= and a D-Bus action name accept. The app id (which never holds
// two hyphens in a row) comes first, then "--", then the action's key with each "-" written
// "-h" and each "_" "-u": "todo/add_item" is "todo--add-uitem". None for an app id or key that
// no name spells (a key with another character).
std::optional<QString> desktopName(const QString& app, const QString& action);
// The item id ("<app>/<action>") that a desktop name spells; none for any other text, so
// every name read back is the one desktopName gives.
std::optional<QString> fromDesktopName(const QString& name);

} // namespace Expose
} // namespace merrowby
