#pragma once

// The top-level "shortcuts" (one that opens the app, and some for actions) and the rule of a
// key combination, which the part checks reuse for keys shown on cards.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

#include <optional>

namespace merrowby {

class ShortcutChecker final {
public:
    explicit ShortcutChecker(CheckContext& context);

    // The top-level "shortcuts": "open", then each action's shortcut or list of shortcuts.
    void checkShortcuts(const JSONValue& shortcuts);
    // One shortcut object: `forAction` for an action's shortcut, `inList` for an element of an
    // action's list of them.
    void checkShortcut(const JSONValue& shortcut, const QString& path, bool forAction, bool inList);
    // invalid_shortcut for a key combination that shortcutProblem refuses.
    void checkShortcutKeys(const QString& keys, const QString& path, bool global);

    // The first problem of a key combination ("mod+opt+d"), or none when it is valid. A global
    // shortcut needs a modifier. Pure.
    static std::optional<QString> shortcutProblem(const QString& keys, bool global);

    static constexpr int maxShortcutsPerAction = 10;

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
};
} // namespace merrowby
