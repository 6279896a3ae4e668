#pragma once

// The part of kind "button": the control through which a card's user runs one of the app's
// actions, answers an agent's panel, confirms a dangerous step or opens a popover of further
// parts. It never runs an action itself: a press hands the action name and its arguments,
// evaluated at that moment, to the context's onAction (or an answer id to onSubmit); the host
// reports failures back through the context's errors.
//
//   view::View v = ButtonPart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QString>

#include <optional>

namespace merrowby {

struct ButtonPart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // The action a press runs: "on" when it is a text.
    static std::optional<QString> action(const JSONObject& part);

    // The label: "button" evaluated; "—" when absent, null or not parsing.
    QString label() const;
    // The icon: "icon" evaluated, when that gives a text.
    std::optional<QString> icon() const;
    // "disabled" evaluated and truthy.
    bool disabled() const;
    // "args" with every text inside resolved now; an empty map unless that gives an object.
    JSONObject arguments() const;
    // What a press runs once any question is answered: the answer id through onSubmit, else
    // the action through onAction, else nothing.
    void run() const;

    static constexpr double spacing = 4; // between the button row and its note
    static constexpr double noteSize = 11;
    static constexpr double radius = 10;
    static constexpr double cellRadius = 14;
};

// The label of a button: the text alone, or with its icon beside or above it, or the icon alone
// with the text as its accessibility label.
struct ButtonLabel {
    QString text;
    std::optional<QString> icon;
    bool iconOnly = false;
    bool stacked = false;

    view::View body() const;
};

// Sets the font of its content, or leaves it as it is without one.
struct OptionalFont {
    std::optional<view::Font> font;

    view::View body(const view::View& content) const;
};

// A popover of parts over the content while `isPresented` holds; without parts the content
// stays as it is. The parts get a copy of the context without the row and cell flags.
struct PopoverParts {
    std::optional<JSONArray> parts;
    CardContext context;
    view::Binding<bool> isPresented;

    view::View body(const view::View& content) const;

    static constexpr double width = 300;
    static constexpr double maxHeight = 480;
    static constexpr double padding = 12;
};

// Long file names, paths and identifiers with a break opportunity (U+200B) after every "_",
// "/" and "."; texts of fewer than 25 characters come back unchanged.
QString softBreaks(const QString& text);
} // namespace merrowby
