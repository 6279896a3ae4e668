#pragma once

// The program's one client of the service's relay. It holds this device's membership of the
// user's devices at the site (the device token in the keyring), what the windows show of it
// (device name, other devices, plan, end-to-end identity, realtime flag, the last problem) and
// the working state of the loop, the socket, the catch-up and the end-to-end keys.
//
// One instance for the program, made at launch and handed to whoever needs it; everything runs
// on the main thread, and requests suspend on the event loop, so several may be in flight. The
// flags that guard overlapping work are plain members. Each concern keeps its members in its
// own block below and its code in its own source file, named at the block.

#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"
#include "core/messaging/AppOffers.h"
#include "core/messaging/DeviceApps.h"
#include "core/messaging/DeviceFiles.h"
#include "core/messaging/E2EPairing.h"
#include "core/messaging/E2ESite.h"
#include "core/messaging/E2ESync.h"
#include "core/messaging/Plan.h"
#include "core/messaging/Refusal.h"
#include "core/messaging/RelayDevices.h"
#include "core/network/HTTPSession.h"
#include "core/network/Secrets.h"
#include "core/shell/DirectorySubmit.h"
#include "core/store/KeptFiles.h"
#include "ui/desktop/DBusSignal.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;
class QWebSocket;

namespace merrowby {
class Library;
struct InboxDelivery;
} // namespace merrowby

namespace merrowby {

class RelayClient : public QObject {
    Q_OBJECT

public:
    // What the client is handed at launch (tests hand in their own).
    struct Services {
        Secrets secrets = Secrets::device(); // the device token, keys and remembered device
        QString settingsPath;                // the program's user settings (QSettings, ini)
        // The events folder of the library's store while the library exists, else none.
        std::function<std::optional<QString>()> eventsFolder = [] { return std::optional<QString>(); };
        // Opens an address in the user's browser.
        std::function<void(const QUrl&)> openBrowser = [](const QUrl&) {};
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Seconds on the continuous clock (suspend included).
        std::function<double()> clock;
        // This machine's identity (the hardware UUID's part), none when unknown.
        std::optional<QString> machine;
        // The device name offered to the sign-in page.
        QString computerName;
    };

    explicit RelayClient(Services services, QObject* parent = nullptr);
    ~RelayClient() override;

    // ==== Site, stored settings and requests (RelayClient.cpp) ================================

    // The service's web origin when `relaySite` isn't set or forms no address, and the second
    // origin whose host takes the cursor kept from before hosts were part of its keys.
    static constexpr char builtInSite[] = "https://merrowby.app";
    static constexpr char testSite[] = "https://test.merrowby.app";
    static constexpr char siteKey[] = "relaySite";
    static constexpr char pendingStopsKey[] = "relayPendingStops";
    // The most bytes of one answer kept; a longer answer fails without being read further.
    static constexpr qint64 maxAnswer = 32 * 1024 * 1024;
    // The sentences of the client's own refusals.
    static const QString badSiteText;
    static const QString notConnectedText;
    static const QString revokedText;
    static const QString insecureText;
    static const QString tooLargeText;

    // The origin: the `relaySite` setting when it forms an address, else the built-in one. Read
    // anew at every use, so a change takes effect at the next request.
    QUrl site() const;
    // The site's host, "site" when its address has none; every per-site key is formed with it.
    QString host() const;
    static QString hostOf(const QUrl& site);

    // One request to the service: `path` relative to the API base (it may carry a query), sent
    // with the device token, the body and its content type when given, and a time-out of its
    // own. Gives the answer's body. Throws Bundles::Failure for its own refusals and statuses
    // below 500, Relay::ServerFailure from 500 on, TransportError when no answer came. A 401 for
    // the token still stored forgets the token (the end-to-end keys stay until a disconnect).
    QCoro::Task<QByteArray> relayRequest(QString path, QString method, std::optional<QByteArray> body,
                                         QString contentType, double timeout);
    // A POST without a body whose answer is dropped (20 s); the acknowledging post of device files.
    QCoro::Task<void> post(QString path);
    // An answer's JSON; an answer that isn't fails (Bundles::Failure) with the reader's own sentence.
    static JSONValue answerJSON(const QByteArray& bytes);

    // The parts of a request the sign-in's token request shares: the address of a path under
    // the API base (none when it forms none), sending with the checks every relay request gets
    // (https except to this machine, no redirect, a bounded body), and the failure of a status
    // other than 2xx.
    std::optional<QUrl> apiURL(const QString& path) const;
    // Whether the client may talk to the address: https and wss anywhere, http and ws only to
    // this machine itself. The socket's address is held to the same rule.
    static bool secureOrLoopback(const QUrl& url);
    QCoro::Task<HTTPAnswer> send(HTTPRequest request);
    [[noreturn]] static void throwStatus(int status, const QByteArray& body);
    // What a 401 for the stored token does: stops the loop, forgets the token and the device's
    // names. The end-to-end keys stay: the site may have forgotten this device by its own
    // fault, and the keys are the only way to open what was sealed for them.
    void forgetToken();

    // Sets `problem` to the failure's sentence, logging "relay.failed" when the sentence is new;
    // a cancellation changes nothing.
    void reportProblem(const std::exception& error, bool retrying);
    // Appends "relay.failed" with the failure's text while the library exists.
    void logFailure(const std::exception& error);
    // Appends an activity event while the library exists.
    void logEvent(const QString& type, const std::optional<QString>& name, const JSONValue& data, const QString& via);

    void saveCursor(const QString& host, std::int64_t cursor, const Relay::Delivered& delivered);
    std::int64_t cursor(const QString& host) const;
    Relay::Delivered deliveredIDs(const QString& host) const;
    void savePendingStops(const QSet<QString>& stops);
    QSet<QString> pendingStops() const;
    void saveLastDevice(const std::optional<QString>& id);
    // This machine's identity: the systemd machine id, read once per process; none without one.
    // A copy of the keyring restored on another machine therefore names no device to replace.
    static std::optional<QString> hardwareUUID();

    QSettings& defaults() const { return *m_defaults; }
    const Secrets& secrets() const { return m_services.secrets; }
    QDateTime now() const { return m_services.now(); }
    double clock() const { return m_services.clock(); }

    // ==== Observable state ====================================================================

    std::optional<QString> deviceName() const { return m_deviceName; }
    std::optional<QString> deviceID() const { return m_deviceID; }
    const std::vector<Relay::Device>& otherDevices() const { return m_otherDevices; }
    QStringList otherDeviceNames() const;
    bool realtime() const { return m_realtime; }
    std::optional<QString> problem() const { return m_problem; }
    bool isConnected() const { return m_isConnected; }
    const std::optional<E2ESync::Me>& e2e() const { return m_e2e; }
    const std::optional<E2ESync::Keys>& e2eKeys() const { return m_e2eKeys; }
    const std::optional<Plan>& plan() const { return m_plan; }
    // The keys when they belong to the identity the site reports.
    std::optional<E2ESync::Keys> currentKeys() const;

    // Each setter notifies only on a change; `setOtherDevices` stamps `othersReadAt` whatever
    // the list, and posts `devicesChanged` when it differs.
    void setDeviceName(std::optional<QString> value);
    void setDeviceID(std::optional<QString> value);
    void setOtherDevices(std::vector<Relay::Device> value);
    void setRealtime(bool value);
    void setProblem(std::optional<QString> value);
    void setConnected(bool value);
    void setE2E(std::optional<E2ESync::Me> value);
    void setE2EKeys(std::optional<E2ESync::Keys> value);
    void setPlan(std::optional<Plan> value);

    QDateTime othersReadAt;
    QDateTime meReadAt;
    QDateTime filesCheckedAt;
    // Raised at every stop of the loop; work begun under an older value stores nothing.
    std::int64_t generation = 0;

    // ==== Sign-in and account (RelaySignIn.cpp) ==============================================
    // Signing in again, which replaces this device's record at the site, keeps the end-to-end
    // keys with their seen ledger; a sign-in as a new device and a disconnect drop them.

    // Opens the site's sign-in page in the browser with a new state and proof key.
    void connect();
    // The browser's way back (merrowby://connected?code=…&state=…); never throws.
    QCoro::Task<void> finishSignIn(QString link);
    // Forgets the token and everything tied to it; nothing is sent to the site.
    void disconnect();
    QCoro::Task<void> reloadProfile();
    QCoro::Task<void> refreshOtherDevices();
    QCoro::Task<std::vector<Relay::Device>> freshOtherDevices();
    QCoro::Task<void> refreshMeIfStale();
    // A bundle another device left (60 s), fetched before this device's own record is refreshed
    // when stale, so that the keys it is opened with are the ones the refresh left.
    QCoro::Task<QByteArray> fetchBundle(QString path);
    void applyProfile(const JSONValue& answer);

    std::optional<QString> pendingState;
    std::optional<QString> pendingVerifier;
    static const QString foreignLinkText;
    static const QString noTokenText;

    // ==== Socket and loop (RelayLoop.cpp, RelaySocket.cpp) ===================================
    // The loop: a profile read, the socket, the stops still owed, a catch-up every cycle;
    // logind's PrepareForSleep(false) rebuilds the socket and catches up.

    // Starts the loop when connected and not yet running; stops all the loop started.
    void startLoop();
    void stopLoop();
    bool loopRunning() const { return loop.has_value(); }
    // Closes the socket and opens a new one from the known realtime settings, reading them from
    // the site when none are known; after every wake. Does nothing while the loop is stopped.
    QCoro::Task<void> reconnectSocket();
    // Opens the socket of the realtime settings (the "realtime" of devices/me), closing the one
    // still open first; nothing without an address or a text "channel".
    void openSocket(const JSONValue& config);

    // The waits of the loop and the socket, in seconds of the continuous clock: a catch-up
    // every cycle, a ping after each pause, a socket closed when its pong is later than the
    // pong wait, and reopening after a failure waits `retry`, doubled each time up to the most.
    static constexpr double cycleWait = 60;
    static constexpr double pingPause = 60;
    static constexpr double pongWait = 30;
    static constexpr double firstRetry = 1;
    static constexpr double mostRetry = 300;
    // The largest message the socket takes (the site sends small notices); a longer one closes
    // the socket before it is read whole.
    static constexpr qint64 maxSocketMessage = 256 * 1024;
    // Frames waiting to be handled on one socket; more are dropped (the next catch-up covers
    // what a dropped notice announced).
    static constexpr int maxWaitingFrames = 256;

    // Every wait of the loop and the socket; the boot clock's sleep unless a test shortens it.
    std::function<QCoro::Task<void>(double seconds, CancelToken cancel)> sleep = &BootClock::sleep;
    // The bus logind announces sleep and wake on (the system bus unless a test gives its own).
    std::optional<QDBusConnection> wakeBus;

    QPointer<QWebSocket> socket;
    std::optional<JSONValue> realtimeConfig;
    double retry = firstRetry;
    std::optional<CancelToken> loop;   // cancelled by a stop
    std::optional<CancelToken> pinger; // the current socket's ping task
    std::unique_ptr<DBusSignal> wakeObserver;
    bool reopening = false; // a failed socket's wait before it reopens is running

    // ==== Catch-up and delivery (RelayCatchUp.cpp) ===========================================
    // A pass keeps each event that went through as one line of a small journal beside the
    // settings ("relay-delivered.<host>.log") and writes the settings' cursor and delivered map
    // once at its end; the next pass first folds a journal a cut-short pass left, so nothing is
    // delivered twice. A pass that held events for an epoch this device lacks runs a forced key
    // maintenance; epochs still missing after it are given up, and one more pass opens (or
    // drops) their events. An event runs as from one of the person's own devices (via "device")
    // only when it was opened from its seal; a plain event naming a device is delivered with that
    // name but runs (and a refusal of it is logged) as from the relay, so it can't start what
    // only the person's devices may (a screen recording).

    // Runs catch-up passes until none more is asked for, or joins the one running.
    QCoro::Task<void> requestCatchUp();
    // One pass: the events after the cursor, opened and delivered, the cursor and the delivered
    // map kept after each event that went through.
    QCoro::Task<void> catchUpEvents();
    // A forced key maintenance for events sealed under epochs this device lacks.
    QCoro::Task<bool> maintainKeysForWaiting();
    // The journal beside the settings where a pass keeps each event it settled, and its lines
    // folded into the stored cursor and delivered map (after a pass that was cut short).
    QString cursorJournal(const QString& host) const;
    void foldCursorJournal(const QString& host);
    // Appends an activity event about an app's inbox while the library exists.
    void logAppEvent(const QString& type, const QString& app, const QString& inbox, const JSONValue& data,
                     const QString& via);

    // Where delivered events go: the inbox door every event takes (deliverToInbox at launch),
    // and whether an app's inbox takes events from outside the user's devices.
    std::function<std::optional<Refusal>(const InboxDelivery&)> deliverEvent;
    std::function<bool(const QString& app, const QString& inbox)> acceptsOutside;

    // How long a sealed event waits for a key this device lacks before it is opened without
    // it (and so dropped "unknown_epoch"): a key that never comes must not hold an inbox for good.
    static constexpr double heldLimit = 600;

    bool catchingUp = false;
    bool catchUpAgain = false;
    // When (continuous clock) each event held for keys ("app/inbox#sequence") was first held;
    // at most one a route, since a held event holds its route for the rest of a pass.
    QHash<QString, double> heldSince;

    // ==== Inbox sync (RelayInboxes.cpp) ======================================================

    // Registers an app's sync inbox with the relay (a state inbox always asks for its history);
    // throws the request's failure. With history, the inbox's seen ids are forgotten after.
    QCoro::Task<void> startInboxSync(QString app, QString inbox, bool history);
    // Removes the registration; never throws: a stop that didn't reach the site stays pending.
    QCoro::Task<void> stopInboxSync(QString app, QString inbox);
    // Sends again, in ascending order, every stop still owed to the site (at each start of the loop).
    QCoro::Task<void> retryPendingStops();
    // The inbox's public address and its delivery target ("here" or "devices"); a new address
    // when `rotate`. Throws the request's failure, or one with the site's sentence.
    struct InboxURL {
        QString url;
        QString deliver;
    };
    QCoro::Task<InboxURL> inboxURL(QString app, QString inbox, bool rotate, std::optional<QString> deliver);
    QCoro::Task<void> removeInboxURL(QString app, QString inbox);
    static const QString noURLText;

    // ==== End-to-end keys (RelayKeys.cpp) ====================================================
    // Only this device's keys are stored (the keyring, under the site's host read when a flow
    // started); the identity comes from each profile read. Turning on and maintenance each run
    // one at a time (`turningOn`, `maintainingKeys`). No key flow deletes keys on a failure, a
    // 401 included. A keyring that refuses to keep the keys reaches the flows as a
    // `Bundles::Failure` with its sentence, so turning on retries the save and maintenance logs
    // the refusal.

    // Whether this device takes part in encryption: its current keys hold an epoch and the
    // site counts it as paired.
    bool encrypted() const;

    // The user's actions of the encryption settings. Each reads the profile afresh, runs the
    // core's flow with the site caller and stores the keys it makes; the core's failures reach
    // the caller unchanged, and each success is logged (via "user").
    QCoro::Task<void> turnOnEncryption();
    // Only when the account has encryption on and this device isn't encrypted.
    QCoro::Task<void> resetEncryption();
    QCoro::Task<void> pair(QString code);
    QCoro::Task<E2ESync::Showing> showPairingCode();
    QCoro::Task<void> addDevice(E2ESync::Showing showing, E2ESync::PairRequest request);

    // Prepares the keys for a send; true when it must be sealed. Throws the not-paired failure.
    // Waits (bounded) for a maintenance that runs, then runs one when due.
    QCoro::Task<bool> pairedKeys();
    // One maintenance run when the keys are due for one; true when none was due or it
    // finished and its result was applied.
    QCoro::Task<bool> maintainKeysIfNeeded();
    // One maintenance run for the identity and keys; false at once while another runs, false
    // when it failed (logged "e2e.keys_failed") or the site or token changed meanwhile, true
    // when its result was applied. Never throws. A run whose identity names the largest epoch
    // is forced (the catch-up's, for an epoch a waiting event needs): its identity isn't kept.
    QCoro::Task<bool> maintainKeys(E2ESync::Me me, E2ESync::Keys keys);

    // The core's caller of the site's end-to-end paths, with the stored device token.
    E2ESync::SiteCaller e2eAPI();
    std::shared_ptr<HTTPSession> e2eSession; // made at the first e2eAPI
    // The identity the site reported and this device's keys for it (made and stored when none
    // are). Throws Bundles::Failure before the site said the identity.
    std::pair<E2ESync::Me, E2ESync::Keys> identityAndKeys();
    // Stores the keys under the host; the `save` of the core's flows, bound to the host read
    // when the flow started.
    void saveKeys(const E2ESync::Keys& keys, const QString& host);

    // The pairing waits and the pause while a maintenance runs: sleeps on the continuous clock
    // (tests hand in their own).
    E2ESync::Wait keyWait;
    // The pauses of pairedKeys while a maintenance runs, and how many at most.
    static constexpr double maintenancePause = 0.2;
    static constexpr int maintenancePauses = 50;

    static const QString turningOnText;
    static const QString pairedNowText;
    static const QString noIdentityText;

    bool turningOn = false;
    bool maintainingKeys = false;
    QSet<std::int64_t> gaveUpEpochs;

    // ==== Sends and files (RelaySends.cpp, RelayKept.cpp) ====================================

    // Uploads the file (sealed when the send must be), then posts the send record; the number
    // of devices the site delivered to.
    QCoro::Task<std::int64_t> sendFile(QString app, QString inbox, JSONValue value, QString file,
                                       std::optional<QString> alert, std::optional<QString> to);
    // A received file's bytes, opened with its key when the sender sealed it.
    QCoro::Task<QByteArray> downloadFile(QString path, DeviceFiles::File file);
    // The transport every kept-file pass is handed; it holds only a guarded pointer to the client.
    KeptSync::Transport keptTransport();

    // ==== Resumed syncs, offer checks and file checks (RelayJobs.cpp) ========================
    // An app syncs here when its grant's flag is on, it has a store and its document offers sync;
    // a registration the site refuses is skipped. The offers are checked each cycle and on the
    // socket's "app.offered" and "directory.asked", one check at a time (`checkingOffers`); each
    // Directory request is looked up again first, so one answered elsewhere meanwhile isn't
    // asked, and those the user put off are kept for the client's life (`offersLater`, and
    // `asksLater` by the request's key); a failed offers list ends the check quietly. The files
    // are checked after each resume, and from a catch-up once the last check is over
    // `filesCheckAge` seconds old. The launch hands in `library`, `receiveOffer` and
    // `answerSubmitRequest`.

    // Once per start of the loop: the inbox-sync stops still owed, then each syncing app's sync
    // inboxes registered again and its state published, then the file check.
    QCoro::Task<void> resumeSync();
    // Asks, one at a time, about the offers and the Directory requests that wait for this
    // device, skipping those the user put off; returns at once while another check runs.
    QCoro::Task<void> checkOffers();
    // Starts the kept-file pass of every syncing app and, while encrypted, the pass that owes
    // the site deletions of apps that stopped syncing; returns without waiting for them.
    void checkFiles();
    // How long after a file check a catch-up starts the next (seconds).
    static constexpr qint64 filesCheckAge = 300;

    // The library while it exists (the launch hands it in); none: the jobs find no apps.
    std::function<Library*()> library;
    // The windows' answers: an offer, true when the user put it off ("Not Now"); a Directory
    // request, false when the user put it off. None: nothing is asked.
    std::function<QCoro::Task<bool>(AppOffers::Offer offer)> receiveOffer;
    std::function<QCoro::Task<bool>(DirectorySubmit::Request request)> answerSubmitRequest;

    // ==== Shared apps, offers and directory (RelayShared.cpp) ================================

    bool checkingOffers = false;
    QSet<std::int64_t> offersLater;
    QSet<QString> asksLater;

    // ==== The device library (RelaySharedApps.cpp) ============================================

    // Reports this device's apps (the first 100 entries; 30 s); the ids whose bundles the site
    // wants and those another device added. Throws the request's failure.
    QCoro::Task<DeviceApps::Reply> reportApps(std::vector<DeviceApps::Entry> entries);
    // Uploads an app's single-JSON bundle under its entry's hash, sealed when this device must
    // seal (60 s). Throws the request's failure, or not_paired when it must seal and can't.
    QCoro::Task<void> uploadApp(QString app, QString hash, QByteArray bundle);
    // Tells the site an app another device added syncs here now (20 s). Throws.
    QCoro::Task<void> markSynced(QString app);
    // The device library's pass, started once a cycle by the loop and by the realtime notice of
    // an app added elsewhere; the launch sets it.
    std::function<void()> syncSharedApps;

    // ==== Offers, apps elsewhere and directory requests (RelayOffers.cpp) ====================

    // Offers an app to the other devices: the single-JSON bundle sealed when the account seals
    // (a device that must seal and can't fails before anything is sent). The number of devices
    // offered to.
    QCoro::Task<std::int64_t> offerApp(QString app, QString name, QByteArray bundle);
    // An offered bundle fetched and opened under the keys of a profile at most 60 s old; throws
    // the opener's sentence, so nothing is installed from what doesn't open.
    QCoro::Task<Bundles::Contents> fetchOffer(AppOffers::Offer offer);
    QCoro::Task<void> answerOffer(AppOffers::Offer offer, AppOffers::Answer added, std::vector<Issue> issues);
    // The apps the other devices list; empty when not connected or on any failure.
    QCoro::Task<std::vector<DeviceApps::Listing>> appsElsewhere();
    QCoro::Task<Bundles::Contents> fetchElsewhere(DeviceApps::Listing listing);
    QCoro::Task<void> markElsewhereAdded(DeviceApps::Listing listing);
    // Submits an app to the directory; the status it is given is kept in `directory`.
    QCoro::Task<std::optional<DirectorySubmit::Status>> submit(QString app, QByteArray bundle,
                                                               std::optional<QString> note);
    // Requests to submit an app made elsewhere; empty when not connected or on any failure.
    QCoro::Task<std::vector<DirectorySubmit::Request>> directoryRequests();
    QCoro::Task<void> answerDirectoryRequest(DirectorySubmit::Request request, bool submit);

    // The directory status of each app, replaced whole by every device-library report.
    QHash<QString, DirectorySubmit::Status> directory;

Q_SIGNALS:
    void deviceNameChanged();
    void deviceIDChanged();
    void otherDevicesChanged();
    void realtimeChanged();
    void problemChanged();
    void connectedChanged();
    void e2eChanged();
    void e2eKeysChanged();
    void planChanged();
    // The list of the user's other devices changed (the running apps refresh their device sources).
    void devicesChanged();
    void directoryChanged();

private:
    Services m_services;
    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<HTTPSession> m_session;

    std::optional<QString> m_deviceName;
    std::optional<QString> m_deviceID;
    std::vector<Relay::Device> m_otherDevices;
    bool m_realtime = false;
    std::optional<QString> m_problem;
    bool m_isConnected = false;
    std::optional<E2ESync::Me> m_e2e;
    std::optional<E2ESync::Keys> m_e2eKeys;
    std::optional<Plan> m_plan;

    friend struct RelayClientAccess;
};

} // namespace merrowby
