#pragma once

// Bundles: apps packed to travel between machines, and read back. Two forms: a zip archive
// ending ".quillet" (one folder holding "manifest.json", "app.json", an optional "icon.png" and
// "README.md", and the carried files) and one JSON object ("quillet", "app", "files",
// "manifest"). The zip container is libzip's; the bundle's own rules (sizes, counts, names, the
// one folder, "__MACOSX") are checked here from libzip's entry records before a byte is
// inflated. Every failure is one sentence for the user.
//
// The zip container (BundleZip.cpp): besides the bundle's limits (2 MiB a file, `maxFiles`,
// folders, "__MACOSX" and hidden files set aside, no links, no encryption, stored or deflate
// only), the room the entries' data needs is checked (overlapping entries are refused), and each
// wanted entry's local header signature from a walk of the directory of our own (libzip doesn't
// look); an entry is read at most one byte past its declared size. The writer has libzip write
// stored entries, then sets the version fields and UTF-8 flag a bundle is written with.
// BundleRead.cpp reads the zip form, the single-JSON form, bare documents and app folders against
// their manifests; BundleExport.cpp exports (refusing texts that hold a key, by the validator's
// Catalogue::secretPrefixes), writes the single-JSON form, and names copies.

#include "core/base/Error.h"
#include "core/base/Result.h"
#include "core/json/JSONValue.h"
#include "core/store/Signatures.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace Bundles {

// A refusal of the bundle code, or of the relay client's own checks and the site's answers
// below status 500: one sentence for the user, which is also its description.
class Failure : public Error {
public:
    using Error::Error;
};

// The format number written into every manifest and single-JSON bundle.
inline constexpr int format = 2;
// The zip form's extension, without the dot.
inline constexpr char16_t fileExtension[] = u"quillet";
// The largest bundle read, either form.
inline constexpr qint64 maxBundle = 5242880;
// The largest single file inside a bundle, packed and unpacked.
inline constexpr qint64 maxEntry = 2097152;
// The most files a zip bundle holds once folders, "__MACOSX" entries and hidden files are set aside.
inline constexpr int maxFiles = 54;

// A bundle's files: path ("app.json", "scripts/run.sh") to bytes.
using Files = QMap<QString, QByteArray>;

// --- The zip container ---------------------------------------------------------------------

// An archive of every path under `folderName` + "/", in ascending order of the paths, stored.
QByteArray zip(const Files& files, const QString& folderName);
// An archive of the entries in the order given: stored, UTF-8 names, dated 1980-01-01 00:00, no
// extra fields, comments or data descriptors. No entries give the 22-byte end record alone.
QByteArray archive(const std::vector<std::pair<QString, QByteArray>>& entries);
// The CRC-32 of zip (reflected 0xEDB88320); the empty input gives 0.
quint32 crc32(QByteArrayView bytes);

// The names of the archive's central directory, in directory order.
Result<QStringList> entryNames(const QByteArray& archive);
// The wanted entries, each at most `maxSize` bytes packed and unpacked; a later entry with the
// same name replaces an earlier one.
Result<Files> extract(const QByteArray& archive, const QSet<QString>& names, qint64 maxSize);
// Raw DEFLATE data (no zlib header or checksum) decoded into exactly `size` bytes: nothing to
// decode for a size of 0 or less, refused when the stream yields fewer, never more produced.
Result<QByteArray> inflate(const QByteArray& deflated, qint64 size);
// The archive's files: folders, anything under "__MACOSX" and hidden files set aside, at most
// `maxFiles` of the rest, each at most `maxSize` bytes.
Result<Files> unzip(const QByteArray& archive, qint64 maxSize, int maxFiles);

// Writes a bundle's files into `folder`, which must not exist yet: it is made (0700) and, when a
// write fails, removed again, so nothing half-written stays and nothing that was there before is
// ever removed. Only "app.json", "manifest.json", "README.md" and the paths
// AppFiles::pathProblem accepts are written; any other path refuses the whole write up front.
Result<> write(const Files& files, const QString& folder);

// --- Reading and verifying -------------------------------------------------------------------

// A bundle as read: the manifest (built for a bare document or a single-JSON bundle without
// one), the document and its exact bytes, the icon, the read-me (zip form and folders only), the
// carried files (every path AppFiles::pathProblem accepts but "icon.png") and the signature.
struct Contents {
    JSONValue manifest;
    JSONValue app;
    QByteArray appData;
    std::optional<QByteArray> icon;
    std::optional<QString> readme;
    Files files;
    Signatures::Status signature;
};

// A bundle's bytes: the zip form, the single-JSON form, or a bare app document.
Result<Contents> read(const QByteArray& bytes);
// A bundle file, or an unpacked app folder (regular files only, no link is followed).
Result<Contents> readPath(const QString& path);
// A zip bundle's (or an app folder's) files checked against their manifest.
Result<Contents> verify(const Files& files);
// The single-JSON form or a bare document.
Result<Contents> readJSON(const QByteArray& bytes);

// --- Export and copies -----------------------------------------------------------------------

// The bundle of an installed app: "app.json" as stored, the carried files AppFiles::pathProblem
// accepts (others left out), the icon, the read-me and "manifest.json" with the SHA-256 of every
// other file. Refused, naming the file and the prefix, when a UTF-8 file holds what looks like a
// secret key; the parser's sentence when the document isn't JSON.
Result<Files> exportApp(const QByteArray& app, const Files& files, const std::optional<QByteArray>& icon,
                        const std::optional<QString>& readme, const QDateTime& now);
// The first of the validator's secret prefixes that the text holds followed by more than seven
// letters or digits.
std::optional<QString> secret(const QString& text);
// The single-JSON form of an exported bundle (no read-me, no "app_json").
Result<QByteArray> json(const Files& files);

// At most 20 lowercase ASCII letters, digits and single "-" between them, diacritics folded.
QString slug(const QString& text);
// The id's first 30 characters, trailing "-" removed.
QString baseID(const QString& id);
// baseID(id) followed by "-2", "-3" and so on: the first that `taken` doesn't hold.
QString freeID(const QString& id, const QSet<QString>& taken);
// The document as a copy beside the app of its id: a free id of at most 40 characters made
// from the label (or "copy"), "copy_of" naming the app first copied, the label in its name.
JSONValue copy(const JSONValue& document, const std::optional<QString>& label, const QSet<QString>& taken);
// The document given the other's "app", "name" and "copy_of" (each removed when the other lacks it).
JSONValue asCopy(const JSONValue& document, const JSONValue& other);
// The ids, ascending, whose document is a copy of `id` (never `id` itself).
QStringList copies(const QString& id, const QMap<QString, JSONValue>& documents);

} // namespace Bundles
} // namespace merrowby
