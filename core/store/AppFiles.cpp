#include "core/store/AppFiles.h"

#include "core/review/SHA256Digest.h"
#include "core/store/StorePaths_p.h"
#include "core/text/Unicode.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

const QString iconPath = QStringLiteral("icon.png");

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// One path piece: an ASCII letter or digit, then up to 79 of letters, digits, '.', '_', ' ', '-'.
bool isPieceName(const QString& piece)
{
    if (piece.isEmpty() || piece.size() > AppFiles::maxPiece || !isAsciiLetterOrDigit(piece[0]))
        return false;
    for (QChar c : piece) {
        if (!isAsciiLetterOrDigit(c) && c != u'.' && c != u'_' && c != u' ' && c != u'-')
            return false;
    }
    return true;
}

// Reads `name` in the folder open at `dir` when `path` is acceptable. Everything goes through
// descriptors opened without following links, so a link swapped in while the folder is read
// can't carry the read outside it.
void addIfAcceptable(AppFiles::FileSet& set, const QString& path, int dir, const QString& name)
{
    if (AppFiles::pathProblem(path))
        return;
    if (auto bytes = StorePaths::readRegular(dir, name, AppFiles::maxAsset))
        set.insert(path, *bytes);
}

} // namespace

const QStringList& AppFiles::folders()
{
    static const QStringList list{QStringLiteral("scripts"), QStringLiteral("assets")};
    return list;
}

const QStringList& AppFiles::assetExtensions()
{
    static const QStringList list{
        QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
        QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("json"),
        QStringLiteral("txt"), QStringLiteral("md"),   QStringLiteral("csv"),
    };
    return list;
}

std::optional<QString> AppFiles::pathProblem(const QString& path)
{
    if (path == iconPath)
        return std::nullopt;
    const QStringList pieces = path.split(u'/');
    const QString& top = pieces.first();
    if (!folders().contains(top))
        return QStringLiteral("Files go under scripts/ or assets/ (or are icon.png)");
    if (pieces.size() == 1 || pieces.size() >= 4)
        return QStringLiteral("Use scripts/<name> or assets/<name> (at most one folder inside)");
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty() || piece.startsWith(u'.'))
            return u'\'' + piece + QStringLiteral("' isn't allowed in a path (no empty, hidden or '..' segments)");
        if (!isPieceName(piece))
            return u'\'' + piece + QStringLiteral("' must be letters, digits, '.', '_', '-' or spaces");
    }
    const QString& last = pieces.last();
    const qsizetype dot = last.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    if (top == u"scripts") {
        if (pieces.size() != 2)
            return QStringLiteral("Scripts sit directly in scripts/ (no subfolders)");
        if (!extension.isEmpty() && extension != u"sh")
            return QStringLiteral("Scripts run as /bin/sh, so they're .sh files");
        return std::nullopt;
    }
    if (!assetExtensions().contains(extension)) {
        QString message = QStringLiteral("Assets are");
        for (const QString& known : assetExtensions())
            message += QStringLiteral(" .") + known;
        return message + QStringLiteral(" files");
    }
    return std::nullopt;
}

AppFiles::FileSet AppFiles::merged(const JSONValue& app, FileSet files)
{
    const JSONValue* scripts = app.member(QStringLiteral("scripts"));
    if (!scripts || !scripts->isObject())
        return files;
    for (const auto& member : *scripts->objectValue()) {
        const auto text = member.value.stringValue();
        files.insert(QStringLiteral("scripts/") + member.key, text ? text->toUtf8() : QByteArray());
    }
    return files;
}

AppFiles::FileSet AppFiles::read(const QString& folder)
{
    FileSet set;
    const StorePaths::Descriptor app(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (app.fd < 0)
        return set;
    if (auto icon = StorePaths::readRegular(app.fd, iconPath, maxAsset))
        set.insert(iconPath, *icon);
    for (const QString& top : folders()) {
        const StorePaths::Descriptor topFolder(StorePaths::openFolder(app.fd, top));
        if (topFolder.fd < 0)
            continue;
        for (const QString& name : StorePaths::names(topFolder.fd)) {
            const QString path = top + u'/' + name;
            if (top == u"assets") {
                const StorePaths::Descriptor inner(StorePaths::openFolder(topFolder.fd, name));
                if (inner.fd >= 0) {
                    for (const QString& innerName : StorePaths::names(inner.fd))
                        addIfAcceptable(set, path + u'/' + innerName, inner.fd, innerName);
                    continue;
                }
            }
            addIfAcceptable(set, path, topFolder.fd, name);
        }
    }
    return set;
}

std::optional<QByteArray> AppFiles::readFile(const QString& path)
{
    return StorePaths::readRegular(AT_FDCWD, path, maxAsset);
}

bool AppFiles::isDirectory(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

AppFiles::FileSet AppFiles::scripts(const FileSet& files)
{
    static const QString prefix = QStringLiteral("scripts/");
    FileSet found;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().startsWith(prefix))
            found.insert(it.key().mid(prefix.size()), it.value());
    }
    return found;
}

QString AppFiles::sha256(const QByteArray& bytes)
{
    return SHA256Digest::hexPairs(bytes);
}

QMap<QString, QString> AppFiles::hashes(const FileSet& files)
{
    QMap<QString, QString> found;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key() != iconPath)
            found.insert(it.key(), sha256(it.value()));
    }
    return found;
}

QStringList AppFiles::changed(const FileSet& files, const QMap<QString, QString>& pinned)
{
    QStringList paths;
    const QMap<QString, QString> current = hashes(files);
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        const auto pin = pinned.constFind(it.key());
        if (pin == pinned.cend() || *pin != it.value())
            paths.append(it.key());
    }
    return Unicode::sortedByCodePoints(paths);
}

std::pair<JSONValue, ValidationResult> AppFiles::asFolder(const QString& id, JSONValue document,
                                                          ValidationResult validation)
{
    const JSONObject* members = document.objectValue();
    if (!members) {
        // Nothing of it can run; what remains must still be the folder's app and no other.
        validation.ok = false;
        return {JSONValue(JSONObject{{QStringLiteral("app"), id}}), std::move(validation)};
    }
    const JSONValue* app = members->find(QStringLiteral("app"));
    if (app && app->stringValue() == id)
        return {std::move(document), std::move(validation)};
    const QString shown = app ? app->plainText() : QStringLiteral("nothing");
    validation.errors.emplace_back(QStringLiteral("app"), QStringLiteral("app_id_mismatch"),
                                   QStringLiteral("app.json says it's '") + shown
                                       + QStringLiteral("' but it's installed as '") + id
                                       + QStringLiteral("', so it can't run. Set \"app\" back to \"") + id + u'"');
    validation.ok = false;
    JSONObject fixed = *members;
    fixed.insert(QStringLiteral("app"), id);
    return {JSONValue(std::move(fixed)), std::move(validation)};
}

} // namespace merrowby
