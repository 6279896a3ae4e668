#pragma once

// A pop-out: one app's card in a small frameless window of its own, clear around the card's
// surface, opened as tall as what it draws and resized from its edges through the window manager.
// Its moves and resizes are watched until the mouse button is let go, then snapped and stored.
// A regular pop-out remembers
// its keep-on-top, bare mode and frame per app and comes back at the next launch; a quick one
// (opened by the app's own shortcut) starts on top, stores none of its choices, closes when it
// loses the keyboard and on the first Escape, and never comes back. Esc (when no text field is
// being edited) and Ctrl+W close it; dragging it snaps it to its screen's edges once the mouse
// button is let go.
//
// Frames here are in points with the origin at the bottom left of the main screen and y
// upward, the form they are stored in; the window's own geometry is converted to and from it.
// Needs a QGuiApplication; everything runs on its thread.

#include "core/shell/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QQuickWindow;
class QTimer;
class QVariantAnimation;

namespace merrowby {

class AppCardHost;
class Library;
class RunningApp;
struct WindowContext;
namespace view {
class View;
}
namespace ui {
class ViewHost;
}
namespace BootClock {
class Timer;
}

class PopOutPanel : public QObject {
    Q_OBJECT
public:
    struct Model {
        bool pinned = false;
        bool hovering = false;
        bool bare = false;
        bool quick = false;
    };

    // Makes the hidden pop-out of the app; the caller places it and calls present(). Its card
    // follows `library`, the one holding the app (none: an app shown without one). `windows`
    // (with its pop-out store) outlives the panel. A closed pop-out lets its window, items and
    // scene graph go on the next turn, keeping only its frame and choices; present() makes them
    // anew.
    PopOutPanel(std::shared_ptr<RunningApp> app, bool quick, const WindowContext& windows, Library* library = nullptr);
    ~PopOutPanel() override;

    RunningApp& app() const { return *m_app; }
    const std::shared_ptr<RunningApp>& appHandle() const { return m_app; }
    // Shows `app`, the library's new object for the same id (a reload or an update put it in the
    // old one's place), in the same window, keeping its frame, pin, bare mode and tab.
    void follow(std::shared_ptr<RunningApp> app);
    const Model& model() const { return m_model; }
    // The window and the host drawing into it; none once a closed pop-out has let them go.
    QQuickWindow* window() const;
    ui::ViewHost* host() const { return m_host; }
    bool isVisible() const;
    bool isKey() const;
    bool placedByDock() const { return m_placedByDock; }

    // ---- the panel ----
    // Drops the id from the open list, resets the app's card stack and closes the window.
    void closePopOut();
    // Closes the window only, as when the delegate replaces the panel.
    void closeWindow();
    void togglePin();
    void setPinned(bool pinned);
    void setBare(bool bare);
    void applySizeRules();
    bool isCameraBubble() const;
    // The card the size and camera-bubble rules look at: the stored tab, else the floating
    // view's card, else the app's floating card.
    std::optional<QString> currentCardID() const;
    // Stores the frame (regular pop-outs only).
    void saveFrame(const Rect& frame);
    // The window ids of the visible bare pop-outs that show a camera bubble.
    static std::set<quint32> cameraBubbleWindowNumbers();

    // ---- placement ----
    // Moves (and shrinks) the panel onto a screen when it lies on none.
    void keepOnScreen();
    // Fronts the panel, taking the keyboard only when `activate` is true.
    void present(bool activate);
    // On the screen under the pointer: beside it, or centred a little above the middle.
    void placeOnMouseScreen(bool nearPointer);
    // Back to the stored frame after a placement beside the Dock panel.
    void restoreSavedFrame();
    // The user's new frame: stored, and moved to with a short animation.
    void moveFrame(const Rect& frame);

    Rect frame() const;
    void setFrame(const Rect& frame);
    // The screens' usable areas, in the system's screen order.
    static std::vector<Rect> visibleFrames();
    // The pointer and Qt's window geometry in stored coordinates, and back.
    static Rect fromQt(const QRect& rect);
    static QRect toQt(const Rect& rect);

    // Draws the content again now.
    void redraw();

    // The window's own events (keys, moves, closing, losing the keyboard).
    bool handleEvent(QEvent* event);

Q_SIGNALS:
    void closed();

private:
    void makeWindow();
    // The window of a pop-out shown again after it let its own go, at the frame it had.
    void remakeWindow();
    // A closed window goes with its items and scene graph; the frame stays.
    void releaseWindow();
    QRect geometry() const;
    void setGeometry(const QRect& geometry);
    void applyLevel();
    // Sizes the window to what it draws, and makes the card host that draws it from then on.
    void measure();
    void makeCardHost();
    // The card the window shows: the tab picked here, else the stored one, else the first tab;
    // without tabs the floating view's card.
    std::optional<QString> shownCard() const;
    void queueRedraw();
    // The window's content: the app's card view, or bare its card content with the toolbar.
    view::View content(Library* library);
    void selectTab(const QString& card);
    void watchMove();
    void pollMove();
    void finishMove(const Rect& start);
    void closeIfInactive();
    void releaseFocus();

    std::shared_ptr<RunningApp> m_app;
    const WindowContext& m_windows;
    Library* m_library = nullptr;
    Model m_model;
    std::optional<QString> m_cardID; // the floating view's card
    std::optional<QString> m_tab;    // the tab picked in this window
    bool m_placedByDock = false;
    bool m_watchingMove = false;
    bool m_moveReleased = false;
    bool m_resizeCursor = false;
    bool m_closing = false;
    Rect m_moveStart;
    QRect m_lastSet;  // the last geometry set by the panel itself
    QRect m_geometry; // the window's while it has none
    std::unique_ptr<QQuickWindow> m_window;
    ui::ViewHost* m_host = nullptr;
    AppCardHost* m_card = nullptr;
    QTimer* m_moveTimer = nullptr;
    QPointer<QVariantAnimation> m_animation;
    std::unique_ptr<BootClock::Timer> m_reopen;
};

} // namespace merrowby
