#include "core/json/JSONNumbers_p.h"
#include "core/json/JSONValue.h"

#include <cmath>
#include <string>
#include <vector>

namespace merrowby {

using json_detail::writeNumber;

class JSONWriter {
public:
    explicit JSONWriter(bool pretty) : m_pretty(pretty) {}

    // False when the value holds a non-finite number.
    bool write(const JSONValue& root)
    {
        // An explicit stack keeps deep values from exhausting the call stack.
        struct Frame {
            const JSONValue* value;
            std::vector<const JSONObject::Member*> sorted; // objects: members in key order
            size_t next = 0;
            bool isObject = false;
        };
        std::vector<Frame> stack;
        if (!writeScalarOrOpen(root, stack))
            return false;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            size_t count = frame.isObject ? frame.sorted.size() : frame.value->arrayValue()->size();
            if (frame.next == count) {
                size_t depth = stack.size() - 1;
                bool empty = count == 0;
                stack.pop_back();
                if (m_pretty && !empty)
                    newline(depth);
                m_out.push_back(frame.isObject ? '}' : ']');
                continue;
            }
            size_t depth = stack.size();
            if (frame.next > 0)
                m_out.push_back(',');
            if (m_pretty)
                newline(depth);
            const JSONValue* child;
            if (frame.isObject) {
                const JSONObject::Member* m = frame.sorted[frame.next];
                writeString(m->key);
                m_out.append(m_pretty ? ": " : ":");
                child = &m->value;
            } else {
                child = &(*frame.value->arrayValue())[frame.next];
            }
            ++frame.next;
            if (!writeScalarOrOpen(*child, stack))
                return false;
        }
        return true;
    }

    QByteArray take() { return QByteArray(m_out.data(), qsizetype(m_out.size())); }

private:
    template <typename Stack>
    bool writeScalarOrOpen(const JSONValue& v, Stack& stack)
    {
        switch (v.type()) {
        case JSONValue::Type::Null:
            m_out.append("null");
            return true;
        case JSONValue::Type::Bool:
            m_out.append(*v.boolValue() ? "true" : "false");
            return true;
        case JSONValue::Type::Number: {
            double d = *v.numberValue();
            if (!std::isfinite(d))
                return false;
            char buffer[32];
            m_out.append(buffer, writeNumber(buffer, d));
            return true;
        }
        case JSONValue::Type::String:
            writeString(*std::get_if<QString>(&v.m_value));
            return true;
        case JSONValue::Type::Array:
            m_out.push_back('[');
            stack.push_back({&v, {}, 0, false});
            return true;
        case JSONValue::Type::Object: {
            m_out.push_back('{');
            stack.push_back({&v, v.objectValue()->inEncodedOrder(), 0, true});
            return true;
        }
        }
        return true;
    }

    void newline(size_t depth)
    {
        m_out.push_back('\n');
        m_out.append(depth * 2, ' ');
    }

    void writeString(const QString& s)
    {
        static const char hex[] = "0123456789abcdef";
        const QChar* d = s.constData();
        const qsizetype n = s.size();
        // Room for the worst case (every unit escaped as \uXXXX), written through a pointer
        // and trimmed afterwards: much faster than growing one character at a time.
        const size_t start = m_out.size();
        m_out.resize(start + size_t(n) * 6 + 2);
        char* out = m_out.data() + start;
        *out++ = '"';
        for (qsizetype i = 0; i < n; ++i) {
            char16_t u = d[i].unicode();
            if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
                *out++ = char(u);
                continue;
            }
            const char* escape = nullptr;
            switch (u) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            default:
                break;
            }
            if (escape) {
                *out++ = escape[0];
                *out++ = escape[1];
                continue;
            }
            char32_t c = u;
            bool unicodeEscape = u < 0x20;
            if (QChar::isHighSurrogate(u)) {
                if (i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode()))
                    c = QChar::surrogateToUcs4(u, d[++i].unicode());
                else
                    unicodeEscape = true;
            } else if (QChar::isLowSurrogate(u)) {
                unicodeEscape = true;
            }
            if (unicodeEscape) {
                // Control characters, and lone surrogates kept losslessly.
                *out++ = '\\';
                *out++ = 'u';
                *out++ = hex[(u >> 12) & 15];
                *out++ = hex[(u >> 8) & 15];
                *out++ = hex[(u >> 4) & 15];
                *out++ = hex[u & 15];
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            } else {
                *out++ = char(0xF0 | (c >> 18));
                *out++ = char(0x80 | ((c >> 12) & 0x3F));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            }
        }
        *out++ = '"';
        m_out.resize(size_t(out - m_out.data()));
    }

    bool m_pretty;
    std::string m_out;
};

QByteArray JSONValue::encoded(bool pretty) const
{
    JSONWriter writer(pretty);
    if (!writer.write(*this))
        return QByteArrayLiteral("null");
    return writer.take();
}

} // namespace merrowby
