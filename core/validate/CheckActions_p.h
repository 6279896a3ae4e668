#pragma once

// The top-level "actions": each action's name and keys, its args and their types, its
// confirmation, time limit, job and expose flags, and the walk of its steps.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckSteps_p.h"
#include "core/validate/CheckTexts_p.h"

#include <QtGlobal>

#include <optional>

namespace merrowby {

class ActionChecker final {
public:
    // The bounds of an "int:<min>-<max>" arg type.
    struct IntRange {
        qint64 min = 0;
        qint64 max = 0;
        friend bool operator==(const IntRange&, const IntRange&) = default;
    };

    explicit ActionChecker(CheckContext& context);

    // The top-level "actions": each action's name and keys, args, confirm, timeout, job,
    // expose and steps.
    void checkActions(const JSONValue& actions);
    // A question asked before an action runs: a text, or {text, auth}.
    void checkConfirm(const JSONValue& confirm, const CheckWords::MemberPath& path, const BindingContext& context);

    // "text", "int", "int:<min>-<max>", "number", "bool" or "enum:" with options split by "|".
    static bool isArgType(const QString& text);
    // The bounds of "int:<min>-<max>": each an optional "-" and 1 to 15 digits, max not below
    // min; none for any other text.
    static std::optional<IntRange> intRange(const QString& text);
    // An action's time limit, in seconds.
    static constexpr double minActionTimeout = 1;
    static constexpr double maxActionTimeout = 3600;

private:
    CheckContext& m_context;
    TextChecker m_texts;
    StepChecker m_steps;
};
} // namespace merrowby
