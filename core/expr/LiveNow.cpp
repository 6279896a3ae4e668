#include "core/expr/LiveNow.h"

#include "core/expr/Bindings.h"
#include "core/pipes/PipeTable.h"

namespace merrowby {

namespace {

// A binding of the time that shows seconds: a pipe whose row says it does (a running duration
// or age), or asked for seconds by its second argument (the time pipe).
bool showsSeconds(const Binding& binding)
{
    for (const Pipe& pipe : binding.pipes) {
        const Formatters::PipeRow* row = Formatters::findPipe(pipe.name);
        if (!row)
            continue;
        switch (row->showsSeconds) {
        case Formatters::ShowsSeconds::Never:
            break;
        case Formatters::ShowsSeconds::Always:
            return true;
        case Formatters::ShowsSeconds::WhenAsked:
            if (pipe.args.size() >= 2) {
                const QString* text = pipe.args[1].stringValue();
                if (text && *text == QLatin1String("seconds"))
                    return true;
            }
            break;
        }
    }
    return false;
}

void visitText(const QString& text, LiveNow& found)
{
    // Texts that cannot read the time are not parsed at all.
    if (!text.contains(QLatin1String("$now")))
        return;
    // The parse drawing the text makes, or will: a card's view is made again on every change.
    const std::shared_ptr<const Expression> expression = Bindings::parsedOnce(text);
    if (!expression)
        return;
    static const QString now = QStringLiteral("now");
    for (const Binding& binding : expression->bindingsWithArguments()) {
        if (!binding.reads(now))
            continue;
        if (showsSeconds(binding))
            found = LiveNow::Second;
        else if (found == LiveNow::None)
            found = LiveNow::Minute;
    }
}

} // namespace

LiveNow LiveNow::tick(std::initializer_list<const JSONValue*> values)
{
    LiveNow found;
    for (const JSONValue* value : values)
        if (value)
            visit(*value, found);
    return found;
}

void LiveNow::visit(const JSONValue& value, LiveNow& found)
{
    if (const JSONObject* members = value.objectValue()) {
        for (const JSONObject::Member& member : *members)
            visit(member.value, found);
    } else if (const JSONArray* elements = value.arrayValue()) {
        for (const JSONValue& element : *elements)
            visit(element, found);
    } else if (value.isString()) {
        visitText(*value.stringValue(), found);
    }
}
} // namespace merrowby
