/*
 * Compares two app documents as parsed JSON and writes each difference in behaviour as a summary
 * and a detail. `changes` sends sections made of named entries through `compareEntries`, words the
 * others with `sectionSummary`, then adds sign-ins, alarms, `on_sync`, synced keys and card
 * effects. `walk` finds the differing places for both `diffLines` and `places`. Phrase lists from
 * AppDiffWords are compared with `missingFrom` to tell what is gained or lost.
 */
#include "core/review/AppDiffChanges.h"

#include "core/grants/Grants.h"
#include "core/json/JSONValue.h"
#include "core/network/OAuth.h"
#include "core/platform/Platforms.h"
#include "core/review/AppDiff.h"
#include "core/review/AppDiffWords.h"
#include "core/review/AppDiff_p.h"
#include "core/text/Unicode.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>

namespace merrowby {

namespace AppDiff {

namespace {

const QString arrow = QStringLiteral(" \u2192 ");
const QString separator = QStringLiteral("; ");

// Compared entry by entry, so that one changed action gives one item. The other behaviour keys,
// `permissions`, `sync` and `requires`, are compared whole and get their words in
// `sectionSummary`.
const QStringList& entrySections()
{
    static const QStringList sections{QStringLiteral("settings"), QStringLiteral("sources"), QStringLiteral("scripts"),
                                      QStringLiteral("actions"), QStringLiteral("shortcuts")};
    return sections;
}

QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QString raw(const QString& name)
{
    return u'`' + name + u'`';
}

// Two absent members are equal, but an absent member and one that holds JSON null differ.
bool same(const JSONValue* a, const JSONValue* b)
{
    return (!a && !b) || (a && b && *a == *b);
}

// Texts of `texts` that `others` lacks, in order; texts compare as canonically equivalent.
QStringList missingFrom(const QStringList& texts, const QStringList& others)
{
    // A set test, not a count: texts a, a, b against b give a, a, while a second copy of b isn't
    // reported. The result keeps the spelling of `texts`; only the comparison uses the composed
    // form.
    QSet<QString> known;
    for (const QString& text : others)
        known.insert(Unicode::nfc(text));
    QStringList missing;
    for (const QString& text : texts) {
        if (!known.contains(Unicode::nfc(text)))
            missing.append(text);
    }
    return missing;
}

bool isWholeNumber(const QString& text)
{
    qsizetype i = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    // Digits alone aren't enough: 9223372036854775808 is one past the largest value and fails
    // here, so `placeName` can convert an accepted text without checking again.
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

// Walks two values together and calls `differs` with the path of each place where they differ:
// a leaf, one side absent, different kinds, or arrays of different lengths.
using Differs = std::function<void(const QStringList& path, const JSONValue* old, const JSONValue* updated)>;

// `path` is one shared list and each append is undone after the recursive call, so a callback must
// copy what it wants to keep. For {"every": 60, "args": [1, 2]} against {"every": 30, "args": [1,
// 3]}, the paths reported are `every` and `args`, `1`.
void walk(const JSONValue* old, const JSONValue* updated, QStringList& path, const Differs& differs)
{
    if (same(old, updated))
        return;
    if (old && updated) {
        const JSONArray* a = old->arrayValue();
        const JSONArray* b = updated->arrayValue();
        // Arrays of equal length are compared index by index. After an insertion the indexes no
        // longer pair up, so the whole array is reported once instead of each element behind the
        // new one.
        if (a && b && a->size() == b->size()) {
            for (size_t i = 0; i < a->size(); ++i) {
                path.append(QString::number(i));
                walk(&(*a)[i], &(*b)[i], path, differs);
                path.removeLast();
            }
            return;
        }
        const JSONObject* x = old->objectValue();
        const JSONObject* y = updated->objectValue();
        if (x && y) {
            for (const QString& name : unionOfNames(x, y)) {
                path.append(name);
                walk(x->find(name), y->find(name), path, differs);
                path.removeLast();
            }
            return;
        }
    }
    differs(path, old, updated);
}

// The length of a longest common subsequence of two line lists, lines compared by their composed
// form. Common ends are set aside first; the middle runs the bit-parallel recurrence, one word
// per 64 lines of `a` for each line of `b` that `a` holds, so large scripts stay fast.
qsizetype commonLines(const QStringList& a, const QStringList& b)
{
    QHash<QString, int> ids;
    const auto idsOf = [&ids](const QStringList& lines) {
        std::vector<int> out;
        out.reserve(size_t(lines.size()));
        for (const QString& line : lines) {
            const QString key = Unicode::nfc(line);
            auto it = ids.constFind(key);
            // One table serves both lists, so equal lines share an integer and later steps compare
            // no texts. `ids.size()` is read before the insertion, which numbers the lines from 0
            // without gaps.
            if (it == ids.cend())
                it = ids.insert(key, int(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    const std::vector<int> x = idsOf(a);
    const std::vector<int> y = idsOf(b);
    size_t prefix = 0;
    while (prefix < x.size() && prefix < y.size() && x[prefix] == y[prefix])
        ++prefix;
    size_t suffix = 0;
    // Stops at the prefix so that no line counts twice: if `a` is one line and `b` is that line
    // twice, the prefix takes it, the suffix stays 0 and the result is 1.
    while (suffix < x.size() - prefix && suffix < y.size() - prefix
           && x[x.size() - 1 - suffix] == y[y.size() - 1 - suffix])
        ++suffix;
    const size_t m = x.size() - prefix - suffix;
    const size_t n = y.size() - prefix - suffix;
    if (m == 0 || n == 0)
        return qsizetype(prefix + suffix);

    // Positions in the middle of `a` by line id. The size covers the ids of both lists, so a line
    // that only `b` has finds an empty entry and not an index out of range.
    std::vector<std::vector<size_t>> where(ids.size());
    for (size_t i = 0; i < m; ++i)
        where[size_t(x[prefix + i])].push_back(i);
    const size_t words = (m + 63) / 64;
    // One bit for each middle line of `a`, all set at first; each bit that ends as zero adds one
    // to the length. With B, C, D against C, `u` is 010. Adding it to all ones carries out and
    // leaves 001, and the OR with 101 gives 101 in the low three bits: one zero, so the length is
    // 1.
    std::vector<uint64_t> v(words, ~uint64_t(0));
    std::vector<uint64_t> match(words, 0);
    for (size_t j = 0; j < n; ++j) {
        const std::vector<size_t>& positions = where[size_t(y[prefix + j])];
        if (positions.empty())
            continue;
        for (size_t p : positions)
            match[p / 64] |= uint64_t(1) << (p % 64);
        uint64_t carry = 0;
        for (size_t w = 0; w < words; ++w) {
            const uint64_t u = v[w] & match[w];
            const uint64_t sum = v[w] + u;
            const uint64_t total = sum + carry;
            // The words act as one long number, so a carry must reach the next word. Only one of
            // the two additions can wrap: once the first has, its sum is below the largest value
            // and adding 1 still fits.
            carry = uint64_t(sum < u) | uint64_t(total < carry);
            v[w] = total | (v[w] & ~u);
        }
        for (size_t p : positions)
            match[p / 64] = 0;
    }
    size_t ones = 0;
    for (size_t w = 0; w < words; ++w) {
        uint64_t word = v[w];
        // Bits past `m` in the last word stand for no line and must not count. For 70 lines the
        // second word keeps 6 bits; for 64 lines the single word counts whole.
        if (w + 1 == words && m % 64 != 0)
            word &= (uint64_t(1) << (m % 64)) - 1;
        ones += size_t(std::popcount(word));
    }
    return qsizetype(prefix + suffix + (m - ones));
}

// The phrases one side of a changed entry gives, for what it now also or no longer does.
QStringList entryPhrases(const QString& section, const QString& name, const JSONValue& entry)
{
    if (section == u"actions") {
        const JSONValue* steps = entry.member(QStringLiteral("steps"));
        return stepWords(steps ? *steps : entry.isArray() ? entry : JSONValue());
    }
    if (section == u"sources")
        return sourceWords(entry);
    if (section == u"shortcuts")
        return shortcutWords(name, entry);
    // Settings have no phrases, so a changed setting is told by its places alone. Scripts are told
    // by line counts in `changedEntryWords` before this is reached.
    return {};
}

QStringList textElements(const JSONValue* value)
{
    QStringList texts;
    if (const JSONArray* list = value ? value->arrayValue() : nullptr) {
        for (const JSONValue& element : *list) {
            if (auto text = element.stringValue())
                texts.append(*text);
        }
    }
    return texts;
}

QString keyList(const QStringList& keys)
{
    QStringList written;
    for (const QString& key : keys)
        written.append(QString::fromUtf8(JSONValue(key).encoded(false)));
    return u'[' + written.join(QStringLiteral(", ")) + u']';
}

void compareEntries(const QString& section, const JSONObject* old, const JSONObject* updated, std::vector<Change>& out)
{
    const QString noun = singular(section);
    for (const QString& name : unionOfNames(old, updated)) {
        const JSONValue* o = old ? old->find(name) : nullptr;
        const JSONValue* w = updated ? updated->find(name) : nullptr;
        if (same(o, w))
            continue;
        // `w` can't be null here: two absent sides are the same and were passed over above.
        if (!o) {
            const QString words = newEntryWords(section, name, *w);
            out.push_back({QStringLiteral("New ") + noun + u' ' + quoted(name)
                               + (words.isEmpty() ? QString() : QStringLiteral(": ") + words),
                           QStringLiteral("New ") + noun + u' ' + raw(name) + QStringLiteral(": ") + valueText(w)});
        } else if (!w) {
            out.push_back({QStringLiteral("Removes ") + noun + u' ' + quoted(name),
                           QStringLiteral("Removes ") + noun + u' ' + raw(name)});
        } else {
            out.push_back({capitalised(noun) + u' ' + quoted(name) + u' ' + changedEntryWords(section, name, *o, *w),
                           capitalised(noun) + u' ' + raw(name) + QStringLiteral(" changes: ")
                               + diffLines(o, w, 3).join(separator)});
        }
    }
}

} // namespace

QString valueText(const JSONValue* value)
{
    if (!value)
        return QStringLiteral("nothing");
    return shortened(QString::fromUtf8(value->encoded(false)), 240);
}

QString sectionSummary(const QString& key, const JSONValue* old, const JSONValue* updated)
{
    if (key == u"permissions") {
        // Compared without regard to order, so a list that was only rearranged leaves both
        // differences empty and gets the last sentence.
        const QStringList before = textElements(old);
        const QStringList after = textElements(updated);
        const auto spoken = [](const QStringList& permissions) {
            QStringList phrases;
            for (const QString& permission : permissions)
                phrases.append(Grants::plainWords(permission, Platforms::macos));
            return spokenList(phrases);
        };
        QStringList parts;
        if (const QStringList added = missingFrom(after, before); !added.isEmpty())
            parts.append(QStringLiteral("New permissions: ") + spoken(added));
        if (const QStringList dropped = missingFrom(before, after); !dropped.isEmpty())
            parts.append((parts.isEmpty() ? QStringLiteral("Drops: ") : QStringLiteral("drops: ")) + spoken(dropped));
        return parts.isEmpty() ? QStringLiteral("Lists its permissions in a different order") : parts.join(separator);
    }
    if (key == u"sync")
        return QStringLiteral("What it syncs between your devices changes");
    if (key == u"requires")
        return QStringLiteral("What it needs to run changes");
    return QStringLiteral("Its ") + escaped(key) + QStringLiteral(" change");
}

// With `limit` 3 and five differing leaves, the result is three lines and "and 2 more". `walk`
// still visits all the differences to get that count.
QStringList diffLines(const JSONValue* old, const JSONValue* updated, int limit)
{
    QStringList found;
    qsizetype more = 0;
    QStringList path;
    walk(old, updated, path, [&](const QStringList& at, const JSONValue* a, const JSONValue* b) {
        // Past the limit only the count matters: no value is written out.
        if (found.size() >= limit) {
            ++more;
            return;
        }
        const QString where = at.isEmpty() ? QString() : at.join(u'.') + QStringLiteral(": ");
        found.append(where + valueText(a) + arrow + valueText(b));
    });
    if (more > 0)
        found.append(QStringLiteral("and ") + QString::number(more) + QStringLiteral(" more"));
    return found;
}

// Several leaves can share a member name, so each name is kept once, in the order found. Five
// names a to e become a, b, c and "2 more places". At most four texts are left, which `spokenList`
// joins in full without adding a count of its own.
QStringList places(const JSONValue* old, const JSONValue* updated)
{
    QStringList found;
    QSet<QString> seen;
    QStringList path;
    walk(old, updated, path, [&](const QStringList& at, const JSONValue*, const JSONValue*) {
        const QString name = placeName(at);
        if (!seen.contains(name)) {
            seen.insert(name);
            found.append(name);
        }
    });
    if (found.size() >= 4) {
        const qsizetype more = found.size() - 3;
        found = found.mid(0, 3);
        found.append(QString::number(more) + QStringLiteral(" more places"));
    }
    return found;
}

// The last part that isn't a number gives the name, as an index says little on its own:
// `platforms`, `0` gives "platforms" and `0` alone gives "a value". `steps`, `1`, `cli`, `0` gives
// "step 2 (cli)".
QString placeName(const QStringList& path)
{
    if (path.isEmpty())
        return QStringLiteral("its value");
    QString name = QStringLiteral("a value");
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (!isWholeNumber(path[i])) {
            name = escaped(path[i]);
            break;
        }
    }
    if (path.size() >= 2 && path[0] == u"steps" && isWholeNumber(path[1])) {
        // Counted from one; the largest index a name can hold still gets its successor.
        const qlonglong index = path[1].toLongLong();
        const QString step =
            QStringLiteral("step ") + (index < 0 ? QString::number(index + 1) : QString::number(qulonglong(index) + 1));
        return path.size() == 2 ? step : step + QStringLiteral(" (") + name + u')';
    }
    return name;
}

QString changedEntryWords(const QString& section, const QString& name, const JSONValue& old, const JSONValue& updated)
{
    if (section == u"scripts") {
        const QStringList before = scriptLines(old.stringValue().value_or(QString()));
        const QStringList after = scriptLines(updated.stringValue().value_or(QString()));
        // Lines outside the longest common subsequence are the added and removed ones. With 10
        // lines before, 12 after and 9 in common, the text is "changes: 3 lines added, 1 removed".
        // A value that isn't a text counts as a script of no lines.
        const qsizetype common = commonLines(before, after);
        return QStringLiteral("changes: ") + countWord(after.size() - common, QStringLiteral("line"))
               + QStringLiteral(" added, ") + QString::number(before.size() - common) + QStringLiteral(" removed");
    }
    // For a source whose `every` goes from 60 to 30, the text is "now also every 30 s; no longer
    // every 60 s; changes every".
    const QStringList before = entryPhrases(section, name, old);
    const QStringList after = entryPhrases(section, name, updated);
    QStringList parts;
    if (const QStringList also = missingFrom(after, before); !also.isEmpty())
        parts.append(QStringLiteral("now also ") + spokenList(also));
    if (const QStringList gone = missingFrom(before, after); !gone.isEmpty())
        parts.append(QStringLiteral("no longer ") + spokenList(gone));
    // Added in all cases: a difference that the phrases don't show, such as a new argument of a
    // `cli` step, would otherwise leave the text empty.
    parts.append(QStringLiteral("changes ") + spokenList(places(&old, &updated)));
    return parts.join(separator);
}

// Editing an element makes one removed and one added JSON text. Pairing those with equal words
// gives a single item that says where they differ. For a button "Open" that runs `go`, with `id`
// in its `args` going from 1 to 2, the words agree and the item ends with "differs in id".
std::vector<Change> effectChanges(const QStringList& old, const QStringList& updated)
{
    std::vector<Change> out;
    const QStringList removed = missingFrom(old, updated);
    // The removed elements by their words, each queue in list order: an added element pairs with
    // the first one left whose words are its own. Words are made once per element.
    QStringList removedWords;
    QHash<QString, std::deque<qsizetype>> byWords;
    for (qsizetype i = 0; i < removed.size(); ++i) {
        removedWords.append(effectWords(removed[i]));
        byWords[removedWords.last()].push_back(i);
    }
    std::vector<bool> paired(size_t(removed.size()), false);
    for (const QString& added : missingFrom(updated, old)) {
        const QString words = effectWords(added);
        const auto queue = byWords.find(words);
        // An emptied queue stays in the hash, so both tests are needed. If two elements with the
        // same words were removed and three added, the third finds no partner and is told as new.
        if (queue == byWords.end() || queue->empty()) {
            out.push_back(
                {QStringLiteral("A card now has ") + words, QStringLiteral("A card now has ") + shortened(added, 240)});
            continue;
        }
        const qsizetype match = queue->front();
        queue->pop_front();
        paired[size_t(match)] = true;
        const QString& gone = removed[match];
        // Parsed again because `places` needs values, not texts. The optionals must outlive the
        // pointers taken into them; a text that doesn't parse is passed as absent.
        const std::optional<JSONValue> before = JSONValue::parse(gone);
        const std::optional<JSONValue> after = JSONValue::parse(added);
        out.push_back({QStringLiteral("Changed on a card: ") + words + QStringLiteral("; differs in ")
                           + spokenList(places(before ? &*before : nullptr, after ? &*after : nullptr)),
                       QStringLiteral("A card now has ") + shortened(added, 240)
                           + QStringLiteral("\nA card no longer has ") + shortened(gone, 240)});
    }
    for (qsizetype i = 0; i < removed.size(); ++i) {
        if (!paired[size_t(i)])
            out.push_back({QStringLiteral("A card no longer has ") + removedWords[i],
                           QStringLiteral("A card no longer has ") + shortened(removed[i], 240)});
    }
    return out;
}

std::vector<Change> changes(const JSONValue& old, const JSONValue& updated)
{
    std::vector<Change> out;
    const auto member = [](const JSONValue& document, const QString& key) { return document.member(key); };

    for (const QString& key : behaviourKeys) {
        const JSONValue* o = member(old, key);
        const JSONValue* w = member(updated, key);
        if (same(o, w))
            continue;
        // Entries can be matched by name only when each side is an object or absent. If one side
        // is an array, say, the section is told as a whole.
        const bool entries = entrySections().contains(key) && (!o || o->isObject()) && (!w || w->isObject());
        if (entries) {
            compareEntries(key, o ? o->objectValue() : nullptr, w ? w->objectValue() : nullptr, out);
            continue;
        }
        out.push_back({sectionSummary(key, o, w),
                       capitalised(key) + QStringLiteral(" changed: ") + valueText(o) + arrow + valueText(w)});
    }

    const QString oauth = QStringLiteral("oauth");
    const QStringList providers = OAuth::changed(old, updated);
    for (const QString& provider : providers) {
        // Without a sentence for the new document the provider is told as removed, so its display
        // name is read from the old one.
        const std::optional<QString> sentence = OAuth::words(provider, updated);
        const QString text = sentence ? QStringLiteral("Sign-in changes, so you sign in again: ") + *sentence
                                      : QStringLiteral("Removes the sign-in with ") + OAuth::displayName(provider, old);
        out.push_back({escaped(text), text});
    }
    // Catches a sign-in difference that `OAuth::changed` ties to no provider, so that it still
    // gives an item.
    if (providers.isEmpty() && !same(member(old, oauth), member(updated, oauth)))
        out.push_back({QStringLiteral("Its sign-ins change"),
                       QStringLiteral("Sign-ins change: ")
                           + diffLines(member(old, oauth), member(updated, oauth), 3).join(separator)});

    const QString alarms = QStringLiteral("alarms");
    if (!same(member(old, alarms), member(updated, alarms)))
        out.push_back({QStringLiteral("Its alarms change (they run actions on their own)"),
                       QStringLiteral("Alarms change: ")
                           + diffLines(member(old, alarms), member(updated, alarms), 3).join(separator)});

    const QString onSync = QStringLiteral("on_sync");
    if (!same(member(old, onSync), member(updated, onSync))) {
        const JSONValue* now = member(updated, onSync);
        const QString runs =
            shortened(now ? now->stringValue().value_or(QStringLiteral("nothing")) : QStringLiteral("nothing"), 60);
        out.push_back({QStringLiteral("What runs when another device changes it: ") + quoted(runs),
                       QStringLiteral("on_sync changed: ") + valueText(member(old, onSync)) + arrow + valueText(now)});
    }

    const QStringList syncedBefore = syncedKeys(old);
    const QStringList syncedAfter = syncedKeys(updated);
    // Both lists are sorted, so comparing position by position is enough. The sizes go first
    // because `std::equal` gets no end for the second list and would read past a shorter one.
    const bool syncedSame =
        syncedBefore.size() == syncedAfter.size()
        && std::equal(syncedBefore.cbegin(), syncedBefore.cend(), syncedAfter.cbegin(), Unicode::canonicallyEqual);
    if (!syncedSame) {
        const QStringList added = missingFrom(syncedAfter, syncedBefore);
        QStringList named;
        for (const QString& key : added)
            named.append(quoted(key));
        out.push_back({added.isEmpty()
                           ? QStringLiteral("Fewer values are kept the same on your devices")
                           : QStringLiteral("Your other devices can now change ") + named.join(QStringLiteral(", ")),
                       QStringLiteral("Synced state keys: ") + keyList(syncedBefore) + arrow + keyList(syncedAfter)});
    }

    for (Change& change : effectChanges(effects(old), effects(updated)))
        out.push_back(std::move(change));
    return out;
}

QStringList lines(const JSONValue& old, const JSONValue& updated)
{
    QStringList details;
    for (const Change& change : changes(old, updated))
        details.append(change.detail);
    return details;
}

} // namespace AppDiff
} // namespace merrowby
