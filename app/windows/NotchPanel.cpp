/*
 * Puts the notch on an X11 screen: an unmanaged, shaped window drawn from a controller's model,
 * and the glue between that controller and the desktop. start() fills the one shared Notch record,
 * then starts the controller, which reaches the library, settings, pointer and keyboard through
 * the callbacks hostFor() builds over that record. The controller asks for an X11Panel, hands it a
 * frame and an input zone, and is told the content's size back. PointerWatch passes raw moves and
 * presses to it. reset() takes everything down in order. Rectangles are y-up for the controller
 * and y-down for X11.
 */
#include "app/windows/NotchPanel.h"

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/NextTurn.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/async/BootClock.h"
#include "core/cards/Design.h"
#include "core/platform/Platforms.h"
#include "core/shell/NotchView.h"
#include "core/shell/ThemeStore.h"
#include "ui/view/ViewHost.h"
#include "ui/window/X11Window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <xcb/shape.h>
#include <xcb/xinput.h>

#include <cmath>

namespace merrowby {

namespace {

Q_LOGGING_CATEGORY(notchLog, "merrowby.notch")

const QString selectedKey = QStringLiteral("notch.selected");

// ---- y-up screen rectangles and X11's y-down ones ----

// The bottom of the virtual desktop in X11 coordinates: what y-up rectangles are measured from.
double desktopBottom()
{
    // The lowest edge of all screens: one 1080 high at y 0 and one 1440 high at y 200 give 1640.
    // It changes with the screens, so it is worked out anew for each conversion and not kept.
    double bottom = 0;
    for (const QScreen* screen : QGuiApplication::screens())
        bottom = std::max(bottom, double(screen->geometry().y() + screen->geometry().height()));
    return bottom;
}

// The y of the result is the rectangle's lower edge. With a bottom of 1080, a strip at y 0 and 30
// high becomes y 1050, its upper edge at 1080.
Rect flipped(const QRect& r, double bottom)
{
    return {double(r.x()), bottom - r.y() - r.height(), double(r.width()), double(r.height())};
}

// The way back starts from the upper edge: y 1050 and height 30 under a bottom of 1080 give 1080 -
// 1080 = 0. Position and size are each rounded to the nearest pixel on their own.
QRect unflipped(const Rect& r, double bottom)
{
    return {int(std::lround(r.x)), int(std::lround(bottom - r.maxY())), int(std::lround(r.width)),
            int(std::lround(r.height))};
}

std::vector<NotchController::Screen> screens()
{
    std::vector<NotchController::Screen> found;
    const double bottom = desktopBottom();
    QList<QScreen*> all = QGuiApplication::screens();
    // The main screen first, as the system lists them.
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary && all.removeOne(primary))
        all.prepend(primary);
    for (const QScreen* screen : all)
        found.push_back({flipped(screen->geometry(), bottom), flipped(screen->availableGeometry(), bottom), 0, {}, {}});
    return found;
}

// ---- the black outline behind the content ----

class ShapeItem : public QQuickPaintedItem {
public:
    explicit ShapeItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

    void setLook(NotchShape shape, bool shadow, bool visible)
    {
        m_shape = shape;
        m_shadow = shadow;
        setVisible(visible);
        update();
    }

    void paint(QPainter* painter) override
    {
        const Rect box{0, 0, width(), height() - (m_shadow ? shadowRoom : 0)};
        QPainterPath path;
        for (const NotchShape::Segment& s : m_shape.path(box)) {
            switch (s.kind) {
            case NotchShape::Segment::Kind::Move:
                path.moveTo(s.to.x, s.to.y);
                break;
            case NotchShape::Segment::Kind::Line:
                path.lineTo(s.to.x, s.to.y);
                break;
            case NotchShape::Segment::Kind::Quad:
                path.quadTo(s.control.x, s.control.y, s.to.x, s.to.y);
                break;
            }
        }
        path.closeSubpath();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        if (m_shadow)
            // A soft shadow below the shape: a few widening translucent copies, 6 points down.
            for (int i = 4; i >= 1; --i) {
                // Each copy has alpha 17 of 255 (17.85 cut off). The copies sit 10, 9, 8 and 7
                // points down, each joined with the one 6 down, so the shade is darkest near the
                // shape and thins out below it.
                painter->setBrush(QColor(0, 0, 0, int(0.35 * 255 / 5)));
                painter->drawPath(path.translated(0, 6 + i).united(path.translated(0, 6)));
            }
        // Painted last, the solid shape covers the parts of the shadow that lie under it.
        painter->setBrush(Qt::black);
        painter->drawPath(path);
    }

    static constexpr double shadowRoom = 16;

private:
    NotchShape m_shape;
    bool m_shadow = false;
};

// ---- the panel ----

// A press into the expanded card gives the panel the keyboard (a field in the card may want
// it): no window manager hands an unmanaged window the focus, so the panel takes it itself.
class TakesKeyboardOnPress : public QObject {
public:
    // The window is both the parent and the watched object, so the filter ends with it. The
    // controller is held by reference.
    TakesKeyboardOnPress(QQuickWindow* window, const NotchController& controller)
        : QObject(window),
          m_window(window),
          m_controller(controller)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // In the compact and alert modes a press leaves the keyboard where it is. The isActive()
        // test keeps a press into a panel that already has the keyboard from being counted as
        // another activation.
        if (event->type() == QEvent::MouseButtonPress && m_controller.model().mode == NotchModel::Mode::Expanded
            && !m_window->isActive()) {
            // Counted before the request, so a hand-back asked for earlier can tell that the
            // program has since activated a window of its own.
            WindowFocus::countOwnActivation();
            m_window->requestActivate();
        }
        // The press goes on to the card, so one click both takes the keyboard and reaches the
        // field or button under it.
        return false;
    }

private:
    QQuickWindow* m_window;
    const NotchController& m_controller;
};

class X11Panel : public NotchController::Panel {
public:
    X11Panel(NotchController& controller, Library* library, const WindowContext* windows);
    ~X11Panel() override;

    void front() override;
    void setFrame(const Rect& frame) override;
    void setJoinsFullScreen(bool joins) override { m_joinsFullScreen = joins; }
    void setInput(const std::optional<Rect>& zone) override;
    bool isKey() const override { return m_window && m_window->isActive(); }
    void resignKey() override {}
    // Just asks: several changes within one turn of the event loop end in one redraw.
    void changed() override { m_redraw->ask(); }

    QQuickWindow* window() const { return m_window.get(); }
    ui::ViewHost* host() const { return m_host; }

private:
    void redraw();
    // Without a compositor a clear window shows black: the window is cut to the drawn outline.
    void cutToShape();
    std::optional<AppFace> face(const QString& id) const;
    // Draws again on every change of the apps the notch shows: their labels, icons and cards.
    void followApps();

    NotchController& m_controller;
    // Becomes null when the library goes, which is why each use tests it; m_windows is a plain
    // pointer and has to stay valid while the panel lives.
    QPointer<Library> m_library;
    const WindowContext* m_windows;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_box = nullptr;
    ShapeItem* m_shape = nullptr;
    ui::ViewHost* m_host = nullptr;
    // The context of the panel's connections and waiting redraws. The window and its items outlive
    // the panel by a turn, so a connection tied to them could call into a panel that is gone.
    std::unique_ptr<QObject> m_owner = std::make_unique<QObject>();
    std::unique_ptr<NextTurn> m_redraw;
    Rect m_frame{};
    bool m_joinsFullScreen = false;
    bool m_alertHovered = false;
    // The alert m_alertHovered belongs to; a null id stands for no alert.
    QUuid m_alertShown;
    NotchShape m_look;
    bool m_visible = false;
    // Empty until the first cutToShape() asks the X server; the answer then holds for the life of
    // this panel.
    std::optional<bool> m_composited;
    Subscription m_themeWatch;
    FollowedApps m_followed;
};

X11Panel::X11Panel(NotchController& controller, Library* library, const WindowContext* windows)
    : m_controller(controller),
      m_library(library),
      m_windows(windows)
{
    auto window = std::make_unique<QQuickWindow>();
    // Unmanaged: a window manager's frame around it would take the clicks its input region lets
    // through, and it stays where it is put, over the top panel.
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    window->setTitle(QStringLiteral("Merrowby Notch"));
    window->setColor(Qt::transparent);
    window->resize(int(NotchGeometry::expandedWidth + 2 * NotchGeometry::shadow), 100);
    // The items are children of the window's content item, directly or through m_box, so they are
    // deleted with the window and the raw pointers own nothing.
    m_box = new QQuickItem(window->contentItem());
    m_shape = new ShapeItem(m_box);
    m_shape->setZ(-1);
    m_host = new ui::ViewHost(m_box);
    new TakesKeyboardOnPress(window.get(), controller);
    m_window = std::move(window);
    // Has to exist before the theme subscription and the first redraw() below, which both use it
    // without a test.
    m_redraw = std::make_unique<NextTurn>(m_owner.get(), [this] { redraw(); });
    m_themeWatch = ThemeStore::shared().subscribe([this] { m_redraw->ask(); });
    // The width and view set in redraw() lead to a content size, which is known here. The
    // controller is told it, and the box is centred along the top of the window: content 401 wide
    // in a window of 500 starts at 49.5, rounded to 50, so it stays on whole pixels.
    QObject::connect(m_host, &ui::ViewHost::contentSizeChanged, m_owner.get(), [this] {
        const QSizeF size = m_host->contentSize();
        m_controller.setShapeSize({size.width(), size.height()});
        m_box->setSize(size);
        m_box->setX(std::round((m_window->width() - size.width()) / 2));
        m_shape->setSize(QSizeF(size.width(), size.height() + ShapeItem::shadowRoom));
        cutToShape();
    });
    // The first draw is made at once, after the size connection, so that a size it produces
    // reaches the controller.
    redraw();
}

X11Panel::~X11Panel()
{
    // The theme callback uses m_redraw untested, so the subscription ends before m_redraw does.
    m_themeWatch.reset();
    // The panel may go from one of its own buttons: its window goes on the next turn.
    m_redraw.reset();
    if (m_window) {
        // Hidden at once, so nothing stays on screen during the turn the deletion waits.
        m_window->hide();
        m_window.release()->deleteLater();
    }
}

void X11Panel::front()
{
    if (!m_window->isVisible()) {
        // Qt reads this property when it maps the window, so it has to be set before show(); set
        // later, the window could already have asked for the focus.
        m_window->setProperty("_q_showWithoutActivating", true);
        m_window->show();
    }
    m_window->raise();
}

// The frame is kept in its y-up form because setInput() measures the zone from it. A frame has to
// be set before its zone: a zone already given to the server stays where it was within the window.
void X11Panel::setFrame(const Rect& frame)
{
    m_frame = frame;
    m_window->setGeometry(unflipped(frame, desktopBottom()));
    m_redraw->ask();
}

// Limits the part of the window that takes the pointer. Without a zone, or with one wholly outside
// the frame, the list stays empty and the server passes all clicks to the windows beneath.
void X11Panel::setInput(const std::optional<Rect>& zone)
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return;
    // winId() creates the native window when there is none yet, so the region can be set before
    // the panel is first shown.
    const auto id = xcb_window_t(m_window->winId());
    std::vector<xcb_rectangle_t> rects;
    if (zone) {
        const double bottom = desktopBottom();
        const QRect inScreen = unflipped(*zone, bottom);
        const QRect frame = unflipped(m_frame, bottom);
        // From screen to window coordinates, cut to the window: a zone at (860, 0) in a frame
        // starting at (700, 0) begins at (160, 0).
        const QRect inWindow = inScreen.translated(-frame.topLeft()).intersected(QRect(QPoint(0, 0), frame.size()));
        if (!inWindow.isEmpty())
            rects.push_back({int16_t(inWindow.x()), int16_t(inWindow.y()), uint16_t(inWindow.width()),
                             uint16_t(inWindow.height())});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

// None when the library is gone or no longer has the app, which can happen between a change of the
// model and the next draw.
std::optional<AppFace> X11Panel::face(const QString& id) const
{
    RunningApp* app = m_library ? m_library->app(id) : nullptr;
    if (!app)
        return std::nullopt;
    return AppCards::faceOf(*app, m_windows ? m_windows->cards : AppCardServices());
}

void X11Panel::followApps()
{
    const NotchModel& model = m_controller.model();
    std::vector<RunningApp*> apps;
    const auto add = [&](const QString& id) {
        if (RunningApp* app = m_library ? m_library->app(id) : nullptr)
            apps.push_back(app);
    };
    for (const NotchModel::App& app : model.apps)
        add(app.id);
    // An app needs no notch card to post an alert, so the alert's app may be absent from the list
    // above and is followed too.
    if (model.alert)
        add(model.alert->app.id);
    m_followed.follow(apps, m_owner.get(), [this] {
        if (m_redraw)
            m_redraw->ask();
    });
}

void X11Panel::redraw()
{
    // This draw stands in for a waiting one. Clearing the wait first, and not at the end, lets a
    // change that arrives during the draw ask for another.
    m_redraw->done();
    followApps();
    const NotchModel& model = m_controller.model();
    const QUuid shownID = model.alert ? model.alert->alert.id : QUuid();
    // Hovering belongs to one alert: when another takes its place, or none is left, the old state
    // must not carry over to the next.
    if (shownID != m_alertShown) {
        m_alertShown = shownID;
        m_alertHovered = false;
    }
    NotchView view{model, {}, {}, m_alertHovered};
    view.faces.face = [this](const QString& id) { return face(id); };
    // The card is chosen in order: the one named by the document's notch view, then the floating
    // card of the app's face. An app that has left the library draws as empty.
    view.faces.card = [this](const QString& id) -> view::View {
        RunningApp* app = m_library ? m_library->app(id) : nullptr;
        if (!app)
            return view::empty();
        const JSONValue* views = app->document().member(QStringLiteral("views"));
        std::optional<QString> card = Platforms::viewCard(views ? views->member(QStringLiteral("notch")) : nullptr);
        if (!card)
            card = AppCards::faceOf(*app, m_windows ? m_windows->cards : AppCardServices()).floatingCard;
        return AppCards::content(*app, m_library, m_windows ? m_windows->cards : AppCardServices(), card,
                                 CardWidth::Default, 0);
    };
    NotchController* controller = &m_controller;
    // Opening or dismissing can end the panel whose button is still handling the click, so both
    // wait for the next turn. They hold the controller, and a copy of the alert, but not the
    // panel.
    view.actions.openAlert = [controller](const NotchModel::Shown& shown) {
        QTimer::singleShot(0, qApp, [controller, shown] { controller->openAlert(shown); });
    };
    view.actions.dismissAlert = [controller] {
        QTimer::singleShot(0, qApp, [controller] { controller->dismissAlert(); });
    };
    view.actions.choose = [controller](const QString& id) { controller->choose(id); };
    view.actions.hoverAlert = [this](bool over) {
        // A redraw may report the same hover state again; without this test that would ask for
        // redraw after redraw.
        if (m_alertHovered != over) {
            m_alertHovered = over;
            m_redraw->ask();
        }
    };

    double width = NotchGeometry::alertWidth;
    switch (model.mode) {
    case NotchModel::Mode::Compact:
        width = view.compactWidth();
        break;
    case NotchModel::Mode::Expanded:
        width = NotchGeometry::expandedWidth;
        break;
    case NotchModel::Mode::Alert:
        // At least as wide as the notch itself, so an alert doesn't end short of its sides.
        width = std::max(model.notch.width, NotchGeometry::alertWidth);
        break;
    }
    width += 2 * NotchView::padding;
    m_host->setWidth(width);
    m_host->setView(Themed{}.body(view.body().font(Design::scaled(view::TextStyle::Body))));
    m_shape->setLook(NotchShape{6, view.bottomRadius()}, view.hasShadow(), view.shapeVisible());
    // An item at opacity 0 still takes events in Qt Quick, so what the window answers to is
    // settled by setInput() and not by this.
    m_box->setOpacity(view.shapeVisible() ? 1 : 0);
    m_look = NotchShape{6, view.bottomRadius()};
    m_visible = view.shapeVisible();
    // A size signal during setView() would have cut the window to the previous outline; by now
    // m_look and m_visible are those of this draw.
    cutToShape();
}

// Run after each redraw and each change of content size, since the outline depends on both. It
// sets what the window shows, while setInput() sets what it answers to.
void X11Panel::cutToShape()
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c)
        return;
    const auto id = xcb_window_t(m_window->winId());
    if (!m_composited) {
        // A compositing manager owns this selection for as long as it runs, so an owner means that
        // clear pixels will be blended. The name is that of X screen 0.
        const xcb_atom_t manager = ui::x11Atom(c, "_NET_WM_CM_S0");
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr), &free);
        m_composited = owner && owner->owner != XCB_NONE;
    }
    if (*m_composited) {
        // A compositor blends the clear parts and the shadow: the whole window stays.
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
        xcb_flush(c);
        return;
    }
    // With a hidden shape or an empty size the list stays empty, which cuts away the whole window.
    std::vector<xcb_rectangle_t> rects;
    const QSizeF size = m_host->contentSize();
    if (m_visible && size.width() > 0 && size.height() > 0) {
        QPainterPath path;
        for (const NotchShape::Segment& s : m_look.path({0, 0, size.width(), size.height()})) {
            if (s.kind == NotchShape::Segment::Kind::Move)
                path.moveTo(s.to.x, s.to.y);
            else if (s.kind == NotchShape::Segment::Kind::Line)
                path.lineTo(s.to.x, s.to.y);
            else
                path.quadTo(s.control.x, s.control.y, s.to.x, s.to.y);
        }
        path.closeSubpath();
        // The server takes rectangles, not curves: the outline is flattened to a polygon on whole
        // pixels, filled as a region and split into rectangles. It is moved by the box's x because
        // the content is centred in the window; the box's y is 0.
        const QRegion region = QRegion(path.toFillPolygon().toPolygon()).translated(int(m_box->x()), 0);
        for (const QRect& r : region)
            rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

// ---- the pointer, watched on the root window while the panel exists ----

class PointerWatch : public QAbstractNativeEventFilter {
public:
    explicit PointerWatch(NotchController& controller) : m_controller(controller) {}

    void watch(bool on)
    {
        xcb_connection_t* c = ui::x11Connection();
        // Repeated calls with the same value stop here, so the filter is not installed twice and
        // reset() can switch off a watch that is already off.
        if (!c || m_on == on)
            return;
        m_on = on;
        if (on)
            QCoreApplication::instance()->installNativeEventFilter(this);
        else
            QCoreApplication::instance()->removeNativeEventFilter(this);
        // Motion and button presses only, of every master pointer, raw: as the devices report them
        // wherever the pointer is, whichever window is under it. (A pointer warped by a program
        // makes no raw motion; the next real move is seen.)
        struct {
            // The server reads the mask straight after the head, so the two fields have to stay
            // together in this order. The 1 in the head is the mask's length in units of four
            // bytes. A mask of 0 ends the reports.
            xcb_input_event_mask_t head;
            uint32_t mask;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
        // The checked form waits for the server's answer, so a refusal is known here and logged.
        // The error is allocated by xcb and has to be freed.
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, ui::x11Root(c), 1, &mask.head));
        if (error) {
            qCWarning(notchLog, "The pointer can't be watched here (X error %d)", int(error->error_code));
            free(error);
        }
    }
    bool watching() const { return m_on; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client; it is masked off before comparing, so
        // 163 counts as 35, the generic event.
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        // Extensions share the generic event type and number their own events from the same range,
        // so the extension is compared before event_type means anything.
        if (generic->extension != opcode())
            return false;
        if (generic->event_type == XCB_INPUT_RAW_MOTION) {
            // No position is passed on: the controller can ask for it through the pointer callback
            // in hostFor().
            m_controller.pointerMoved();
        } else if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            // The detail is the button's number. The middle button (2) and the wheel, which X
            // reports as buttons from 4 up, don't count as a press elsewhere.
            const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
            // Left and right buttons; a press over one of the program's windows is its own.
            if ((press->detail == 1 || press->detail == 3) && !QGuiApplication::topLevelAt(QCursor::pos()))
                m_controller.pressedElsewhere();
        }
        // The event is just observed; Qt and other filters still get it.
        return false;
    }

    static uint8_t opcode()
    {
        // The server assigns this number, so it is looked up. The reply belongs to xcb's cache and
        // must not be freed. 0 means there is no XInput extension, which available() relies on.
        xcb_connection_t* c = ui::x11Connection();
        const xcb_query_extension_reply_t* reply = c ? xcb_get_extension_data(c, &xcb_input_id) : nullptr;
        return reply && reply->present ? reply->major_opcode : 0;
    }

private:
    NotchController& m_controller;
    bool m_on = false;
};

// ---- the one controller ----

struct Notch {
    QPointer<Library> library;
    const WindowContext* windows = nullptr;
    QString settingsPath;
    std::unique_ptr<NotchController> controller;
    std::unique_ptr<PointerWatch> pointer;
    // The context of start()'s connections and of its waiting turn; deleting it ends them all.
    std::unique_ptr<QObject> follower;
    // Owned by the controller. It is cleared when the pointer watch is turned off, and window()
    // and host() also ask hasPanel() before they use it.
    X11Panel* panel = nullptr;
};

Notch& notch()
{
    static Notch one;
    return one;
}

NotchModel::App appOf(const RunningApp& app)
{
    // An app whose document has no name as a string shows its id. The last value is the object's
    // address as a number, to tell objects apart.
    return {app.id(), app.document()[QStringLiteral("name")].stringValue().value_or(app.id()),
            reinterpret_cast<quintptr>(&app)};
}

// A wait on the boot clock whose end runs on a later turn, so the handle may be dropped from
// inside what it calls.
std::shared_ptr<void> after(double seconds, std::function<void()> fired)
{
    struct Pending {
        std::function<void()> fired;
        std::unique_ptr<BootClock::Timer> timer;
    };
    auto pending = std::make_shared<Pending>();
    pending->fired = std::move(fired);
    // The timer holds its Pending weakly, since Pending owns the timer and a strong hold would
    // keep both for good. Dropping the handle therefore cancels the wait, even after the timer has
    // ended but before the later turn runs. During the call the locked copy keeps the function
    // alive.
    std::weak_ptr<Pending> weak = pending;
    pending->timer = std::make_unique<BootClock::Timer>(seconds, [weak] {
        QTimer::singleShot(0, qApp, [weak] {
            if (const std::shared_ptr<Pending> held = weak.lock())
                held->fired();
        });
    });
    return pending;
}

NotchController::Host hostFor(Notch& state)
{
    // The callbacks hold the shared record and read it when called, so they see the library and
    // settings path that start() put there last.
    NotchController::Host host;
    host.makePanel = [&state](NotchController& controller) -> std::unique_ptr<NotchController::Panel> {
        // Without X11 or the extensions it needs there is no panel, and the controller gets null.
        if (!NotchPanel::available())
            return nullptr;
        auto panel = std::make_unique<X11Panel>(controller, state.library.data(), state.windows);
        state.panel = panel.get();
        return panel;
    };
    host.offeredApps = [&state] {
        std::vector<NotchModel::App> apps;
        if (!state.library)
            return apps;
        // An app is offered when it has a store and a valid document, that document has a notch
        // view, and the app isn't turned off.
        for (const std::shared_ptr<RunningApp>& app : state.library->apps()) {
            const JSONValue* views = app->document().member(QStringLiteral("views"));
            if (app->store() && app->validation().ok && views && views->isObject()
                && views->member(QStringLiteral("notch")) && !state.library->disabled().contains(app->id()))
                apps.push_back(appOf(*app));
        }
        return apps;
    };
    host.liveApp = [&state](const QString& id) -> std::optional<NotchModel::App> {
        RunningApp* app = state.library ? state.library->app(id) : nullptr;
        // Looser than the offer above: neither a notch view nor a store is asked for, so an app
        // that just posts alerts counts as live.
        if (!app || state.library->disabled().contains(id) || !app->validation().ok)
            return std::nullopt;
        return appOf(*app);
    };
    host.run = [&state](const QString& id, const QString& action, const JSONObject& args) {
        if (RunningApp* app = state.library ? state.library->app(id) : nullptr)
            app->actions().run(action, args);
    };
    host.screens = &screens;
    host.pointer = []() -> std::optional<Point> {
        const QPoint at = QCursor::pos();
        // The middle of the pixel, so that a point on a screen's edge falls inside it: with a
        // bottom of 1080, row 0 gives 1079.5 and row 1079 gives 0.5.
        return Point{double(at.x()) + 0.5, desktopBottom() - at.y() - 0.5};
    };
    host.watchPointer = [&state](bool on) {
        // Made on first use, because the controller is still being built from these callbacks when
        // hostFor() runs. It must not ask for the watch from its own constructor.
        if (!state.pointer)
            state.pointer = std::make_unique<PointerWatch>(*state.controller);
        state.pointer->watch(on);
        if (!on)
            state.panel = nullptr;
    };
    host.after = &after;
    // The program's hand-back, with this moment's count; the panel keeps the keyboard until
    // another window takes it, so its own doesn't count.
    host.handBackFocus = [&state] {
        WindowFocus::returnFocusToPreviousApp(WindowFocus::ownActivationCount(),
                                              state.panel ? state.panel->window() : nullptr);
    };
    host.loadSelected = [&state]() -> std::optional<QString> {
        if (state.settingsPath.isEmpty())
            return std::nullopt;
        const QVariant value = QSettings(state.settingsPath, QSettings::IniFormat).value(selectedKey);
        // A key that was never saved gives an invalid value, reported as no choice.
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    // The settings object lives for this one statement and writes the change out as it ends.
    // Without a path the choice is not kept.
    host.saveSelected = [&state](const QString& id) {
        if (!state.settingsPath.isEmpty())
            QSettings(state.settingsPath, QSettings::IniFormat).setValue(selectedKey, id);
    };
    return host;
}

class Service : public NotchService {
public:
    // Keeps a copy of the app's identity and not the app, so a service still held after its app is
    // gone has no dangling pointer.
    explicit Service(NotchModel::App app) : m_app(std::move(app)) {}
    QCoro::Task<void> show(NotchAlert alert) override
    {
        // The task ends once the alert is posted; it doesn't wait for it to be seen or dismissed.
        NotchPanel::controller().post(alert, m_app);
        co_return;
    }

private:
    NotchModel::App m_app;
};

} // namespace

namespace NotchPanel {

// Both extensions are needed: the shape one to let clicks through outside the input zone, XInput
// for the raw pointer events.
bool available()
{
    xcb_connection_t* c = ui::x11Connection();
    if (!c || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    return shape && shape->present && PointerWatch::opcode() != 0;
}

NotchController& controller()
{
    Notch& state = notch();
    // Made on first use, even before start(); with no library yet, the callbacks then offer no
    // apps. After reset() the next call makes a new one.
    if (!state.controller)
        state.controller = std::make_unique<NotchController>(hostFor(state));
    return *state.controller;
}

void start(Library& library, const WindowContext& windows, const QString& settingsPath)
{
    Notch& state = notch();
    state.library = &library;
    state.windows = &windows;
    state.settingsPath = settingsPath;
    NotchController& notch = controller();
    // Replacing the follower drops the connections of an earlier start(), so a second call doesn't
    // have each signal handled twice.
    state.follower = std::make_unique<QObject>();
    NotchController* held = &notch;
    // A change of the apps, of which are turned off, or of an app's document reaches the
    // controller on the next turn, once for several.
    auto turn = std::make_shared<NextTurn>(state.follower.get(), [held] { held->appsChanged(); });
    // The connections share the NextTurn through this copy, so it lives as long as they do and
    // goes with the follower.
    const auto ask = [turn] { turn->ask(); };
    QObject::connect(&library, &Library::appsChanged, state.follower.get(), ask);
    QObject::connect(&library, &Library::disabledChanged, state.follower.get(), ask);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, state.follower.get(), [held] { held->screensChanged(); });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, state.follower.get(),
                     [held] { held->screensChanged(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, state.follower.get(),
                     [held] { held->screensChanged(); });
    for (QScreen* screen : QGuiApplication::screens())
        QObject::connect(screen, &QScreen::geometryChanged, state.follower.get(), [held] { held->screensChanged(); });
    // Comes last, with the record filled and the signals connected, since starting may call back
    // into both.
    notch.start();
    qCInfo(notchLog, "The notch follows %d apps", int(notch.model().apps.size()));
}

std::shared_ptr<NotchService> service(RunningApp& app)
{
    // An app without a store gets no service, so callers have to expect null.
    if (!app.store())
        return nullptr;
    return std::make_shared<Service>(appOf(app));
}

bool watchingPointer()
{
    return notch().pointer && notch().pointer->watching();
}

QQuickWindow* window()
{
    return notch().panel && notch().controller && notch().controller->hasPanel() ? notch().panel->window() : nullptr;
}

ui::ViewHost* host()
{
    return notch().panel && notch().controller && notch().controller->hasPanel() ? notch().panel->host() : nullptr;
}

void reset()
{
    Notch& state = notch();
    // First of all, so no signal or waiting turn reaches the controller while it goes.
    state.follower.reset();
    // The controller goes while the library, windows and pointer watch are still set, as its
    // callbacks may use them on the way out.
    state.controller.reset();
    if (state.pointer)
        state.pointer->watch(false);
    state.pointer.reset();
    state.panel = nullptr;
    state.library = nullptr;
    state.windows = nullptr;
    state.settingsPath.clear();
}

} // namespace NotchPanel
} // namespace merrowby
