#include "core/expr/Scope.h"

namespace merrowby {

namespace {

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
    Scope out = *this;
    if (extra.isEmpty())
        return out;
    if (!m_overlay) {
        out.m_overlay = std::make_shared<const JSONObject>(std::move(extra));
        return out;
    }
    if (m_overlay->size() + extra.size() <= maxOverlay) {
        JSONObject overlay = *m_overlay;
        for (const JSONObject::Member& member : extra)
            overlay.insert(member.key, member.value);
        out.m_overlay = std::make_shared<const JSONObject>(std::move(overlay));
        return out;
    }
    JSONObject merged = roots();
    for (const JSONObject::Member& member : extra)
        merged.insert(member.key, member.value);
    out.m_base = std::make_shared<const JSONObject>(std::move(merged));
    out.m_overlay.reset();
    return out;
}

const JSONValue* Scope::root(const QString& name) const
{
    if (m_overlay)
        if (const JSONValue* v = m_overlay->find(name))
            return v;
    return m_base->find(name);
}

JSONObject Scope::roots() const
{
    if (!m_overlay)
        return *m_base;
    JSONObject merged = *m_base;
    for (const JSONObject::Member& member : *m_overlay)
        merged.insert(member.key, member.value);
    return merged;
}
} // namespace merrowby
