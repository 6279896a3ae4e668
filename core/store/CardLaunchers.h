#pragma once

// A card made into a desktop application: a `.desktop` launcher in the user's application
// folder that, started from the desktop's menu or launcher, asks the running program to open
// that card, and whose menu offers the card's exposed actions, each run by the running program.
// Everything about such a launcher except writing its files: its file name and display name, its
// entry text, the card link it opens, the app id read back from an existing launcher, and which
// launchers must be rewritten when cards change name or look. Pure.

#include "core/platform/Expose.h"
#include "core/store/DesktopEntry.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace merrowby {

namespace CardLaunchers {

// The entry's keys that hold the card's app id and its look fingerprint.
inline const QString cardKey = QStringLiteral("X-Merrowby-Card");
inline const QString lookKey = QStringLiteral("X-Merrowby-Card-Look");
// The "from" query item of a launcher's card link.
inline const QString from = QStringLiteral("mac-app");
// Every launcher's file name is this, the app id and ".desktop".
inline const QString filePrefix = QStringLiteral("merrowby-card-");

// Display names are cut to this many characters, then to this many UTF-8 bytes.
constexpr int maxNameCharacters = 60;
constexpr int maxNameBytes = 200;

// "merrowby://card/<id>?from=mac-app"; none unless the app id is valid.
std::optional<QString> link(const QString& app);
// "merrowby-card-<id>.desktop"; none unless the app id is valid.
std::optional<QString> fileName(const QString& app);

// The launcher's display name: control characters removed, "/" and ":" made "-", blanks and
// leading dots trimmed, cut to the limits, the app id when nothing is left, and " (<id>)" added
// once when another launcher's name (compared in lower case) already has it.
QString displayName(const QString& name, const QString& app, const QSet<QString>& taken);

// What a launcher holds: the app id, its display name, the card's look fingerprint, the
// running program's absolute path, the icon's absolute path (may be empty) and the app's
// exposed actions.
struct Launcher {
    QString app{};
    QString name{};
    QString look{};
    QString program{};
    QString icon{};
    std::vector<Expose::Item> actions{};
};
// The entry text. Its Exec line is made only of the program and the link of a valid id,
// each quoted as the entry format asks, so nothing in a name can reach it. Each exposed action
// of the app is one of its Actions=, under the action's desktop name (Expose::desktopName),
// labelled with the action's label and run by "<program> --run <app>/<action>". None unless
// the id is valid and the program path absolute.
std::optional<QByteArray> entry(const Launcher& launcher);

// What the launcher's menu offers, for its look fingerprint: each action's desktop name and
// label; empty without actions.
QString actionsLook(const std::vector<Expose::Item>& actions);

// The app id of an existing launcher: the card key's value when it is a valid app id.
std::optional<QString> app(const DesktopEntry& entry);

// An installed launcher or a wanted card: its display name and look.
struct Named {
    QString name;
    QString look;
    friend bool operator==(const Named&, const Named&) = default;
};

// The launchers that must be rewritten, by app id, with the display name each must have: the
// installed ones whose card is still wanted, when the name or the look changed. Names are
// handed out in app id order, an unchanged name kept first; launchers whose card is no longer
// wanted keep their names reserved and are not in the result.
QMap<QString, QString> plan(const QMap<QString, Named>& installed, const QMap<QString, Named>& cards,
                            const QSet<QString>& others);

} // namespace CardLaunchers
} // namespace merrowby
