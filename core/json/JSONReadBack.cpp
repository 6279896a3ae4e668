#include "core/json/JSONNumbers_p.h"
#include "core/json/JSONValue.h"
#include "core/text/Unicode.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

using json_detail::writeNumber;

// Walks a value as writing it compactly and reading it back would, counting the bytes written
// and copying only the parts whose read-back form differs.
class JSONReadBack {
public:
    qsizetype size = 0;

    enum class Outcome { Same, Changed, Unreadable };

    // `changed` is set only when the outcome is Changed.
    Outcome read(const JSONValue& v, int depth, JSONValue& changed)
    {
        switch (v.type()) {
        case JSONValue::Type::Null:
            size += 4;
            return Outcome::Same;
        case JSONValue::Type::Bool:
            size += std::get<bool>(v.m_value) ? 4 : 5;
            return Outcome::Same;
        case JSONValue::Type::Number: {
            const double d = std::get<double>(v.m_value);
            if (!std::isfinite(d))
                return Outcome::Unreadable;
            char buffer[32];
            size += qsizetype(writeNumber(buffer, d));
            if (d == 0 && std::signbit(d)) {
                changed = JSONValue(0.0);
                return Outcome::Changed;
            }
            return Outcome::Same;
        }
        case JSONValue::Type::String: {
            const QString& s = std::get<QString>(v.m_value);
            size += stringSize(s);
            if (s.isEmpty() && !s.isNull()) {
                changed = JSONValue(QString());
                return Outcome::Changed;
            }
            return Outcome::Same;
        }
        case JSONValue::Type::Array:
            return array(*v.arrayValue(), depth + 1, changed);
        case JSONValue::Type::Object:
            return object(*v.objectValue(), depth + 1, changed);
        }
        return Outcome::Unreadable;
    }

private:
    Outcome array(const JSONArray& elements, int depth, JSONValue& changed)
    {
        if (depth > JSONValue::maxDepth)
            return Outcome::Unreadable;
        size += 2 + qsizetype(elements.empty() ? 0 : elements.size() - 1);
        std::optional<JSONArray> copy;
        for (size_t i = 0; i < elements.size(); ++i) {
            JSONValue element;
            const Outcome outcome = read(elements[i], depth, element);
            if (outcome == Outcome::Unreadable)
                return outcome;
            if (outcome == Outcome::Changed) {
                if (!copy)
                    copy.emplace(elements.begin(), elements.end());
                (*copy)[i] = std::move(element);
            }
        }
        if (!copy)
            return Outcome::Same;
        changed = JSONValue(std::move(*copy));
        return Outcome::Changed;
    }

    Outcome object(const JSONObject& o, int depth, JSONValue& changed)
    {
        if (depth > JSONValue::maxDepth)
            return Outcome::Unreadable;
        const size_t n = o.m_members.size();
        size += 2 + qsizetype(n == 0 ? 0 : n - 1);
        // Most objects already stand in the encoding's order: sorted only when not.
        bool inOrder = true;
        for (size_t i = 1; i < n && inOrder; ++i)
            inOrder = Unicode::compareCodePoints(o.nfcKey(i - 1), o.nfcKey(i)) < 0;
        const std::vector<const JSONObject::Member*> sorted =
            inOrder ? std::vector<const JSONObject::Member*>() : o.inEncodedOrder();
        const JSONObject::Member* base = o.m_members.data();
        auto at = [&](size_t i) { return inOrder ? base + i : sorted[i]; };
        bool differs = !inOrder;
        std::vector<std::pair<size_t, JSONValue>> changedValues; // by place in the encoding's order
        for (size_t i = 0; i < n; ++i) {
            // An empty key reads back null, as every empty text does.
            const QString& key = at(i)->key;
            differs = differs || (key.isEmpty() && !key.isNull());
            size += stringSize(key) + 1;
            JSONValue value;
            const Outcome outcome = read(at(i)->value, depth, value);
            if (outcome == Outcome::Unreadable)
                return outcome;
            if (outcome == Outcome::Changed)
                changedValues.emplace_back(i, std::move(value));
        }
        if (!differs && changedValues.empty())
            return Outcome::Same;

        JSONObject copy;
        copy.m_members.reserve(n);
        for (size_t i = 0; i < n; ++i)
            copy.m_members.push_back({at(i)->key.isEmpty() ? QString() : at(i)->key, at(i)->value});
        if (!o.m_nfcKeys.empty()) {
            copy.m_nfcKeys.reserve(n);
            for (size_t i = 0; i < n; ++i)
                copy.m_nfcKeys.push_back(o.m_nfcKeys[size_t(at(i) - base)]);
        }
        for (auto& [i, value] : changedValues)
            copy.m_members[i].value = std::move(value);
        copy.rebuildIndex();
        changed = JSONValue(std::move(copy));
        return Outcome::Changed;
    }

    // Whether four UTF-16 units are each printable ASCII the writer copies as they are (no quote
    // or backslash): per 16-bit lane, below 0x80, at least 0x20, and neither 0x22 nor 0x5c.
    static bool plainBlock(quint64 block)
    {
        constexpr quint64 lanes = 0x0001'0001'0001'0001ULL;
        constexpr quint64 high = 0x0080 * lanes;
        if (block & (0xFF80 * lanes))
            return false;
        // With every lane below 0x80, adding to it never carries into the next lane.
        const auto allSet = [](quint64 bits) { return (bits & high) == high; };
        const auto noneIs = [&](quint16 unit) { return allSet((block ^ (unit * lanes)) + 0x7F * lanes); };
        return allSet(block + 0x60 * lanes) && noneIs(u'"') && noneIs(u'\\');
    }

    // The bytes the writer gives a text, quotes included.
    static qsizetype stringSize(const QString& s)
    {
        const QChar* d = s.constData();
        const qsizetype n = s.size();
        qsizetype bytes = 2;
        for (qsizetype i = 0; i < n; ++i) {
            // Most texts are plain ASCII: four units at a time while they are.
            quint64 block;
            while (i + 4 <= n && (std::memcpy(&block, d + i, sizeof block), plainBlock(block))) {
                bytes += 4;
                i += 4;
            }
            if (i == n)
                break;
            const char16_t u = d[i].unicode();
            if (u >= 0x20 && u < 0x80)
                bytes += (u == '"' || u == '\\') ? 2 : 1;
            else if (u == '\n' || u == '\r' || u == '\t' || u == '\b' || u == '\f')
                bytes += 2;
            else if (u < 0x20)
                bytes += 6;
            else if (u < 0x800)
                bytes += 2;
            else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode())) {
                bytes += 4;
                ++i;
            } else if (QChar::isSurrogate(u))
                bytes += 6; // a lone one, escaped
            else
                bytes += 3;
        }
        return bytes;
    }
};

std::optional<JSONValue::ReadBack> JSONValue::readBack() const
{
    JSONReadBack reader;
    JSONValue changed;
    switch (reader.read(*this, 0, changed)) {
    case JSONReadBack::Outcome::Same:
        return ReadBack{*this, reader.size};
    case JSONReadBack::Outcome::Changed:
        return ReadBack{std::move(changed), reader.size};
    case JSONReadBack::Outcome::Unreadable:
        break;
    }
    return std::nullopt;
}

} // namespace merrowby
