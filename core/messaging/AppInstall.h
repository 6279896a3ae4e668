#pragma once

// Where the agent bridge finds an installed Merrowby when none is running, and whether it may
// start it. An install is a prefix: the program in `<prefix>/bin`, its build stamp in
// `<prefix>/share/merrowby/build-stamp.json`. The bridge starts the program beside itself
// (the same build) when there is one; otherwise it looks in the user's own prefix, then the
// system's, and starts the copy found unless that copy is older than the bridge. Pure rules:
// the caller tests paths, reads stamps and starts the program.

#include "core/messaging/BuildStamp.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace merrowby {

namespace AppInstall {

// The product's web site, named where a person is told to fetch the program.
inline constexpr char siteHost[] = "merrowby.app";

// The launch decision: start the installed copy, or tell the agent why not.
struct Launch {
    enum class Kind { open, refuse };
    Kind kind = Kind::open;
    QString text; // what the agent is told, for a refusal

    static Launch open() { return {}; }
    static Launch refuse(QString text) { return {Kind::refuse, std::move(text)}; }
    friend bool operator==(const Launch&, const Launch&) = default;
};

// The program of a user's own install: ".local/bin/merrowby" in the home folder.
QString appURL(const QString& home);
// The candidates in order: the user's own install, then "/usr/local/bin/merrowby".
QStringList appURLs(const QString& home);
// The first candidate that `exists` says is there, else none.
std::optional<QString> installed(const QString& home, const std::function<bool(const QString& path)>& exists);

// Whether to start the installed copy: refused when there is none, or when the bridge has a
// stamp and the copy has none or a commit older than the bridge's (by commit time: a rebuild
// of the same commit is neither older nor newer). `path` is the copy as the person sees it.
Launch launch(bool installedExists, const std::optional<BuildStamp>& installed, const std::optional<BuildStamp>& own,
              const QString& path);

// The program that sits beside an executable of the same install (the bridge's own build).
QString beside(const QString& executable);
// The stamp file of the install an executable belongs to.
QString stampPath(const QString& executable);
// The path with the home folder written "~".
QString shown(const QString& path, const QString& home);

} // namespace AppInstall
} // namespace merrowby
