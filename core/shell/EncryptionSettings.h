#pragma once

// End-to-end encryption in the General settings, over the relay client's operations
// (`EncryptionServices`, which the window binds to the one client):
//
// - `EncryptionSettings`: the section's three layouts (paired; on for the account with this
//   computer not paired: pair with a code, or reset; otherwise: turn on), each action asked
//   first where it goes far, run one at a time with its failure shown under the section.
// - `AddDeviceView`: the last row of the device list. "Add a Device…" (turning encryption on
//   first, after asking, when it is off) shows a one-time code as text and QR code, waits for
//   the new device's request, asks whether to add it by name, hands it the keys and then waits
//   for the site to count it as paired; only then does the row say it is added.
// - `PairingCodeView`: the code being shown. Its copy is marked concealed, and the window clears
//   it from the clipboard once the code no longer works (`codeGone`).
//
// The models are kept by the window for as long as their section shows; their view state
// (the typed code, the code shown, the outcome line) lives in them, and each change notifies
// the observers so the window draws again. Tasks hold the models weakly.

#include "core/async/Cancellation.h"
#include "core/base/Observers.h"
#include "core/messaging/E2EPairing.h"
#include "core/messaging/E2ESite.h"
#include "core/shell/RelaySettings.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

namespace view {
class View;
}

// What the encryption views call; every member is the relay client's (tests give their own).
struct EncryptionServices {
    std::function<RelayAccount()> account; // the client's state now
    std::function<QCoro::Task<void>()> reloadProfile;
    std::function<QCoro::Task<void>()> turnOnEncryption;
    std::function<QCoro::Task<void>()> resetEncryption;
    std::function<QCoro::Task<void>(QString code)> pair;
    std::function<QCoro::Task<E2ESync::Showing>()> showPairingCode;
    std::function<QCoro::Task<void>(E2ESync::Showing showing, E2ESync::PairRequest request)> answerPairing;
    // The site caller of the pairing exchange.
    std::function<E2ESync::SiteCaller()> site;
    // A pause on the continuous clock that ends at once, failing, when `cancel` is cancelled.
    std::function<QCoro::Task<void>(double seconds, CancelToken cancel)> sleep;
    // The clock the wait for a request is bounded on; none: the continuous clock.
    E2ESync::Clock clock{};
    SettingsAsk ask;
    // Brings the program to the front as its own activation (before the question of a request).
    std::function<void()> bringToFront{};
    // Puts the code on the clipboard, marked concealed.
    std::function<void(const QString& code)> copyCode{};
    // The code no longer works (expired, answered, declined, cancelled): its copy goes.
    std::function<void(const QString& code)> codeGone{};
};

// A failure's text as the settings show it: the message of the program's own failures, else
// the description.
QString failureText(const std::exception& error);

class EncryptionSettings : public std::enable_shared_from_this<EncryptionSettings> {
public:
    static std::shared_ptr<EncryptionSettings> make(EncryptionServices services);

    QString code;                   // the pairing code being typed
    bool working = false;           // an action runs
    std::optional<QString> problem; // the last failed action's text

    // The section came into view: a fresh read of the site's profile, reporting nothing.
    void appear();
    void setCode(QString text);
    // Runs one action: working and no problem while it runs, its failure's text after.
    // `succeeded` runs after an action that didn't fail.
    void run(std::function<QCoro::Task<void>()> action, std::function<void()> succeeded = {});
    // The three buttons: "Pair" with the code as typed; "Reset Encryption…" and "Turn On…" ask first.
    void pair();
    QCoro::Task<void> reset();
    QCoro::Task<void> turnOn();
    // Whether "Pair" may be pressed: a code that isn't only spaces and tabs, no action running.
    bool canPair() const;

    static ConnectionsAlert resetAlert();
    static ConnectionsAlert turnOnAlert();

    view::View body() const;
    Subscription observe(std::function<void()> handler) { return m_observers.add(std::move(handler)); }

private:
    explicit EncryptionSettings(EncryptionServices services) : m_services(std::move(services)) {}
    void changed() { m_observers.notify(); }

    EncryptionServices m_services;
    Observers<> m_observers;
};

class AddDeviceView : public std::enable_shared_from_this<AddDeviceView> {
public:
    static std::shared_ptr<AddDeviceView> make(EncryptionServices services);

    // Rounds of the wait for the new device to show as paired, and the pause before each.
    static constexpr int confirmRounds = 10;
    static constexpr double confirmPause = 2;

    std::optional<QString> problem;
    std::optional<QString> note;             // the outcome line in place of the explanation
    std::optional<E2ESync::Showing> showing; // the code being shown
    std::optional<CancelToken> adding;       // the add flow in progress

    // "Add a Device…": asks to turn encryption on when it is off, then starts the flow.
    QCoro::Task<void> add();
    // Ends the flow at once (Cancel, the row going out of view); the note and problem stay.
    void cancel();

    static ConnectionsAlert confirmTurnOnAlert();
    static ConnectionsAlert addAlert(const E2ESync::PairRequest& request);
    // The outcome lines after "Add": the device is counted as paired, or isn't yet.
    static QString addedNote(const QString& name);
    static QString unconfirmedNote(const QString& name);

    view::View body() const;
    Subscription observe(std::function<void()> handler) { return m_observers.add(std::move(handler)); }

private:
    explicit AddDeviceView(EncryptionServices services) : m_services(std::move(services)) {}
    static QCoro::Task<void> flow(std::weak_ptr<AddDeviceView> weak, EncryptionServices services, CancelToken cancel);
    void changed() { m_observers.notify(); }

    EncryptionServices m_services;
    Observers<> m_observers;
};

struct PairingCodeView {
    E2ESync::Showing showing;
    std::function<void(const QString& code)> copy{};

    static constexpr double qrSide = 132;

    view::View body() const;
};

} // namespace merrowby
