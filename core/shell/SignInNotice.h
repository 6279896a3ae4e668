#pragma once

// The notice an app's card shows while some of the app's declared sign-ins have no token yet:
// one row per missing sign-in with a button that starts it, and below the list the one-line
// problem of the last attempt made from the notice (view-owned; none at first).

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace merrowby {

namespace view {
class View;
}

struct SignInNeededView {
    // Reports the attempt's single outcome: none after a success or a cancellation, else its
    // message.
    using Report = std::function<void(std::optional<QString> problem)>;

    QStringList missing; // the app's missing sign-ins, in their order
    JSONValue document;  // the app's document, for the sign-ins' names
    // Starts the sign-in with this key (the app side: OAuthSignIn::start).
    std::function<void(const QString& key, Report report)> signIn;

    view::View body() const;
};

} // namespace merrowby
