#include "app/windows/PopOutPanel.h"

#include "app/runtime/RunningApp.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/PopOutContent.h"
#include "app/windows/PopOuts.h"
#include "core/async/BootClock.h"
#include "core/platform/LiveCamera.h"
#include "core/platform/Platforms.h"
#include "core/shell/AppShortcutButtons.h"
#include "core/shell/CardStacks.h"
#include "core/shell/PopOut.h"
#include "core/shell/PopOutView.h"
#include "core/shell/WindowGeometry.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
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
        // A press no part of the card took moves the window: it is dragged by its content.
        if (event->type() == QEvent::MouseButtonPress && !event->isAccepted()
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            startSystemMove();
        return handled;
    }
};

// The top of the main screen in Qt's coordinates, about which frames are flipped.
double mainScreenTop()
{
    const QScreen* main = QGuiApplication::primaryScreen();
    return main ? main->geometry().y() + main->geometry().height() : 0;
}

QString titleOf(const RunningApp& app)
{
    return app.document()[QStringLiteral("name")].stringValue().value_or(app.id());
}

// The card's layout, when the card exists.
JSONValue layoutOf(const RunningApp& app, const std::optional<QString>& card)
{
    const std::optional<JSONValue> object = app.card(card);
    return object ? (*object)[QStringLiteral("layout")] : JSONValue();
}

// The keys that close a pop-out: an app's in-card shortcut never takes them.
std::vector<Shortcuts::KeyShortcut> closeKeys()
{
    return {*Shortcuts::keyEquivalent(QStringLiteral("mod+w")), *Shortcuts::keyEquivalent(QStringLiteral("escape"))};
}

} // namespace

std::function<bool()>& PopOutPanel::reduceMotion()
{
    static std::function<bool()> reduce = [] { return false; };
    return reduce;
}

std::function<void()>& PopOutPanel::beforeActivating()
{
    static std::function<void()> hook = [] {};
    return hook;
}

Rect PopOutPanel::fromQt(const QRect& rect)
{
    return ShowUI::flipped(Rect{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())},
                           mainScreenTop());
}

QRect PopOutPanel::toQt(const Rect& rect)
{
    const Rect flipped = ShowUI::flipped(rect, mainScreenTop());
    return QRect(int(std::lround(flipped.x)), int(std::lround(flipped.y)), int(std::lround(flipped.width)),
                 int(std::lround(flipped.height)));
}

std::vector<Rect> PopOutPanel::visibleFrames()
{
    std::vector<Rect> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames.push_back(fromQt(screen->availableGeometry()));
    return frames;
}

PopOutPanel::PopOutPanel(std::shared_ptr<RunningApp> app, bool quick) : m_app(std::move(app))
{
    PopOuts& store = PopOuts::shared();
    const QString id = m_app->id();
    const PopOut::Style style =
        PopOut::style(m_app->document(), store.flag(PopOut::pinnedKey(id)), store.flag(PopOut::bareKey(id)), quick);
    m_model = Model{style.pinned, false, style.bare, quick};
    m_cardID = Platforms::viewCard(PopOut::floatingEntry(m_app->document()));
    if (!m_cardID)
        m_cardID = m_app->floatingCard();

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

    const QPointer<PopOutPanel> weak(this);
    connect(m_app.get(), &RunningApp::changed, this, [this] { queueRedraw(); });
    m_stacksObserver = CardStacks::shared().observe([weak] {
        if (weak)
            weak->queueRedraw();
    });
    panels().push_back(this);
}

PopOutPanel::~PopOutPanel()
{
    CardStacks::shared().unobserve(m_stacksObserver);
    std::erase_if(panels(), [this](const QPointer<PopOutPanel>& p) { return !p || p == this; });
    if (m_window)
        m_window.release()->deleteLater();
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
    window->setColor(ui::windowColor(view::Environment().colorScheme));
    window->setMaximumSize(QSize(int(PopOut::largest.width), int(PopOut::largest.height)));
    window->resize(int(PopOut::windowWidth(PopOut::style(m_app->document(), {}, {}, false).width)),
                   int(PopOut::initialHeight));
    m_host = new ui::ViewHost(window->contentItem());
    m_window = std::move(window);
    m_moveTimer = new QTimer(this);
    m_moveTimer->setSingleShot(true);
    // The window manager tells no client when the user lets go of a window it moves: the move
    // counts as finished once the frame has kept still this long.
    m_moveTimer->setInterval(150);
    connect(m_moveTimer, &QTimer::timeout, this, [this] {
        m_watchingMove = false;
        finishMove(m_moveStart);
    });
}

void PopOutPanel::applyLevel()
{
    // Kept on top and on every desktop when pinned; an ordinary window otherwise.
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
    if (std::optional<QString> tab = PopOuts::shared().tab(*m_app))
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
    const bool bubble = LiveCamera::isBubble(layoutOf(*m_app, currentCardID()));
    m_host->setFillHeight(false);
    m_host->setWidth(PopOut::windowWidth(width));
    redraw();
    m_host->flush();
    // The measured tree is the window's content with its point of padding on each side.
    const PopOut::Measured measured{std::max(0.0, m_host->contentSize().height() - 2), false};
    const Size size = PopOut::contentSize(width, m_model.bare, bubble, measured);
    m_host->setWidth(std::nullopt);
    m_host->setFillHeight(true);
    m_window->resize(int(size.width), int(size.height));
    redraw();
}

void PopOutPanel::queueRedraw()
{
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    const QPointer<PopOutPanel> weak(this);
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (weak)
                weak->redraw();
        },
        Qt::QueuedConnection);
}

void PopOutPanel::redraw()
{
    m_redrawQueued = false;
    if (!m_host)
        return;
    const CardWidth width = PopOut::style(m_app->document(), {}, {}, false).width;
    const std::vector<AppTab> tabs = PopOuts::tabs(*m_app);
    const std::optional<QString> wanted = m_tab ? m_tab : PopOuts::shared().tab(*m_app);
    const std::optional<QString> selected = PopOut::selectedCard(tabs, wanted, m_cardID);
    const JSONValue layout = layoutOf(*m_app, selected);
    const QPointer<PopOutPanel> weak(this);
    const QPointer<RunningApp> app(m_app.get());

    std::optional<PopOutHeader> header;
    if (!m_model.bare) {
        header = PopOutHeader{titleOf(*m_app),
                              tabs,
                              selected,
                              m_model.pinned,
                              m_model.hovering,
                              [weak](const QString& card) {
                                  if (weak)
                                      weak->selectTab(card);
                              },
                              [weak] {
                                  if (weak)
                                      weak->closePopOut();
                              },
                              [weak] {
                                  if (weak)
                                      weak->togglePin();
                              },
                              [weak] {
                                  if (weak)
                                      weak->setBare(true);
                              }};
    }
    PopOutView content;
    content.card = PopOutContent::cardFor(*m_app, selected, width, header);
    content.shortcuts = AppShortcutButtons{m_app->document(), [app] { return app ? app->scope() : Scope(); },
                                           [app](const QString& action, const JSONObject& args) {
                                               if (app)
                                                   app->run(action, args);
                                           },
                                           closeKeys()}
                            .body();
    content.bare = m_model.bare;
    content.pinned = m_model.pinned;
    content.hovering = m_model.hovering;
    content.quick = m_model.quick;
    content.tileColumn = layout.member(QStringLiteral("column"))
                         && layout[QStringLiteral("style")].stringValue() == QStringLiteral("tile");
    content.bubble = LiveCamera::isBubble(layout);
    content.poster = AppLook::posterLook(PopOutContent::faceOf(*m_app), selected, CardStacks::shared());
    content.close = [weak] {
        if (weak)
            weak->closePopOut();
    };
    content.togglePin = [weak] {
        if (weak)
            weak->togglePin();
    };
    content.setBare = [weak](bool bare) {
        if (weak)
            weak->setBare(bare);
    };
    content.hover = [weak](bool inside) {
        if (weak && weak->m_model.hovering != inside) {
            weak->m_model.hovering = inside;
            weak->queueRedraw();
        }
    };
    m_host->setView(content.body());
}

void PopOutPanel::selectTab(const QString& card)
{
    m_tab = card;
    PopOuts::shared().setText(PopOut::tabKey(m_app->id()), card);
    // The new tab starts at its first screen.
    CardStacks::shared().reset(m_app->id());
    queueRedraw();
}

void PopOutPanel::closePopOut()
{
    PopOuts::shared().set(m_app->id(), false);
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
        PopOuts::shared().setFlag(PopOut::pinnedKey(m_app->id()), pinned);
    applyLevel();
    queueRedraw();
}

void PopOutPanel::setBare(bool bare)
{
    m_model.bare = bare;
    if (!m_model.quick)
        PopOuts::shared().setFlag(PopOut::bareKey(m_app->id()), bare);
    applySizeRules();
    if (!m_placedByDock)
        saveFrame(frame());
    queueRedraw();
}

void PopOutPanel::applySizeRules()
{
    const Rect current = frame();
    const PopOut::SizeRules rules = PopOut::sizeRules({current.width, current.height}, m_model.bare, isCameraBubble());
    m_window->setMinimumSize(QSize(int(rules.minimum.width), int(rules.minimum.height)));
    if (rules.size != Size{current.width, current.height}) {
        // Grown downward from the top edge, as a window resized by its size keeps its top.
        setFrame(Rect{current.x, current.maxY() - rules.size.height, rules.size.width, rules.size.height});
    }
}

void PopOutPanel::saveFrame(const Rect& frame)
{
    if (!m_model.quick)
        PopOuts::shared().setFrame(m_app->id(), frame);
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
    return fromQt(m_window->geometry());
}

void PopOutPanel::setFrame(const Rect& frame)
{
    m_lastSet = toQt(frame);
    m_window->setGeometry(m_lastSet);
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
    PopOuts::shared().set(id, false);
    if (m_model.hovering) {
        m_model.hovering = false;
        queueRedraw();
    }
    keepOnScreen();
    QQuickWindow* window = m_window.get();
    if (activate && beforeActivating())
        beforeActivating()();
    // Read by Qt's X11 window when it maps: a user time of 0 keeps the focus where it is.
    window->setProperty("_q_showWithoutActivating", !activate);
    window->show();
    FloatingPanel::setOnEveryDesktop(window, m_model.pinned);
    window->raise();
    if (activate) {
        window->requestActivate();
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
                        PopOuts::shared().set(weak->m_app->id(), true);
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
    const Point at{double(pointer.x()), mainScreenTop() - double(pointer.y())};
    const Point origin = PopOut::mouseScreenOrigin(at, visible, {current.width, current.height}, nearPointer);
    setFrame(Rect{origin.x, origin.y, current.width, current.height});
}

void PopOutPanel::restoreSavedFrame()
{
    if (!m_placedByDock)
        return;
    m_placedByDock = false;
    if (const std::optional<Rect> stored = PopOuts::shared().frame(m_app->id())) {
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
    if (reduceMotion()()) {
        setFrame(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(int(PopOut::moveSeconds * 1000));
    animation->setStartValue(toQt(current));
    animation->setEndValue(toQt(target));
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_lastSet = value.toRect();
        m_window->setGeometry(m_lastSet);
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PopOutPanel::watchMove()
{
    if (!m_watchingMove) {
        m_watchingMove = true;
        m_moveStart = fromQt(m_lastSet);
    }
    m_moveTimer->start();
}

void PopOutPanel::finishMove(const Rect& start)
{
    const Rect now = frame();
    if (now == start)
        return;
    if (now.width == start.width && now.height == start.height) {
        moveFrame(WindowGeometry::snapped(now, visibleFrames()));
    } else {
        // A resize is kept as the user left it.
        m_placedByDock = false;
        m_lastSet = m_window->geometry();
        saveFrame(now);
    }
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
    case QEvent::Move:
    case QEvent::Resize:
        // Only what the user does: the panel's own placements and animations set m_lastSet.
        if (m_window && m_window->isVisible() && m_window->geometry() != m_lastSet && !m_animation)
            watchMove();
        if (event->type() == QEvent::Resize && isCameraBubble()) {
            const QSize size = m_window->size();
            if (size.width() != size.height())
                QMetaObject::invokeMethod(
                    this, [this] { applySizeRules(); }, Qt::QueuedConnection);
        }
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
            PopOuts::shared().set(m_app->id(), false);
            CardStacks::shared().reset(m_app->id());
        }
        Q_EMIT closed();
        return false;
    default:
        return false;
    }
}

} // namespace merrowby
