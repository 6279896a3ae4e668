/*
 * Sends values from one app to inboxes, splitting by destination. A send to an app of the same
 * library is checked against that library here and handed to `deliverToInbox`, while the three
 * device sends go straight to `m_devices`. The local path looks up the app, then its inbox, then
 * posts, and turns each failure into an ActionFailure carrying a readable sentence.
 */
#include "app/inbox/LocalSends.h"

#include "app/inbox/InboxEndpoint.h"
#include "app/library/Library.h"
#include "app/program/Program.h"
#include "app/runtime/RunningApp.h"
#include "core/async/ActionErrors.h"
#include "core/messaging/Inbox.h"
#include "core/platform/Platforms.h"

namespace merrowby {

// `m_devices` is never null after this: without `devices` a plain RelayService takes its place, so
// the forwards below call it unchecked.
LocalSends::LocalSends(const Program& program, QString sender, std::shared_ptr<RelayService> devices)
    : m_program(program),
      m_sender(std::move(sender)),
      m_devices(devices ? std::move(devices) : std::make_shared<RelayService>())
{}

QCoro::Task<int> LocalSends::send(QString inbox, JSONValue value, std::optional<QString> device,
                                  std::optional<QString> alert)
{
    return m_devices->send(std::move(inbox), std::move(value), std::move(device), std::move(alert));
}

QCoro::Task<int> LocalSends::sendFile(QString inbox, JSONValue value, QString file, std::optional<QString> device,
                                      std::optional<QString> alert)
{
    return m_devices->sendFile(std::move(inbox), std::move(value), std::move(file), std::move(device),
                               std::move(alert));
}

// Always goes to `m_devices`, even when `app` is also in this library; only `sendLocal` looks
// there.
QCoro::Task<int> LocalSends::sendApp(QString app, QString inbox, JSONValue value, std::optional<QString> device,
                                     std::optional<QString> alert, int hops)
{
    return m_devices->sendApp(std::move(app), std::move(inbox), std::move(value), std::move(device), std::move(alert),
                              hops);
}

// Nothing is awaited in here, so `library` and `target` stay as they were found until the delivery
// is queued.
QCoro::Task<int> LocalSends::sendLocal(QString app, QString inbox, JSONValue value, int hops, bool optional)
{
    Library* library = m_program.library;
    const RunningApp* target = library ? library->app(app) : nullptr;
    if (!target || !target->store()) {
        if (optional)
            co_return 0;
        // Named "this computer" for a Linux desktop, where the sentence would say "this Mac".
        throw ActionFailure(u'\'' + app + QStringLiteral("' isn't installed on this computer (unknown_app)"));
    }
    bool declared = false;
    for (const Inbox::Declared& each : Inbox::inboxes(target->document(), Platforms::current()))
        declared = declared || each.name == inbox;
    if (!declared) {
        if (optional)
            co_return 0;
        const QString name = target->document()[QStringLiteral("name")].stringValue().value_or(app);
        throw ActionFailure(u'\'' + name + QStringLiteral("' has no inbox '") + inbox
                            + QStringLiteral("' (unknown_inbox)"));
    }

    // `device` and `queued` keep their defaults, so `fromDevice()` is false for these deliveries.
    // `hops` goes on exactly as the caller gave it; nothing is added here.
    InboxDelivery delivery(Origin::app(m_sender));
    delivery.app = app;
    delivery.inbox = inbox;
    delivery.payload = value.encoded(false);
    delivery.sender = m_sender;
    delivery.fromApp = m_sender;
    delivery.hops = hops;
    // `optional` doesn't cover this: it excuses a missing app or inbox, but a refusal by an inbox
    // that exists throws either way.
    if (const std::optional<Refusal> refused = deliverToInbox(*library, delivery))
        throw ActionFailure(refused->reason);
    co_return 1;
}

} // namespace merrowby
