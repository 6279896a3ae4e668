#include "app/windows/ApprovalSheet.h"

#include "app/windows/FloatingPanel.h"
#include "app/windows/InputGuard.h"
#include "app/windows/RepeatGuard.h"
#include "app/windows/WindowFocus.h"
#include "core/grants/Binaries.h"
#include "core/review/AppDiffChanges.h"
#include "core/shell/ThemeStore.h"
#include "core/shell/WindowGeometry.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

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

} // namespace

// The window: a close answers no, and once the window manager has framed it the sheet fits
// its frame.
class ApprovalSheet::Window : public QQuickWindow {
public:
    explicit Window(ApprovalSheet* sheet) : m_sheet(sheet) {}

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Close && m_sheet)
            m_sheet->windowClosed();
        const bool handled = QQuickWindow::event(e);
        if (e->type() == QEvent::Expose && isExposed() && m_sheet)
            m_sheet->refit();
        return handled;
    }

private:
    QPointer<ApprovalSheet> m_sheet;
};

const std::set<ApprovalSheet*>& ApprovalSheet::openSheets()
{
    return registry();
}

ApprovalSheet* ApprovalSheet::ask(PendingApproval pending, Options options)
{
    auto* sheet = new ApprovalSheet(std::move(pending), options);
    sheet->show();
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
    // Typing or clicking meant for another window can't answer it.
    m_guard = new InputGuard(m_window.get(), m_options.armDelayMs, [this] { arm(); });
    new RepeatGuard(m_window.get());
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
    // Not resizable by hand, so no resize handle under it.
    FloatingPanel::holdSize(m_window.get(), QSize(int(ApprovalView::width), int(height)));
    m_window->resize(int(ApprovalView::width), int(height));
    if (screen) {
        const QRect area = screen->availableGeometry();
        const Rect frame = ShowUI::panelFrame(
            Size{ApprovalView::width + margins.left() + margins.right(), height + margins.top() + margins.bottom()},
            Rect{double(area.x()), double(area.y()), double(area.width()), double(area.height())});
        m_window->setFramePosition(QPoint(int(frame.x), int(frame.y)));
    }
}

void ApprovalSheet::refit()
{
    if (m_window->frameMargins().top() != m_titleBar)
        fit();
}

bool ApprovalSheet::armed() const
{
    return m_guard && m_guard->armed();
}

void ApprovalSheet::arm()
{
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
