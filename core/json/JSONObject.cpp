#include "core/json/JSONValue.h"
#include "core/text/Unicode.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>

namespace merrowby {

namespace {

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
// their first units: a loop of four units at a time tells them apart sooner than a call.
inline bool sameUnits(const QChar* a, const QChar* b, qsizetype length)
{
    qsizetype i = 0;
    for (; i + 4 <= length; i += 4) {
        uint64_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            return false;
    }
    for (; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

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

const JSONValue* JSONObject::find(const QString& key, const KeyPlace& place) const
{
    const qsizetype guess = place.m_place.load(std::memory_order_relaxed);
    if (guess >= 0 && guess < size()) {
        // The stored key is its own canonical form: the same units are the same key.
        const QString& stored = nfcKey(size_t(guess));
        if (stored.size() == key.size()
            && (stored.constData() == key.constData() || sameUnits(stored.constData(), key.constData(), key.size())))
            return &m_members[size_t(guess)].value;
    }
    const qsizetype at = indexOf(key);
    if (at < 0)
        return nullptr;
    place.m_place.store(at, std::memory_order_relaxed);
    return &m_members[size_t(at)].value;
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

} // namespace merrowby
