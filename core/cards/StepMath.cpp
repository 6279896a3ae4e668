#include "core/cards/StepMath_p.h"

namespace merrowby {

namespace FlowMath {

namespace {

// Only spaces and tabs are trimmed: a line break inside a state is not a blank around it.
QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

const QStringList& stepStates()
{
    static const QStringList names{QStringLiteral("done"), QStringLiteral("active"), QStringLiteral("failed"),
                                   QStringLiteral("skipped"), QStringLiteral("pending")};
    return names;
}

QString stepStateName(StepState state)
{
    return stepStates()[qsizetype(state)];
}

StepState stepState(const JSONValue& value)
{
    const qsizetype found = stepStates().indexOf(trimmedBlanks(value.plainText()).toLower());
    return found < 0 ? StepState::Pending : StepState(found);
}

QString stepLabel(const JSONValue& step)
{
    const JSONObject* object = step.objectValue();
    if (!object)
        return step.plainText();
    for (const char16_t* key : {u"label", u"name", u"title"}) {
        const JSONValue* value = object->find(QString::fromUtf16(key));
        if (value && !value->isNull())
            return value->plainText();
    }
    return {};
}

} // namespace FlowMath
} // namespace merrowby
