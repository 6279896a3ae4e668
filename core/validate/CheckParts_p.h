#pragma once

// The part walk: one part of a card's tree, its kind, the keys that kind takes and the options
// every part takes.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class PartChecker final {
public:
    explicit PartChecker(CheckContext& context);

    // One part of a card's tree, `depth` containers deep: its kind, the keys that kind takes,
    // the options every part takes, then the kind's own checks.
    void checkPart(const JSONValue& part, const QString& path, int depth,
                   const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
