#include "app/windows/WindowFocus.h"

#include "app/windows/FloatingPanel.h"
#include "core/async/BootClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace merrowby {

namespace {

qint64 activations = 0;
std::optional<quint32> previousFront;

void rememberFront()
{
    if (const std::optional<quint32> front = FloatingPanel::frontWindowOfOtherProgram())
        previousFront = front;
}

// Whether the person is still with the program: on X11, no window of another program is
// active (a window that closes leaves the keyboard with none, or the window manager hands it
// on); elsewhere, Qt's own application state.
bool programActive()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return !FloatingPanel::frontWindowOfOtherProgram();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Every window of the program that closes asks for the hand-back.
class CloseWatch final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched->isWindowType())
            WindowFocus::handBack();
        return false;
    }
};

} // namespace

void WindowFocus::watchAppActivation()
{
    static bool watching = false;
    if (watching || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    watching = true;
    rememberFront();
    // The program stops being active: another program's window took over.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            QTimer::singleShot(0, qGuiApp, [] { rememberFront(); });
    });
    qGuiApp->installEventFilter(new CloseWatch);
}

qint64 WindowFocus::ownActivationCount()
{
    return activations;
}

void WindowFocus::countOwnActivation()
{
    rememberFront();
    ++activations;
}

std::optional<quint32> WindowFocus::previousFrontWindow()
{
    return previousFront;
}

void WindowFocus::activate(QWindow* window)
{
    countOwnActivation();
    FloatingPanel::makeKey(window);
}

void WindowFocus::returnFocusToPreviousApp(qint64 generation, const QWindow* resigned)
{
    auto timer = std::make_shared<std::unique_ptr<BootClock::Timer>>();
    const QPointer<const QWindow> gaveUp(resigned);
    *timer = std::make_unique<BootClock::Timer>(handBackDelay, [timer, generation, gaveUp] {
        // Released after this call returns: the timer must not end inside its own callback.
        QTimer::singleShot(0, [timer] { timer->reset(); });
        if (activations != generation)
            return;
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !programActive())
            return;
        const QWindow* focus = QGuiApplication::focusWindow();
        if ((focus && focus != gaveUp.data()) || QGuiApplication::modalWindow())
            return;
        if (previousFront && FloatingPanel::windowExists(*previousFront))
            FloatingPanel::activateWindow(*previousFront);
    });
}

void WindowFocus::handBack()
{
    returnFocusToPreviousApp(activations);
}

} // namespace merrowby
