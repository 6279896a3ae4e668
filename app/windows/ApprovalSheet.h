#pragma once

// The approval sheet window: a small floating window that asks the person whether an app may
// run (a first install) or keep running (an update, a change made outside the program), and
// hands the answer to whoever asked. Only its allow button answers yes; "Not now", Escape and
// closing the window answer no; the first answer wins. For its first second on screen the sheet
// ignores keys and clicks and shows its answers as not yet active, so typing or clicking meant
// for another window can't answer it; a key held down since before that never answers it either
// (InputGuard). It is centred on the screen under the pointer, becomes the active window as it
// shows (whichever window had the keyboard), and only the person closes it. Its view records
// "install.acknowledged" in the log it is given.
//
//   ApprovalSheet::ask({request, old, [](bool allowed) { ... }}, {.eventsFolder = folder});

#include "core/json/JSONValue.h"
#include "core/shell/ApprovalView.h"
#include "core/view/Color.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QQuickWindow;

namespace merrowby {

class Appearance;
class InputGuard;
namespace ui {
class ViewHost;
}

// An approval the install flow, or a review of a changed app, waits for.
struct PendingApproval {
    ApprovalRequest request;
    // The installed version, when there is one: its differences from the new one are worked out
    // here when the request carries none.
    std::optional<JSONValue> old{};
    // Gets the answer exactly once, when the sheet is answered or closed.
    std::function<void(bool allowed)> completion{};
};

class ApprovalSheet : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The folder of the activity log ("events" under the store's root); none: nothing is
        // recorded, as before the library exists.
        std::optional<QString> eventsFolder = std::nullopt;
        // The desktop's look the sheet draws in; none: the plain light look.
        Appearance* appearance = nullptr;
        // When no theme decides it; none: the desktop's.
        std::optional<view::ColorScheme> scheme = std::nullopt;
        bool useTheme = true;  // the theme store's current theme
        int armDelayMs = 1000; // input ignored this long after appearing
    };

    // Shows a new sheet (one more beside any already open) and returns it; the sheet belongs to
    // itself and is gone once closed.
    static ApprovalSheet* ask(PendingApproval pending, Options options);
    static ApprovalSheet* ask(PendingApproval pending) { return ask(std::move(pending), Options{}); }
    // The sheets open now.
    static const std::set<ApprovalSheet*>& openSheets();

    ~ApprovalSheet() override;

    // Answers the sheet: the first answer reaches the completion and closes the window; later
    // ones are dropped.
    void finish(bool allowed);
    bool answered() const { return !m_completion; }
    // Whether the sheet takes input yet: one second after its window first appeared.
    bool armed() const;

    QQuickWindow* window() const;
    ui::ViewHost& host() const;
    const ApprovalView& view() const { return m_view; }

Q_SIGNALS:
    void closed();

private:
    ApprovalSheet(PendingApproval pending, Options options);
    void show();
    // Height and place on the screen: never taller than the content, keeping room on the screen
    // (ApprovalView's rule: 160 points free, never below 240).
    void fit();
    void refit();
    void arm();
    void redraw();
    void windowClosed();

    class Window;
    ApprovalView m_view;
    Options m_options;
    std::function<void(bool)> m_completion;
    std::unique_ptr<Window> m_window;
    ui::ViewHost* m_host = nullptr;
    InputGuard* m_guard = nullptr; // the window's
    double m_natural = 0;          // the whole content's height
    int m_titleBar = 0;            // as it was when the sheet was last fitted
};

} // namespace merrowby
