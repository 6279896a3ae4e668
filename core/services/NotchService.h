#pragma once

// Alerts at the notch. Only a platform with a notch gives this service; a host without it holds
// none.

#include "core/json/JSONValue.h"

#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <optional>

namespace merrowby {

struct NotchAlert {
    QUuid id;
    QString title;
    QString body;
    std::optional<QString> icon;
    std::optional<QString> tone;
    double seconds = 0;
    std::optional<QString> onClick;
    JSONObject args;
};

class NotchService {
public:
    virtual ~NotchService() = default;

    virtual QCoro::Task<void> show(NotchAlert alert) = 0;
};
} // namespace merrowby
