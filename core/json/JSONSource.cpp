#include "core/json/JSONSource.h"

#include "core/json/JSONValue.h"

namespace merrowby {

namespace JSONSource {

namespace {

template <class Char>
bool isSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

template <class Char>
bool isPunctuation(Char c)
{
    return c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The end of the string literal that opens at `start`: just past its closing quotation mark, a
// backslash taking the unit after it along; the end of the text when it never closes.
template <class Text>
qsizetype stringEnd(const Text& text, qsizetype start)
{
    const qsizetype size = text.size();
    qsizetype at = start + 1;
    while (at < size) {
        const auto c = text[at];
        if (c == '\\')
            at += 2;
        else if (c == '"')
            return at + 1;
        else
            ++at;
    }
    return size;
}

void newLine(QByteArray& out, int depth)
{
    out += '\n';
    out += QByteArray(2 * depth, ' ');
}

} // namespace

std::optional<QString> pretty(const QByteArray& bytes)
{
    if (!JSONValue::parse(QByteArrayView(bytes)))
        return std::nullopt;
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 2);
    int depth = 0;
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        const char c = bytes[at];
        if (isSpace(c)) {
            ++at;
        } else if (c == '"') {
            const qsizetype end = stringEnd(bytes, at);
            out += QByteArrayView(bytes).sliced(at, end - at);
            at = end;
        } else if (c == ',') {
            out += ',';
            newLine(out, depth);
            ++at;
        } else if (c == ':') {
            out += ": ";
            ++at;
        } else if (c == '[' || c == '{') {
            out += c;
            qsizetype next = at + 1;
            while (next < size && isSpace(bytes[next]))
                ++next;
            const char closer = c == '[' ? ']' : '}';
            if (next < size && bytes[next] == closer) {
                out += closer;
                at = next + 1;
            } else {
                ++depth;
                newLine(out, depth);
                ++at;
            }
        } else if (c == ']' || c == '}') {
            --depth;
            newLine(out, depth);
            out += c;
            ++at;
        } else {
            out += c;
            ++at;
        }
    }
    return QString::fromUtf8(out);
}

std::vector<Token> tokens(const QString& text)
{
    // Every mark that ends a token is ASCII, and no unit of a character outside ASCII is one, so
    // the text's UTF-16 units cut where its UTF-8 bytes would.
    std::vector<Token> out;
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        const QChar c = text[at];
        qsizetype end = at + 1;
        std::optional<Kind> kind;
        if (isSpace(c)) {
            while (end < size && isSpace(text[end]))
                ++end;
        } else if (c == '"') {
            end = stringEnd(text, at);
            qsizetype next = end;
            while (next < size && isSpace(text[next]))
                ++next;
            kind = next < size && text[next] == ':' ? Kind::Key : Kind::String;
        } else if (isPunctuation(c)) {
            kind = Kind::Punctuation;
        } else {
            while (end < size && !isSpace(text[end]) && text[end] != '"' && !isPunctuation(text[end]))
                ++end;
            kind = c == 'f' || c == 'n' || c == 't' ? Kind::Keyword : Kind::Number;
        }
        out.push_back(Token{text.sliced(at, end - at), kind});
        at = end;
    }
    return out;
}

} // namespace JSONSource
} // namespace merrowby
