#pragma once

// The notch surface's state and its controller: which apps the notch offers and which one is
// chosen, its mode (compact, expanded, alert), the pointer's hover over it, the queue of alerts
// and their timing, and when its panel exists and where it stands. The panel, the pointer, the
// screens, the timers and the apps come from the program through `NotchController::Host`, so
// the controller runs and is tested without a display. Screen rectangles are y-up (see
// Geometry.h).
//
// One controller for the program, started once with the program's apps; main thread only. Its
// pointer watch is asked for exactly while the panel exists. The hover opens and closes the
// notch after NotchGeometry's delays; the oldest alerts are dropped once more than
// NotchAlert::maxQueued wait.

#include "core/services/NotchService.h"
#include "core/shell/Geometry.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

struct NotchModel {
    enum class Mode { Compact, Expanded, Alert };

    // One app the notch offers; `handle` tells one live object of the app from a newer one.
    struct App {
        QString id;
        QString name;
        quintptr handle = 0;
        friend bool operator==(const App&, const App&) = default;
    };
    // The alert on show, with the app that posted it.
    struct Shown {
        NotchAlert alert;
        App app;
    };

    Mode mode = Mode::Compact;
    std::vector<App> apps;
    std::optional<QString> selected;
    std::optional<Shown> alert;
    bool hovering = false;
    Size notch{190, 24};
    Rect notchRect{};
    bool real = false;
    Size shapeSize{};

    // The app in `apps` named by `selected`, else the first offered one; none with no apps.
    const App* selectedApp() const;
};

class NotchController {
public:
    // What the controller asks of its panel while it exists.
    class Panel {
    public:
        virtual ~Panel() = default;
        // In front of other windows without taking the keyboard.
        virtual void front() = 0;
        virtual void setFrame(const Rect& frame) = 0;
        // Whether it stays over full-screen windows (only over a real notch).
        virtual void setJoinsFullScreen(bool joins) = 0;
        // Clicks pass through it, or (with a zone) it takes those within the zone.
        virtual void setInput(const std::optional<Rect>& zone) = 0;
        virtual bool isKey() const = 0;
        virtual void resignKey() = 0;
        // The model changed: draw it again.
        virtual void changed() = 0;
    };

    struct Screen {
        Rect frame;
        Rect visible;
        double topInset = 0;
        std::optional<Rect> topLeftArea;
        std::optional<Rect> topRightArea;
    };

    struct Host {
        // Builds the panel; none when there is no display to show it on.
        std::function<std::unique_ptr<Panel>(NotchController&)> makePanel;
        // The apps with a notch view that are installed, valid and turned on, in library order.
        std::function<std::vector<NotchModel::App>()> offeredApps;
        // The app of this id as the library has it now, when it is turned on and valid.
        std::function<std::optional<NotchModel::App>(const QString& id)> liveApp;
        // Runs an app's action (its outcome isn't awaited).
        std::function<void(const QString& app, const QString& action, const JSONObject& args)> run;
        // The screens, the first one the main one.
        std::function<std::vector<Screen>()> screens;
        // The pointer now; none when it can't be read.
        std::function<std::optional<Point>()> pointer;
        // Watches the pointer's moves and presses (true) or stops (false).
        std::function<void(bool)> watchPointer;
        // Calls back once after the seconds on a monotonic clock; dropping the handle cancels.
        std::function<std::shared_ptr<void>(double seconds, std::function<void()> fired)> after;
        // Hands the keyboard back to the window the person came from.
        std::function<void()> handBackFocus;
        // Tells an assistive reader.
        std::function<void(const QString& text)> announce;
        // The remembered choice under "notch.selected", and its store.
        std::function<std::optional<QString>()> loadSelected;
        std::function<void(const QString& id)> saveSelected;
    };

    static constexpr double hoverMargin = 6;
    static constexpr double lingerAfterLeaving = 1.5;

    explicit NotchController(Host host);
    ~NotchController();
    NotchController(const NotchController&) = delete;
    NotchController& operator=(const NotchController&) = delete;

    const NotchModel& model() const { return m_model; }
    bool hasPanel() const { return bool(m_panel); }
    Panel* panel() const { return m_panel.get(); }

    // Reads the remembered choice and the offered apps, then shows or hides the panel.
    void start();
    // The offered apps may have changed.
    void appsChanged();
    // The screens changed: the panel is placed again.
    void screensChanged();
    // An app's notch step: queued, and shown at once when the notch is compact and free.
    void post(const NotchAlert& alert, const NotchModel::App& app);

    // The pointer moved, anywhere on the screen.
    void pointerMoved();
    // A mouse button went down outside the program's windows.
    void pressedElsewhere();

    // From the panel's views. The alert is taken by value: the one on show is dropped first.
    void openAlert(NotchModel::Shown shown);
    void dismissAlert();
    // An app button of the expanded row: the choice is stored, the notch stays expanded.
    void choose(const QString& id);
    void setShapeSize(Size size);

    // The zone the pointer hovers in: the notch and the drawn shape, hung from the notch's top,
    // grown by hoverMargin.
    Rect hoverZone() const;

private:
    void refreshApps();
    void refresh();
    void show();
    void hide();
    void layout();
    void updatePassThrough(std::optional<bool> inside);
    void setMode(NotchModel::Mode mode);
    void showNextAlert();
    void scheduleAlertEnd(double seconds);
    void select(const std::optional<QString>& id);
    void hovered(bool entered);
    void changed();

    Host m_host;
    NotchModel m_model;
    std::unique_ptr<Panel> m_panel;
    bool m_watching = false;
    bool m_started = false;
    std::shared_ptr<void> m_hoverTask;
    std::shared_ptr<void> m_alertTask;
    std::vector<NotchModel::Shown> m_queue;
};

} // namespace merrowby
