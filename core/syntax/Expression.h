#pragma once

// The parsed form of a document string that may hold bindings and pipes. Every type here is a
// plain value: equal and hashed by value, texts by canonical equivalence (as JSON texts are).

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace merrowby {

struct Binding;
struct PipeArg;

struct PipeArgEntry {
    QString key;
    std::shared_ptr<const PipeArg> valuePtr; // always set; see value()
    PipeArgEntry(QString key, PipeArg value);
    const PipeArg& value() const { return *valuePtr; }
    size_t hash() const;
    friend bool operator==(const PipeArgEntry& a, const PipeArgEntry& b);
};

struct Pipe;

struct Binding {
    QString root;
    QStringList path;
    std::vector<Pipe> pipes;
    // Where the root stood among the roots it was last read from, so that the next reading of
    // the same roots finds it without a search. Not part of the value.
    KeyPlace rootPlace;

    // Defined where `Pipe` is complete: the vector of an incomplete type may not be copied,
    // moved or destroyed inline.
    Binding();
    Binding(QString root, QStringList path, std::vector<Pipe> pipes);
    Binding(const Binding&);
    Binding(Binding&&) noexcept;
    Binding& operator=(const Binding&);
    Binding& operator=(Binding&&) noexcept;
    ~Binding();

    // "$root.path.names"; pipes are not shown.
    QString pathText() const;
    // The bindings given as pipe arguments, pipe by pipe, argument by argument.
    std::vector<Binding> argumentBindings() const;
    // True when this binding's root, or the root of one of its argument bindings, is the name.
    bool reads(const QString& rootName) const;

    size_t hash() const;
    friend bool operator==(const Binding& a, const Binding& b);
};

struct PipeArg {
    // The six kinds, in their fixed order.
    enum class Kind { Number, String, Bool, Object, Binding, Null };
    using Object = std::vector<PipeArgEntry>;
    std::variant<double, QString, bool, Object, merrowby::Binding, std::monostate> value{std::monostate{}};

    PipeArg() = default;
    static PipeArg number(double d)
    {
        PipeArg a;
        a.value = d;
        return a;
    }
    static PipeArg string(QString s)
    {
        PipeArg a;
        a.value = std::move(s);
        return a;
    }
    static PipeArg boolean(bool b)
    {
        PipeArg a;
        a.value = b;
        return a;
    }
    static PipeArg object(Object entries)
    {
        PipeArg a;
        a.value = std::move(entries);
        return a;
    }
    static PipeArg binding(merrowby::Binding b)
    {
        PipeArg a;
        a.value = std::move(b);
        return a;
    }
    static PipeArg null() { return PipeArg(); }

    Kind kind() const { return Kind(value.index()); }
    const double* numberValue() const { return std::get_if<double>(&value); }
    const QString* stringValue() const { return std::get_if<QString>(&value); }
    const bool* boolValue() const { return std::get_if<bool>(&value); }
    const Object* objectValue() const { return std::get_if<Object>(&value); }
    const merrowby::Binding* bindingValue() const { return std::get_if<merrowby::Binding>(&value); }
    bool isNull() const { return kind() == Kind::Null; }

    // The argument as a value: bindings and null give null; in an object the first entry of a
    // repeated key wins.
    JSONValue asJSON() const;
    // A boolean, number or text becomes the same kind; anything else becomes null.
    static PipeArg from(const JSONValue& value);
    // "number", "text", "true/false", "object", "binding", "null".
    QString kindName() const;

    size_t hash() const;
    // Numbers by double equality (0 equals -0).
    friend bool operator==(const PipeArg& a, const PipeArg& b);
};

struct Pipe {
    QString name;
    std::vector<PipeArg> args;

    Pipe() = default;
    Pipe(QString name, std::vector<PipeArg> args) : name(std::move(name)), args(std::move(args)) {}
    size_t hash() const;
    friend bool operator==(const Pipe& a, const Pipe& b);
};

struct TemplatePart {
    std::variant<QString, Binding> value;
    bool isText() const { return value.index() == 0; }
    const QString* text() const { return std::get_if<QString>(&value); }
    const Binding* binding() const { return std::get_if<Binding>(&value); }
    size_t hash() const;
    friend bool operator==(const TemplatePart& a, const TemplatePart& b);
};

struct Expression {
    enum class Kind { Literal, Binding, Template };
    std::variant<QString, merrowby::Binding, std::vector<TemplatePart>> value;

    static Expression literal(QString text) { return Expression{std::move(text)}; }
    static Expression binding(merrowby::Binding b) { return Expression{std::move(b)}; }
    static Expression templated(std::vector<TemplatePart> parts) { return Expression{std::move(parts)}; }

    Kind kind() const { return Kind(value.index()); }
    const QString* literalText() const { return std::get_if<QString>(&value); }
    const merrowby::Binding* bindingValue() const { return std::get_if<merrowby::Binding>(&value); }
    const std::vector<TemplatePart>* templateParts() const { return std::get_if<std::vector<TemplatePart>>(&value); }

    // Every binding read, in order: each own binding followed by its argument bindings.
    std::vector<merrowby::Binding> bindings() const;
    // The expression's own bindings only, as written with their pipes.
    std::vector<merrowby::Binding> bindingsWithArguments() const;
    // The same bindings where they stand in the expression, for a caller that keeps it; a text
    // holds few, kept without an allocation.
    QVarLengthArray<const merrowby::Binding*, 4> ownBindings() const;

    size_t hash() const;
    friend bool operator==(const Expression& a, const Expression& b);
};

// The parser's only failure: a message for the document's author and the position of the
// fault, counted in user-perceived characters from 0.
struct BindingError {
    QString message;
    qsizetype offset = 0;
    size_t hash() const;
    friend bool operator==(const BindingError& a, const BindingError& b);
};
} // namespace merrowby

template <>
struct std::hash<merrowby::PipeArgEntry> {
    size_t operator()(const merrowby::PipeArgEntry& v) const { return v.hash(); }
};

template <>
struct std::hash<merrowby::Binding> {
    size_t operator()(const merrowby::Binding& v) const { return v.hash(); }
};

template <>
struct std::hash<merrowby::PipeArg> {
    size_t operator()(const merrowby::PipeArg& v) const { return v.hash(); }
};

template <>
struct std::hash<merrowby::Pipe> {
    size_t operator()(const merrowby::Pipe& v) const { return v.hash(); }
};

template <>
struct std::hash<merrowby::TemplatePart> {
    size_t operator()(const merrowby::TemplatePart& v) const { return v.hash(); }
};

template <>
struct std::hash<merrowby::Expression> {
    size_t operator()(const merrowby::Expression& v) const { return v.hash(); }
};

template <>
struct std::hash<merrowby::BindingError> {
    size_t operator()(const merrowby::BindingError& v) const { return v.hash(); }
};

namespace merrowby {

inline size_t qHash(const PipeArgEntry& v, size_t seed = 0)
{
    return v.hash() ^ seed;
}
inline size_t qHash(const Binding& v, size_t seed = 0)
{
    return v.hash() ^ seed;
}
inline size_t qHash(const PipeArg& v, size_t seed = 0)
{
    return v.hash() ^ seed;
}
inline size_t qHash(const Pipe& v, size_t seed = 0)
{
    return v.hash() ^ seed;
}
inline size_t qHash(const TemplatePart& v, size_t seed = 0)
{
    return v.hash() ^ seed;
}
inline size_t qHash(const Expression& v, size_t seed = 0)
{
    return v.hash() ^ seed;
}
inline size_t qHash(const BindingError& v, size_t seed = 0)
{
    return v.hash() ^ seed;
}
} // namespace merrowby
