// Breakdown items and scales of hues.

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckBreakdowns_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

bool isBindingText(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && text->startsWith(u'$');
}

} // namespace

BreakdownChecker::BreakdownChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

void BreakdownChecker::checkBreakdownItem(const JSONValue& item, const CheckWords::MemberPath& path,
                                          const BindingContext& context)
{
    if (item.isNumber())
        return;
    if (const JSONObject* members = item.objectValue()) {
        m_context.unknownKeys(*members, Catalogue::breakdownKeys(), path, QStringLiteral("a breakdown item"));
        if (const JSONValue* value = members->find(QStringLiteral("value")))
            m_values.checkNumberOrBinding(*value, MemberPath(path, u"value"), context);
        else
            m_context.error(MemberPath(path, u"value"), QStringLiteral("missing_key"),
                            QStringLiteral("A breakdown item needs 'value': a number or a binding"));
        if (const JSONValue* hue = members->find(QStringLiteral("hue")))
            m_texts.oneOfOrBinding(*hue, Catalogue::hues(), MemberPath(path, u"hue"), context);
        if (const JSONValue* label = members->find(QStringLiteral("label")))
            m_texts.checkTextOrBinding(*label, MemberPath(path, u"label"), context);
        return;
    }
    if (isBindingText(item)) {
        m_texts.checkTextOrBinding(item, path, context);
        return;
    }
    m_context.wrongType(path,
                        QStringLiteral("a part of the whole like { \"value\": 12, \"hue\": \"blue\", \"label\": "
                                       "\"Apps\" }"),
                        item);
}

void BreakdownChecker::checkScale(const JSONValue& scale, const CheckWords::MemberPath& path,
                                  const BindingContext& context)
{
    const JSONArray* hues = scale.arrayValue();
    if (!hues) {
        if (isBindingText(scale))
            m_texts.checkTextOrBinding(scale, path, context);
        else
            m_context.wrongType(path, QStringLiteral("a list of 2–5 hues, e.g. [\"blue\", \"green\", \"yellow\"]"),
                                scale);
        return;
    }
    if (hues->size() < size_t(minScaleHues) || hues->size() > size_t(maxScaleHues)) {
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("A scale has 2 to 5 hues, from start to end, e.g. [\"red\", \"yellow\", "
                                       "\"green\"]"),
                        Catalogue::hues());
        if (hues->empty())
            return;
    }
    // A scale's elements are hue names, never bindings.
    for (size_t i = 0; i < hues->size(); ++i)
        m_context.oneOf((*hues)[i], Catalogue::hues(), MemberPath::element(path, i));
}
} // namespace merrowby
