#pragma once

// What a binding can read: named roots, plus the locale, time zone and current instant that
// pipes use. A plain value; copies share their roots.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <memory>

namespace merrowby {

class Scope {
public:
    // No roots, the C locale, UTC and the start of 1970.
    Scope();
    Scope(JSONObject roots, QLocale locale, QTimeZone timeZone, QDateTime now);

    // A copy whose roots are these roots with the extra roots put in (an extra root replaces
    // one of the same name). Cheap: the roots already here are shared, not copied, so a list
    // can make one scope per row.
    Scope with(JSONObject extra) const;

    // The root of that name (compared by canonical equivalence), or nullptr.
    const JSONValue* root(const QString& name) const;
    // All roots in one object.
    JSONObject roots() const;

    QLocale locale;
    QTimeZone timeZone;
    QDateTime now;

private:
    // Roots added by with() are kept in a small overlay over the shared base until it grows
    // past this many members; then both are merged into a new base.
    static constexpr qsizetype maxOverlay = 16;

    std::shared_ptr<const JSONObject> m_base;
    std::shared_ptr<const JSONObject> m_overlay; // may be null
};
} // namespace merrowby
