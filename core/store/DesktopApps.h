#pragma once

// The desktop's installed applications: the desktop entries of the XDG application folders
// (`$XDG_DATA_HOME/applications`, then each `$XDG_DATA_DIRS/applications`), which of them are
// shown to the user and why the others aren't, one entry per name in the order people read
// names, the entry a dropped item names, and the search of the Apps window.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace DesktopApps {

// One installed application, identified by the path of its desktop entry.
struct App {
    QString path; // absolute path of the .desktop file
    QString name; // its Name for the user's locale
    QString icon; // its Icon value: a theme icon name or an absolute path; may be empty

    const QString& id() const { return path; }
    friend bool operator==(const App&, const App&) = default;
};

// An entry that is not listed, with the reason in a few words.
struct Skipped {
    QString path;
    QString reason;
    friend bool operator==(const Skipped&, const Skipped&) = default;
};

// What the desktop tells a process about where entries live and which desktop runs.
struct Environment {
    QString home{};
    QString dataHome{};       // XDG_DATA_HOME, empty for the default
    QString dataDirs{};       // XDG_DATA_DIRS, empty for the default
    QStringList desktops{};   // XDG_CURRENT_DESKTOP, split at ":"
    QStringList searchPath{}; // PATH, for TryExec
    QString locale{};         // LC_ALL, LC_MESSAGES or LANG, e.g. "de_AT.UTF-8@euro"

    // This process's own environment.
    static Environment current();
};

// The application folders, most important first; each is searched with its sub-folders.
QStringList folders(const Environment& environment);
// Whether a path lies inside one of those folders (after resolving "." and "..").
bool isInFolders(const QString& path, const Environment& environment);

// The desktop file id of an entry below a folder: its relative path with "/" made "-".
QString desktopID(const QString& folder, const QString& path);

// One folder scan's answer.
struct Scan {
    std::vector<App> apps; // shown ones, one per name, sorted
    std::vector<Skipped> skipped;
};

// Reads every entry of the folders: an id seen in an earlier folder hides the same id later
// (so a user's copy with Hidden=true hides the system's), entries that aren't applications or
// aren't for this desktop, and the program's own card launchers, are skipped with their reason,
// then the shown ones go through list().
// Folders that can't be read are passed over.
Scan scan(const Environment& environment);

// The apps of the given order, one per name (names compared in lower case, the first kept),
// sorted by name as people read them: letter case ignored, digit runs compared by value.
std::vector<App> list(std::vector<App> apps, std::vector<Skipped>* skipped = nullptr);

// The desktop entry path a dropped text names: a plain absolute path or a file URL ending in
// ".desktop" (any case); anything else gives none.
std::optional<QString> pathFromDropped(const QString& text);

// The apps whose names hold every word of the query, ignoring case, accents, and control and
// bidi characters; names that begin with the whole query come first, each run in the given
// order; at most `limit`.
std::vector<App> matching(const std::vector<App>& apps, const QString& query, int limit);

// The Apps window shows this many matches.
constexpr int searchLimit = 12;

} // namespace DesktopApps
} // namespace merrowby
