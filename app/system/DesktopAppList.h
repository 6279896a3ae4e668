#pragma once

// The desktop's own applications as the program shows and starts them: the scan of the XDG
// application folders at each opening of the Apps window, their icons (cached by entry path
// for the whole run), and starting one from its desktop entry by its argument list, never
// through a shell. An entry from outside the application folders (a dropped file) starts only
// after the person says yes.

#include "core/base/Result.h"
#include "core/store/DesktopApps.h"

#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QString>

#include <functional>

namespace merrowby {

class DesktopAppList {
public:
    // Asks the person (title, text, the accepting button; "Cancel" beside it); true for yes.
    using Ask = std::function<QCoro::Task<bool>(QString title, QString text, QString accept)>;
    // Tells the person something failed (message, informative text).
    using Alert = std::function<void(QString message, QString detail)>;

    // The one list of the program, made on first use, with this process's environment.
    static DesktopAppList& shared();
    explicit DesktopAppList(DesktopApps::Environment environment);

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
    // Reads the entry now; a failure is the reason, in a few words.
    Result<Start> prepare(const QString& path) const;

    // Starts the entry at `path`; a failure shows "Couldn't open <name>" with the reason. An
    // entry outside the application folders asks first and starts only on yes. Ends once the
    // program was started (or not); it never waits for that program.
    QCoro::Task<void> launch(QString path, Ask ask, Alert alert) const;

private:
    DesktopApps::Environment m_environment;
    QHash<QString, QIcon> m_icons;
};

} // namespace merrowby
