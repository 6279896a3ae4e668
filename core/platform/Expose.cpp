#include "core/platform/Expose.h"

#include "core/catalogue/Catalogue.h"

namespace merrowby {

namespace {

// Whether some text anywhere inside the value (values of objects and elements of arrays, at
// any depth) mentions $args.
bool readsArgs(const JSONValue& value)
{
    if (const std::optional<QString> text = value.stringValue())
        return text->contains(QStringLiteral("$args"));
    if (const JSONArray* elements = value.arrayValue()) {
        for (const JSONValue& element : *elements) {
            if (readsArgs(element))
                return true;
        }
    }
    if (const JSONObject* members = value.objectValue()) {
        for (const JSONObject::Member& member : *members) {
            if (readsArgs(member.value))
                return true;
        }
    }
    return false;
}

// The first tap-only kind in the step list, depth first: a step's own kind before the steps
// nested in its then, else and do lists.
std::optional<QString> firstTapOnlyKind(const JSONValue& steps)
{
    const JSONArray* elements = steps.arrayValue();
    if (!elements)
        return std::nullopt;
    for (const JSONValue& step : *elements) {
        const JSONObject* members = step.objectValue();
        if (!members)
            continue;
        for (const QString& kind : Catalogue::interactiveSteps()) {
            if (members->contains(kind))
                return kind;
        }
        for (const char* nested : {"then", "else", "do"}) {
            const JSONValue list = members->value(QString::fromLatin1(nested));
            if (std::optional<QString> kind = firstTapOnlyKind(list))
                return kind;
        }
    }
    return std::nullopt;
}

} // namespace

namespace Expose {

std::optional<QString> refusal(const JSONValue& action)
{
    const JSONObject* members = action.objectValue();
    if (!members)
        return std::nullopt;
    if (const JSONObject* args = members->value(QStringLiteral("args")).objectValue(); args && !args->isEmpty())
        return QStringLiteral("An exposed action can't take args (Shortcuts and Siri have "
                              "nothing to fill them with). Remove 'args' or 'expose'");
    if (members->contains(QStringLiteral("confirm")))
        return QStringLiteral("An exposed action can't have a confirm (nobody may be looking "
                              "at the screen). Remove 'confirm' or 'expose'");
    const JSONValue steps = members->value(QStringLiteral("steps"));
    if (readsArgs(steps))
        return QStringLiteral("An exposed action can't use $args (a run from Shortcuts or "
                              "Siri has none, not even a row's $args.item). Use state, or "
                              "remove 'expose'");
    if (const std::optional<QString> kind = firstTapOnlyKind(steps))
        return u'\'' + *kind
               + QStringLiteral("' needs the person's own tap or click, so an action with it "
                                "can't run from Shortcuts or Siri. Remove 'expose', or move '")
               + *kind + QStringLiteral("' into an action of its own");
    return std::nullopt;
}

} // namespace Expose
} // namespace merrowby
