#pragma once

// The trust key: what the user's "Trusted" choice is bound to. A digest over the app's
// behaviour fingerprint and its approved file hashes, so the choice lapses by itself as soon
// as the behaviour or any approved file changes.

#include <QMap>
#include <QString>

namespace merrowby {

class JSONValue;

namespace Sandbox {

// The key of a document as it is now: trustKey of its behaviour fingerprint and the files.
// `files` maps an approved file's path to its hash, as the grant record pins them.
QString trustKey(const JSONValue& document, const QMap<QString, QString>& files);
// The key of a fingerprint the caller supplies (the store re-pins keys of an older
// fingerprint form with it). 64 lowercase hexadecimal digits.
QString trustKey(const QString& fingerprint, const QMap<QString, QString>& files);

} // namespace Sandbox
} // namespace merrowby
