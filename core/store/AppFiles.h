#pragma once

// The files an app carries beside its document: shell scripts under "scripts/", data and
// pictures under "assets/", and its icon "icon.png". This is the path rule every writer and
// reader of those files obeys, the merge of a document's inline scripts, and the reading of
// an installed app's folder. Nothing here throws, logs or writes.

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace merrowby {

namespace AppFiles {

// Relative path ("scripts/run.sh") to the file's bytes.
using FileSet = QMap<QString, QByteArray>;

// The most bytes read of one file from disk.
inline constexpr qint64 maxAsset = 1048576;
// The longest name of one path piece.
inline constexpr int maxPiece = 80;

// The two top folders, in this order: "scripts", "assets".
const QStringList& folders();
// Extensions allowed under "assets/", in the order of the message that lists them.
const QStringList& assetExtensions();

// None when the path is acceptable as a carried file, else the sentence naming the problem.
std::optional<QString> pathProblem(const QString& path);

// The set plus the document's inline scripts: each member of its "scripts" object becomes
// "scripts/<key>" holding the UTF-8 of its text (empty bytes for any other value), replacing a
// carried file of the same path. Keys are not checked here; writers check every path.
FileSet merged(const JSONValue& app, FileSet files);

// The scripts of a set alone, keyed by the name after "scripts/".
FileSet scripts(const FileSet& files);

// 64 lowercase hexadecimal digits of the SHA-256 of the bytes.
QString sha256(const QByteArray& bytes);
// Path to sha256 for every file but "icon.png": what an approval pins (the icon never is).
QMap<QString, QString> hashes(const FileSet& files);
// The paths whose pinned hash is missing or differs, ascending by code point. A pinned file
// that is gone is not reported, nor is "icon.png".
QStringList changed(const FileSet& files, const QMap<QString, QString>& pinned);

// The document as the folder `id` runs it: when its "app" is not that id, "app" is set to the id
// and the validation gains the error that says so (and is no longer ok). A document that is not
// an object becomes one that holds only that "app", and its validation is not ok.
std::pair<JSONValue, ValidationResult> asFolder(const QString& id, JSONValue document, ValidationResult validation);

// The carried files of an app folder: "icon.png" and the acceptable files under "scripts/" and
// "assets/" (one folder level inside "assets/"). Links, folders where a file belongs, files over
// maxAsset and unreadable files are left out; no link is followed, so nothing outside the folder
// is ever read.
FileSet read(const QString& folder);

// The bytes of a regular file of at most maxAsset bytes; none for a missing file, a symbolic
// link, a folder, anything else, or a larger file. A final link is never followed.
std::optional<QByteArray> readFile(const QString& path);

// True only for a folder that is not reached through a final symbolic link.
bool isDirectory(const QString& path);

} // namespace AppFiles
} // namespace merrowby
