#pragma once

// An app's one short status outside its card: its menu-bar item's label, its round button in
// the Dock panel and its compact notch view all draw it from these five fields. Read from the
// document's menu-bar view ("views" › "menubar") and evaluated in the app's scope, so it follows
// every state change. StatusItems decides which apps get a status item of their own.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

class Scope;

struct MenubarStatus {
    QString label;               // at most maxLength characters
    std::optional<QString> tone; // "good", "warn", "bad", "accent" (busy), "neutral"
    std::optional<QString> icon; // a symbol name
    std::optional<QString> fill; // colour name of the pill behind the status; none: no pill
    std::optional<QString> text; // colour name of the text on the pill; set exactly when fill is

    friend bool operator==(const MenubarStatus&, const MenubarStatus&) = default;

    static constexpr int maxLength = 24;     // characters of the label
    static constexpr int maxIconLength = 80; // characters of the icon

    // Builds a status and settles the pill's text colour the way of() does.
    static MenubarStatus make(QString label, std::optional<QString> tone, std::optional<QString> icon,
                              std::optional<QString> fill, std::optional<QString> text);

    // The menu-bar view of a document: an empty object for a document without "views" (or one
    // that is not a non-empty object), the "menubar" member when "views" holds one, else none.
    static std::optional<JSONValue> menubarView(const JSONValue& document);
    // The menu-bar view is a non-empty object with a "label".
    static bool hasLabel(const JSONValue& document);
    // How the stacked menu shows the app: the view's "in_menu" text, else "card".
    static QString inMenu(const JSONValue& document);
    // The status as it evaluates now; none without a labelled menu-bar view.
    static std::optional<MenubarStatus> of(const JSONValue& document, const Scope& scope);

    // A text value evaluated in the scope, trimmed of white space and line breaks, kept only
    // when it is one of the allowed names; any other value gives none.
    static std::optional<QString> named(const JSONValue& value, const QStringList& among, const Scope& scope);

    // "black" on the light fills "yellow", "mint" and "cyan"; "white" on any other.
    static QString autoText(const QString& fill);
    // The same name, a tone's own hue on that tone, white on a light fill or black on a dark one.
    static bool hardToRead(const QString& fill, const QString& text);
    // Whether the status changes with time alone: a label setting reads the current time
    // through a pipe that needs a redraw, or pipes into "until".
    static bool isLive(const JSONValue& document);
    // A text that pipes into "until" (`| until`), whose shown text counts down by itself.
    static bool pipesIntoUntil(const QString& text);
};

namespace StatusItems {

inline constexpr int limit = 5; // apps with a status item of their own

// With nothing picked, the first `limit` candidates; otherwise the picked ids that are
// candidates, in the picked order, at most `limit`.
QStringList shown(const QStringList& candidates, const std::optional<QStringList>& picked);
// The picked list after the person toggles the app's status item: removed when shown, added
// when fewer than `limit` show and it is a candidate, else unchanged.
QStringList toggled(const QString& app, const QStringList& candidates, const std::optional<QStringList>& picked);

} // namespace StatusItems

namespace Graphemes {
// The first `count` characters (grapheme clusters) of a text.
QString prefix(const QString& text, qsizetype count);
// The text whole when it has at most `max` characters, else its first `max - 1` followed by "…".
QString capped(const QString& text, qsizetype max);
} // namespace Graphemes
} // namespace merrowby
