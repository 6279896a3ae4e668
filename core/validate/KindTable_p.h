#pragma once

// The own checks of a list of kinds (the part kinds, the step kinds), each held at its kind's
// place in the list's index: a kind found by its place runs its check without a lookup by name.

#include "core/base/WordIndex.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <vector>

namespace merrowby {

template <typename Check, const WordIndex& (*Kinds)()>
class KindTable {
public:
    KindTable() : m_checks(size_t(Kinds().words().size())) {}
    KindTable(std::initializer_list<std::pair<QString, Check>> checks) : KindTable()
    {
        for (const auto& [kind, check] : checks)
            insert(kind, check);
    }

    // Puts a kind's check in; a name that is no kind of the list is left out, since it could
    // never run.
    void insert(const QString& kind, Check check)
    {
        if (const qsizetype place = Kinds().placeOf(kind); place >= 0)
            m_checks[size_t(place)] = std::move(check);
    }
    // The check of the kind at that place, or nullptr when it has none.
    const Check* at(int place) const
    {
        const Check& check = m_checks[size_t(place)];
        return check ? &check : nullptr;
    }
    bool contains(const QString& kind) const
    {
        const qsizetype place = Kinds().placeOf(kind);
        return place >= 0 && at(int(place));
    }
    // The kinds that have a check, in the list's order.
    QStringList keys() const
    {
        QStringList kinds;
        for (size_t i = 0; i < m_checks.size(); ++i)
            if (m_checks[i])
                kinds.append(Kinds().words()[qsizetype(i)]);
        return kinds;
    }

private:
    std::vector<Check> m_checks;
};

} // namespace merrowby
