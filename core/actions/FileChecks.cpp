// The checks of steps that take a file or a folder: the path of a file argument, whether the
// app may read it, whether it is a file, whether it may be renamed or moved, and which folder
// setting a folder argument names (ActionRunner::filePath, readableFile, regularFile,
// movableFile, folderSetting). Refusals name the file by its last component alone.

#include "core/actions/ActionRunner.h"
#include "core/expr/Bindings.h"
#include "core/grants/Grants.h"
#include "core/platform/Platforms.h"
#include "core/system/FileAccess.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace merrowby {

namespace ActionRunner {

namespace {

QString lastComponent(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    return cleaned.section(u'/', -1);
}

// "app" on the desktop, "card" on the phone.
QString platformWord()
{
    return Platforms::current() == Platforms::ios ? QStringLiteral("card") : QStringLiteral("app");
}

bool isRegular(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

QString filePath(const JSONValue& value)
{
    if (const std::optional<QString> path = value[QStringLiteral("path")].stringValue(); value.isObject() && path)
        return *path;
    return value.plainText();
}

QString readableFile(const QString& path, const ActionHost& host)
{
    if (host.files)
        if (std::optional<QString> readable = host.files->readable(path, true))
            return *readable;
    throw ActionFailure(QStringLiteral("'") + lastComponent(path) + QStringLiteral("' isn't one of this ")
                        + platformWord()
                        + QStringLiteral("'s captures, a file you dropped or picked for it in the last day, or inside "
                                         "a folder you chose for it, so it can't be read. Drop or pick it again"));
}

QString regularFile(const QString& path, const ActionHost& host)
{
    QString file = readableFile(path, host);
    if (!isRegular(file))
        throw ActionFailure(QStringLiteral("'") + lastComponent(file) + QStringLiteral("' is a folder, not a file"));
    return file;
}

QString movableFile(const QString& path, const ActionHost& host)
{
    QString file = regularFile(path, host);
    if (host.files)
        if (const std::optional<QString> key = host.files->folderKey(file)) {
            Grants::check(host.grants, Permission::filesWrite(*key));
            return file;
        }
    throw ActionFailure(QStringLiteral("'") + lastComponent(file)
                        + QStringLiteral("' isn't in a folder you chose for this ") + platformWord()
                        + QStringLiteral(", so it can't be renamed or moved"));
}

QString folderSetting(const JSONValue& argument, const QString& step)
{
    if (const std::optional<QString> text = argument.stringValue()) {
        const Bindings::ParseResult parsed = Bindings::parse(*text);
        const Binding* binding = parsed ? parsed.expression->bindingValue() : nullptr;
        if (binding && binding->root == QLatin1String("settings") && !binding->path.isEmpty())
            return binding->path.first();
    }
    throw ActionFailure(step + QStringLiteral(" takes a folder setting like $settings.inbox"));
}

} // namespace ActionRunner
} // namespace merrowby
