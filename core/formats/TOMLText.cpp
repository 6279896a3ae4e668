/*
 * Reads TOML in one forward pass and returns a JSON value, or a failed result built from a message
 * and the line where reading stopped. parse runs a Reader, whose document loop takes either a
 * header, which changes the current table, or a key and value, which go into that table. Until the
 * end the result is a tree of shared Table nodes that later headers and dotted keys can still
 * extend; toJSON then turns it into a JSON object, while an inline table is converted as soon as
 * it closes. The reading methods share one cursor and line count, and each starts where the one
 * before it stopped. Any mistake throws through fail and ends the whole read.
 */
#include "core/formats/TOMLText.h"

#include "core/formats/TextScan_p.h"
#include "core/text/Unicode.h"

#include <QHash>

#include <cmath>
#include <memory>
#include <variant>
#include <vector>

namespace merrowby {

namespace TOMLText {

namespace {

using TextScan::Failure;

// Declared ahead because a Node holds pointers to tables while a Table holds Nodes. The pointers
// also keep a table at one address when the vector holding its Node grows, which the raw Table
// pointers in document() and walk() rely on.
struct Table;
using TablePtr = std::shared_ptr<Table>;
using TableList = std::vector<TablePtr>;
// A finished value (inline tables included), a table, or an array of tables.
using Node = std::variant<JSONValue, TablePtr, TableList>;

struct Table {
    // Keys as written, in the order first given; `index` finds them by their NFC form, as the
    // resulting object compares keys.
    std::vector<std::pair<QString, Node>> entries;
    // Positions in `entries`, not pointers, so they stay right when the vector reallocates.
    // Entries are never removed or reordered, or these numbers would go stale.
    QHash<QString, qsizetype> index;
    bool explicitlyNamed = false; // named by a [table] header
    bool dotted = false;          // made by a dotted key
    // Arrays and tables that hold this one in the result, the root's own 0. Headers and dotted
    // keys cost no open depth, yet the result nests no deeper than a JSON value may, which
    // bounds the recursion of converting and destroying.
    int depth = 0;

    // The pointer leads into `entries` and is good only until the next add() on the same table.
    Node* find(const QString& key)
    {
        const auto found = index.constFind(lookupKey(key));
        return found == index.constEnd() ? nullptr : &entries[size_t(*found)].second;
    }
    // The caller must have seen find() return null for this key: a second add would repoint the
    // index and leave both entries in the result.
    Node& add(const QString& key, Node node)
    {
        // The size before the append is the position the new entry is about to get, so this line
        // has to come before emplace_back.
        index.insert(lookupKey(key), entries.size());
        entries.emplace_back(key, std::move(node));
        return entries.back().second;
    }
    // ASCII text is already in NFC, so the usual key skips the normalization. An "e" followed by
    // U+0301 and the single character U+00E9 give the same lookup key, so the second of them
    // counts as a duplicate.
    static QString lookupKey(const QString& key) { return Unicode::isAscii(key) ? key : Unicode::nfc(key); }
};

TablePtr newTable(bool explicitlyNamed, bool dotted, int depth)
{
    auto table = std::make_shared<Table>();
    table->explicitlyNamed = explicitlyNamed;
    table->dotted = dotted;
    table->depth = depth;
    return table;
}

JSONValue toJSON(const Table& table);

// Calls toJSON for tables and for each table of an array, which calls back here for their entries.
// The recursion goes as deep as the tree, which nest() has limited beforehand.
JSONValue nodeJSON(const Node& node)
{
    if (const auto* value = std::get_if<JSONValue>(&node))
        return *value;
    if (const auto* table = std::get_if<TablePtr>(&node))
        return toJSON(**table);
    JSONArray list;
    for (const TablePtr& table : std::get<TableList>(node))
        list.push_back(toJSON(*table));
    return JSONValue(std::move(list));
}

JSONValue toJSON(const Table& table)
{
    // Members keep the order in which their keys first appeared. Keys equal under NFC were already
    // refused or merged while reading.
    std::vector<JSONObject::Member> members;
    members.reserve(table.entries.size());
    for (const auto& [key, node] : table.entries)
        members.push_back({key, nodeJSON(node)});
    return JSONValue(JSONObject::fromMembers(std::move(members)));
}

// For messages only: the quotes of a quoted key are gone, so a."b.c" shows as a.b.c and can't be
// split back into its parts.
QString joined(const QStringList& path)
{
    return path.join(u'.');
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool isBareKeyChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

// Used to see that true and false end where the word ends, so that "truely" or "true.x" isn't read
// as true with something left over.
bool isWordChar(char16_t c)
{
    return isBareKeyChar(c) || c == u'.';
}

// What ends an unquoted value. The space is among them, which is why bareValue has to join a date
// and its time itself.
bool isTerminator(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'#' || c == u',' || c == u']' || c == u'}';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads one text once. It holds a view, so the text must outlive it, and after a Failure its
// counters are left as they were, so it can't be used again.
class Reader {
public:
    explicit Reader(QStringView text) : m_text(text) {}

    JSONValue document();

private:
    // Reports the line the cursor has reached, not where the construct began: an unclosed
    // multi-line text is reported at the line where the input ends.
    [[noreturn]] void fail(QString message) const { throw Failure{m_line, std::move(message)}; }

    bool atEnd() const { return m_position >= m_text.size(); }
    // Returns 0 past the end, but the text may hold a real U+0000 too. Loops therefore test
    // atEnd() and don't take a 0 for the end.
    char16_t peek(qsizetype ahead = 0) const
    {
        const qsizetype at = m_position + ahead;
        return at < m_text.size() ? m_text[at].unicode() : char16_t(0);
    }
    bool startsWith(QStringView what) const { return m_text.sliced(m_position).startsWith(what); }
    // One scalar further, counting line feeds.
    void advance()
    {
        // Code that steps over a line feed must come through here, or later messages name too low
        // a line. Adding to m_position directly is for characters known not to be line feeds.
        if (m_text[m_position] == u'\n')
            ++m_line;
        ++m_position;
    }

    void skipBlanks()
    {
        while (!atEnd() && isBlank(peek()))
            ++m_position;
    }
    void skipComment()
    {
        // Stops in front of the line feed, so the caller sees the end of the line and advance()
        // counts it.
        if (peek() != u'#' || atEnd())
            return;
        while (!atEnd() && peek() != u'\n')
            ++m_position;
    }
    void skipTrivia()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            if (isBlank(c) || c == u'\r' || c == u'\n')
                advance();
            else if (c == u'#')
                skipComment();
            else
                return;
        }
    }

    QStringList keyPath();
    QString key();
    Table& walk(Table& start, const QStringList& path, bool dotted);
    Table& tableHeader(Table& root, const QStringList& path);
    Table& arrayHeader(Table& root, const QStringList& path);
    void assign(Table& table, const QStringList& path, JSONValue value);
    // A key, "=" and its value, assigned in the table: a line of a table or a member of an
    // inline one.
    void keyValue(Table& table);
    void expectLineEnd();

    JSONValue value();
    QString basicString();
    QString literalString();
    QString multilineText(char16_t quote);
    void escape(QString& out, bool multiline);
    JSONValue array();
    JSONValue inlineTable();
    JSONValue bareValue();
    // Only open arrays and inline tables count against maxDepth; each also nests the result
    // one level deeper.
    void enter()
    {
        // Nothing is undone when this throws, since the Failure ends the read. Two limits apply:
        // m_depth bounds the recursion of value() through array() and inlineTable(), and m_nesting
        // bounds the depth of the result, including levels that come from headers and dotted keys.
        if (++m_depth > maxDepth)
            fail(QStringLiteral("Nested too deeply"));
        nest(++m_nesting);
    }
    void leave()
    {
        --m_depth;
        --m_nesting;
    }
    // A table or array `levels` below the root object: with it, the result nests levels + 1 deep.
    void nest(int levels) const
    {
        if (levels + 1 > JSONValue::maxDepth)
            fail(QStringLiteral("Nested too deeply"));
    }
    // A table `levels` deeper than `parent` in the result.
    TablePtr nestedTable(const Table& parent, int levels, bool explicitlyNamed, bool dotted) const
    {
        // Checked before the table is made, so no table deeper than the limit gets into the tree.
        nest(parent.depth + levels);
        return newTable(explicitlyNamed, dotted, parent.depth + levels);
    }
    // The value of `path` in `table`, which lies in the result as deep as the tables its dotted
    // keys lead through.
    JSONValue valueUnder(const Table& table, const QStringList& path)
    {
        // For a.b.c = [1] in the root, m_nesting becomes 0 + 3 - 1 = 2, the levels of a and b, and
        // the array's enter() makes it 3. The old count is put back because an enclosing inline
        // table still has to take its own level off in leave().
        const int outer = m_nesting;
        m_nesting = table.depth + int(path.size()) - 1;
        JSONValue read = value();
        m_nesting = outer;
        return read;
    }

    QStringView m_text;
    qsizetype m_position = 0;
    int m_line = 1;
    int m_depth = 0;   // open arrays and inline tables
    int m_nesting = 0; // levels of the result around the value being read
};

JSONValue Reader::document()
{
    // Keys before the first header go into the root. `current` may be a raw pointer because the
    // root's tree owns each table and nothing is removed from it.
    const TablePtr root = newTable(false, false, 0);
    Table* current = root.get();
    skipTrivia();
    while (!atEnd()) {
        if (peek() == u'[') {
            // The two brackets must touch: "[ [a]]" is taken as a plain header and fails at the
            // second bracket, which can't start a key. The closing pair is checked the same way.
            const bool ofArrays = peek(1) == u'[';
            m_position += ofArrays ? 2 : 1;
            skipBlanks();
            const QStringList path = keyPath();
            skipBlanks();
            if (!startsWith(ofArrays ? u"]]" : u"]"))
                fail(ofArrays ? QStringLiteral("Expected ]] to close the table name")
                              : QStringLiteral("Expected ] to close the table name"));
            m_position += ofArrays ? 2 : 1;
            current = ofArrays ? &arrayHeader(*root, path) : &tableHeader(*root, path);
        } else {
            keyValue(*current);
        }
        // Needed after headers and values alike; without it "a = 1 b = 2" would pass as two pairs
        // on one line.
        expectLineEnd();
        skipTrivia();
    }
    return toJSON(*root);
}

void Reader::keyValue(Table& table)
{
    // Also serves inline tables, so it must not demand the end of the line; document() does that
    // for itself.
    const QStringList path = keyPath();
    skipBlanks();
    if (atEnd() || peek() != u'=')
        fail(QStringLiteral("Expected = after the key '") + joined(path) + u'\'');
    ++m_position;
    skipBlanks();
    // The value is read before the key is looked up, so a duplicate key is reported at the line
    // where its value ends.
    JSONValue read = valueUnder(table, path);
    assign(table, path, std::move(read));
}

void Reader::expectLineEnd()
{
    skipBlanks();
    skipComment();
    // Drops the CR of a CRLF. The line feed stays for skipTrivia, which counts it.
    if (peek() == u'\r' && peek(1) == u'\n')
        ++m_position;
    if (!atEnd() && peek() != u'\n')
        fail(QStringLiteral("Expected the end of the line after the value"));
}

QStringList Reader::keyPath()
{
    // Looks past blanks for a dot without moving the cursor, so "a . b" is one path and, when no
    // dot follows, the blanks are left to the caller. The path has at least one part, which the
    // callers' path.back() needs.
    QStringList path{key()};
    for (;;) {
        qsizetype ahead = m_position;
        while (ahead < m_text.size() && isBlank(m_text[ahead].unicode()))
            ++ahead;
        if (ahead >= m_text.size() || m_text[ahead] != u'.')
            return path;
        m_position = ahead + 1;
        skipBlanks();
        path.push_back(key());
    }
}

QString Reader::key()
{
    // Tested before the single quote forms, because """ would otherwise read as an empty key
    // followed by a stray quote. A plain "" is accepted as the empty key.
    if (startsWith(u"\"\"\"") || startsWith(u"'''"))
        fail(QStringLiteral("A key can't be a multi-line string"));
    if (peek() == u'"' && !atEnd())
        return basicString();
    if (peek() == u'\'' && !atEnd())
        return literalString();
    const qsizetype start = m_position;
    while (!atEnd() && isBareKeyChar(peek()))
        ++m_position;
    if (m_position == start)
        fail(QStringLiteral("Expected a key (letters, digits, - and _, or a quoted name)"));
    return m_text.sliced(start, m_position - start).toString();
}

// Goes through all parts but the last and returns the table that is to hold the last one, making
// tables on the way. With a one-part path it returns `start`. `dotted` marks only tables made
// here; existing ones keep their flags.
Table& Reader::walk(Table& start, const QStringList& path, bool dotted)
{
    Table* table = &start;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        const QString& name = path[i];
        Node* node = table->find(name);
        if (!node) {
            TablePtr made = nestedTable(*table, 1, false, dotted);
            // The address is taken before the pointer is moved into the tree; the move doesn't
            // change where the table lives.
            Table* next = made.get();
            table->add(name, std::move(made));
            table = next;
        } else if (auto* inner = std::get_if<TablePtr>(node)) {
            table = inner->get();
        } else if (auto* list = std::get_if<TableList>(node)) {
            if (list->empty())
                fail(u'\'' + name + QStringLiteral("' is empty"));
            // A path through an array of tables means its newest table, so after a second [[a]]
            // the header [a.b] makes a new b and leaves the first one alone.
            table = list->back().get();
        } else {
            // Finished inline tables and arrays are values too, so after a = {b = 1} neither [a.c]
            // nor a.c = 2 can add to a.
            fail(u'\'' + name + QStringLiteral("' is already a value, so it can't hold a table"));
        }
    }
    return *table;
}

// [a.b] makes a without naming it, so a later [a] is allowed and continues that same table; a
// further [a] then fails. A table made by a dotted key can't be named by a header at all.
Table& Reader::tableHeader(Table& root, const QStringList& path)
{
    Table& parent = walk(root, path, false);
    Node* node = parent.find(path.back());
    if (!node) {
        TablePtr made = nestedTable(parent, 1, true, false);
        Table& result = *made;
        parent.add(path.back(), std::move(made));
        return result;
    }
    if (auto* table = std::get_if<TablePtr>(node)) {
        if ((*table)->explicitlyNamed || (*table)->dotted)
            fail(QStringLiteral("The table [") + joined(path) + QStringLiteral("] is defined twice"));
        (*table)->explicitlyNamed = true;
        return **table;
    }
    fail(u'\'' + joined(path) + QStringLiteral("' is already defined as something else"));
}

// Each [[name]] adds one table and makes it current. Only an array begun by such a header can
// grow; one written as a value, even an empty [], is finished and leads to the failure.
Table& Reader::arrayHeader(Table& root, const QStringList& path)
{
    Table& parent = walk(root, path, false);
    // The array is one level and its tables the next.
    TablePtr made = nestedTable(parent, 2, true, false);
    Table& result = *made;
    Node* node = parent.find(path.back());
    if (!node)
        parent.add(path.back(), TableList{std::move(made)});
    else if (auto* list = std::get_if<TableList>(node))
        list->push_back(std::move(made));
    else
        fail(u'\'' + joined(path) + QStringLiteral("' is already defined, not as an array of tables"));
    return result;
}

void Reader::assign(Table& table, const QStringList& path, JSONValue value)
{
    Table& parent = walk(table, path, true);
    // Any earlier use of the name counts, including as a table or an array of tables, so an
    // existing node is never replaced.
    if (parent.find(path.back()))
        fail(QStringLiteral("The key '") + joined(path) + QStringLiteral("' is defined twice"));
    parent.add(path.back(), std::move(value));
}

// Dispatches on the first character and expects blanks to be skipped already. What starts like
// true or false but goes on as a longer word falls through to bareValue, which refuses it with the
// whole word in the message.
JSONValue Reader::value()
{
    if (atEnd())
        fail(QStringLiteral("Expected a value"));
    switch (peek()) {
    case u'"':
        return startsWith(u"\"\"\"") ? JSONValue(multilineText(u'"')) : JSONValue(basicString());
    case u'\'':
        return startsWith(u"'''") ? JSONValue(multilineText(u'\'')) : JSONValue(literalString());
    case u'[':
        return array();
    case u'{':
        return inlineTable();
    default:
        break;
    }
    if (startsWith(u"true") && !isWordChar(peek(4))) {
        m_position += 4;
        return JSONValue(true);
    }
    if (startsWith(u"false") && !isWordChar(peek(5))) {
        m_position += 5;
        return JSONValue(false);
    }
    return bareValue();
}

QString Reader::basicString()
{
    // Steps over the opening quote. The loop stops in front of a line feed, so a missing quote is
    // reported on its own line and doesn't swallow the next.
    ++m_position;
    QString out;
    for (;;) {
        // Plain runs are copied at once.
        const qsizetype start = m_position;
        while (!atEnd() && peek() != u'"' && peek() != u'\\' && peek() != u'\n')
            ++m_position;
        out.append(m_text.sliced(start, m_position - start));
        if (atEnd() || peek() == u'\n')
            fail(QStringLiteral("This text has no closing \""));
        if (peek() == u'"') {
            ++m_position;
            return out;
        }
        escape(out, false);
    }
}

QString Reader::literalString()
{
    // Nothing is escaped here: a backslash is plain text, and no single quote can occur inside.
    ++m_position;
    const qsizetype start = m_position;
    while (!atEnd() && peek() != u'\'' && peek() != u'\n')
        ++m_position;
    if (atEnd() || peek() == u'\n')
        fail(QStringLiteral("This text has no closing '"));
    ++m_position;
    return m_text.sliced(start, m_position - 1 - start).toString();
}

// A multi-line text opened by three `quote`s: a newline right after the opening is dropped, CRLF
// reads as LF, up to two more quotes may stand before the closing three, and only the basic form
// (") reads escapes.
QString Reader::multilineText(char16_t quote)
{
    m_position += 3;
    if (peek() == u'\n')
        advance();
    else if (peek() == u'\r' && peek(1) == u'\n') {
        ++m_position;
        advance();
    }
    QString out;
    while (!atEnd()) {
        const char16_t c = peek();
        if (c == u'\\' && quote == u'"') {
            escape(out, true);
        } else if (c == quote) {
            // The run of quotes is measured before deciding. One or two are text; of four, one is
            // text and three close. At most five are taken, so with six the last one stays behind
            // and fails as something after the value.
            qsizetype run = 0;
            while (peek(run) == quote && m_position + run < m_text.size())
                ++run;
            if (run < 3) {
                out.append(QString(run, QChar(quote)));
                m_position += run;
                continue;
            }
            const qsizetype taken = std::min<qsizetype>(run, 5);
            out.append(QString(taken - 3, QChar(quote)));
            m_position += taken;
            return out;
        } else if (c == u'\r' && peek(1) == u'\n') {
            // Skips only the CR; the next round appends the line feed and counts it.
            ++m_position;
        } else {
            out.append(QChar(c));
            advance();
        }
    }
    fail(QStringLiteral("This text has no closing ") + QString(3, QChar(quote)));
}

// Entered on the backslash and left just after the escape, with the result appended to `out`. In a
// multi-line text it may append nothing.
void Reader::escape(QString& out, bool multiline)
{
    ++m_position; // the backslash
    if (atEnd())
        fail(QStringLiteral("The text ends after a \\"));
    const char16_t c = peek();
    char16_t fixed = 0;
    switch (c) {
    case u'b':
        fixed = 0x08;
        break;
    case u't':
        fixed = 0x09;
        break;
    case u'n':
        fixed = 0x0A;
        break;
    case u'f':
        fixed = 0x0C;
        break;
    case u'r':
        fixed = 0x0D;
        break;
    case u'e':
        fixed = 0x1B;
        break;
    case u'"':
        fixed = u'"';
        break;
    case u'\\':
        fixed = u'\\';
        break;
    default:
        break;
    }
    if (fixed) {
        out.append(QChar(fixed));
        ++m_position;
        return;
    }
    if (c == u'u' || c == u'U') {
        const int count = c == u'u' ? 4 : 8;
        ++m_position;
        const qsizetype start = m_position;
        for (int i = 0; i < count; ++i) {
            if (atEnd() || !isHexDigit(peek()))
                fail(QStringLiteral("\\") + QChar(c) + QStringLiteral(" needs ") + QString::number(count)
                     + QStringLiteral(" hex digits"));
            ++m_position;
        }
        const QStringView digits = m_text.sliced(start, count);
        // The digits were checked above and eight hex digits fit in 64 bits, so there is a number
        // to dereference, and it fits in char32_t.
        const char32_t code = char32_t(*TextScan::readInteger(digits, 16, false));
        if (code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF))
            fail(QStringLiteral("\\") + QChar(c) + digits.toString() + QStringLiteral(" isn't a character"));
        out.append(QString::fromUcs4(&code, 1));
        return;
    }
    if (multiline) {
        // A backslash ending a line takes the line break and the white space after it.
        qsizetype ahead = m_position;
        // Blanks between the backslash and the line break are allowed, so look ahead first;
        // without a line break the cursor stays put for the message below.
        while (ahead < m_text.size() && isBlank(m_text[ahead].unicode()))
            ++ahead;
        if (ahead < m_text.size() && (m_text[ahead] == u'\n' || m_text[ahead] == u'\r')) {
            m_position = ahead;
            // Takes following blank lines as well, through advance() so that each is counted.
            while (!atEnd() && (isBlank(peek()) || peek() == u'\n' || peek() == u'\r'))
                advance();
            return;
        }
    }
    // Shows a character outside the BMP whole in the message instead of half a surrogate pair.
    const qsizetype width = QChar::isHighSurrogate(c) && m_position + 1 < m_text.size() ? 2 : 1;
    fail(QStringLiteral("\\") + m_text.sliced(m_position, width).toString()
         + QStringLiteral(" isn't an escape TOML knows"));
}

// Line breaks and comments may stand between elements. After a comma the loop tests for ] again,
// so [1, ] is fine, while [,] fails in value() as there is nothing to read before the comma.
JSONValue Reader::array()
{
    enter();
    ++m_position;
    JSONArray elements;
    for (;;) {
        skipTrivia();
        if (peek() == u']' && !atEnd())
            break;
        elements.push_back(value());
        skipTrivia();
        if (atEnd() || (peek() != u',' && peek() != u']'))
            fail(QStringLiteral("Expected , or ] in the array"));
        if (peek() == u']')
            break;
        ++m_position;
    }
    ++m_position;
    leave();
    return JSONValue(std::move(elements));
}

JSONValue Reader::inlineTable()
{
    enter();
    ++m_position;
    // enter() has already counted this table, so m_nesting is its own depth, from which valueUnder
    // and nestedTable work out that of its members.
    const TablePtr table = newTable(false, false, m_nesting);
    skipTrivia();
    if (peek() == u'}' && !atEnd()) {
        ++m_position;
        leave();
        return JSONValue(JSONObject());
    }
    for (;;) {
        skipTrivia();
        keyValue(*table);
        skipTrivia();
        if (atEnd())
            fail(QStringLiteral("Expected , or } in the inline table"));
        if (peek() == u',') {
            ++m_position;
            // A comma may be followed directly by the closing brace. A second comma instead
            // reaches keyValue and fails for want of a key.
            skipTrivia();
            if (peek() == u'}' && !atEnd())
                break;
            continue;
        }
        if (peek() == u'}')
            break;
        fail(QStringLiteral("Expected , or } in the inline table"));
    }
    ++m_position;
    leave();
    // Converting now is what closes the table: from here on it is a plain value that walk() can't
    // enter.
    return toJSON(*table);
}

// ^\d{4}-\d{2}-\d{2}$ over `text` from `at`, for `count` digits groups.
bool digitsAt(QStringView text, qsizetype at, qsizetype count)
{
    // Plain counting of ASCII digits, with the bounds checked first so that callers may pass
    // positions beyond the end.
    if (at + count > text.size())
        return false;
    for (qsizetype i = at; i < at + count; ++i) {
        if (!isDigit(text[i].unicode()))
            return false;
    }
    return true;
}

bool isDate(QStringView text)
{
    // The size is compared first, which makes the fixed positions 4 and 7 valid.
    return text.size() == 10 && digitsAt(text, 0, 4) && text[4] == u'-' && digitsAt(text, 5, 2) && text[7] == u'-'
           && digitsAt(text, 8, 2);
}

// \d{2}:\d{2}(:\d{2}(\.\d+)?)? from `at`; the end of what matched, or -1.
qsizetype timeEnd(QStringView text, qsizetype at)
{
    if (!digitsAt(text, at, 2) || at + 2 >= text.size() || text[at + 2] != u':' || !digitsAt(text, at + 3, 2))
        return -1;
    // Optional parts are added only when complete. "07:32:5" ends at 5, after the minutes, and the
    // callers refuse it because 5 isn't the end of the text.
    qsizetype end = at + 5;
    if (end < text.size() && text[end] == u':' && digitsAt(text, end + 1, 2)) {
        end += 3;
        if (end < text.size() && text[end] == u'.' && digitsAt(text, end + 1, 1)) {
            ++end;
            while (end < text.size() && isDigit(text[end].unicode()))
                ++end;
        }
    }
    return end;
}

bool isTime(QStringView text)
{
    return timeEnd(text, 0) == text.size();
}

bool isDateTime(QStringView text)
{
    // Sixteen is the shortest form: ten for the date, one separator, five for hours and minutes.
    // It also makes text[10] valid.
    if (text.size() < 16 || !isDate(text.first(10)))
        return false;
    const QChar separator = text[10];
    if (separator != u'T' && separator != u't' && separator != u' ')
        return false;
    qsizetype end = timeEnd(text, 11);
    if (end < 0)
        return false;
    if (end == text.size())
        return true;
    if (text[end] == u'z' || text[end] == u'Z')
        return end + 1 == text.size();
    if (text[end] == u'+' || text[end] == u'-') {
        // An offset is exactly six characters: the sign, two digits, a colon and two digits.
        return end + 6 == text.size() && digitsAt(text, end + 1, 2) && text[end + 3] == u':'
               && digitsAt(text, end + 4, 2);
    }
    return false;
}

// Digits with underscores only singly between them, from `at`; the end, or -1 when none.
qsizetype digitRunEnd(QStringView text, qsizetype at, bool (*isDigitOf)(char16_t))
{
    if (at >= text.size() || !isDigitOf(text[at].unicode()))
        return -1;
    // For "1_000" it returns 5. For "1__0" it stops at 1, and callers notice because that isn't
    // where the text or the next part begins.
    qsizetype i = at + 1;
    while (i < text.size()) {
        if (isDigitOf(text[i].unicode()))
            ++i;
        else if (text[i] == u'_' && i + 1 < text.size() && isDigitOf(text[i + 1].unicode()))
            i += 2;
        else
            break;
    }
    return i;
}

bool isDecimalDigit(char16_t c)
{
    return isDigit(c);
}

// The integer or float forms; whether `text` is one, and whether a point or exponent appears.
bool isDecimalNumber(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i >= text.size())
        return false;
    // A leading zero must stand alone: for "012" `i` stays at 1 and the last test fails. The same
    // test turns away "07:32", which bareValue then tries as a time.
    if (text[i] == u'0') {
        ++i;
    } else {
        if (text[i] < u'1' || text[i] > u'9')
            return false;
        i = digitRunEnd(text, i, isDecimalDigit);
    }
    if (i < text.size() && text[i] == u'.') {
        // At least one digit is needed after the point, so "1." gives -1 and is refused; "1.e5"
        // fails the same way.
        i = digitRunEnd(text, i + 1, isDecimalDigit);
        if (i < 0)
            return false;
    }
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        i = digitRunEnd(text, i, isDecimalDigit);
        if (i < 0)
            return false;
    }
    return i == text.size();
}

QString withoutUnderscores(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c != u'_')
            out.append(c);
    }
    return out;
}

std::optional<double> prefixedNumber(QStringView text)
{
    // No sign is allowed before a prefix: "+0x1F" doesn't start with 0 here or in the caller, and
    // it isn't a decimal number either.
    if (text.size() < 2 || text[0] != u'0')
        return std::nullopt;
    int base = 0;
    bool (*isDigitOf)(char16_t) = nullptr;
    switch (text[1].unicode()) {
    case u'x':
        base = 16, isDigitOf = isHexDigit;
        break;
    case u'o':
        base = 8, isDigitOf = [](char16_t c) { return c >= u'0' && c <= u'7'; };
        break;
    case u'b':
        base = 2, isDigitOf = [](char16_t c) { return c == u'0' || c == u'1'; };
        break;
    default:
        return std::nullopt;
    }
    // Covers a bare "0x" (-1 against a size of 2), misplaced underscores and digits of another
    // base, so only digits and single underscores reach readInteger. "0x1_F" passes and gives 31.
    if (digitRunEnd(text, 2, isDigitOf) != text.size())
        return std::nullopt;
    const std::optional<qint64> number = TextScan::readInteger(withoutUnderscores(text.sliced(2)), base, false);
    return number ? std::optional<double>(double(*number)) : std::nullopt;
}

// Cuts out the whole word first, then tries the forms in turn. A form that doesn't match falls
// through to the failure at the end, which quotes the word.
JSONValue Reader::bareValue()
{
    const qsizetype start = m_position;
    while (!atEnd() && !isTerminator(peek()))
        ++m_position;
    // A date, a space and a time are one value.
    if (isDate(m_text.sliced(start, m_position - start)) && peek() == u' ' && isDigit(peek(1)) && isDigit(peek(2))
        && peek(3) == u':' && m_position + 3 < m_text.size()) {
        // Joins only when two digits and a colon follow the space, so a date before a comment or
        // plain trailing blanks stays a date.
        ++m_position;
        while (!atEnd() && !isTerminator(peek()))
            ++m_position;
    }
    const QStringView text = m_text.sliced(start, m_position - start);
    if (text.isEmpty())
        fail(QStringLiteral("Expected a value"));
    static const QStringList notNumbers{"inf", "+inf", "-inf", "nan", "+nan", "-nan"};
    if (text.size() <= 4 && notNumbers.contains(text))
        return JSONValue();
    if (text.size() > 1 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'o' || text[1] == u'b')) {
        if (const std::optional<double> number = prefixedNumber(text))
            return JSONValue(*number);
    } else if (isDecimalNumber(text)) {
        // A null `digits` means there were no underscores and the original view is used without a
        // copy. The copy has to live until readDecimal returns, as that gets only a view of it.
        const QString digits = text.contains(u'_') ? withoutUnderscores(text) : QString();
        const double number = TextScan::readDecimal(digits.isNull() ? text : QStringView(digits));
        // A JSON number can't hold an infinity: a float too large for a double reads as inf does.
        return std::isfinite(number) ? JSONValue(number) : JSONValue();
    }
    // JSON has no date type, so these stay text exactly as written, and a reader of the result
    // can't tell them from quoted strings.
    if (isDate(text) || isTime(text) || isDateTime(text))
        return JSONValue(text.toString());
    fail(u'\'' + text.toString() + QStringLiteral("' isn't a TOML value (text needs quotes)"));
}

} // namespace

Result<JSONValue> parse(QStringView text)
{
    try {
        // The view is needed only during this call, since texts are copied into the result. Only
        // Failure is turned into a failed result; another exception would pass through.
        return Reader(text).document();
    } catch (const TextScan::Failure& failure) {
        return failed(TextScan::lineMessage(failure));
    }
}

} // namespace TOMLText
} // namespace merrowby
