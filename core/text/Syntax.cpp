/*
 * Turns text in a named language into tokens for colouring, and hides the Value tokens behind
 * bullets. A language name is first reduced to its canonical one; six canonical names go to
 * readers of their own, and the others pick a Rules record that drives the one general Lexer. The
 * text is cut into grapheme clusters by Chars, so loop indexes, token bounds and masking share one
 * unit. The Lexer tries its readers in a fixed order at each position, and a reader that succeeds
 * moves the shared position past what it took.
 */
#include "core/text/Syntax.h"

#include "core/text/Syntax_p.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace merrowby {

namespace {

// Indexed by the value of Kind in kindName and turned back into one in kindNamed, so the order
// here must follow the enum exactly; swapping two entries would swap their names both ways.
constexpr std::array<const char*, 11> kindNames{"keyword", "string",    "number",   "literal", "comment", "key",
                                                "tag",     "attribute", "variable", "heading", "value"};

QSet<QString> words(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* word : list)
        set.insert(QString::fromLatin1(word));
    return set;
}

Syntax::Rules cLike(QStringList lineComments, QString quotes, QString multiline, QSet<QString> keywords,
                    QSet<QString> literals)
{
    Syntax::Rules rules;
    rules.lineComments = std::move(lineComments);
    rules.blockOpen = QStringLiteral("/*");
    rules.blockClose = QStringLiteral("*/");
    rules.quotes = std::move(quotes);
    rules.multiline = std::move(multiline);
    rules.keywords = std::move(keywords);
    rules.literals = std::move(literals);
    return rules;
}

// Keyed by canonical name, not alias: tokens resolves "ts" to "js" before it looks here. The table
// is static, so the pointers rulesFor hands out stay valid.
const std::unordered_map<QString, Syntax::Rules>& rulesTable()
{
    static const std::unordered_map<QString, Syntax::Rules> table = [] {
        std::unordered_map<QString, Syntax::Rules> rules;
        Syntax::Rules json =
            cLike({QStringLiteral("//")}, QStringLiteral("\""), {}, {}, words({"true", "false", "null"}));
        // Turns a string followed by a colon into a Key: in {"a": "b"} the first string becomes
        // Key and the second stays String.
        json.colonKeys = true;
        rules.emplace(QStringLiteral("json"), std::move(json));

        Syntax::Rules shell;
        shell.lineComments = {QStringLiteral("#")};
        shell.quotes = QStringLiteral("\"'");
        shell.keywords = words({"if",    "then",  "else",  "elif",   "fi",       "for",    "in",     "do",      "done",
                                "while", "until", "case",  "esac",   "function", "return", "export", "local",   "echo",
                                "exit",  "set",   "unset", "source", "readonly", "shift",  "break",  "continue"});
        shell.literals = words({"true", "false"});
        shell.dollarVariables = true;
        rules.emplace(QStringLiteral("shell"), std::move(shell));

        Syntax::Rules sql = cLike(
            {QStringLiteral("--"), QStringLiteral("#")}, QStringLiteral("\"'"), {},
            words({"select",  "from",   "where",   "and",        "or",      "not",      "insert", "into",      "values",
                   "update",  "set",    "delete",  "create",     "table",   "alter",    "drop",   "index",     "on",
                   "join",    "left",   "right",   "inner",      "outer",   "full",     "cross",  "group",     "by",
                   "order",   "having", "limit",   "offset",     "as",      "distinct", "union",  "all",       "in",
                   "is",      "like",   "between", "case",       "when",    "then",     "else",   "end",       "exists",
                   "primary", "key",    "foreign", "references", "default", "unique",   "with",   "returning", "asc",
                   "desc",    "begin",  "commit",  "rollback",   "view",    "if",       "count",  "sum",       "avg",
                   "min",     "max"}),
            words({"true", "false", "null"}));
        // word lower-cases what is written before the keyword lookup, so the keywords above must
        // stay in lower case; an entry such as "SELECT" would never match.
        sql.caseInsensitive = true;
        rules.emplace(QStringLiteral("sql"), std::move(sql));

        Syntax::Rules php =
            cLike({QStringLiteral("//"), QStringLiteral("#")}, QStringLiteral("\"'"), QStringLiteral("\"'"),
                  words({"abstract", "and",        "array",     "as",       "break",     "case",         "catch",
                         "class",    "clone",      "const",     "continue", "declare",   "default",      "do",
                         "echo",     "else",       "elseif",    "enum",     "extends",   "final",        "finally",
                         "fn",       "for",        "foreach",   "function", "global",    "if",           "implements",
                         "include",  "instanceof", "interface", "match",    "namespace", "new",          "or",
                         "private",  "protected",  "public",    "readonly", "require",   "require_once", "return",
                         "static",   "switch",     "throw",     "trait",    "try",       "use",          "while",
                         "yield",    "self",       "parent",    "string",   "int",       "float",        "bool",
                         "void",     "mixed",      "never"}),
                  words({"true", "false", "null"}));
        php.caseInsensitive = true;
        php.dollarVariables = true;
        rules.emplace(QStringLiteral("php"), std::move(php));

        // The TypeScript words are in this list because ts and tsx are aliases of js; only the
        // backtick string may cross lines.
        rules.emplace(
            QStringLiteral("js"),
            cLike({QStringLiteral("//")}, QStringLiteral("\"'`"), QStringLiteral("`"),
                  words({"async",    "await",      "break",     "case",     "catch",    "class",  "const",
                         "continue", "debugger",   "default",   "delete",   "do",       "else",   "export",
                         "extends",  "finally",    "for",       "from",     "function", "if",     "import",
                         "in",       "instanceof", "interface", "let",      "new",      "of",     "return",
                         "static",   "super",      "switch",    "this",     "throw",    "try",    "type",
                         "typeof",   "var",        "void",      "while",    "yield",    "enum",   "implements",
                         "private",  "protected",  "public",    "readonly", "as",       "string", "number",
                         "boolean",  "any",        "unknown",   "never"}),
                  words({"true", "false", "null", "undefined", "NaN"})));

        rules.emplace(
            QStringLiteral("swift"),
            cLike({QStringLiteral("//")}, QStringLiteral("\""), {},
                  words({"actor",       "as",          "async",       "await",   "break",    "case",     "catch",
                         "class",       "continue",    "default",     "defer",   "do",       "else",     "enum",
                         "extension",   "fallthrough", "fileprivate", "for",     "func",     "guard",    "if",
                         "import",      "in",          "init",        "inout",   "internal", "is",       "let",
                         "nonisolated", "open",        "operator",    "private", "protocol", "public",   "repeat",
                         "rethrows",    "return",      "self",        "Self",    "some",     "any",      "static",
                         "struct",      "subscript",   "super",       "switch",  "throw",    "throws",   "try",
                         "typealias",   "var",         "where",       "while",   "mutating", "override", "final",
                         "lazy",        "weak"}),
                  words({"true", "false", "nil"})));
        return rules;
    }();
    return table;
}

} // namespace

QString Syntax::kindName(Kind kind)
{
    return QString::fromLatin1(kindNames[size_t(kind)]);
}

std::optional<Syntax::Kind> Syntax::kindNamed(const QString& name)
{
    for (size_t i = 0; i < kindNames.size(); ++i) {
        if (name == QLatin1StringView(kindNames[i]))
            return Kind(i);
    }
    return std::nullopt;
}

// Aliases are compared with a lower-cased name, so they must be written in lower case. A name
// should sit in one entry alone, since language returns the first entry that has it.
const std::vector<std::pair<QString, QStringList>>& Syntax::languages()
{
    static const std::vector<std::pair<QString, QStringList>> table{
        {QStringLiteral("env"), {QStringLiteral("dotenv"), QStringLiteral(".env")}},
        {QStringLiteral("json"), {QStringLiteral("jsonc")}},
        {QStringLiteral("yaml"), {QStringLiteral("yml")}},
        {QStringLiteral("toml"), {}},
        {QStringLiteral("shell"), {QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh")}},
        {QStringLiteral("sql"), {}},
        {QStringLiteral("php"), {}},
        {QStringLiteral("js"),
         {QStringLiteral("javascript"), QStringLiteral("ts"), QStringLiteral("typescript"), QStringLiteral("jsx"),
          QStringLiteral("tsx")}},
        {QStringLiteral("swift"), {}},
        {QStringLiteral("html"), {QStringLiteral("xml"), QStringLiteral("svg"), QStringLiteral("blade")}},
        {QStringLiteral("css"), {QStringLiteral("scss")}},
        {QStringLiteral("markdown"), {QStringLiteral("md")}},
    };
    return table;
}

const QStringList& Syntax::names()
{
    static const QStringList all = [] {
        QStringList list;
        for (const auto& [canonical, aliases] : languages()) {
            list.append(canonical);
            list.append(aliases);
        }
        std::sort(list.begin(), list.end());
        return list;
    }();
    return all;
}

std::optional<QString> Syntax::language(const QString& name)
{
    const QString lowered = Unicode::toLower(name);
    for (const auto& [canonical, aliases] : languages()) {
        if (canonical == lowered || aliases.contains(lowered))
            return canonical;
    }
    return std::nullopt;
}

const Syntax::Rules& Syntax::defaultRules()
{
    static const Rules rules = [] {
        Rules r;
        r.quotes = QStringLiteral("\"'");
        r.literals = words({"true", "false", "null"});
        return r;
    }();
    return rules;
}

const Syntax::Rules* Syntax::rulesFor(const QString& canonical)
{
    const auto& table = rulesTable();
    const auto it = table.find(canonical);
    return it == table.end() ? nullptr : &it->second;
}

// The name is resolved before anything is counted or cut, so an unknown language costs no work on
// the text. With masking on, env text skips the length test, since an empty result would leave
// masked nothing to hide and show the values in full.
std::vector<Syntax::Token> Syntax::tokens(const QString& text, const QString& lang, bool masking)
{
    const std::optional<QString> canonical = language(lang);
    if (!canonical)
        return {};
    const bool env = *canonical == u"env";
    // A character is at least one UTF-16 unit, so a text this short is within the limit.
    if (text.size() > limit && !(masking && env) && Unicode::graphemeCount(text) > limit)
        return {};
    const Chars chars(text);
    if (env)
        return envTokens(chars);
    if (*canonical == u"yaml")
        return yamlTokens(chars);
    if (*canonical == u"toml")
        return tomlTokens(chars);
    if (*canonical == u"html")
        return htmlTokens(chars);
    if (*canonical == u"css")
        return cssTokens(chars);
    if (*canonical == u"markdown")
        return markdownTokens(chars);
    const Rules* rules = rulesFor(*canonical);
    return Lexer(chars, rules ? *rules : defaultRules()).run();
}

// Works in two passes: first it marks the clusters that Value tokens cover, then it rebuilds the
// text cluster by cluster. Overlapping or unordered tokens do no harm, as a mark is simply set
// twice.
QString Syntax::masked(const QString& text, const std::vector<Token>& tokens)
{
    const Chars chars(text);
    const qsizetype count = chars.size();
    std::vector<bool> hide(size_t(count), false);
    bool any = false;
    for (const Token& token : tokens) {
        if (token.kind != Kind::Value)
            continue;
        for (qsizetype i = std::max<qsizetype>(token.start, 0); i < std::min(token.end, count); ++i) {
            // Line breaks stay, so a quoted env value that spans lines keeps its line count when
            // masked.
            if (!chars.isLineBreak(i)) {
                hide[size_t(i)] = true;
                any = true;
            }
        }
    }
    if (!any)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < count; ++i) {
        // One bullet replaces a whole cluster, so an emoji of several code units or a letter with
        // a combining mark becomes one bullet and later positions do not shift.
        if (hide[size_t(i)])
            out.append(QChar(0x2022));
        else
            out.append(chars.at(i));
    }
    return out;
}

// ---- characters --------------------------------------------------------------------------

Syntax::Chars::Chars(const QString& text) : text_(text), bounds_(Unicode::graphemeBoundaries(text))
{
    // bounds_ has one entry more than there are clusters, the last being the end of the text.
    // first_ keeps the leading code point of each cluster, and the class tests below look at that
    // alone: an "e" with a combining accent counts as the letter "e".
    first_.reserve(bounds_.size());
    for (size_t i = 0; i + 1 < bounds_.size(); ++i)
        first_.push_back(Unicode::codePointAt(text_, bounds_[i]));
}

QString Syntax::Chars::slice(qsizetype from, qsizetype to) const
{
    return text_.mid(bounds_[from], bounds_[to] - bounds_[from]);
}

// A carriage return and line feed pair is one cluster led by 0x0D, so it counts as one break.
// Vertical tab and form feed break a line here too.
bool Syntax::Chars::isLineBreak(qsizetype i) const
{
    const char32_t c = first_[i];
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool Syntax::Chars::isLetter(qsizetype i) const
{
    const char32_t c = first_[i];
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return Unicode::isAlphabetic(c);
}

bool Syntax::Chars::isNumber(qsizetype i) const
{
    const char32_t c = first_[i];
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return Unicode::hasNumericType(c);
}

bool Syntax::Chars::isWhitespace(qsizetype i) const
{
    const char32_t c = first_[i];
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return Unicode::isWhiteSpace(c);
}

bool Syntax::Chars::matches(QStringView text, qsizetype pos, qsizetype to) const
{
    if (Unicode::isAscii(text)) {
        if (pos < 0 || pos + text.size() > to)
            return false;
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (!is(pos + k, text.at(k).unicode()))
                return false;
        }
        return true;
    }
    const std::vector<qsizetype> own = Unicode::graphemeBoundaries(text);
    const qsizetype count = qsizetype(own.size()) - 1;
    if (pos < 0 || pos + count > to)
        return false;
    for (qsizetype k = 0; k < count; ++k) {
        if (at(pos + k) != text.mid(own[size_t(k)], own[size_t(k) + 1] - own[size_t(k)]))
            return false;
    }
    return true;
}

// ---- the general lexer -------------------------------------------------------------------

void Syntax::Lexer::emit(qsizetype start, Kind kind)
{
    // The readers move i_ to the end of what they took before calling this, so the token runs from
    // start to i_; an empty one is dropped.
    if (start < i_)
        tokens_.push_back({start, i_, kind});
}

bool Syntax::Lexer::lineComment(qsizetype start)
{
    for (const QString& prefix : rules_.lineComments) {
        if (!chars_.matches(prefix, start, to_))
            continue;
        // "#" right after a word ("a#b", "$#") starts no comment.
        if (prefix == u"#" && start > from_ && chars_.isWord(start - 1))
            return false;
        while (i_ < to_ && !chars_.isLineBreak(i_))
            ++i_;
        emit(start, Kind::Comment);
        return true;
    }
    return false;
}

bool Syntax::Lexer::blockComment(qsizetype start)
{
    if (rules_.blockOpen.isEmpty() || !chars_.matches(rules_.blockOpen, start, to_))
        return false;
    i_ = start + rules_.blockOpen.size();
    while (i_ < to_ && !chars_.matches(rules_.blockClose, i_, to_))
        ++i_;
    // When no closing marker is found the loop ends at to_ and the minimum keeps i_ there, so an
    // unclosed comment colours the rest of the range.
    i_ = std::min(to_, i_ + rules_.blockClose.size());
    emit(start, Kind::Comment);
    return true;
}

bool Syntax::Lexer::string(qsizetype start)
{
    const QStringView c = chars_.at(start);
    if (c.size() != 1 || !rules_.quotes.contains(c.at(0)))
        return false;
    const char16_t quote = c.at(0).unicode();
    const bool multiline = rules_.multiline.contains(QChar(quote));
    i_ = start + 1;
    while (i_ < to_) {
        if (chars_.is(i_, quote)) {
            ++i_;
            break;
        }
        // The escaped character is skipped unseen, so "a\"b" stays one string, and a backslash
        // before a line break carries even a one-line string over to the next line. The minimum
        // covers a backslash as the last character.
        if (chars_.is(i_, u'\\')) {
            i_ = std::min(to_, i_ + 2);
            continue;
        }
        // Noted before i_ moves on: a string that is not multiline ends with the break, so one
        // missing quote cannot colour the rest of the text.
        const bool lineBreak = chars_.isLineBreak(i_);
        ++i_;
        if (lineBreak && !multiline)
            break;
    }
    Kind kind = Kind::String;
    if (rules_.colonKeys) {
        qsizetype next = i_;
        while (next < to_ && chars_.isBlank(next))
            ++next;
        if (next < to_ && chars_.is(next, u':'))
            kind = Kind::Key;
    }
    emit(start, kind);
    return true;
}

bool Syntax::Lexer::variable(qsizetype start)
{
    // A "$" at the end of the range, or one followed by neither a word character nor "{", is left
    // to the other readers.
    if (!rules_.dollarVariables || !chars_.is(start, u'$') || start + 1 >= to_)
        return false;
    if (chars_.isWord(start + 1)) {
        i_ = start + 1;
        while (i_ < to_ && chars_.isWord(i_))
            ++i_;
    } else if (chars_.is(start + 1, u'{')) {
        i_ = start + 2;
        // An unclosed brace ends at the line break instead of running through the text.
        while (i_ < to_ && !chars_.is(i_, u'}') && !chars_.isLineBreak(i_))
            ++i_;
        if (i_ < to_)
            ++i_;
    } else {
        return false;
    }
    emit(start, Kind::Variable);
    return true;
}

bool Syntax::Lexer::number(qsizetype start)
{
    if (!chars_.isNumber(start) || (start > from_ && chars_.isWord(start - 1)))
        return false;
    i_ = start;
    // A dot is taken only when a number character follows it: "1.5" is one token, while in "1."
    // the dot is left over. "1.2.3" comes out as a single token.
    while (i_ < to_) {
        if (chars_.isWord(i_))
            ++i_;
        else if (chars_.is(i_, u'.') && i_ + 1 < to_ && chars_.isNumber(i_ + 1))
            ++i_;
        else
            break;
    }
    emit(start, Kind::Number);
    return true;
}

bool Syntax::Lexer::word(qsizetype start)
{
    if (!chars_.isLetter(start) && !chars_.is(start, u'_'))
        return false;
    i_ = start;
    while (i_ < to_ && chars_.isWord(i_))
        ++i_;
    const QString written = chars_.slice(start, i_);
    const QString looked = rules_.caseInsensitive ? Unicode::toLower(written) : written;
    // Literals are looked up both ways, lowered and as written, and come before keywords; keywords
    // are looked up only in the form the rules call for.
    if (rules_.literals.contains(looked) || rules_.literals.contains(written))
        emit(start, Kind::Literal);
    else if (rules_.keywords.contains(looked))
        emit(start, Kind::Keyword);
    // True even without a token: the whole name is consumed, so run does not go on to find the
    // keyword "if" inside "gif".
    return true;
}

// Comments come first, so a quote inside a comment opens no string, and a string is consumed
// whole, so "//" inside it starts no comment. A reader that returns false must leave i_ alone, and
// one that returns true must have moved it forward, or this loop would never end.
std::vector<Syntax::Token> Syntax::Lexer::run()
{
    while (i_ < to_) {
        const qsizetype start = i_;
        if (lineComment(start) || blockComment(start) || string(start) || variable(start) || number(start)
            || word(start))
            continue;
        ++i_;
    }
    // Hands the collected tokens over and leaves the member moved-from, so a Lexer is good for one
    // run.
    return std::move(tokens_);
}

} // namespace merrowby
