#pragma once

// What a click runs: the one check of a button's choice between an app's action (`on`, with
// `args`) and a show_ui answer (`submit`), with the look keys every clickable thing shares; how
// a button or menu places its icon; one item of a menu. Toolbars, context menus, swipes, cells,
// drop zones and menus all end in checkButton.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class ButtonChecker final {
public:
    explicit ButtonChecker(CheckContext& context);

    // The members of a button, menu item or action item at `path`: style, size, confirm,
    // disabled, the key hint, then `on` and `args` in an app, or `submit` in a show_ui card.
    void checkButton(const JSONObject& members, const CheckWords::MemberPath& path, const BindingContext& context);
    // The same check of what a click runs, given its members one by one (none where absent), for
    // a click whose other members are another part's: a cell's row, a menu's main half, an
    // action item. `keyHint` holds the key hint's members, when the click has one.
    struct Click {
        const JSONValue* style = nullptr;
        const JSONValue* size = nullptr;
        const JSONValue* confirm = nullptr;
        const JSONValue* disabled = nullptr;
        const JSONValue* on = nullptr;
        const JSONValue* args = nullptr;
        const JSONValue* submit = nullptr;
        const JSONObject* keyHint = nullptr;
    };
    void checkClick(const Click& click, const CheckWords::MemberPath& path, const BindingContext& context);
    // How a button or menu part places its icon: `layout` and `icon_only`.
    void checkButtonLayout(const JSONObject& members, const CheckWords::MemberPath& path);
    // One element of a menu's items, or its item template.
    void checkMenuItem(const JSONValue& item, const CheckWords::MemberPath& path, const BindingContext& context);

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
