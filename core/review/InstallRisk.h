#pragma once

// How much trust an app asks for when it is installed or updated: an app that runs scripts or
// command-line programs is risky, and so is an update that gives such an app new reach. The
// approval sheet shows a warning for a risky app, and without a verified source asks the person
// to tick that they understand before the allow button works.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace merrowby {

class JSONValue;

namespace InstallRisk {

enum class Level : std::uint8_t { None, Warn, Acknowledge };

inline const QString warning = QStringLiteral(
    "This app runs scripts and commands on your computer. Merrowby runs them in a sandbox that keeps them away from "
    "your "
    "keys, passwords, browser data and other apps' files, and lets them change only the folders you choose. They can "
    "still read your other files and, where the app asks for it, use the network. Merrowby can't check what a script "
    "does and isn't responsible for any harm it causes. Only install apps from developers you know and trust.");
inline const QString acknowledgement = QStringLiteral("I understand the risks of running this app's scripts");
inline const QString unknownDeveloper = QStringLiteral("Unknown developer");

// `newOnly`: the permission texts new in this update; none for a first install, which judges
// every declared permission. Texts that are no permission are ignored.
Level level(const JSONValue& document, const std::optional<QStringList>& newOnly, bool verified);
// "Unknown developer", or "Verified Directory app, " and the source as it is.
QString developer(const std::optional<QString>& verifiedSource);
// The SHA-256 of the document's compact encoding (keys sorted), as 64 lower-case hex digits.
QString versionHash(const JSONValue& document);

} // namespace InstallRisk
} // namespace merrowby
