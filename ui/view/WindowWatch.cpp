/*
 * Feeds two sources of window changes, filtered expose and hide events and QWindow's signals, into
 * one queued callback. watch() moves both sources to another window. The callback carries no
 * answer: onScreen() works it out afresh at each call.
 */
#include "ui/view/WindowWatch_p.h"

#include <QEvent>
#include <QQuickWindow>

namespace merrowby {

namespace ui {

WindowWatch::WindowWatch(QObject* owner, std::function<void()> changed) : QObject(owner), changed_(std::move(changed))
{}

WindowWatch::~WindowWatch()
{
    watch(nullptr);
}

void WindowWatch::watch(QQuickWindow* window)
{
    if (window == window_)
        return;
    // This object outlives the switch, so a window left behind would otherwise go on triggering
    // the callback.
    for (const QMetaObject::Connection& c : connections_)
        disconnect(c);
    connections_.clear();
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window) {
        window->installEventFilter(this);
        connections_ << connect(window, &QWindow::visibleChanged, this, &WindowWatch::later)
                     << connect(window, &QWindow::windowStateChanged, this, &WindowWatch::later);
    }
}

bool WindowWatch::onScreen() const
{
    return window_ && window_->isVisible() && window_->isExposed() && !(window_->windowStates() & Qt::WindowMinimized);
}

bool WindowWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && (event->type() == QEvent::Expose || event->type() == QEvent::Hide))
        later();
    return QObject::eventFilter(watched, event);
}

void WindowWatch::later()
{
    // Two changes in one turn queue two calls; Qt drops those still pending when this object is
    // destroyed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (changed_)
                changed_();
        },
        Qt::QueuedConnection);
}

} // namespace ui
} // namespace merrowby
