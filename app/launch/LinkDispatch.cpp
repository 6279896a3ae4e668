#include "app/launch/LinkDispatch.h"

#include "app/launch/OpenLinks.h"
#include "app/launch/ShellOperations.h"
#include "app/library/Library.h"
#include "app/library/Logging.h"
#include "app/runtime/RunningApp.h"
#include "app/signin/OAuthSignIn.h"

#include <utility>

namespace merrowby {

LinkDispatch::LinkDispatch(Library& library, ShellOperations& shell) : m_library(library), m_shell(shell) {}

void LinkDispatch::openWaiting()
{
    // Links and files that came before this point are handed on now, once, together.
    m_launched = true;
    if (!m_pending.isEmpty())
        open(std::exchange(m_pending, {}));
}

void LinkDispatch::open(const QStringList& links)
{
    if (!m_launched) {
        m_pending.append(links);
        return;
    }
    for (const OpenStep& step : OpenLinks::plan(links)) {
        switch (step.kind) {
        case OpenStep::Kind::RelaySignIn:
            if (m_shell.finishRelaySignIn)
                m_shell.finishRelaySignIn(step.link);
            break;
        case OpenStep::Kind::OAuthCallback:
            OAuthSignIn::callback(step.link);
            break;
        case OpenStep::Kind::Card:
            openCard(step.app, step.fromCardApp);
            break;
        case OpenStep::Kind::InstallLink:
            if (m_shell.installFromLink)
                m_shell.installFromLink(step.link);
            else
                qCWarning(lcLibrary, "Merrowby: this build can't install apps from links yet");
            break;
        case OpenStep::Kind::InstallFile:
            if (m_shell.installFromFile)
                m_shell.installFromFile(step.link);
            else
                qCWarning(lcLibrary, "Merrowby: this build can't install apps from files yet");
            break;
        }
    }
}

void LinkDispatch::openCard(const QString& id, bool fromCardApp)
{
    // A link that only says it came from a launcher, with no launcher for that card installed,
    // is an ordinary card link: nothing is offered for the trash and nothing turned on.
    if (fromCardApp && m_shell.hasCardApp && m_shell.hasCardApp(id)) {
        if (!m_library.app(id)) {
            if (m_shell.askToTrashCardApp)
                m_shell.askToTrashCardApp(id);
            return;
        }
        openFromCardApp(id);
        return;
    }
    RunningApp* app = m_library.app(id);
    if (app && !m_library.disabled().contains(id) && m_shell.openApp)
        m_shell.openApp(*app);
}

QCoro::Task<void> LinkDispatch::openFromCardApp(QString id)
{
    if (m_library.disabled().contains(id)) {
        const bool yes = m_shell.confirmTurnOn ? co_await m_shell.confirmTurnOn(id) : false;
        if (!yes)
            co_return;
        // The app may have gone while the person was asked.
        RunningApp* app = m_library.app(id);
        if (!app)
            co_return;
        if (m_library.disabled().contains(id))
            m_library.turn(*app, true);
    }
    RunningApp* app = m_library.app(id);
    if (!app)
        co_return;
    if (app->setup().needsSetup()) {
        if (m_shell.showSetup)
            m_shell.showSetup(*app, true);
    } else if (m_shell.openPopOut) {
        m_shell.openPopOut(*app, true);
    }
}

} // namespace merrowby
