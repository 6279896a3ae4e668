#pragma once

// What a list of opened links and files asks for: `merrowby://` links to a card, the relay's
// and the app sign-ins' callbacks and install links, and files that hold an app. Links are read from their own
// text, so a host is compared exactly as written ("CARD" is not "card") and nothing a fragment
// holds is ever read as a query. Pure; the delegate carries the steps out.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

struct OpenStep {
    enum class Kind {
        RelaySignIn,   // merrowby://connected…: the relay client finishes its sign-in
        OAuthCallback, // merrowby://oauth…: a service's reply to an app's browser sign-in
        Card,          // merrowby://card/<id>: open that app
        InstallLink,   // any other merrowby:// link: the install flow checks and refuses it itself
        InstallFile,   // a local .quillet or .json file
    };
    Kind kind;
    QString link;             // the link as given, or the file's local path
    QString app{};            // Card: the app id
    bool fromCardApp = false; // Card: the link says a card's stand-alone launcher opened it

    friend bool operator==(const OpenStep&, const OpenStep&) = default;
};

namespace OpenLinks {

// Longer links are dropped unread: no link of ours comes near it.
constexpr int maxLinkLength = 8192;
// The bundle file's extension, without the dot.
inline const QString bundleExtension = QStringLiteral("quillet");

// The steps, links first in their order, then files in theirs. Dropped without a word: other
// schemes, links with a user name, password or port, card links without a valid app id, links over the length limit or
// holding spaces or control characters, files of other types.
std::vector<OpenStep> plan(const QStringList& links);

// The app a card link names: its last path component, when the link's scheme is "merrowby",
// its host "card" and the component a valid app id.
std::optional<QString> cardApp(const QString& link);
// Whether a card link says it came from the card's launcher: a query item "from" is "mac-app".
bool isFromCardApp(const QString& link);

// The link for a command-line argument: links stay as they are; a path becomes a file link to
// the file's absolute path (the running program may run in another folder).
QString fromArgument(const QString& argument);

} // namespace OpenLinks
} // namespace merrowby
