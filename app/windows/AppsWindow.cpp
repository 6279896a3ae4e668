#include "app/windows/AppsWindow.h"

#include "app/library/CardDesktopApps.h"
#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/system/Appearance.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/NextTurn.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/shell/AppsWindowView.h"
#include "core/shell/Gallery.h"
#include "core/shell/GalleryMenus.h"
#include "core/shell/RemoveCards.h"
#include "ui/view/ViewHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>

namespace merrowby {

namespace {

// Between the window and the edges of the screen's free area.
constexpr double screenGap = 8;
// X11's lock modifier in a key event's native state: Caps Lock counts as a held modifier.
constexpr quint32 capsLockMask = 0x2;

std::unique_ptr<AppsWindow>& theWindow()
{
    static std::unique_ptr<AppsWindow> window;
    return window;
}

// The modifiers an Esc or a Ctrl command is read with; the keypad's flag isn't one.
Qt::KeyboardModifiers heldModifiers(const QKeyEvent& key)
{
    return key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// A menu of the program's is up: widget menus are popups the application tracks.
bool ownMenuOpen()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activePopupWidget();
}

bool capsLockOn(const QKeyEvent& key)
{
    return (key.nativeModifiers() & capsLockMask) != 0;
}

// The event filter that hands the window's keys to it before any view sees them.
class KeyFilter : public QObject {
public:
    explicit KeyFilter(AppsWindow* owner) : QObject(owner), m_owner(owner) {}
    bool eventFilter(QObject*, QEvent* event) override { return m_owner->handleKey(event); }

private:
    AppsWindow* m_owner;
};

} // namespace

AppsWindow* AppsWindow::show(Library& library, const WindowContext& windows, Actions actions)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    std::unique_ptr<AppsWindow>& window = theWindow();
    // Made once for the program's one library; another library (a test's) gets a window of its own.
    if (window && (!window->m_libraryAlive || window->m_libraryAlive != &library || &window->m_windows != &windows))
        window.reset();
    if (!window)
        window.reset(new AppsWindow(library, windows));
    window->present(std::move(actions));
    return window.get();
}

AppsWindow* AppsWindow::made()
{
    return theWindow().get();
}

AppsWindow::AppsWindow(Library& library, const WindowContext& windows)
    : m_library(library),
      m_libraryAlive(&library),
      m_windows(windows)
{
    auto window = std::make_unique<PanelWindow>();
    FloatingPanel::prepare(window.get());
    window->setTitle(QStringLiteral("Apps"));
    window->setColor(Qt::transparent);
    m_host = new ui::ViewHost(window->contentItem());
    Appearance::follow(windows.appearance, window.get(), m_host);
    m_host->setWidth(AppsWindowView::width);
    window->installEventFilter(new KeyFilter(this));
    // Clicking elsewhere, or another window taking the keyboard, closes it; a menu the window
    // itself popped up (the cards on other devices) takes the keyboard without closing it.
    connect(window.get(), &QWindow::activeChanged, this, [this] {
        if (m_window && m_window->isVisible() && !m_window->isActive() && !ownMenuOpen())
            close();
    });
    m_window = std::move(window);
    m_redraw = std::make_unique<NextTurn>(this, [this] { redraw(); });
    m_modelWatch = m_model.observe([this] { m_redraw->ask(); });
    for (auto signal : {&Library::appsChanged, &Library::disabledChanged})
        connect(&library, signal, this, [this] { m_redraw->ask(); });
}

AppsWindow::~AppsWindow()
{
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* AppsWindow::window() const
{
    return m_window.get();
}

bool AppsWindow::isVisible() const
{
    return m_window && m_window->isVisible();
}

void AppsWindow::resetModel()
{
    m_model.reset(m_actions.desktopApps ? m_actions.desktopApps() : std::vector<DesktopApps::App>());
}

void AppsWindow::present(Actions actions)
{
    m_actions = std::move(actions);
    disconnect(m_launchersWatch);
    if (m_actions.cardLaunchers)
        m_launchersWatch = connect(m_actions.cardLaunchers, &CardDesktopApps::idsChanged, this, [this] { refresh(); });
    resetModel();
    redraw();
    m_host->flush();

    if (QScreen* screen = FloatingPanel::screenForPanel()) {
        // The gallery's frame rule counts upward from the free area's bottom; Qt counts down.
        const QRect free = screen->availableGeometry();
        const Rect visible{0, 0, double(free.width()), double(free.height())};
        const Rect frame = Gallery::windowFrame(Size{AppsWindowView::width, AppsWindowView::height}, visible,
                                                std::nullopt, Gallery::DockEdge::Bottom, screenGap);
        m_window->setScreen(screen);
        m_window->setGeometry(QRect(free.x() + int(frame.x), free.y() + int(free.height() - frame.y - frame.height),
                                    int(frame.width), int(frame.height)));
    } else {
        m_window->resize(int(AppsWindowView::width), int(AppsWindowView::height));
    }
    if (m_windows.beforePanelActivates)
        m_windows.beforePanelActivates();
    m_window->show();
    FloatingPanel::stickToEveryDesktop(m_window.get());
    m_window->raise();
    WindowFocus::activate(m_window.get());
    m_model.requestFocus();
}

void AppsWindow::refresh()
{
    m_redraw->ask();
}

void AppsWindow::close()
{
    if (!isVisible() || m_closing)
        return;
    m_closing = true;
    const bool wasKey = m_window->isActive();
    m_window->hide();
    resetModel();
    if (wasKey)
        WindowFocus::handBack();
    m_closing = false;
}

GalleryLibrary AppsWindow::galleryLibrary() const
{
    GalleryLibrary shown;
    for (const RunningApp* app : m_library.installedApps())
        shown.apps.push_back(AppCards::faceOf(*app, m_windows.cards));
    shown.disabled = m_library.disabled();
    return shown;
}

void AppsWindow::redraw()
{
    m_redraw->done();
    if (!m_libraryAlive)
        return;
    auto library = std::make_shared<const GalleryLibrary>(galleryLibrary());
    m_shownLibrary = library;
    const QPointer<AppsWindow> self(this);
    GalleryModel* model = &m_model;

    GalleryOpeners openers;
    openers.open = [self](const AppFace& app) {
        if (self)
            self->open(app.id);
    };
    openers.openDesktop = [self](const DesktopApps::App& app) {
        if (self)
            self->openDesktop(app);
    };

    AppsWindowView content;
    content.search.model = model;
    content.search.appCount = int(library->apps.size());
    content.search.edit = [model](const QString& query) { GallerySearch::edit(*model, query); };
    content.search.submit = [model, library, openers] { GallerySearch::submit(*model, *library, openers); };
    content.search.arrow = [model, library](Gallery::Key key) { return GallerySearch::arrow(*model, *library, key); };
    content.search.space = [model, library] { return GallerySearch::space(*model, *library); };
    content.grid.model = model;
    content.grid.library = library.get();
    content.grid.openers = openers;
    // The entry as this show scanned it: no tile reads the application folders again.
    if (const auto icon = m_actions.desktopIcon)
        content.grid.desktopIcon = [model, icon](const QString& path) -> std::shared_ptr<const RemoteImages::Picture> {
            for (const DesktopApps::App& app : model->desktopApps())
                if (app.path == path)
                    return icon(app);
            return nullptr;
        };
    content.grid.select = [model](const QString& id) { model->setSelected(id); };
    // Each tile's menu: open, peek, setup, and turning the app on or off in place.
    Library* lib = &m_library;
    const WindowContext* windows = &m_windows;
    const QPointer<CardDesktopApps> launchers = m_actions.cardLaunchers;
    content.grid.appMenu = [self, lib, windows, model, launchers](const AppFace& app) {
        const QString id = app.id;
        GalleryMenu menu;
        menu.app = app;
        menu.facts.off = lib->disabled().contains(id);
        menu.actions.open = [self, id] {
            if (self)
                self->open(id);
        };
        menu.actions.peek = [model, id] { model->setPeeking(id); };
        menu.actions.turn = [lib, id](bool on) {
            if (RunningApp* target = lib->app(id))
                lib->turn(*target, on);
        };
        if (windows->cards.showSetup)
            menu.actions.showSetup = [self, lib, windows, id] {
                if (self)
                    self->close();
                if (RunningApp* target = lib->app(id))
                    windows->cards.showSetup(*target);
            };
        if (windows->cards.showSource)
            menu.actions.showSource = [self, lib, windows, id] {
                if (self)
                    self->close();
                if (RunningApp* target = lib->app(id))
                    windows->cards.showSource(*target);
            };
        menu.actions.remove = [model, id] { model->setConfirmingRemove(QStringList{id}); };
        if (launchers) {
            menu.facts.sandboxed = !launchers->outsideSandboxMode();
            menu.facts.desktopApp = launchers->ids().contains(id);
            menu.actions.addDesktopApp = [launchers, lib, id] {
                RunningApp* target = lib->app(id);
                if (launchers && target)
                    launchers->add(*target);
            };
            menu.actions.revealDesktopApp = [launchers, id] {
                if (launchers)
                    launchers->reveal(id);
            };
            menu.actions.removeDesktopApp = [launchers, id] {
                if (launchers)
                    launchers->moveToTrash(id, true);
            };
        }
        return menu.items();
    };
    content.grid.peek = [model](const QString& id) { model->setPeeking(id); };
    content.grid.togglePick = [model](const QString& id) { model->togglePick(id); };
    content.startSelecting = [model] { RemoveCards::startSelecting(*model); };
    content.selectionBar.model = model;
    content.selectionBar.library = library.get();
    content.selectionBar.togglePickAll = [model, library] { model->togglePickAll(*library); };
    content.selectionBar.cancel = [model] { RemoveCards::cancelSelecting(*model); };
    content.selectionBar.remove = [model] { RemoveCards::askForPicked(*model); };
    content.question.model = model;
    content.question.library = library.get();
    content.question.cancel = [model] { model->setConfirmingRemove(std::nullopt); };
    content.question.remove = [self](const QStringList& ids) {
        if (self)
            self->remove(ids);
    };
    content.dismiss = [model] {
        model->setPeeking(std::nullopt);
        model->setConfirmingRemove(std::nullopt);
    };
    if (m_actions.fromOtherDevices && m_actions.signedIn && m_actions.signedIn())
        content.fromOtherDevices = m_actions.fromOtherDevices;
    if (const std::optional<QString>& peeked = m_model.peeking()) {
        GalleryPeek::settle(m_model, *library);
        if (RunningApp* app = m_library.app(*peeked)) {
            GalleryPeek peek;
            peek.model = model;
            peek.library = library.get();
            peek.handlers = AppCards::handlersFor(*app, &m_library, m_windows.cards);
            peek.open = openers.open;
            content.peek = peek;
        }
    }
    content.installFromFolder = [self] {
        if (self)
            self->installFromFolder();
    };
    if (m_actions.openSettings)
        content.manageSources = [self] {
            if (!self)
                return;
            // The window closes first; Settings then takes the keyboard.
            const std::function<void()> open = self->m_actions.openSettings;
            self->close();
            open();
        };
    m_host->setView(content.body());
}

bool AppsWindow::handleKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = heldModifiers(*key);
    if (key->key() == Qt::Key_Escape) {
        // A key that reaches the window has passed the input method: nothing is being composed.
        const AppsWindowKeys::Escape step =
            AppsWindowKeys::escape(m_model, held != Qt::NoModifier || capsLockOn(*key), false);
        if (step == AppsWindowKeys::Escape::PassedOn)
            return false;
        if (step == AppsWindowKeys::Escape::CloseWindow)
            close();
        return true;
    }
    const bool controlOnly = held == Qt::ControlModifier && !capsLockOn(*key);
    QString letter;
    if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        letter = QChar(u'a' + (key->key() - Qt::Key_A));
    switch (AppsWindowKeys::command(letter, controlOnly)) {
    case AppsWindowKeys::Command::Close:
        close();
        return true;
    case AppsWindowKeys::Command::InstallFromFolder:
        installFromFolder();
        return true;
    case AppsWindowKeys::Command::None:
        break;
    }
    return false;
}

void AppsWindow::open(const QString& id)
{
    close();
    QPointer<RunningApp> app(m_library.app(id));
    if (!app)
        return;
    if (m_library.disabled().contains(id))
        m_library.turn(*app, true);
    // Turning it on may have replaced the object.
    app = m_library.app(id);
    if (!app)
        return;
    if (app->setup().needsSetup()) {
        if (m_actions.showSetup)
            m_actions.showSetup(*app);
    } else if (m_actions.openPopOut) {
        m_actions.openPopOut(*app);
    }
}

void AppsWindow::remove(const QStringList& ids)
{
    const QStringList failures = archiveApps(ids, m_library, m_actions.forgetPopOut);
    RemoveCards::finish(m_model);
    if (!failures.isEmpty() && m_actions.warn)
        m_actions.warn(QStringLiteral("Some cards weren't removed"), failures.join(u'\n'));
}

QStringList archiveApps(const QStringList& ids, Library& library,
                        const std::function<void(const QString& id)>& forgetPopOut)
{
    QStringList failures;
    for (const QString& id : ids) {
        RunningApp* app = library.app(id);
        if (!app || !app->store())
            continue;
        const QString name = app->document()[QStringLiteral("name")].stringValue().value_or(id);
        try {
            library.archive(*app, QStringLiteral("user"));
        } catch (const std::exception& error) {
            failures << name + QStringLiteral(": ") + QString::fromUtf8(error.what());
            continue;
        }
        if (forgetPopOut)
            forgetPopOut(id);
    }
    return failures;
}

void AppsWindow::openDesktop(const DesktopApps::App& app)
{
    close();
    if (m_actions.launchDesktop)
        m_actions.launchDesktop(app);
}

void AppsWindow::installFromFolder()
{
    close();
    // The chooser is the program's own: counted, the closing's hand-back leaves the keyboard to it.
    WindowFocus::countOwnActivation();
    if (m_actions.installFromFolder)
        m_actions.installFromFolder();
}

} // namespace merrowby
