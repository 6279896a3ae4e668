#pragma once

// What the guards of one window's input share: a filter of every event on its way through the
// application that picks out the events for the window, its items and what hangs from them (its
// shortcuts), so a key the window's shortcuts would take is caught too. A guard decides in its
// own `eventFilter` what it keeps from the window.
//
// Main thread only; it goes with the window.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace merrowby {

class WindowInputFilter : public QObject {
protected:
    explicit WindowInputFilter(QWindow* window);
    ~WindowInputFilter() override;

    // Whether an event for `watched` goes to the window: the window itself, one of its items, or
    // what hangs from them.
    bool concerns(QObject* watched) const;
    // A key's press or release, or the shortcut check that comes before a press.
    static bool isKey(QEvent::Type type)
    {
        return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    }

    QPointer<QWindow> m_window;
};

} // namespace merrowby
