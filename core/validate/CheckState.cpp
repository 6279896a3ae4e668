/*
 * Checks the declared state keys: the name, the allowed members, the type, and whether the default
 * suits that type. Each key is handled separately, and a problem in one moves on to the next
 * without ending the walk. The type is read first because both "keep_days" and the default are
 * judged against it. Findings go to the shared CheckContext, and nothing is returned.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckState_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

namespace {

// Whether a default of this kind can start a key of the type; an unknown type fits nothing.
bool fits(const JSONValue& value, const QString& type)
{
    // "any" isn't handled here and would end in false like an unknown type, so the caller must let
    // it through before asking.
    if (type == u"text")
        return value.isString();
    if (type == u"number")
        return value.isNumber();
    if (type == u"bool")
        return value.isBool();
    if (type == u"list")
        return value.isArray();
    if (type == u"object")
        return value.isObject();
    return false;
}

} // namespace

StateChecker::StateChecker(CheckContext& context) : m_context(context), m_texts(context) {}

void StateChecker::checkState(const JSONValue& state)
{
    const QString statePath = QStringLiteral("state");
    const JSONObject* keys = m_context.object(state, statePath, QStringLiteral("an object"));
    if (!keys)
        return;
    for (const JSONObject::Member* member : keys->byCodePoints()) {
        const QString& key = member->key;
        const MemberPath path(statePath, key);
        // A bad name doesn't skip the declaration, so both can be reported in one run.
        m_texts.checkStateKey(key, path);
        const JSONObject* declaration = m_context.object(
            member->value, path, QStringLiteral("a state declaration like { \"type\": \"list\", \"default\": [] }"));
        if (!declaration)
            continue;
        m_context.unknownKeys(*declaration, Catalogue::stateKeys(), path, QStringLiteral("a state declaration"));
        static constexpr QStringView declarationKeys[] = {u"type", u"sync", u"keep_days", u"default"};
        // The results come in the order of declarationKeys, so the names on the left must keep
        // that order. Swapping two entries on one side only would check the wrong member without
        // any compile error.
        const auto [type, sync, keepDays, initial] = CheckWords::findEach(*declaration, declarationKeys);
        // Nothing else can be judged without a type, so the rest of this declaration is skipped
        // and only the missing key is reported.
        if (!type) {
            m_context.error(MemberPath(path, u"type"), QStringLiteral("missing_key"),
                            QStringLiteral("State '") + key + QStringLiteral("' needs 'type'"),
                            Catalogue::stateTypes());
            continue;
        }
        m_context.oneOf(*type, Catalogue::stateTypes(), MemberPath(path, u"type"));
        // This is empty when "type" isn't text. The default is then left alone, while "keep_days"
        // is still examined.
        const std::optional<QString> typeText = type->stringValue();
        if (sync)
            m_context.boolean(*sync, MemberPath(path, u"sync"));
        if (keepDays)
            checkKeepDays(*keepDays, typeText, MemberPath(path, u"keep_days"));
        // A missing or null default is fine for each type, and "any" takes every default. With
        // type "number", 0 passes and "0" is reported, because text isn't converted. The null test
        // must come before fits(), which would refuse null.
        if (!initial || !typeText || *typeText == u"any" || initial->isNull() || fits(*initial, *typeText))
            continue;
        m_context.error(MemberPath(path, u"default"), QStringLiteral("wrong_type"),
                        QStringLiteral("State '") + key + QStringLiteral("' is ") + *typeText
                            + QStringLiteral(", but its default is ") + CheckWords::found(*initial));
    }
}

void StateChecker::checkKeepDays(const JSONValue& value, const std::optional<QString>& type, const MemberPath& path)
{
    // An empty type is unequal to "list" too, so it is reported here with "this type" in place of
    // a name. There is no return, so the value is still checked below.
    if (type != QStringLiteral("list"))
        m_context.error(path, QStringLiteral("not_for_this_type"),
                        QStringLiteral("'keep_days' only applies to a list (it drops rows older than that by their "
                                       "'at'), not ")
                            + type.value_or(QStringLiteral("this type")));
    // Text goes to the text check and only a real number is held to the range from minKeepDays to
    // maxKeepDays.
    if (value.isString())
        m_texts.checkTextOrBinding(value, path, {});
    else if (value.isNumber())
        m_context.number(value, path, minKeepDays, maxKeepDays);
    else
        m_context.wrongType(path, QStringLiteral("a number of days like 30, or a binding like \"$settings.days\""),
                            value);
}
} // namespace merrowby
