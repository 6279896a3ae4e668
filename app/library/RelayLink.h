#pragma once

// What the library asks of the relay client: registering and removing an app's sync inboxes,
// catching up on the events missed while away, and sending an app's changed synced state. The
// relay client implements it; the library holds it through LibraryServices and calls it on the
// main thread only, so its two catch-up flags need no lock.

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace merrowby {

class RunningApp;

class RelayLink {
public:
    virtual ~RelayLink() = default;

    virtual bool isConnected() const = 0;
    // Registers the inbox of the app with the relay; throws when the relay refused it.
    virtual QCoro::Task<void> startInboxSync(QString app, QString inbox, bool history) = 0;
    // Removes the registration; pairs the relay did not remove are kept and retried later.
    virtual QCoro::Task<void> stopInboxSync(QString app, QString inbox) = 0;
    // Fetches the events missed while away.
    virtual QCoro::Task<void> catchUpEvents() = 0;
    // Sends the app's changed synced state to its other devices; nothing once the app is gone.
    virtual QCoro::Task<void> publishState(QPointer<RunningApp> app) = 0;

    // An inbox's public address through the relay and its delivery target ("here" or
    // "devices"); a new address when `rotate`. Throws the relay's failure; without a relay, that
    // this computer isn't connected.
    struct PublicInbox {
        QString url;
        QString deliver;
    };
    virtual QCoro::Task<PublicInbox> publicInboxURL(QString app, QString inbox, bool rotate,
                                                    std::optional<QString> deliver);
    // Removes the inbox's public address; throws the relay's failure.
    virtual QCoro::Task<void> removePublicInbox(QString app, QString inbox);
    // The site's host for the sentence a failure is shown with ("site" when there is none), and
    // the failure recorded in the activity log ("relay.failed"); without a relay, "site" and nothing.
    virtual QString host() const;
    virtual void logFailure(const std::exception& error);
    // Calls `changed`, while `context` lives, each time the link connects or disconnects;
    // without a relay, never.
    virtual void onConnectedChanged(QObject* context, std::function<void()> changed);

    // A catch-up runs now; another was asked for while it ran (LibrarySync::catchUpRelay).
    bool catchingUp = false;
    bool catchUpAgain = false;
};

} // namespace merrowby
