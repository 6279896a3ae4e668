#include "app/launch/ProgramRelay.h"

#include "app/agent/DirectoryCards.h"
#include "app/inbox/InboxEndpoint.h"
#include "app/launch/LaunchDirectory_p.h"
#include "app/library/Library.h"
#include "app/offers/DeviceOffersReceive.h"
#include "app/relay/RelayClient.h"
#include "app/relay/RelayClientLink.h"
#include "app/relay/RelaySharedApps.h"
#include "app/runtime/RunningApp.h"
#include "app/system/DesktopOpener.h"
#include "app/windows/AppsWindow.h"
#include "core/messaging/Inbox.h"
#include "core/platform/Platforms.h"
#include "core/store/StoreFiles.h"
#include "core/store/SyncedState.h"

#include <QPointer>
#include <QSysInfo>

#include <algorithm>
#include <utility>

namespace merrowby {

namespace {

// Whether the user put an offer off ("Not Now"): the relay's check then doesn't ask again.
QCoro::Task<bool> offerPutOff(Program& program, RelayClient& relay, AppOffers::Offer offer)
{
    co_return co_await DeviceOffers::receiveOffer(program, relay, std::move(offer)) == DeviceOffers::Received::Later;
}

} // namespace

ProgramRelay::ProgramRelay(const StoreFiles& store, const QString& settingsPath, Program& program,
                           std::function<Library*()> library)
{
    RelayClient::Services relay;
    relay.settingsPath = settingsPath;
    relay.eventsFolder = [&store, library] {
        return library() ? std::optional<QString>(store.eventsFolder()) : std::nullopt;
    };
    relay.openBrowser = [](const QUrl& page) { DesktopOpener::open(page, [](bool) {}); };
    relay.machine = RelayClient::hardwareUUID();
    relay.computerName = QSysInfo::machineHostName();
    m_client = std::make_unique<RelayClient>(std::move(relay));
    RelayClient* client = m_client.get();
    // Events from the user's other devices take the door every inbox event takes.
    client->deliverEvent = [library](const InboxDelivery& delivery) -> std::optional<Refusal> {
        Library* apps = library();
        if (!apps)
            return Refusal{503, QStringLiteral("The library isn't open")};
        return deliverToInbox(*apps, delivery);
    };
    // A plain event without a sender came from outside the user's devices (a post to the inbox's
    // public address): only an inbox the app declares here takes one, never synced state's own.
    client->acceptsOutside = [library](const QString& app, const QString& inbox) {
        Library* apps = library();
        const RunningApp* running = apps ? apps->app(app) : nullptr;
        if (!running || SyncedState::isInbox(inbox))
            return false;
        const std::vector<Inbox::Declared> declared = Inbox::inboxes(running->document(), Platforms::current());
        return std::any_of(declared.begin(), declared.end(),
                           [&](const Inbox::Declared& one) { return one.name == inbox; });
    };
    // Synced state that arrives from the user's other devices goes to its app; what waited to be
    // sent goes out once the relay is connected again.
    setInboxRelay(
        {{}, {}, [](RunningApp& app, QString inbox, QByteArray payload, std::optional<QString> device, bool replay) {
             return app.sync().receiveState(std::move(inbox), std::move(payload), std::move(device), replay);
         }});
    QObject::connect(client, &RelayClient::connectedChanged, client, [client, library] {
        Library* apps = library();
        if (apps && client->isConnected())
            for (const std::shared_ptr<RunningApp>& app : apps->apps())
                app->sync().schedulePublish();
    });
    // The device library's pass follows every change to the apps, each relay cycle and each app
    // added elsewhere.
    m_sharedApps = std::make_unique<SharedApps>(*client, library);
    // Held weakly: the device library's pass goes before the client and the library do.
    const QPointer<SharedApps> shared(m_sharedApps.get());
    client->syncSharedApps = [shared] {
        if (shared)
            (void)shared->syncNow();
    };
    // The relay's jobs find the apps in the library and hand each waiting offer and Directory
    // request to the windows, one at a time; the Directory's flows and the cards on other
    // devices go through the client.
    client->library = library;
    // The Apps window's From Other Devices comes and goes with the sign-in.
    QObject::connect(client, &RelayClient::connectedChanged, client, [] {
        if (AppsWindow* window = AppsWindow::made())
            window->refresh();
    });
    m_directory = directoryServices(*client, m_sharedApps.get(), library);
    client->receiveOffer = [&program, client](AppOffers::Offer offer) {
        return offerPutOff(program, *client, std::move(offer));
    };
    client->answerSubmitRequest = [&program, directory = m_directory](DirectorySubmit::Request request) {
        return DirectoryCards::answerSubmitRequest(program, directory, std::move(request));
    };
}

ProgramRelay::~ProgramRelay() = default;

void ProgramRelay::fill(LibraryServices& services)
{
    services.relay = std::make_shared<RelayClientLink>(*m_client, [](QPointer<RunningApp> app) -> QCoro::Task<void> {
        if (app)
            co_await app->sync().publishState();
    });
    services.scheduleSharedSync = [shared = QPointer<SharedApps>(m_sharedApps.get())] {
        if (shared)
            shared->scheduleSync();
    };
}

} // namespace merrowby
