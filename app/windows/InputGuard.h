#pragma once

// Keeps input meant for another window from answering a window that asks the person something:
// a key that was down when the window appeared (the press that ran the action, still repeating
// into the window that now has the keyboard) never reaches it until it is let go, and until it
// has been on screen for a moment it takes no keys and no clicks. The moment counts from when the
// window is on screen, not from when it was asked for: mapping it can take a while on a busy
// desktop. The keys held at the start are read from the X server's keymap, and one counts as let
// go only when the server says it is up. The approval sheets and the program's own questions
// have one.
//
// Main thread only; needs a QGuiApplication. It watches every event on their way to the window
// and its items, so a key the window's shortcuts would take is caught too.

#include "app/windows/WindowInputFilter.h"

#include <QSet>
#include <QTimer>

#include <functional>

namespace merrowby {

class InputGuard : public WindowInputFilter {
public:
    // Guards `window` from now on; `armed` runs once the moment is over (0: as soon as the
    // window is on screen).
    InputGuard(QWindow* window, int armMilliseconds, std::function<void()> armed = {});

    bool armed() const { return m_armed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void exposed();
    void arm();
    void hold(const QSet<quint32>& codes);
    void forgetReleased();

    int m_armMilliseconds = 0;
    std::function<void()> m_onArmed;
    QTimer m_timer;
    QTimer m_releases;
    bool m_armed = false;
    QSet<quint32> m_held; // the window system's codes of keys down since before it armed
};

} // namespace merrowby
