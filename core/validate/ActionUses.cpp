#include "core/validate/ActionUses.h"

#include "core/catalogue/Catalogue.h"
#include "core/platform/Platforms.h"

#include <algorithm>

namespace merrowby {

namespace {

QString index(size_t i)
{
    return u'[' + QString::number(i) + u']';
}

const JSONArray* arrayMember(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    return member ? member->arrayValue() : nullptr;
}

// Visits each element of an item list that is a non-empty object with a text "on".
void visitItems(const JSONArray* items, const QString& path, const Checker::ActionVisitor& visit)
{
    if (!items)
        return;
    for (size_t i = 0; i < items->size(); ++i) {
        const JSONValue& item = (*items)[i];
        const JSONValue* on = item.member(QStringLiteral("on"));
        const std::optional<QString> action = on ? on->stringValue() : std::nullopt;
        if (item.isObject() && !item.objectValue()->isEmpty() && action)
            visit(*action, path + index(i));
    }
}

} // namespace

void Checker::visitActions(const JSONValue& part, const QString& path, const QString& platform,
                           const ActionVisitor& visit)
{
    if (!part.isObject())
        return;
    if (!Platforms::shows(part, platform))
        return;
    for (const char* key : {"on", "on_select", "on_submit", "on_change"})
        if (const JSONValue* own = part.member(QString::fromLatin1(key)))
            if (const std::optional<QString> action = own->stringValue())
                visit(*action, path);
    visitItems(arrayMember(part, QStringLiteral("items")), path + QStringLiteral(".items"), visit);
    for (const QString& key : Catalogue::containers())
        if (const JSONArray* children = arrayMember(part, key))
            for (size_t i = 0; i < children->size(); ++i)
                visitActions((*children)[i], path + u'.' + key + index(i), platform, visit);
    if (const JSONValue* item = part.member(QStringLiteral("item")))
        visitActions(*item, path + QStringLiteral(".item"), platform, visit);
    if (const JSONArray* children = arrayMember(part, QStringLiteral("children")))
        for (size_t i = 0; i < children->size(); ++i)
            visitActions((*children)[i], path + QStringLiteral(".children") + index(i), platform, visit);
    if (const JSONArray* tabs = arrayMember(part, QStringLiteral("tabs")))
        for (size_t t = 0; t < tabs->size(); ++t)
            if (const JSONArray* children = arrayMember((*tabs)[t], QStringLiteral("children")))
                for (size_t c = 0; c < children->size(); ++c)
                    visitActions((*children)[c],
                                 path + QStringLiteral(".tabs") + index(t) + QStringLiteral(".children") + index(c),
                                 platform, visit);
    visitItems(arrayMember(part, QStringLiteral("context_menu")), path + QStringLiteral(".context_menu"), visit);
    if (const JSONValue* swipe = part.member(QStringLiteral("swipe"));
        swipe && swipe->isObject() && !swipe->objectValue()->isEmpty())
        for (const char* side : {"leading", "trailing"})
            visitItems(arrayMember(*swipe, QString::fromLatin1(side)),
                       path + QStringLiteral(".swipe.") + QString::fromLatin1(side), visit);
    for (const char* side : {"leading", "trailing"})
        if (const JSONValue* child = part.member(QString::fromLatin1(side)))
            visitActions(*child, path + u'.' + QString::fromLatin1(side), platform, visit);
}

bool Checker::isBlank(const JSONValue& part, const QString& platform)
{
    const JSONObject* members = part.objectValue();
    if (!members || members->isEmpty())
        return false;
    if (!Platforms::shows(part, platform))
        return true;
    const auto allBlank = [&](const JSONArray& children) {
        return !children.empty() && std::all_of(children.begin(), children.end(), [&](const JSONValue& child) {
            return isBlank(child, platform);
        });
    };
    for (const QString& key : Catalogue::containers())
        if (const JSONArray* children = arrayMember(part, key))
            return allBlank(*children);
    if (members->contains(QStringLiteral("tabs")))
        return allBlank(Catalogue::tabChildren(*members));
    return false;
}

} // namespace merrowby
