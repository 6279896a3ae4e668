#pragma once

// The welcome window's content: a header, three numbered steps (starter cards to tick and add,
// an agent's setup text to copy, the optional sign-in for other devices) and a footer with the
// permissions note and Done / Add. It reads and writes the window's `WelcomeModel`; what it
// reads of the rest of the program (the agent that connected last, the relay's sign-in) and what
// its buttons do there are handed in.
//
//   WelcomeView view{&model};
//   view.done = [&] { window.hide(); };
//   host.setView(view.body());

#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace merrowby {

class WelcomeModel;

struct WelcomeView {
    static constexpr double width = 620;
    static constexpr double minHeight = 400;
    static constexpr double maxHeight = 4000;
    // The content height without any screen to measure.
    static constexpr double screenlessHeight = 640;
    static constexpr double tileHeight = 80;

    // The content height for a screen's free height: 60 less, between 400 and 700.
    static double contentHeight(std::optional<double> visibleHeight);

    WelcomeModel* model = nullptr;
    // The agent client that connected last, and when; none until one has.
    std::optional<QString> agentName;
    std::optional<QDateTime> agentAt;
    // Signed in to the service's relay.
    bool relayConnected = false;
    // The MCP bridge's absolute path, for the setup texts.
    QString bridge;

    // Closes the window.
    std::function<void()> done;
    // Opens the status menu scrolled to the app; none: "Show Me" only closes the window.
    std::function<void(const QString& id)> showInMenu;
    // Hands a link to the desktop (the browser, or the editor of an install link).
    std::function<void(const QUrl& link)> openLink;
    // Starts the service's sign-in in the browser.
    std::function<void()> signIn;
    // Opens the Settings window.
    std::function<void()> openSettings;

    view::View body() const;

    // A document's permissions in plain words, " · " between them; "Needs nothing else" without any.
    static QString needsText(const JSONValue& document);
    // "Add 1 Card", "Add 4 Cards".
    static QString addTitle(int count);
    // The starter repository's tree at the commit on GitHub's web host.
    static QUrl treeLink(const QString& sha);
    // The window's title.
    static inline const QString title = QStringLiteral("Welcome to Merrowby");
};

} // namespace merrowby
