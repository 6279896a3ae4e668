#pragma once

// The `merrowby://` links and app files handed to the program, carried out as `OpenLinks` plans
// them: card links open their app, a service's reply to an app's sign-in goes to the sign-in that
// waits for it, the relay's sign-in callback and install links and files go to the flows that own
// them (the shell's members). Before the launch has come far enough they wait, and the launch
// hands them on once, together.

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace merrowby {

class Library;
struct ShellOperations;

class LinkDispatch {
public:
    LinkDispatch(Library& library, ShellOperations& shell);

    // Opens the links in order, or keeps them until the launch lets them through.
    void open(const QStringList& links);
    // The launch has come far enough: the links that came before are handed on now, once,
    // together, and later ones open as they come.
    void openWaiting();
    bool launched() const { return m_launched; }
    const QStringList& pending() const { return m_pending; }

private:
    // A card link: opens the app, or for a link from its launcher turns it on first when the
    // person agrees; a launcher's link to an app that is gone offers the launcher for the trash.
    void openCard(const QString& id, bool fromCardApp);
    QCoro::Task<void> openFromCardApp(QString id);

    Library& m_library;
    ShellOperations& m_shell;
    bool m_launched = false;
    QStringList m_pending;
};

} // namespace merrowby
