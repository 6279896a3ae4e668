#pragma once

// Sending to the user's other devices through the relay, and to other apps on this one.

#include "core/json/JSONValue.h"
#include "core/messaging/RelayDevices.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace merrowby {

// Here the device isn't connected: sends to devices fail, and no other app is installed.
class RelayService {
public:
    virtual ~RelayService() = default;

    // (inbox, value, device id (none: every other device), alert) -> devices reached
    virtual QCoro::Task<int> send(QString inbox, JSONValue value, std::optional<QString> device,
                                  std::optional<QString> alert);
    // (inbox, value, file path, device id, alert) -> devices reached
    virtual QCoro::Task<int> sendFile(QString inbox, JSONValue value, QString file, std::optional<QString> device,
                                      std::optional<QString> alert);
    // (app id, inbox, value, hops, optional send) -> deliveries; an optional send to an app that
    // isn't there delivers nothing instead of failing.
    virtual QCoro::Task<int> sendLocal(QString app, QString inbox, JSONValue value, int hops, bool optional);
    // (app id, inbox, value, device id, alert, hops) -> devices reached
    virtual QCoro::Task<int> sendApp(QString app, QString inbox, JSONValue value, std::optional<QString> device,
                                     std::optional<QString> alert, int hops);
};
} // namespace merrowby
