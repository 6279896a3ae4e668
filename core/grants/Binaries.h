#pragma once

// Where an app's command-line programs are looked for, and pinning them: when the user
// approves an app, each program it runs is recorded with the path where it was found and the
// user id that owns the file, and each later run is checked against that record. The same
// folders are the PATH of every cli and script run.

#include "core/grants/GrantRecord.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace merrowby {

class JSONValue;

namespace Binaries {

// The folders looked in, in order; the last four are under the home folder.
QStringList searchPath(const QString& home);
// The first executable file of that name in the folders, links not resolved; none for a name
// that isn't a program name (a slash, a leading "." or "-").
std::optional<QUrl> resolve(const QString& name, const QStringList& folders);
// The program as found, with the owner of the file it leads to; none when it isn't found or
// its owner can't be read.
std::optional<PinnedBinary> pin(const QString& name, const QStringList& folders);
// The numeric owner of the file the path leads to after following links.
std::optional<std::uint32_t> owner(const QString& path);
// The programs a document's sources and action steps (at any depth) run, sorted.
QStringList used(const JSONValue& document);
// The pins of every program the document runs; programs not found are left out.
QMap<QString, PinnedBinary> pinAll(const JSONValue& document, const QStringList& folders);

} // namespace Binaries
} // namespace merrowby
