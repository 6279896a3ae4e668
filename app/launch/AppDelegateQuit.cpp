// The quit: a screen recording finished and kept first, at most for a while, then the last
// steps and the end of the event loop.

#include "app/launch/AppDelegate.h"
#include "app/launch/SingleInstance.h"
#include "app/windows/DashboardWindow.h"

#include <exception>
#include <memory>

namespace merrowby {

void AppDelegate::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    // A later launch waits for this one to end rather than handing its links to it.
    if (m_instance)
        m_instance->setQuitting(true);
    if (!m_shell.screenRecording || !m_shell.screenRecording() || !m_shell.stopScreenRecordings) {
        finishQuit();
        return;
    }
    // A recorder that never comes back doesn't keep the program from ending.
    m_quitTimer = std::make_unique<BootClock::Timer>(quitWaitSeconds, [this] { finishQuit(); });
    stopRecordings(m_shell.stopScreenRecordings, [this] { finishQuit(); });
}

QCoro::Task<void> AppDelegate::stopRecordings(std::function<QCoro::Task<void>(QString)> stop,
                                              std::function<void()> then)
{
    try {
        co_await stop(QStringLiteral("quit"));
    } catch (const std::exception&) {
        // Whatever happened to the recording, the quit goes on.
    }
    then();
}

void AppDelegate::finishQuit()
{
    if (m_terminated)
        return;
    m_terminated = true;
    runLastSteps();
    if (terminate)
        terminate();
}

void AppDelegate::runLastSteps()
{
    DashboardWindow::rememberAtQuit();
    if (m_shell.rememberOpenSurfaces)
        m_shell.rememberOpenSurfaces();
    if (m_shell.cancelMicRecordings)
        m_shell.cancelMicRecordings();
    if (m_shell.restoreDock)
        m_shell.restoreDock();
}

} // namespace merrowby
