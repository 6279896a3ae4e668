/*
 * Lists the desktop's applications, tracks which of them have windows and starts them from their
 * desktop entries. Window names and entry identifiers are both put in lower case, which lets
 * `isRunning` match one against the other. `startWatching` makes the first reading and has each
 * later window change queue another `refreshRunning`. Launching goes through `prepare`, which
 * reads the entry afresh, then a question for entries outside the application folders, and last a
 * detached process. Icons and identifiers are cached by path.
 */
#include "app/system/DesktopAppList.h"

#include "app/watch/X11Desktop.h"
#include "core/store/DesktopEntry.h"
#include "core/text/Unicode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

namespace merrowby {
namespace {

// The name of an entry that can't be read: its file name less ".desktop".
QString fileName(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // "Viewer.DESKTOP" gives "Viewer": the case is ignored, and 8 is the length of ".desktop".
    if (name.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive))
        name.chop(8);
    return name;
}

// The name an entry shows, as far as it can be read.
QString knownName(const QString& path, const QString& locale)
{
    QFile file(path);
    // One byte more than the limit is read, so a file that is too large shows as such to the
    // parser instead of being cut to a size that passes. Whatever fails here, the file name
    // serves.
    if (file.open(QIODevice::ReadOnly))
        if (Result<DesktopEntry> entry = DesktopEntry::parse(file.read(DesktopEntry::maxBytes + 1)))
            if (std::optional<QString> name = entry->localized(QStringLiteral("Name"), locale);
                name && !name->trimmed().isEmpty())
                return name->trimmed();
    return fileName(path);
}

} // namespace

DesktopAppList::Windows DesktopAppList::Windows::current()
{
    // Without an X11 desktop both functions stay empty; the list checks for that before calling
    // them.
    X11Desktop* desktop = X11Desktop::shared();
    if (!desktop)
        return {};
    return {[desktop] { return desktop->running(); },
            [desktop](std::function<void()> changed) { desktop->followRunning(std::move(changed)); }};
}

DesktopAppList& DesktopAppList::shared()
{
    // Never deleted, so it stays usable until the process ends, whatever the order of static
    // destruction.
    static DesktopAppList* list = new DesktopAppList(DesktopApps::Environment::current(), Windows::current());
    return *list;
}

DesktopAppList::DesktopAppList(DesktopApps::Environment environment, Windows windows, QObject* parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_windows(std::move(windows))
{}

void DesktopAppList::startWatching()
{
    if (m_watching)
        return;
    // Set first, so a second call neither reads again nor adds another follower.
    m_watching = true;
    refreshRunning();
    // On the next turn of the loop: reading the windows inside the desktop's own notice would read
    // the next notices too, and an earlier reading could land after a later one.
    if (m_windows.follow)
        m_windows.follow([this] {
            QMetaObject::invokeMethod(
                this, [this] { refreshRunning(); }, Qt::QueuedConnection);
        });
}

void DesktopAppList::refreshRunning()
{
    // No reader and a desktop that can't tell both count as no running applications.
    const std::optional<std::vector<Activity::App>> apps = m_windows.read ? m_windows.read() : std::nullopt;
    QSet<QString> names;
    // Both names of a window go in, since an entry may match either: "Editor" and
    // "org.example.Editor" are kept as "editor" and "org.example.editor".
    for (const Activity::App& app : apps.value_or(std::vector<Activity::App>{}))
        for (const QString& name : {app.name, app.bundleID})
            if (!name.isEmpty())
                names.insert(Unicode::toLower(name));
    // A second window of an application already in the set changes nothing and sends no signal.
    if (names == m_running)
        return;
    // Stored before the signal, so its receivers read the new set.
    m_running = std::move(names);
    Q_EMIT runningChanged();
}

std::optional<QString> DesktopAppList::bundleID(const QString& path)
{
    auto found = m_bundleIDs.constFind(path);
    if (found == m_bundleIDs.constEnd()) {
        // Stays empty when the file can't be read or parsed. That empty text is cached too and is
        // returned as none.
        QString id;
        QFile file(path);
        if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly))
            if (Result<DesktopEntry> entry = DesktopEntry::parse(file.read(DesktopEntry::maxBytes + 1))) {
                // An entry with StartupWMClass "Editor" gives "editor"; without one, or with a
                // blank one, "org.example.Editor.desktop" gives "org.example.editor".
                id = entry->value(QStringLiteral("StartupWMClass")).value_or(QString()).trimmed();
                if (id.isEmpty())
                    id = fileName(path);
            }
        found = m_bundleIDs.insert(path, Unicode::toLower(id));
    }
    if (found->isEmpty())
        return std::nullopt;
    return *found;
}

bool DesktopAppList::isRunning(const QString& path)
{
    const std::optional<QString> id = bundleID(path);
    return id && m_running.contains(*id);
}

std::vector<DesktopApps::App> DesktopAppList::installed() const
{
    return DesktopApps::scan(m_environment).apps;
}

QIcon DesktopAppList::icon(const DesktopApps::App& app)
{
    // The path alone is the key, so a changed `app.icon` doesn't matter once an icon is cached.
    if (const auto found = m_icons.constFind(app.path); found != m_icons.constEnd())
        return *found;
    QIcon icon;
    // Icons are pictures, which need the GUI application; without one there is nothing to show.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return icon;
    // An absolute path names a picture file, any other text a theme icon. A missing file gives a
    // null icon, which the generic one below replaces.
    if (app.icon.startsWith(u'/'))
        icon = QFileInfo(app.icon).isFile() ? QIcon(app.icon) : QIcon();
    else if (!app.icon.isEmpty())
        icon = QIcon::fromTheme(app.icon);
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    m_icons.insert(app.path, icon);
    return icon;
}

Result<DesktopAppList::Start> DesktopAppList::prepare(const QString& path) const
{
    // Name and place are worked out from the path before the entry is checked; the home folder
    // stands until a usable `Path` is found.
    Start start{.arguments = {},
                .folder = m_environment.home,
                .name = knownName(path, m_environment.locale),
                .outside = !DesktopApps::isInFolders(path, m_environment)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.exists() ? QStringLiteral("The file can't be read.")
                                    : QStringLiteral("The application isn't installed any more."));
    Result<DesktopEntry> entry = DesktopEntry::parse(file.read(DesktopEntry::maxBytes + 1));
    if (!entry)
        return failed(QStringLiteral("It isn't a desktop entry: %1.").arg(entry.error()));
    // An entry without a `Type` is refused here too, since an empty optional equals no text.
    if (entry->value(QStringLiteral("Type")) != QStringLiteral("Application"))
        return failed(QStringLiteral("It isn't an application."));
    Result<QStringList> arguments = entry->arguments(m_environment.locale, path);
    if (!arguments)
        return failed(QStringLiteral("It can't be started: %1.").arg(arguments.error()));
    start.arguments = *arguments;
    // A relative `Path` is ignored and the home folder kept.
    if (const std::optional<QString> folder = entry->value(QStringLiteral("Path")); folder && folder->startsWith(u'/'))
        start.folder = *folder;
    return start;
}

// The parameters are taken by value because the coroutine may wait for the answer long after the
// caller's own have gone. The list itself must outlive that wait.
QCoro::Task<void> DesktopAppList::launch(QString path, Ask ask, Alert alert) const
{
    const QString couldnt = QStringLiteral("Couldn't open ");
    Result<Start> start = prepare(path);
    if (!start) {
        if (alert)
            alert(couldnt + knownName(path, m_environment.locale), start.error());
        co_return;
    }
    if (start->outside) {
        // Only the desktop's own application folders are trusted to say what runs.
        // Not inside a conditional: GCC 12 destroys such temporaries twice around a co_await.
        bool yes = false;
        // Without an `ask` the answer stays no, so an outside entry isn't started. The question
        // shows the path and the full command.
        if (ask)
            yes = co_await ask(QStringLiteral("Open ") + start->name + u'?',
                               QStringLiteral("%1 isn't one of the applications installed on this "
                                              "computer. It runs: %2")
                                   .arg(path, start->arguments.join(u' ')),
                               QStringLiteral("Open"));
        if (!yes)
            co_return;
    }
    QProcess process;
    // "viewer --new file" arrives as three arguments: the first is the program, the other two are
    // passed on. `first()` needs a list that isn't empty.
    process.setProgram(start->arguments.first());
    process.setArguments(start->arguments.mid(1));
    process.setWorkingDirectory(start->folder);
    process.setStandardInputFile(QProcess::nullDevice());
    // A detached program runs on after `process` goes out of scope. Just a failure to start is
    // told here, not how the program later ends.
    if (!process.startDetached()) {
        if (alert)
            alert(couldnt + start->name, process.errorString());
    }
}

} // namespace merrowby
