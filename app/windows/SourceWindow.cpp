/*
 * Fills a model with an app's document and files and draws it in a window that outlives its
 * closing. show() loads the model first, then makes the window if there is none, gives it the
 * app's id and store, and draws before the window appears. After that, a change of the model or
 * the theme asks for a redraw through NextTurn. Models and viewers sit in two static maps under
 * the same app id, and each viewer refers to its model there.
 */
#include "app/windows/SourceWindow.h"

#include "app/runtime/RunningApp.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/NextTurn.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/cards/Design.h"
#include "core/shell/ReadyView.h"
#include "core/shell/ThemeStore.h"
#include "core/store/AppFiles.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <map>
#include <memory>

namespace merrowby {

namespace SourceWindow {

namespace {

// One app's window, over the model kept for its id.
class Viewer : public QObject {
public:
    Viewer(Model& model, const WindowContext& windows, Desktop desktop) : m_model(model), m_desktop(std::move(desktop))
    {
        // Filled in once here, so showFolder() can call it without a check.
        if (!m_desktop.showFolder)
            m_desktop.showFolder = [](const QString& folder) { DesktopOpener::showFolder(folder); };
        window = std::make_unique<PanelWindow>();
        window->setFlags(Qt::Window);
        window->resize(int(SourceView::width), int(SourceView::height));
        window->setMinimumSize(QSize(int(SourceView::minWidth), int(SourceView::minHeight)));
        window->closing = [this] { close(); };
        host = new ui::ViewHost(window->contentItem());
        host->setFillHeight(true);
        Appearance::follow(windows.appearance, window.get(), host);
        m_redraw = std::make_unique<NextTurn>(this, [this] { redraw(); });
        m_modelWatch = m_model.observe([this] { m_redraw->ask(); });
        m_themeWatch = ThemeStore::shared().subscribe([this] { m_redraw->ask(); });
        // Centred only when first made; later shows keep where the person put it.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect free = screen->availableGeometry();
            window->setPosition(free.center() - QPoint(window->width() / 2, window->height() / 2));
        }
    }

    ~Viewer() override
    {
        // The watches end first, so neither can ask for a redraw while the rest is taken down.
        m_modelWatch.reset();
        m_themeWatch.reset();
        if (window)
            window.release()->deleteLater();
    }

    // What the commands act on until the next show.
    void setApp(const RunningApp& app)
    {
        // Id and store are copies, so the window's commands need no reference to the RunningApp
        // after show() returns.
        m_id = app.id();
        m_store = app.store();
        window->setTitle(title(app));
    }

    void redraw()
    {
        // Reached through NextTurn after a change, and straight from show(), which needs the new
        // content before the window appears.
        m_redraw->done();
        // Without a store there is no folder to open, and showInFolder stays empty.
        SourceView view{&m_model, {}};
        if (m_store)
            view.showInFolder = [this] { showFolder(); };
        host->setView(Themed{true}.body(view.body().font(Design::scaled(view::TextStyle::Body))));
    }

    std::unique_ptr<PanelWindow> window;
    ui::ViewHost* host = nullptr;

private:
    void showFolder()
    {
        if (!m_store)
            return;
        // When the store gives no folder for the id, the command does nothing.
        if (const std::optional<QString> folder = m_store->folder(m_id))
            m_desktop.showFolder(*folder);
    }

    // Closing hides the window and lets go of the bytes it shows; the next show reads them anew.
    void close()
    {
        // Read before hide(): a hidden window is no longer active, and the keyboard would then
        // never be handed back.
        const bool hadFocus = window->isActive();
        window->hide();
        m_model.dropFiles();
        host->flush();
        if (hadFocus)
            WindowFocus::handBack();
    }

    // Stays valid because models() holds each Model by pointer and no entry is ever erased.
    Model& m_model;
    Desktop m_desktop;
    QString m_id;
    std::optional<StoreFiles> m_store;
    std::unique_ptr<NextTurn> m_redraw;
    Subscription m_modelWatch;
    Subscription m_themeWatch;
};

// Both kept by app id for the run, never emptied.
std::map<QString, std::unique_ptr<Model>>& models()
{
    static std::map<QString, std::unique_ptr<Model>> made;
    return made;
}

std::map<QString, std::unique_ptr<Viewer>>& viewers()
{
    static std::map<QString, std::unique_ptr<Viewer>> made;
    return made;
}

} // namespace

QString title(const RunningApp& app)
{
    return ReadyView::displayName(app.document(), app.id()) + titleSuffix;
}

void load(const RunningApp& app, Model& model)
{
    std::vector<File> files;
    const std::optional<StoreFiles>& store = app.store();
    if (!store) {
        // The document is encoded from memory here and compared with no hash, so it is never
        // marked as changed.
        model.setFiles({File{documentPath, app.document().encoded(false), false}});
        return;
    }
    const std::optional<GrantRecord>& grants = app.approval().grants();
    // Without grants the map is empty, and no file gets marked.
    const QMap<QString, QString> pinned = grants ? grants->files : QMap<QString, QString>();
    AppFiles::FileSet carried = store->files(app.id());
    // Added before the loop, so the icon is sorted and checked against a pin like the other files.
    if (const std::optional<QByteArray> icon = store->icon(app.id()))
        carried.insert(QStringLiteral("icon.png"), *icon);
    // Pushed ahead of the sorted files, so the document stays first even beside a name like
    // "a.txt". One the store can't give is shown as empty.
    files.push_back(File{documentPath, store->document(app.id()).value_or(QByteArray()), false});
    // The map's order is by UTF-16 unit, which differs from the order by code point past
    // U+FFFF: sorted again by code point.
    std::vector<std::pair<QList<uint>, File>> sorted;
    for (auto each = carried.cbegin(); each != carried.cend(); ++each) {
        const auto pin = pinned.constFind(each.key());
        // A file without a pin is never marked: with a pin for "a.js" alone, "a.js" is marked once
        // its hash differs, while a new "b.js" is not.
        const bool changed = pin != pinned.constEnd() && *pin != AppFiles::sha256(each.value());
        // The sort key is the path as code points: U+FF21 then comes before U+1F600, though in
        // UTF-16 the latter starts with 0xD83D and would come first.
        sorted.emplace_back(each.key().toUcs4(), File{each.key(), each.value(), changed});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& each : sorted)
        files.push_back(std::move(each.second));
    model.setFiles(std::move(files));
    // The selection is left from the last show and may name a file that is gone by now.
    const bool stillThere = std::any_of(model.files().begin(), model.files().end(),
                                        [&](const File& file) { return file.path == model.selected(); });
    if (!stillThere)
        model.setSelected(documentPath);
}

void show(RunningApp& app, const WindowContext& windows, Desktop desktop)
{
    std::unique_ptr<Model>& kept = models()[app.id()];
    if (!kept)
        kept = std::make_unique<Model>();
    load(app, *kept);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    std::unique_ptr<Viewer>& viewer = viewers()[app.id()];
    if (!viewer)
        viewer = std::make_unique<Viewer>(*kept, windows, std::move(desktop));
    viewer->setApp(app);
    viewer->redraw();
    viewer->host->flush();
    // Closes the tray's popovers and counts the program's own activation.
    if (windows.beforePanelActivates)
        windows.beforePanelActivates();
    viewer->window->show();
    viewer->window->raise();
    WindowFocus::activate(viewer->window.get());
}

Model* model(const QString& id)
{
    const auto found = models().find(id);
    return found == models().end() ? nullptr : found->second.get();
}

QQuickWindow* window(const QString& id)
{
    // find() rather than [], which would leave a null viewer under an id never shown, and the next
    // call would read through it.
    const auto found = viewers().find(id);
    return found == viewers().end() ? nullptr : found->second->window.get();
}

ui::ViewHost* host(const QString& id)
{
    const auto found = viewers().find(id);
    return found == viewers().end() ? nullptr : found->second->host;
}

} // namespace SourceWindow
} // namespace merrowby
