#pragma once

// Code and configuration text cut into tokens for colouring: the languages code is highlighted
// in (each canonical name with its aliases), the tokens of a text in one of them, and the
// masking of the values of env text. Pure functions: nothing is stored between calls and
// nothing fails; a name no language has, or a text over the limit, gives no tokens.
//
// Positions and lengths count grapheme clusters (a carriage return and line feed pair is one).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace Syntax {

// The kinds of token, in their catalogue order.
enum class Kind : std::uint8_t {
    Keyword,
    String,
    Number,
    Literal,
    Comment,
    Key,
    Tag,
    Attribute,
    Variable,
    Heading,
    Value
};

// The kind's name as documents and tests write it ("keyword" ... "value").
QString kindName(Kind kind);
// The kind of a name; none for any other text.
std::optional<Kind> kindNamed(const QString& name);

// One token: characters from `start` up to `end` (exclusive). Tokens of one text come in
// non-decreasing `start` order and never overlap; only the env, YAML and TOML readers give
// empty ones (an empty key or value).
struct Token {
    qsizetype start = 0;
    qsizetype end = 0;
    Kind kind = Kind::Keyword;
    friend bool operator==(const Token&, const Token&) = default;
};

// The most characters that are tokenized.
inline constexpr qsizetype limit = 100000;

// Canonical name to its aliases, in a fixed order.
const std::vector<std::pair<QString, QStringList>>& languages();

// Every canonical name and alias, sorted ascending.
const QStringList& names();

// The canonical name of a language name or alias, compared after lower-casing (no trimming);
// none for a name no language has.
std::optional<QString> language(const QString& name);

// The tokens of `text` in the language `lang` names. None for a name no language has, and
// none for a text of more than `limit` characters, unless `masking` is on and the language is
// env (so that values masked on screen stay masked however long the text).
std::vector<Token> tokens(const QString& text, const QString& lang, bool masking = false);

// The text with every character inside a `value` token, line breaks apart, replaced by "•",
// one for one, so the same tokens still apply to the result. Positions past the text's end
// change nothing.
QString masked(const QString& text, const std::vector<Token>& tokens);

} // namespace Syntax
} // namespace merrowby
