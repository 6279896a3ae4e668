/*
 * Builds a value as a variant of plain scalars and shared immutable nodes, then answers
 * conversions, comparison, hashing and depth checks by branching on which case the variant holds.
 * Arrays and objects are handed out as pointers into their node, so copying a value copies a
 * reference and not the contents. When the last reference to a node goes, its destructor passes
 * the contents to release(), which uses two thread-local variables to turn deep recursion into a
 * loop. Equality and hash() must change together, because values that compare equal have to hash
 * alike.
 */
#include "core/json/JSONValue.h"

#include "core/json/JSONNumbers_p.h"
#include "core/text/Hashing.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace merrowby {

using json_detail::ArrayNode;
using json_detail::isWholeBelow;
using json_detail::ObjectNode;
using json_detail::writePlainNumber;

namespace {

// Destroying a deeply nested value must not recurse once per level. Values are destroyed in
// place down to a modest depth; the contents of nodes deeper than that are queued and destroyed
// by the outermost call instead.
struct PendingRelease {
    // Contents taken out of nodes past the depth limit, waiting for the outermost release to
    // destroy them. Entries are taken from the back, and arrays go before objects.
    std::vector<JSONArray> arrays;
    std::vector<JSONObject> objects;
};

// How many releases may be nested before contents are queued. In a chain of 200 nested arrays,
// nodes 1 to 64 go in place and the contents of node 65 are queued; draining those starts again
// from zero at node 66.
constexpr int inPlaceDepth = 64;

// The list being drained on this thread, if any, and how many releases are under way inside it.
// Plain values: a thread-local object with a destructor would be gone before static values are
// destroyed at exit.
thread_local PendingRelease* draining = nullptr;
thread_local int releasing = 0;

void queue(PendingRelease& list, JSONArray&& contents)
{
    list.arrays.push_back(std::move(contents));
}

void queue(PendingRelease& list, JSONObject&& contents)
{
    list.objects.push_back(std::move(contents));
}

// Moves the contents into a local so that they die while the count is raised. Left in the node,
// they would be destroyed after its destructor body, outside the count, and the depth limit would
// not hold.
template <typename Contents>
void destroyInPlace(Contents& contents)
{
    ++releasing;
    {
        Contents own = std::move(contents); // destroyed here, its nested nodes in turn
    }
    --releasing;
}

template <typename Contents>
void release(Contents& contents)
{
    // A list is already being drained further up this thread's stack, so this is a nested node: it
    // either goes in place or leaves its contents there and returns.
    if (draining) {
        if (releasing >= inPlaceDepth)
            queue(*draining, std::move(contents));
        else
            destroyInPlace(contents);
        return;
    }
    // The outermost release: it destroys what the deeper ones queued.
    PendingRelease list;
    // Set before anything is destroyed, so that nested destructors find the list and do not start
    // one of their own.
    draining = &list;
    destroyInPlace(contents);
    while (!list.arrays.empty() || !list.objects.empty()) {
        if (!list.arrays.empty()) {
            // Moved out and popped first, because destroying `next` at the end of the block can
            // push more entries onto this same vector.
            JSONArray next = std::move(list.arrays.back());
            list.arrays.pop_back();
        } else {
            JSONObject next = std::move(list.objects.back());
            list.objects.pop_back();
        }
    }
    // The list is a local of this call, so the pointer must be cleared before it goes out of
    // scope.
    draining = nullptr;
}

// One allocation each: the node lives in its control block.
std::shared_ptr<const ArrayNode> makeArray(JSONArray&& elements)
{
    return std::make_shared<const ArrayNode>(std::move(elements));
}

std::shared_ptr<const ObjectNode> makeObject(JSONObject&& members)
{
    return std::make_shared<const ObjectNode>(std::move(members));
}

} // namespace

namespace json_detail {
ArrayNode::~ArrayNode()
{
    release(elements);
}

ObjectNode::~ObjectNode()
{
    release(members);
}
} // namespace json_detail

// MARK: - JSONValue

JSONValue::JSONValue(JSONArray elements) : m_value(makeArray(std::move(elements))) {}
JSONValue::JSONValue(JSONObject members) : m_value(makeObject(std::move(members))) {}
JSONValue::JSONValue(std::initializer_list<std::pair<QString, JSONValue>> members)
    : m_value(makeObject(JSONObject(members)))
{}

// Arrays get a named maker because a braced list of pairs given to the constructor makes an
// object.
JSONValue JSONValue::array(std::initializer_list<JSONValue> elements)
{
    return JSONValue(JSONArray(elements));
}

std::optional<bool> JSONValue::boolValue() const
{
    if (auto b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

std::optional<double> JSONValue::numberValue() const
{
    if (auto d = std::get_if<double>(&m_value))
        return *d;
    return std::nullopt;
}

std::optional<int64_t> JSONValue::intValue() const
{
    auto d = std::get_if<double>(&m_value);
    if (!d || !isWholeBelow(*d, 9e15))
        return std::nullopt;
    // The cast is exact: 9e15 lies below 2^53, up to which a double holds each whole number.
    return int64_t(*d);
}

std::optional<QString> JSONValue::stringValue() const
{
    if (auto s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

// The pointer leads into the shared node, so it is valid only while some value still holds that
// node.
const JSONArray* JSONValue::arrayValue() const
{
    if (auto a = std::get_if<ArrayPtr>(&m_value))
        return &(*a)->elements;
    return nullptr;
}

const JSONObject* JSONValue::objectValue() const
{
    if (auto o = std::get_if<ObjectPtr>(&m_value))
        return &(*o)->members;
    return nullptr;
}

const JSONValue* JSONValue::member(const QString& key) const
{
    const JSONObject* o = objectValue();
    return o ? o->find(key) : nullptr;
}

JSONValue JSONValue::operator[](const QString& key) const
{
    const JSONValue* v = member(key);
    return v ? *v : JSONValue();
}

// Non-finite numbers get their words here, so writePlainNumber is only given finite ones. It
// returns the length written, which bounds the text taken from the buffer.
QString JSONValue::numberText(double number)
{
    if (std::isnan(number))
        return QStringLiteral("nan");
    if (std::isinf(number))
        return number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[32];
    return QString::fromLatin1(buffer, writePlainNumber(buffer, number));
}

QString JSONValue::plainText() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value) ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Number:
        return numberText(std::get<double>(m_value));
    case Type::String:
        return std::get<QString>(m_value);
    case Type::Null:
        return QString();
    case Type::Array:
    case Type::Object:
        return QString::fromUtf8(encoded(false));
    }
    return QString();
}

void JSONValue::appendPlainText(QString& out) const
{
    // Written in place: a template puts a value in each of its holes, and QString's own
    // appending costs more than the value's text.
    switch (type()) {
    case Type::String: {
        const QString& text = std::get<QString>(m_value);
        const qsizetype at = out.size();
        out.resize(at + text.size());
        // data() is asked for after resize(), which may have moved the buffer.
        std::memcpy(out.data() + at, text.constData(), size_t(text.size()) * sizeof(QChar));
        return;
    }
    case Type::Number: {
        const double number = std::get<double>(m_value);
        // NaN and the infinities leave the switch and get their words from plainText().
        if (std::isfinite(number)) {
            char buffer[32];
            const qsizetype length = writePlainNumber(buffer, number);
            const qsizetype at = out.size();
            out.resize(at + length);
            QChar* to = out.data() + at;
            for (qsizetype i = 0; i < length; ++i)
                to[i] = QLatin1Char(buffer[i]);
            return;
        }
        break;
    }
    case Type::Null:
        return;
    case Type::Bool:
    case Type::Array:
    case Type::Object:
        break;
    }
    out += plainText();
}

QString JSONValue::typeName() const
{
    // Indexed by the variant's position, so the order must match both the variant's alternatives
    // and Type.
    static const char* const names[] = {"boolean", "number", "string", "array", "object", "null"};
    return QString::fromLatin1(names[m_value.index()]);
}

// Only emptiness counts for texts and containers: "0", "false" and [0] are true, while "" and {}
// are false. Negative zero is false, as it equals 0.
bool JSONValue::isTruthy() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_value);
    case Type::Number:
        return std::get<double>(m_value) != 0; // NaN is true
    case Type::String:
        return !std::get<QString>(m_value).isEmpty();
    case Type::Array:
        return !arrayValue()->empty();
    case Type::Object:
        return !objectValue()->isEmpty();
    case Type::Null:
        return false;
    }
    return false;
}

// Works on a copy, so this value is unchanged; one that is not an object counts as empty.
// {"a":1,"b":2} merged with {"b":3,"c":4} gives {"a":1,"b":3,"c":4}, b keeping its place.
JSONValue JSONValue::merging(const JSONObject& members) const
{
    JSONObject result = objectValue() ? *objectValue() : JSONObject();
    for (const auto& m : members)
        result.insert(m.key, m.value);
    return JSONValue(std::move(result));
}

bool operator==(const JSONValue& a, const JSONValue& b)
{
    // Different cases are never equal, so true is not 1. Past this check both sides hold the same
    // alternative, which the std::get calls below rely on.
    if (a.m_value.index() != b.m_value.index())
        return false;
    switch (a.type()) {
    case JSONValue::Type::Bool:
        return std::get<bool>(a.m_value) == std::get<bool>(b.m_value);
    case JSONValue::Type::Number:
        return std::get<double>(a.m_value) == std::get<double>(b.m_value);
    case JSONValue::Type::String:
        return Unicode::canonicallyEqual(std::get<QString>(a.m_value), std::get<QString>(b.m_value));
    case JSONValue::Type::Array: {
        const JSONArray& x = *a.arrayValue();
        const JSONArray& y = *b.arrayValue();
        // Sharing a node does not settle equality: an array holding NaN is unequal even to its own
        // copy, so each element is still compared with itself.
        if (&x == &y)
            return std::all_of(x.begin(), x.end(), [](const JSONValue& v) { return v == v; });
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!(x[i] == y[i]))
                return false;
        return true;
    }
    case JSONValue::Type::Object:
        return *a.objectValue() == *b.objectValue();
    case JSONValue::Type::Null:
        return true;
    }
    return false;
}

// Follows operator==: texts hash by canonical form and members regardless of order, while array
// elements are folded in one after another, so their order counts.
size_t JSONValue::hash() const
{
    size_t seed = m_value.index();
    switch (type()) {
    case Type::Bool:
        return Hashing::combine(seed, std::get<bool>(m_value) ? 1 : 0);
    case Type::Number: {
        // 0 and -0 compare equal but differ in their sign bit, so the sign is dropped before the
        // bits are hashed.
        double d = std::get<double>(m_value);
        if (d == 0)
            d = 0; // -0 hashes as 0
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return Hashing::combine(seed, std::hash<uint64_t>()(bits));
    }
    case Type::String:
        return Hashing::combine(seed, Hashing::canonicalText(std::get<QString>(m_value)));
    case Type::Array:
        for (const JSONValue& v : *arrayValue())
            seed = Hashing::combine(seed, v.hash());
        return seed;
    case Type::Object: {
        // Order-independent: members are combined by addition.
        size_t sum = 0;
        // Key and value are combined before adding, which ties each value to its key:
        // {"a":1,"b":2} and {"a":2,"b":1} add up different terms. The unsigned sum may wrap
        // harmlessly.
        for (const auto& m : *objectValue())
            sum += Hashing::combine(Hashing::canonicalText(m.key), m.value.hash());
        return Hashing::combine(seed, sum);
    }
    case Type::Null:
        return Hashing::combine(seed, 0);
    }
    return seed;
}

bool JSONValue::nestsDeeperThan(int levels) const
{
    // Each entry pairs a value with the number of containers around it. For [[1]] and levels 1,
    // the outer array has depth 1 and passes, then the inner one has depth 2 and gives true; with
    // levels 2 the answer is false.
    std::vector<std::pair<const JSONValue*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        const auto [value, above] = stack.back();
        stack.pop_back();
        const int depth = above + 1;
        if (const JSONArray* array = value->arrayValue()) {
            if (depth > levels)
                return true;
            // Scalars add no depth, so only containers are pushed and a long flat array costs no
            // stack space.
            for (const JSONValue& element : *array)
                if (element.isArray() || element.isObject())
                    stack.emplace_back(&element, depth);
        } else if (const JSONObject* object = value->objectValue()) {
            if (depth > levels)
                return true;
            for (const JSONObject::Member& member : *object)
                if (member.value.isArray() || member.value.isObject())
                    stack.emplace_back(&member.value, depth);
        }
    }
    return false;
}

} // namespace merrowby
