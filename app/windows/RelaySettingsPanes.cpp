/*
 * Connects the relay client to the settings sections for the site, the devices and encryption.
 * `services` wraps the client's operations in functions that hold only a guarded pointer to it,
 * and `makeModels` builds the two stateful models on them. A signal from the client or a change in
 * a model ends in `changed()`, whose observer redraws the settings pane. `PaneSections` is the
 * adapter to the settings window: it supplies the hooks, asks for the sections to draw and ends a
 * pairing when the window is hidden. A disconnect discards both models and makes new ones.
 */
#include "app/windows/RelaySettingsPanes.h"

#include "app/clipboard/ConcealedCopy.h"
#include "app/relay/RelayClient.h"
#include "app/runtime/RunningApp.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/view/View.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace merrowby {

namespace {

// The client's operations as free coroutines over a guarded pointer: each frame keeps its own
// copy of what it was given, whoever held the function that started it.
QCoro::Task<void> reload(QPointer<RelayClient> client)
{
    // With the client gone there is nothing to reload, and that counts as done. The operations
    // below throw instead, because returning normally would tell their caller that the work had
    // succeeded.
    if (client)
        co_await client->reloadProfile();
}

QCoro::Task<void> turnOn(QPointer<RelayClient> client)
{
    if (!client)
        throw TaskCancelled();
    co_await client->turnOnEncryption();
}

QCoro::Task<void> reset(QPointer<RelayClient> client)
{
    if (!client)
        throw TaskCancelled();
    co_await client->resetEncryption();
}

QCoro::Task<void> pair(QPointer<RelayClient> client, QString code)
{
    if (!client)
        throw TaskCancelled();
    co_await client->pair(std::move(code));
}

QCoro::Task<E2ESync::Showing> show(QPointer<RelayClient> client)
{
    if (!client)
        throw TaskCancelled();
    co_return co_await client->showPairingCode();
}

QCoro::Task<void> answer(QPointer<RelayClient> client, E2ESync::Showing showing, E2ESync::PairRequest request)
{
    if (!client)
        throw TaskCancelled();
    co_await client->addDevice(std::move(showing), std::move(request));
}

QCoro::Task<void> pause(QPointer<RelayClient> client, double seconds, CancelToken cancel)
{
    if (!client)
        throw TaskCancelled();
    // The client's own wait, which tests shorten; it ends at once when the flow is cancelled.
    const auto sleep = client->sleep;
    // `sleep` is a copy in this frame, so the function being awaited stays alive even if the
    // client is destroyed during the wait.
    co_await sleep(seconds, std::move(cancel));
}

// Gives the index of the button pressed, or nothing when the panel was closed or withdrawn without
// one. The parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<std::optional<int>> askInPanel(ConnectionsAlert alert, Appearance* appearance, CancelToken cancel)
{
    // A `QCoro::Task` starts running when it is called, so the panel is already open when the next
    // statement looks for it. Passing `countOwnActivation` makes this the program's own question:
    // it takes the focus and has no time limit.
    QCoro::Task<JSONValue> asking =
        QuestionPanel::ask(QuestionPanel::choice(alert.message, alert.informative, alert.buttons),
                           QStringLiteral("Merrowby"), appearance, {}, WindowFocus::countOwnActivation);
    // The panel shows at once. When what asked ends (the add row went out of view), the question
    // goes too, on the next turn: an answer given to it would do nothing.
    std::weak_ptr<QuestionPanel> shown;
    // Open panels are listed in the order shown, so the one just opened is the last. It is held
    // weakly, so that a cancel arriving after the panel has gone finds nothing to close.
    if (!QuestionPanel::openPanels().empty())
        shown = QuestionPanel::openPanels().back();
    const CancelToken::Registration withdraw = cancel.onCancel([shown] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shown] {
                if (const std::shared_ptr<QuestionPanel> panel = shown.lock())
                    panel->close();
            },
            Qt::QueuedConnection);
    });
    const JSONValue answered = co_await std::move(asking);
    bool isIndex = false;
    // `choice` answers with the button's index as text. With two buttons, "1" gives 1, the second
    // button; "2" is out of range and text that isn't a number fails to parse, so both give
    // nothing.
    const int index = answered["button"].plainText().toInt(&isIndex);
    co_return isIndex&& index >= 0 && index < alert.buttons.size() ? std::optional<int>(index) : std::nullopt;
}

} // namespace

RelaySettingsPanes::RelaySettingsPanes(RelayClient& client, Hooks hooks, QObject* parent)
    : QObject(parent),
      m_client(&client),
      m_hooks(std::move(hooks)),
      m_wasConnected(client.isConnected())
{
    // The defaults must be in place before `makeModels`, because `services` copies `m_hooks.ask`
    // into the models. The appearance is taken out first so that the function doesn't hold this
    // object.
    if (!m_hooks.ask) {
        Appearance* appearance = m_hooks.appearance;
        m_hooks.ask = [appearance](ConnectionsAlert alert, CancelToken cancel) {
            return askInPanel(std::move(alert), appearance, std::move(cancel));
        };
    }
    if (!m_hooks.openURL)
        m_hooks.openURL = [](const QUrl& page) { DesktopOpener::open(page, [](bool) {}); };
    makeModels();

    const auto redraw = [this] { changed(); };
    // These signals can share one loop only because they have the same signature; one with other
    // parameters needs its own `connect`.
    for (auto signal : {&RelayClient::deviceNameChanged, &RelayClient::deviceIDChanged,
                        &RelayClient::otherDevicesChanged, &RelayClient::realtimeChanged, &RelayClient::problemChanged,
                        &RelayClient::e2eChanged, &RelayClient::e2eKeysChanged, &RelayClient::planChanged})
        connect(&client, signal, this, redraw);
    // Only the step from connected to disconnected renews the models. A signal that repeats the
    // present state just redraws.
    connect(&client, &RelayClient::connectedChanged, this, [this] {
        const bool now = connected();
        // A disconnect ends what the sections were doing; a new connection starts them afresh.
        if (m_wasConnected && !now) {
            // Cancelled before `makeModels` replaces the pointer, since afterwards the old model
            // can't be reached from here.
            m_addDevice->cancel();
            makeModels();
        }
        m_wasConnected = now;
        changed();
    });
}

RelaySettingsPanes::~RelaySettingsPanes()
{
    if (m_addDevice)
        m_addDevice->cancel();
}

// A snapshot by value: the view built from it doesn't change until the next redraw takes another.
// Without a client it keeps the defaults and names the built-in site, so the site section can
// still be drawn.
RelayAccount RelaySettingsPanes::account(const RelayClient* client)
{
    RelayAccount account;
    if (!client) {
        account.site = QUrl(QString::fromLatin1(RelayClient::builtInSite));
        return account;
    }
    account.isConnected = client->isConnected();
    account.plan = client->plan();
    account.realtime = client->realtime();
    account.problem = client->problem();
    account.deviceName = client->deviceName();
    account.deviceID = client->deviceID();
    account.otherDevices = client->otherDevices();
    account.e2e = client->e2e();
    account.encrypted = client->encrypted();
    account.site = client->site();
    return account;
}

// None of these functions captures `this`, so an operation still running may finish after the
// panes are gone. `account` is read from the client at each call rather than stored.
EncryptionServices RelaySettingsPanes::services() const
{
    const QPointer<RelayClient> client = m_client;
    EncryptionServices s;
    s.account = [client] { return account(client.data()); };
    s.reloadProfile = [client] { return reload(client); };
    s.turnOnEncryption = [client] { return turnOn(client); };
    s.resetEncryption = [client] { return reset(client); };
    s.pair = [client](QString code) { return merrowby::pair(client, std::move(code)); };
    s.showPairingCode = [client] { return show(client); };
    s.answerPairing = [client](E2ESync::Showing showing, E2ESync::PairRequest request) {
        return answer(client, std::move(showing), std::move(request));
    };
    s.site = [client]() -> E2ESync::SiteCaller {
        if (!client)
            return [](QString, QString, std::optional<JSONValue>) -> QCoro::Task<E2ESync::SiteAnswer> {
                throw TaskCancelled();
                // Never reached, but needed: `co_return` is what makes this lambda a coroutine.
                // Without it the exception would be thrown at the call itself instead of when the
                // task is awaited.
                co_return E2ESync::SiteAnswer{};
            };
        return client->e2eAPI();
    };
    s.sleep = [client](double seconds, CancelToken cancel) { return pause(client, seconds, std::move(cancel)); };
    s.ask = m_hooks.ask;
    const std::function<void()> raise = m_hooks.bringToFront;
    s.bringToFront = [raise] {
        // Counted before the window is raised, so that the focus tracking already knows the
        // activation is the program's own when it happens.
        WindowFocus::countOwnActivation();
        if (raise)
            raise();
    };
    s.copyCode = [](const QString& code) { ConcealedCopy::copy(code, E2ESync::pairingLifetime); };
    s.codeGone = [](const QString& code) { ConcealedCopy::clear(code); };
    return s;
}

// Each model gets its own set of services. The watches are replaced along with the models, so that
// changes come from the new pair.
void RelaySettingsPanes::makeModels()
{
    m_encryption = EncryptionSettings::make(services());
    m_addDevice = AddDeviceView::make(services());
    m_encryptionWatch = m_encryption->observe([this] { changed(); });
    m_addDeviceWatch = m_addDevice->observe([this] { changed(); });
}

bool RelaySettingsPanes::connected() const
{
    return m_client && m_client->isConnected();
}

view::View RelaySettingsPanes::site() const
{
    const QPointer<RelayClient> client = m_client;
    RelaySettings settings;
    settings.relay = account(client.data());
    settings.connect = [client] {
        if (client)
            client->connect();
    };
    settings.disconnect = [client] {
        if (client)
            client->disconnect();
    };
    settings.openURL = m_hooks.openURL;
    settings.ask = m_hooks.ask;
    return settings.body();
}

view::View RelaySettingsPanes::devices() const
{
    // The view's function shares ownership of the row, so a view still on screen stays usable
    // after a disconnect has replaced `m_addDevice`.
    const std::shared_ptr<AddDeviceView> row = m_addDevice;
    return DeviceListSettings{account(m_client.data()), [row] { return row->body(); }}.body();
}

view::View RelaySettingsPanes::encryption() const
{
    return m_encryption->body();
}

// Only the add-device flow is ended; the encryption model keeps its state while out of view.
void RelaySettingsPanes::disappeared()
{
    m_addDevice->cancel();
}

namespace {

// Owns the panes for as long as the settings window keeps these sections, and turns them into
// titled sections on request.
class PaneSections final : public SettingsWindow::RelaySections {
public:
    PaneSections(RelayClient& client, SettingsWindow::PaneContext& context) : m_panes(client, hooks(context))
    {
        m_watch = m_panes.observe(context.redraw);
    }

    std::vector<GeneralSettings::Section> sections() override
    {
        // Closing the window only hides it, pane and all: a code being shown goes with it.
        if (QQuickWindow* window = SettingsWindow::window(); window && !m_windowWatched) {
            // The window may not exist yet when this object is made, so the connection is tried at
            // each call until there is one. The flag keeps later calls from connecting again, and
            // `m_panes` as context ends the connection with the panes.
            m_windowWatched = true;
            QObject::connect(window, &QWindow::visibleChanged, &m_panes, [panes = &m_panes](bool visible) {
                if (!visible)
                    panes->disappeared();
            });
        }
        std::vector<GeneralSettings::Section> made{{QStringLiteral("Merrowby site"), m_panes.site()}};
        // Without a connection the site section stands alone, which is where the user connects.
        if (m_panes.connected()) {
            made.push_back({QStringLiteral("Your devices"), m_panes.devices()});
            made.push_back({QStringLiteral("End-to-end encryption"), m_panes.encryption()});
        }
        return made;
    }

private:
    // `ask` and `openURL` stay empty here, so the panes' constructor fills in the question panel
    // and the desktop opener. It is static because it runs before `m_panes` exists.
    static RelaySettingsPanes::Hooks hooks(SettingsWindow::PaneContext& context)
    {
        RelaySettingsPanes::Hooks made;
        made.appearance = context.windows.appearance;
        // A request's question comes over the window the code was shown in.
        made.bringToFront = [] {
            // A hidden settings window stays hidden; only one still on screen is brought forward.
            if (QQuickWindow* window = SettingsWindow::window(); window && window->isVisible())
                WindowFocus::activate(window);
        };
        return made;
    }

    RelaySettingsPanes m_panes;
    // Declared after `m_panes`, so it is destroyed first and the redraw is unsubscribed while the
    // panes still exist.
    Subscription m_watch;
    bool m_windowWatched = false;
};

} // namespace

// The caller owns the result; destroying it cancels a pairing in progress through the panes'
// destructor.
std::unique_ptr<SettingsWindow::RelaySections> settingsSections(RelayClient& client,
                                                                SettingsWindow::PaneContext& context)
{
    return std::make_unique<PaneSections>(client, context);
}

} // namespace merrowby
