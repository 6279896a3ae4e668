#include "app/windows/ApprovalSheet.h"

#include "app/windows/FloatingPanel.h"
#include "app/windows/WindowFocus.h"

#include "app/system/Appearance.h"
#include "core/grants/Binaries.h"
#include "core/review/AppDiffChanges.h"
#include "core/shell/ThemeStore.h"
#include "core/shell/WindowGeometry.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <optional>
#include <utility>

namespace merrowby {

namespace {

std::set<ApprovalSheet*>& registry()
{
    static std::set<ApprovalSheet*> sheets;
    return sheets;
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

bool isKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

} // namespace

// The window: input waits until the sheet is armed, and a close answers no.
class ApprovalSheet::Window : public QQuickWindow {
public:
    explicit Window(ApprovalSheet* sheet) : m_sheet(sheet) {}

protected:
    bool event(QEvent* e) override
    {
        if (m_sheet && !m_sheet->armed() && isInput(e->type())) {
            e->accept();
            return true;
        }
        if (isKey(e->type()) && isRepeat(*static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        if (e->type() == QEvent::Close && m_sheet)
            m_sheet->windowClosed();
        const bool handled = QQuickWindow::event(e);
        // The first second counts from when the window is on screen, not from when it was asked
        // for: mapping it can take a while on a busy desktop.
        if (e->type() == QEvent::Expose && isExposed() && m_sheet)
            m_sheet->startArming();
        return handled;
    }

private:
    // A key held down since before the sheet armed keeps repeating, and a repeat is not a new
    // press: it must not reach the buttons. The toolkit flags most repeats, but misses one whose
    // press had not arrived yet when its release was read; the server gives both halves of a
    // repeat the same time, so a press at the time of the key's last release is a repeat too.
    bool isRepeat(const QKeyEvent& e)
    {
        // Events made in the program carry no time; only the server's times can be compared.
        if (e.type() == QEvent::KeyRelease) {
            if (e.timestamp() != 0)
                m_lastRelease = {e.key(), e.timestamp()};
            return e.isAutoRepeat();
        }
        return e.isAutoRepeat()
               || (m_lastRelease && m_lastRelease->first == e.key() && m_lastRelease->second == e.timestamp());
    }

    QPointer<ApprovalSheet> m_sheet;
    std::optional<std::pair<int, quint64>> m_lastRelease;
};

const std::set<ApprovalSheet*>& ApprovalSheet::openSheets()
{
    return registry();
}

ApprovalSheet* ApprovalSheet::ask(PendingApproval pending, Options options)
{
    auto* sheet = new ApprovalSheet(std::move(pending), options);
    sheet->show();
    // Nobody waits for the answer any more: the sheet closes, and the asker knows why.
    QPointer<ApprovalSheet> held(sheet);
    sheet->m_withdrawn = sheet->m_view.request.withdrawn.onCancel([held] {
        if (held)
            held->finish(false);
    });
    if (sheet->m_view.request.withdrawn.isCancelled())
        sheet->finish(false);
    return sheet;
}

ApprovalSheet::ApprovalSheet(PendingApproval pending, Options options)
    : m_options(options),
      m_completion(std::move(pending.completion))
{
    ApprovalRequest request = std::move(pending.request);
    if (request.changes.empty() && pending.old)
        request.changes = AppDiff::changes(*pending.old, request.document);
    // Bytes that are no picture give the symbol tile.
    if (request.icon && QImage::fromData(*request.icon).isNull())
        request.icon.reset();
    m_view.request = std::move(request);
    m_view.programFolders = Binaries::searchPath(QDir::homePath());
    if (m_options.eventsFolder)
        m_view.log = EventLog(*m_options.eventsFolder);
    m_view.armed = false;
    QPointer<ApprovalSheet> self(this);
    m_view.done = [self](bool allowed) {
        if (self)
            self->finish(allowed);
    };
}

ApprovalSheet::~ApprovalSheet()
{
    registry().erase(this);
    delete m_host;
}

QQuickWindow* ApprovalSheet::window() const
{
    return m_window.get();
}

ui::ViewHost& ApprovalSheet::host() const
{
    return *m_host;
}

void ApprovalSheet::redraw()
{
    const std::optional<Theme> theme = m_options.useTheme ? ThemeStore::shared().current() : std::nullopt;
    m_host->setView(m_view.content(theme));
}

void ApprovalSheet::show()
{
    m_window = std::make_unique<Window>(this);
    m_window->setFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    m_window->setTitle(ApprovalView::title(m_view.request));

    m_host = new ui::ViewHost(m_window->contentItem());
    Appearance::follow(m_options.appearance, m_window.get(), m_host, m_options.scheme);
    m_host->setWidth(ApprovalView::width);

    // Measure the whole content once, then show it in a window no taller than the screen allows,
    // the sections scrolling between the header and the buttons.
    ApprovalView measuring = m_view;
    measuring.measuring = true;
    const std::optional<Theme> theme = m_options.useTheme ? ThemeStore::shared().current() : std::nullopt;
    m_host->setView(measuring.content(theme));
    m_host->flush();
    m_natural = std::ceil(m_host->contentSize().height());
    m_host->setFillHeight(true);
    fit();
    redraw();
    m_host->flush();

    registry().insert(this);
    m_window->show();
    // On every workspace, like any sheet that waits for the person, and the key window, so its
    // Return answers it whatever had the keyboard (counted, so no hand-back asked for before
    // takes it away); the popovers are left as they are.
    FloatingPanel::stickToEveryDesktop(m_window.get());
    WindowFocus::activate(m_window.get());
}

void ApprovalSheet::fit()
{
    // The title bar is known only once the window manager has framed the window; until then
    // the whole frame is taken for content.
    const QMargins margins = m_window->frameMargins();
    m_titleBar = margins.top();
    QScreen* screen = FloatingPanel::screenForPanel();
    QScreen* measured = screen ? screen : QGuiApplication::primaryScreen();
    const std::optional<double> visible =
        measured ? std::optional<double>(measured->availableGeometry().height()) : std::nullopt;
    const double height = ApprovalView::contentHeight(m_natural, visible, m_titleBar);
    m_window->resize(int(ApprovalView::width), int(height));
    if (screen) {
        const QRect area = screen->availableGeometry();
        const Rect frame = ShowUI::panelFrame(
            Size{ApprovalView::width + margins.left() + margins.right(), height + margins.top() + margins.bottom()},
            Rect{double(area.x()), double(area.y()), double(area.width()), double(area.height())});
        m_window->setFramePosition(QPoint(int(frame.x), int(frame.y)));
    }
}

void ApprovalSheet::startArming()
{
    if (m_window->frameMargins().top() != m_titleBar)
        fit();
    if (m_armTimer)
        return;
    m_armTimer = new QTimer(this);
    m_armTimer->setSingleShot(true);
    connect(m_armTimer, &QTimer::timeout, this, &ApprovalSheet::arm);
    m_armTimer->start(m_options.armDelayMs);
}

void ApprovalSheet::arm()
{
    if (m_armed)
        return;
    m_armed = true;
    m_view.armed = true;
    redraw();
}

void ApprovalSheet::finish(bool allowed)
{
    if (!m_completion)
        return;
    // Cleared before it is called: a close that the answer starts finds it gone.
    std::function<void(bool)> completion = std::move(m_completion);
    m_completion = nullptr;
    completion(allowed);
    if (m_window && m_window->isVisible())
        m_window->close();
}

void ApprovalSheet::windowClosed()
{
    finish(false);
    if (!registry().erase(this))
        return;
    Q_EMIT closed();
    deleteLater();
}

} // namespace merrowby
