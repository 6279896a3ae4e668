#pragma once

// Texts and bindings: values that are text or a binding, a binding's root, path and pipes held
// against what the document declares and what the place of the text allows, action names,
// state keys and icon names. Every other area checks its texts through here.

#include "core/syntax/Expression.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckWords_p.h"

#include <optional>
#include <set>

namespace merrowby {

class TextChecker final {
public:
    explicit TextChecker(CheckContext& context);

    // The paths are joined only for a finding (CheckWords::MemberPath).
    // A value that is text or a binding: a bool or a number gives a literal of its plain
    // text; a text gives its parsed expression (also when its bindings had findings); any
    // other value, or a text that does not parse, gives none after recording. The expression
    // lives as long as the context.
    const Expression* checkTextOrBinding(const JSONValue& value, const CheckWords::MemberPath& path,
                                         const BindingContext& context);
    // One binding's root, path and pipes; findings at the path of the value holding it.
    void checkBinding(const Binding& binding, const CheckWords::MemberPath& path, const BindingContext& context);
    // A binding's root and path against the declarations and the context.
    void checkBindingPath(const QString& root, const QStringList& bindingPath, const CheckWords::MemberPath& path,
                          const BindingContext& context);
    // The root forms a binding may use in the context, in the order messages list them.
    QStringList availableRoots(const BindingContext& context) const;
    // unavailable_root with the available roots as the allowed list.
    void unavailableRoot(const QString& message, const CheckWords::MemberPath& path, const BindingContext& context);
    // Whether the action is declared; unknown_action when it isn't.
    bool checkActionName(const QString& name, const CheckWords::MemberPath& path);
    // The name rule for a state key, and reserved_name for a key that a built-in root owns.
    void checkStateKey(const QString& key, const CheckWords::MemberPath& path);
    // A text starting with "$" is checked as text or a binding, anything else with oneOf.
    void oneOfOrBinding(const JSONValue& value, const QStringList& allowed, const CheckWords::MemberPath& path,
                        const BindingContext& context);
    // Every text anywhere inside the value, as text or a binding, at its own path.
    void checkTextsDeep(const JSONValue& value, const CheckWords::MemberPath& path, const BindingContext& context);
    // An icon name: one plain name without spaces, or a binding that gives one.
    void checkSymbol(const JSONValue& value, const QString& path, const BindingContext& context);
    static constexpr qsizetype maxSymbolLength = 80;

private:
    CheckContext& m_context;
};
} // namespace merrowby
