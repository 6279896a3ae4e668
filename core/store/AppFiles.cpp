#include "core/store/AppFiles.h"

#include "core/store/StorePaths_p.h"

#include <QDir>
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

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

void addIfAcceptable(AppFiles::FileSet& set, const QString& path, const QString& file)
{
    if (AppFiles::pathProblem(path))
        return;
    if (auto bytes = AppFiles::readFile(file))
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
    if (auto icon = readFile(folder + u'/' + iconPath))
        set.insert(iconPath, *icon);
    for (const QString& top : folders()) {
        const QString topFolder = folder + u'/' + top;
        if (!isDirectory(topFolder))
            continue;
        for (const QString& name : entriesOf(topFolder)) {
            const QString path = top + u'/' + name;
            const QString file = topFolder + u'/' + name;
            if (top == u"assets" && isDirectory(file)) {
                for (const QString& inner : entriesOf(file))
                    addIfAcceptable(set, path + u'/' + inner, file + u'/' + inner);
                continue;
            }
            addIfAcceptable(set, path, file);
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
} // namespace merrowby
