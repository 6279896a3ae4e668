/*
 * Builds the Apps, Storage and Permissions panes of the settings from the library and carries out
 * what their buttons ask. `apps`, `storage` and `permissions` each make a fresh view from the
 * current state; its handlers call back into this object by app id, the action changes the library
 * or store, and `changed` tells the owner to draw again. Dialogs and folder opening go through the
 * `Desktop` hooks, an empty one turning its action into nothing. Handlers and questions can
 * outlast the pane, so they hold it weakly.
 */
#include "app/windows/AppPanes.h"

#include "app/cardsources/CardSourceList.h"
#include "app/library/Library.h"
#include "app/library/LibraryArchive.h"
#include "app/library/LibraryGrants.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/AppsWindow.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SetupPanel.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/shell/AppsSettings.h"
#include "core/shell/CardSourcesSection.h"
#include "core/shell/PermissionsSettings.h"
#include "core/shell/StorageSettings.h"

#include <QDateTime>
#include <QDir>

namespace merrowby {

// The setup hook keeps a plain pointer to `windows`, which must therefore outlive the returned
// `Desktop`; the library is held weakly.
AppPanes::Desktop AppPanes::desktop(Library& library, const WindowContext& windows)
{
    Desktop desktop;
    desktop.exporting = AppExport::desktop(windows);
    const QPointer<Library> held(&library);
    const WindowContext* context = &windows;
    desktop.showSetup = [held, context](RunningApp& app) {
        if (held)
            SetupPanel::show(app, *held, *context, true);
    };
    desktop.showFolder = [](const QString& folder) { DesktopOpener::showFolder(folder); };
    Appearance* appearance = windows.appearance;
    const std::function<void()> activating = windows.beforePanelActivates;
    // After the wait only the parameters are read. They live in the coroutine's frame, whereas the
    // captures go with the closure, which a pane closed during the question takes along.
    desktop.ask = [appearance, activating](QString title, QString message,
                                           QStringList buttons) -> QCoro::Task<std::optional<int>> {
        const JSONValue answer = co_await QuestionPanel::ask(
            QuestionPanel::choice(title, message, buttons), QStringLiteral("Merrowby"), appearance, {},
            activating ? activating : std::function<void()>(WindowFocus::countOwnActivation));
        bool isIndex = false;
        // `toInt` gives 0 for text that isn't a number, which would read as the first button, so
        // `isIndex` has to be checked too. With two buttons, "1" gives 1, while "2" or a word
        // gives none.
        const int index = answer["button"].plainText().toInt(&isIndex);
        co_return isIndex&& index >= 0 && index < buttons.size() ? std::optional<int>(index) : std::nullopt;
    };
    desktop.cardSources = &CardSourceList::shared();
    desktop.chooseFolder = [](FileChooser::Request request) { return FileChooser::choose(std::move(request)); };
    desktop.home = QDir::homePath();
    return desktop;
}

AppPanes::AppPanes(Library& library, const WindowContext& windows, Desktop desktop, QObject* parent)
    : QObject(parent),
      m_library(&library),
      m_windows(windows),
      m_desktop(std::move(desktop))
{
    // The watches are moved to the library's current app objects before `changed` goes out.
    connect(&library, &Library::appsChanged, this, [this] {
        followApps();
        Q_EMIT changed();
    });
    connect(&library, &Library::disabledChanged, this, &AppPanes::changed);
    followApps();
    // The watch is kept in a member because it hears the list only while the subscription lives.
    if (m_desktop.cardSources)
        m_sourcesWatch = m_desktop.cardSources->subscribe([this] { Q_EMIT changed(); });
}

AppPanes::AppPanes(Library& library, const WindowContext& windows, QObject* parent)
    : AppPanes(library, windows, desktop(library, windows), parent)
{}

AppPanes::~AppPanes() = default;

// An app's grant record changes in place (a sign-in, a sandbox note) as well as through a reload.
void AppPanes::followApps()
{
    // The old connections go first: an app that is still in the library would otherwise be
    // connected twice and emit `changed` twice for one change.
    for (const QMetaObject::Connection& watch : m_appWatches)
        disconnect(watch);
    m_appWatches.clear();
    if (!m_library)
        return;
    for (const std::shared_ptr<RunningApp>& app : m_library->apps())
        m_appWatches.push_back(connect(&app->approval(), &RunningApproval::grantsChanged, this, &AppPanes::changed));
}

// Leaves out apps without a store, so the three panes list only apps that have one. The order is
// the library's.
std::vector<AppFace> AppPanes::faces() const
{
    std::vector<AppFace> out;
    if (!m_library)
        return out;
    for (const std::shared_ptr<RunningApp>& app : m_library->apps())
        if (app->store())
            out.push_back(AppCards::faceOf(*app, m_windows.cards));
    return out;
}

view::View AppPanes::apps() const
{
    AppsSettings pane;
    const QSet<QString> off = m_library ? m_library->disabled() : QSet<QString>();
    for (AppFace& face : faces()) {
        // Read before the face is moved into the row; afterwards `face.id` could no longer be
        // relied on.
        const bool on = !off.contains(face.id);
        pane.rows.push_back({std::move(face), on});
    }
    // Drawing is const but the buttons act on the pane, hence the cast. The weak pointer makes a
    // press on a view that outlived the pane do nothing.
    AppPanes* self = const_cast<AppPanes*>(this);
    const QPointer<AppPanes> weak(self);
    pane.handlers.turn = [weak](const QString& id, bool on) {
        if (weak)
            weak->turn(id, on);
    };
    pane.handlers.showSetup = [weak](const QString& id) {
        if (weak)
            weak->showSetup(id);
    };
    pane.handlers.exportApp = [weak](const QString& id, bool asJSON) {
        // The task can be dropped: QCoro starts it at once, and nothing here waits for its end.
        if (weak)
            (void)weak->exportApp(id, asJSON);
    };
    // A copy gets the time and the handlers, so `m_archived` keeps only what lasts between
    // drawings: the list, the search and the last problem.
    ArchivedView archived = m_archived;
    archived.now = QDateTime::currentDateTime();
    archived.setSearch = [weak](const QString& search) {
        if (weak)
            weak->setSearch(search);
    };
    archived.restore = [weak](const StoreFiles::ArchivedApp& app, bool scratch) {
        if (weak)
            weak->restore(app, scratch);
    };
    pane.archived = archived.body();
    // Without a list of card sources the section is left out of the pane.
    if (CardSourceList* list = m_desktop.cardSources) {
        CardSourcesSection sources;
        sources.saved = list->saved();
        sources.cards = list->cards();
        sources.problems = list->problems();
        sources.home = m_desktop.home;
        // Adding and removing go straight to the list and emit nothing here; the redraw relies on
        // the subscription made in the constructor. The list is held by plain pointer, so it must
        // outlive the view.
        sources.handlers.add = [list](const CardSources::Source& source) { list->add(source); };
        sources.handlers.remove = [list](const QString& text) { list->remove(text); };
        sources.handlers.showFolder = [weak](const QString& folder) {
            if (weak && weak->m_desktop.showFolder)
                weak->m_desktop.showFolder(folder);
        };
        sources.handlers.chooseFolder = [weak] {
            if (weak)
                (void)weak->chooseSourceFolder();
        };
        pane.cardSources = sources.body();
    }
    return pane.body();
}

view::View AppPanes::storage() const
{
    StorageSettings pane;
    // Measured again at each drawing, so a `changed` after files were removed is enough to bring
    // the sizes up to date.
    if (m_library)
        pane.rows = StorageSettings::measure(m_library->store(), faces());
    if (m_desktop.keptLine)
        pane.keptLine = m_desktop.keptLine();
    const QPointer<AppPanes> weak(const_cast<AppPanes*>(this));
    pane.handlers.showFolder = [weak](const QString& id) {
        if (weak)
            weak->showFolder(id);
    };
    pane.handlers.emptyTrash = [weak](const QString& id) {
        if (weak)
            weak->emptyTrash(id);
    };
    pane.handlers.deleteFiles = [weak](const QString& id) {
        if (weak)
            (void)weak->deleteFiles(id);
    };
    return pane.body();
}

view::View AppPanes::permissions() const
{
    PermissionsSettings pane;
    pane.apps = PermissionsSettings::listed(faces());
    const QPointer<AppPanes> weak(const_cast<AppPanes*>(this));
    pane.handlers.revoke = [weak](const QString& id, const QString& permission) {
        if (weak)
            weak->revoke(id, permission);
    };
    pane.handlers.allowAgain = [weak](const QString& id) {
        if (weak)
            (void)weak->allowAgain(id);
    };
    return pane.body();
}

// Reads the archived apps into `m_archived`, which `apps` draws from without asking the store.
// Call it when the pane comes up; otherwise it shows the list as last read.
void AppPanes::showingApps()
{
    m_archived.apps = m_library ? m_library->store().archivedApps() : std::vector<StoreFiles::ArchivedApp>();
    if (m_desktop.cardSources)
        m_desktop.cardSources->refresh(false);
    Q_EMIT changed();
}

QCoro::Task<void> AppPanes::chooseSourceFolder()
{
    if (!m_desktop.chooseFolder || !m_desktop.cardSources)
        co_return;
    co_await addChosenCardFolder(m_desktop.chooseFolder, *m_desktop.cardSources, QStringLiteral("Add Source"),
                                 m_desktop.home);
}

// Looks the app up again by id, since the row may be older than the library's current objects. No
// `changed` here: the library's `disabledChanged` is connected to it.
void AppPanes::turn(const QString& id, bool on)
{
    if (!m_library)
        return;
    if (RunningApp* app = m_library->app(id); app && app->store())
        m_library->turn(*app, on);
}

void AppPanes::showSetup(const QString& id)
{
    if (!m_library || !m_desktop.showSetup)
        return;
    if (RunningApp* app = m_library->app(id); app && app->store())
        m_desktop.showSetup(*app);
}

// The id is taken by value because the caller's string may be gone while the chooser is open.
// Nothing of the pane is used after the wait, so an export goes on when the pane closes.
QCoro::Task<void> AppPanes::exportApp(QString id, bool asJSON)
{
    if (!m_library)
        co_return;
    co_await AppExport::exportApp(*m_library, id, asJSON, m_desktop.exporting);
}

void AppPanes::setSearch(const QString& search)
{
    // The same text again draws nothing.
    if (m_archived.search == search)
        return;
    m_archived.search = search;
    Q_EMIT changed();
}

void AppPanes::restore(const StoreFiles::ArchivedApp& app, bool scratch)
{
    if (!m_library)
        return;
    try {
        m_library->archiving().restore(app, scratch);
    } catch (const std::exception& error) {
        // The row stays: the list is read again only after a restore that worked.
        m_archived.problem = QString::fromUtf8(error.what());
        Q_EMIT changed();
        return;
    }
    // Cleared before the list is read again, so the one `changed` from `showingApps` shows both
    // the new list and the missing problem.
    m_archived.problem.reset();
    showingApps();
}

void AppPanes::showFolder(const QString& id)
{
    if (!m_library || !m_desktop.showFolder)
        return;
    // An id with no kept folder opens nothing.
    if (const std::optional<QString> folder = m_library->store().keptFolder(id))
        m_desktop.showFolder(*folder);
}

void AppPanes::emptyTrash(const QString& id)
{
    if (!m_library)
        return;
    StorageSettings::emptyTrash(m_library->store(), id, QDateTime::currentDateTime());
    Q_EMIT changed();
}

QCoro::Task<void> AppPanes::deleteFiles(QString id)
{
    // Without a way to ask, nothing is deleted.
    if (!m_library || !m_desktop.ask)
        co_return;
    const RunningApp* app = m_library->app(id);
    // Stays none when the library no longer has the app, whose files may still be there; the title
    // is then made without a name. An app whose name isn't a string is called by its id.
    std::optional<QString> name;
    if (app) {
        const JSONValue& text = app->document()[QStringLiteral("name")];
        name = text.isString() ? *text.stringValue() : id;
    }
    // The question may outlive the pane (another tab chosen meanwhile): a yes deletes all the same.
    const QPointer<AppPanes> self(this);
    // A copy in the coroutine's frame, because `m_library` can't be read once the pane is gone.
    const QPointer<Library> library = m_library;
    QStringList buttons;
    buttons << QStringLiteral("Delete Files") << QStringLiteral("Cancel");
    const std::optional<int> answer =
        co_await m_desktop.ask(StorageSettings::deleteTitle(name), StorageSettings::deleteMessage(), buttons);
    // 0 is the place of "Delete Files" in `buttons`, so the order there matters. Cancel gives 1
    // and a dismissed question gives none; neither equals 0.
    if (answer == 0 && library)
        StorageSettings::deleteFiles(library->store(), id, QDateTime::currentDateTime());
    if (self)
        Q_EMIT self->changed();
}

void AppPanes::revoke(const QString& id, const QString& permission)
{
    if (!m_library)
        return;
    if (RunningApp* app = m_library->app(id); app && app->store())
        m_library->grants().revokePermission(permission, *app);
    Q_EMIT changed();
}

// Takes the id by value for the wait, and checks the pane again before emitting, as it may have
// closed meanwhile.
QCoro::Task<void> AppPanes::allowAgain(QString id)
{
    if (!m_library)
        co_return;
    RunningApp* app = m_library->app(id);
    if (!app || !app->store())
        co_return;
    const QPointer<AppPanes> self(this);
    co_await m_library->grants().allowMissing(*app);
    if (self)
        Q_EMIT self->changed();
}

} // namespace merrowby
