#include "core/expr/Bindings.h"

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

namespace merrowby {

namespace Bindings {

namespace {

// MARK: - Parser

const QString dollarHint = QStringLiteral(" (for a literal '$' at the start of text, write '$$', e.g. \"$$5 off\")");

// Reads one document string. Works on user-perceived characters: position i is the i-th
// extended grapheme cluster, and every offset it reports counts those. The grammar nests at
// most one level (an object inside an argument), so nothing here recurses.
class Parser {
public:
    Parser(QStringView text, const qsizetype* bounds, qsizetype count)
        : m_text(text),
          m_data(text.data()),
          m_bounds(bounds),
          m_count(count)
    {}

    bool parseWhole(Expression& out)
    {
        if (is(0, u'$') && is(1, u'$')) {
            // The first dollar sign is dropped; the second starts the text.
            m_pos = 2;
            return readTemplate(unitStart(1), out);
        }
        if (is(0, u'$')) {
            Binding binding;
            if (!readBinding(binding))
                return false;
            skipSpaces();
            if (m_pos < m_count)
                return fail(QStringLiteral("Unexpected '") + found()
                                + QStringLiteral("' after the binding. A whole-string binding is `$path | pipe`; "
                                                 "to mix text and values, write a template like \"Text {$path}\"; "
                                                 "for a literal '$' at the start, write '$$'"),
                            m_pos);
            out = Expression::binding(std::move(binding));
            return true;
        }
        return readTemplate(0, out);
    }

    BindingError error;

private:
    // MARK: Characters

    qsizetype unitStart(qsizetype i) const { return m_bounds ? m_bounds[i] : i; }

    QStringView character(qsizetype i) const
    {
        const qsizetype start = unitStart(i);
        return m_text.mid(start, unitStart(i + 1) - start);
    }

    QStringView range(qsizetype from, qsizetype to) const
    {
        const qsizetype start = unitStart(from);
        return m_text.mid(start, unitStart(to) - start);
    }

    // True when character i is exactly the one code unit c (a sign with a combining mark
    // attached is another character).
    bool is(qsizetype i, char16_t c) const
    {
        if (i >= m_count)
            return false;
        const qsizetype start = unitStart(i);
        return m_data[start].unicode() == c && (!m_bounds || m_bounds[i + 1] - start == 1);
    }

    char32_t firstCodePoint(qsizetype i) const
    {
        const qsizetype start = unitStart(i);
        const char16_t u = m_data[start].unicode();
        return u < 0x80 ? char32_t(u) : Unicode::codePointAt(m_text, start);
    }

    bool isLetter(qsizetype i) const
    {
        const char32_t c = firstCodePoint(i);
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return Unicode::isAlphabetic(c);
    }

    bool isDigit(qsizetype i) const
    {
        const char32_t c = firstCodePoint(i);
        if (c < 0x80)
            return c >= '0' && c <= '9';
        return Unicode::hasNumericType(c);
    }

    bool isNameCharacter(qsizetype i) const { return isLetter(i) || isDigit(i) || is(i, u'_') || is(i, u'-'); }
    bool isFormatterNameCharacter(qsizetype i) const { return isLetter(i) || isDigit(i) || is(i, u'_'); }
    bool isKeyCharacter(qsizetype i) const { return isNameCharacter(i) || is(i, u'.'); }

    void skipSpaces()
    {
        while (is(m_pos, u' '))
            ++m_pos;
    }

    QString found() const { return character(m_pos).toString(); }

    bool fail(QString message, qsizetype offset)
    {
        error.message = std::move(message);
        error.offset = offset;
        return false;
    }

    // MARK: Template

    // Reads from m_pos to the end; the text being built starts with the units from
    // `textStart` up to the current position.
    bool readTemplate(qsizetype textStart, Expression& out)
    {
        QString built;
        std::vector<TemplatePart> parts;
        // A text, a hole and a text: room for the usual template at once.
        parts.reserve(3);
        bool hadHole = false;
        auto flushRun = [&](qsizetype upTo) {
            const QStringView run = m_text.mid(textStart, unitStart(upTo) - textStart);
            // A run that starts the text is copied whole, without room to grow.
            if (built.isEmpty() && !run.isEmpty())
                built = run.toString();
            else
                built += run;
        };

        while (m_pos < m_count) {
            if (is(m_pos, u'{') && is(m_pos + 1, u'{')) {
                flushRun(m_pos);
                built += QLatin1Char('{');
                m_pos += 2;
                textStart = unitStart(m_pos);
                continue;
            }
            if (is(m_pos, u'}') && is(m_pos + 1, u'}')) {
                flushRun(m_pos);
                built += QLatin1Char('}');
                m_pos += 2;
                textStart = unitStart(m_pos);
                continue;
            }
            if (is(m_pos, u'{')) {
                qsizetype dollar = m_pos + 1;
                while (is(dollar, u' '))
                    ++dollar;
                if (is(dollar, u'$')) {
                    flushRun(m_pos);
                    if (!built.isEmpty()) {
                        parts.push_back(TemplatePart{std::move(built)});
                        built = QString();
                    }
                    m_pos = dollar;
                    Binding binding;
                    if (!readBinding(binding))
                        return false;
                    skipSpaces();
                    if (m_pos >= m_count)
                        return fail(QStringLiteral("Missing '}' to close the binding"), m_count);
                    if (!is(m_pos, u'}'))
                        return fail(QStringLiteral("Expected '}' to close the binding, found '") + found()
                                        + QLatin1Char('\''),
                                    m_pos);
                    ++m_pos;
                    parts.push_back(TemplatePart{std::move(binding)});
                    hadHole = true;
                    textStart = unitStart(m_pos);
                    continue;
                }
            }
            ++m_pos;
        }
        flushRun(m_count);
        if (!hadHole) {
            out = Expression::literal(std::move(built));
            return true;
        }
        if (!built.isEmpty())
            parts.push_back(TemplatePart{std::move(built)});
        out = Expression::templated(std::move(parts));
        return true;
    }

    // MARK: Binding

    bool readName(QString& name)
    {
        const qsizetype start = m_pos;
        while (m_pos < m_count && isNameCharacter(m_pos))
            ++m_pos;
        if (m_pos == start) {
            if (m_pos >= m_count)
                return fail(QStringLiteral("Expected a name after '$' or '.'") + dollarHint, m_count);
            return fail(QStringLiteral("Expected a name after '$' or '.', found '") + found() + QLatin1Char('\'')
                            + dollarHint,
                        m_pos);
        }
        name = range(start, m_pos).toString();
        return true;
    }

    // A dollar sign, a root and any number of "." and a name; at m_pos, which is a "$".
    bool readPath(Binding& binding)
    {
        ++m_pos;
        if (!readName(binding.root))
            return false;
        while (is(m_pos, u'.')) {
            ++m_pos;
            QString name;
            if (!readName(name))
                return false;
            binding.path.append(std::move(name));
        }
        return true;
    }

    bool readBinding(Binding& binding)
    {
        if (!readPath(binding))
            return false;
        skipSpaces();
        while (is(m_pos, u'|')) {
            ++m_pos;
            skipSpaces();
            Pipe pipe;
            if (!readPipe(pipe))
                return false;
            binding.pipes.push_back(std::move(pipe));
            skipSpaces();
        }
        return true;
    }

    bool readPipe(Pipe& pipe)
    {
        const qsizetype start = m_pos;
        while (m_pos < m_count && isFormatterNameCharacter(m_pos))
            ++m_pos;
        if (m_pos == start)
            return fail(QStringLiteral("Expected a formatter name after '|'"), m_pos);
        pipe.name = range(start, m_pos).toString();
        while (is(m_pos, u':')) {
            ++m_pos;
            skipSpaces();
            if (m_pos >= m_count)
                return fail(QStringLiteral("Expected a formatter argument after ':'"), m_count);
            PipeArg arg;
            if (!readArgument(arg))
                return false;
            pipe.args.push_back(std::move(arg));
        }
        return true;
    }

    // MARK: Arguments

    // A whole argument; m_pos is before the end.
    bool readArgument(PipeArg& arg)
    {
        if (is(m_pos, u'{'))
            return readObject(arg);
        if (is(m_pos, u'$')) {
            Binding binding;
            if (!readPath(binding))
                return false;
            arg = PipeArg::binding(std::move(binding));
            return true;
        }
        return readScalar(arg);
    }

    // Quoted text, a number or one of the three words; m_pos is before the end.
    bool readScalar(PipeArg& arg)
    {
        if (is(m_pos, u'\'')) {
            QString text;
            if (!readQuoted(text))
                return false;
            arg = PipeArg::string(std::move(text));
            return true;
        }
        if (is(m_pos, u'-') || isDigit(m_pos))
            return readNumber(arg);
        if (matchWord(u"true")) {
            arg = PipeArg::boolean(true);
            return true;
        }
        if (matchWord(u"false")) {
            arg = PipeArg::boolean(false);
            return true;
        }
        if (matchWord(u"null")) {
            arg = PipeArg::null();
            return true;
        }
        return fail(QStringLiteral("Expected a formatter argument (a number, 'quoted text', true, false, null, "
                                   "{key:'value'} or a $binding), found '")
                        + found() + QStringLiteral("'. Quote text arguments with single quotes"),
                    m_pos);
    }

    bool matchWord(std::u16string_view word)
    {
        const qsizetype length = qsizetype(word.size());
        for (qsizetype k = 0; k < length; ++k)
            if (!is(m_pos + k, word[size_t(k)]))
                return false;
        const qsizetype after = m_pos + length;
        if (after < m_count && (isLetter(after) || isDigit(after) || is(after, u'_')))
            return false;
        m_pos = after;
        return true;
    }

    // At a single quote: the text up to the next unescaped quote, which is consumed.
    bool readQuoted(QString& text)
    {
        ++m_pos;
        qsizetype runStart = unitStart(m_pos);
        while (m_pos < m_count) {
            if (is(m_pos, u'\'')) {
                text += m_text.mid(runStart, unitStart(m_pos) - runStart);
                ++m_pos;
                return true;
            }
            if (is(m_pos, u'\\') && m_pos + 1 < m_count) {
                // The escaped character alone; the backslash is dropped.
                text += m_text.mid(runStart, unitStart(m_pos) - runStart);
                ++m_pos;
                runStart = unitStart(m_pos);
            }
            ++m_pos;
        }
        return fail(QStringLiteral("Missing closing ' in a quoted argument"), m_count);
    }

    bool readNumber(PipeArg& arg)
    {
        const qsizetype start = m_pos;
        if (is(m_pos, u'-'))
            ++m_pos;
        while (m_pos < m_count && (isDigit(m_pos) || is(m_pos, u'.')))
            ++m_pos;
        const QStringView taken = range(start, m_pos);
        if (const std::optional<double> number = readDecimal(taken)) {
            arg = PipeArg::number(*number);
            return true;
        }
        return fail(QLatin1Char('\'') + taken.toString() + QStringLiteral("' is not a number"), m_pos);
    }

    // The whole text as a decimal number, independent of the process locale. Digits of other
    // scripts are taken by the run above but do not read here.
    static std::optional<double> readDecimal(QStringView text)
    {
        if (text.isEmpty() || !Unicode::isAscii(text))
            return std::nullopt;
        char small[64];
        std::string heap;
        char* chars = small;
        if (text.size() > qsizetype(sizeof small)) {
            heap.resize(size_t(text.size()));
            chars = heap.data();
        }
        for (qsizetype i = 0; i < text.size(); ++i)
            chars[i] = char(text[i].unicode());
        const char* begin = chars;
        const char* end = chars + text.size();
        double value = 0;
        const auto result = std::from_chars(begin, end, value, std::chars_format::fixed);
        if (result.ptr != end)
            return std::nullopt;
        if (result.ec == std::errc::result_out_of_range) {
            // Well-formed but beyond a double: as the C reader does, too large gives an
            // infinity and too small a zero. A nonzero digit before the point means too large.
            const char* point = std::find(begin, end, '.');
            const bool tooLarge = std::any_of(begin, point, [](char c) { return c >= '1' && c <= '9'; });
            const double magnitude = tooLarge ? std::numeric_limits<double>::infinity() : 0.0;
            return *begin == '-' ? -magnitude : magnitude;
        }
        if (result.ec != std::errc())
            return std::nullopt;
        return value;
    }

    // MARK: Objects

    bool unclosedObject() { return fail(QStringLiteral("Unclosed '{' in a formatter argument"), m_count); }

    bool readObject(PipeArg& arg)
    {
        ++m_pos;
        skipSpaces();
        PipeArg::Object entries;
        if (is(m_pos, u'}')) {
            ++m_pos;
            arg = PipeArg::object(std::move(entries));
            return true;
        }
        while (true) {
            if (m_pos >= m_count)
                return unclosedObject();

            QString key;
            if (is(m_pos, u'\'')) {
                if (!readQuoted(key))
                    return false;
            } else {
                const qsizetype start = m_pos;
                while (m_pos < m_count && isKeyCharacter(m_pos))
                    ++m_pos;
                if (m_pos == start)
                    return fail(QStringLiteral("Expected a key in {key:'value'}, found '") + found()
                                    + QLatin1Char('\''),
                                m_pos);
                key = range(start, m_pos).toString();
            }

            skipSpaces();
            if (!is(m_pos, u':'))
                return fail(QStringLiteral("Expected ':' after key '") + key + QStringLiteral("' in {key:'value'}"),
                            m_pos);
            ++m_pos;
            skipSpaces();
            if (m_pos >= m_count)
                return unclosedObject();
            if (is(m_pos, u'{'))
                return fail(QStringLiteral("Objects can't be nested inside formatter arguments"), m_pos);
            if (is(m_pos, u'$'))
                return fail(QStringLiteral("A binding can't be a value inside {\u2026}; only a whole argument can "
                                           "be one, e.g. time:$item.tz"),
                            m_pos);
            PipeArg value;
            if (!readScalar(value))
                return false;
            entries.emplace_back(std::move(key), std::move(value));

            skipSpaces();
            if (m_pos >= m_count)
                return unclosedObject();
            if (is(m_pos, u',')) {
                ++m_pos;
                skipSpaces();
                continue;
            }
            if (is(m_pos, u'}')) {
                ++m_pos;
                arg = PipeArg::object(std::move(entries));
                return true;
            }
            return fail(QStringLiteral("Expected ',' or '}' in {key:'value'}, found '") + found() + QLatin1Char('\''),
                        m_pos);
        }
    }

    QStringView m_text;
    const QChar* m_data;
    const qsizetype* m_bounds; // nullptr: every code unit is a character of its own
    qsizetype m_count;
    qsizetype m_pos = 0;
};

// True when no character of the text is more than one code unit: plain ASCII, apart from a
// CR LF pair, which is one character.
bool unitsAreCharacters(QStringView text)
{
    const QChar* d = text.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = d[i].unicode();
        if (u >= 0x80 || (u == u'\r' && i + 1 < n && d[i + 1].unicode() == u'\n'))
            return false;
    }
    return true;
}

// MARK: - Lookup

// A path name as an array index: ASCII digits with an optional sign, no overflow.
std::optional<qsizetype> readIndex(const QString& name)
{
    const QChar* d = name.constData();
    const qsizetype n = name.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (d[i] == u'+' || d[i] == u'-')) {
        negative = d[i] == u'-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t u = d[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        if (value > (std::numeric_limits<int64_t>::max() - (u - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (u - u'0');
    }
    if (negative)
        value = -value;
    return qsizetype(value);
}

// One step into a value; nullptr for any miss.
const JSONValue* step(const JSONValue* value, const QString& name)
{
    if (const JSONArray* elements = value->arrayValue()) {
        const std::optional<qsizetype> index = readIndex(name);
        if (!index || *index < 0 || *index >= qsizetype(elements->size()))
            return nullptr;
        return &(*elements)[size_t(*index)];
    }
    if (const JSONObject* members = value->objectValue())
        return members->find(name);
    return nullptr;
}

// The value along the names from `start`, where it stands; nullptr for any miss.
template <typename Names>
const JSONValue* walk(const JSONValue* start, const Names& names)
{
    const JSONValue* current = start;
    for (const QString& name : names) {
        current = step(current, name);
        if (!current)
            return nullptr;
    }
    return current;
}

// Seconds since 1970, rounded down also before 1970.
double wholeSeconds(const QDateTime& now)
{
    const qint64 ms = now.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    if (ms % 1000 < 0)
        --seconds;
    return double(seconds);
}

// Plain text without braces or a leading dollar sign is its own literal; most document strings
// are like that.
bool isPlainText(const QString& text)
{
    return !text.startsWith(QLatin1Char('$')) && !text.contains(QLatin1Char('{')) && !text.contains(QLatin1Char('}'));
}

} // namespace

// MARK: - Interface

ParseResult parse(const QString& text)
{
    ParseResult result;
    if (isPlainText(text)) {
        result.expression = Expression::literal(text);
        return result;
    }
    std::vector<qsizetype> bounds;
    const qsizetype* boundsData = nullptr;
    qsizetype count = text.size();
    if (!unitsAreCharacters(text)) {
        bounds = Unicode::graphemeBoundaries(text);
        boundsData = bounds.data();
        count = qsizetype(bounds.size()) - 1;
    }
    Parser parser(text, boundsData, count);
    Expression expression;
    if (parser.parseWhole(expression))
        result.expression = std::move(expression);
    else
        result.error = std::move(parser.error);
    return result;
}

namespace {

// The value at the binding's root and path where it stands, without a copy; the time, which no
// root holds, is made in `made`. nullptr for any miss.
const JSONValue* found(const Binding& binding, const Scope& scope, JSONValue& made)
{
    bool recorded = false;
    if (const JSONValue* root = scope.find(binding.root, binding.rootPlace, recorded)) {
        const JSONValue* value = binding.path.isEmpty() ? root : walk(root, binding.path);
        if (recorded)
            scope.noteRead(binding.root, binding.path, value ? *value : JSONValue());
        return value;
    }
    if (binding.root == QLatin1String("now")) {
        made = JSONValue(wholeSeconds(scope.now));
        return walk(&made, binding.path);
    }
    if (scope.records())
        scope.noteRead(binding.root, binding.path, JSONValue());
    return nullptr;
}

} // namespace

JSONValue lookup(const Binding& binding, const Scope& scope)
{
    JSONValue made;
    const JSONValue* value = found(binding, scope, made);
    return value ? *value : JSONValue();
}

namespace {

// A value drawn may end in a placeholder; one handed on never does (Formatters::Use).
JSONValue resolveFor(const Binding& binding, const Scope& scope, Formatters::Use use)
{
    JSONValue current = lookup(binding, scope);
    for (const Pipe& pipe : binding.pipes) {
        bool readsBindings = false;
        for (const PipeArg& arg : pipe.args)
            readsBindings = readsBindings || arg.kind() == PipeArg::Kind::Binding;
        if (!readsBindings) {
            current = Formatters::apply(current, pipe, scope.locale, scope.timeZone, scope.now, use);
            continue;
        }
        Pipe literal = pipe;
        for (PipeArg& arg : literal.args)
            if (const Binding* argument = arg.bindingValue())
                arg = PipeArg::from(lookup(*argument, scope));
        current = Formatters::apply(current, literal, scope.locale, scope.timeZone, scope.now, use);
    }
    return current;
}

JSONValue resolveFor(const Expression& expression, const Scope& scope, Formatters::Use use)
{
    if (const QString* text = expression.literalText())
        return JSONValue(*text);
    if (const Binding* binding = expression.bindingValue())
        return resolveFor(*binding, scope, use);
    // One buffer for the joined text: room for the texts and a short value in each hole, so
    // that the usual template grows it at most once.
    const std::vector<TemplatePart>& parts = *expression.templateParts();
    constexpr qsizetype roomPerValue = 16;
    qsizetype room = 0;
    for (const TemplatePart& part : parts)
        room += part.text() ? part.text()->size() : roomPerValue;
    // Made at its size and emptied rather than reserved: reserving moves the new storage in
    // with two atomic count changes, which cost more than the rest of a short template.
    QString joined(room, Qt::Uninitialized);
    joined.resize(0);
    for (const TemplatePart& part : parts) {
        if (const QString* text = part.text()) {
            // Written in place, as the values are: QString's own appending costs more than a
            // short text's copy.
            const qsizetype at = joined.size();
            joined.resize(at + text->size());
            std::memcpy(joined.data() + at, text->constData(), size_t(text->size()) * sizeof(QChar));
            continue;
        }
        const Binding& binding = *part.binding();
        if (!binding.pipes.empty()) {
            resolveFor(binding, scope, use).appendPlainText(joined);
            continue;
        }
        // A value without pipes is written from where it stands.
        JSONValue made;
        if (const JSONValue* value = found(binding, scope, made))
            value->appendPlainText(joined);
    }
    return JSONValue(std::move(joined));
}

JSONValue evaluateFor(const QString& text, const Scope& scope, Formatters::Use use);

} // namespace

JSONValue resolve(const Binding& binding, const Scope& scope)
{
    return resolveFor(binding, scope, Formatters::Use::Drawn);
}

JSONValue resolve(const Expression& expression, const Scope& scope)
{
    return resolveFor(expression, scope, Formatters::Use::Drawn);
}

namespace {

// Where a text's characters are stored. A text that holds its storage shares it only with
// copies of itself, and a shared storage is never changed in place: while the storage is held,
// whatever string has these characters at that place and length is the same text.
struct Storage {
    const QChar* characters = nullptr;
    qsizetype length = 0;
    friend bool operator==(const Storage&, const Storage&) = default;
};

// Storages differ in where they stand: their place, mixed so that its low bits vary, is hash
// enough, and far cheaper than the general mix of several numbers.
size_t qHash(Storage storage, size_t seed = 0)
{
    const uint64_t mixed = (uint64_t(quintptr(storage.characters)) ^ uint64_t(storage.length)) * 0x9E3779B97F4A7C15ULL;
    return size_t(mixed ^ (mixed >> 32)) ^ seed;
}

struct Kept {
    QString text; // holds the storage, so that no other text can take its place
    std::shared_ptr<const Expression> expression;
};

// Long texts and texts without storage of their own (a literal of the code, whose characters
// another text may later borrow) are parsed without being kept.
bool keeps(const QString& text)
{
    constexpr qsizetype keptLength = 1024;
    return text.size() <= keptLength && text.data_ptr().isMutable();
}

} // namespace

namespace {

std::shared_ptr<const Expression> parsedAlone(const QString& text)
{
    ParseResult parsed = parse(text);
    return parsed.expression ? std::make_shared<const Expression>(std::move(*parsed.expression)) : nullptr;
}

// The parse of a text not met in its storage yet: shared with an equal text met before (a
// document read again, validated again before its install), else made. Keyed by the text, so
// hashed, but only once for each storage a text comes in.
std::shared_ptr<const Expression> sharedParse(const QString& text)
{
    constexpr qsizetype keptTexts = 8192;
    thread_local QHash<QString, std::shared_ptr<const Expression>> byText;
    if (const auto found = byText.constFind(text); found != byText.cend())
        return found.value();
    if (byText.size() >= keptTexts)
        byText.clear();
    return byText.insert(text, parsedAlone(text)).value();
}

// Cards evaluate the same document strings on every redraw, and parsing is most of the work. A
// document's text keeps its parse by its storage: a text met again is found by where its
// characters are, never by hashing or comparing them. Entries whose text nothing else holds any
// longer (a document replaced, a text made for one call) can never be met again and are swept
// out when the table fills, and only some texts are kept (`keeps`), so the table stays small
// whatever the documents hold. The parse given stays this thread's until it next parses a text
// (resolving one never does: the pipes lie below the bindings), so an evaluation reads it in
// place, without taking a share of it.
const std::shared_ptr<const Expression>& keptParse(const QString& text)
{
    constexpr qsizetype sweptAt = 2048;
    constexpr qsizetype keptTexts = 32768;
    thread_local QHash<Storage, Kept> kept;
    thread_local qsizetype sweepAt = sweptAt;
    const Storage storage{text.constData(), text.size()};
    if (const auto found = kept.constFind(storage); found != kept.cend())
        return found->expression;
    if (kept.size() >= sweepAt) {
        kept.removeIf([](const QHash<Storage, Kept>::iterator& entry) { return entry->text.isDetached(); });
        if (kept.size() >= keptTexts)
            kept.clear();
        // Room for as many again as are still held, so that sweeps stay rare.
        sweepAt = std::clamp(2 * kept.size(), sweptAt, keptTexts);
    }
    return kept.insert(storage, Kept{text, sharedParse(text)})->expression;
}

} // namespace

std::shared_ptr<const Expression> parsedOnce(const QString& text)
{
    return keeps(text) ? keptParse(text) : parsedAlone(text);
}

namespace {

JSONValue evaluateFor(const QString& text, const Scope& scope, Formatters::Use use)
{
    if (isPlainText(text))
        return JSONValue(text);
    if (!keeps(text)) {
        const ParseResult parsed = parse(text);
        return parsed ? resolveFor(*parsed.expression, scope, use) : JSONValue();
    }
    const Expression* expression = keptParse(text).get();
    return expression ? resolveFor(*expression, scope, use) : JSONValue();
}

} // namespace

JSONValue evaluate(const QString& text, const Scope& scope)
{
    return evaluateFor(text, scope, Formatters::Use::Drawn);
}

JSONValue resolveDeep(const JSONValue& value, const Scope& scope)
{
    switch (value.type()) {
    case JSONValue::Type::Object: {
        JSONObject members;
        for (const JSONObject::Member& member : *value.objectValue())
            members.insert(member.key, resolveDeep(member.value, scope));
        return JSONValue(std::move(members));
    }
    case JSONValue::Type::Array: {
        JSONArray elements;
        elements.reserve(value.arrayValue()->size());
        for (const JSONValue& element : *value.arrayValue())
            elements.push_back(resolveDeep(element, scope));
        return JSONValue(std::move(elements));
    }
    case JSONValue::Type::String:
        return evaluateFor(*value.stringValue(), scope, Formatters::Use::HandedOn);
    case JSONValue::Type::Bool:
    case JSONValue::Type::Number:
    case JSONValue::Type::Null:
        break;
    }
    return value;
}

JSONValue select(const QString& path, const JSONValue& value)
{
    const JSONValue* selected = walk(&value, path.split(QLatin1Char('.'), Qt::SkipEmptyParts));
    return selected ? *selected : JSONValue();
}

} // namespace Bindings
} // namespace merrowby
