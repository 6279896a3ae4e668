#include "app/windows/PopOutPanel.h"

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/async/BootClock.h"
#include "core/cards/CardLayout.h"
#include "core/platform/LiveCamera.h"
#include "core/platform/Platforms.h"
#include "core/shell/CardStacks.h"
#include "core/shell/PopOut.h"
#include "core/shell/PopOutView.h"
#include "core/shell/WindowGeometry.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <vector>

namespace merrowby {

namespace {

// Every panel alive, for the camera-bubble windows.
std::vector<QPointer<PopOutPanel>>& panels()
{
    static std::vector<QPointer<PopOutPanel>> list;
    return list;
}

// The window hands its events to its panel first.
class PopOutWindow final : public QQuickWindow {
public:
    std::function<bool(QEvent*)> filter;

protected:
    bool event(QEvent* event) override
    {
        if (filter && filter(event))
            return true;
        const bool handled = QQuickWindow::event(event);
        // A press no part of the card took moves the window: it is dragged by its content. What
        // took it holds the grab; the event's own flag can read false after a button took it, and
        // a move started then keeps the window manager's grab of the pointer past the release,
        // swallowing the next clicks.
        if (event->type() == QEvent::MouseButtonPress && !mouseGrabberItem()
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            startSystemMove();
        return handled;
    }
};

// The main screen on the display, which stored frames are measured from.
Rect mainScreen()
{
    const QScreen* main = QGuiApplication::primaryScreen();
    return main ? FloatingPanel::rectOf(main->geometry()) : Rect{};
}

// How near an edge a press resizes the window instead of moving it.
constexpr int resizeBand = 6;

// The window's edges that a point inside it lies on.
Qt::Edges edgesAt(QPointF point, QSize size)
{
    Qt::Edges edges;
    if (point.x() < resizeBand)
        edges |= Qt::LeftEdge;
    else if (point.x() >= size.width() - resizeBand)
        edges |= Qt::RightEdge;
    if (point.y() < resizeBand)
        edges |= Qt::TopEdge;
    else if (point.y() >= size.height() - resizeBand)
        edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape resizeCursor(Qt::Edges edges)
{
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        return Qt::SizeBDiagCursor;
    return edges & (Qt::LeftEdge | Qt::RightEdge) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// The move watch looks at the mouse button this often while it is held, and finishes this long
// after it was let go.
constexpr int movePollMs = 30;
constexpr int moveSettleMs = 50;

QString titleOf(const RunningApp& app)
{
    return app.document()[QStringLiteral("name")].stringValue().value_or(app.id());
}

// The card's layout, when the card exists.
JSONValue layoutOf(const RunningApp& app, const std::optional<QString>& card)
{
    const std::optional<JSONValue> object = app.look().card(card);
    return object ? (*object)[QStringLiteral("layout")] : JSONValue();
}

// The card the app's floating view names, else its floating card.
std::optional<QString> floatingCardOf(const RunningApp& app)
{
    if (std::optional<QString> card = Platforms::viewCard(PopOut::floatingEntry(app.document())))
        return card;
    return app.look().floatingCard();
}

// The toolbar of a bare pop-out's card stands clear of the hover toolbar at its top right.
constexpr double bareToolbarInset = 64;

} // namespace

Rect PopOutPanel::fromQt(const QRect& rect)
{
    return WindowGeometry::fromDisplay(FloatingPanel::rectOf(rect), mainScreen());
}

QRect PopOutPanel::toQt(const Rect& rect)
{
    const Rect shown = WindowGeometry::toDisplay(rect, mainScreen());
    return QRect(int(std::lround(shown.x)), int(std::lround(shown.y)), int(std::lround(shown.width)),
                 int(std::lround(shown.height)));
}

std::vector<Rect> PopOutPanel::visibleFrames()
{
    std::vector<Rect> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames.push_back(fromQt(screen->availableGeometry()));
    return frames;
}

PopOutPanel::PopOutPanel(std::shared_ptr<RunningApp> app, bool quick, const WindowContext& windows, Library* library)
    : m_app(std::move(app)),
      m_windows(windows),
      m_library(library)
{
    PopOuts& store = *m_windows.popOuts;
    const QString id = m_app->id();
    const PopOut::Style style =
        PopOut::style(m_app->document(), store.flag(PopOut::pinnedKey(id)), store.flag(PopOut::bareKey(id)), quick);
    m_model = Model{style.pinned, false, style.bare, quick};
    m_cardID = floatingCardOf(*m_app);

    m_moveTimer = new QTimer(this);
    m_moveTimer->setSingleShot(true);
    connect(m_moveTimer, &QTimer::timeout, this, [this] {
        if (!m_moveReleased) {
            pollMove();
            return;
        }
        m_watchingMove = false;
        finishMove(m_moveStart);
    });

    makeWindow();
    applyLevel();
    applySizeRules();
    measure();
    if (const std::optional<Rect> stored = store.frame(id)) {
        setFrame(*stored);
        applySizeRules();
        keepOnScreen();
    } else {
        Rect frame = this->frame();
        if (QScreen* screen = FloatingPanel::screenForPanel()) {
            const Rect visible = fromQt(screen->availableGeometry());
            frame.x = std::round(visible.midX() - frame.width / 2);
            frame.y = std::round(visible.midY() - frame.height / 2);
            setFrame(frame);
        }
        // Stored whatever the kind, so the app's next pop-out starts here.
        store.setFrame(id, this->frame());
        keepOnScreen();
    }

    panels().push_back(this);
}

PopOutPanel::~PopOutPanel()
{
    std::erase_if(panels(), [this](const QPointer<PopOutPanel>& p) { return !p || p == this; });
    if (m_window) {
        // The window goes on the next turn of the event loop; what reaches it until then no longer
        // reaches this panel, and it leaves the screen now, with the panel.
        static_cast<PopOutWindow*>(m_window.get())->filter = nullptr;
        m_window->hide();
        m_window.release()->deleteLater();
    }
}

void PopOutPanel::follow(std::shared_ptr<RunningApp> app)
{
    if (!app || app == m_app || app->id() != m_app->id())
        return;
    m_app = std::move(app);
    m_cardID = floatingCardOf(*m_app);
    // A closed pop-out has let its window go: the next show builds it for the new object.
    if (!m_window)
        return;
    m_window->setTitle(titleOf(*m_app));
    // The new document may show another card: a camera bubble keeps its own size rules.
    applySizeRules();
    m_card->setApp(*m_app);
}

QQuickWindow* PopOutPanel::window() const
{
    return m_window.get();
}

bool PopOutPanel::isVisible() const
{
    return m_window && m_window->isVisible();
}

bool PopOutPanel::isKey() const
{
    return m_window && m_window->isActive();
}

void PopOutPanel::makeWindow()
{
    auto window = std::make_unique<PopOutWindow>();
    window->filter = [this](QEvent* event) { return handleEvent(event); };
    window->setTitle(titleOf(*m_app));
    // Clear: the content draws its own rounded surface (or circle), and around it the desktop
    // shows through (on X11 the window gets a visual with alpha).
    QSurfaceFormat format = window->requestedFormat();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setColor(Qt::transparent);
    window->setMaximumSize(QSize(int(PopOut::largest.width), int(PopOut::largest.height)));
    window->resize(int(PopOut::windowWidth(PopOut::style(m_app->document(), {}, {}, false).width)),
                   int(PopOut::initialHeight));
    m_host = new ui::ViewHost(window->contentItem());
    // Only the views follow the desktop's look: the window itself stays clear.
    Appearance::follow(m_windows.appearance, nullptr, m_host);
    m_window = std::move(window);
}

void PopOutPanel::remakeWindow()
{
    if (m_window)
        return;
    makeWindow();
    applyLevel();
    setGeometry(m_geometry);
    applySizeRules();
    m_host->setFillHeight(true);
    makeCardHost();
}

void PopOutPanel::releaseWindow()
{
    if (!m_window || m_window->isVisible())
        return;
    if (m_animation)
        m_animation->stop();
    m_moveTimer->stop();
    m_watchingMove = false;
    m_resizeCursor = false;
    m_geometry = m_window->geometry();
    // A hidden pop-out draws nothing: its card host, items and the scene graph holding their
    // pixels go, and the window's buffers with it.
    delete m_card;
    m_card = nullptr;
    delete m_host;
    m_host = nullptr;
    static_cast<PopOutWindow*>(m_window.get())->filter = nullptr;
    m_window.release()->deleteLater();
}

QRect PopOutPanel::geometry() const
{
    return m_window ? m_window->geometry() : m_geometry;
}

void PopOutPanel::setGeometry(const QRect& geometry)
{
    m_geometry = geometry;
    if (m_window)
        m_window->setGeometry(geometry);
}

void PopOutPanel::applyLevel()
{
    // Kept on top and on every desktop when pinned; an ordinary window otherwise.
    if (!m_window)
        return;
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (m_model.pinned)
        flags |= Qt::WindowStaysOnTopHint;
    if (m_window->flags() != flags)
        m_window->setFlags(flags);
    if (m_window->isVisible())
        FloatingPanel::setOnEveryDesktop(m_window.get(), m_model.pinned);
}

std::optional<QString> PopOutPanel::currentCardID() const
{
    if (std::optional<QString> tab = m_windows.popOuts->tab(*m_app))
        return tab;
    return m_cardID;
}

bool PopOutPanel::isCameraBubble() const
{
    return m_model.bare && LiveCamera::isBubble(layoutOf(*m_app, currentCardID()));
}

void PopOutPanel::measure()
{
    const CardWidth width = PopOut::style(m_app->document(), {}, {}, false).width;
    // Measured from what the window itself draws (the header, the tab row, the card under the
    // fill rules the window applies, the surface's padding), at the window's width and the
    // content's own height, so the window opens tall enough for all of it.
    m_host->setFillHeight(false);
    m_host->setWidth(PopOut::windowWidth(width));
    makeCardHost();
    // What the first pass changed of the views' own state is drawn before the height is read.
    m_host->flush();
    const JSONValue layout = layoutOf(*m_app, shownCard());
    const PopOut::Measured measured{m_host->contentSize().height() - 2 * PopOut::padding,
                                    CardLayout::wantsFill(&layout)};
    const Size size = PopOut::contentSize(width, m_model.bare, m_model.bare && LiveCamera::isBubble(layout), measured);
    m_host->setWidth(std::nullopt);
    m_host->setFillHeight(true);
    // Never a fraction of a point short of the content.
    m_window->resize(int(std::ceil(size.width)), int(std::ceil(size.height)));
}

void PopOutPanel::makeCardHost()
{
    // From here redrawn when the app, its card stack, the plain-status set, the library or the
    // open pop-outs change, as every card host is.
    m_card = new AppCardHost(
        *m_host, *m_app, m_library, m_windows, [this](RunningApp&, Library* lib) { return content(lib); }, this);
}

std::optional<QString> PopOutPanel::shownCard() const
{
    const std::optional<QString> wanted = m_tab ? m_tab : m_windows.popOuts->tab(*m_app);
    return PopOut::selectedCard(PopOuts::tabs(*m_app), wanted, m_cardID);
}

void PopOutPanel::queueRedraw()
{
    if (m_card)
        m_card->schedule();
}

void PopOutPanel::redraw()
{
    if (m_card)
        m_card->redraw();
}

view::View PopOutPanel::content(Library* library)
{
    RunningApp& app = *m_app;
    const CardWidth width = PopOut::style(app.document(), {}, {}, false).width;
    const std::vector<AppTab> tabs = PopOuts::tabs(app);
    const std::optional<QString> selected = shownCard();
    const JSONValue layout = layoutOf(app, selected);
    const QPointer<PopOutPanel> weak(this);
    const auto close = [weak] {
        if (weak)
            weak->closePopOut();
    };
    const auto togglePin = [weak] {
        if (weak)
            weak->togglePin();
    };

    PopOutView frame;
    // One face of the app for the frame and the card: making it looks at the store.
    AppFace face = AppCards::faceOf(app, m_windows.cards);
    frame.poster = AppLook::posterLook(face, selected, CardStacks::shared());
    if (m_model.bare) {
        frame.card =
            AppCards::content(app, library, m_windows.cards, selected, width, bareToolbarInset, std::move(face));
    } else {
        AppCardView window;
        window.cardID = selected;
        window.width = width;
        window.pinned = m_model.pinned;
        window.onTogglePin = togglePin;
        window.onClose = close;
        window.showsClose = m_model.hovering;
        window.fillsWindow = true;
        window.onHideHeader = [weak] {
            if (weak)
                weak->setBare(true);
        };
        window.tabs = tabs;
        window.tabSelection = view::Binding<QString>{[selected] { return selected.value_or(QString()); },
                                                     [weak](const QString& card) {
                                                         if (weak)
                                                             weak->selectTab(card);
                                                     }};
        frame.card = AppCards::cardView(app, library, m_windows.cards, window, std::move(face));
    }
    frame.bare = m_model.bare;
    frame.pinned = m_model.pinned;
    frame.hovering = m_model.hovering;
    frame.quick = m_model.quick;
    frame.voiceOver = QAccessible::isActive();
    frame.tileColumn = layout.member(QStringLiteral("column"))
                       && layout[QStringLiteral("style")].stringValue() == QStringLiteral("tile");
    frame.bubble = LiveCamera::isBubble(layout);
    frame.close = close;
    frame.togglePin = togglePin;
    frame.setBare = [weak](bool bare) {
        if (weak)
            weak->setBare(bare);
    };
    frame.hover = [weak](bool inside) {
        if (weak && weak->m_model.hovering != inside) {
            weak->m_model.hovering = inside;
            weak->queueRedraw();
        }
    };
    return frame.body();
}

void PopOutPanel::selectTab(const QString& card)
{
    m_tab = card;
    m_windows.popOuts->setText(PopOut::tabKey(m_app->id()), card);
    // The new tab starts at its first screen.
    CardStacks::shared().reset(m_app->id());
    queueRedraw();
}

void PopOutPanel::closePopOut()
{
    m_windows.popOuts->set(m_app->id(), false);
    CardStacks::shared().reset(m_app->id());
    closeWindow();
}

void PopOutPanel::closeWindow()
{
    m_closing = true;
    if (m_window)
        m_window->close();
    m_closing = false;
}

void PopOutPanel::togglePin()
{
    setPinned(!m_model.pinned);
}

void PopOutPanel::setPinned(bool pinned)
{
    m_model.pinned = pinned;
    if (!m_model.quick)
        m_windows.popOuts->setFlag(PopOut::pinnedKey(m_app->id()), pinned);
    applyLevel();
    queueRedraw();
}

void PopOutPanel::setBare(bool bare)
{
    m_model.bare = bare;
    if (!m_model.quick)
        m_windows.popOuts->setFlag(PopOut::bareKey(m_app->id()), bare);
    applySizeRules();
    if (!m_placedByDock)
        saveFrame(frame());
    queueRedraw();
}

void PopOutPanel::applySizeRules()
{
    const Rect current = frame();
    const PopOut::SizeRules rules = PopOut::sizeRules({current.width, current.height}, m_model.bare, isCameraBubble());
    if (m_window)
        m_window->setMinimumSize(QSize(int(rules.minimum.width), int(rules.minimum.height)));
    if (rules.size != Size{current.width, current.height}) {
        // Grown downward from the top edge, as a window resized by its size keeps its top.
        setFrame(Rect{current.x, current.maxY() - rules.size.height, rules.size.width, rules.size.height});
    }
}

void PopOutPanel::saveFrame(const Rect& frame)
{
    if (!m_model.quick)
        m_windows.popOuts->setFrame(m_app->id(), frame);
}

std::set<quint32> PopOutPanel::cameraBubbleWindowNumbers()
{
    std::set<quint32> numbers;
    for (const QPointer<PopOutPanel>& panel : panels())
        if (panel && panel->isVisible() && panel->isCameraBubble())
            numbers.insert(quint32(panel->window()->winId()));
    return numbers;
}

Rect PopOutPanel::frame() const
{
    return fromQt(geometry());
}

void PopOutPanel::setFrame(const Rect& frame)
{
    m_lastSet = toQt(frame);
    setGeometry(m_lastSet);
}

void PopOutPanel::keepOnScreen()
{
    const Rect current = frame();
    const Rect kept = WindowGeometry::onScreen(current, visibleFrames());
    if (kept != current)
        setFrame(kept);
}

void PopOutPanel::present(bool activate)
{
    const QString id = m_app->id();
    m_windows.popOuts->set(id, false);
    if (m_model.hovering) {
        m_model.hovering = false;
        queueRedraw();
    }
    remakeWindow();
    keepOnScreen();
    QQuickWindow* window = m_window.get();
    if (activate && m_windows.beforePopOutActivates)
        m_windows.beforePopOutActivates();
    // Read by Qt's X11 window when it maps: a user time of 0 keeps the focus where it is.
    window->setProperty("_q_showWithoutActivating", !activate);
    window->show();
    FloatingPanel::setOnEveryDesktop(window, m_model.pinned);
    window->raise();
    if (activate) {
        // The program's own activation, asked past the window manager's focus-stealing rule.
        WindowFocus::activate(window);
        // No control keeps the keyboard: keys go to the panel until the user clicks a field.
        if (!m_model.quick)
            releaseFocus();
    }
    if (!m_model.quick) {
        // Counted as open only once it has stayed visible a while, so a pop-out that was
        // closed at once, or whose program ended right away, doesn't come back.
        const QPointer<PopOutPanel> weak(this);
        m_reopen = std::make_unique<BootClock::Timer>(PopOut::reopenSeconds, [weak] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (weak && weak->isVisible() && !weak->isCameraBubble())
                        weak->m_windows.popOuts->set(weak->m_app->id(), true);
                },
                Qt::QueuedConnection);
        });
    }
}

void PopOutPanel::placeOnMouseScreen(bool nearPointer)
{
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const Rect visible = fromQt(screen->availableGeometry());
    const Rect current = frame();
    const Point at = WindowGeometry::fromDisplay(Point{double(pointer.x()), double(pointer.y())}, mainScreen());
    const Point origin = PopOut::mouseScreenOrigin(at, visible, {current.width, current.height}, nearPointer);
    setFrame(Rect{origin.x, origin.y, current.width, current.height});
}

void PopOutPanel::restoreSavedFrame()
{
    if (!m_placedByDock)
        return;
    m_placedByDock = false;
    if (const std::optional<Rect> stored = m_windows.popOuts->frame(m_app->id())) {
        setFrame(*stored);
        applySizeRules();
    }
}

void PopOutPanel::moveFrame(const Rect& target)
{
    m_placedByDock = false;
    saveFrame(target);
    const Rect current = frame();
    if (target == current)
        return;
    if (m_animation)
        m_animation->stop();
    if (m_windows.reduceMotion()) {
        setFrame(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(int(PopOut::moveSeconds * 1000));
    animation->setStartValue(toQt(current));
    animation->setEndValue(toQt(target));
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_lastSet = value.toRect();
        setGeometry(m_lastSet);
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PopOutPanel::watchMove()
{
    if (m_watchingMove)
        return;
    m_watchingMove = true;
    m_moveStart = fromQt(m_lastSet);
    pollMove();
}

void PopOutPanel::pollMove()
{
    // The window manager tells no client when the user lets go of a window it moves or resizes:
    // the mouse button says so. Without a pointer to ask, the move counts as let go.
    const std::optional<FloatingPanel::Pointer> pointer = FloatingPanel::pointer();
    m_moveReleased = !pointer || !pointer->pressed;
    m_moveTimer->start(m_moveReleased ? moveSettleMs : movePollMs);
}

void PopOutPanel::finishMove(const Rect& start)
{
    const Rect now = frame();
    if (now == start)
        return;
    if (now.width == start.width && now.height == start.height) {
        moveFrame(WindowGeometry::snapped(now, visibleFrames()));
        return;
    }
    // A resize is kept as the user left it, a camera bubble made square again.
    m_placedByDock = false;
    m_lastSet = geometry();
    if (isCameraBubble()) {
        const Size side = PopOut::resizedBubble({start.width, start.height}, {now.width, now.height});
        setFrame(Rect{now.x, now.maxY() - side.height, side.width, side.height});
    }
    applySizeRules();
    saveFrame(frame());
}

void PopOutPanel::releaseFocus()
{
    // The root item is a focus scope: it would hand its focus straight back to the control
    // that had it, so that control lets go first.
    if (QQuickItem* focus = m_window->activeFocusItem(); focus && focus != m_window->contentItem())
        focus->setFocus(false);
    m_window->contentItem()->forceActiveFocus();
}

void PopOutPanel::closeIfInactive()
{
    if (isVisible() && !isKey())
        closePopOut();
}

bool PopOutPanel::handleEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            // A key that reaches the window has passed the input method: it isn't composing.
            QQuickItem* focus = m_window->activeFocusItem();
            const bool editing =
                focus && focus != m_window->contentItem() && focus->inputMethodQuery(Qt::ImEnabled).toBool();
            if (editing && !m_model.quick) {
                // The first Esc ends the editing, the next one closes.
                releaseFocus();
                return true;
            }
            closePopOut();
            return true;
        }
        if (key->key() == Qt::Key_W && modifiers == Qt::ControlModifier) {
            closePopOut();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Whatever the press turns into, a move or resize of the window is watched from here.
        watchMove();
        // Frameless, the window is resized from its edges by the window manager.
        const Qt::Edges edges = edgesAt(mouse->position(), m_window->size());
        return edges && m_window->startSystemResize(edges);
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() != Qt::NoButton)
            return false;
        const Qt::Edges edges = edgesAt(mouse->position(), m_window->size());
        if (edges) {
            m_window->setCursor(resizeCursor(edges));
            m_resizeCursor = true;
        } else if (m_resizeCursor) {
            m_window->unsetCursor();
            m_resizeCursor = false;
        }
        return false;
    }
    case QEvent::Move:
    case QEvent::Resize:
        // Only what the user does: the panel's own placements and animations set m_lastSet.
        // The size rules are applied once the user lets go.
        if (m_window && m_window->isVisible() && m_window->geometry() != m_lastSet && !m_animation)
            watchMove();
        return false;
    case QEvent::FocusOut:
        if (m_model.quick) {
            const QPointer<PopOutPanel> weak(this);
            QMetaObject::invokeMethod(
                this,
                [weak] {
                    if (weak)
                        weak->closeIfInactive();
                },
                Qt::QueuedConnection);
        }
        return false;
    case QEvent::Close:
        // Closed by the window manager: the same bookkeeping as a close of its own.
        if (!m_closing) {
            m_windows.popOuts->set(m_app->id(), false);
            CardStacks::shared().reset(m_app->id());
        }
        // Once the window has handled its close: shown again meanwhile, it stays.
        QMetaObject::invokeMethod(this, &PopOutPanel::releaseWindow, Qt::QueuedConnection);
        Q_EMIT closed();
        return false;
    default:
        return false;
    }
}

} // namespace merrowby
