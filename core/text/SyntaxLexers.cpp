// The lexers of their own that env, YAML, TOML, HTML, CSS and Markdown text have.

#include "core/text/NumberText.h"
#include "core/text/Syntax_p.h"
#include "core/text/Unicode.h"

#include <optional>

namespace merrowby {

namespace {

using Syntax::Chars;
using Syntax::Kind;
using Syntax::Token;

struct Range {
    qsizetype from = 0;
    qsizetype to = 0;
};

qsizetype skipBlanks(const Chars& chars, qsizetype from, qsizetype to)
{
    while (from < to && chars.isBlank(from))
        ++from;
    return from;
}

qsizetype lineEnd(const Chars& chars, qsizetype from)
{
    const qsizetype count = chars.size();
    while (from < count && !chars.isLineBreak(from))
        ++from;
    return from;
}

// Each line up to the break that ends it; the last runs from the last break to the end.
std::vector<Range> lineRanges(const Chars& chars)
{
    // Empty text still gives one empty range, and a text that ends in a break gives an empty last
    // one: "a" and a line feed yield {0,1} and {2,2}. The readers must therefore cope with empty
    // lines.
    std::vector<Range> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = lineEnd(chars, start);
        lines.push_back({start, end});
        if (end >= chars.size())
            return lines;
        start = end + 1;
    }
}

bool isQuote(const Chars& chars, qsizetype i)
{
    return chars.is(i, u'"') || chars.is(i, u'\'');
}

// Where a "#" comment begins in the range, past quoted parts that open after a space, ":",
// "[", "{", "," or "=" (so "a'b # c" still has its comment).
std::optional<qsizetype> commentStart(const Chars& chars, qsizetype from, qsizetype to)
{
    // In a: "x # y" # z the quote opens at 3 after a space and closes at 9, so the "#" at 6 is
    // passed over and 11 is returned. A "#" needs a blank before it or the start of the range, so
    // "a#b" has no comment. A quote that never closes hides any "#" after it.
    std::optional<char16_t> quote;
    for (qsizetype k = from; k < to; ++k) {
        if (quote) {
            if (chars.is(k, *quote))
                quote.reset();
            continue;
        }
        if (isQuote(chars, k)) {
            if (k == from || chars.is(k - 1, u' ') || chars.is(k - 1, u':') || chars.is(k - 1, u'[')
                || chars.is(k - 1, u'{') || chars.is(k - 1, u',') || chars.is(k - 1, u'='))
                quote = chars.at(k).at(0).unicode();
            continue;
        }
        if (chars.is(k, u'#') && (k == from || chars.isBlank(k - 1)))
            return k;
    }
    return std::nullopt;
}

const QSet<QString>& yamlLiterals()
{
    static const QSet<QString> set{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("null"),
                                   QStringLiteral("yes"),  QStringLiteral("no"),    QStringLiteral("on"),
                                   QStringLiteral("off"),  QStringLiteral("~")};
    return set;
}

const QSet<QString>& tomlLiterals()
{
    static const QSet<QString> set{QStringLiteral("true"), QStringLiteral("false")};
    return set;
}

// The tokens of one YAML or TOML value: a plain word as a whole, or quoted and flow values
// through the general lexer.
void scalarTokens(const Chars& chars, qsizetype from, qsizetype to, const QSet<QString>& literals,
                  std::vector<Token>& out)
{
    const qsizetype start = skipBlanks(chars, from, to);
    if (start >= to)
        return;
    if (!isQuote(chars, start) && !chars.is(start, u'[') && !chars.is(start, u'{')) {
        qsizetype end = to;
        while (end > start && chars.is(end - 1, u' '))
            --end;
        const QString word = chars.slice(start, end);
        std::optional<Kind> kind;
        // Literals are compared in lower case, so "True" counts. Underscores are removed from a
        // copy, for the number test alone: "1_000" reads as 1000 while the token still spans all
        // five characters. "1.2.3" leaves a rest unread and gets no token.
        if (literals.contains(Unicode::toLower(word)))
            kind = Kind::Literal;
        else if (NumberText::readWhole(QString(word).remove(u'_')))
            kind = Kind::Number;
        else if (word.startsWith(u'&') || word.startsWith(u'*'))
            kind = Kind::Variable;
        if (kind)
            out.push_back({start, end, *kind});
        return;
    }
    // These rules carry no comment markers, since the caller has already cut the comment off. The
    // Lexer works on the same Chars between start and to, so its tokens come back in whole-text
    // positions and can be appended as they are.
    Syntax::Rules rules;
    rules.quotes = QStringLiteral("\"'");
    rules.literals = literals;
    const std::vector<Token> inner = Syntax::Lexer(chars, rules, start, to).run();
    out.insert(out.end(), inner.begin(), inner.end());
}

qsizetype findFrom(const Chars& chars, QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype k = from; k < to; ++k) {
        if (chars.matches(text, k, to))
            return k;
    }
    return -1;
}

qsizetype findChar(const Chars& chars, char16_t c, qsizetype from, qsizetype to)
{
    for (qsizetype k = from; k < to; ++k) {
        if (chars.is(k, c))
            return k;
    }
    return -1;
}

// The first "#" from `from` that directly follows a space, or `to`.
qsizetype spacedHash(const Chars& chars, qsizetype from, qsizetype to)
{
    // Looks at the character before from as well: in "A= #x" the value begins at the "#", which
    // follows a space, so the result is from itself. The env reader then gives an empty Value
    // {3,3} and the Comment {3,5}.
    for (qsizetype k = from; k < to; ++k) {
        if (chars.is(k, u'#') && k > 0 && chars.is(k - 1, u' '))
            return k;
    }
    return to;
}

} // namespace

std::vector<Token> Syntax::envTokens(const Chars& chars)
{
    std::vector<Token> out;
    const qsizetype count = chars.size();
    qsizetype line = 0;
    while (line < count) {
        const qsizetype end = lineEnd(chars, line);
        const qsizetype next = end < count ? end + 1 : count;
        const qsizetype first = skipBlanks(chars, line, end);
        // Moved on before the checks below, so each continue leads to the next line; the quoted
        // branch sets it again when a value runs over lines.
        line = next;
        if (first >= end)
            continue;
        if (chars.is(first, u'#')) {
            out.push_back({first, end, Kind::Comment});
            continue;
        }
        qsizetype keyStart = first;
        // The match includes the space, so "exported=1" is an ordinary key; the token covers just
        // the six letters.
        if (chars.matches(u"export ", first, end)) {
            out.push_back({first, first + 6, Kind::Keyword});
            keyStart = skipBlanks(chars, first + 7, end);
        }
        if (keyStart >= end)
            continue;
        // The first "=" or ":" divides key from value, so later ones stay in the value: "A=b:c=d"
        // has the key A and the value b:c=d.
        qsizetype separator = keyStart;
        while (separator < end && !chars.is(separator, u'=') && !chars.is(separator, u':'))
            ++separator;
        if (separator >= end)
            continue;
        qsizetype keyEnd = separator;
        while (keyEnd > keyStart && chars.is(keyEnd - 1, u' '))
            --keyEnd;
        if (keyEnd > keyStart)
            out.push_back({keyStart, keyEnd, Kind::Key});
        const qsizetype value = skipBlanks(chars, separator + 1, end);
        if (value >= end)
            continue;
        qsizetype valueEnd = 0;
        qsizetype currentEnd = end;
        if (isQuote(chars, value)) {
            // A quoted value may run over lines; its closing quote's line is the current one.
            const char16_t quote = chars.at(value).at(0).unicode();
            qsizetype k = value + 1;
            // A backslash takes the next character with it, so an escaped quote does not close the
            // value. That step may pass the end of the text, hence the minimum below. An unclosed
            // quote runs the value on to the end of the text, and masked then hides all of it.
            while (k < count && !chars.is(k, quote))
                k += chars.is(k, u'\\') ? 2 : 1;
            const qsizetype after = std::min(count, k + 1);
            currentEnd = lineEnd(chars, after);
            // Searches from behind the closing quote: in A="x"y # c the value is {2,6}, so the y
            // is masked with it, and the comment is {7,10}.
            valueEnd = spacedHash(chars, after, currentEnd);
            // Goes on after the line of the closing quote; without this the lines inside the value
            // would be read as entries of their own.
            line = currentEnd < count ? currentEnd + 1 : count;
        } else {
            valueEnd = spacedHash(chars, value, end);
        }
        while (valueEnd > value && chars.is(valueEnd - 1, u' '))
            --valueEnd;
        out.push_back({value, valueEnd, Kind::Value});
        const qsizetype hash = skipBlanks(chars, valueEnd, currentEnd);
        if (hash < currentEnd && chars.is(hash, u'#'))
            out.push_back({hash, currentEnd, Kind::Comment});
    }
    return out;
}

std::vector<Token> Syntax::yamlTokens(const Chars& chars)
{
    std::vector<Token> out;
    // Each line is read on its own, with nothing carried over. The comment is found first, because
    // its start bounds the content for the steps after it, and its token is added last to keep the
    // tokens in start order.
    for (const Range& line : lineRanges(chars)) {
        const std::optional<qsizetype> comment = commentStart(chars, line.from, line.to);
        const qsizetype content = comment.value_or(line.to);
        qsizetype at = skipBlanks(chars, line.from, content);
        // Looks at the start of the content only; whatever follows the marker on that line gets no
        // token, apart from a comment.
        if (chars.matches(u"---", at, content) || chars.matches(u"...", at, content)) {
            out.push_back({at, at + 3, Kind::Keyword});
        } else {
            while (at + 1 < content && chars.is(at, u'-') && chars.is(at + 1, u' ')) {
                out.push_back({at, at + 1, Kind::Keyword});
                at = skipBlanks(chars, at + 2, content);
            }
            qsizetype colon = -1;
            if (at < content && !isQuote(chars, at) && !chars.is(at, u'[') && !chars.is(at, u'{')) {
                for (qsizetype k = at; k < content; ++k) {
                    // The colon needs a space or the end of the content after it, so "a:b" is one
                    // plain value, while "a: yes" gives Key {0,1} and Literal {3,6}.
                    if (chars.is(k, u':') && (k + 1 == content || chars.is(k + 1, u' '))) {
                        colon = k;
                        break;
                    }
                }
            }
            if (colon >= 0) {
                out.push_back({at, colon, Kind::Key});
                scalarTokens(chars, colon + 1, content, yamlLiterals(), out);
            } else {
                scalarTokens(chars, at, content, yamlLiterals(), out);
            }
        }
        if (comment)
            out.push_back({*comment, line.to, Kind::Comment});
    }
    return out;
}

std::vector<Token> Syntax::tomlTokens(const Chars& chars)
{
    std::vector<Token> out;
    for (const Range& line : lineRanges(chars)) {
        const std::optional<qsizetype> comment = commentStart(chars, line.from, line.to);
        const qsizetype content = comment.value_or(line.to);
        const qsizetype first = skipBlanks(chars, line.from, content);
        if (first < content && chars.is(first, u'[')) {
            // Backs up to the last "]", so "[a] x" gives {0,3} and "[[a]]" gives all five
            // characters. If end falls back to first + 1 there was none, and the heading takes the
            // whole content.
            qsizetype end = content;
            while (end > first + 1 && !chars.is(end - 1, u']'))
                --end;
            out.push_back({first, end > first + 1 ? end : content, Kind::Heading});
        } else if (const qsizetype equals = findChar(chars, u'=', first, content); equals >= 0) {
            qsizetype keyEnd = equals;
            while (keyEnd > first && chars.is(keyEnd - 1, u' '))
                --keyEnd;
            out.push_back({first, keyEnd, Kind::Key});
            scalarTokens(chars, equals + 1, content, tomlLiterals(), out);
        } else {
            // Lines inside an array that spans several lines come here: "a" with a comma after it
            // gives one String token.
            scalarTokens(chars, first, content, tomlLiterals(), out);
        }
        if (comment)
            out.push_back({*comment, line.to, Kind::Comment});
    }
    return out;
}

std::vector<Token> Syntax::htmlTokens(const Chars& chars)
{
    std::vector<Token> out;
    const qsizetype count = chars.size();
    qsizetype i = 0;
    while (i < count) {
        if (chars.matches(u"<!--", i)) {
            // Searching from i itself lets "<!-->" end at its own dashes. Without a closing marker
            // the comment runs to the end.
            const qsizetype close = findFrom(chars, u"-->", i, count);
            const qsizetype end = close >= 0 ? close + 3 : count;
            out.push_back({i, end, Kind::Comment});
            i = end;
            continue;
        }
        // A "<" opens a tag only before a letter, "/", "!" or "?", so "a < b" and "<3" are plain
        // text.
        if (!chars.is(i, u'<') || i + 1 >= count
            || !(chars.isLetter(i + 1) || chars.is(i + 1, u'/') || chars.is(i + 1, u'!') || chars.is(i + 1, u'?'))) {
            ++i;
            continue;
        }
        const qsizetype tag = i;
        i = tag + 1;
        // Stops before "/>" so that the slash goes with the closing token: "<br/>" gives {0,3} and
        // {3,5}.
        while (i < count && !chars.isWhitespace(i) && !chars.is(i, u'>')
               && !(chars.is(i, u'/') && i + 1 < count && chars.is(i + 1, u'>')))
            ++i;
        out.push_back({tag, i, Kind::Tag});
        while (i < count) {
            if (chars.is(i, u'>')) {
                // "/" before ">" is never inside a token, so it joins the closing one.
                const qsizetype start = chars.is(i - 1, u'/') ? i - 1 : i;
                out.push_back({start, i + 1, Kind::Tag});
                ++i;
                break;
            }
            // Quoted values are taken whole, so a ">" inside one does not end the tag.
            if (isQuote(chars, i)) {
                const qsizetype close = findChar(chars, chars.at(i).at(0).unicode(), i + 1, count);
                const qsizetype end = close >= 0 ? close + 1 : count;
                out.push_back({i, end, Kind::String});
                i = end;
            } else if (chars.isLetter(i) || chars.is(i, u'@') || chars.is(i, u':')) {
                const qsizetype start = i;
                while (i < count
                       && (chars.isLetter(i) || chars.isNumber(i) || chars.is(i, u'-') || chars.is(i, u'_')
                           || chars.is(i, u':') || chars.is(i, u'@') || chars.is(i, u'.')))
                    ++i;
                out.push_back({start, i, Kind::Attribute});
            } else {
                ++i;
            }
        }
    }
    return out;
}

std::vector<Token> Syntax::cssTokens(const Chars& chars)
{
    std::vector<Token> out;
    const qsizetype count = chars.size();
    const auto isHex = [&](qsizetype k) {
        const QStringView c = chars.at(k);
        // A cluster of more than one unit becomes 0, which no range below accepts, so only plain
        // ASCII digits and letters pass.
        const char16_t u = c.size() == 1 ? c.at(0).unicode() : 0;
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    };
    // 0 means outside the braces, where text is read as selectors; above 0, names, numbers and
    // colours are looked for.
    int depth = 0;
    qsizetype i = 0;
    while (i < count) {
        const qsizetype start = i;
        if (chars.matches(u"/*", i)) {
            const qsizetype close = findFrom(chars, u"*/", i, count);
            i = close >= 0 ? close + 2 : count;
            out.push_back({start, i, Kind::Comment});
        } else if (isQuote(chars, i)) {
            const char16_t quote = chars.at(i).at(0).unicode();
            i = start + 1;
            while (i < count && !chars.is(i, quote) && !chars.isLineBreak(i))
                ++i;
            i = std::min(count, i + 1);
            out.push_back({start, i, Kind::String});
        } else if (chars.is(i, u'{')) {
            ++depth;
            ++i;
        } else if (chars.is(i, u'}')) {
            // A stray "}" must not push the depth below 0, or the next "{" would only bring it
            // back to 0 and its declarations would be read as selectors.
            depth = std::max(0, depth - 1);
            ++i;
        } else if (chars.is(i, u'@')) {
            i = start + 1;
            while (i < count && (chars.isLetter(i) || chars.is(i, u'-')))
                ++i;
            out.push_back({start, i, Kind::Keyword});
        } else if (depth > 0) {
            if (chars.isLetter(i) || chars.is(i, u'-')) {
                while (i < count && (chars.isLetter(i) || chars.isNumber(i) || chars.is(i, u'-') || chars.is(i, u'_')))
                    ++i;
                // A name counts as a Key only with a colon behind it: in "color: red" just color
                // gets a token.
                const qsizetype after = skipBlanks(chars, i, count);
                if (after < count && chars.is(after, u':'))
                    out.push_back({start, i, Kind::Key});
            } else if (chars.isNumber(i) || (chars.is(i, u'#') && i + 1 < count && isHex(i + 1))) {
                // Steps over the first digit or "#" and then takes the unit along: "10px",
                // "1.5em", "50%" and "#fff" are one token each. The hex test above keeps "#main"
                // in a nested rule from being taken for a colour.
                i = start + 1;
                while (i < count && (chars.isLetter(i) || chars.isNumber(i) || chars.is(i, u'.') || chars.is(i, u'%')))
                    ++i;
                out.push_back({start, i, Kind::Number});
            } else {
                ++i;
            }
        } else if (chars.isWhitespace(i) || chars.is(i, u',')) {
            ++i;
        } else {
            // This branch is reached only when the first character is none of the stops and no
            // white space, so the loop moves on and the trimmed selector cannot be empty. "a, b {"
            // gives {0,1} and {3,4}.
            while (i < count && !chars.is(i, u'{') && !chars.is(i, u',') && !chars.matches(u"/*", i))
                ++i;
            qsizetype end = i;
            while (end > start && chars.isWhitespace(end - 1))
                --end;
            out.push_back({start, end, Kind::Tag});
        }
    }
    return out;
}

std::vector<Token> Syntax::markdownTokens(const Chars& chars)
{
    std::vector<Token> out;
    // The only state that passes from one line to the next; an unclosed fence turns the rest of
    // the text into String lines.
    bool fenced = false;
    for (const Range& line : lineRanges(chars)) {
        qsizetype d = skipBlanks(chars, line.from, line.to);
        if (chars.matches(u"```", d, line.to) || chars.matches(u"~~~", d, line.to)) {
            out.push_back({d, line.to, Kind::Comment});
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            // Starts at line.from, not at d, so the indentation of the code is coloured too.
            if (line.to > line.from)
                out.push_back({line.from, line.to, Kind::String});
            continue;
        }
        if (d < line.to && chars.is(d, u'#')) {
            out.push_back({d, line.to, Kind::Heading});
            continue;
        }
        if (d < line.to && chars.is(d, u'>')) {
            out.push_back({d, line.to, Kind::Comment});
            continue;
        }
        if (d + 1 < line.to && (chars.is(d, u'-') || chars.is(d, u'*') || chars.is(d, u'+')) && chars.is(d + 1, u' ')) {
            out.push_back({d, d + 1, Kind::Keyword});
            d += 2;
        } else {
            qsizetype k = d;
            while (k < line.to && chars.isNumber(k))
                ++k;
            // For "12. x" k stops at 2, the token is {0,3} and the inline scan begins behind it;
            // digits without "." or ")" are left as text.
            if (k > d && k < line.to && (chars.is(k, u'.') || chars.is(k, u')'))) {
                out.push_back({d, k + 1, Kind::Keyword});
                d = k + 1;
            }
        }
        qsizetype p = d;
        while (p < line.to) {
            if (chars.is(p, u'`')) {
                const qsizetype close = findChar(chars, u'`', p + 1, line.to);
                const qsizetype end = close >= 0 ? close + 1 : line.to;
                out.push_back({p, end, Kind::String});
                p = end;
            } else if (p + 1 < line.to && (chars.is(p, u'*') || chars.is(p, u'_'))
                       && chars.is(p + 1, chars.at(p).at(0).unicode())) {
                // Single markers get no token. The search starts behind the opening pair, so
                // "**a**" gives {0,5}; what lies inside is skipped, and a code span there gets no
                // token of its own.
                const QStringView pair = chars.is(p, u'*') ? QStringView(u"**") : QStringView(u"__");
                const qsizetype close = findFrom(chars, pair, p + 2, line.to);
                const qsizetype end = close >= 0 ? close + 2 : line.to;
                out.push_back({p, end, Kind::Keyword});
                p = end;
            } else if (chars.is(p, u']') && p + 1 < line.to && chars.is(p + 1, u'(')) {
                // In "[a](b)" the match is at 2 and the token is {3,6}: it covers the parentheses
                // and the address, while the label was already scanned as ordinary text. Without a
                // ")" it runs to the end of the line.
                const qsizetype close = findChar(chars, u')', p + 2, line.to);
                const qsizetype end = close >= 0 ? close + 1 : line.to;
                out.push_back({p + 1, end, Kind::Attribute});
                p = end;
            } else {
                ++p;
            }
        }
    }
    return out;
}

} // namespace merrowby
