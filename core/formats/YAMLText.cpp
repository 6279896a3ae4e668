/*
 * Turns one YAML document into a JSON value in two passes. The first cuts the text into numbered
 * lines with their indentation; the second walks these lines with one shared cursor and lets
 * indentation decide where each mapping, sequence and scalar ends. Comments are stripped from a
 * line before it is searched for a key, and bracketed or quoted values that run over several lines
 * are gathered first and then read by scanners of their own. Those scanners report trouble by
 * their return value, while the two passes throw a Failure that parse turns into the error result.
 */
#include "core/formats/YAMLText.h"

#include "core/formats/TextScan_p.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <QHash>

#include <cmath>
#include <vector>

namespace merrowby {

namespace YAMLText {

namespace {

using TextScan::Failure;

// Characters are whole grapheme clusters: a mark followed by a combining character is not that
// mark. Positions stay UTF-16 offsets; these read the character that starts at one.

// The end of the character that starts at `at`.
qsizetype characterEnd(QStringView text, qsizetype at)
{
    // The first unit is taken without a look at it, so the end lies at least one past `at` and
    // loops that step by it make progress.
    qsizetype end = at + 1;
    while (TextScan::continuesCharacter(text, end))
        ++end;
    return end;
}

// The character at `at` when it is one code unit alone, else 0xFFFF (no mark of ours).
char16_t characterAt(QStringView text, qsizetype at)
{
    // The end of the text gives 0xFFFF as well, so callers may ask for a position past the last
    // character and compare the answer without a bounds check of their own.
    if (at >= text.size() || TextScan::continuesCharacter(text, at + 1))
        return 0xFFFF;
    return text[at].unicode();
}

// Whether `text` begins with the ASCII marks `marks`, each a whole character.
bool beginsWith(QStringView text, QStringView marks)
{
    for (qsizetype i = 0; i < marks.size(); ++i) {
        if (characterAt(text, i) != marks[i].unicode())
            return false;
    }
    return true;
}

// Whether the ASCII marks `marks` stand anywhere in `text` as whole characters.
bool containsMarks(QStringView text, QStringView marks)
{
    // The search compares code units, so a hit can still carry a combining character on a mark.
    // Such a hit is passed over and the search goes on one unit later.
    for (qsizetype at = text.indexOf(marks); at >= 0; at = text.indexOf(marks, at + 1)) {
        if (beginsWith(text.sliced(at), marks))
            return true;
    }
    return false;
}

bool isQuote(char16_t c)
{
    return c == u'"' || c == u'\'';
}

QString trimmedText(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && Unicode::isTrimmable(text[start].unicode()))
        ++start;
    while (end > start && Unicode::isTrimmable(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start).toString();
}

// A quoted scalar read as far as its text goes, so that a reader adding lines one at a time
// carries on where it stopped instead of starting over.
class QuotedScan {
public:
    // NeedsMore means that further text may still complete the scalar. Unreadable is final: the
    // opening quote is missing or an escape has no valid value, and more text can't mend that.
    enum class State { Closed, NeedsMore, Unreadable };

    // Reads on from where the last call stopped; `text` is the same text, possibly longer.
    State run(QStringView text)
    {
        // Position 0 means that nothing has been read yet. The opening quote is checked once and
        // remembered, because it decides below whether backslashes or doubled quotes are special.
        // An empty text is Unreadable.
        if (m_position == 0) {
            m_quote = characterAt(text, 0);
            if (!isQuote(m_quote))
                return State::Unreadable;
            m_position = 1;
        }
        while (m_position < text.size()) {
            const qsizetype end = characterEnd(text, m_position);
            const char16_t c = end == m_position + 1 ? text[m_position].unicode() : char16_t(0xFFFF);
            if (c == u'\n') {
                // The break is only noted here. The space that stands for it is added when the
                // next character other than a space or a break arrives, so the indentation of the
                // next line is dropped: "a", a break and "  b" give "a b". The note is a member
                // because the text may end right after the break.
                m_folding = true;
                m_position = end;
                continue;
            }
            if (m_folding) {
                if (c == u' ') {
                    m_position = end;
                    continue;
                }
                m_value.append(u' ');
                m_folding = false;
            }
            if (c == m_quote) {
                // Inside single quotes a doubled quote stands for one: 'it''s' gives it's. At the
                // end of the text characterAt gives 0xFFFF, so a lone quote there closes the
                // scalar. Lines are added with a line break in front, so a doubled quote is never
                // split between two calls.
                if (m_quote == u'\'' && characterAt(text, end) == u'\'') {
                    m_value.append(u'\'');
                    m_position = end + 1;
                    continue;
                }
                m_position = end;
                return State::Closed;
            }
            if (c == u'\\' && m_quote == u'"') {
                // Closed from escape means that the escape is done, not the scalar, so the loop
                // goes on. On NeedsMore the position still stands at the backslash, and the next
                // run reads the escape again from its start.
                const State escaped = escape(text);
                if (escaped != State::Closed)
                    return escaped;
                continue;
            }
            // Appends the whole cluster, so a quote or backslash that carries a combining mark
            // ends up here as ordinary text.
            m_value.append(text.sliced(m_position, end - m_position));
            m_position = end;
        }
        return State::NeedsMore;
    }

    const QString& value() const { return m_value; }
    // Just after the closing quote, once closed.
    qsizetype restStart() const { return m_position; }

private:
    // At a backslash: Closed when the escape was read, NeedsMore when the text ends too soon.
    State escape(QStringView text)
    {
        const qsizetype at = m_position + 1;
        if (at >= text.size())
            return State::NeedsMore;
        const qsizetype end = characterEnd(text, at);
        const char16_t c = end == at + 1 ? text[at].unicode() : char16_t(0xFFFF);
        int count = 0;
        switch (c) {
        case u'u':
            count = 4;
            break;
        case u'U':
            count = 8;
            break;
        case u'x':
            count = 2;
            break;
        case u'n':
            return took(u'\n', end);
        case u't':
            return took(u'\t', end);
        case u'r':
            return took(u'\r', end);
        case u'0':
            return took(u'\0', end);
        case u'/':
        case u'\\':
        case u'"':
        case u' ':
            return took(c, end);
        default:
            // Unknown escapes keep the backslash and the character.
            m_value.append(text.sliced(m_position, end - m_position));
            m_position = end;
            return State::Closed;
        }
        // Each of the digits must be a character of its own.
        char32_t code = 0;
        qsizetype digit = end;
        // The digits are gathered from the highest down: \x41 gives 4 * 16 + 1 = 65, the letter A.
        // Neither value nor position changes until all of them are read.
        for (int i = 0; i < count; ++i, ++digit) {
            if (digit >= text.size())
                return State::NeedsMore;
            const int value = NumberText::hexDigit(characterAt(text, digit));
            if (value < 0)
                return State::Unreadable;
            code = code * 16 + char32_t(value);
        }
        // Surrogates and numbers above 0x10FFFF aren't characters, so no text could be made from
        // them. Eight digits also fit 32 bits exactly, so the sum above can't overflow.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return State::Unreadable;
        m_value.append(QString::fromUcs4(&code, 1));
        m_position = digit;
        return State::Closed;
    }

    State took(char16_t c, qsizetype end)
    {
        m_value.append(QChar(c));
        m_position = end;
        return State::Closed;
    }

    QString m_value;
    qsizetype m_position = 0;
    char16_t m_quote = 0;
    bool m_folding = false;
};

// The integer pattern [-+]?[0-9]+ over the whole text.
bool isIntegerText(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // A sign alone is no integer, and neither is an empty text.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

// The decimal pattern [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? over the whole text.
bool isDecimalText(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Steps over a run of digits and tells how many there were, so that each caller decides
    // whether none is acceptable.
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // A point that comes first needs a digit after it, while one after digits may stand last: ".5"
    // and "5." pass, "." doesn't.
    if (i < n && text[i] == u'.') {
        ++i;
        if (digits() == 0)
            return false;
    } else {
        if (digits() == 0)
            return false;
        if (i < n && text[i] == u'.') {
            ++i;
            digits();
        }
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // Anything left over spoils the match: "1.2.3" stops at the second point, with i at 3 of 5.
    return i == n;
}

// The words' lengths are known when they are compiled, so most comparisons end at the length.
bool isOneOf(QStringView text, std::initializer_list<QStringView> words)
{
    for (const QStringView word : words) {
        if (text == word)
            return true;
    }
    return false;
}

// Reading one flow collection from a text.
class Flow {
public:
    // Keeps a view, not a copy, so the text must outlive the Flow.
    explicit Flow(QStringView text) : m_text(text) {}

    // No value means broken text; a JSON null is a proper value, such as an empty place after a
    // key. After a success, position() is the offset just after what was read.
    std::optional<JSONValue> readValue(int depth);
    qsizetype position() const { return m_position; }

private:
    bool atEnd() const { return m_position >= m_text.size(); }
    bool at(char16_t mark) const { return characterAt(m_text, m_position) == mark; }
    void skipSpaces()
    {
        while (at(u' '))
            ++m_position;
    }
    std::optional<JSONValue> readScalar(bool key);
    enum class AfterItem { More, Closed, Broken };
    AfterItem afterItem(char16_t close);

    QStringView m_text;
    qsizetype m_position = 0;
};

std::optional<JSONValue> Flow::readValue(int depth)
{
    // Counts the collections around this value, and scalars are held to the limit too. It bounds
    // the recursion, so that a long run of opening brackets fails instead of using up the stack.
    if (depth >= maxFlowDepth || atEnd())
        return std::nullopt;
    skipSpaces();
    if (atEnd())
        return std::nullopt;
    if (at(u'[')) {
        ++m_position;
        skipSpaces();
        JSONArray elements;
        // Must be tested before the loop: an empty place reads as null, so "[]" would otherwise
        // become a list of one null.
        if (at(u']')) {
            ++m_position;
            return JSONValue(std::move(elements));
        }
        for (;;) {
            std::optional<JSONValue> element = readValue(depth + 1);
            if (!element)
                return std::nullopt;
            elements.push_back(std::move(*element));
            const AfterItem after = afterItem(u']');
            if (after == AfterItem::Broken)
                return std::nullopt;
            if (after == AfterItem::Closed)
                break;
        }
        return JSONValue(std::move(elements));
    }
    if (at(u'{')) {
        ++m_position;
        skipSpaces();
        std::vector<JSONObject::Member> members;
        // Tested before the loop because an empty key is an error, which would make "{}" fail.
        if (at(u'}')) {
            ++m_position;
            return JSONValue(JSONObject());
        }
        for (;;) {
            skipSpaces();
            std::optional<JSONValue> key = readScalar(true);
            if (!key)
                return std::nullopt;
            skipSpaces();
            // A key without a colon, as in "{a}", breaks the collection. After a quoted key the
            // colon needs no space behind it, since the quote already ended the key.
            if (atEnd() || !at(u':'))
                return std::nullopt;
            ++m_position;
            std::optional<JSONValue> member = readValue(depth + 1);
            if (!member)
                return std::nullopt;
            // A later member of the same key replaces the earlier one.
            members.push_back({key->plainText(), std::move(*member)});
            const AfterItem after = afterItem(u'}');
            if (after == AfterItem::Broken)
                return std::nullopt;
            if (after == AfterItem::Closed)
                break;
        }
        return JSONValue(JSONObject::fromMembers(std::move(members)));
    }
    return readScalar(false);
}

// What follows an item of a collection closed by `close`: a comma and more items, the close (a
// comma may stand before it), or anything else, which breaks the collection.
Flow::AfterItem Flow::afterItem(char16_t close)
{
    skipSpaces();
    if (atEnd())
        return AfterItem::Broken;
    if (at(u',')) {
        ++m_position;
        // After the comma the close may follow at once: in "[1, 2,]" the item after 2 isn't begun
        // and the list ends with two elements.
        skipSpaces();
        if (!at(close))
            return AfterItem::More;
    }
    if (at(close)) {
        ++m_position;
        return AfterItem::Closed;
    }
    return AfterItem::Broken;
}

std::optional<JSONValue> Flow::readScalar(bool key)
{
    if (atEnd())
        return std::nullopt;
    if (isQuote(characterAt(m_text, m_position))) {
        QuotedScan scan;
        const QStringView rest = m_text.sliced(m_position);
        if (scan.run(rest) != QuotedScan::State::Closed)
            return std::nullopt;
        m_position += scan.restStart();
        // Returned without going through scalar, so "true" or "12" in quotes stays text.
        return JSONValue(scan.value());
    }
    const qsizetype start = m_position;
    while (!atEnd()) {
        const char16_t c = characterAt(m_text, m_position);
        if (c == u',' || c == u']' || c == u'}')
            break;
        const qsizetype end = characterEnd(m_text, m_position);
        // A colon ends a key only before a space or the end of the text. In "{a:1}" the key
        // therefore runs on to the brace as "a:1", finds no colon after it, and the collection is
        // refused. In a value a colon is ordinary text, so 12:30 stays whole.
        if (key && c == u':' && (end >= m_text.size() || characterAt(m_text, end) == u' '))
            break;
        m_position = end;
    }
    const QString text = trimmedText(m_text.sliced(start, m_position - start));
    // An empty place is null as a value, as in "{a: }", but can't be a key.
    if (text.isEmpty())
        return key ? std::nullopt : std::optional<JSONValue>(JSONValue());
    // A key isn't given a type here: 1.0 stays the text "1.0".
    if (key)
        return JSONValue(text);
    return scalar(text);
}

// The balance test, kept as it goes so that lines can be added one at a time.
class Balance {
public:
    void add(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype end = characterEnd(text, i);
            const char16_t c = end == i + 1 ? text[i].unicode() : char16_t(0xFFFF);
            // Brackets inside quotes aren't counted, so "[a, ']'" still has one bracket open and
            // asks for another line.
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (isQuote(c)) {
                // A quote opens only where a value can begin, so the apostrophe in "[don't]"
                // doesn't hide the bracket after it. The previous character starts as a space,
                // which lets a quote open at the very start, and is kept between calls of add.
                if (m_previous == u' ' || m_previous == u':' || m_previous == u'[' || m_previous == u'{'
                    || m_previous == u',')
                    m_quote = c;
            } else if (c == u'[' || c == u'{') {
                ++m_depth;
            } else if (c == u']' || c == u'}') {
                --m_depth;
            }
            m_previous = c;
            i = end;
        }
    }
    // A surplus closing bracket also counts as balanced, so gathering stops there. With "[1]]" the
    // reader then takes "[1]" and its caller sees the second bracket as unexpected text.
    bool balanced() const { return m_depth <= 0; }

private:
    qsizetype m_depth = 0;
    char16_t m_quote = 0;
    char16_t m_previous = u' ';
};

// One line of the source: its number counted from 1 for messages, the column where its text
// begins, and the text without indentation and trailing white space. The sequence reader changes
// the last two when it takes off a dash.
struct Line {
    int number;
    int indent;
    QString text;
};

bool isBlankLine(const Line& line)
{
    return line.text.isEmpty();
}

bool isCommentLine(const Line& line)
{
    return characterAt(line.text, 0) == u'#';
}

bool isContentLine(const Line& line)
{
    return !isBlankLine(line) && !isCommentLine(line);
}

// "-" or beginning "- ".
bool isEntryText(QStringView text)
{
    return text == u"-" || beginsWith(text, u"- ");
}

// First pass: the lines of the one document.
std::vector<Line> listLines(QStringView text)
{
    std::vector<Line> lines;
    bool begun = false;
    qsizetype start = 0;
    int number = 0;
    // The end itself still counts as a start, so an empty text gives one empty line and a text
    // ending in a line break gives an empty last one. After the last line start is size + 1, which
    // ends the loop.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        ++number;
        qsizetype last = end;
        // A carriage return before the line feed goes with trailing white space.
        while (last > start && Unicode::isSpaceOrLineBreak(text[last - 1].unicode()))
            --last;
        qsizetype indent = start;
        while (indent < last && text[indent] == u' ')
            ++indent;
        const QStringView body = text.sliced(indent, last - indent);
        const int spaces = int(indent - start);
        start = end + 1;
        if (!body.isEmpty() && body[0] == u'\t')
            throw Failure{number, QStringLiteral("Tabs can't indent YAML; use spaces")};
        // The end mark stops the reading, whether or not any content came before; the lines after
        // it aren't looked at.
        if (spaces == 0 && body == u"...")
            break;
        if (!begun) {
            // Directive lines are skipped only until the document begins. Later a line that starts
            // with a percent sign is content like any other.
            if (spaces == 0 && characterAt(body, 0) == u'%')
                continue;
            if (spaces == 0 && (body == u"---" || beginsWith(body, u"--- "))) {
                begun = true;
                const QString rest = trimmedText(body.sliced(3));
                // Content may share the line with the opening mark: "--- [1, 2]" leaves the line
                // "[1, 2]" at indentation 0. A comment there is dropped.
                if (!rest.isEmpty() && characterAt(rest, 0) != u'#')
                    lines.push_back({number, 0, rest});
                continue;
            }
        } else if (spaces == 0 && body == u"---") {
            throw Failure{number, QStringLiteral("Only one document can be read")};
        }
        Line line{number, spaces, body.toString()};
        // Blank and comment lines don't begin the document, so an opening mark may still follow
        // them. They are kept in the list because block scalars need them as text.
        if (isContentLine(line))
            begun = true;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Walks the lines by recursive descent. Each read method expects the cursor on the first line of
// its value and leaves it on the first line it didn't take, which the caller then judges by its
// indentation. Calling one at the end of the lines isn't allowed, as current() doesn't check.
class Reader {
public:
    explicit Reader(std::vector<Line> lines) : m_lines(std::move(lines)) {}

    JSONValue document();

private:
    [[noreturn]] void fail(int line, QString message) const { throw Failure{line, std::move(message)}; }
    bool atEnd() const { return m_index >= m_lines.size(); }
    const Line& current() const { return m_lines[m_index]; }
    void skipLines()
    {
        while (!atEnd() && !isContentLine(current()))
            ++m_index;
    }

    JSONValue readNode(int indent);
    JSONValue readSequence(int indent);
    JSONValue readMapping(int indent);
    QString readBlockScalar(const QString& header, int parentIndent);
    JSONValue readInline(const QString& text, int parentIndent);

    std::vector<Line> m_lines;
    size_t m_index = 0;
    // How many readNode calls are open at the moment.
    int m_depth = 0;
};

JSONValue Reader::document()
{
    while (!atEnd() && !isContentLine(current()))
        ++m_index;
    // A document without content is null, not an error.
    if (atEnd())
        return JSONValue();
    JSONValue value = readNode(current().indent);
    skipLines();
    // A line is left over when the outermost value ended before it: with "  a: 1" and then "b: 2",
    // the mapping at indentation 2 stops at b, which nobody else can take.
    if (!atEnd())
        fail(current().number, QStringLiteral("Unexpected indentation"));
    return value;
}

JSONValue Reader::readNode(int indent)
{
    // Lowers the depth on each way out, by any of the returns below or by a thrown Failure.
    struct Deeper {
        int& depth;
        ~Deeper() { --depth; }
    } deeper{++m_depth};
    if (m_depth > maxDepth)
        fail(atEnd() ? m_lines.back().number : current().number, QStringLiteral("Nested too deeply"));
    const Line& line = current();
    const QString value = stripComment(line.text);
    if (isEntryText(value))
        return readSequence(indent);
    const char16_t first = characterAt(value, 0);
    // Passing one less than the node's own column lets the block's lines start at that column:
    // after "- |" the node is at column 2, and text indented by 2 belongs to it.
    if (first == u'|' || first == u'>')
        return JSONValue(readBlockScalar(value, indent - 1));
    // Must come before the test for quotes below, because a quoted text followed by a colon is a
    // key and not a value.
    if (splitKey(value))
        return readMapping(indent);
    if (first == u'[' || first == u'{' || isQuote(first))
        return readInline(value, indent);
    // A plain scalar over as many lines as go on at its indentation or deeper.
    QStringList parts{value};
    const int own = line.indent;
    ++m_index;
    while (!atEnd()) {
        const Line& next = current();
        if (isContentLine(next) && next.indent < own)
            break;
        if (isContentLine(next))
            parts.push_back(stripComment(next.text));
        ++m_index;
    }
    // The type is decided after joining: lines "1" and "2" give the text "1 2", not a number.
    // Blank and comment lines in between add nothing.
    return scalar(parts.join(u' '));
}

JSONValue Reader::readSequence(int indent)
{
    JSONArray entries;
    for (;;) {
        skipLines();
        if (atEnd() || current().indent != indent)
            break;
        const QString value = stripComment(current().text);
        if (!isEntryText(value))
            break;
        const QString rest = value.size() > 1 ? trimmedText(QStringView(value).sliced(2)) : QString();
        if (!rest.isEmpty()) {
            // The dash is taken off by rewriting the line in place, and the cursor stays on it.
            // For "- a: 1" at indentation 0, the sizes 6 and 4 give column 2 with the text "a: 1",
            // so a next line "  b: 2" falls into the same mapping. Nested dashes as in "- - x"
            // work the same way.
            const int inner = indent + int(value.size() - rest.size());
            Line& line = m_lines[m_index];
            line.indent = inner;
            line.text = rest;
            entries.push_back(readNode(inner));
            continue;
        }
        ++m_index;
        skipLines();
        // A dash alone takes the deeper lines after it as its value. If the next content isn't
        // deeper, the entry is null: "-" and then "- b" give null and "b".
        if (atEnd() || current().indent <= indent)
            entries.push_back(JSONValue());
        else
            entries.push_back(readNode(current().indent));
    }
    return JSONValue(std::move(entries));
}

JSONValue Reader::readMapping(int indent)
{
    std::vector<JSONObject::Member> members;
    QHash<QString, bool> seen;
    for (;;) {
        skipLines();
        if (atEnd() || current().indent != indent)
            break;
        const int number = current().number;
        const QString value = stripComment(current().text);
        const std::optional<std::pair<QString, QString>> pair = splitKey(value);
        // An entry at this column ends the mapping and is left to the caller, while other text
        // without a key is an error at its own line.
        if (!pair) {
            if (isEntryText(value))
                break;
            fail(number, QStringLiteral("Expected 'key: value'"));
        }
        const auto& [keyText, valueText] = *pair;
        QString key;
        // splitKey leaves the quotes on, which is how a quoted key is told from a plain one. Only
        // the plain one goes through scalar before it becomes text.
        if (std::optional<std::pair<QString, QString>> quoted = readQuoted(keyText))
            key = std::move(quoted->first);
        else
            key = scalar(keyText).plainText();
        if (key == u"<<")
            fail(number, QStringLiteral("Merge keys (<<) aren't read"));
        // Keys compare as the resulting object compares them, by their NFC form.
        const QString lookup = Unicode::isAscii(key) ? key : Unicode::nfc(key);
        if (seen.contains(lookup))
            fail(number, u'\'' + key + QStringLiteral("' appears twice"));
        seen.insert(lookup, true);
        JSONValue member;
        if (!valueText.isEmpty()) {
            const char16_t first = characterAt(valueText, 0);
            if (first == u'|' || first == u'>')
                member = JSONValue(readBlockScalar(valueText, indent));
            else
                member = readInline(valueText, indent);
        } else {
            // With nothing after the colon, the next content line decides. A deeper one is the
            // value, and so is a dash at the key's own column, as in "a:" followed by "- 1".
            // Otherwise the member keeps its null and the line is left for the next round.
            ++m_index;
            skipLines();
            if (atEnd())
                member = JSONValue();
            else if (current().indent > indent)
                member = readNode(current().indent);
            else if (current().indent == indent && isEntryText(current().text))
                member = readSequence(indent);
        }
        members.push_back({key, std::move(member)});
    }
    return JSONValue(JSONObject::fromMembers(std::move(members)));
}

QString Reader::readBlockScalar(const QString& header, int parentIndent)
{
    const bool literal = header.startsWith(u'|');
    enum class Chomp { Strip, Clip, Keep };
    // The sign after the mark rules the line breaks at the end: minus drops them, plus keeps them,
    // and without a sign one is left. The comment was stripped by the callers, so its characters
    // can't be taken for a sign.
    const Chomp chomp = header.contains(u'-') ? Chomp::Strip : header.contains(u'+') ? Chomp::Keep : Chomp::Clip;
    ++m_index;
    QStringList entries;
    int blockIndent = -1;
    while (!atEnd()) {
        // Comment lines aren't skipped here: inside a block a line that begins with # is text.
        const Line& line = current();
        if (isBlankLine(line)) {
            entries.push_back(QString());
            ++m_index;
            continue;
        }
        // The first line with text sets the block's column. If that line isn't deeper than the
        // parent, the scalar is empty and the line is left for the caller.
        if (blockIndent < 0) {
            if (line.indent <= parentIndent)
                break;
            blockIndent = line.indent;
        } else if (line.indent < blockIndent) {
            break;
        }
        // Spaces beyond the block's column belong to the text: in a block at column 2, a line at
        // column 4 keeps two of them. The count can't be negative, since shallower lines have
        // ended the loop.
        entries.push_back(QString(line.indent - blockIndent, u' ') + line.text);
        ++m_index;
    }
    qsizetype removed = 0;
    while (!entries.isEmpty() && entries.back().isEmpty()) {
        entries.pop_back();
        ++removed;
    }
    QString text;
    if (literal) {
        text = entries.join(u'\n');
    } else if (!entries.isEmpty()) {
        // Folding puts a space between neighbouring lines and turns a blank line into a line
        // break: "a", "b", a blank line and "c" give "a b", a break and "c". No space is added
        // after a break.
        text = entries.front();
        for (qsizetype i = 1; i < entries.size(); ++i) {
            const QString& entry = entries[i];
            if (entry.isEmpty())
                text.append(u'\n');
            else if (!text.endsWith(u'\n') && !entry.startsWith(u' '))
                text.append(u' ').append(entry);
            else
                text.append(entry);
        }
    }
    switch (chomp) {
    case Chomp::Strip:
        break;
    case Chomp::Clip:
        // A block without text stays empty and gets no line break.
        if (!entries.isEmpty())
            text.append(u'\n');
        break;
    case Chomp::Keep:
        text.append(QString(removed + (entries.isEmpty() ? 0 : 1), u'\n'));
        break;
    }
    return text;
}

JSONValue Reader::readInline(const QString& start, int parentIndent)
{
    // Noted before the cursor moves on, so that failures name the line where the value starts even
    // when it runs over many.
    const int number = current().number;
    ++m_index;
    const char16_t first = characterAt(start, 0);
    if (first == u'[' || first == u'{') {
        QString text = start;
        Balance balance;
        balance.add(text);
        while (!balance.balanced() && !atEnd()) {
            // Each line loses its comment before it is counted and joined, so a bracket in a
            // comment can't upset the balance. The space in front keeps words of two lines apart
            // and lets a quote open at the start of the line.
            const QString more = u' ' + stripComment(current().text);
            balance.add(more);
            text.append(more);
            ++m_index;
        }
        Flow flow(text);
        std::optional<JSONValue> value = flow.readValue(0);
        if (!value)
            fail(number, QStringLiteral("Couldn't read the [ ] or { } list"));
        // The collection must be all there is; after it only spaces may follow.
        for (qsizetype i = flow.position(); i < text.size(); ++i) {
            if (text[i] != u' ')
                fail(number, QStringLiteral("Unexpected text after the closing bracket"));
        }
        return std::move(*value);
    }
    if (isQuote(first)) {
        QString text = start;
        QuotedScan scan;
        QuotedScan::State state = scan.run(text);
        while (state != QuotedScan::State::Closed && !atEnd()) {
            // The raw line is added, because a # inside the quotes is text. What follows the
            // closing quote is stripped of its comment further down. The scan goes on from where
            // it stopped, so a scalar of many lines isn't read from the start for each one.
            text.append(u'\n').append(current().text);
            ++m_index;
            // An unreadable escape stays unreadable, but the lines are still taken in.
            if (state == QuotedScan::State::NeedsMore)
                state = scan.run(text);
        }
        if (state != QuotedScan::State::Closed)
            fail(number, QStringLiteral("Missing closing ") + QChar(first));
        if (!trimmedText(stripComment(text.sliced(scan.restStart()))).isEmpty())
            fail(number, QStringLiteral("Unexpected text after the quoted value"));
        return JSONValue(scan.value());
    }
    if (first == u'&' || first == u'*' || first == u'!')
        fail(number, QStringLiteral("Anchors, aliases and tags aren't read"));
    QStringList parts{start};
    while (!atEnd()) {
        const Line& line = current();
        if (isContentLine(line)) {
            if (line.indent <= parentIndent)
                break;
            const QString more = stripComment(line.text);
            // Under a plain value a deeper line can only continue it. With "a: 1" and then "  b:
            // 2" the second line looks like a key, so it fails instead of being joined into the
            // text "1 b: 2".
            if (splitKey(more) || beginsWith(more, u"- "))
                fail(line.number, QStringLiteral("Unexpected indentation"));
            parts.push_back(more);
            ++m_index;
            continue;
        }
        // Blank and comment lines belong to the scalar only when it goes on after them.
        size_t ahead = m_index;
        while (ahead < m_lines.size() && !isContentLine(m_lines[ahead]))
            ++ahead;
        // The cursor stays on the blank or comment line when the scalar ends here; the callers
        // skip such lines themselves.
        if (ahead >= m_lines.size() || m_lines[ahead].indent <= parentIndent)
            break;
        m_index = ahead;
    }
    return scalar(parts.join(u' '));
}

} // namespace

QString stripComment(const QString& text)
{
    enum class Mode { Outside, Double, Single };
    Mode mode = Mode::Outside;
    // Starts as a space so that a # or a quote in the first place counts: a line of comment alone
    // gives an empty text.
    char16_t previous = u' ';
    bool escaped = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype end = characterEnd(text, i);
        const char16_t c = end == i + 1 ? text[i].unicode() : char16_t(0xFFFF);
        switch (mode) {
        case Mode::Outside:
            if (c == u'"' || c == u'\'') {
                // A quote opens only where a value can begin, so the apostrophe in "don't # x"
                // hides nothing and the result is "don't". With "a # b" in quotes and a comment
                // behind, only the part after the closing quote is cut.
                if (previous == u' ' || previous == u':' || previous == u'[' || previous == u'{' || previous == u',')
                    mode = c == u'"' ? Mode::Double : Mode::Single;
            } else if (c == u'#' && previous == u' ') {
                return trimmedText(QStringView(text).first(i));
            }
            break;
        case Mode::Double:
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                mode = Mode::Outside;
            break;
        case Mode::Single:
            if (c == u'\'')
                mode = Mode::Outside;
            break;
        }
        previous = c;
        i = end;
    }
    return text;
}

std::optional<std::pair<QString, QString>> splitKey(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // A bracketed collection is a value and can't be a key here.
    const char16_t first = characterAt(text, 0);
    if (first == u'[' || first == u'{')
        return std::nullopt;
    // A dash followed by a space begins an entry, but "-a: 1" does have the key "-a".
    if (first == u'-' && !beginsWith(text, u"-:")) {
        if (text.size() == 1 || characterAt(text, 1) == u' ')
            return std::nullopt;
    }
    if (isQuote(first)) {
        QuotedScan scan;
        if (scan.run(text) != QuotedScan::State::Closed)
            return std::nullopt;
        const QString rest = trimmedText(QStringView(text).sliced(scan.restStart()));
        // The colon may stand apart from the closing quote, but needs a space or the end of the
        // text after it.
        if (rest != u":" && !beginsWith(rest, u": "))
            return std::nullopt;
        return std::pair{text.first(scan.restStart()), trimmedText(QStringView(rest).sliced(1))};
    }
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype end = characterEnd(text, i);
        // The first colon before a space or the end splits the text: "a: b: c" gives "a" and "b:
        // c", while "12:30" has no key.
        if (end == i + 1 && text[i] == u':' && (end >= text.size() || characterAt(text, end) == u' ')) {
            const QString key = trimmedText(QStringView(text).first(i));
            // A space and # before the colon mean that the colon stands in a comment.
            if (key.isEmpty() || containsMarks(key, u" #"))
                return std::nullopt;
            return std::pair{key, trimmedText(QStringView(text).sliced(end))};
        }
        i = end;
    }
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> readQuoted(QStringView text)
{
    QuotedScan scan;
    if (scan.run(text) != QuotedScan::State::Closed)
        return std::nullopt;
    // The second text is whatever follows the closing quote, untrimmed.
    return std::pair{scan.value(), text.sliced(scan.restStart()).toString()};
}

JSONValue scalar(QStringView raw)
{
    const QString text = trimmedText(raw);
    if (text.isEmpty() || isOneOf(text, {u"~", u"null", u"Null", u"NULL"}))
        return JSONValue();
    if (isOneOf(text, {u"true", u"True", u"TRUE"}))
        return JSONValue(true);
    if (isOneOf(text, {u"false", u"False", u"FALSE"}))
        return JSONValue(false);
    // JSON has no number for infinities and nan, so they become null.
    if (isOneOf(text, {u".inf", u".Inf", u".INF", u"-.inf", u"-.Inf", u"-.INF", u"+.inf", u".nan", u".NaN", u".NAN"}))
        return JSONValue();
    // Integers are read as doubles, so there is no 64-bit limit, and "007" gives 7. One too large
    // for a finite double falls through the tests below and stays text.
    if (isIntegerText(text)) {
        if (const double number = TextScan::readDecimal(text); std::isfinite(number))
            return JSONValue(number);
    }
    // "0x1F" gives 31 and "0o17" gives 15. A wrong digit or a value out of range gives no number,
    // and the text goes on to the last line as it is.
    if (text.startsWith(u"0x") || text.startsWith(u"0o")) {
        const int base = text[1] == u'x' ? 16 : 8;
        if (const std::optional<qint64> number = TextScan::readInteger(QStringView(text).sliced(2), base, true))
            return JSONValue(double(*number));
    }
    if (isDecimalText(text)) {
        // "1e999" reads as an infinity and therefore stays text.
        if (const double number = TextScan::readDecimal(text); std::isfinite(number))
            return JSONValue(number);
    }
    return JSONValue(text);
}

bool isBalanced(QStringView text)
{
    Balance balance;
    balance.add(text);
    return balance.balanced();
}

std::optional<std::pair<JSONValue, QString>> readFlow(QStringView text)
{
    Flow flow(text);
    std::optional<JSONValue> value = flow.readValue(0);
    if (!value)
        return std::nullopt;
    // The second text begins just after the value, and judging it is left to the caller.
    return std::pair{std::move(*value), text.sliced(flow.position()).toString()};
}

Result<JSONValue> parse(QStringView text)
{
    try {
        // A carriage return and line feed pair is one line break.
        QString joined;
        if (text.contains(u"\r\n")) {
            joined = text.toString();
            joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            // The view now points into `joined`, which is declared outside this block so that it
            // lives until the lines are listed. Those hold copies of their text.
            text = joined;
        }
        return Reader(listLines(text)).document();
    } catch (const Failure& failure) {
        return failed(TextScan::lineMessage(failure));
    }
}

} // namespace YAMLText
} // namespace merrowby
