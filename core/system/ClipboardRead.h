#pragma once

// What a clipboard source and the clipboard.read step make of one reading of the clipboard:
// which kinds they ask for, whose copies a source ignores, which copies are private and never
// read, and the JSON value a reading becomes in state or in the step's result. The platform's
// reader does the reading itself and hands over a ClipboardSnapshot.

#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "core/services/ClipboardService.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace ClipboardRead {

inline constexpr int maxText = 100000;            // characters of a copied text kept
inline constexpr qint64 maxImageBytes = 26214400; // bytes of a copied picture (25 MiB)
inline constexpr int maxCopiedFiles = 100;        // files of one copy
inline constexpr int maxIgnored = 200;            // entries of a source's ignore list
inline constexpr double imageLifetime = 86400;    // seconds a saved picture is kept

// "text", "image", "files", in this order.
const QStringList& kinds();
// The note shown to apps that read the clipboard.
QString pasteNote();
// The clipboard types that mark a copy as private, compared exactly.
const QStringList& privateTypes();
// The password managers whose copies are private, compared without regard to case.
const QStringList& privateApps();
// The type through which password managers on this desktop mark a copy, and the value that
// makes it secret.
QString passwordHintType();
bool isSecretHint(const QByteArray& data);

// The kinds a document's value asks for: all of them unless it is a list naming some.
QStringList asked(const std::optional<JSONValue>& value);
// The app identifiers whose copies a clipboard source ignores (its "ignore": a list, or a
// binding that gives one), at most maxIgnored.
QStringList ignored(const JSONValue& source, const Scope& scope);
// Whether a copy from the app is ignored by the list (case aside).
bool isIgnored(const std::optional<QString>& app, const QStringList& ignoring);
// Whether a copy with these types, from this app, is private.
bool isPrivate(const QStringList& types, const std::optional<QString>& app);

// The clipboard value of a reading. A picture is saved into `folder` (its entries older than a
// day removed first; the folder made owner-only, the file readable by its owner only). Throws
// CapabilityFailure when the folder can't be made or the picture can't be written.
JSONValue value(const ClipboardSnapshot& snapshot, const std::optional<QString>& folder, const QDateTime& now);

} // namespace ClipboardRead
} // namespace merrowby
