#pragma once

// Parts a person acts on (buttons, checklists, links, cells with their tick boxes, the popover a
// button opens) and the small checks several layouts share: a grid's columns and a button's key
// hint.

#include "core/validate/CheckCanvases_p.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckShortcuts_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class PartChecker;

class ControlChecker final {
public:
    explicit ControlChecker(CheckContext& context);

    // A button part: `label` its "button" value. It runs an action or answers, or opens a popover.
    void checkButtonPart(PartChecker& parts, const JSONValue& label, const JSONObject& part,
                         const CheckWords::MemberPath& path, int depth, const BindingContext& context);
    // A checklist part: `items` its "checklist" value. Records the key it writes.
    void checkChecklist(const JSONValue& items, const JSONObject& part, const CheckWords::MemberPath& path,
                        const BindingContext& context);
    // A link part: `label` its "link" value. Records the need to open links.
    void checkLink(const JSONValue& label, const JSONObject& part, const CheckWords::MemberPath& path,
                   const BindingContext& context);

    // A cell part: `title` its "cell" value; its leading and trailing parts stand at its own depth.
    void checkCell(PartChecker& parts, const JSONValue& title, const JSONObject& part,
                   const CheckWords::MemberPath& path, int depth, const BindingContext& context);
    // A cell's tick box: "check" with the action a tick runs.
    void checkTickBox(const JSONObject& part, const CheckWords::MemberPath& path, const BindingContext& context);

    // A button that opens a popover (`popover` its value) instead of running an action; the
    // popover's parts stand one level deeper than the button.
    void checkPopover(PartChecker& parts, const JSONValue& popover, const JSONObject& part,
                      const CheckWords::MemberPath& path, int depth, const BindingContext& context);

    // A grid's "columns": a count, "auto:<size>", or counts per width class.
    void checkGridColumns(const JSONValue& value, const CheckWords::MemberPath& path);
    // A button's "keys" and "show_keys".
    void checkShowKeys(const JSONObject& part, const CheckWords::MemberPath& path);

    static constexpr double maxGridColumns = 6;
    static constexpr int maxPopoverParts = 12;

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
    CanvasChecker m_binds;
    ShortcutChecker m_shortcuts;
};
} // namespace merrowby
