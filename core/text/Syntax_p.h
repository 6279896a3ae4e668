#pragma once

// The lexers behind Syntax::tokens: the characters of a text, the rules of the general lexer
// and the lexers of their own that six languages have.

#include "core/text/Syntax.h"

#include <QSet>
#include <QStringView>

#include <vector>

namespace merrowby::Syntax {

// A text as its grapheme clusters, each with the first code point that decides its class.
class Chars {
public:
    explicit Chars(const QString& text);

    qsizetype size() const { return qsizetype(first_.size()); }
    QStringView at(qsizetype i) const { return QStringView(text_).mid(bounds_[i], bounds_[i + 1] - bounds_[i]); }
    // The characters from `from` up to `to` as one text.
    QString slice(qsizetype from, qsizetype to) const;
    // Whether the character is exactly the one UTF-16 unit `c` (no combining marks after it).
    bool is(qsizetype i, char16_t c) const { return first_[i] == c && bounds_[i + 1] - bounds_[i] == 1; }

    bool isLineBreak(qsizetype i) const;
    bool isLetter(qsizetype i) const;
    bool isNumber(qsizetype i) const;
    bool isWord(qsizetype i) const { return isLetter(i) || isNumber(i) || is(i, u'_'); }
    bool isWhitespace(qsizetype i) const;
    bool isBlank(qsizetype i) const { return is(i, u' ') || is(i, u'\t'); }

    // Whether the characters of `text` stand from `at` on, one for one, before `to`.
    bool matches(QStringView text, qsizetype pos, qsizetype to) const;
    bool matches(QStringView text, qsizetype pos) const { return matches(text, pos, size()); }

private:
    QString text_;
    std::vector<qsizetype> bounds_;
    std::vector<char32_t> first_;
};

// The rules of one language for the general lexer.
struct Rules {
    QStringList lineComments; // each starts a comment to the end of the line; tried in order
    QString blockOpen;        // with blockClose: a block comment (empty: none)
    QString blockClose;
    QString quotes;    // characters that open and close a string
    QString multiline; // quotes whose strings run across line breaks
    QSet<QString> keywords;
    QSet<QString> literals;
    bool caseInsensitive = false; // words are lowercased before they are looked up
    bool dollarVariables = false; // "$name" and "${name}" are variables
    bool colonKeys = false;       // a string followed by a colon is a key
};

// The rules of a language that has neither a lexer of its own nor rules in the table.
const Rules& defaultRules();
// The table's rules for a canonical name; null when it has none.
const Rules* rulesFor(const QString& canonical);

// One run of the general lexer over the characters from `from` up to `to`; tokens are in the
// text's positions.
class Lexer {
public:
    Lexer(const Chars& chars, const Rules& rules, qsizetype from, qsizetype to)
        : chars_(chars),
          rules_(rules),
          from_(from),
          to_(to),
          i_(from)
    {}
    Lexer(const Chars& chars, const Rules& rules) : Lexer(chars, rules, 0, chars.size()) {}

    std::vector<Token> run();

private:
    bool lineComment(qsizetype start);
    bool blockComment(qsizetype start);
    bool string(qsizetype start);
    bool variable(qsizetype start);
    bool number(qsizetype start);
    bool word(qsizetype start);
    void emit(qsizetype start, Kind kind);

    const Chars& chars_;
    const Rules& rules_;
    qsizetype from_;
    qsizetype to_;
    qsizetype i_;
    std::vector<Token> tokens_;
};

std::vector<Token> envTokens(const Chars& chars);
std::vector<Token> yamlTokens(const Chars& chars);
std::vector<Token> tomlTokens(const Chars& chars);
std::vector<Token> htmlTokens(const Chars& chars);
std::vector<Token> cssTokens(const Chars& chars);
std::vector<Token> markdownTokens(const Chars& chars);

} // namespace merrowby::Syntax
