/*
 * Builds the pieces of a parsed expression and walks them: bindings, their pipes and the pipes'
 * arguments. The walks go one level into those arguments: a binding given directly as an argument
 * is found, but one inside an object argument, or in the argument's own pipes, is not. asJSON()
 * and from() carry arguments to and from JSON values, giving null for the kinds they don't carry
 * over.
 */
#include "expr/Expression.h"

// The value sits behind a shared pointer to const, so copies of an entry share one value that none
// of them can change.
PipeArgEntry::PipeArgEntry(QString key, PipeArg value)
    : key(std::move(key)), valuePtr(std::make_shared<const PipeArg>(std::move(value)))
{
}

bool operator==(const PipeArgEntry& a, const PipeArgEntry& b)
{
    return a.key == b.key && a.value() == b.value();
}

Binding::Binding(QString root, QStringList path, std::vector<Pipe> pipes)
    : root(std::move(root)), path(std::move(path)), pipes(std::move(pipes))
{
}

bool operator==(const Binding& a, const Binding& b)
{
    return a.root == b.root && a.path == b.path && a.pipes == b.pipes;
}

// Root "app" with path "user", "name" gives "$app.user.name"; the pipes are left out.
QString Binding::pathText() const
{
    QString text;
    text.reserve(1 + root.size() + path.size() * 8);
    text += QLatin1Char('$');
    text += root;
    for (const QString& name : path) {
        text += QLatin1Char('.');
        text += name;
    }
    return text;
}

std::vector<Binding> Binding::argumentBindings() const
{
    std::vector<Binding> out;
    for (const Pipe& pipe : pipes)
        for (const PipeArg& arg : pipe.args)
            if (const Binding* b = arg.bindingValue())
                out.push_back(*b);
    return out;
}

// Names are compared exactly, character for character, and the search ends at the first match.
bool Binding::reads(const QString& rootName) const
{
    if (root == rootName)
        return true;
    for (const Pipe& pipe : pipes)
        for (const PipeArg& arg : pipe.args)
            if (const Binding* b = arg.bindingValue(); b && b->root == rootName)
                return true;
    return false;
}

JSONValue PipeArg::asJSON() const
{
    switch (kind()) {
    case Kind::Number:
        return JSONValue(*numberValue());
    case Kind::String:
        return JSONValue(*stringValue());
    case Kind::Bool:
        return JSONValue(*boolValue());
    case Kind::Object: {
        JSONObject members;
        // When a key comes twice the first one wins: a = 1 followed by a = 2 gives a = 1.
        for (const PipeArgEntry& entry : *objectValue())
            if (!members.contains(entry.key))
                members.insert(entry.key, entry.value().asJSON());
        return JSONValue(std::move(members));
    }
    // A binding has no value without a scope, and there is none here, so it becomes null.
    case Kind::Binding:
    case Kind::Null:
        break;
    }
    return JSONValue();
}

PipeArg PipeArg::from(const JSONValue& value)
{
    switch (value.type()) {
    case JSONValue::Type::Bool:
        return boolean(*value.boolValue());
    case JSONValue::Type::Number:
        return number(*value.numberValue());
    case JSONValue::Type::String:
        return string(*value.stringValue());
    case JSONValue::Type::Array:
    case JSONValue::Type::Object:
    case JSONValue::Type::Null:
        break;
    }
    return null();
}

QString PipeArg::kindName() const
{
    static const char* const names[] = {"number", "text", "true/false", "object", "binding", "null"};
    // Indexed by the alternative the value holds, so the names must stay in the order of the
    // alternatives, with one for each.
    return QString::fromLatin1(names[value.index()]);
}

std::vector<Binding> Expression::bindings() const
{
    std::vector<Binding> out;
    // Each binding is followed at once by its argument bindings: $a with $b as an argument gives
    // a, b.
    auto add = [&out](const Binding& b) {
        out.push_back(b);
        for (const Pipe& pipe : b.pipes)
            for (const PipeArg& arg : pipe.args)
                if (const Binding* argument = arg.bindingValue())
                    out.push_back(*argument);
    };
    if (const Binding* b = bindingValue()) {
        add(*b);
    } else if (const auto* parts = templateParts()) {
        for (const TemplatePart& part : *parts)
            if (const Binding* b = part.binding())
                add(*b);
    }
    return out;
}

// Argument bindings stay inside their binding's pipes here instead of being listed on their own;
// reads() still finds them there.
std::vector<Binding> Expression::bindingsWithArguments() const
{
    std::vector<Binding> out;
    if (const Binding* b = bindingValue()) {
        out.push_back(*b);
    } else if (const auto* parts = templateParts()) {
        for (const TemplatePart& part : *parts)
            if (const Binding* b = part.binding())
                out.push_back(*b);
    }
    return out;
}
