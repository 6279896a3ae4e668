#pragma once

// An app's sends to the user's other devices through the relay client: the send record,
// sealed whenever this device must seal (and refused, before anything goes out, when it must
// and can't), posted to the site; a send with a file is the client's own `sendFile`. Given to
// each app's LocalSends as its way to other devices. Main thread only.

#include "core/services/RelayService.h"

#include <QPointer>
#include <QString>

namespace merrowby {

class RelayClient;

class RelayDeviceSends final : public RelayService {
public:
    // `app` is the sending app; a client gone meanwhile fails the send as not connected.
    RelayDeviceSends(RelayClient* client, QString app);

    QCoro::Task<int> send(QString inbox, JSONValue value, std::optional<QString> device,
                          std::optional<QString> alert) override;
    QCoro::Task<int> sendFile(QString inbox, JSONValue value, QString file, std::optional<QString> device,
                              std::optional<QString> alert) override;
    QCoro::Task<int> sendApp(QString app, QString inbox, JSONValue value, std::optional<QString> device,
                             std::optional<QString> alert, int hops) override;

private:
    // Posts one record for `target` (an app id) and gives how many devices it reached.
    QCoro::Task<int> post(QString target, QString inbox, JSONValue value, std::optional<QString> device,
                          std::optional<QString> alert, std::optional<QString> fromApp, int hops);

    QPointer<RelayClient> m_client;
    QString m_app;
};

} // namespace merrowby
