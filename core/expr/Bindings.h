#pragma once

// Parsing document strings into expressions, and giving them their values against a scope.
// Nothing here fails at run time: every miss and every parse failure gives null.

#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "core/syntax/Expression.h"

#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

namespace Bindings {

// Either the parsed expression, or (when it is empty) the error that stopped parsing.
struct ParseResult {
    std::optional<Expression> expression;
    BindingError error; // meaningful only when there is no expression

    bool ok() const { return expression.has_value(); }
    explicit operator bool() const { return ok(); }
};

// Turns one document string into its expression. Pure; safe for any input.
ParseResult parse(const QString& text);
// The same parse, kept per thread with the text's storage, so that a text met again (drawn on
// every redraw) is neither parsed nor hashed again: the document's string and its copies share
// their storage. An equal text in storage of its own (a document read again, validated again
// before its install) shares the parse too. None when the text doesn't parse.
std::shared_ptr<const Expression> parsedOnce(const QString& text);

// The value at the binding's root and path; its pipes are not applied.
JSONValue lookup(const Binding& binding, const Scope& scope);
// The looked-up value passed through each of the binding's pipes in order.
JSONValue resolve(const Binding& binding, const Scope& scope);
// The value of a parsed string: a literal's text, a whole binding's value of any kind, or a
// template's joined text.
JSONValue resolve(const Expression& expression, const Scope& scope);
// Parses and resolves; a text that does not parse gives null.
JSONValue evaluate(const QString& text, const Scope& scope);
// The tree with every string replaced by its evaluation, as a value handed on (stored, sent,
// passed to an action): a `default` without a fallback leaves a missing value as it was rather
// than give the dash a drawn text shows.
JSONValue resolveDeep(const JSONValue& value, const Scope& scope);
// Steps into a value along a dotted path; empty pieces are ignored.
JSONValue select(const QString& path, const JSONValue& value);

} // namespace Bindings
} // namespace merrowby
