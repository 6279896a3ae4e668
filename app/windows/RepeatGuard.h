#pragma once

// Keeps the repeats of a key pressed while another window had the keyboard from a window: a
// Return held a moment in a dialog over it, which closes the dialog, goes on repeating into this
// window once it has the keyboard back, and must not press its default button too. A key
// pressed in the window repeats as it should.
//
// The X server sends a held key's repeats as a release and a press at one time; Qt marks them
// as repeats only when both have arrived when it reads the release, which on a busy desktop they
// sometimes haven't, so the time they share is what tells them. The setup sheet has one.
//
// Main thread only. It watches every key event on its way to the window and its items, so a key
// the window's shortcuts would take is caught too.

#include "app/windows/WindowInputFilter.h"

#include <QHash>
#include <QSet>

#include <optional>

class QKeyEvent;

namespace merrowby {

class RepeatGuard : public WindowInputFilter {
public:
    explicit RepeatGuard(QWindow* window) : WindowInputFilter(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the press this key event belongs to was the window's.
    bool pressedHere(const QKeyEvent& key);

    struct Release {
        quint64 time = 0;
        bool here = false; // of a press the window had
    };
    // One event as it comes again: the shortcut check before the press, the window then its item.
    struct Seen {
        bool release = false;
        quint32 code = 0;
        quint64 time = 0;
        bool operator==(const Seen&) const = default;
    };

    QSet<quint32> m_down;               // the window system's codes of keys pressed in the window
    QHash<quint32, Release> m_released; // each key's last release
    std::optional<Seen> m_last;
    bool m_lastHere = true;
};

} // namespace merrowby
