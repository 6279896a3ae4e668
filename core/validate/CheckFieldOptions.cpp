// A field's options, and the keys that shape how it shows and limits its value: each goes with
// some field types only, and its value is read all the same on the others.

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/pipes/Formatters.h"
#include "core/pipes/PipeTable.h"
#include "core/validate/CheckFields_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::didYouMean;
using CheckWords::joinPath;

// An option is plain text or an object, and other kinds of value are reported once and left.
// Inside an object the errors add up, so a missing 'value' doesn't hide a problem with 'label' or
// 'icon'.
void FieldChecker::checkFieldOption(const JSONValue& option, const CheckWords::MemberPath& path, const QString& type,
                                    const BindingContext& context)
{
    // Plain text has no keys to check and is accepted as it stands. storedType() counts such an
    // option as a text value.
    if (option.isString())
        return;
    const JSONObject* members = option.objectValue();
    if (!members) {
        m_context.wrongType(path, QStringLiteral("text"), option);
        return;
    }
    m_context.unknownKeys(*members, {QStringLiteral("label"), QStringLiteral("value"), QStringLiteral("icon")}, path,
                          QStringLiteral("an option"));
    // 'value' has to be a number or text, so true, null, a list or an object is refused. Its text
    // isn't checked for bindings here, unlike that of 'label'. When it is absent, the error uses
    // the path it would have had.
    const JSONValue* value = members->find(QStringLiteral("value"));
    if (!value)
        m_context.error(MemberPath(path, u"value"), QStringLiteral("missing_key"),
                        QStringLiteral("An option needs 'value': the text or number stored when it's picked"));
    else if (!value->isNumber() && !value->isString())
        m_context.error(MemberPath(path, u"value"), QStringLiteral("wrong_type"),
                        QStringLiteral("An option's 'value' is text or a number"));
    if (const JSONValue* label = members->find(QStringLiteral("label")))
        m_texts.checkTextOrBinding(*label, MemberPath(path, u"label"), context);
    if (const JSONValue* icon = members->find(QStringLiteral("icon"))) {
        const MemberPath iconPath(path, u"icon");
        // The type error doesn't end the check: the icon's text is still held to maxOptionIcon
        // below.
        if (type != u"segmented")
            m_context.error(iconPath, QStringLiteral("not_for_this_kind"),
                            QStringLiteral("An option's 'icon' is for segmented fields"));
        m_context.text(*icon, iconPath, maxOptionIcon);
    }
}

void FieldChecker::checkFieldFormat(const JSONObject& part, const CheckWords::MemberPath& path, const QString& type,
                                    const BindingContext& context)
{
    const auto at = [&](const QString& key) { return MemberPath(path, key); };
    if (const JSONValue* style = part.find(QStringLiteral("style"))) {
        // The catalogue lists the style words by field type, so one lookup answers two questions.
        // A type without an entry takes no style, and a type with one is held to its own words,
        // not to those of another type.
        const auto words = Catalogue::fieldStyles().constFind(type);
        if (words != Catalogue::fieldStyles().constEnd())
            m_context.oneOf(*style, *words, at(QStringLiteral("style")));
        else
            m_context.error(at(QStringLiteral("style")), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'style' is for toggle (switch, checkbox, check) and date (compact, "
                                           "graphical) fields"));
    }
    if (const JSONValue* live = part.find(QStringLiteral("live"))) {
        m_context.boolean(*live, at(QStringLiteral("live")));
        if (type != u"slider")
            m_context.error(at(QStringLiteral("live")), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'live' is for slider fields"));
    }
    // The two keys share a loop because the same field types and the same length limit, maxFormat,
    // apply to both. They part once the text has been read.
    for (const QString& key : {QStringLiteral("format"), QStringLiteral("unit")}) {
        const JSONValue* value = part.find(key);
        if (!value)
            continue;
        const QString keyPath = at(key);
        if (type != u"slider" && type != u"stepper")
            m_context.error(keyPath, QStringLiteral("not_for_this_kind"),
                            u'\'' + key + QStringLiteral("' is for slider and stepper fields"));
        const std::optional<QString> text = m_context.text(*value, keyPath, maxFormat);
        if (!text)
            continue;
        // A unit is text that may hold a binding, so it ends here. A format goes on to be parsed
        // as a pipe.
        if (key == u"unit") {
            m_texts.checkTextOrBinding(*value, keyPath, context);
            continue;
        }
        // The format is the pipe part of a binding, so it reads as one after "$value | ".
        const Bindings::ParseResult parsed = Bindings::parse(QStringLiteral("$value | ") + *text);
        // A text that doesn't parse gives null here and gets the same error as a wrong number of
        // pipes. "number:1" is read as "$value | number:1", which has one pipe and passes.
        // "number:1 | percent" has two and is refused.
        const Binding* binding = parsed ? parsed.expression->bindingValue() : nullptr;
        const QStringList& names = Formatters::names();
        if (!binding || binding->pipes.size() != 1) {
            m_context.error(keyPath, QStringLiteral("invalid_value"),
                            QStringLiteral("'format' is one formatter as it would follow a '|', e.g. \"percent\" or "
                                           "\"number:1\""),
                            names);
            continue;
        }
        // $value was added just to make the text parse, so its own path isn't checked. Bindings
        // used as arguments of the formatter come from the app and must resolve in this context.
        for (const Binding& argument : binding->argumentBindings())
            m_texts.checkBindingPath(argument.root, argument.path, keyPath, context);
        const Pipe& pipe = binding->pipes.front();
        // The name is settled before the arguments, because argument rules belong to a known
        // formatter. An unknown name gets a suggestion instead, and its arguments aren't judged.
        if (Formatters::findPipe(pipe.name)) {
            if (const std::optional<QString> problem = Formatters::argumentProblem(pipe.name, pipe.args))
                m_context.error(keyPath, QStringLiteral("bad_formatter_args"), *problem);
        } else {
            m_context.error(keyPath, QStringLiteral("unknown_formatter"),
                            QStringLiteral("Unknown formatter '") + pipe.name + QStringLiteral("'.")
                                + didYouMean(pipe.name, names),
                            names);
        }
    }
}

// Judges each key by itself first and compares 'min' with 'max' at the end, when the kind of both
// values can be tested. None of the checks returns early, so one field can collect several errors.
void FieldChecker::checkFieldRange(const JSONObject& part, const CheckWords::MemberPath& path, const QString& type,
                                   const BindingContext& context)
{
    const auto at = [&](const QString& key) { return MemberPath(path, key); };
    const bool date = type == u"date";
    const bool slider = type == u"slider";
    // Sliders and steppers share the rules for 'step' and for the order of the bounds. Dates share
    // just the right to have 'min' and 'max'.
    const bool stepped = slider || type == u"stepper";
    if (const JSONValue* time = part.find(QStringLiteral("time"))) {
        m_context.boolean(*time, at(QStringLiteral("time")));
        if (!date)
            m_context.error(at(QStringLiteral("time")), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'time' is for date fields (for a time of day alone, use \"type\": "
                                           "\"time\")"));
    }
    for (const QString& key : {QStringLiteral("min"), QStringLiteral("max")}) {
        const JSONValue* value = part.find(key);
        if (!value)
            continue;
        const QString keyPath = at(key);
        // The value is still read after this error: "min": "a" on a text field gives
        // not_for_this_kind and then invalid_value.
        if (!stepped && !date)
            m_context.error(keyPath, QStringLiteral("not_for_this_kind"),
                            u'\'' + key + QStringLiteral("' is for slider, stepper and date fields"));
        if (value->isNumber())
            continue;
        const std::optional<QString> text = value->stringValue();
        // For a date, text has to begin with '$'. "tomorrow" is refused, and so is a template such
        // as "{$day}", because it begins with a brace. On a slider or stepper even a binding is
        // refused, so the bounds are known when the app is checked.
        if (date && text && text->startsWith(u'$'))
            m_texts.checkTextOrBinding(*value, keyPath, context);
        else
            m_context.error(
                keyPath, QStringLiteral("invalid_value"),
                u'\'' + key
                    + (date ? QStringLiteral("' is unix seconds or a binding") : QStringLiteral("' is a number")));
    }
    if (const JSONValue* step = part.find(QStringLiteral("step"))) {
        if (!stepped)
            m_context.error(at(QStringLiteral("step")), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'step' is for slider and stepper fields"));
        // The limits minStep and maxStep apply on the wrong field type too.
        m_context.number(*step, at(QStringLiteral("step")), minStep, maxStep);
    }
    const JSONValue* min = part.find(QStringLiteral("min"));
    const JSONValue* max = part.find(QStringLiteral("max"));
    // Steppers and dates may leave either bound out, but a slider may not. A slider with neither
    // gets two errors, one at the path of each absent key.
    if (slider) {
        for (const QString& key : {QStringLiteral("min"), QStringLiteral("max")}) {
            if (!part.contains(key))
                m_context.error(at(key), QStringLiteral("missing_key"),
                                QStringLiteral("A slider needs 'min' and 'max'"));
        }
    }
    // The pointers are tested before use because either key may be absent, and isNumber() comes
    // before numberValue() is dereferenced. Equal bounds fail as well: with 'min' and 'max' both
    // 5, 5 < 5 is false and the error is raised. Date bounds aren't compared, since stepped is
    // false for them.
    if (stepped && min && max && min->isNumber() && max->isNumber() && !(*min->numberValue() < *max->numberValue()))
        m_context.error(at(QStringLiteral("max")), QStringLiteral("invalid_value"),
                        QStringLiteral("'max' must be above 'min'"));
}
} // namespace merrowby
