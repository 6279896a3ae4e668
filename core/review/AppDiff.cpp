/*
 * Reduces an app's document to a digest of its behaviour, so that a grant can tell whether the
 * document still does what was agreed to. Selected members are copied into one object,
 * EffectCollector gathers the effects from the cards and views, and the object's JSON text is
 * hashed. The collected lists are sorted first, so moving a card doesn't change the digest. Any
 * change to the members, the sorting or the encoding gives other digests, and records that hold
 * the old ones stop matching.
 */
#include "core/review/AppDiff.h"

#include "core/grants/GrantRecord.h"
#include "core/json/JSONValue.h"
#include "core/review/AppDiff_p.h"
#include "core/review/SHA256Digest.h"
#include "core/text/Unicode.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>
#include <vector>

namespace merrowby {

namespace {

JSONArray textArray(const QStringList& texts)
{
    JSONArray array;
    array.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        array.emplace_back(text);
    return array;
}

// The eight behaviour members (null when absent), then "oauth" when the document has it.
JSONObject behaviourBase(const JSONValue& document)
{
    JSONObject behaviour;
    for (const QString& key : AppDiff::behaviourKeys)
        behaviour.insert(key, document[key]);
    // Left out rather than set to null when absent, since a null member would give another digest.
    if (const JSONValue* oauth = document.member(QStringLiteral("oauth")))
        behaviour.insert(QStringLiteral("oauth"), *oauth);
    return behaviour;
}

QString digest(const JSONObject& behaviour)
{
    // encoded() already writes "null" for a value it can't encode.
    return SHA256Digest::hexPairs(JSONValue(behaviour).encoded(false));
}

// Walks a JSON value and adds to found the text of each object that has an effect, reduced to its
// captured members and labels.
struct EffectCollector {
    QSet<QString> keys;
    // When set, an object that is itself the value of a captured member isn't reported again, as
    // its parent's text already holds it.
    bool skipNested;
    QStringList found;

    bool captures(const JSONObject::Member& member) const
    {
        const QString& key = member.key;
        // Any key that starts with "on_" counts as a handler, whether or not it is in keys.
        if (key.size() >= 3 && key[0] == u'o' && key[1] == u'n' && key[2] == u'_')
            return true;
        return keys.contains(key);
    }

    // Only arrays and objects hold anything to collect.
    static bool isContainer(const JSONValue& value) { return value.isObject() || value.isArray(); }

    // A text that holds "://". Every text of the cards is looked at, so the scan is plain.
    static bool holdsAddress(const JSONValue& value)
    {
        if (!value.isString())
            return false;
        const QString text = *value.stringValue();
        const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
        const qsizetype size = text.size();
        // The bound keeps i + 2 inside the text, so one shorter than three units is never read.
        for (qsizetype i = 0; i + 2 < size; ++i) {
            if (units[i] == u':' && units[i + 1] == u'/' && units[i + 2] == u'/')
                return true;
        }
        return false;
    }

    // insideCapture says that this value belongs directly to a captured member. It isn't passed on
    // through arrays, so objects in an array under such a member are still reported by themselves.
    void visit(const JSONValue& value, bool insideCapture)
    {
        if (const JSONArray* elements = value.arrayValue()) {
            for (const JSONValue& element : *elements) {
                if (isContainer(element))
                    visit(element, false);
            }
            return;
        }
        const JSONObject* object = value.objectValue();
        if (!object)
            return;

        // Which members the captured object takes: those under a captured key, then those whose
        // text holds an address. Most objects take none and cost no more than this look.
        const std::vector<JSONObject::Member>& members = object->members();
        // Room for 32 members without a heap allocation; larger objects still work.
        QVarLengthArray<bool, 32> taken(qsizetype(members.size()), false);
        bool any = false;
        for (size_t i = 0; i < members.size(); ++i) {
            taken[qsizetype(i)] = captures(members[i]) || holdsAddress(members[i].value);
            any = any || taken[qsizetype(i)];
        }
        if (any && !(skipNested && insideCapture)) {
            std::vector<JSONObject::Member> captured;
            for (size_t i = 0; i < members.size(); ++i) {
                if (taken[qsizetype(i)])
                    captured.push_back(members[i]);
            }
            // Labels are added only to an object that already took something; a label key alone
            // doesn't make an effect.
            for (const QString& key : AppDiff::labelKeys) {
                const JSONValue* label = object->find(key);
                if (label && label->isString())
                    captured.push_back({key, *label});
            }
            found.append(QString::fromUtf8(JSONValue(JSONObject::fromMembers(std::move(captured))).encoded(false)));
        }
        // A label joins the captured object too, but a text holds nothing to visit.
        for (size_t i = 0; i < members.size(); ++i) {
            if (isContainer(members[i].value))
                visit(members[i].value, taken[qsizetype(i)]);
        }
    }
};

} // namespace

namespace AppDiff {

// Sorts by the code points of the NFC form but returns the texts as they were written. The sort is
// stable, so two spellings of the same name, such as é as one code point or as e with an accent,
// keep their given order.
QStringList sortedCanonically(const QStringList& texts)
{
    std::vector<std::pair<QString, QString>> keyed; // NFC form, original
    keyed.reserve(size_t(texts.size()));
    // Normalised once for each text rather than at every comparison.
    for (const QString& text : texts)
        keyed.emplace_back(Unicode::nfc(text), text);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return Unicode::compareCodePoints(a.first, b.first) < 0; });
    QStringList sorted;
    sorted.reserve(texts.size());
    for (auto& entry : keyed)
        sorted.append(std::move(entry.second));
    return sorted;
}

// The names found in either object, each taken from b only when a lacks it. Either pointer may be
// null, and two nulls give an empty list.
QStringList unionOfNames(const JSONObject* a, const JSONObject* b)
{
    QStringList names = a ? a->keys() : QStringList();
    if (b) {
        for (const QString& name : b->keys()) {
            if (!a || !a->contains(name))
                names.append(name);
        }
    }
    return sortedCanonically(names);
}

QString fingerprint(const JSONValue& document)
{
    JSONObject behaviour = behaviourBase(document);
    // These and synced_state go in only when there is something to record, so a document without
    // them is hashed without any trace of them. The effects always go in, even as an empty list.
    for (const char* key : {"alarms", "on_sync"}) {
        const QString name = QString::fromLatin1(key);
        if (const JSONValue* member = document.member(name))
            behaviour.insert(name, *member);
    }
    const QStringList synced = syncedKeys(document);
    if (!synced.isEmpty())
        behaviour.insert(QStringLiteral("synced_state"), textArray(synced));
    behaviour.insert(QStringLiteral("effects"), textArray(effects(document)));
    return digest(behaviour);
}

// Differs from fingerprint() in three ways: it uses its own key list, reports nested effects
// separately and leaves out alarms, on_sync and synced_state. The two digests aren't
// interchangeable.
QString legacyFingerprint(const JSONValue& document)
{
    JSONObject behaviour = behaviourBase(document);
    behaviour.insert(QStringLiteral("effects"), textArray(collectEffects(document, legacyEffectKeys, false)));
    return digest(behaviour);
}

QStringList effects(const JSONValue& document)
{
    return collectEffects(document, effectKeys, true);
}

QStringList collectEffects(const JSONValue& document, const QStringList& keys, bool skipNested)
{
    // Equal effects are all kept, so using the same one twice gives another digest than using it
    // once.
    EffectCollector collector{QSet<QString>(keys.cbegin(), keys.cend()), skipNested, {}};
    collector.visit(document[QStringLiteral("cards")], false);
    collector.visit(document[QStringLiteral("views")], false);
    return sortedCanonically(collector.found);
}

QStringList syncedKeys(const JSONValue& document)
{
    QStringList keys;
    // Held in a variable because objectValue() returns a pointer, which has to stay valid through
    // the loop.
    const JSONValue state = document[QStringLiteral("state")];
    if (const JSONObject* members = state.objectValue()) {
        for (const auto& member : *members) {
            const JSONValue* sync = member.value.member(QStringLiteral("sync"));
            // Only a boolean true counts; a missing sync, false or a value of another type leaves
            // the key out.
            if (sync && sync->boolValue() == true)
                keys.append(member.key);
        }
    }
    return sortedCanonically(keys);
}

// A record without a stored behaviour matches any document, and no fingerprint is computed for it.
bool matches(const GrantRecord& record, const JSONValue& document)
{
    return !record.behaviour || *record.behaviour == fingerprint(document);
}

} // namespace AppDiff
} // namespace merrowby
