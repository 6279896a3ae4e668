#pragma once

// What a binding can read: named roots, plus the locale, time zone and current instant that
// pipes use. A plain value; copies share their roots.
//
// A scope can record what is read of the roots it was made with (`ScopeReads`), so that whoever
// drew from it can tell later whether a change of those roots touches the drawing.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace merrowby {

class ScopeReads;

class Scope {
    friend class ScopeReads;

public:
    // No roots, the C locale, UTC and the start of 1970.
    Scope();
    Scope(JSONObject roots, QLocale locale, QTimeZone timeZone, QDateTime now);

    // A copy whose roots are these roots with the extra roots put in (an extra root replaces
    // one of the same name). Cheap: the roots already here are shared, not copied, so a list
    // can make one scope per row.
    Scope with(JSONObject extra) const;

    // The root of that name (compared by canonical equivalence), or nullptr. A recording scope
    // notes the root read whole.
    const JSONValue* root(const QString& name) const;
    // All roots in one object; a recording scope notes every root read.
    JSONObject roots() const;

    // This scope and its copies note what is read of the roots it holds now into `reads` (none:
    // they stop noting). The roots put in later by with() are not noted: they hold values read
    // from these, or from outside the scope.
    void recordReads(std::shared_ptr<ScopeReads> reads);
    // Whether this scope notes what is read of it, and where.
    bool records() const { return m_reads != nullptr; }
    const std::shared_ptr<ScopeReads>& reads() const { return m_reads; }
    // Whether `other` holds what this scope holds apart from its noted roots: the roots put in
    // by with(), the locale and the time zone.
    bool sameUnnoted(const Scope& other) const;
    // For a binding's lookup: the root of that name without noting it, and whether it is one of
    // the roots this scope notes (never one put in by with(), nor any when it notes none).
    const JSONValue* find(const QString& name, bool& recorded) const;
    // The same, looking first where `place` says the name stood in these roots (a binding's
    // own place for its root, kept from one reading to the next).
    const JSONValue* find(const QString& name, const KeyPlace& place, bool& recorded) const;
    // A binding read `value` at `path` inside the recorded root `name` (null: the root or the
    // path isn't there).
    void noteRead(const QString& name, const QStringList& path, const JSONValue& value) const;

    QLocale locale;
    QTimeZone timeZone;
    QDateTime now;

private:
    // Roots added by with() are kept in a small overlay over the shared base until it grows
    // past this many members; then both are merged into a new base.
    static constexpr qsizetype maxOverlay = 16;

    std::shared_ptr<const JSONObject> m_base;
    std::shared_ptr<const JSONObject> m_overlay; // may be null
    std::shared_ptr<ScopeReads> m_reads;         // may be null
};

// What a drawing read of a scope's roots, each at the path a binding read it, with the value it
// found there: the same values in a later scope of the same roots mean the drawing would come out
// the same. Notes come only from the thread that made it; those of any other are dropped.
class ScopeReads {
public:
    ScopeReads();

    void note(const QString& root, const QStringList& path, const JSONValue& value);
    // Something read every root at once: no later scope counts as unchanged.
    void noteAll();
    // Whether every value read is the same in `scope` (a recording scope notes them again).
    bool unchangedIn(const Scope& scope) const;
    // What is noted here is noted there too (none: nowhere else): a part's reads count in the
    // drawing around it.
    void setOuter(std::shared_ptr<ScopeReads> outer);
    // The values read were found unchanged in `scope`: what the drawing's scopes read from now
    // on (an action's arguments, read when the person presses) comes from its roots, as though
    // the drawing had been made from it, here and for the drawings inside this one.
    void confirmIn(const Scope& scope);
    // The roots of the newest scope confirmed here or in an outer drawing, if any.
    const JSONObject* confirmedRoots() const;
    // The drawing is done: from now on a read not noted before (a part shown later by a clock or
    // by the person, reading a value the drawing never read) calls `newRead`, so that whoever
    // keeps the drawing can tell whether that value still holds.
    void settle(std::function<void()> newRead);

private:
    struct Read {
        QString root;
        QStringList path;
        JSONValue value;
    };
    static QString keyOf(const QString& root, const QStringList& path);
    // note() here and in the outer drawings, from `thread` (asked once for the whole chain).
    void noteFrom(const QThread* thread, const QString& root, const QStringList& path, const JSONValue& value);
    const ScopeReads* newest() const; // of this one and the outer ones, confirmed last

    QThread* m_thread = nullptr;
    std::vector<Read> m_reads;
    QHash<QString, qsizetype> m_settled; // by keyOf, once settled: the reads noted
    bool m_all = false;
    bool m_isSettled = false;
    std::function<void()> m_newRead;
    std::shared_ptr<ScopeReads> m_outer;
    std::shared_ptr<const JSONObject> m_confirmed; // the roots of the scope last confirmed in
    quint64 m_confirmedOrder = 0;                  // when, among every drawing's confirmations
};
} // namespace merrowby
