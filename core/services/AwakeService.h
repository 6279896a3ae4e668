#pragma once

// Keeping the device (and its display) awake.

#include "core/json/JSONValue.h"

#include <QCoroTask>

#include <optional>

namespace merrowby {

// What the keep-awake step asks for.
struct AwakeRequest {
    static constexpr double maxMinutes = 1440; // one day

    bool display = false;          // also keep the display awake
    std::optional<double> minutes; // none: until stopped

    // The argument of "awake.start": null or {} give the plain request; throws ActionFailure.
    static AwakeRequest from(const JSONValue& value);

    friend bool operator==(const AwakeRequest&, const AwakeRequest&) = default;
};
size_t qHash(const AwakeRequest& request, size_t seed = 0);

// The base can't and fails.
class AwakeService {
public:
    virtual ~AwakeService() = default;

    // A request starts keeping awake, none stops.
    virtual QCoro::Task<void> keep(std::optional<AwakeRequest> request);
};
} // namespace merrowby
