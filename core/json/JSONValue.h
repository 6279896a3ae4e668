#pragma once

// The one value type of the whole system: documents, state, settings, source results, pipe
// values and wire bodies. A plain immutable value: copies share their payload.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace merrowby {

class JSONValue;
class JSONObject;
using JSONArray = std::vector<JSONValue>;

namespace json_detail {
struct ArrayNode;
struct ObjectNode;
} // namespace json_detail

// Why a text is not one JSON document: the reader's fault and where it is.
struct JSONParseError {
    QString message;      // one sentence, e.g. "Unexpected character 'x' at line 1, column 3."
    qsizetype offset = 0; // byte offset into the UTF-8 input
    int line = 1;         // counted from 1
    int column = 1;       // counted from 1, in bytes
};

class JSONValue {
public:
    // The six cases, in their fixed order.
    enum class Type { Bool, Number, String, Array, Object, Null };

    JSONValue() = default; // null
    JSONValue(std::nullptr_t) {}
    JSONValue(bool b) : m_value(b) {}
    JSONValue(double d) : m_value(d) {}
    JSONValue(int i) : m_value(double(i)) {}
    JSONValue(long i) : m_value(double(i)) {}
    JSONValue(long long i) : m_value(double(i)) {}
    JSONValue(const QString& s) : m_value(s) {}
    JSONValue(QString&& s) : m_value(std::move(s)) {}
    JSONValue(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
    JSONValue(JSONArray elements);
    JSONValue(JSONObject members);
    // A list of key/value pairs; a later pair replaces an earlier pair with the same key.
    JSONValue(std::initializer_list<std::pair<QString, JSONValue>> members);

    static JSONValue array(std::initializer_list<JSONValue> elements);

    Type type() const { return Type(m_value.index()); }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }
    bool isNull() const { return type() == Type::Null; }

    // Typed accessors: none for every other case, never a conversion between cases.
    std::optional<bool> boolValue() const;
    std::optional<double> numberValue() const;
    std::optional<int64_t> intValue() const; // whole and below 9e15 in magnitude
    std::optional<QString> stringValue() const;
    const JSONArray* arrayValue() const;   // nullptr when not an array
    const JSONObject* objectValue() const; // nullptr when not an object

    // The member under a key when this is an object that holds it; nullptr otherwise.
    const JSONValue* member(const QString& key) const;
    // The member under a key, or null when there is none.
    JSONValue operator[](const QString& key) const;
    JSONValue operator[](const char* key) const { return (*this)[QString::fromUtf8(key)]; }

    // Text form for templates, labels and messages.
    QString plainText() const;
    // The same text put at the end of `out`, without a text of its own on the way.
    void appendPlainText(QString& out) const;
    static QString numberText(double number);
    // "boolean", "number", "string", "array", "object", "null".
    QString typeName() const;
    bool isTruthy() const;

    // An object of this value's members (when an object) with the given members put in.
    JSONValue merging(const JSONObject& members) const;

    // UTF-8 JSON; object members in ascending code-point order of their NFC keys. A value
    // holding a non-finite number anywhere encodes as "null".
    QByteArray encoded(bool pretty = false) const;

    // What reading this value's compact encoding back would give, and the encoding's size in
    // bytes, without writing it: every object's members in the order the encoding writes them,
    // negative zero as zero and empty texts null; the parts already in that form are shared.
    // None when the encoding would not read back: a non-finite number, or nesting deeper than
    // maxDepth.
    struct ReadBack;
    std::optional<ReadBack> readBack() const;

    // Reads one JSON document (RFC 8259, any value at the top level).
    static std::optional<JSONValue> parse(QByteArrayView utf8, JSONParseError* error = nullptr);
    static std::optional<JSONValue> parse(const QByteArray& utf8, JSONParseError* error = nullptr)
    {
        return parse(QByteArrayView(utf8), error);
    }
    static std::optional<JSONValue> parse(const QString& text, JSONParseError* error = nullptr);
    // The same reading, also noting the first key that repeats a key of its own object (keys
    // compared by canonical equivalence, in document order); the last one still wins.
    static std::optional<JSONValue> parseNotingRepeatedKey(QByteArrayView utf8, JSONParseError* error,
                                                           std::optional<QString>& repeatedKey);
    // Deepest nesting of arrays and objects the reader accepts.
    static constexpr int maxDepth = 512;
    // Whether arrays and objects nest more than `levels` deep here (a scalar is 0 deep, [] 1).
    // Walks without recursion and stops as soon as it knows.
    bool nestsDeeperThan(int levels) const;

    // Equality by value: numbers as doubles (NaN unequal to itself), texts by canonical
    // equivalence, objects regardless of member order.
    friend bool operator==(const JSONValue& a, const JSONValue& b);
    size_t hash() const;

private:
    using ArrayPtr = std::shared_ptr<const json_detail::ArrayNode>;
    using ObjectPtr = std::shared_ptr<const json_detail::ObjectNode>;
    std::variant<bool, double, QString, ArrayPtr, ObjectPtr, std::monostate> m_value{std::monostate{}};

    friend class JSONWriter;
    friend class JSONReadBack;
};

struct JSONValue::ReadBack {
    JSONValue value;
    qsizetype encodedSize = 0;
};

// Where a key stood in the object it was last looked up in through this place: an object with
// that key at the same place (the next state of an app, whose keys keep their order, or a copy)
// gives it there again without a search. Only a hint: any object may be asked, and a wrong place
// costs the search it spares. Copies start from the same place; lookups on several threads at
// once may each move it.
class KeyPlace {
public:
    KeyPlace() = default;
    KeyPlace(const KeyPlace& other) noexcept : m_place(other.m_place.load(std::memory_order_relaxed)) {}
    KeyPlace& operator=(const KeyPlace& other) noexcept
    {
        m_place.store(other.m_place.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

private:
    friend class JSONObject;
    mutable std::atomic<qsizetype> m_place{-1};
};

// The members of an object: unique keys (compared by NFC form), iterated in the order they
// were first put in.
class JSONObject {
public:
    struct Member {
        QString key;
        JSONValue value;
    };

    JSONObject() = default;
    JSONObject(std::initializer_list<std::pair<QString, JSONValue>> members);
    // Many members at once, as inserting them one by one would give (a repeated key keeps its
    // first place and its last value), in time that grows with n log n rather than n squared.
    static JSONObject fromMembers(std::vector<Member> members);
    // The same, also telling the place in `members` of the first key that repeats an earlier
    // one (compared by NFC form), or -1 when none does.
    static JSONObject fromMembers(std::vector<Member> members, qsizetype& firstRepeat);

    qsizetype size() const { return qsizetype(m_members.size()); }
    bool isEmpty() const { return m_members.empty(); }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    const JSONValue* find(const QString& key) const;
    // The same, looked for first where `place` says it last stood; `place` is moved to where
    // it stands here.
    const JSONValue* find(const QString& key, const KeyPlace& place) const;
    // The member under a key, or null when there is none.
    JSONValue value(const QString& key) const;

    // Puts a member in; an existing member of the same key is replaced where it stands.
    void insert(const QString& key, JSONValue value);
    bool remove(const QString& key);

    std::vector<Member>::const_iterator begin() const { return m_members.begin(); }
    std::vector<Member>::const_iterator end() const { return m_members.end(); }
    const std::vector<Member>& members() const { return m_members; }
    QStringList keys() const;
    // The members in ascending code-point order of their keys as written, the order of
    // Unicode::sortedByCodePoints(keys()).
    std::vector<const Member*> byCodePoints() const;

    // Same keys with equal members, regardless of order.
    friend bool operator==(const JSONObject& a, const JSONObject& b);

private:
    qsizetype indexOf(const QString& key) const;
    // The place of the member whose stored (NFC) key has exactly these units, or -1.
    qsizetype placeOf(QStringView key) const;
    void rebuildIndex();
    // The NFC form of the i-th key.
    const QString& nfcKey(size_t i) const { return m_nfcKeys.empty() ? m_members[i].key : m_nfcKeys[i]; }
    // The members in the order the encoding writes them: ascending code points of their NFC keys.
    std::vector<const Member*> inEncodedOrder() const;

    std::vector<Member> m_members;
    // Parallel to m_members; empty while every key is its own NFC form (nearly always), which
    // spares each object a second list.
    std::vector<QString> m_nfcKeys;
    // Large objects keep an index from NFC key to position.
    std::shared_ptr<std::vector<std::pair<size_t, qsizetype>>> m_index;

    friend class JSONWriter;
    friend class JSONReadBack;
};

namespace json_detail {
// Their destructors hand nested contents to the outermost one, so a deep value is destroyed
// without recursing once per level.
struct ArrayNode {
    explicit ArrayNode(JSONArray&& e) : elements(std::move(e)) {}
    ~ArrayNode();
    JSONArray elements;
};
struct ObjectNode {
    explicit ObjectNode(JSONObject&& m) : members(std::move(m)) {}
    ~ObjectNode();
    JSONObject members;
};
} // namespace json_detail
} // namespace merrowby

template <>
struct std::hash<merrowby::JSONValue> {
    size_t operator()(const merrowby::JSONValue& v) const { return v.hash(); }
};

namespace merrowby {

inline size_t qHash(const JSONValue& v, size_t seed = 0)
{
    return v.hash() ^ seed;
}
} // namespace merrowby
