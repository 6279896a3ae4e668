/*
 * Shows an app's setup sheet in a window of its own, one for an app id at a time, and keeps what
 * is typed in m_model until it is saved. The view is rebuilt whole from the model and the running
 * app; its callbacks change the model and ask for a redraw on the next turn. done() checks the
 * sheet, save() writes keys, records and settings, and only then is the library told to start or
 * stop the app and the window closed. Choosers, tests and name loading are coroutines that look
 * again, after waiting, whether the panel still exists. Closing the window by any route ends in
 * windowClosing(), which unregisters the panel and has it deleted later.
 */
#include "app/windows/SetupPanel.h"

#include "app/files/FileChooser.h"
#include "app/library/Library.h"
#include "app/library/LibraryChoices.h"
#include "app/library/RelayLink.h"
#include "app/personal/EvolutionCalendars.h"
#include "app/shortcuts/ShortcutRows.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/RepeatGuard.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/network/Connections.h"
#include "core/network/HTTPSession.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "core/platform/UniformTypes.h"
#include "core/shell/BucketForm.h"
#include "core/store/DesktopApps.h"
#include "core/store/DesktopEntry.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace merrowby {

namespace {

// The open panels by app id, made at first use. The pointers don't own: a panel takes its own
// entry out when its window closes, or at the latest in its destructor.
QHash<QString, SetupPanel*>& registry()
{
    static QHash<QString, SetupPanel*> panels;
    return panels;
}

} // namespace

// The sheet's window and the bucket form's: each tells its panel when it is being closed, by a
// button or the window manager.
class SetupPanel::Window final : public QQuickWindow {
public:
    Window(SetupPanel* panel, void (SetupPanel::*closing)()) : m_panel(panel), m_closing(closing) {}

protected:
    // The panel's handler runs before the base class sees the event. It gives up ownership of this
    // window but only asks for a later deletion, so the object is still there for the call below.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Close && m_panel)
            (m_panel->*m_closing)();
        return QQuickWindow::event(event);
    }

private:
    // A released window can outlive its panel by a turn of the event loop. The pointer is null by
    // then, and a late close event calls nothing.
    QPointer<SetupPanel> m_panel;
    void (SetupPanel::*m_closing)();
};

const QHash<QString, SetupPanel*>& SetupPanel::open()
{
    return registry();
}

// A second call for the same app id brings the open sheet forward with whatever was typed in it;
// it doesn't read the settings again. Returns null without a GUI application or a screen.
SetupPanel* SetupPanel::show(RunningApp& app, Library& library, const WindowContext& windows, bool activate)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return nullptr;
    if (SetupPanel* panel = registry().value(app.id()); panel && panel->m_window) {
        panel->bringForward(activate);
        return panel;
    }
    // Made without a parent: the panel lives until windowClosing() asks for its deletion.
    auto* panel = new SetupPanel(app, library, windows);
    registry().insert(app.id(), panel);
    panel->present(activate);
    return panel;
}

SetupPanel::SetupPanel(RunningApp& app, Library& library, const WindowContext& windows)
    : m_windows(windows),
      m_app(&app),
      m_library(&library),
      m_id(app.id())
{
    // The sheet edits this working copy. The running app gets the values only when save() hands
    // them over, so a cancelled sheet leaves its settings alone.
    m_model.values = app.setup().settings();
    follow(app);
    // A reload or an update puts a new object in the old one's place: the sheet goes on with it,
    // keeping what was typed.
    connect(&library, &Library::appsChanged, this, &SetupPanel::followLibrary);
    // The inbox rows offer a public URL only while this computer is connected to the service.
    if (const std::shared_ptr<RelayLink> relay = library.services().relay)
        relay->onConnectedChanged(this, [this] { redrawSoon(); });
    // The shortcut rows show the choices and who holds which keys.
    connect(&library.choices(), &LibraryChoices::shortcutChoicesChanged, this, [this] { redrawSoon(); });
}

// Binds the sheet to one running object of the app, first from the constructor and again when a
// reload has put another object in its place.
void SetupPanel::follow(RunningApp& app)
{
    // The old object's connections go first, or its later signals, its destruction among them,
    // would still reach this sheet.
    for (const QMetaObject::Connection& connection : m_appChanged)
        disconnect(connection);
    m_app = &app;
    // What the app is missing or holds may change while the sheet is open.
    m_appChanged = {
        connect(&app.setup(), &RunningSetup::connectionsChanged, this, [this] { redrawSoon(); }),
        connect(&app.state(), &RunningState::changed, this, [this] { redrawSoon(); }),
        connect(&app.look(), &RunningLook::iconChanged, this, [this] { redrawSoon(); }),
        // Gone without the library saying so (the library itself went): looked at on the next turn.
        connect(
            &app, &QObject::destroyed, this, [this] { followLibrary(); }, Qt::QueuedConnection),
    };
}

void SetupPanel::followLibrary()
{
    // Looked up by id, because the object changes on a reload while the id stays. A library that
    // is gone gives null too, and so closes the sheet as an uninstalled app does.
    RunningApp* current = m_library ? m_library->app(m_id) : nullptr;
    if (!current) {
        // An app no longer installed takes its sheet with it.
        if (m_window)
            m_window->close();
        return;
    }
    // The library's signal also comes for changes to other apps; with the same object still in
    // place there is nothing to take over.
    if (current == m_app)
        return;
    // Only the app is exchanged here. m_model is left as it is, and that is what keeps the typed
    // text and unsaved choices across a reload.
    follow(*current);
    if (m_window)
        m_window->setTitle(SetupSheet::title(current->document(), m_id));
    redrawSoon();
}

SetupPanel::~SetupPanel()
{
    // The form's window goes before the sheet's, which is its transient parent. After an ordinary
    // close both pointers are already null and nothing happens here.
    if (m_bucketWindow)
        m_bucketWindow.release()->deleteLater();
    // The entry may belong to a newer panel. If the sheet is closed and opened again before this
    // object is deleted, the id already maps to the new one, which must stay registered.
    if (registry().value(m_id) == this)
        registry().remove(m_id);
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* SetupPanel::window() const
{
    return m_window.get();
}

// Valid from present() until windowClosing(), which sets the pointer to null; don't call it
// outside that time.
ui::ViewHost& SetupPanel::host() const
{
    return *m_host;
}

void SetupPanel::present(bool activate)
{
    m_window = std::make_unique<Window>(this, &SetupPanel::windowClosing);
    m_window->setFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    m_window->setTitle(SetupSheet::title(m_app->document(), m_id));
    // Its choosers' dialogs open over it and close on Return: a press held there is theirs.
    new RepeatGuard(m_window.get());
    // The host is a child of the window's content item, so it needs the window first and goes with
    // it; m_host is a plain pointer for that reason.
    m_host = new ui::ViewHost(m_window->contentItem());
    Appearance::follow(m_windows.appearance, m_window.get(), m_host);
    m_host->setWidth(SetupSheet::width);
    // Drawn and flushed at the fixed width before showing, so the content is laid out when
    // showFitting gets the host.
    redraw();
    m_host->flush();
    // After an agent's install the popovers stay as they are, but the sheet still becomes the
    // key window, so what is typed goes into it.
    FloatingPanel::showFitting(m_window.get(), *m_host,
                               activate ? FloatingPanel::Keyboard::Activate : FloatingPanel::Keyboard::Take,
                               m_windows.beforePanelActivates);
}

void SetupPanel::bringForward(bool activate)
{
    // The hook runs only for an activating call. Without activation the popovers are left alone,
    // and the program's own activation is counted directly instead.
    if (activate && m_windows.beforePanelActivates)
        m_windows.beforePanelActivates();
    else if (!activate)
        WindowFocus::countOwnActivation();
    // Qt's own property for showing a window without focus. It is turned off so that this show may
    // take the keyboard.
    m_window->setProperty("_q_showWithoutActivating", false);
    m_window->show();
    FloatingPanel::makeKey(m_window.get());
}

// Builds the whole view anew from the model and the app's present state. Nothing is patched in
// place, so a change to either needs only a redraw to show.
void SetupPanel::redraw()
{
    m_redraw.done();
    if (!m_host || !m_app)
        return;
    // The view's callbacks hold this guarded pointer and not a bare this, because a control may
    // still call one after the panel is deleted.
    const QPointer<SetupPanel> self(this);
    AppFace face = AppCards::faceOf(*m_app, m_windows.cards);
    SetupView view{
        std::move(face),
        m_app->document(),
        m_app->state().values(),
        m_app->setup().missingConnections(),
        m_model,
        [self](const QString& key, SetupView::Change change) {
            if (self)
                self->change(key, change);
        },
        [self](const QString& name, const QString& text) {
            if (self)
                self->typeSecret(name, text);
        },
        [self] {
            if (self)
                self->done();
        },
        [self] {
            if (self)
                self->cancel();
        },
        [](const QString& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        },
        [self](const QString& inbox) {
            if (self)
                self->newToken(inbox);
        },
        inboxActions(),
    };
    view.meta = m_app->sources().meta();
    if (m_library)
        view.connections = m_library->store().connections();
    // Captured as a copy, so the check doesn't reach through m_app, which a reload may exchange.
    // Without a keyring every name counts as having no key.
    const std::optional<Secrets> secrets = m_app->services().secrets;
    view.hasKey = [secrets](const QString& name) { return secrets && secrets->exists(name); };
    view.chooseFolder = [self](const QString& key, const JSONValue& setting) {
        if (self)
            self->chooseFolder(key, setting);
    };
    view.chooseFile = [self](const QString& key, const JSONValue& setting) {
        if (self)
            self->chooseFile(key, setting);
    };
    view.chooseApps = [self](const QString& key) {
        if (self)
            self->chooseApps(key);
    };
    view.loadOptions = [self](const QString& source) {
        if (self)
            self->loadOptions(source);
    };
    view.editNewConnection = [self](const QString& key, std::optional<SetupModel::NewConnection> form) {
        if (!self)
            return;
        // A form in hand is stored as the newest state of the entry; no form means the person gave
        // up adding, and what was typed for it is dropped.
        if (form)
            self->editNewConnection(key, *form);
        else {
            self->m_model.adding.remove(key);
            self->redrawSoon();
        }
    };
    view.saveConnection = [self](const QString& key, const JSONValue& setting) {
        if (self)
            self->saveConnection(key, setting);
    };
    view.test = [self](const QString& key, const QString& action) {
        if (self)
            self->test(key, action);
    };
    view.editBucket = [self](std::optional<QString> key) {
        if (self)
            self->editBucket(std::move(key));
    };
    view.loadNames = [self](const QString& key, const QString& type) {
        if (self)
            self->loadNames(key, type);
    };
    if (m_library && !Shortcuts::declared(m_app->document()).empty()) {
        // The rows are made once and kept from one redraw to the next, while the app and library
        // are set again on each, since a reload may have brought another app object.
        if (!m_shortcutRows)
            m_shortcutRows = std::make_unique<ShortcutRows>();
        // The program's one registry: the keys it holds are its own, not another program's.
        m_shortcutRows->app = m_app;
        m_shortcutRows->library = m_library;
        m_shortcutRows->registry = &GlobalKeys::shared();
        ShortcutRows* rows = m_shortcutRows.get();
        view.shortcutRows = [self, rows] {
            return rows->body([self] {
                if (self)
                    self->redrawSoon();
            });
        };
    }
    m_host->setView(view.body());
}

void SetupPanel::redrawSoon()
{
    // Drawn on the next turn: changes come from inside the controls' own handlers.
    m_redraw.ask();
}

// The callback gets the present value, or nothing when the setting is unset, and returns the value
// to keep. Returning nothing removes the key, which is different from storing a null or an empty
// text.
void SetupPanel::change(const QString& key, const SetupView::Change& change)
{
    const JSONValue* current = m_model.values.find(key);
    const std::optional<JSONValue> next = change(current ? std::optional<JSONValue>(*current) : std::nullopt);
    // An unchanged value ends here: choosing the same folder again neither redraws nor forgets the
    // last test's result.
    if (next == (current ? std::optional<JSONValue>(*current) : std::nullopt))
        return;
    if (next)
        m_model.values.insert(key, *next);
    else
        m_model.values.remove(key);
    // A connection setting's new choice forgets the last test's result.
    m_model.tested.remove(key);
    redrawSoon();
}

// Kept exactly as typed, under the connection's name. Trimming is left to done() and save(), where
// a text of blanks alone counts as nothing typed.
void SetupPanel::typeSecret(const QString& name, const QString& text)
{
    m_model.secrets.insert(name, text);
    redrawSoon();
}

void SetupPanel::cancel()
{
    // Nothing is undone here, as edits live only in the model. Closing sends the window a close
    // event, and that leads to windowClosing().
    if (m_window)
        m_window->close();
}

void SetupPanel::windowClosing()
{
    // The form's window is let go without being closed, so bucketClosed() doesn't run for it. Its
    // host pointer and form are therefore cleared here.
    if (m_bucketWindow) {
        m_bucketHost = nullptr;
        m_bucketForm.reset();
        m_bucketWindow.release()->deleteLater();
    }
    // Unregistered at once and not on deletion: a show() in the meantime must make a new sheet,
    // not bring this closing one forward.
    if (registry().value(m_id) == this)
        registry().remove(m_id);
    m_host = nullptr; // goes with the window
    // Not deleted here: the window is still delivering the event that closes it.
    if (m_window)
        m_window.release()->deleteLater();
    // Emitted once the panel is out of the registry and has let go of its windows, so a listener
    // may open the sheet again straight away.
    Q_EMIT closed();
    // Deferred because the close may have been started by one of this object's own methods, such
    // as done() or cancel(), that is still running.
    deleteLater();
}

void SetupPanel::done()
{
    if (!m_app || !m_library)
        return;
    // Set before the checks, so that the redraw after a refused attempt knows that Done was tried.
    m_model.triedDone = true;
    const JSONValue& document = m_app->document();
    QStringList untyped;
    // Say the app misses the keys a and b, and only a has text: b is left in the list and stops
    // the save. If a setting picks b, the next loop takes it out again and the keyring decides.
    for (const QString& name : m_app->setup().missingConnections())
        if (SetupSheet::trimmedAll(m_model.secrets.value(name)).isEmpty())
            untyped.append(name);
    // A connection that a setting picks is checked in the keyring below.
    for (const QString& name : Connections::picked(document, m_model.values))
        untyped.removeAll(name);
    redrawSoon();
    if (!AppSettings::isComplete(document, m_model.values) || !untyped.isEmpty())
        return;
    if (!pickedConnectionsHaveKeys())
        return;
    // A failed save leaves the sheet open with its message and the typed text. The app is started
    // or stopped only after a save that went through.
    if (!save())
        return;
    m_library->startOrStop(*m_app);
    if (m_window)
        m_window->close();
}

// True when no setting picks a connection. Once one is picked, a missing keyring or a single name
// without a key makes it false.
bool SetupPanel::pickedConnectionsHaveKeys() const
{
    if (!m_app)
        return false;
    const std::optional<Secrets>& secrets = m_app->services().secrets;
    for (const QString& name : Connections::picked(m_app->document(), m_model.values))
        if (!secrets || !secrets->exists(name))
            return false;
    return true;
}

// Records which connection was saved and for which app, never the key itself. The caller must have
// checked m_library, as save() and saveConnection() do.
void SetupPanel::logSaved(const QString& connection) const
{
    m_library->store().events().append(QStringLiteral("connection.saved"), m_id, connection, JSONValue(),
                                       Origin::user().text(), QDateTime::currentDateTime());
}

// Works in order: the keys to the keyring with their records, then the settings, then the running
// app. The first failure returns false and leaves a message in the model; keys written before it
// stay written. done() goes no further on false, and test() and loadOptions() don't run their
// action or source.
bool SetupPanel::save()
{
    if (!m_app || !m_library)
        return false;
    m_model.alert.reset();
    redrawSoon();
    const StoreFiles& store = m_library->store();
    const bool anyTyped = std::any_of(m_model.secrets.cbegin(), m_model.secrets.cend(),
                                      [](const QString& text) { return !SetupSheet::trimmedAll(text).isEmpty(); });
    // Asked only when there is a key to save, so a sheet with changed settings alone isn't held up
    // by a problem with the connections.
    if (anyTyped)
        if (const std::optional<QString> problem = store.connectionsChangeProblem()) {
            m_model.alert = SetupModel::Alert{QStringLiteral("Couldn't save the key"), *problem};
            return false;
        }

    const std::optional<Secrets>& secrets = m_app->services().secrets;
    for (auto typed = m_model.secrets.cbegin(); typed != m_model.secrets.cend(); ++typed) {
        const QString key = SetupSheet::trimmedAll(typed.value());
        if (key.isEmpty())
            continue;
        const QString& name = typed.key();
        // A missing keyring is thrown like a refused write, so both end in the one handler that
        // puts the message beside the key's field.
        try {
            if (!secrets)
                throw ConnectionFailure{QStringLiteral("Couldn't save '") + name
                                        + QStringLiteral("' to the keyring (no keyring here).")};
            secrets->write(name, key);
        } catch (const ConnectionFailure& failure) {
            // The key stays typed, so the person can try again once the keyring lets them.
            m_model.keyProblems.insert(name, failure.message);
            return false;
        }
        m_model.keyProblems.remove(name);
        store.saveConnection(name, JSONObject(), QDateTime::currentDateTime());
        logSaved(name);
    }
    // Cleared only after the whole loop. If the second of two keys fails, both are still typed and
    // the next try writes the first again.
    m_model.secrets.clear();

    if (const std::optional<StoreFiles>& own = m_app->store()) {
        if (!own->saveSettings(m_id, m_model.values)) {
            m_model.alert = SetupModel::Alert{QStringLiteral("Couldn't save the settings"), QString()};
            // The keys went to the keyring all the same: they are no longer missing.
            m_app->setup().refreshMissing();
            return false;
        }
    }
    // The running app gets the new settings before its timers are scheduled and its sources told,
    // so that both work from the new values.
    m_app->setup().setSettings(m_model.values);
    m_app->timers().schedule();
    if (AppSources* sources = m_app->sources().loop())
        sources->settingsChanged();
    m_app->setup().refreshMissing();
    return true;
}

void SetupPanel::editNewConnection(const QString& key, const SetupModel::NewConnection& form)
{
    m_model.adding.insert(key, form);
    redrawSoon();
}

void SetupPanel::saveConnection(const QString& key, const JSONValue& setting)
{
    if (!m_app || !m_library || !m_model.adding.contains(key))
        return;
    // A reference into the map, so problems written to it show in the form. It is good until the
    // entry is removed at the end; don't use it after that or add entries in between.
    SetupModel::NewConnection& form = m_model.adding[key];
    // Lowercased before it is checked: "Stripe-Test" is taken as "stripe-test" and not refused.
    const QString name = SetupSheet::trimmedBlanks(form.name).toLower();
    // A setting without a kind, or with one that isn't text, is treated as an API key.
    const JSONValue* kindMember = setting.member(QStringLiteral("kind"));
    const QString kind = kindMember && kindMember->isString() ? *kindMember->stringValue() : QStringLiteral("api_key");
    const bool basic = kind == QLatin1String("basic");
    const QString secret = SetupSheet::trimmedAll(form.secret);
    const QString user = SetupSheet::trimmedBlanks(form.user);
    const StoreFiles& store = m_library->store();
    const std::optional<Secrets>& secrets = m_app->services().secrets;
    // Asked for once, ahead of the checks. The drawing happens on the next turn, so it shows
    // whichever problem a return below has left in the form.
    redrawSoon();

    if (!Connections::isName(name)) {
        form.problem = QStringLiteral("Name it in lowercase with dashes, like stripe-test");
        return;
    }
    if (secret.isEmpty()) {
        form.problem = basic ? QStringLiteral("Enter the password") : QStringLiteral("Paste the key or token");
        return;
    }
    if (basic && user.isEmpty()) {
        form.problem = QStringLiteral("Enter the username");
        return;
    }
    // Either a record or a key is enough to refuse the name. Besides protecting an existing
    // connection, this is what allows the key to be removed again if the record can't be written.
    if (store.connections().contains(name) || (secrets && secrets->exists(name))) {
        form.problem = u'\'' + name + QStringLiteral("' already exists: pick it from the list, or choose another name");
        return;
    }
    if (const std::optional<QString> problem = store.connectionsChangeProblem()) {
        form.problem = *problem;
        return;
    }
    try {
        if (!secrets)
            throw ConnectionFailure{QStringLiteral("Couldn't save '") + name
                                    + QStringLiteral("' to the keyring (no keyring here).")};
        // A basic login is stored as one text: the user "me" with the password "pw" becomes
        // "me:pw". Other kinds store the secret alone.
        secrets->write(name, basic ? user + u':' + secret : secret);
    } catch (const ConnectionFailure& failure) {
        form.problem = failure.message;
        return;
    }
    if (!store.saveConnection(name, JSONObject{{QStringLiteral("kind"), JSONValue(kind)}},
                              QDateTime::currentDateTime())) {
        // A key without its record is a connection nobody can pick or remove. The name had no
        // key before (checked above), so the one removed is the one just written.
        secrets->remove(name);
        form.problem = QStringLiteral("Couldn't save '") + name
                       + QStringLiteral("' to connections.json, so its key wasn't kept either");
        return;
    }
    logSaved(name);
    // The setting now picks the new connection, but only in the model until save(). The connection
    // itself is already stored and stays even if the sheet is cancelled.
    m_model.values.insert(key, JSONValue(name));
    m_model.adding.remove(key);
    m_model.tested.remove(key);
}

// Saves first, so the action runs with what the sheet shows. The arguments are taken by value
// because the coroutine goes on after its caller's own have gone.
QCoro::Task<void> SetupPanel::test(QString key, QString action)
{
    if (!m_app || !save())
        co_return;
    m_model.busy.insert(key);
    m_model.tested.remove(key);
    redrawSoon();
    const QPointer<SetupPanel> self(this);
    // The app the test started with, held apart from m_app, which may point to a reloaded object
    // before the result is in.
    const QPointer<RunningApp> app = m_app;
    RunningActions::Request request;
    request.action = action;
    request.via = Origin::setup();
    const RunningActions::Outcome outcome = co_await app->actions().runRequest(std::move(request));
    // The sheet may have closed meanwhile: the result has nowhere to go then.
    if (!self)
        co_return;
    m_model.busy.remove(key);
    m_model.tested.insert(key, outcome.ok ? SetupModel::Tested{true, QStringLiteral("Works")}
                                          : SetupModel::Tested{false, outcome.message});
    redrawSoon();
}

QCoro::Task<void> SetupPanel::loadOptions(QString source)
{
    // A source runs only for an app whose approval grants it, and only after a save, so that it
    // sees the settings now on the sheet.
    if (!m_app || !m_app->approval().grants() || !save())
        co_return;
    // Sources share the busy set with the settings being tested. The prefix keeps them apart: the
    // source "channels" is marked "source:channels", a setting of that name just "channels".
    const QString mark = QStringLiteral("source:") + source;
    m_model.busy.insert(mark);
    redrawSoon();
    const QPointer<SetupPanel> self(this);
    // An app without a source loop has nothing to wait for, and the mark comes off again below.
    if (AppSources* sources = m_app->sources().loop())
        co_await sources->runNow(source);
    if (!self)
        co_return;
    m_model.busy.remove(mark);
    redrawSoon();
}

// ---- the fields' choosers and forms ----

QString SetupPanel::expandedHome(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // Only the tilde is cut and the slash stays: with the home /home/me, "~/Notes" becomes
    // "/home/me/Notes". A form such as "~other/x" is returned as it is.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Returns the cleaned path when the folder lies below the home and nothing on the way is a link or
// a plain file, else nothing. It only looks; the caller makes the folder.
std::optional<QString> SetupPanel::creatableFolder(const QString& path, const QString& home)
{
    if (!QDir::isAbsolutePath(path) || home.isEmpty() || !QDir::isAbsolutePath(home))
        return std::nullopt;
    // Looked for in the path as written, because cleanPath() would fold the dots away:
    // "/home/me/a/../b" is refused, not read as "/home/me/b".
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral(".")))
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    const QString root = QDir::cleanPath(home);
    // The added slash makes this a test of whole folder names. For the home /home/me it refuses
    // /home/me2/x, and the home itself as well.
    if (!clean.startsWith(root + u'/'))
        return std::nullopt;
    // Nothing on the way may be a symbolic link: a made folder stays where the text says.
    const QString homeTarget = QFileInfo(root).canonicalFilePath();
    if (homeTarget.isEmpty())
        return std::nullopt;
    // For /home/me/Notes/Daily the walk looks at Notes, then at Daily, and stops at the first
    // piece that doesn't exist, as nothing can lie below it.
    QString walked = root;
    for (const QString& part : clean.mid(root.size() + 1).split(u'/')) {
        walked += u'/' + part;
        const QFileInfo info(walked);
        // Must come before exists(), which follows links: a link to a missing target would
        // otherwise look like a free name.
        if (info.isSymLink())
            return std::nullopt;
        if (!info.exists())
            break;
        if (!info.isDir())
            return std::nullopt;
    }
    return clean;
}

namespace {

// The question before a setting's folder is made.
QCoro::Task<bool> askToCreate(QPointer<QQuickWindow> over, QString folder)
{
    // A message box is a widget and needs a QApplication. With a plain GUI application the answer
    // is no, and nothing is created.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        co_return false;
    auto box = std::make_unique<QMessageBox>();
    box->setObjectName(QStringLiteral("merrowby-create-folder"));
    box->setWindowTitle(QStringLiteral("Create Folder"));
    box->setText(QStringLiteral("Create the folder “") + SetupView::abbreviated(folder) + QStringLiteral("”?"));
    box->setInformativeText(QStringLiteral("The app's setting starts in it."));
    QPushButton* create = box->addButton(QStringLiteral("Create"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Don't Create"), QMessageBox::RejectRole);
    box->setDefaultButton(create);
    box->setWindowModality(Qt::WindowModal);
    // Asking for the id creates the native window. Before that windowHandle() is null, and the box
    // couldn't be tied to the sheet.
    box->winId();
    if (over && box->windowHandle())
        box->windowHandle()->setTransientParent(over);
    // Returns at once, unlike exec(), so the event loop isn't nested; the coroutine waits for the
    // finished signal. Closing the box without pressing Create counts as no.
    box->open();
    co_await qCoro(box.get(), &QDialog::finished);
    co_return box->clickedButton() == create;
}

QString textMember(const JSONValue& setting, const char* key)
{
    return setting[QLatin1String(key)].stringValue().value_or(QString());
}

// The start of a chooser: the value when it is a text, else the setting's default, "~" expanded.
QString startPath(const JSONObject& values, const QString& key, const JSONValue& setting)
{
    const JSONValue* value = values.find(key);
    const QString path = value && value->isString() ? *value->stringValue() : textMember(setting, "default");
    return SetupPanel::expandedHome(path);
}

} // namespace

QCoro::Task<void> SetupPanel::chooseFolder(QString key, JSONValue setting)
{
    if (!m_window)
        co_return;
    const QPointer<SetupPanel> self(this);
    const QString start = startPath(m_model.values, key, setting);
    // The question comes only when the setting asks for it with "create", nothing has been chosen
    // yet and the default folder is missing. A value already stored is never offered for creation.
    if (!start.isEmpty() && setting[QStringLiteral("create")] == JSONValue(true) && !m_model.values.contains(key)
        && !QFileInfo::exists(start))
        if (const std::optional<QString> folder = creatableFolder(start, QDir::homePath())) {
            bool yes = false;
            // When a confirmation function is set, it answers in place of the message box.
            if (m_confirmCreate)
                yes = co_await m_confirmCreate(*folder);
            else
                yes = co_await askToCreate(m_window.get(), *folder);
            if (!self)
                co_return;
            // The question may have stood a long while: the way there is checked again.
            if (yes && creatableFolder(*folder, QDir::homePath()))
                QDir().mkpath(*folder); // a failure leaves the chooser to start where it can
        }
    FileChooser::Request request;
    request.title = textMember(setting, "label");
    request.acceptLabel = QStringLiteral("Choose");
    request.directory = true;
    request.folder = start;
    request.parent = m_window.get();
    const std::optional<QStringList> chosen = co_await FileChooser::choose(request);
    // A cancelled chooser leaves the setting as it was.
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QString path = chosen->front();
    change(key, [path](const std::optional<JSONValue>&) { return std::optional<JSONValue>(JSONValue(path)); });
}

QCoro::Task<void> SetupPanel::chooseFile(QString key, JSONValue setting)
{
    if (!m_window)
        co_return;
    const QPointer<SetupPanel> self(this);
    FileChooser::Request request;
    request.title = textMember(setting, "label");
    request.acceptLabel = QStringLiteral("Choose");
    if (const JSONValue* accept = setting.member(QStringLiteral("accept")); accept && accept->isArray()) {
        bool anyFile = false;
        // Identifiers that aren't known are skipped. A known one without extensions stands for any
        // data, and one such entry lifts the filter for the whole list.
        for (const JSONValue& type : *accept->arrayValue()) {
            const std::optional<QString> identifier = type.stringValue();
            if (!identifier || !UniformTypes::isKnown(*identifier))
                continue;
            const QStringList extensions = UniformTypes::extensions(*identifier);
            anyFile = anyFile || extensions.isEmpty();
            // Both spellings are added, "*.png" and "*.PNG", since a pattern may be matched by
            // case.
            for (const QString& extension : extensions)
                request.globs << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
        }
        // A kind as wide as any data (or none known) offers every file.
        if (anyFile)
            request.globs.clear();
    }
    const QString start = startPath(m_model.values, key, setting);
    if (!start.isEmpty()) {
        // The chooser opens in the folder that holds the file: for /home/me/docs/a.txt that is
        // /home/me/docs.
        request.folder = QFileInfo(start).path();
        request.showHidden =
            std::any_of(start.split(u'/', Qt::SkipEmptyParts).cbegin(), start.split(u'/', Qt::SkipEmptyParts).cend(),
                        [](const QString& part) { return part.startsWith(u'.'); });
    }
    request.parent = m_window.get();
    const std::optional<QStringList> chosen = co_await FileChooser::choose(request);
    if (!self || !chosen || chosen->isEmpty())
        co_return;
    const QString path = chosen->front();
    change(key, [path](const std::optional<JSONValue>&) { return std::optional<JSONValue>(JSONValue(path)); });
}

QCoro::Task<void> SetupPanel::chooseApps(QString key)
{
    if (!m_window)
        co_return;
    const QPointer<SetupPanel> self(this);
    const JSONValue* stored = m_model.values.find(key);
    JSONArray list = stored && stored->isArray() ? *stored->arrayValue() : JSONArray();
    const DesktopApps::Environment environment = DesktopApps::Environment::current();
    const QStringList folders = DesktopApps::folders(environment);
    // The system's applications folder, as the one the chooser opens at.
    QString opensAt = folders.value(0);
    // Starts at the second folder. The first is kept only when none of the later ones exists.
    for (qsizetype at = 1; at < folders.size(); ++at)
        if (QFileInfo(folders[at]).isDir()) {
            opensAt = folders[at];
            break;
        }
    FileChooser::Request request;
    request.title = QStringLiteral("Add applications");
    request.acceptLabel = QStringLiteral("Add");
    request.multiple = true;
    request.folder = opensAt;
    request.globs = {QStringLiteral("*.desktop")};
    request.parent = m_window.get();
    const std::optional<QStringList> chosen = co_await FileChooser::choose(request);
    if (!self || !chosen)
        co_return;
    // Stored entries come in two shapes, a bare id or an object with an "id". Both are gathered to
    // recognise apps already in the list, and the entries themselves stay as they were.
    QStringList ids;
    for (const JSONValue& entry : list) {
        if (entry.isString())
            ids.append(*entry.stringValue());
        else if (const std::optional<QString> id = entry[QStringLiteral("id")].stringValue(); entry.isObject() && id)
            ids.append(*id);
    }
    for (const QString& path : *chosen) {
        QFile file(path);
        // A file that can't be opened or is larger than the limit is passed over, and the others
        // are still added.
        if (!file.open(QIODevice::ReadOnly) || file.size() > DesktopEntry::maxBytes)
            continue;
        const Result<DesktopEntry> entry = DesktopEntry::parse(file.read(DesktopEntry::maxBytes));
        // Only an application has an id to give.
        if (!entry || entry->value(QStringLiteral("Type")) != QStringLiteral("Application"))
            continue;
        const QString absolute = QFileInfo(path).absoluteFilePath();
        // The id for a file outside the application folders: its name without the last suffix, so
        // "org.example.Notes.desktop" gives "org.example.Notes".
        QString id = QFileInfo(absolute).completeBaseName();
        for (const QString& folder : folders)
            if (absolute.startsWith(QDir::cleanPath(folder) + u'/')) {
                id = DesktopApps::desktopID(folder, absolute);
                // The suffix ".desktop" has eight characters. It is cut so that ids from the
                // folders have the same form as the one taken from a file name.
                if (id.endsWith(QLatin1String(".desktop")))
                    id.chop(8);
                break;
            }
        // The list of ids grows with each app added, so this also catches the same id twice within
        // one choice.
        if (id.isEmpty() || ids.contains(id))
            continue;
        ids.append(id);
        const QString name = entry->localized(QStringLiteral("Name"), environment.locale)
                                 .value_or(QFileInfo(absolute).completeBaseName());
        list.push_back(
            JSONValue(JSONObject{{QStringLiteral("id"), JSONValue(id)}, {QStringLiteral("name"), JSONValue(name)}}));
    }
    change(key, [list](const std::optional<JSONValue>&) { return std::optional<JSONValue>(JSONValue(list)); });
}

namespace {

// One source for the whole process, shared by the panels. While it is empty, loadNames() asks
// Evolution's calendars.
SetupPanel::NamesSource& namesSource()
{
    static SetupPanel::NamesSource source;
    return source;
}

} // namespace

void SetupPanel::setNamesSource(NamesSource source)
{
    namesSource() = std::move(source);
}

QCoro::Task<void> SetupPanel::loadNames(QString key, QString type)
{
    // Names once loaded are kept for as long as the panel lives. A failure isn't stored as names,
    // so the next call tries again.
    if (m_model.eventKitNames.contains(key))
        co_return;
    const QPointer<SetupPanel> self(this);
    const bool lists = type == QLatin1String("reminders.lists");
    QStringList names;
    std::optional<QString> failure;
    try {
        // One co_await a statement: GCC 12 evaluates both arms of a conditional that awaits.
        const NamesSource source = namesSource();
        if (source)
            names = co_await source(lists);
        else
            names = co_await EvolutionCalendars::shared()->names(lists);
    } catch (const Error& error) {
        // Only noted here: the model may be touched after the check below that the panel still
        // exists, and that check then serves success and failure alike.
        failure = error.message;
    }
    if (!self)
        co_return;
    if (failure) {
        m_model.eventKitProblem.insert(key, *failure);
    } else {
        m_model.eventKitNames.insert(key, names);
        m_model.eventKitProblem.remove(key);
    }
    redrawSoon();
}

QQuickWindow* SetupPanel::bucketWindow() const
{
    return m_bucketWindow.get();
}

ui::ViewHost* SetupPanel::bucketHost() const
{
    return m_bucketHost;
}

// A key opens the form for that setting, and no key closes it. While a form is open, a further key
// only brings it to the front and doesn't switch it to another setting.
void SetupPanel::editBucket(std::optional<QString> key)
{
    if (!key) {
        if (m_bucketWindow)
            m_bucketWindow->close();
        return;
    }
    if (!m_window || !m_app)
        return;
    if (m_bucketWindow) {
        FloatingPanel::makeKey(m_bucketWindow.get());
        return;
    }
    m_model.editingBucket = key;
    const QPointer<SetupPanel> self(this);
    const JSONValue* current = m_model.values.find(*key);
    const QString setting = *key;
    m_bucketForm = std::make_shared<BucketForm>(
        current ? std::optional<JSONValue>(*current) : std::nullopt, m_library ? &m_library->store() : nullptr,
        m_app->services().secrets,
        [self, setting](JSONValue value) {
            if (!self)
                return;
            // The value is put into the settings before the form closes. Like other edits it stays
            // in the model until save().
            self->change(setting, [value](const std::optional<JSONValue>&) { return std::optional<JSONValue>(value); });
            self->editBucket(std::nullopt);
        },
        [self] {
            if (self)
                self->editBucket(std::nullopt);
        });
    m_bucketWindow = std::make_unique<Window>(this, &SetupPanel::bucketClosed);
    m_bucketWindow->setFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Modality for one window works through the transient parent: the sheet beneath is blocked
    // while the form is open, the program's other windows are not.
    m_bucketWindow->setTransientParent(m_window.get());
    m_bucketWindow->setModality(Qt::WindowModal);
    m_bucketWindow->setTitle(QStringLiteral("S3-compatible bucket"));
    m_bucketHost = new ui::ViewHost(m_bucketWindow->contentItem());
    Appearance::follow(m_windows.appearance, m_bucketWindow.get(), m_bucketHost);
    m_bucketHost->setWidth(BucketForm::width);
    redrawBucket();
    m_bucketHost->flush();
    FloatingPanel::showFitting(m_bucketWindow.get(), *m_bucketHost, FloatingPanel::Keyboard::Activate,
                               m_windows.beforePanelActivates);
    redrawSoon();
}

void SetupPanel::redrawBucket()
{
    // A redraw queued by an edit can arrive after the form has closed. Both pointers are null
    // then, and nothing is drawn.
    if (!m_bucketHost || !m_bucketForm)
        return;
    const QPointer<SetupPanel> self(this);
    // Made on the first draw and shared by every later bucket form until the program ends.
    static const std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
    m_bucketHost->setView(BucketForm::view(
        m_bucketForm,
        [self] {
            // Edits arrive from inside the form's own controls: drawn on the next turn.
            if (self)
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self)
                            self->redrawBucket();
                    },
                    Qt::QueuedConnection);
        },
        session));
}

void SetupPanel::bucketClosed()
{
    // Typed keys go with the form.
    m_bucketForm.reset();
    m_bucketHost = nullptr;
    m_model.editingBucket.reset();
    // Released and deleted later, as in windowClosing(), because the window is still in the middle
    // of its own close event.
    if (m_bucketWindow)
        m_bucketWindow.release()->deleteLater();
    redrawSoon();
}

} // namespace merrowby
