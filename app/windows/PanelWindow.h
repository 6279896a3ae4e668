#pragma once

// A floating panel's window that tells its owner when it is being closed, whether by the owner
// itself or by the window manager, so the owner can answer or clean up either way.

#include <QQuickWindow>

#include <functional>

class QEvent;

namespace merrowby {

class PanelWindow final : public QQuickWindow {
public:
    // Runs on every close event while set; an owner closing the window itself clears it first
    // when it must not hear its own close.
    std::function<void()> closing;

protected:
    bool event(QEvent* event) override;
};

} // namespace merrowby
