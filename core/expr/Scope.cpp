/*
 * Finds named roots for bindings and keeps track of what a drawing read of them. A scope looks in
 * its overlay first, then in its shared base, or, when it records, in the roots last confirmed for
 * the drawing. Reads of those lower roots go to ScopeReads, which passes them outward to the
 * drawings around it. A drawing's reads are gathered, settled once it is done, compared with a
 * later scope by unchangedIn(), and moved to that scope's roots by confirmIn() when nothing
 * differs.
 */
#include "core/expr/Scope.h"

#include "core/expr/Bindings.h"
#include "core/syntax/Expression.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace merrowby {

namespace {

// find() and roots() use the base without a null check, so a scope without roots still needs an
// object; default scopes share this one.
const std::shared_ptr<const JSONObject>& emptyRoots()
{
    static const std::shared_ptr<const JSONObject> empty = std::make_shared<const JSONObject>();
    return empty;
}

} // namespace

Scope::Scope()
    : locale(QLocale::c()),
      timeZone(QTimeZone::utc()),
      now(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc())),
      m_base(emptyRoots())
{}

Scope::Scope(JSONObject roots, QLocale locale, QTimeZone timeZone, QDateTime now)
    : locale(std::move(locale)),
      timeZone(std::move(timeZone)),
      now(std::move(now)),
      m_base(std::make_shared<const JSONObject>(std::move(roots)))
{}

Scope Scope::with(JSONObject extra) const
{
    // The copy takes the recorder along, so scopes made from a recording scope go on noting.
    Scope out = *this;
    if (extra.isEmpty())
        return out;
    // The first overlay is taken whole whatever its size; the limit counts only when more is added
    // to it.
    if (!m_overlay) {
        out.m_overlay = std::make_shared<const JSONObject>(std::move(extra));
        return out;
    }
    // A recording scope keeps its own roots apart from those put in, which are never noted.
    if (m_reads || m_overlay->size() + extra.size() <= maxOverlay) {
        // Other scopes may share the overlay, so a changed copy replaces it.
        JSONObject overlay = *m_overlay;
        for (const JSONObject::Member& member : extra)
            overlay.insert(member.key, member.value);
        out.m_overlay = std::make_shared<const JSONObject>(std::move(overlay));
        return out;
    }
    // Later roots win: base, then overlay, then extra. An overlay of 10 with 7 extra makes 17,
    // past the limit of 16, and merges here; a name in both counts twice.
    JSONObject merged = *m_base;
    for (const JSONObject::Member& member : *m_overlay)
        merged.insert(member.key, member.value);
    for (const JSONObject::Member& member : extra)
        merged.insert(member.key, member.value);
    out.m_base = std::make_shared<const JSONObject>(std::move(merged));
    // The overlay is searched first, so keeping it would hide newer extra values of the same
    // names.
    out.m_overlay.reset();
    return out;
}

const JSONValue* Scope::root(const QString& name) const
{
    bool recorded = false;
    const JSONValue* found = find(name, recorded);
    // A missing root is noted as null, so that its appearing later counts as a change. Roots found
    // in the overlay are not noted.
    if (recorded || (m_reads && !found))
        m_reads->note(name, {}, found ? *found : JSONValue());
    return found;
}

const JSONValue* Scope::find(const QString& name, bool& recorded) const
{
    return find(name, KeyPlace(), recorded);
}

const JSONValue* Scope::find(const QString& name, const KeyPlace& place, bool& recorded) const
{
    if (m_overlay)
        if (const JSONValue* v = m_overlay->find(name)) {
            recorded = false;
            return v;
        }
    // Once a later scope is confirmed, an older recording scope reads that scope's roots in place
    // of its own base.
    const JSONObject* base = m_base.get();
    if (m_reads)
        if (const JSONObject* confirmed = m_reads->confirmedRoots())
            base = confirmed;
    const JSONValue* found = base->find(name, place);
    recorded = m_reads && found;
    return found;
}

bool Scope::sameUnnoted(const Scope& other) const
{
    // No overlay and an empty one hold the same roots, so they count as equal.
    const bool overlays = m_overlay == other.m_overlay
                          || (m_overlay && other.m_overlay && *m_overlay == *other.m_overlay)
                          || (!m_overlay && other.m_overlay && other.m_overlay->isEmpty())
                          || (m_overlay && !other.m_overlay && m_overlay->isEmpty());
    return overlays && locale == other.locale && timeZone == other.timeZone;
}

void Scope::noteRead(const QString& name, const QStringList& path, const JSONValue& value) const
{
    if (m_reads)
        m_reads->note(name, path, value);
}

void Scope::recordReads(std::shared_ptr<ScopeReads> reads)
{
    m_reads = std::move(reads);
}

JSONObject Scope::roots() const
{
    if (m_reads)
        m_reads->noteAll();
    if (!m_overlay)
        return *m_base;
    JSONObject merged = *m_base;
    for (const JSONObject::Member& member : *m_overlay)
        merged.insert(member.key, member.value);
    return merged;
}

// MARK: - What was read

ScopeReads::ScopeReads() : m_thread(QThread::currentThread()) {}

// A dot may be part of a name, so the pieces are joined with the control character U+001F: the
// path "b.c" and the path "b", "c" get different keys.
QString ScopeReads::keyOf(const QString& root, const QStringList& path)
{
    QString key = root;
    for (const QString& name : path) {
        key += QChar(0x1f);
        key += name;
    }
    return key;
}

void ScopeReads::note(const QString& root, const QStringList& path, const JSONValue& value)
{
    noteFrom(QThread::currentThread(), root, path, value);
}

void ScopeReads::noteFrom(const QThread* thread, const QString& root, const QStringList& path, const JSONValue& value)
{
    if (thread != m_thread)
        return;
    // The outer drawing is told before the early returns below, as it keeps its own list and may
    // lack a read already known here.
    if (m_outer)
        m_outer->noteFrom(thread, root, path, value);
    if (m_all)
        return;
    if (!m_isSettled) {
        // Kept as they come while the drawing runs; the repeats go when it settles.
        m_reads.push_back({root, path, value});
        return;
    }
    const QString key = keyOf(root, path);
    if (m_settled.contains(key))
        return;
    // Taken before the push, the size is the index the new read will have.
    m_settled.insert(key, qsizetype(m_reads.size()));
    m_reads.push_back({root, path, value});
    // Called last, so that the callback finds the new read already in the list.
    if (m_newRead)
        m_newRead();
}

void ScopeReads::noteAll()
{
    if (QThread::currentThread() != m_thread)
        return;
    if (m_outer)
        m_outer->noteAll();
    // Nothing sets this back, and unchangedIn() is false from here on, so the single reads need
    // not be kept.
    m_all = true;
    m_reads.clear();
    m_settled.clear();
}

// Calling this again only replaces the callback.
void ScopeReads::settle(std::function<void()> newRead)
{
    m_newRead = std::move(newRead);
    if (m_isSettled)
        return;
    m_isSettled = true;
    std::vector<Read> unique;
    unique.reserve(m_reads.size());
    // The first value noted for a key is kept: reads of a, b, a become a, b, at indexes 0 and 1.
    for (Read& read : m_reads) {
        const QString key = keyOf(read.root, read.path);
        if (m_settled.contains(key))
            continue;
        m_settled.insert(key, qsizetype(unique.size()));
        unique.push_back(std::move(read));
    }
    m_reads = std::move(unique);
}

// The chain of outer drawings must not lead back to this one, or the walks along it would never
// end.
void ScopeReads::setOuter(std::shared_ptr<ScopeReads> outer)
{
    m_outer = std::move(outer);
}

void ScopeReads::confirmIn(const Scope& scope)
{
    static quint64 order = 0;
    const ScopeReads* newer = scope.m_reads ? scope.m_reads->newest() : nullptr;
    // If the scope's own recorder has confirmed roots, those are what the scope really reads, so
    // they are taken rather than its base.
    m_confirmed = newer ? newer->m_confirmed : scope.m_base;
    m_confirmedOrder = ++order;
}

// One counter numbers the confirmations of all drawings, so they can be compared: 4 here and 7 in
// an outer drawing picks the outer one's roots.
const ScopeReads* ScopeReads::newest() const
{
    const ScopeReads* found = nullptr;
    for (const ScopeReads* reads = this; reads; reads = reads->m_outer.get())
        if (reads->m_confirmed && (!found || reads->m_confirmedOrder > found->m_confirmedOrder))
            found = reads;
    return found;
}

const JSONObject* ScopeReads::confirmedRoots() const
{
    const ScopeReads* found = newest();
    return found ? found->m_confirmed.get() : nullptr;
}

bool ScopeReads::unchangedIn(const Scope& scope) const
{
    if (m_all)
        return false;
    // Each path is looked up again without pipes, as the raw value was noted. A missing value
    // gives null and so matches a noted miss. The first difference ends the check, so a recording
    // scope may note only some of the reads; with no reads the answer is true.
    return std::all_of(m_reads.begin(), m_reads.end(), [&scope](const Read& read) {
        return Bindings::lookup(Binding(read.root, read.path, {}), scope) == read.value;
    });
}

} // namespace merrowby
