#pragma once

// The document's cards: the list, each card's own keys, its id, params, poster style and
// toolbar; the layout and footer go to the part walk.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class CardChecker final {
public:
    explicit CardChecker(CheckContext& context);

    // The document's "cards": the list, then each card's keys, id, params, style, layout,
    // footer and toolbar.
    void checkCards(const JSONValue& cards);
    // A card's "style": its look, and the fill and text colours only a poster shows.
    void checkCardStyle(const JSONValue& style, const QString& path, const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    PartChecker m_parts;
};
} // namespace merrowby
