#pragma once

// The source kinds: one row per kind, in catalogue order, holding everything the program knows
// of it. Every list of source kinds is derived from these rows (Catalogue::sourceKinds and its
// maps, what this build runs, the agent catalogue's sources), and the layers above map a row's
// family and check to their own code with a switch over the enum, so a kind of an existing
// family is one row and a new family is a row, an enum value and the cases the compiler asks
// for.

#include "core/catalogue/RunsOn.h"
#include "core/permissions/Permission.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace merrowby {

class JSONValue;

// The runner of a kind (core/sources), in the order that decides which one runs a declaration
// holding several kinds: the first.
enum class SourceFamily : std::uint8_t {
    Inbox, // pushed to, never run
    Devices,
    Clipboard,
    Activity,
    Folder,
    Calendar,
    Reminders,
    System,
    Fetch,
    Command,
};

// The validator's own check of a kind, run after the source frame's (core/validate).
enum class SourceCheck : std::uint8_t {
    None, // the frame's checks alone
    Command,
    Inbox,
    System,
    Devices,
    Clipboard,
    Calendar,
    Activity,
    Folder,
};

struct SourceKind {
    QString name; // the key that names the kind
    SourceFamily family;
    SourceCheck check;
    QStringList keys = {}; // the keys a source of the kind takes besides its kind key, in order
    RunsOn runsOn = RunsOn::Everywhere;
    // The permissions whose use a source of the kind may be: where a document uses one, its
    // sources of these kinds count (the platform report of a permission).
    QList<Permission::Kind> permissions = {};
    bool built = true; // whether this build runs it
    // The option key this kind's key stands before in the list of source keys findings give
    // (Catalogue::sourceKeys); none: after every key of the kinds before it.
    const char* keyBefore = nullptr;
    // The agent catalogue's words: what it reads, a source that reads it, the permission it
    // shows.
    const char* description = nullptr;
    const char* example = nullptr;
    const char* permissionText = nullptr;

    // The kind key, then the other keys: every key a source of the kind takes.
    QStringList allKeys() const { return QStringList{name} + keys; }
};

namespace SourceKinds {

// Every kind, in catalogue order.
const std::vector<SourceKind>& all();
// The row of a kind; none for a name that is no source kind.
const SourceKind* find(const QString& name);
// The names of the kinds, in table order; with `keep`, of those it keeps.
QStringList names(bool (*keep)(const SourceKind& kind) = nullptr);
// The rows of the kinds whose keys a declaration holds, in table order: one for a valid source,
// none for a value that is no object.
std::vector<const SourceKind*> held(const JSONValue& declaration);
// The kind of `family` among those a declaration holds; none when it holds no such kind.
const SourceKind* held(const JSONValue& declaration, SourceFamily family);

} // namespace SourceKinds
} // namespace merrowby
