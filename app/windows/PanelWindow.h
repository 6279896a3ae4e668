#pragma once

// A floating panel's window that tells its owner when it is being closed, whether by the owner
// itself or by the window manager, so the owner can answer or clean up either way: the window of
// the ready panel, the question panel and the sign-in wait.

#include <QQuickWindow>

#include <functional>
#include <memory>

class QEvent;

namespace merrowby {

class PanelWindow final : public QQuickWindow {
public:
    // A window of its own on the desktop, titled, closable and resizable but without a minimise
    // button (the Settings and welcome windows).
    static std::unique_ptr<PanelWindow> titled(const QString& title);

    // Runs on every close event while set; an owner closing the window itself clears it first
    // when it must not hear its own close.
    std::function<void()> closing;

    // Hides the window; when it had the keyboard, the keyboard goes back where the person was.
    void hideHandingBack();

protected:
    bool event(QEvent* event) override;
};

} // namespace merrowby
