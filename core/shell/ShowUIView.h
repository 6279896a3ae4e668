#pragma once

// The agent's question panel as a view tree: a line naming Merrowby and the client that asks
// (so an agent's question can't pass for the program's own), the question, and the card the
// agent sent, drawn by the card renderer over the panel's own roots. The card has no app behind
// it: a button's `submit` answers the question, and fields write into the `ui` root, whose value
// is the answer's `values`.

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>

namespace merrowby {

namespace view {
class View;
}

namespace ShowUI {

inline constexpr double panelWidth = 460; // padding included
inline constexpr double panelPadding = 20;
inline constexpr double panelSpacing = 12;

// The request's "title" when it is a text, else the empty text.
QString title(const JSONValue& request);
// The request's "card", null when absent.
JSONValue card(const JSONValue& request);
// One write of the card into the roots: with an empty path the root becomes the value, else the
// value is set at the path inside the root's current value (null when the root is absent).
void write(JSONObject& roots, const QString& root, const QStringList& path, const JSONValue& value);
// The answer's values: the "ui" root when it is an object, else an empty object.
JSONValue values(const JSONObject& roots);
// A button of the program's own panels, answering with `submit`: the default one is drawn
// primary and takes Return (the keypad's Enter too); the others are secondary. Escape is the
// panel's close key, which answers as a cancel.
JSONValue panelButton(const QString& label, const QString& submit, bool isDefault);

} // namespace ShowUI

struct ShowUIView {
    QString title;
    JSONValue card;   // null: no card
    JSONObject roots; // the card's scope
    QString askedBy;  // the display name of the client that asks
    QLocale locale;
    QTimeZone timeZone;
    QDateTime now;
    std::function<void(const QString& button)> submit; // a button's `submit` text
    CardContext::WriteCall write;                      // a field's write into the roots
    std::function<void()> close;                       // the close button (and Escape)
    double width = ShowUI::panelWidth;                 // padding included

    // A vertical stack (leading, 12): who asks with the close button, the title as plain text
    // in the headline style, the card; padding 20, `width` wide, as tall as its content.
    view::View body() const;
};

} // namespace merrowby
