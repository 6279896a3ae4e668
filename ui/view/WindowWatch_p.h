#pragma once

// Whether the window an item stands in can be seen: shown, exposed (on X11, mapped; a compositor
// may say covered) and not minimised. The item hands it each window it moves to; `changed` runs
// on a later turn of the event loop after anything that may have turned the answer, since an
// expose event comes before the window's state reads anew. It goes with its owner, so a change
// that arrives after the owner is gone does nothing.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>

class QQuickWindow;

namespace merrowby {

namespace ui {

class WindowWatch final : public QObject {
public:
    WindowWatch(QObject* owner, std::function<void()> changed);
    ~WindowWatch() override;

    // Follows `window` from now on (none: no window); stops following the one before.
    void watch(QQuickWindow* window);
    QQuickWindow* window() const { return window_; }
    // The window is on screen now.
    bool onScreen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void later();

    std::function<void()> changed_;
    QPointer<QQuickWindow> window_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace ui
} // namespace merrowby
