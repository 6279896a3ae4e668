/*
 * Turns a module's name into its one shared object through a process-wide table guarded by a
 * mutex. A first request builds the library's path, loads it, calls its entry and compares
 * versions; the outcome, good or bad, is stored and answers later requests for that name. Callers
 * get failures as a value, and the detail goes to the log.
 */
#include "app/modules/Modules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <dlfcn.h>

#include <mutex>

Q_LOGGING_CATEGORY(lcModules, "merrowby.modules")

namespace merrowby {

namespace Modules {

namespace {

struct Loader {
    std::mutex mutex;
    QString folder; // a test's folder, or empty for the usual one
    QHash<QString, Opened> opened;
};

Loader& loader()
{
    static Loader shared;
    return shared;
}

QString usualFolder()
{
    // The executable's own folder, whatever the working folder or argv[0] say.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // For an executable at /opt/app/bin/merrowby this gives /opt/app/lib/merrowby.
    return QDir::cleanPath(QFileInfo(executable).absolutePath() + QStringLiteral("/../lib/merrowby"));
}

Opened load(const QString& folder, const QString& name, int version)
{
    Opened result;
    const QString path = folder + QStringLiteral("/libmerrowby-") + name + QStringLiteral(".so");
    if (!QFileInfo::exists(path)) {
        result.missing = true;
        result.problem = path + QStringLiteral(" doesn't exist");
        return result;
    }
    // Never closed: its object lives as long as the process.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        result.problem = QString::fromLocal8Bit(dlerror());
        return result;
    }
    const auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, "merrowby_module"));
    if (!entry) {
        result.problem = path + QStringLiteral(" has no entry: ") + QString::fromLocal8Bit(dlerror());
        return result;
    }
    int built = 0;
    Module* object = entry(&built);
    // Checked before the object is handed out, since callers cast it to their interface unchecked
    // and another version's virtual functions may be laid out differently.
    if (built != version) {
        result.problem =
            path + QStringLiteral(" was built for version %1 of its interface, not %2").arg(built).arg(version);
        return result;
    }
    if (!object) {
        result.problem = path + QStringLiteral(" made no object");
        return result;
    }
    result.object = object;
    return result;
}

} // namespace

QString folder()
{
    Loader& shared = loader();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.folder.isEmpty() ? usualFolder() : shared.folder;
}

Opened open(const QString& name, int version)
{
    Loader& shared = loader();
    // Held through the whole load, so threads asking at once share one attempt. The module's
    // constructor runs under it too and must not call open() or folder(), which would lock it
    // again.
    const std::lock_guard<std::mutex> lock(shared.mutex);
    const auto found = shared.opened.constFind(name);
    if (found != shared.opened.constEnd())
        return *found;
    const Opened result = load(shared.folder.isEmpty() ? usualFolder() : shared.folder, name, version);
    if (!result.object)
        qCWarning(lcModules).noquote() << QStringLiteral("The module %1 isn't available: %2").arg(name, result.problem);
    // Failures are kept as well: the warning is logged once per name, and a library installed
    // later isn't noticed while the entry stands.
    shared.opened.insert(name, result);
    return result;
}

QString reason(const QString& what, const Opened& opened)
{
    return what + (opened.missing ? QStringLiteral(" isn't installed") : QStringLiteral(" couldn't be opened"));
}

namespace Testing {

void lookIn(const QString& folder)
{
    Loader& shared = loader();
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.folder = folder;
    // Only the table is emptied; libraries already loaded stay open, so objects handed out earlier
    // remain valid.
    shared.opened.clear();
}

} // namespace Testing

} // namespace Modules
} // namespace merrowby
