#pragma once

// Events posted into apps' inboxes. Every door (the loopback route "/inbox/<app>/<inbox>", an
// inbox's own port, the relay client) delivers through `deliverToInbox`, which checks the
// event, applies the per-inbox rate limit, logs it and queues it; the deliveries of one inbox
// then run one after another on the app: the state key filled, the inbox's on_receive action
// run to its end. The poster's answer says only that the event was accepted and queued.
//
// Main thread only.

#include "app/mcp/HTTP.h"
#include "core/grants/Origin.h"
#include "core/messaging/DeviceFiles.h"
#include "core/messaging/Refusal.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace merrowby {

class Library;
class RunningApp;

// One event for one inbox, as a door hands it in.
struct InboxDelivery {
    // Every door names who posted through it.
    explicit InboxDelivery(Origin via) : via(std::move(via)) {}

    QString app;
    QString inbox;
    QByteArray payload;
    QString sender; // who posted, for the activity log only
    // An inbox origin (the loopback route), a listen origin, the device or the relay.
    Origin via;
    std::optional<QString> device;   // the sending device's name (relay only)
    std::optional<QString> deviceID; // the sending device's id (relay only)
    std::optional<DeviceFiles::File> file;
    bool queued = false;
    bool replay = false;
    std::optional<QString> fromApp; // the app that sent the message (relay only)
    int hops = 0;

    bool fromDevice() const { return device.has_value() || queued; }
};

// What the relay client lends deliveries from other devices: the transports that fetch an
// attached file, and the app's receiver of synced state. Until it sets them a file is never
// fetched (the event goes on without it) and synced state that arrives is not applied.
struct InboxRelay {
    DeviceFiles::Get get;
    DeviceFiles::Post post;
    std::function<QCoro::Task<void>(RunningApp& app, QString inbox, QByteArray payload, std::optional<QString> device,
                                    bool replay)>
        receiveState;
};
void setInboxRelay(InboxRelay relay);

// Deliveries of one inbox waiting or running at most; one past it is dropped with 429
// `tooManyWaitingReason` and an "inbox.dropped" record, so that a sender the rate limit doesn't
// hold (another device) or an on_receive action slower than its events can't grow the queue
// without end.
inline constexpr int maxWaiting = 100;
inline constexpr char tooManyWaitingReason[] = "More than 100 events waiting: dropped";

// Checks and queues the delivery to an app of `library`; none when it was accepted, else the
// status and sentence. When its turn comes the app is looked up afresh in the library, and
// nothing runs once the library has gone. Until the apps' grants are loaded and verified (the
// library waits for the keyring's key) an installed app's event is refused with 503
// (`grantsUnverified`), never with the 403 that says the person hasn't allowed it.
std::optional<Refusal> deliverToInbox(Library& library, const InboxDelivery& delivery);

// The longest a door's request waits for the grants to be verified; a hook's post (which gives
// up after 0.28 s) is served when the keyring answers that fast.
inline constexpr std::chrono::milliseconds grantsWait{250};
// The library's wait for the grants (`LibraryGrants::verified`), bounded by `grantsWait`.
QCoro::Task<bool> grantsVerified(QPointer<Library> library);
Refusal grantsUnverified(const QString& app);
// A door's answer to a refusal: its status and sentence; a 503 asks to come back in a second.
MCP::HTTPResponse refusalAnswer(const Refusal& refusal);

// Queues the events that were accepted and stored but not yet held by their app when the
// program last ended (or while the app couldn't run), for every app of `library` that can run
// now; the entries of an app that is gone are dropped. Events already queued stay as they are.
void resumeInboxDeliveries(Library& library);

// Finishes once every delivery queued before the call has run.
QCoro::Task<void> inboxDeliveriesIdle();

namespace InboxEndpoint {

// The loopback route "/inbox/<app>/<inbox>" of the apps of `library` (none: no app is
// installed): POST with the inbox's own bearer token; 202 with an empty body once the event is
// stored and queued, after waiting for the grants to be verified when they aren't yet.
QCoro::Task<MCP::HTTPResponse> handle(Library* library, QString app, QString inbox, MCP::HTTPRequest request);

} // namespace InboxEndpoint
} // namespace merrowby
