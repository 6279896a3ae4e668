/*
 * Adapts a RelayClient to the status menu: a snapshot of its state, callbacks that take a new
 * snapshot whenever the menu asks, and signals that tell the menu when to ask again.
 */
#include "app/tray/RelayMenuStatus.h"

#include "app/relay/RelayClient.h"
// The status menu's headers hold apps by guarded pointers, which need the whole class.
#include "app/runtime/RunningApp.h"

#include <QPointer>

namespace merrowby {

namespace RelayMenuStatus {

RelayFace face(const RelayClient& client)
{
    return RelayFace{client.isConnected(), client.problem(), client.realtime(), client.deviceName(),
                     client.site().toString()};
}

void serve(StatusMenuServices& services, RelayClient& client)
{
    const QPointer<RelayClient> held(&client);
    services.relay = [held]() -> std::optional<RelayFace> {
        if (!held)
            return std::nullopt;
        return face(*held);
    };
    services.commands.connectRelay = [held] {
        if (held)
            held->connect();
    };
}

void follow(RelayClient& client, QObject* context, std::function<void()> changed)
{
    // The braced list needs all four signals to have one type; a signal with other parameters
    // needs a connect of its own. Each connection keeps its own copy of `changed`.
    for (auto signal : {&RelayClient::connectedChanged, &RelayClient::problemChanged, &RelayClient::realtimeChanged,
                        &RelayClient::deviceNameChanged})
        QObject::connect(&client, signal, context, changed);
}

} // namespace RelayMenuStatus
} // namespace merrowby
