#pragma once

// The General settings' sections about the service's site and the user's devices, as view trees
// over what the relay client shows (`RelayAccount`, filled by the window from the one client):
//
// - `RelaySettings`: connecting this computer to the site, or, once connected, the site's host,
//   the plan, how pushes arrive, the relay's latest problem, the site's device page and
//   disconnecting (which asks first while this computer holds paired end-to-end keys: they are
//   deleted with the connection, and every other device must pair it again).
// - `DeviceListSettings`: this computer first, then each other signed-in device as a `DeviceRow`
//   with its pairing badge, and below them the add-device row the window hands in.
//
// The views keep no state; the window draws them again whenever the client changes.

#include "core/async/Cancellation.h"
#include "core/messaging/E2ESync.h"
#include "core/messaging/Plan.h"
#include "core/messaging/RelayDevices.h"
#include "core/shell/ConnectionsModel.h"
#include "core/view/Color.h"

#include <QCoroTask>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace view {
class View;
}

// What the settings read of the relay client.
struct RelayAccount {
    bool isConnected = false;
    std::optional<Plan> plan{};
    bool realtime = false;
    std::optional<QString> problem{};
    std::optional<QString> deviceName{};
    std::optional<QString> deviceID{};
    std::vector<Relay::Device> otherDevices{};
    std::optional<E2ESync::Me> e2e{};
    bool encrypted = false; // this computer's paired keys match its identity and the site agrees
    QUrl site{};            // the site's origin
};

// A modal question; answers the index of the button pressed, none when closed unanswered.
// Cancelling `cancel` takes the question away, unanswered: what asked it has ended.
using SettingsAsk = std::function<QCoro::Task<std::optional<int>>(ConnectionsAlert alert, CancelToken cancel)>;

struct RelaySettings {
    RelayAccount relay;
    std::function<void()> connect;            // starts the browser sign-in
    std::function<void()> disconnect;         // forgets the connection at once
    std::function<void(const QUrl&)> openURL; // the user's browser
    SettingsAsk ask;                          // none: disconnecting asks nothing
    QLocale locale = QLocale();
    QTimeZone timeZone = QTimeZone::systemTimeZone();

    // The site's host; empty when its address has none.
    static QString host(const QUrl& site);
    // The site's device page: the web app's base with "devices" appended.
    static QUrl devicesPage(const QUrl& site);
    // The question asked before disconnecting a computer that holds paired keys.
    static ConnectionsAlert disconnectAlert();
    // Disconnects, after asking first when `encrypted`; declining (or no answer) keeps the
    // connection.
    static QCoro::Task<void> disconnecting(bool encrypted, SettingsAsk ask, std::function<void()> disconnect);

    view::View body() const;
};

// One device: its symbol, its name and id, and an optional badge.
struct DeviceRow {
    struct Badge {
        QString text;
        view::Color colour;
    };
    Relay::Device device;
    std::optional<Badge> badge{};

    view::View body() const;
};

struct DeviceListSettings {
    RelayAccount relay;
    // The add-device row (EncryptionSettings.h's AddDeviceView), drawn last.
    std::function<view::View()> addDevice{};

    // Another device's badge: "Paired" or "Not paired" only on a paired computer of an account
    // whose encryption is on, for a device with an id; else none.
    std::optional<DeviceRow::Badge> badge(const Relay::Device& device) const;
    view::View body() const;
};

} // namespace merrowby
