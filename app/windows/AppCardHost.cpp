/*
 * Turns a running app into the values and callbacks its card is drawn from, and keeps the drawn
 * card up to date. `faceOf` and `libraryFaceOf` copy what the card shows, `handlersFor` makes what
 * it can do, and `cardView`, `content` and `tile` put these together for the different places a
 * card appears. `AppCardHost` sets such a view in a view host and follows the app's signals: a
 * change of state values asks for a comparison with what the last drawing read, while most other
 * changes force a drawing. `FollowedApps` does the following for a list of apps with a single
 * callback. Handlers can outlive the app, so they hold it by guarded pointers.
 */
#include "app/windows/AppCardHost.h"

#include "app/files/DragSource.h"
#include "app/files/FileChooser.h"
#include "app/library/Library.h"
#include "app/library/LibraryArchive.h"
#include "app/library/LibraryChoices.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningEnvironment.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/PopOuts.h"
#include "app/windows/WindowContext.h"
#include "core/cards/Toasts.h"
#include "core/expr/Scope.h"
#include "core/fetch/MapTiles.h"
#include "core/fetch/RemoteImageLoads.h"
#include "core/network/OAuth.h"
#include "core/platform/DeviceSync.h"
#include "core/platform/SystemControls.h"
#include "core/shell/AppCardContent.h"
#include "core/shell/CardStacks.h"
#include "core/shell/StatusColours.h"
#include "core/shell/Surfaces.h"
#include "core/shell/ThemeStore.h"
#include "core/system/FileAccess.h"
#include "ui/view/ViewHost.h"

#include <QAccessible>
#include <QBuffer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>

#include <utility>

namespace merrowby {

namespace {

// Encodes in memory. A null image gives an empty array, so a reader can tell "no picture" by its
// length.
QByteArray pngOf(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The map tile server chosen in Settings, read when a card's handlers are made; none: maps draw
// without tiles.
std::optional<QString> chosenTileServer()
{
    // The settings are opened anew at each call, so a new choice reaches a card when its handlers
    // are next made; the handlers already handed out keep the old server.
    return MapTiles::chosen(QSettings(userSettingsPath(), QSettings::IniFormat));
}

// The Directory's page of the app: the relay names it, so only a web page opens.
void openDirectoryPage(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty())
        DesktopOpener::open(url, {});
}

} // namespace

namespace AppCards {

// Copies the app as it is at this moment; nothing in the face updates later, so each drawing needs
// a new one. `AppCardHost::redraw` reaches this while it records the environment's reads, which is
// how it later knows whether the scope taken here has changed.
AppFace faceOf(const RunningApp& app, const AppCardServices& services)
{
    AppFace face;
    face.id = app.id();
    face.document = app.document();
    face.scope = app.environment().scope();
    face.valid = app.validation().ok;
    face.hasStore = app.store().has_value();
    face.changedOutside = !app.approval().changedOutside().isEmpty();
    face.changedFiles = !app.approval().changedFiles().isEmpty();
    face.needsSetup = app.setup().needsSetup();
    face.needsSignIn = !app.setup().missingSignIns().isEmpty();
    face.customIcon = pngOf(app.look().customIcon());
    face.validationErrors = app.validation().errors;
    face.changedFileNames = app.approval().changedFiles();
    face.errors = app.actions().errors();
    face.grants = app.approval().grants();
    face.canRun = app.actions().canRun();
    face.isTrusted = app.approval().isTrusted();
    face.runsCommands = app.approval().runsCommands();
    face.hasSetup = app.setup().hasSetup();
    // The shared pointer is held in a local so that the sync object stays alive through the call.
    // Without a current one the card offers no sync.
    const std::shared_ptr<const DeviceSync> sync = DeviceSync::current();
    face.offersSync = sync && sync->offers(app.document());
    face.hasDesktopSources = !app.sources().list().empty();
    // A service may be an empty function, and calling one throws, so each is tested first; without
    // this one the app counts as not popped out.
    face.poppedOut = services.isPoppedOut && services.isPoppedOut(app.id());
    face.floatingCard = app.look().floatingCard();
    if (app.actions().lastSystemChange())
        face.undoTitle = SystemControls::undoTitle(*app.actions().lastSystemChange());
    face.signInPrompt = app.setup().signInPrompt();
    // The services signed in to are those the document names less those still missing: with "a"
    // and "b" named and "b" missing, just "a" is listed, with its display name.
    for (const QString& name : OAuth::names(app.document()))
        if (!app.setup().missingSignIns().contains(name))
            face.signedIn.emplace_back(name, OAuth::displayName(name, app.document()));
    if (services.screenRecordingSince)
        face.screenRecordingSince = services.screenRecordingSince(app.id());
    if (services.micRecordingSince)
        face.micRecordingSince = services.micRecordingSince(app.id());
    // `store()` is an optional and is dereferenced in this block alone. An app without a store
    // keeps the folder fields at their defaults.
    if (face.hasStore) {
        // The slash added to the scratch path below makes the prefix end at a folder name: with
        // scratch folder "/x/s", "/x/s/app" matches and "/x/s2/app" doesn't.
        face.appFolder = app.environment().appFolder();
        // The folder is the scratch one exactly when the app is a throwaway: one look at the
        // store, on every draw, answers both.
        face.isScratch = face.appFolder && face.appFolder->startsWith(app.store()->scratchFolder() + u'/');
        face.receivedFolder = app.store()->receivedFolder(app.id());
        face.drawingsFolder = app.store()->drawingsFolder(app.id());
        face.keptFolder = app.store()->keptFolder(app.id());
    }
    return face;
}

// The part of the card that depends on the library. Without a library there is none, and the card
// gets no value rather than one filled with defaults.
std::optional<AppLibraryFace> libraryFaceOf(const RunningApp& app, const Library* library,
                                            const AppCardServices& services)
{
    if (!library)
        return std::nullopt;
    AppLibraryFace face;
    face.isNew = library->newApps().contains(app.id());
    face.relayConnected = services.relayConnected && services.relayConnected();
    // The switch stays unset, not off, for an invalid document or one without a label, so "can't
    // have one" and "turned off" remain different. When set, it carries both whether the app is
    // shown and whether it can be.
    if (app.validation().ok && MenubarStatus::hasLabel(app.document()))
        face.menuBar = AppLibraryFace::MenuBarSwitch{library->choices().isShownInMenuBar(app),
                                                     library->choices().canShowInMenuBar(app)};
    // Looks up without inserting: an app that has no entry leaves `agentUpdateBy` untouched.
    if (const auto update = library->agentUpdates().constFind(app.id()); update != library->agentUpdates().constEnd())
        face.agentUpdateBy = (*update)["by"].stringValue();
    // Lists the apps allowed to send to this one. Blocked senders stay in the list with their flag
    // set, so that they can be unblocked from it; with no block list recorded, nobody is blocked.
    if (app.approval().grants() && app.approval().grants()->appSenders)
        for (const QString& id : *app.approval().grants()->appSenders) {
            // Starts from the bare id, which remains the name of a sender the library doesn't
            // have. One it has shows its document's name, or its own id when the name isn't a
            // string.
            QString name = id;
            if (const RunningApp* sender = library->app(id)) {
                const std::optional<QString> named = sender->document()["name"].stringValue();
                name = named ? *named : sender->id();
            }
            face.senders.push_back(
                {id, name, app.approval().grants()->blockedApps.value_or(QStringList()).contains(id)});
        }
    if (services.directory)
        face.directory = services.directory(app.id());
    return face;
}

// Makes the card's callbacks. Those that reach the app check the guarded pointer at each call and
// do nothing, or return an empty result, once it is gone. A callback whose desktop service is
// absent is left empty, so the card can test it to decide whether to offer the control; wrapping
// an absent service would make it look available.
AppHandlers handlersFor(RunningApp& app, Library* library, const AppCardServices& services)
{
    const QPointer<RunningApp> held(&app);
    const QPointer<Library> lib(library);
    // A service of the desktop for this app; nothing once the app is gone.
    const auto forApp = [held](const std::function<void(RunningApp&)>& service) -> std::function<void()> {
        // Passes the absence on: a lambda around an empty service would test as present and then
        // throw when called.
        if (!service)
            return {};
        return [held, service] {
            if (held)
                service(*held);
        };
    };

    AppHandlers h;
    h.run = [held](const QString& action, const JSONObject& args) {
        if (held)
            held->actions().run(action, args);
    };
    h.change = [held](const QString& action, const JSONObject& args) {
        if (held)
            held->actions().change(action, args);
    };
    // The app's own opener: only web and mail links of an app allowed to open links leave it.
    h.openURL = [held](const QUrl& url) {
        if (held)
            held->actions().open(url);
    };
    // The document is handed over once, when the handlers are made, while the state is reached
    // afresh at each write.
    h.write = CardContext::declaredStateOnly(
        app.document(), [held](const QString& key, const QStringList& path, const JSONValue& value) {
            if (held)
                held->state().setAt(key, path, value);
        });
    // A coroutine lambda's captures live in the closure, not in the coroutine's frame, and a
    // redraw may replace the closure while the task waits. So `held` is read before the suspension
    // and must not be touched after it; the same goes for `remoteImage` below.
    h.onFiles = [held](FileInput::FileDrop drop) -> QCoro::Task<FileInput::FileDropOutcome> {
        if (!held)
            co_return FileInput::FileDropOutcome{false, 0, std::nullopt};
        co_return co_await held->actions().handOver(std::move(drop));
    };
    h.pickFiles = [](FilePickRequest request) {
        return FileChooser::chooseFilesForInput(request.accept, request.multiple, request.prompt);
    };
    h.dragSource = DragSource::forApp(held);
    h.remoteImage = [held](QString address, int maxPixels) -> QCoro::Task<std::optional<RemoteImages::Picture>> {
        if (!held)
            co_return std::nullopt;
        co_return co_await held->environment().loadImage(std::move(address), maxPixels);
    };
    // The server's address is copied into the callback, which then needs neither the app nor the
    // settings. With no server chosen `mapTile` stays empty.
    if (const std::optional<QString> server = chosenTileServer())
        h.mapTile = [server = *server](int z, int x, int y, CancelToken unwanted) {
            return MapTiles::tile(server, z, x, y, RemoteImages::session(), std::move(unwanted));
        };
    // Asks for the access at each call, so the answer follows the app's present rights. No access
    // object, or a path it can't read, both answer false.
    h.canRead = [held](const QString& path) {
        if (!held)
            return false;
        const std::shared_ptr<const FileAccess> access = held->environment().readAccess();
        return access && access->readable(path).has_value();
    };
    // These callbacks must return a view, so `forApp` doesn't fit them; an empty view stands in
    // when the app is gone.
    if (services.cameraPreview)
        h.cameraPreview = [held, make = services.cameraPreview](const QString& camera) {
            return held ? make(*held, camera) : view::empty();
        };
    if (services.shortcutButtons)
        h.shortcutButtons = [held, make = services.shortcutButtons] { return held ? make(*held) : view::empty(); };

    h.reviewOutsideChange = forApp(services.reviewOutsideChange);
    h.reviewScriptChange = forApp(services.reviewScriptChange);
    h.showSetup = forApp(services.showSetup);
    if (services.signInNotice)
        h.signInNotice = [held, make = services.signInNotice] { return held ? make(*held) : view::empty(); };

    h.refresh = [held] {
        if (held)
            held->sources().refresh();
    };
    h.undoSystemChange = [held] {
        if (held)
            held->actions().undoLastSystemChange();
    };
    h.signOut = [held](const QString& service) {
        if (held)
            held->setup().signOut(service);
    };
    // The library and the app can go separately, so both pointers are checked at each call. For a
    // card without a library these two stay empty.
    if (library) {
        h.keep = [held, lib] {
            if (held && lib)
                lib->archiving().keep(*held);
        };
        h.toggleMenuBar = [held, lib] {
            if (held && lib)
                lib->choices().toggleMenuBarStatus(*held);
        };
    }
    // The task ends when the service's own task does, so a caller can wait for the switch to take
    // effect; for an app that is gone it ends at once.
    if (services.setSync)
        h.setSync = [held, set = services.setSync](bool on) -> QCoro::Task<void> {
            if (held)
                co_await set(*held, on);
        };
    if (services.setTrusted)
        h.setTrusted = [held, set = services.setTrusted](bool on) {
            if (held)
                set(*held, on);
        };
    if (services.setBlocked)
        h.setBlocked = [held, set = services.setBlocked](const QString& sender, bool blocked) {
            if (held)
                set(*held, sender, blocked);
        };
    h.undoAgentUpdate = forApp(services.undoAgentUpdate);
    h.offerToOtherDevices = forApp(services.offerToOtherDevices);
    h.submitToDirectory = forApp(services.submitToDirectory);
    h.openDirectoryPage = &openDirectoryPage;
    if (services.exportApp)
        h.exportApp = [held, run = services.exportApp](bool asJSON) {
            if (held)
                run(*held, asJSON);
        };
    h.showSource = forApp(services.showSource);
    // Whether there is a folder is settled when the handlers are made, but its path is asked for
    // again at the click, and nothing opens if there is none by then.
    if (app.environment().hasAppFolder())
        h.showInFolder = [held] {
            if (const std::optional<QString> folder = held ? held->environment().appFolder() : std::nullopt)
                DesktopOpener::showFolder(*folder);
        };
    if (services.shortcutsMenu)
        h.shortcutsMenu = [held, make = services.shortcutsMenu] {
            return held ? make(*held) : std::vector<AppMenuItem>();
        };
    return h;
}

view::View cardView(RunningApp& app, Library* library, const AppCardServices& services, AppCardView window)
{
    return cardView(app, library, services, std::move(window), faceOf(app, services));
}

// Replaces the window's app, handlers and library parts whatever the caller put there; its other
// fields are kept. The face comes ready-made, so a caller can alter what `faceOf` gave before it
// is drawn.
view::View cardView(RunningApp& app, Library* library, const AppCardServices& services, AppCardView window,
                    AppFace face)
{
    window.app = std::move(face);
    window.handlers = handlersFor(app, library, services);
    window.library = libraryFaceOf(app, library, services);
    // The close button stays visible to a screen reader.
    return window.body().environment(Surfaces::screenReader, QAccessible::isActive());
}

view::View content(RunningApp& app, Library* library, const AppCardServices& services,
                   const std::optional<QString>& cardID, CardWidth width, double toolbarInset)
{
    return content(app, library, services, cardID, width, toolbarInset, faceOf(app, services));
}

// Draws the card's content without the window around it, filling the space it is given from the
// top leading corner. Unlike `cardView` it takes no library part; the library only serves the
// handlers.
view::View content(RunningApp& app, Library* library, const AppCardServices& services,
                   const std::optional<QString>& cardID, CardWidth width, double toolbarInset, AppFace face)
{
    // Kept in a local because the handlers are used twice: by the content, and for the shortcut
    // buttons placed behind it.
    const AppHandlers handlers = handlersFor(app, library, services);
    view::View card =
        AppCardContent{std::move(face), handlers, cardID, width, true, true, toolbarInset, true}.body().frame(
            {.maxWidth = view::infinity, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading});
    if (handlers.shortcutButtons)
        card = card.background(handlers.shortcutButtons());
    return card;
}

view::View tile(RunningApp& app, Library& library, const AppCardServices& services, view::Binding<bool> expanded,
                std::function<void()> onPopOut, std::function<void()> onTurnOff)
{
    AppTile tile;
    tile.app = faceOf(app, services);
    tile.handlers = handlersFor(app, &library, services);
    // Dereferenced without a check because `libraryFaceOf` returns no value only for a null
    // library, and here the library is a reference.
    tile.library = *libraryFaceOf(app, &library, services);
    tile.expanded = std::move(expanded);
    tile.onPopOut = std::move(onPopOut);
    tile.onTurnOff = std::move(onTurnOff);
    return tile.body();
}

// Makes one row for each turned-on app, in the library's order. Whether a row is open is kept in
// the model under the app's id, not in the row, so rows can be rebuilt at each change without
// closing.
std::vector<AppsMenuView::Row> menuRows(Library& library, const AppCardServices& services, QObject* owner,
                                        AppsMenuModel& model, std::function<void()> changed,
                                        std::function<void(RunningApp& app)> popOut)
{
    std::vector<AppsMenuView::Row> rows;
    const QPointer<QObject> alive(owner);
    // A plain pointer, used only while `owner` is alive, so the model must live at least as long
    // as the owner.
    AppsMenuModel* shared = &model;
    for (RunningApp* app : library.turnedOnApps()) {
        const QString id = app->id();
        const QPointer<RunningApp> held(app);
        view::Binding<bool> expanded{[alive, shared, id] { return alive && shared->expanded.contains(id); },
                                     [alive, shared, id, changed](bool open) {
                                         if (!alive)
                                             return;
                                         if (open)
                                             shared->expanded.insert(id);
                                         else
                                             shared->expanded.remove(id);
                                         // Called after the set was updated, so a rebuild started
                                         // from here already finds the row's new state.
                                         if (changed)
                                             changed();
                                     }};
        std::function<void()> onPopOut = [alive, held, popOut] {
            if (alive && held && popOut)
                popOut(*held);
        };
        // Turning off needs the library and the app but not the menu's owner, so it is guarded by
        // those two alone.
        const QPointer<Library> lib(&library);
        std::function<void()> onTurnOff = [lib, held] {
            if (lib && held)
                lib->turn(*held, false);
        };
        rows.push_back(
            {id, tile(*app, library, services, std::move(expanded), std::move(onPopOut), std::move(onTurnOff))});
    }
    return rows;
}

// Connects a callback to the app's signals and returns the connections for the caller to end.
// State changes go to `valuesChanged` and source meta changes to `statusesChanged`, because these
// can come often and need not mean a full redraw; the rest goes to `changed`.
std::vector<QMetaObject::Connection> follow(RunningApp& app, QObject* receiver, const std::function<void()>& changed,
                                            const std::function<void()>& valuesChanged,
                                            const std::function<void()>& statusesChanged)
{
    // An empty callback falls back to the one before it: with only `changed` given all signals
    // reach it, and with `valuesChanged` added that one takes the statuses too.
    const std::function<void()>& values = valuesChanged ? valuesChanged : changed;
    const std::function<void()>& statuses = statusesChanged ? statusesChanged : values;
    // Connecting copies the callback, so the references above need to last only for this call. Qt
    // also ends the connections when the app's part or the receiver is destroyed.
    return {
        QObject::connect(&app.state(), &RunningState::changed, receiver, values),
        QObject::connect(&app.setup(), &RunningSetup::settingsChanged, receiver, changed),
        QObject::connect(&app.setup(), &RunningSetup::connectionsChanged, receiver, changed),
        QObject::connect(&app.setup(), &RunningSetup::signInsChanged, receiver, changed),
        QObject::connect(&app.sources(), &RunningSources::metaChanged, receiver, statuses),
        QObject::connect(&app.approval(), &RunningApproval::grantsChanged, receiver, changed),
        QObject::connect(&app.approval(), &RunningApproval::changedFilesChanged, receiver, changed),
        QObject::connect(&app.approval(), &RunningApproval::changedOutsideChanged, receiver, changed),
        QObject::connect(&app.actions(), &RunningActions::runningChanged, receiver, changed),
        QObject::connect(&app.actions(), &RunningActions::errorsChanged, receiver, changed),
        QObject::connect(&app.actions(), &RunningActions::lastSystemChangeChanged, receiver, changed),
        QObject::connect(&app.look(), &RunningLook::iconChanged, receiver, changed),
        QObject::connect(&app.look(), &RunningLook::statusTicked, receiver, changed),
    };
}

} // namespace AppCards

FollowedApps::~FollowedApps()
{
    drop();
}

// The connections go first: their callbacks hold plain pointers to the waits, and a signal
// arriving after the waits were freed would reach a dead one. The destructor needs this as well,
// since the receiver may outlive this object.
void FollowedApps::drop()
{
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    m_waits.clear();
}

// Can be called at every redraw: the same apps in the same order keep their connections and waits.
// Any difference, even in order alone, starts all of them over. A deleted app reads as null in
// `m_apps`, so a new app at the same address still counts as different.
void FollowedApps::follow(const std::vector<RunningApp*>& apps, QObject* receiver, const std::function<void()>& changed)
{
    if (std::equal(apps.begin(), apps.end(), m_apps.begin(), m_apps.end(),
                   [](RunningApp* app, const QPointer<RunningApp>& followed) { return app == followed.data(); }))
        return;
    drop();
    m_apps.assign(apps.begin(), apps.end());
    for (RunningApp* app : apps) {
        // The wait is allocated on its own, so the pointer captured below stays good when
        // `m_waits` grows and moves its elements.
        SourceRunWait* wait = m_waits.emplace_back(std::make_unique<SourceRunWait>(changed)).get();
        wait->follow(app);
        // State changes are given no callback of their own and so reach `changed` directly; source
        // statuses go through the app's wait, which was given `changed` to call.
        for (QMetaObject::Connection& connection :
             AppCards::follow(*app, receiver, changed, {}, [wait] { wait->statusesChanged(); }))
            m_connections.push_back(std::move(connection));
    }
}

namespace {

// Every live host, for isShowing.
QList<AppCardHost*>& liveHosts()
{
    // Made at first use. It holds plain pointers, so each host has to enter and leave it itself.
    static QList<AppCardHost*> hosts;
    return hosts;
}

} // namespace

// True when at least one host of this id is in a visible window. A host whose app is gone, or
// whose root item is in no window, doesn't count.
bool AppCardHost::isShowing(const QString& id)
{
    for (const AppCardHost* host : liveHosts())
        if (host->m_app && host->m_id == id)
            if (const QQuickItem* root = host->m_host.rootItem(); root && root->window() && root->window()->isVisible())
                return true;
    return false;
}

// With an empty `Draw` the host draws the whole card through `AppCards::cardView`, using `window`.
AppCardHost::AppCardHost(ui::ViewHost& host, RunningApp& app, Library* library, const WindowContext& windows,
                         AppCardView window, QObject* parent)
    : AppCardHost(host, app, library, windows, Draw(), std::move(window), parent)
{}

// The caller's `draw` makes the view, so the window part is just a default that isn't read while
// `draw` is set.
AppCardHost::AppCardHost(ui::ViewHost& host, RunningApp& app, Library* library, const WindowContext& windows, Draw draw,
                         QObject* parent)
    : AppCardHost(host, app, library, windows, std::move(draw), AppCardView{}, parent)
{}

// The other constructors end here. The first drawing is made before this returns, so the view host
// has its content at once; later changes wait for the next turn.
AppCardHost::AppCardHost(ui::ViewHost& host, RunningApp& app, Library* library, const WindowContext& windows, Draw draw,
                         AppCardView window, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_windows(windows),
      m_id(app.id()),
      m_library(library),
      m_window(std::move(window)),
      m_draw(std::move(draw))
{
    follow(&app);
    // The "Pop Out" entry shows only while the app has no pop-out open.
    if (windows.popOuts)
        connect(windows.popOuts, &PopOuts::idsChanged, this, &AppCardHost::schedule);
    // These changes show in the library's part of the card or its handlers, not in the scope whose
    // reads are compared, so they call `schedule` and not `scheduleValues`.
    if (library) {
        for (auto signal : {&Library::appsChanged, &Library::agentUpdatesChanged, &Library::newAppsChanged})
            connect(library, signal, this, &AppCardHost::schedule);
        for (auto signal : {&LibraryChoices::pickedStatusesChanged, &LibraryChoices::shortcutChoicesChanged})
            connect(&library->choices(), signal, this, &AppCardHost::schedule);
    }
    m_stacksWatch = CardStacks::shared().subscribe([this] { schedule(); });
    m_plainWatch = PlainStatus::shared().subscribe([this] { schedule(); });
    // A toast coming or going is drawn over the card at once, Undo button and all.
    m_toastsWatch = Toasts::shared().subscribe([this] { schedule(); });
    // The header's recording pills come and go with the recordings.
    if (windows.cards.recordingsChanged)
        m_recordingsWatch = windows.cards.recordingsChanged([this] { schedule(); });
    liveHosts().append(this);
    redraw();
}

// Without this `isShowing` would read a deleted host.
AppCardHost::~AppCardHost()
{
    liveHosts().removeOne(this);
}

void AppCardHost::setWindow(AppCardView window)
{
    m_window = std::move(window);
    // The card's handlers reach another window: no part keeps what it drew with the old ones.
    m_host.redrawAll();
    schedule();
}

// The host keeps the id it was made with, so `app` should be another instance under the same id:
// when there is a library and no `Draw`, the next drawing follows whichever app the library holds
// under `m_id`. It asks for a drawing even if the app is the one already followed.
void AppCardHost::setApp(RunningApp& app)
{
    follow(&app);
    schedule();
}

void AppCardHost::follow(RunningApp* app)
{
    // An app that was deleted reads as null here, so its replacement is taken as new even at the
    // same address.
    if (app == m_app.data())
        return;
    for (const QMetaObject::Connection& connection : m_appChanged)
        disconnect(connection);
    m_appChanged.clear();
    m_app = app;
    m_drawAll = true;
    // What runs now is drawn at once, with the rest.
    m_runWait.follow(app);
    // The card's handlers reach another app: no part keeps what it drew with the old ones.
    m_host.redrawAll();
    // Three paths: state values are compared before drawing, source statuses go through the run
    // wait, and everything else forces a drawing.
    if (app)
        m_appChanged = AppCards::follow(
            *app, this, [this] { schedule(); }, [this] { scheduleValues(); }, [this] { m_runWait.statusesChanged(); });
}

// The flag stays set until `redraw` clears it. When a value change and an icon change fall in one
// turn, the drawing is full whichever came first.
void AppCardHost::schedule()
{
    m_drawAll = true;
    m_nextTurn.ask();
}

// Leaves `m_drawAll` alone, so a full drawing already asked for isn't weakened to a comparison.
void AppCardHost::scheduleValues()
{
    m_nextTurn.ask();
}

// The library can load an app again as a new object under the same id; this moves the host to it.
// If the library has no such app the present one is kept, and with a `Draw` the choice of app
// stays with the caller.
void AppCardHost::followLibrary()
{
    if (m_library && !m_draw)
        if (RunningApp* current = m_library->app(m_id))
            follow(current);
}

void AppCardHost::redrawWhenChanged()
{
    // The request is closed before any work, so one made from here on counts as new. Following the
    // library comes before the comparison because a switch of app sets `m_drawAll`, and the old
    // app's reads say nothing about the new one.
    m_nextTurn.done();
    followLibrary();
    // Skips the drawing only when nothing forced it and what the last one read is the same now: if
    // the card read just `count`, a write to `note` ends here. With no earlier reads to compare it
    // draws.
    if (!m_drawAll && m_app && m_reads && m_reads->unchangedIn(m_app->environment().scope()))
        return;
    redraw();
}

void AppCardHost::redraw()
{
    m_nextTurn.done();
    followLibrary();
    // With the app gone the last drawing stays up, and `m_drawAll` keeps its value for an app that
    // may come later.
    if (!m_app)
        return;
    // Cleared before the view is made, so a `schedule` called during the drawing isn't lost.
    m_drawAll = false;
    // Each drawing gets its own record; adding to the old one would keep values the card no longer
    // reads and cause needless drawings.
    m_reads = std::make_shared<ScopeReads>();
    {
        // The block ends the recording as soon as the view is set, so reads of the environment
        // made afterwards by others aren't taken for the card's.
        const RunningEnvironment::Recording recording(m_app->environment(), m_reads);
        m_host.setView(m_draw ? m_draw(*m_app, m_library.data())
                              : AppCards::cardView(*m_app, m_library.data(), m_windows.cards, m_window));
    }
    // A value read only later (a part a clock or the person brings in) is checked on the next
    // turn: the drawing holds the scope of its own time.
    m_reads->settle([self = QPointer<AppCardHost>(this)] {
        // The callback may come after the host is gone, hence the guarded pointer. It asks for a
        // comparison only, so a late read whose value hasn't changed causes no drawing.
        if (self)
            self->scheduleValues();
    });
}

} // namespace merrowby
