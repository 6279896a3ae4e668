#pragma once

// The desktop's own applications as the program shows and starts them: the scan of the XDG
// application folders at each opening of the Apps window, their icons and identifiers (cached
// by entry path for the whole run), which of them have windows now, and starting one from its
// desktop entry by its argument list, never through a shell. An entry from outside the
// application folders (a dropped file, a path through "..") starts only after the person says
// yes to "Open <name>?". The scan is core/store's DesktopApps; an entry starts by its Exec
// arguments (field codes expanded or removed) through QProcess::startDetached, in its `Path`
// folder, else the home folder. The windows come from the X11 desktop's `_NET_CLIENT_LIST`
// (app/watch's X11Desktop::followRunning).

#include "core/base/Result.h"
#include "core/sources/Activity.h"
#include "core/store/DesktopApps.h"

#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class DesktopAppList : public QObject {
    Q_OBJECT
public:
    // Where the applications with windows are read: the reading now (none when the desktop
    // can't tell), and a call for each later change of the windows.
    struct Windows {
        std::function<std::optional<std::vector<Activity::App>>()> read;
        std::function<void(std::function<void()> changed)> follow;
        // The X11 desktop's, or nothing to read without one.
        static Windows current();
    };
    // Asks the person (title, text, the accepting button; "Cancel" beside it); true for yes.
    using Ask = std::function<QCoro::Task<bool>(QString title, QString text, QString accept)>;
    // Tells the person something failed (message, informative text).
    using Alert = std::function<void(QString message, QString detail)>;

    // The one list of the program, made on first use, with this process's environment.
    static DesktopAppList& shared();
    explicit DesktopAppList(DesktopApps::Environment environment, Windows windows = {}, QObject* parent = nullptr);

    // The shown applications, scanned anew at each call.
    std::vector<DesktopApps::App> installed() const;
    // The icon of an entry: its theme icon or picture file, else the generic application icon.
    // Cached by path; an entry changed later keeps its first icon until the program restarts.
    // Null without a GUI application.
    QIcon icon(const DesktopApps::App& app);

    // What starting an entry runs: the program and its arguments, the folder it starts in, the
    // name the person knows it by, and whether it lies outside the application folders.
    struct Start {
        QStringList arguments;
        QString folder;
        QString name;
        bool outside = false;
    };
    // The identifiers of the applications with windows now, each window's class and instance
    // names in lower case; empty until startWatching(), and where the desktop can't tell.
    const QSet<QString>& running() const { return m_running; }
    // Once, at launch: reads the running applications and follows windows coming and going.
    void startWatching();
    // Reads the running applications now; runningChanged() only when the set changed.
    void refreshRunning();
    // An entry's identifier as its windows name it: its StartupWMClass, else its file name less
    // ".desktop", in lower case; none for a file that is no readable entry. Cached by path for
    // the run, a failed look-up too.
    std::optional<QString> bundleID(const QString& path);
    // Whether the entry's application has a window now.
    bool isRunning(const QString& path);

    // Reads the entry now; a failure is the reason, in a few words.
    Result<Start> prepare(const QString& path) const;

    // Starts the entry at `path`; a failure shows "Couldn't open <name>" with the reason. An
    // entry outside the application folders asks first and starts only on yes. Ends once the
    // program was started (or not); it never waits for that program.
    QCoro::Task<void> launch(QString path, Ask ask, Alert alert) const;

Q_SIGNALS:
    void runningChanged();

private:
    DesktopApps::Environment m_environment;
    Windows m_windows;
    QHash<QString, QIcon> m_icons;
    QHash<QString, QString> m_bundleIDs; // "" for an entry without one
    QSet<QString> m_running;
    bool m_watching = false;
};

} // namespace merrowby
