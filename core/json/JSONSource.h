#pragma once

// JSON text as a person reads it in the source viewer: laid out one member to a line, and cut
// into coloured tokens. Both work on the text as written and never on a parsed value, so numbers
// (1.50, 1e3), escapes and member order come out exactly as they went in.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace JSONSource {

enum class Kind { Key, String, Number, Keyword, Punctuation };

struct Token {
    QString text;
    std::optional<Kind> kind; // none: a run of white space
    friend bool operator==(const Token&, const Token&) = default;
};

// The text laid out with every value kept byte for byte: the input's spacing dropped, a line
// after each comma and opening bracket or brace, two spaces a level, ": " between a key and its
// value, an empty array or object as its two brackets. Any value may stand at the top. None when
// the bytes are not JSON.
std::optional<QString> pretty(const QByteArray& bytes);

// The text cut into tokens whose texts, joined in order, give it back: runs of white space,
// strings (a key when a colon follows, blanks aside), each punctuation mark, and runs of anything
// else (a keyword when it starts with f, n or t, else a number). Any text is cut, JSON or not.
std::vector<Token> tokens(const QString& text);

} // namespace JSONSource
} // namespace merrowby
