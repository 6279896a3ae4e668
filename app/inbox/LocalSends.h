#pragma once

// The sends of one app's runs: to an inbox of another app of the program's library through
// `deliverToInbox`, exactly as a post from any other door arrives there, with this app as the
// sender and the hop count carried on; sends to other devices go to `devices` (the relay
// client's, app/relay/RelayDeviceSends.h; without one, the engine's base, which says the device
// isn't connected).
//
// Main thread only.

#include "core/services/RelayService.h"

#include <QString>

#include <memory>

namespace merrowby {

struct Program;

class LocalSends final : public RelayService {
public:
    // `program` outlives the sends; its library is the one the sends find their apps in.
    LocalSends(const Program& program, QString sender, std::shared_ptr<RelayService> devices = nullptr);

    QCoro::Task<int> send(QString inbox, JSONValue value, std::optional<QString> device,
                          std::optional<QString> alert) override;
    QCoro::Task<int> sendFile(QString inbox, JSONValue value, QString file, std::optional<QString> device,
                              std::optional<QString> alert) override;
    // 1 once the target's inbox took the value. Throws ActionFailure when the app isn't
    // installed here or has no such inbox (an optional send answers 0 instead), and with the
    // inbox's own sentence when it refused.
    QCoro::Task<int> sendLocal(QString app, QString inbox, JSONValue value, int hops, bool optional) override;
    QCoro::Task<int> sendApp(QString app, QString inbox, JSONValue value, std::optional<QString> device,
                             std::optional<QString> alert, int hops) override;

private:
    const Program& m_program;
    QString m_sender;
    std::shared_ptr<RelayService> m_devices;
};

} // namespace merrowby
