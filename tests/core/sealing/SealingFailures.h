#pragma once

// The failure a sealing operation throws, for the sealing suites' expectations.

#include "core/sealing/E2E.h"

#include <functional>
#include <optional>

namespace merrowby::SealingTest {

// The failure `operation` throws; none when it throws nothing.
inline std::optional<E2E::Failure> failureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const E2E::Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// The kind of the failure `operation` throws; none when it throws nothing.
inline std::optional<E2E::Failure::Kind> failureKindOf(const std::function<void()>& operation)
{
    const std::optional<E2E::Failure> failure = failureOf(operation);
    return failure ? std::optional(failure->kind) : std::nullopt;
}

} // namespace merrowby::SealingTest
