#pragma once

// Where and how the app shows itself: the top-level "views" with their app tabs and the
// menu-bar status, and the top-level "style".

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class ViewChecker final {
public:
    explicit ViewChecker(CheckContext& context);

    // The top-level "views": which views, their keys, the card or tabs each opens on, and the
    // menu-bar status's icon, tone, fill and text colour (whose combinations only warn).
    void checkViews(const JSONValue& views);
    // A floating or phone view's "tabs"; `hasCard` when the view also names a "card".
    void checkAppTabs(const JSONValue& tabs, const CheckWords::MemberPath& path, bool hasCard);
    // The top-level "style": accent colour and density.
    void checkStyle(const JSONValue& style);

    static constexpr qsizetype maxViewIconLength = 80;
    static constexpr qsizetype maxTabLabelLength = 24;
    static constexpr int minAppTabs = 2;

private:
    // unknown_card or card_needs_params for a card a view or tab opens on; `paramsHint` ends
    // the params message.
    void checkOpenedCard(const QString& card, const CheckWords::MemberPath& path, const QString& paramsHint);

    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
