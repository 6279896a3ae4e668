/*
 * Screens files by place, name and size before an app gets them, and describes a file to the app
 * as a JSON value. screen drives the checks: refusal rules on the place, canonical gives the one
 * path used both for comparing and for the result, and accepts matches the type of the file's name
 * against the accept list. kindTable is the shared source of the kind words, their types and their
 * phrases, so matching and messages agree. Nothing about a file is remembered between calls.
 */
#include "core/platform/FileInput.h"

#include "core/platform/UniformTypes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace FileInput {

namespace {

constexpr qsizetype maxExtensionLength = 16;

bool isASCIIAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// One row ties the word written in an accept list to the type it matches and the plural used in
// messages.
struct Kind {
    const char* word;
    const char* type;
    const char* phrase;
};

// In the order of kinds(); a file value tries json and csv before text (see kindOf).
constexpr Kind kindTable[] = {
    {"image", "public.image", "images"},
    {"video", "public.movie", "videos"},
    {"audio", "public.audio", "audio files"},
    {"pdf", "com.adobe.pdf", "PDFs"},
    {"text", "public.text", "text files"},
    {"json", "public.json", "JSON files"},
    {"csv", "public.comma-separated-values-text", "CSV files"},
    {"archive", "public.archive", "archives"},
};

const Kind* findKind(const QString& word)
{
    for (const Kind& kind : kindTable)
        if (word == QLatin1StringView(kind.word))
            return &kind;
    return nullptr;
}

// Trailing slashes go first, so "/a/b/" gives "b"; the root alone gives an empty name.
QString lastComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// The text after the last "." of a name; none when there is no dot past the first character.
QString extensionOf(const QString& name)
{
    // ".bashrc" has its dot at 0 and so no extension, while "a.tar.gz" gives "gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString kindOf(const std::optional<QString>& type)
{
    // The first match wins, so a narrow kind must stand before a wider one that its types also
    // conform to. Each word must be in kindTable too, because the result of kindType is
    // dereferenced without a test.
    static const char* const order[] = {"image", "video", "audio", "pdf", "json", "csv", "text", "archive"};
    if (type)
        for (const char* word : order)
            if (UniformTypes::conforms(*type, *kindType(QString::fromLatin1(word))))
                return QString::fromLatin1(word);
    return QStringLiteral("file");
}

std::optional<struct stat> statOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    if (path == folder)
        return true;
    // The added slash keeps "/data/keys2" from counting as inside "/data/keys". The root already
    // ends in one, and a second would match nothing.
    return path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

const QStringList& kinds()
{
    static const QStringList value = [] {
        QStringList words;
        for (const Kind& kind : kindTable)
            words << QString::fromLatin1(kind.word);
        return words;
    }();
    return value;
}

std::optional<QString> kindType(const QString& kind)
{
    const Kind* found = findKind(kind);
    return found ? std::optional<QString>(QString::fromLatin1(found->type)) : std::nullopt;
}

bool isAcceptEntry(const QString& entry)
{
    if (kinds().contains(entry))
        return true;
    if (entry.startsWith(u'.')) {
        const QStringView extension = QStringView(entry).mid(1);
        return !extension.isEmpty() && extension.size() <= maxExtensionLength
               && std::all_of(extension.begin(), extension.end(), isASCIIAlphanumeric);
    }
    // \A and \z hold the match to the whole text, where "$" would also allow a newline at the end.
    // At least one dot is required, so a misspelt kind such as "images" doesn't pass as an
    // identifier.
    static const QRegularExpression identifier(QStringLiteral("\\A[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+\\z"));
    return identifier.match(entry).hasMatch();
}

std::optional<QString> typeOf(const QString& path)
{
    return UniformTypes::forExtension(extensionOf(lastComponent(path)).toLower());
}

bool accepts(const QString& path, const QStringList& accept)
{
    if (accept.isEmpty())
        return true;
    const QString extension = extensionOf(lastComponent(path)).toLower();
    const std::optional<QString> type = typeOf(path);
    for (const QString& entry : accept) {
        if (entry.startsWith(u'.')) {
            // Extensions compare as text without regard to case, so they match even when the
            // extension has no known type.
            if (entry.mid(1).toLower() == extension)
                return true;
            continue;
        }
        // Goes on instead of giving up, since a later entry may be an extension, which needs no
        // type.
        if (!type)
            continue;
        std::optional<QString> wanted = kindType(entry);
        // An entry that is neither a kind nor a known type leaves wanted empty and matches
        // nothing.
        if (!wanted && UniformTypes::isKnown(entry))
            wanted = entry;
        if (wanted && UniformTypes::conforms(*type, *wanted))
            return true;
    }
    return false;
}

QStringList types(const QStringList& accept)
{
    QStringList result;
    for (const QString& entry : accept) {
        std::optional<QString> type = kindType(entry);
        if (!type && entry.startsWith(u'.'))
            type = UniformTypes::forExtension(entry.mid(1));
        else if (!type && UniformTypes::isKnown(entry))
            type = entry;
        if (type)
            result << *type;
    }
    // With no type left the answer widens to everything, so it can be broader than the accept
    // list; accepts still has to judge the files that come in.
    if (result.isEmpty())
        result << QStringLiteral("public.item");
    return result;
}

QString phrase(const QString& entry)
{
    if (const Kind* kind = findKind(entry))
        return QString::fromLatin1(kind->phrase);
    if (entry.startsWith(u'.'))
        return entry + QStringLiteral(" files");
    return UniformTypes::description(entry);
}

QString describe(const QStringList& accept)
{
    if (accept.isEmpty())
        return QStringLiteral("any file");
    QStringList phrases;
    for (const QString& entry : accept)
        phrases << phrase(entry);
    // takeLast needs a list that isn't empty, which the early return above ensures.
    const QString last = phrases.takeLast();
    return phrases.isEmpty() ? last : phrases.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString canonical(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    // Resolve the longest leading part that exists (links and ".." read physically there),
    // then put back the pieces that don't exist yet and clean the whole textually.
    QStringList pieces = absolute.split(u'/', Qt::SkipEmptyParts);
    QStringList rest;
    for (;;) {
        const QString head = u'/' + pieces.join(u'/');
        // With a null buffer realpath allocates the result itself, hence the free after decoding.
        // It fails for a path that doesn't exist, and the loop then tries again with one piece
        // less.
        if (char* real = ::realpath(QFile::encodeName(head).constData(), nullptr)) {
            QString resolved = QFile::decodeName(real);
            ::free(real);
            // If link points to "/mnt" and new doesn't exist, "/data/link/new/a.txt" is cut back
            // to "/data/link", which resolves to "/mnt"; adding rest gives "/mnt/new/a.txt".
            for (const QString& piece : rest)
                resolved += u'/' + piece;
            // When only the root resolved, the pieces were added after "/" and the text starts
            // with "//"; cleaning makes that one slash.
            return QDir::cleanPath(resolved);
        }
        if (pieces.isEmpty())
            return QDir::cleanPath(absolute);
        rest.prepend(pieces.takeLast());
    }
}

std::optional<QString> refusal(const QUrl& url, const QStringList& protectedFolders)
{
    const bool local = url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1StringView("localhost"));
    if (!local)
        return QStringLiteral("isn't a file on this device");
    // Resolved before the checks below, so a link that points into a protected folder is judged by
    // its target and not by where the link lies.
    const QString path = canonical(url.toLocalFile());
    const std::optional<struct stat> status = statOf(path);
    if (!status)
        return QStringLiteral("isn't there any more");
    if (S_ISDIR(status->st_mode))
        return QStringLiteral("is a folder");
    // An empty entry is skipped because canonical would turn it into the working folder, and every
    // file in there would be refused.
    for (const QString& folder : protectedFolders)
        if (!folder.isEmpty() && isInsideFolder(path, canonical(folder)))
            return QStringLiteral("is inside Merrowby's own data or a key store");
    // A pipe, socket or device would hang or never end when the app reads it.
    if (!S_ISREG(status->st_mode))
        return QStringLiteral("isn't a file on this device");
    return std::nullopt;
}

Screened screen(const QList<QUrl>& urls, const QStringList& accept, int max, std::optional<double> maxMB,
                const QStringList& protectedFolders)
{
    // A max of 0 or less still takes one file, and 500 is cut to 100.
    const int limit = std::clamp(max, 1, maxFiles);
    const QString plural = max >= 2 ? QStringLiteral("s") : QString();
    Screened result;
    QSet<QString> seen;
    for (const QUrl& url : urls) {
        // The name as it was handed over, for the messages. For a link, the resolved path may end
        // in another name, and accepts judges that one.
        const QString name = lastComponent(url.path());
        if (const std::optional<QString> reason = refusal(url, protectedFolders)) {
            result.skipped.append({name, *reason});
            continue;
        }
        const QString path = canonical(url.toLocalFile());
        // The same file under two URLs, say directly and through a link, is dropped without a
        // note. Its path is recorded before the kind test, so a file of the wrong kind is also
        // reported just once.
        if (seen.contains(path))
            continue;
        seen.insert(path);
        if (!accepts(path, accept)) {
            result.skipped.append({name, QStringLiteral("isn't one of ") + describe(accept)});
            continue;
        }
        if (maxMB) {
            const std::optional<struct stat> status = statOf(path);
            const double size = status ? double(status->st_size) : 0;
            // A file of exactly the limit passes: with maxMB 0.5, 524288 bytes are taken and
            // 524289 are not.
            if (size > *maxMB * double(megabyte)) {
                result.skipped.append(
                    {name, QStringLiteral("is over ") + JSONValue::numberText(*maxMB) + QStringLiteral(" MB")});
                continue;
            }
        }
        // Counting comes last so that refused files use up no places. The loop goes on past the
        // limit so that later files are noted as skipped too.
        if (result.accepted.size() >= limit) {
            result.skipped.append({name, QStringLiteral("is past the ") + QString::number(limit)
                                             + QStringLiteral(" file") + plural + QStringLiteral(" it takes at once")});
            continue;
        }
        result.accepted << path;
    }
    return result;
}

std::optional<QString> skippedText(const QList<Skip>& skips)
{
    if (skips.isEmpty())
        return std::nullopt;
    if (skips.size() == 1)
        return skips.first().name + u' ' + skips.first().reason;
    QString text = QString::number(skips.size()) + QStringLiteral(" files skipped");
    const QString& reason = skips.first().reason;
    // The reason is given only when all share it: two folders make "2 files skipped: each is a
    // folder", a folder and an oversized file just "2 files skipped".
    if (std::all_of(skips.begin(), skips.end(), [&](const Skip& skip) { return skip.reason == reason; }))
        text += QStringLiteral(": each ") + reason;
    return text;
}

JSONValue info(const QString& path)
{
    const QString resolved = canonical(path);
    const std::optional<struct stat> status = statOf(resolved);
    // A file whose status can't be had still gets a value, with size 0 and no time of change.
    if (!status)
        return info(resolved, std::nullopt, std::nullopt);
    // Seconds and nanoseconds are joined into one number, which the other overload rounds to whole
    // seconds: 10.6 becomes 11.
    return info(resolved, qint64(status->st_size),
                double(status->st_mtim.tv_sec) + double(status->st_mtim.tv_nsec) / 1e9);
}

JSONValue info(const QString& canonicalPath, std::optional<qint64> size, std::optional<double> modified)
{
    const QString name = lastComponent(canonicalPath);
    const QString extension = extensionOf(name);
    // The extra 1 is the dot: "Photo.JPG" has 9 characters, and 9 - 3 - 1 leaves the 5 of "Photo".
    // For "a.tar.gz" the base is "a.tar".
    const QString base = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    const std::optional<QString> type = typeOf(name);
    return JSONValue{
        {QStringLiteral("path"), canonicalPath},
        {QStringLiteral("name"), name},
        {QStringLiteral("base"), base},
        {QStringLiteral("ext"), extension.toLower()},
        {QStringLiteral("kind"), kindOf(type)},
        {QStringLiteral("type"), type ? JSONValue(*type) : JSONValue()},
        {QStringLiteral("size"), JSONValue(double(size.value_or(0)))},
        {QStringLiteral("modified"), modified ? JSONValue(std::round(*modified)) : JSONValue()},
    };
}

std::optional<QStringList> paths(const JSONValue& value)
{
    const JSONArray* list = value.arrayValue();
    if (!list)
        return std::nullopt;
    QStringList result;
    // Each element gives one entry, so positions still match the input: "/a", 5 and {"path": "/b"}
    // become "/a", an empty text and "/b".
    for (const JSONValue& element : *list) {
        std::optional<QString> path = element.stringValue();
        if (!path && element.isObject())
            path = element[QStringLiteral("path")].stringValue();
        result << path.value_or(QString());
    }
    return result;
}

} // namespace FileInput
} // namespace merrowby
