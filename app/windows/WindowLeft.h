#pragma once

// Tells when the person has left a window: it lost the keyboard and didn't get it back within a
// moment. On X the window manager can take the keyboard from a window it is just showing and
// hand it back, which is no leaving.
//
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace merrowby {

class WindowLeft : public QObject {
public:
    // How long the keyboard stays away before the window counts as left.
    static constexpr int moment = 300;

    // `left` runs once the window has stayed without the keyboard for the moment and `counts`
    // still holds (the window is still one that a leaving ends). It lives as long as `owner`,
    // whose members the two may use (the window where none is given).
    WindowLeft(QWindow* window, std::function<bool()> counts, std::function<void()> left, QObject* owner = nullptr);

private:
    void changed();

    QPointer<QWindow> m_window;
    std::function<bool()> m_counts;
    std::function<void()> m_left;
    QTimer m_timer;
};

} // namespace merrowby
