#pragma once

// Field parts: the state key a field writes or the value it shows, the actions its submit and
// its changes run, its options, and the keys that shape how it shows and limits its value, each
// held against the field's type.

#include "core/validate/CheckCanvases_p.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class FieldChecker final {
public:
    explicit FieldChecker(CheckContext& context);

    // A field part: `label` its "field" value, `part` its members.
    void checkField(const JSONValue& label, const JSONObject& part, const CheckWords::MemberPath& path,
                    const BindingContext& context);

    // The type a field takes: its "type" text (known or not), "text" otherwise.
    static QString fieldType(const JSONObject& part);

    // "bind" (a state key the field writes) or "value" (a binding it shows), never both.
    void checkFieldBindOrValue(const JSONObject& part, const CheckWords::MemberPath& path,
                               const BindingContext& context);
    // Warns when the bound key's declared type can't hold what the field stores.
    void checkBindType(const JSONObject& part, const JSONValue& bind, const CheckWords::MemberPath& path);
    // The action a text field's Return runs; it gets no args.
    void checkOnSubmit(const JSONValue& value, const CheckWords::MemberPath& path, const QString& type);

    // One element of "options".
    void checkFieldOption(const JSONValue& option, const CheckWords::MemberPath& path, const QString& type,
                          const BindingContext& context);
    // "style", "live", "format" and "unit".
    void checkFieldFormat(const JSONObject& part, const CheckWords::MemberPath& path, const QString& type,
                          const BindingContext& context);
    // "time", "min", "max" and "step".
    void checkFieldRange(const JSONObject& part, const CheckWords::MemberPath& path, const QString& type,
                         const BindingContext& context);

    static constexpr qsizetype maxOptionIcon = 80;
    static constexpr qsizetype maxFormat = 40;
    static constexpr double minStep = 0.000001;
    static constexpr double maxStep = 1000000000000.0;

private:
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
    CanvasChecker m_binds;
};
} // namespace merrowby
