#pragma once

// The part of kind "menu": a button that opens a pull-down menu of entries, each running one of
// the app's actions; with an "on" of its own a split button, whose main half runs "on" and
// whose arrow opens the menu. Entries may ask first. Under the control: why the main action
// can't run here, and the last error of each of its actions.
//
//   view::View v = MenuPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

struct MenuPart {
    // One entry of the menu, identified by its position in its source list.
    struct Entry {
        qint64 id = 0;
        QString label;            // "—" when missing or unreadable
        QString action;           // "on" as written
        JSONObject args;          // evaluated when the menu is drawn
        bool destructive = false; // "style" is exactly "destructive"
        std::optional<QString> confirm;

        // None unless the value is an object with a text "on".
        static std::optional<Entry> read(const JSONValue& value, qint64 id, const Scope& scope);
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // A literal "items" array read in the card's scope; else the "item" template repeated over
    // the list "items" gives (with the roots "item" and "index"); else none.
    static std::vector<Entry> entries(const JSONObject& part, const CardContext& context);

    QString title() const;
    // The error lines of the main action and the entries' actions, by action name.
    QStringList errorLines(const std::vector<Entry>& entries) const;

    static constexpr double noteSize = 11;
    static constexpr double radius = 10;     // a lone menu's chrome
    static constexpr double splitRadius = 6; // both halves of a split button
    static constexpr double quietSide = 24;  // least side of a quiet menu
};
} // namespace merrowby
