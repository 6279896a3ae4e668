#include "app/windows/SetupPanel.h"

#include "app/windows/AppCardHost.h"

#include "app/library/Library.h"
#include "app/shortcuts/ShortcutRows.h"
#include "app/system/Appearance.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/WindowContext.h"
#include "core/network/Connections.h"
#include "core/platform/AppSettings.h"
#include "core/platform/Platforms.h"
#include "ui/view/ViewHost.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace merrowby {

namespace {

QHash<QString, SetupPanel*>& registry()
{
    static QHash<QString, SetupPanel*> panels;
    return panels;
}

} // namespace

// The sheet's window: tells its panel when it is being closed, by a button or the window manager.
class SetupPanel::Window final : public QQuickWindow {
public:
    explicit Window(SetupPanel* panel) : m_panel(panel) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Close && m_panel)
            m_panel->windowClosing();
        return QQuickWindow::event(event);
    }

private:
    QPointer<SetupPanel> m_panel;
};

const QHash<QString, SetupPanel*>& SetupPanel::open()
{
    return registry();
}

SetupPanel* SetupPanel::show(RunningApp& app, Library& library, const WindowContext& windows, bool activate)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return nullptr;
    if (SetupPanel* panel = registry().value(app.id()); panel && panel->m_window) {
        panel->bringForward(activate);
        return panel;
    }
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
    m_model.values = app.setup().settings();
    follow(app);
    // A reload or an update puts a new object in the old one's place: the sheet goes on with it,
    // keeping what was typed.
    connect(&library, &Library::appsChanged, this, &SetupPanel::followLibrary);
    // The shortcut rows show the choices and who holds which keys.
    connect(&library, &Library::shortcutChoicesChanged, this, [this] { redrawSoon(); });
}

void SetupPanel::follow(RunningApp& app)
{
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
    RunningApp* current = m_library ? m_library->app(m_id) : nullptr;
    if (!current) {
        // An app no longer installed takes its sheet with it.
        if (m_window)
            m_window->close();
        return;
    }
    if (current == m_app)
        return;
    follow(*current);
    if (m_window)
        m_window->setTitle(SetupSheet::title(current->document(), m_id));
    redrawSoon();
}

SetupPanel::~SetupPanel()
{
    if (registry().value(m_id) == this)
        registry().remove(m_id);
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* SetupPanel::window() const
{
    return m_window.get();
}

ui::ViewHost& SetupPanel::host() const
{
    return *m_host;
}

void SetupPanel::present(bool activate)
{
    m_window = std::make_unique<Window>(this);
    m_window->setFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    m_window->setTitle(SetupSheet::title(m_app->document(), m_id));
    m_host = new ui::ViewHost(m_window->contentItem());
    Appearance::follow(m_windows.appearance, m_window.get(), m_host);
    m_host->setWidth(SetupSheet::width);
    redraw();
    m_host->flush();
    FloatingPanel::showFitting(m_window.get(), *m_host, activate, m_windows.beforePanelActivates);
}

void SetupPanel::bringForward(bool activate)
{
    m_window->setProperty("_q_showWithoutActivating", !activate);
    m_window->show();
    m_window->raise();
    if (activate) {
        if (m_windows.beforePanelActivates)
            m_windows.beforePanelActivates();
        m_window->requestActivate();
    }
}

void SetupPanel::redraw()
{
    m_redraw.done();
    if (!m_host || !m_app)
        return;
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
            // The hook forwarder reads the new token by itself; the shown line has none.
            if (self && self->m_library)
                self->m_library->store().inboxToken(self->m_id, inbox, true);
        },
    };
    if (m_library && !Shortcuts::declared(m_app->document()).empty()) {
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

void SetupPanel::change(const QString& key, const SetupView::Change& change)
{
    const JSONValue* current = m_model.values.find(key);
    const std::optional<JSONValue> next = change(current ? std::optional<JSONValue>(*current) : std::nullopt);
    if (next)
        m_model.values.insert(key, *next);
    else
        m_model.values.remove(key);
    redrawSoon();
}

void SetupPanel::typeSecret(const QString& name, const QString& text)
{
    m_model.secrets.insert(name, text);
    redrawSoon();
}

void SetupPanel::cancel()
{
    if (m_window)
        m_window->close();
}

void SetupPanel::windowClosing()
{
    if (registry().value(m_id) == this)
        registry().remove(m_id);
    m_host = nullptr; // goes with the window
    // Not deleted here: the window is still delivering the event that closes it.
    if (m_window)
        m_window.release()->deleteLater();
    Q_EMIT closed();
    deleteLater();
}

void SetupPanel::done()
{
    if (!m_app || !m_library)
        return;
    m_model.triedDone = true;
    const JSONValue& document = m_app->document();
    QStringList untyped;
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
    if (!save())
        return;
    m_library->startOrStop(*m_app);
    if (m_window)
        m_window->close();
}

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

void SetupPanel::logSaved(const QString& connection) const
{
    m_library->store().events().append(QStringLiteral("connection.saved"), m_id, connection, JSONValue(),
                                       Origin::user().text(), QDateTime::currentDateTime());
}

bool SetupPanel::save()
{
    if (!m_app || !m_library)
        return false;
    m_model.alert.reset();
    redrawSoon();
    const StoreFiles& store = m_library->store();
    const bool anyTyped = std::any_of(m_model.secrets.cbegin(), m_model.secrets.cend(),
                                      [](const QString& text) { return !SetupSheet::trimmedAll(text).isEmpty(); });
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
    m_model.secrets.clear();

    if (const std::optional<StoreFiles>& own = m_app->store()) {
        if (!own->saveSettings(m_id, m_model.values)) {
            m_model.alert = SetupModel::Alert{QStringLiteral("Couldn't save the settings"), QString()};
            // The keys went to the keyring all the same: they are no longer missing.
            m_app->setup().refreshMissing();
            return false;
        }
    }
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
    SetupModel::NewConnection& form = m_model.adding[key];
    const QString name = SetupSheet::trimmedBlanks(form.name).toLower();
    const JSONValue* kindMember = setting.member(QStringLiteral("kind"));
    const QString kind = kindMember && kindMember->isString() ? *kindMember->stringValue() : QStringLiteral("api_key");
    const bool basic = kind == QLatin1String("basic");
    const QString secret = SetupSheet::trimmedAll(form.secret);
    const QString user = SetupSheet::trimmedBlanks(form.user);
    const StoreFiles& store = m_library->store();
    const std::optional<Secrets>& secrets = m_app->services().secrets;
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
        secrets->write(name, basic ? user + u':' + secret : secret);
    } catch (const ConnectionFailure& failure) {
        form.problem = failure.message;
        return;
    }
    store.saveConnection(name, JSONObject{{QStringLiteral("kind"), JSONValue(kind)}}, QDateTime::currentDateTime());
    logSaved(name);
    m_model.values.insert(key, JSONValue(name));
    m_model.adding.remove(key);
    m_model.tested.remove(key);
}

QCoro::Task<void> SetupPanel::test(QString key, QString action)
{
    if (!m_app || !save())
        co_return;
    m_model.busy.insert(key);
    m_model.tested.remove(key);
    redrawSoon();
    const QPointer<SetupPanel> self(this);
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
    if (!m_app || !m_app->approval().grants() || !save())
        co_return;
    const QString mark = QStringLiteral("source:") + source;
    m_model.busy.insert(mark);
    redrawSoon();
    const QPointer<SetupPanel> self(this);
    if (AppSources* sources = m_app->sources().loop())
        co_await sources->runNow(source);
    if (!self)
        co_return;
    m_model.busy.remove(mark);
    redrawSoon();
}

} // namespace merrowby
