/*
 * Gives the parsed expression types their equality and hashes, lists the bindings in them, and
 * converts pipe arguments to and from JSON. The types nest: an expression holds bindings, alone or
 * as template parts, a binding holds pipes, a pipe holds arguments, and an argument can be a
 * binding or an object of further arguments. Comparing and hashing both walk down that nesting.
 * Equal values have to hash alike, so an operator== and its hash() must change together: what one
 * ignores, the other must ignore too.
 */
#include "core/syntax/Expression.h"

#include "core/text/Hashing.h"
#include "core/text/Unicode.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <functional>
#include <type_traits>

namespace merrowby {

namespace {

// Texts hash by their composed form, so canonically equal texts hash alike.

size_t numberHash(double d)
{
    if (d == 0)
        d = 0; // -0 equals 0
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return std::hash<uint64_t>()(bits);
}

// The four-iterator std::equal also compares lengths, so a path that is a prefix of another is
// unequal and nothing is read past the shorter list.
bool sameTexts(const QStringList& a, const QStringList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), Unicode::canonicallyEqual);
}

// Order matters, and the length goes in first to mark where one nested list ends and the next
// begins. Elements are hashed through the std::hash specialisations in the header, which call back
// into hash() here.
template <typename T>
size_t listHash(size_t seed, const T& list)
{
    seed = Hashing::combine(seed, size_t(list.size()));
    for (const auto& element : list)
        seed = Hashing::combine(seed, std::hash<std::decay_t<decltype(element)>>()(element));
    return seed;
}

} // namespace

// The argument sits behind a pointer because PipeArg can itself contain entries. Copies of an
// entry share one const argument; a moved-from entry has an empty pointer, so value() must not be
// called on it.
PipeArgEntry::PipeArgEntry(QString key, PipeArg value)
    : key(std::move(key)),
      valuePtr(std::make_shared<const PipeArg>(std::move(value)))
{}

bool operator==(const PipeArgEntry& a, const PipeArgEntry& b)
{
    return Unicode::canonicallyEqual(a.key, b.key) && a.value() == b.value();
}

size_t PipeArgEntry::hash() const
{
    return Hashing::combine(Hashing::canonicalText(key), value().hash());
}

Binding::Binding() = default;
Binding::Binding(const Binding&) = default;
Binding::Binding(Binding&&) noexcept = default;
Binding& Binding::operator=(const Binding&) = default;
Binding& Binding::operator=(Binding&&) noexcept = default;
Binding::~Binding() = default;

Binding::Binding(QString root, QStringList path, std::vector<Pipe> pipes)
    : root(std::move(root)),
      path(std::move(path)),
      pipes(std::move(pipes))
{}

// rootPlace is left out here and in hash(), so a binding that has already been looked up still
// equals a freshly parsed one.
bool operator==(const Binding& a, const Binding& b)
{
    return Unicode::canonicallyEqual(a.root, b.root) && sameTexts(a.path, b.path) && a.pipes == b.pipes;
}

size_t Binding::hash() const
{
    size_t seed = Hashing::canonicalText(root);
    seed = Hashing::combine(seed, size_t(path.size()));
    for (const QString& name : path)
        seed = Hashing::combine(seed, Hashing::canonicalText(name));
    return listHash(seed, pipes);
}

bool operator==(const Pipe& a, const Pipe& b)
{
    return Unicode::canonicallyEqual(a.name, b.name) && a.args == b.args;
}

size_t Pipe::hash() const
{
    return listHash(Hashing::canonicalText(name), args);
}

bool operator==(const PipeArg& a, const PipeArg& b)
{
    // Equal kinds are what make the dereferences below valid. Nothing is converted: the number 1,
    // the text "1" and true all differ.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case PipeArg::Kind::Number:
        // A NaN is unequal even to itself, so an argument holding one does not equal its own copy.
        return *a.numberValue() == *b.numberValue();
    case PipeArg::Kind::String:
        return Unicode::canonicallyEqual(*a.stringValue(), *b.stringValue());
    case PipeArg::Kind::Bool:
        return *a.boolValue() == *b.boolValue();
    case PipeArg::Kind::Object:
        // Entries are compared in written order, so the same keys in another order make a
        // different object, although asJSON() may give the same members.
        return *a.objectValue() == *b.objectValue();
    case PipeArg::Kind::Binding:
        return *a.bindingValue() == *b.bindingValue();
    case PipeArg::Kind::Null:
        return true;
    }
    return false;
}

size_t PipeArg::hash() const
{
    // The kind's index keeps payloads of different kinds apart: false combines 2 with 0, while
    // null combines 5 with 0.
    const size_t seed = value.index();
    switch (kind()) {
    case Kind::Number:
        return Hashing::combine(seed, numberHash(*numberValue()));
    case Kind::String:
        return Hashing::combine(seed, Hashing::canonicalText(*stringValue()));
    case Kind::Bool:
        return Hashing::combine(seed, *boolValue() ? 1 : 0);
    case Kind::Object:
        return listHash(seed, *objectValue());
    case Kind::Binding:
        return Hashing::combine(seed, bindingValue()->hash());
    case Kind::Null:
        break;
    }
    return Hashing::combine(seed, 0);
}

bool operator==(const TemplatePart& a, const TemplatePart& b)
{
    if (a.isText() != b.isText())
        return false;
    return a.isText() ? Unicode::canonicallyEqual(*a.text(), *b.text()) : *a.binding() == *b.binding();
}

size_t TemplatePart::hash() const
{
    return Hashing::combine(value.index(), isText() ? Hashing::canonicalText(*text()) : binding()->hash());
}

bool operator==(const Expression& a, const Expression& b)
{
    if (a.kind() != b.kind())
        return false;
    // Templates compare part by part, so the same text split into different parts is unequal, and
    // a literal never equals a template with one text part.
    switch (a.kind()) {
    case Expression::Kind::Literal:
        return Unicode::canonicallyEqual(*a.literalText(), *b.literalText());
    case Expression::Kind::Binding:
        return *a.bindingValue() == *b.bindingValue();
    case Expression::Kind::Template:
        return *a.templateParts() == *b.templateParts();
    }
    return false;
}

size_t Expression::hash() const
{
    const size_t seed = value.index();
    switch (kind()) {
    case Kind::Literal:
        return Hashing::combine(seed, Hashing::canonicalText(*literalText()));
    case Kind::Binding:
        return Hashing::combine(seed, bindingValue()->hash());
    case Kind::Template:
        return listHash(seed, *templateParts());
    }
    return seed;
}

bool operator==(const BindingError& a, const BindingError& b)
{
    return a.offset == b.offset && Unicode::canonicallyEqual(a.message, b.message);
}

size_t BindingError::hash() const
{
    return Hashing::combine(Hashing::canonicalText(message), std::hash<qsizetype>()(offset));
}

QString Binding::pathText() const
{
    QString text;
    // A capacity estimate, one for the "$" and eight per name with its dot; longer names still fit
    // by growing. Root "state" with path "user", "name" reserves 22 and fills 16 with
    // "$state.user.name".
    text.reserve(1 + root.size() + path.size() * 8);
    text += QLatin1Char('$');
    text += root;
    for (const QString& name : path) {
        text += QLatin1Char('.');
        text += name;
    }
    return text;
}

// Looks one level deep: bindings inside object arguments, or in the pipes of an argument binding,
// are not listed.
std::vector<Binding> Binding::argumentBindings() const
{
    std::vector<Binding> out;
    for (const Pipe& pipe : pipes)
        for (const PipeArg& arg : pipe.args)
            if (const Binding* b = arg.bindingValue())
                out.push_back(*b);
    return out;
}

// Covers the same bindings as argumentBindings() plus this one, but without copying them.
bool Binding::reads(const QString& rootName) const
{
    if (Unicode::canonicallyEqual(root, rootName))
        return true;
    for (const Pipe& pipe : pipes)
        for (const PipeArg& arg : pipe.args)
            if (const Binding* b = arg.bindingValue(); b && Unicode::canonicallyEqual(b->root, rootName))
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
        // Nested objects convert recursively. Entries a=1, a=2 give {"a": 1}, and an entry holding
        // a binding stays as a key with null.
        for (const PipeArgEntry& entry : *objectValue())
            if (!members.contains(entry.key))
                members.insert(entry.key, entry.value().asJSON());
        return JSONValue(std::move(members));
    }
    case Kind::Binding:
    case Kind::Null:
        break;
    }
    return JSONValue();
}

// Not a full inverse of asJSON(): an object argument turned into JSON and back comes out as null.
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
    // Indexed by the variant's position, so this order must match both Kind and the alternatives
    // of value.
    static const char* const names[] = {"number", "text", "true/false", "object", "binding", "null"};
    return QString::fromLatin1(names[value.index()]);
}

// For a template with binding a, whose pipe takes b as an argument, followed by binding c, this
// gives a, b, c. A literal gives an empty list.
std::vector<Binding> Expression::bindings() const
{
    std::vector<Binding> out;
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

// For that same template this gives a, c; b is still reachable through the pipes copied with a.
std::vector<Binding> Expression::bindingsWithArguments() const
{
    std::vector<Binding> out;
    for (const Binding* b : ownBindings())
        out.push_back(*b);
    return out;
}

// The pointers lead into this expression's own value, so they dangle once it is destroyed or
// assigned to; don't call this on a temporary and keep the result. A fifth binding moves the list
// to the heap.
QVarLengthArray<const Binding*, 4> Expression::ownBindings() const
{
    QVarLengthArray<const Binding*, 4> out;
    if (const Binding* b = bindingValue()) {
        out.push_back(b);
    } else if (const auto* parts = templateParts()) {
        for (const TemplatePart& part : *parts)
            if (const Binding* b = part.binding())
                out.push_back(b);
    }
    return out;
}
} // namespace merrowby
