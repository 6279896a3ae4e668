#pragma once

// The panel that confirms it's the device's owner before an app's action runs, as a view tree:
// the program and the app that asks, the app's question, then either the fingerprint reader's
// prompt ("Cancel", "Use Password") or a field for the user's own password ("Cancel", "OK").
// The field's text never enters the tree: the panel reads it from the field once it is
// submitted, so the password lives in one buffer that can be wiped.

#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

struct OwnerCheckView {
    enum class Step {
        Finger,   // waiting for a finger on the reader
        Password, // the user's password, typed and submitted
    };

    static constexpr double panelWidth = 400; // padding included

    QString appName; // the app whose action asks
    QString reason;  // the action's question; empty: the check's own
    Step step = Step::Password;
    bool swipe = false;                // the reader takes a swiped finger, not one laid on it
    std::optional<QString> note;       // what went wrong, drawn in red under the prompt
    bool checking = false;             // the password is being checked: nothing more can be typed or sent
    int attempt = 0;                   // each try gets a field of its own, so a wrong password leaves none behind
    bool fieldFocused = false;         // the field has the keyboard: its box shows the focus ring
    std::function<void()> usePassword; // "Use Password"
    std::function<void()> submit;      // "OK", and Return in the field
    std::function<void()> cancel;      // "Cancel", and Escape
    // The field of try `attempt` gained or lost the keyboard.
    std::function<void(int attempt, bool focused)> fieldFocus;
    double width = panelWidth;

    view::View body() const;

    // The question the panel shows: the reason as the app gave it, or "Confirm it's you" for an
    // empty one.
    static QString title(const QString& reason);
    // What the reader asks of the person when it wants the finger again, for fprintd's status.
    static QString retryNote(const QString& status);

    static inline const QString wrongPassword = QStringLiteral("That password isn't right. Try again.");
    static inline const QString fingerNotRecognised =
        QStringLiteral("Your finger wasn't recognised. Type your password instead.");
    static inline const QString readerFailed =
        QStringLiteral("The fingerprint reader isn't working. Type your password instead.");
};

} // namespace merrowby
