#include "core/json/JSONValue.h"

#include "core/text/Hashing.h"
#include "core/text/Unicode.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace merrowby {

using json_detail::ArrayNode;
using json_detail::ObjectNode;

namespace {

// Destroying a deeply nested value must not recurse once per level. Values are destroyed in
// place down to a modest depth; the contents of nodes deeper than that are queued and destroyed
// by the outermost call instead.
struct PendingRelease {
    std::vector<JSONArray> arrays;
    std::vector<JSONObject> objects;
};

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
    if (draining) {
        if (releasing >= inPlaceDepth)
            queue(*draining, std::move(contents));
        else
            destroyInPlace(contents);
        return;
    }
    // The outermost release: it destroys what the deeper ones queued.
    PendingRelease list;
    draining = &list;
    destroyInPlace(contents);
    while (!list.arrays.empty() || !list.objects.empty()) {
        if (!list.arrays.empty()) {
            JSONArray next = std::move(list.arrays.back());
            list.arrays.pop_back();
        } else {
            JSONObject next = std::move(list.objects.back());
            list.objects.pop_back();
        }
    }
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

// The NFC form of a key when it is not the key itself.
std::optional<QString> otherForm(const QString& key)
{
    if (Unicode::isAscii(key))
        return std::nullopt;
    QString form = Unicode::nfc(key);
    if (form == key)
        return std::nullopt;
    return form;
}

// Rounds halves away from zero and tells whether the number is whole and below a bound.
bool isWholeBelow(double d, double bound)
{
    if (!std::isfinite(d))
        return false;
    return std::round(d) == d && std::fabs(d) < bound;
}

// A finite number's plain text, into a buffer of at least 32 bytes: a whole number below 1e15
// as an integer (negative zero as 0), any other in its shortest form; its length.
qsizetype writePlainNumber(char* buffer, double d)
{
    constexpr size_t room = 32;
    const auto result = isWholeBelow(d, 1e15) ? std::to_chars(buffer, buffer + room, int64_t(d == 0 ? 0.0 : d))
                                              : std::to_chars(buffer, buffer + room, d);
    return qsizetype(result.ptr - buffer);
}

// A finite number as the encoding writes it, into a buffer of at least 32 bytes; its length.
size_t writeNumber(char* buffer, double d)
{
    constexpr size_t room = 32;
    const auto result = isWholeBelow(d, 9e15) ? std::to_chars(buffer, buffer + room, int64_t(d == 0 ? 0.0 : d))
                                              : std::to_chars(buffer, buffer + room, d);
    return size_t(result.ptr - buffer);
}

// Objects with this many members or more keep an index of their keys by hash; smaller ones
// compare their keys in turn.
constexpr size_t indexedFrom = 12;

// The hash of a key in an object's index. Keys are short: FNV-1a over their units costs far
// less than a general-purpose hash.
size_t keyHash(QStringView key)
{
    uint64_t hash = 14695981039346656037ULL;
    for (const QChar c : key)
        hash = (hash ^ c.unicode()) * 1099511628211ULL;
    return size_t(hash);
}

// Whether two keys of one length have the same units. Keys are short and most differ in
// their first units: a loop tells them apart sooner than a call.
inline bool sameUnits(const QChar* a, const QChar* b, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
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

// MARK: - JSONObject

JSONObject::JSONObject(std::initializer_list<std::pair<QString, JSONValue>> members)
{
    for (const auto& [key, value] : members)
        insert(key, value);
}

JSONObject JSONObject::fromMembers(std::vector<Member> members)
{
    qsizetype firstRepeat = -1;
    return fromMembers(std::move(members), firstRepeat);
}

JSONObject JSONObject::fromMembers(std::vector<Member> members, qsizetype& firstRepeat)
{
    firstRepeat = -1;
    const size_t n = members.size();
    // NFC forms, listed only once some key is not its own.
    std::vector<QString> nfcKeys;
    for (size_t i = 0; i < n; ++i) {
        if (!nfcKeys.empty()) {
            nfcKeys.push_back(Unicode::nfc(members[i].key));
            continue;
        }
        std::optional<QString> form = otherForm(members[i].key);
        if (!form)
            continue;
        nfcKeys.reserve(n);
        for (size_t j = 0; j < i; ++j)
            nfcKeys.push_back(members[j].key);
        nfcKeys.push_back(std::move(*form));
    }
    auto keyAt = [&](size_t i) -> const QString& { return nfcKeys.empty() ? members[i].key : nfcKeys[i]; };

    // Repeats are rare: looked for first, and the members kept as they came when there are none.
    // Most objects are small: comparing their few keys costs less than building a table.
    std::shared_ptr<std::vector<std::pair<size_t, qsizetype>>> index;
    if (n < indexedFrom) {
        for (size_t i = 1; i < n && firstRepeat < 0; ++i)
            for (size_t j = 0; j < i; ++j)
                if (keyAt(i) == keyAt(j)) {
                    firstRepeat = qsizetype(i);
                    break;
                }
    } else {
        index = std::make_shared<std::vector<std::pair<size_t, qsizetype>>>();
        index->reserve(n);
        for (size_t i = 0; i < n; ++i)
            index->emplace_back(keyHash(keyAt(i)), qsizetype(i));
        std::sort(index->begin(), index->end());
        // Equal keys hash alike: only runs of one hash are compared.
        for (size_t r = 0; r < n;) {
            size_t end = r + 1;
            while (end < n && (*index)[end].first == (*index)[r].first)
                ++end;
            for (size_t x = r + 1; x < end; ++x)
                for (size_t y = r; y < x; ++y) {
                    const qsizetype later = (*index)[x].second; // the run is in member order
                    if ((firstRepeat < 0 || later < firstRepeat)
                        && keyAt(size_t(later)) == keyAt(size_t((*index)[y].second))) {
                        firstRepeat = later;
                        break;
                    }
                }
            r = end;
        }
    }

    JSONObject object;
    if (firstRepeat < 0) {
        object.m_members = std::move(members);
        object.m_nfcKeys = std::move(nfcKeys);
        object.m_index = std::move(index);
        return object;
    }

    // A repeated key keeps its first place and takes its last value.
    const bool ownForms = nfcKeys.empty();
    object.m_members.reserve(n);
    if (!ownForms)
        object.m_nfcKeys.reserve(n);
    QHash<QString, qsizetype> places;
    places.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i) {
        const QString& nfcKey = keyAt(i);
        const auto it = places.constFind(nfcKey);
        if (it != places.constEnd()) {
            object.m_members[size_t(it.value())].value = std::move(members[i].value);
            continue;
        }
        places.insert(nfcKey, qsizetype(object.m_members.size()));
        if (!ownForms)
            object.m_nfcKeys.push_back(nfcKey);
        object.m_members.push_back(std::move(members[i]));
    }
    object.rebuildIndex();
    return object;
}

qsizetype JSONObject::indexOf(const QString& key) const
{
    // The key is looked for as it stands first: a key already in canonical form (every ASCII
    // key is) can only match its stored form exactly. Only a key that may not be in canonical
    // form is normalised and looked for again.
    if (const qsizetype at = placeOf(key); at >= 0 || Unicode::isAscii(key))
        return at;
    return placeOf(Unicode::nfc(key));
}

qsizetype JSONObject::placeOf(QStringView key) const
{
    const qsizetype length = key.size();
    const QChar* data = key.data();
    auto sameKey = [&](size_t i) {
        const QString& stored = nfcKey(i);
        return stored.size() == length && sameUnits(stored.constData(), data, length);
    };
    if (m_index) {
        // The first entry of the key's hash, halving without a branch: a binding's root is looked
        // up in the scope's large object on every evaluation, and whether to go left or right
        // can't be foreseen.
        const size_t h = keyHash(key);
        const std::pair<size_t, qsizetype>* at = m_index->data();
        const std::pair<size_t, qsizetype>* const end = at + m_index->size();
        for (size_t n = m_index->size(); n > 1;) {
            const size_t half = n / 2;
            at += size_t(at[half - 1].first < h) * half;
            n -= half;
        }
        for (; at != end && at->first <= h; ++at)
            if (at->first == h && sameKey(size_t(at->second)))
                return at->second;
        return -1;
    }
    for (size_t i = 0; i < m_members.size(); ++i)
        if (sameKey(i))
            return qsizetype(i);
    return -1;
}

void JSONObject::rebuildIndex()
{
    if (m_members.size() < indexedFrom) {
        m_index.reset();
        return;
    }
    auto index = std::make_shared<std::vector<std::pair<size_t, qsizetype>>>();
    index->reserve(m_members.size());
    for (size_t i = 0; i < m_members.size(); ++i)
        index->emplace_back(keyHash(nfcKey(i)), qsizetype(i));
    std::sort(index->begin(), index->end());
    m_index = std::move(index);
}

const JSONValue* JSONObject::find(const QString& key) const
{
    qsizetype i = indexOf(key);
    return i < 0 ? nullptr : &m_members[size_t(i)].value;
}

JSONValue JSONObject::value(const QString& key) const
{
    const JSONValue* v = find(key);
    return v ? *v : JSONValue();
}

void JSONObject::insert(const QString& key, JSONValue value)
{
    qsizetype i = indexOf(key);
    if (i >= 0) {
        m_members[size_t(i)].value = std::move(value);
        return;
    }
    m_members.push_back({key, std::move(value)});
    if (!m_nfcKeys.empty()) {
        m_nfcKeys.push_back(Unicode::nfc(key));
    } else if (std::optional<QString> form = otherForm(key)) {
        m_nfcKeys.reserve(m_members.capacity());
        for (size_t j = 0; j + 1 < m_members.size(); ++j)
            m_nfcKeys.push_back(m_members[j].key);
        m_nfcKeys.push_back(std::move(*form));
    }
    if (m_members.size() >= indexedFrom) {
        if (m_index && m_index.use_count() == 1) {
            const std::pair<size_t, qsizetype> entry(keyHash(nfcKey(m_members.size() - 1)),
                                                     qsizetype(m_members.size() - 1));
            m_index->insert(std::upper_bound(m_index->begin(), m_index->end(), entry), entry);
        } else {
            rebuildIndex();
        }
    }
}

bool JSONObject::remove(const QString& key)
{
    qsizetype i = indexOf(key);
    if (i < 0)
        return false;
    m_members.erase(m_members.begin() + i);
    if (!m_nfcKeys.empty())
        m_nfcKeys.erase(m_nfcKeys.begin() + i);
    rebuildIndex();
    return true;
}

QStringList JSONObject::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const Member& m : m_members)
        out.append(m.key);
    return out;
}

std::vector<const JSONObject::Member*> JSONObject::byCodePoints() const
{
    std::vector<const Member*> sorted;
    sorted.reserve(m_members.size());
    for (const Member& member : m_members)
        sorted.push_back(&member);
    // Most objects already stand in that order (read back from their encoding).
    const auto before = [](const Member* a, const Member* b) { return Unicode::compareCodePoints(a->key, b->key) < 0; };
    if (!std::is_sorted(sorted.begin(), sorted.end(), before))
        std::sort(sorted.begin(), sorted.end(), before);
    return sorted;
}

std::vector<const JSONObject::Member*> JSONObject::inEncodedOrder() const
{
    const size_t n = m_members.size();
    std::vector<const Member*> sorted;
    sorted.reserve(n);
    for (const Member& member : m_members)
        sorted.push_back(&member);
    const Member* base = m_members.data();
    const auto before = [&](const Member* a, const Member* b) {
        return Unicode::compareCodePoints(nfcKey(size_t(a - base)), nfcKey(size_t(b - base))) < 0;
    };
    // Most objects already stand in that order (read from their encoding), and most others are
    // small.
    if (std::is_sorted(sorted.begin(), sorted.end(), before))
        return sorted;
    if (n < indexedFrom) {
        std::sort(sorted.begin(), sorted.end(), before);
        return sorted;
    }
    // The keys of a large object often share their start ("count_1", "count_2", ...). The four
    // units after the start all share, ranked as code points and packed into one number, order
    // nearly every pair with one comparison; a key that ends there packs zeros. Only equal
    // numbers compare whole keys.
    qsizetype shared = nfcKey(0).size();
    for (size_t i = 1; i < n && shared > 0; ++i) {
        const QString& first = nfcKey(0);
        const QString& key = nfcKey(i);
        qsizetype same = 0;
        const qsizetype most = std::min(shared, key.size());
        while (same < most && first[same] == key[same])
            ++same;
        shared = same;
    }
    struct Ranked {
        uint64_t head;
        const Member* member;
    };
    std::vector<Ranked> ranked(n);
    for (size_t i = 0; i < n; ++i) {
        const QString& key = nfcKey(i);
        uint64_t head = 0;
        for (qsizetype at = shared; at < shared + 4; ++at)
            head = (head << 16) | (at < key.size() ? uint64_t(Unicode::codePointRank(key[at].unicode())) : 0);
        ranked[i] = {head, &m_members[i]};
    }
    std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
        return a.head != b.head ? a.head < b.head : before(a.member, b.member);
    });
    for (size_t i = 0; i < n; ++i)
        sorted[i] = ranked[i].member;
    return sorted;
}

bool operator==(const JSONObject& a, const JSONObject& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.m_members.size(); ++i) {
        const JSONValue* other = b.find(a.m_members[i].key);
        if (!other || !(a.m_members[i].value == *other))
            return false;
    }
    return true;
}

// MARK: - JSONValue

JSONValue::JSONValue(JSONArray elements) : m_value(makeArray(std::move(elements))) {}
JSONValue::JSONValue(JSONObject members) : m_value(makeObject(std::move(members))) {}
JSONValue::JSONValue(std::initializer_list<std::pair<QString, JSONValue>> members)
    : m_value(makeObject(JSONObject(members)))
{}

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
    return int64_t(*d);
}

std::optional<QString> JSONValue::stringValue() const
{
    if (auto s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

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
    switch (type()) {
    case Type::String:
        out += std::get<QString>(m_value);
        return;
    case Type::Number: {
        const double number = std::get<double>(m_value);
        if (std::isfinite(number)) {
            char buffer[32];
            out += QLatin1StringView(buffer, writePlainNumber(buffer, number));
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
    static const char* const names[] = {"boolean", "number", "string", "array", "object", "null"};
    return QString::fromLatin1(names[m_value.index()]);
}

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

JSONValue JSONValue::merging(const JSONObject& members) const
{
    JSONObject result = objectValue() ? *objectValue() : JSONObject();
    for (const auto& m : members)
        result.insert(m.key, m.value);
    return JSONValue(std::move(result));
}

bool operator==(const JSONValue& a, const JSONValue& b)
{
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

size_t JSONValue::hash() const
{
    size_t seed = m_value.index();
    switch (type()) {
    case Type::Bool:
        return Hashing::combine(seed, std::get<bool>(m_value) ? 1 : 0);
    case Type::Number: {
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
        for (const auto& m : *objectValue())
            sum += Hashing::combine(Hashing::canonicalText(m.key), m.value.hash());
        return Hashing::combine(seed, sum);
    }
    case Type::Null:
        return Hashing::combine(seed, 0);
    }
    return seed;
}

// MARK: - Writing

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
// MARK: - Reading back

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

bool JSONValue::nestsDeeperThan(int levels) const
{
    std::vector<std::pair<const JSONValue*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        const auto [value, above] = stack.back();
        stack.pop_back();
        const int depth = above + 1;
        if (const JSONArray* array = value->arrayValue()) {
            if (depth > levels)
                return true;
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
