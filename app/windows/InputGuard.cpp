#include "app/windows/InputGuard.h"

#include "app/windows/FloatingPanel.h"

#include <QKeyEvent>

namespace merrowby {

namespace {

// How often the server is asked whether held keys are up while some are.
constexpr int releaseCheckMilliseconds = 100;

bool isPointer(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

InputGuard::InputGuard(QWindow* window, int armMilliseconds, std::function<void()> armed)
    : WindowInputFilter(window),
      m_armMilliseconds(armMilliseconds),
      m_onArmed(std::move(armed))
{
    m_timer.setSingleShot(true);
    // A coarse timer may end up to a twentieth early: the moment is a floor.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &InputGuard::arm);
    // A held key's release may go to the window it was pressed in: the server says when it's up.
    m_releases.setInterval(releaseCheckMilliseconds);
    connect(&m_releases, &QTimer::timeout, this, &InputGuard::forgetReleased);
    if (const std::optional<QSet<quint32>> down = FloatingPanel::keysDown())
        hold(*down);
}

void InputGuard::exposed()
{
    if (m_timer.isActive() || m_armed)
        return;
    // A key pressed between asking for the window and its mapping is as stray as one before.
    if (const std::optional<QSet<quint32>> down = FloatingPanel::keysDown())
        hold(*down);
    m_timer.start(m_armMilliseconds);
}

void InputGuard::hold(const QSet<quint32>& codes)
{
    m_held.unite(codes);
    m_held.remove(0);
    if (!m_held.isEmpty())
        m_releases.start();
}

void InputGuard::forgetReleased()
{
    const std::optional<QSet<quint32>> down = FloatingPanel::keysDown();
    if (down)
        m_held.intersect(*down);
    else
        m_held.clear();
    if (m_held.isEmpty())
        m_releases.stop();
}

void InputGuard::arm()
{
    if (m_armed)
        return;
    m_armed = true;
    if (m_onArmed)
        m_onArmed();
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!m_window || !(isKey(type) || isPointer(type) || type == QEvent::Shortcut || type == QEvent::Expose)
        || !concerns(watched))
        return false;
    if (type == QEvent::Expose) {
        if (watched == m_window.data() && m_window->isExposed())
            exposed();
        return false;
    }
    if (isKey(type)) {
        const quint32 code = static_cast<QKeyEvent*>(event)->nativeScanCode();
        // The repeats of a held key come as releases and presses; only the server knows when
        // it is really let go.
        if (m_held.contains(code))
            forgetReleased();
        if (m_held.contains(code)) {
            event->accept();
            return true;
        }
        if (m_armed)
            return false;
        // Kept from the window: its repeats and its release are the stray press's too.
        if (type == QEvent::KeyPress)
            hold({code});
        event->accept();
        return true;
    }
    if (m_armed)
        return false;
    event->accept();
    return true;
}

} // namespace merrowby
