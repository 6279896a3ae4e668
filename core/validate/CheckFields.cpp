// A field part, the state key it writes or the value it shows, and the action its submit runs.

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckFields_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::joinPath;
using CheckWords::quotedList;

namespace {

// Both types pick from a list, so they share the need for 'options' and the way storedType() works
// out what they store.
bool isSelect(const QString& type)
{
    return type == u"select" || type == u"segmented";
}

// The state type a field of this type stores into; none when no comparison is possible (a
// select whose options can't be read here).
std::optional<QString> storedType(const QString& type, const JSONObject& part)
{
    // The answer is one of "bool", "number" and "text", the words that checkBindType() compares
    // with the declared type of the state key. A date counts as a number, and types not named
    // here, such as "search" or "time", fall through to "text".
    if (type == u"toggle")
        return QStringLiteral("bool");
    if (type == u"number" || type == u"stepper" || type == u"slider" || type == u"date")
        return QStringLiteral("number");
    if (!isSelect(type))
        return QStringLiteral("text");
    const JSONArray* options = part.value(QStringLiteral("options")).arrayValue();
    // A binding in place of the list, or an empty list, gives no answer, and checkBindType() then
    // stays silent instead of guessing.
    if (!options || options->empty())
        return std::nullopt;
    // The field stores numbers only if each option is an object whose 'value' is a number. Values
    // 1 and 2 give "number"; adding the plain string "two" makes the whole field "text".
    for (const JSONValue& option : *options) {
        const JSONObject* members = option.objectValue();
        const JSONValue* value = members ? members->find(QStringLiteral("value")) : nullptr;
        if (!value || !value->isNumber())
            return QStringLiteral("text");
    }
    return QStringLiteral("number");
}

} // namespace

// The helpers are built on the same context, so their findings and this class's own end up in one
// place.
FieldChecker::FieldChecker(CheckContext& context)
    : m_context(context),
      m_texts(context),
      m_values(context),
      m_binds(context)
{}

// A missing type, or one that isn't text, counts as "text". An unknown word is returned unchanged,
// so callers must cope with types that aren't in the catalogue.
QString FieldChecker::fieldType(const JSONObject& part)
{
    return part.value(QStringLiteral("type")).stringValue().value_or(QStringLiteral("text"));
}

void FieldChecker::checkField(const JSONValue& label, const JSONObject& part, const CheckWords::MemberPath& path,
                              const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    m_texts.checkTextOrBinding(label, at(u"field"), context);
    // A wrong type is reported but doesn't stop the field. The checks below go on with the word as
    // written, so "slidr" with 'live' also gets the error that 'live' is for sliders.
    if (const JSONValue* type = part.find(QStringLiteral("type")))
        m_context.oneOf(*type, Catalogue::fieldTypes(), at(u"type"));
    const QString type = fieldType(part);

    checkFieldBindOrValue(part, path, context);
    if (const JSONValue* placeholder = part.find(QStringLiteral("placeholder")))
        m_texts.checkTextOrBinding(*placeholder, at(u"placeholder"), context);
    if (const JSONValue* mono = part.find(QStringLiteral("mono"))) {
        m_context.boolean(*mono, at(u"mono"));
        if (type != u"textarea")
            m_context.error(at(u"mono"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'mono' is for textarea fields (editing Markdown, .env or code)"));
    }
    if (const JSONValue* disabled = part.find(QStringLiteral("disabled")))
        m_texts.checkTextOrBinding(*disabled, at(u"disabled"), context);
    // on_submit needs the field's type to decide whether it is allowed, while on_change is given
    // the whole part.
    if (const JSONValue* submit = part.find(QStringLiteral("on_submit")))
        checkOnSubmit(*submit, at(u"on_submit"), type);
    if (const JSONValue* change = part.find(QStringLiteral("on_change")))
        m_values.checkOnChange(*change, at(u"on_change"), part);

    if (const JSONValue* options = part.find(QStringLiteral("options"))) {
        if (!isSelect(type))
            m_context.error(at(u"options"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'options' is for select and segmented fields"));
        // A written list is checked option by option, even on a field type that takes none.
        // Anything else is handed on as a list value, which is where a binding to a list goes.
        if (const JSONArray* elements = options->arrayValue()) {
            const MemberPath optionsPath = at(u"options");
            for (size_t i = 0; i < elements->size(); ++i)
                checkFieldOption((*elements)[i], MemberPath::element(optionsPath, i), type, context);
        } else {
            m_values.checkListValue(*options, at(u"options"), context);
        }
    } else if (isSelect(type)) {
        // Reached only when the key is absent, so a select with bad options isn't also told that
        // they are missing.
        m_context.error(at(u"options"), QStringLiteral("missing_key"),
                        QStringLiteral("A ") + type
                            + QStringLiteral(" field needs 'options': a list of strings, of { \"label\", \"value\" }, "
                                             "or a binding to one"));
    }
    checkFieldFormat(part, path, type, context);
    checkFieldRange(part, path, type, context);
}

// A field either writes a state key through 'bind' or shows a 'value' and reacts through
// 'on_change'. Having neither or both is an error that ends the check, because it isn't clear
// which set of rules to apply.
void FieldChecker::checkFieldBindOrValue(const JSONObject& part, const CheckWords::MemberPath& path,
                                         const BindingContext& context)
{
    const JSONValue* bind = part.find(QStringLiteral("bind"));
    const JSONValue* value = part.find(QStringLiteral("value"));
    const MemberPath bindPath(path, u"bind");
    const MemberPath valuePath(path, u"value");
    if (!bind && !value) {
        m_context.error(bindPath, QStringLiteral("missing_key"),
                        m_context.showUI ? QStringLiteral("A field needs 'bind', e.g. \"bind\": \"$ui.name\"")
                                         : QStringLiteral("A field needs 'bind': a state key like \"$query\" (or "
                                                          "'value' plus 'on_change' to show a source's value)"));
        return;
    }
    if (bind && value) {
        m_context.error(valuePath, QStringLiteral("conflict"),
                        QStringLiteral("A field has 'bind' (a state key it writes) or 'value' (a binding it shows, "
                                       "with on_change), not both. Drop one"));
        return;
    }
    if (value) {
        // show_ui gets its answers through bound keys, so 'value' is refused there before its
        // binding is looked at.
        if (m_context.showUI) {
            m_context.error(valuePath, QStringLiteral("not_in_show_ui"),
                            QStringLiteral("show_ui fields need 'bind', e.g. \"bind\": \"$ui.name\": the answer comes "
                                           "back in values.<name>"));
            return;
        }
        m_texts.checkTextOrBinding(*value, valuePath, context);
        // Without 'bind' there is no state key to hold the pick, so 'on_change' is what carries it
        // on. The error is placed at the absent key.
        if (!part.contains(QStringLiteral("on_change")))
            m_context.error(MemberPath(path, u"on_change"), QStringLiteral("missing_key"),
                            QStringLiteral("A field that shows 'value' needs 'on_change': the action that does "
                                           "something with the user's pick ($args.value). Or use 'bind' to keep the "
                                           "pick in a state key"));
        return;
    }
    m_binds.checkBind(*bind, bindPath, QStringLiteral("bind"));
    checkBindType(part, *bind, bindPath);
    // The key is recorded even if the type check above gave a warning, since the field still
    // writes to it.
    if (const std::optional<QString> key = m_context.boundKey(*bind))
        m_context.fieldBinds.insert(*key);
}

// Compares what the field would store with the declared type of the state key, and gives a
// warning, not an error. A stepper bound to "$count" declared as text is told that it stores
// number, with "number" and "any" offered as replacements.
void FieldChecker::checkBindType(const JSONObject& part, const JSONValue& bind, const CheckWords::MemberPath& path)
{
    const std::optional<QString> text = bind.stringValue();
    if (!text || m_context.showUI)
        return;
    const std::optional<QString> key = m_context.boundKey(bind);
    if (!key)
        return;
    // A key without a declared type is left alone here, and "any" accepts what every field stores,
    // so neither has anything to compare.
    const QString* declared = m_context.declared.stateTypes.typeOf(*key);
    if (!declared || *declared == u"any")
        return;
    const QString type = fieldType(part);
    const std::optional<QString> expected = storedType(type, part);
    if (!expected || *declared == *expected)
        return;
    // The wording changes for the sentence alone. The suggested declaration below uses *expected,
    // since "bool" is the word that the comparison above goes by.
    const QString stored = *expected == u"bool" ? QStringLiteral("true/false") : *expected;
    m_context.warning(path, QStringLiteral("bind_type"),
                      QStringLiteral("A ") + type + QStringLiteral(" field stores ") + stored
                          + QStringLiteral(", but '") + *text + QStringLiteral("' is declared as ") + *declared
                          + QStringLiteral(". Declare it as \"") + *expected + QStringLiteral("\" (or \"any\")"),
                      QStringList{*expected, QStringLiteral("any")});
}

// Tests where the field is shown, then its type, then the action, and stops at the first failure.
// A field without a type passes the second test, because fieldType() gives "text" for it.
void FieldChecker::checkOnSubmit(const JSONValue& value, const CheckWords::MemberPath& path, const QString& type)
{
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui fields can't run actions: use a button with \"submit\""));
        return;
    }
    if (type != u"text" && type != u"search" && type != u"textarea") {
        m_context.error(path, QStringLiteral("not_for_this_kind"),
                        QStringLiteral("'on_submit' is for text, search and textarea fields, not ") + type,
                        QStringList{QStringLiteral("text"), QStringLiteral("search"), QStringLiteral("textarea")});
        return;
    }
    const std::optional<QString> action = m_context.text(value, path);
    // The arguments are looked up only after the name has passed checkActionName(), so an unknown
    // action isn't also reported for its arguments.
    if (!action || !m_texts.checkActionName(*action, path))
        return;
    const QStringList& args = m_context.declared.argNames(*action);
    if (args.isEmpty())
        return;
    // on_submit is a bare action name with no place for arguments, so an action that declares even
    // one is refused. The message lists their names and points to the state key as the way to pass
    // the value.
    m_context.error(path, QStringLiteral("missing_args"),
                    QStringLiteral("on_submit runs '") + *action + QStringLiteral("' with no args, but it needs ")
                        + quotedList(args) + QStringLiteral(". Have the action read the field's state key instead"),
                    args);
}
} // namespace merrowby
