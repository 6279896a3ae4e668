#pragma once

// The one screening of files handed to an app, however they come (dropped on a drop zone,
// chosen in a picker, read from the clipboard): what an accept list may say and what it
// matches, the plain words for it, refusals of what is no plain file here or lies in a
// protected folder, and the count and size limits, each refusal worded for the user. Also the
// file value through which an app sees a file. A file's type comes from its name alone.

#include "core/json/JSONValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace merrowby {

namespace FileInput {

// The file kinds a picker understands, in the order agents are shown them.
const QStringList& kinds();
// The type identifier of a kind word ("image" is "public.image"); none for any other text.
std::optional<QString> kindType(const QString& kind);
// One entry of an accept list: a kind exactly as listed, "." and 1 to 16 ASCII letters or
// digits, or a type identifier like "public.json" (dotted groups of letters, digits and "-").
bool isAcceptEntry(const QString& entry);

inline constexpr int defaultMax = 20; // a drop zone that takes several files and gives no max
inline constexpr int maxFiles = 100;
inline constexpr double minMegabytes = 0.01;
inline constexpr double maxMegabytes = 10240;
inline constexpr qint64 megabyte = 1048576;

// One refused file: its name as it was given and the refusal that follows it.
struct Skip {
    QString name;
    QString reason;
    friend bool operator==(const Skip&, const Skip&) = default;
};

// One drop of files on a drop zone, for the zone's action.
struct FileDrop {
    QString action;
    JSONObject args;    // the action's other arguments
    QList<QUrl> urls;   // in drop order
    QStringList accept; // empty takes any file
    int max = 1;        // 1, or the zone's max (default defaultMax) cut to maxFiles
    std::optional<double> maxMB;
};

// What the host answers a drop with, for the zone to show.
struct FileDropOutcome {
    std::optional<bool> ok;
    int count = 0;
    std::optional<QString> skipped;
    friend bool operator==(const FileDropOutcome&, const FileDropOutcome&) = default;
};

struct Screened {
    QStringList accepted; // canonical paths, in input order
    QList<Skip> skipped;  // in input order
};

// The type of a file by its name: the lower-cased extension as a data type; none without one.
std::optional<QString> typeOf(const QString& path);
// Whether the file matches the accept list (an empty list takes every file).
bool accepts(const QString& path, const QStringList& accept);
// The types a drop target or open panel takes; "public.item" when none remains.
QStringList types(const QStringList& accept);
// The words for one entry ("images", ".heic files", "PNG image").
QString phrase(const QString& entry);
// The words for the list ("any file", "images, videos or PDFs").
QString describe(const QStringList& accept);

// The path with every symbolic link resolved (as far as the path exists) and no "." or ".."
// pieces; a relative path is taken from the working folder.
QString canonical(const QString& path);
// Why the file at the URL can't be taken, or none.
std::optional<QString> refusal(const QUrl& url, const QStringList& protectedFolders);
// Place, duplicate, kind, size and count, in that order; see Screened.
Screened screen(const QList<QUrl>& urls, const QStringList& accept, int max, std::optional<double> maxMB,
                const QStringList& protectedFolders);
// "a.zip isn't one of images", "3 files skipped: each is over 10 MB"; none for no skips.
std::optional<QString> skippedText(const QList<Skip>& skips);

// The file value an app sees: path, name, base, ext, kind, type, size, modified. Never fails.
JSONValue info(const QString& path);
// The same for a canonical path whose size and time of change are already known.
JSONValue info(const QString& canonicalPath, std::optional<qint64> size, std::optional<double> modified);
// The paths of a list of file values (strings or objects with a string "path"; anything else
// gives an empty text); none when the value is not a list.
std::optional<QStringList> paths(const JSONValue& value);

} // namespace FileInput
} // namespace merrowby
