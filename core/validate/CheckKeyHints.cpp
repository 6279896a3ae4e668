// A grid's columns and a button's key hint.

#include "core/validate/CheckControls_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::joinPath;

// Takes three forms: a fixed count, an "auto:" text with a width token, or an object giving a
// count per width class. Each branch returns once its form is recognised, so the last line is left
// for the other types.
void ControlChecker::checkGridColumns(const JSONValue& value, const CheckWords::MemberPath& path)
{
    if (value.isNumber()) {
        m_context.number(value, path, 1, maxGridColumns, true);
        return;
    }
    if (const std::optional<QString> text = value.stringValue()) {
        // The anchors \A and \z demand the whole text, so "auto:m " with a trailing space fails.
        // Being static, the pattern is compiled once.
        static const QRegularExpression automatic(QStringLiteral("\\Aauto:(xs|s|m|l|xl)\\z"));
        if (!automatic.match(*text).hasMatch())
            m_context.error(path, QStringLiteral("invalid_value"),
                            QStringLiteral("'columns' text must be \"auto:s\", \"auto:m\" or \"auto:l\" (min column "
                                           "width token)"));
        return;
    }
    // Each class is optional here, so { "narrow": 1 } is enough; the counts present share the
    // range of a plain number.
    if (const JSONObject* classes = value.objectValue()) {
        const QStringList widths{QStringLiteral("narrow"), QStringLiteral("default"), QStringLiteral("wide")};
        m_context.unknownKeys(*classes, widths, path, QStringLiteral("columns"));
        // In ascending order of the width classes' names.
        for (const QString& key : {QStringLiteral("default"), QStringLiteral("narrow"), QStringLiteral("wide")}) {
            if (const JSONValue* count = classes->find(key))
                m_context.number(*count, MemberPath(path, key), 1, maxGridColumns, true);
        }
        return;
    }
    m_context.wrongType(path, QStringLiteral("a number, \"auto:s\" or { \"default\": 3, \"narrow\": 1 }"), value);
}

void ControlChecker::checkShowKeys(const JSONObject& part, const CheckWords::MemberPath& path)
{
    static constexpr QStringView shownKeys[] = {u"keys", u"show_keys"};
    // The results come in the order of shownKeys, so the names on the left have to follow that
    // order. A missing member is null.
    const auto [keys, show] = CheckWords::findEach(part, shownKeys);
    if (keys) {
        if (const std::optional<QString> text = keys->stringValue())
            m_shortcuts.checkShortcutKeys(*text, MemberPath(path, u"keys"), false);
        else
            m_context.wrongType(MemberPath(path, u"keys"), QStringLiteral("text"), *keys);
    }
    if (!show)
        return;
    const MemberPath showPath(path, u"show_keys");
    if (!show->isBool()) {
        m_context.wrongType(showPath, QStringLiteral("true or false"), *show);
        return;
    }
    // Only true needs 'keys'; false without them is fine. A 'keys' of the wrong type still counts
    // as present and gets just its type finding.
    if (show->boolValue() == true && !keys)
        m_context.error(
            showPath, QStringLiteral("missing_key"),
            QStringLiteral("'show_keys' draws the button's 'keys': add \"keys\", e.g. \"keys\": \"mod+r\""));
}
} // namespace merrowby
