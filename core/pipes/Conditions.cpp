// The small condition language of tone thresholds: '<300', '<7 or >=23'.

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace merrowby {

namespace Formatters {

// Reads a threshold text into clauses, each an operator and a number, and uses the same reading to
// tell whether a table maps tones to such texts. One unreadable piece makes the whole text read as
// none, so a caller gets the full list or nothing. The table check discards the clauses and only
// asks whether they could be read.
std::optional<Condition> parseConditions(const QString& text)
{
    // Two-character operators first, so that '<=5' is not read as '<' and '=5'.
    static const std::array<std::pair<QString, ConditionOperator>, 6> operators{{
        {QStringLiteral("<="), ConditionOperator::LessOrEqual},
        {QStringLiteral(">="), ConditionOperator::GreaterOrEqual},
        {QStringLiteral("!="), ConditionOperator::NotEqual},
        {QStringLiteral("<"), ConditionOperator::Less},
        {QStringLiteral(">"), ConditionOperator::Greater},
        {QStringLiteral("="), ConditionOperator::Equal},
    }};
    Condition condition;
    // Empty pieces are kept, so an empty text or a dangling ' or ' leaves a piece without an
    // operator and fails the parse. '<7 or >=23' gives Less 7, then GreaterOrEqual 23.
    for (const QString& piece : text.split(QStringLiteral(" or "), Qt::KeepEmptyParts)) {
        const QString part = Unicode::trimmed(piece);
        const auto found = std::find_if(operators.begin(), operators.end(),
                                        [&](const auto& entry) { return part.startsWith(entry.first); });
        if (found == operators.end())
            return std::nullopt;
        // The loose reader takes exactly one whole floating-point literal, nothing around it.
        const std::optional<double> number = looseNumber(JSONValue(Unicode::trimmed(part.mid(found->first.size()))));
        if (!number)
            return std::nullopt;
        condition.push_back(ConditionClause{found->second, *number});
    }
    return condition;
}

bool isConditionsTable(const PipeArg::Object& entries)
{
    bool anyCondition = false;
    for (const PipeArgEntry& entry : entries) {
        if (entry.key == QStringLiteral("else"))
            continue;
        const QString* text = entry.value().stringValue();
        if (!tones().contains(entry.key) || !text || !parseConditions(*text))
            return false;
        // A table that is empty or holds nothing but 'else' never gets here and is no conditions
        // table.
        anyCondition = true;
    }
    return anyCondition;
}

} // namespace Formatters
} // namespace merrowby
