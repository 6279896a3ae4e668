#pragma once

// The part walk: one part of a card's tree, its kind, the keys that kind takes, the options
// every part takes, then the kind's own check from the table of kinds.

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/KindTable_p.h"

#include <functional>

namespace merrowby {

class PartChecker final {
public:
    // Where a kind's own check looks: the part, the kind it names, the part's path, how many
    // containers deep it stands and what its bindings may read.
    struct Site {
        const JSONObject& part;
        const QString& kind;
        const CheckWords::MemberPath& path;
        int depth;
        const BindingContext& context;
    };
    // A kind's own check. It runs after the options every part takes, and walks a container's
    // children through the checker, one level deeper.
    using KindCheck = std::function<void(PartChecker& parts, const Site& site)>;
    using KindChecks = KindTable<KindCheck, Catalogue::partKindIndex>;

    // One row per kind that has a check of its own, each check in a file of its own: the part
    // kinds' rows (core/catalogue/PartKinds.h) name it by PartCheck, which CheckParts.cpp maps
    // to the check. A kind without a row has the walk's checks alone.
    static const KindChecks& kindChecks();

    explicit PartChecker(CheckContext& context, const KindChecks& kinds = kindChecks());

    CheckContext& context() const { return m_context; }

    // One part of a card's tree, `depth` containers deep: its kind, the keys that kind takes,
    // the options every part takes, then the kind's own check.
    // The path is joined only for a finding.
    void checkPart(const JSONValue& part, const CheckWords::MemberPath& path, int depth, const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    const KindChecks& m_kinds;
};
} // namespace merrowby
