#pragma once

// The small lists of actions a card offers besides buttons: a card's toolbar, a part's context
// menu and a list row's swipe sides, each entry an action item; and what a part lets the user
// drag out of the card. Actions run from a row get the row's item without passing it: the checks
// record those args for the action checks.

#include "core/validate/CheckButtons_p.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class ActionItemChecker final {
public:
    explicit ActionItemChecker(CheckContext& context);

    // One entry of a toolbar, context menu or swipe side: `allowed` its keys, `what` its words
    // in messages ("a context menu item"), `implicitArgs` the args the system hands its action.
    // The paths are joined only for a finding.
    void checkActionItem(const JSONValue& item, const CheckWords::MemberPath& path, const QStringList& allowed,
                         const QString& what, const QStringList& implicitArgs, const BindingContext& context);
    // A part's "context_menu", at its own path.
    void checkContextMenu(const JSONValue& menu, const CheckWords::MemberPath& path, const BindingContext& context);
    // A list's "swipe", at its own path; `context` is the list's, the rows' roots are added.
    void checkSwipe(const JSONValue& swipe, const CheckWords::MemberPath& path, const BindingContext& context);
    // A part's "drag" and "on_dragged"; `part` its members, `path` the part's path.
    void checkDrag(const JSONObject& part, const CheckWords::MemberPath& path, const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ButtonChecker m_buttons;
};
} // namespace merrowby
