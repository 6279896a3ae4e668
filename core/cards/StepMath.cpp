#include "core/cards/StepMath_p.h"
#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace FlowMath {

QString stepStateName(StepState state)
{
    return Catalogue::stepStates()[qsizetype(state)];
}

StepState stepState(const JSONValue& value)
{
    // Trimmed and lower-cased as the validator reads a state written out, so a state that
    // validates reads as the same state here.
    const qsizetype found = Catalogue::stepStates().indexOf(Unicode::toLower(Unicode::trimmed(value.plainText())));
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
