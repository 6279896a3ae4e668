#pragma once

// What the on-device model does: generating text or values, and translating.

#include "core/json/JSONValue.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace merrowby {

namespace OnDeviceAI {
struct Request {
    QString app;
    QString prompt;
    std::optional<JSONValue> shape;
};
} // namespace OnDeviceAI

namespace Translate {
struct Request {
    QString text;
    std::optional<QString> from;
    QString to;
};
} // namespace Translate

// The base has no model: both fail with their sentence.
class IntelligenceService {
public:
    virtual ~IntelligenceService() = default;

    virtual QCoro::Task<JSONValue> generate(OnDeviceAI::Request request);
    virtual QCoro::Task<QString> translate(Translate::Request request);
};
} // namespace merrowby
