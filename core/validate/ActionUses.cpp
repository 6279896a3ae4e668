#include "core/validate/ActionUses.h"

#include "core/catalogue/Catalogue.h"
#include "core/platform/Platforms.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace merrowby {

namespace {

const JSONArray* arrayMember(const JSONValue& value, const QString& key)
{
    const JSONValue* member = value.member(key);
    return member ? member->arrayValue() : nullptr;
}

const JSONArray* asArray(const JSONValue* value)
{
    return value ? value->arrayValue() : nullptr;
}

// The members a part's walk looks at, found in one pass over the part's members.
enum Slot : std::size_t {
    PlatformsSlot,
    OnSlot,
    OnSelectSlot,
    OnSubmitSlot,
    OnChangeSlot,
    ItemsSlot,
    ItemSlot,
    ChildrenSlot,
    TabsSlot,
    ContextMenuSlot,
    SwipeSlot,
    LeadingSlot,
    TrailingSlot,
    FirstContainerSlot, // then one per container, in the catalogue's order
};

struct WalkKeys {
    std::vector<QString> names;
    std::vector<QStringView> views;
};

const WalkKeys& walkKeys()
{
    static const WalkKeys keys = [] {
        WalkKeys made;
        made.names = {QStringLiteral("platforms"),    QStringLiteral("on"),        QStringLiteral("on_select"),
                      QStringLiteral("on_submit"),    QStringLiteral("on_change"), QStringLiteral("items"),
                      QStringLiteral("item"),         QStringLiteral("children"),  QStringLiteral("tabs"),
                      QStringLiteral("context_menu"), QStringLiteral("swipe"),     QStringLiteral("leading"),
                      QStringLiteral("trailing")};
        for (const QString& container : Catalogue::containers())
            made.names.push_back(container);
        made.views.assign(made.names.begin(), made.names.end());
        return made;
    }();
    return keys;
}

// Visits each element of an item list that is a non-empty object with a text "on".
void visitItems(const JSONArray* items, const IssuePlace& path, const Checker::ActionVisitor& visit)
{
    if (!items)
        return;
    const QString& on = walkKeys().names[OnSlot];
    for (size_t i = 0; i < items->size(); ++i) {
        const JSONObject* item = (*items)[i].objectValue();
        const JSONValue* action = item && !item->isEmpty() ? item->find(on) : nullptr;
        if (const std::optional<QString> name = action ? action->stringValue() : std::nullopt)
            visit(*name, IssuePlace(path, qsizetype(i)));
    }
}

void visitPart(const JSONValue& part, const IssuePlace& path, const QString& platform,
               const Checker::ActionVisitor& visit)
{
    const JSONObject* members = part.objectValue();
    if (!members)
        return;
    const WalkKeys& keys = walkKeys();
    const std::size_t count = keys.views.size();
    const JSONValue* found[32];
    Q_ASSERT(count <= std::size(found));
    CheckWords::findEach(*members, keys.views.data(), count, found);
    if (!Platforms::listsPlatform(found[PlatformsSlot], platform))
        return;
    const auto step = [&](Slot slot, const IssuePlace& up, qsizetype index = -1) {
        return IssuePlace(up, keys.views[slot], index);
    };
    for (Slot own : {OnSlot, OnSelectSlot, OnSubmitSlot, OnChangeSlot})
        if (found[own])
            if (const std::optional<QString> action = found[own]->stringValue())
                visit(*action, path);
    visitItems(asArray(found[ItemsSlot]), step(ItemsSlot, path), visit);
    for (std::size_t slot = FirstContainerSlot; slot < count; ++slot)
        if (const JSONArray* children = asArray(found[slot]))
            for (size_t i = 0; i < children->size(); ++i)
                visitPart((*children)[i], step(Slot(slot), path, qsizetype(i)), platform, visit);
    if (found[ItemSlot])
        visitPart(*found[ItemSlot], step(ItemSlot, path), platform, visit);
    if (const JSONArray* children = asArray(found[ChildrenSlot]))
        for (size_t i = 0; i < children->size(); ++i)
            visitPart((*children)[i], step(ChildrenSlot, path, qsizetype(i)), platform, visit);
    if (const JSONArray* tabs = asArray(found[TabsSlot]))
        for (size_t t = 0; t < tabs->size(); ++t)
            if (const JSONArray* children = arrayMember((*tabs)[t], keys.names[ChildrenSlot])) {
                const IssuePlace tab = step(TabsSlot, path, qsizetype(t));
                for (size_t c = 0; c < children->size(); ++c)
                    visitPart((*children)[c], step(ChildrenSlot, tab, qsizetype(c)), platform, visit);
            }
    visitItems(asArray(found[ContextMenuSlot]), step(ContextMenuSlot, path), visit);
    if (const JSONObject* swipe = found[SwipeSlot] ? found[SwipeSlot]->objectValue() : nullptr;
        swipe && !swipe->isEmpty()) {
        const IssuePlace swipePath = step(SwipeSlot, path);
        for (Slot side : {LeadingSlot, TrailingSlot})
            visitItems(asArray(swipe->find(keys.names[side])), step(side, swipePath), visit);
    }
    for (Slot side : {LeadingSlot, TrailingSlot})
        if (found[side])
            visitPart(*found[side], step(side, path), platform, visit);
}

} // namespace

void Checker::visitActions(const JSONValue& part, const QString& path, const QString& platform,
                           const ActionVisitor& visit)
{
    visitPart(part, IssuePlace(path), platform, visit);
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
