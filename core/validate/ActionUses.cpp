#include "core/validate/ActionUses.h"

#include "core/catalogue/Catalogue.h"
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

// The keys of the slots above, in their order, indexed once.
const WordIndex& walkKeys()
{
    static const WordIndex keys = [] {
        QStringList names{QStringLiteral("platforms"),    QStringLiteral("on"),        QStringLiteral("on_select"),
                          QStringLiteral("on_submit"),    QStringLiteral("on_change"), QStringLiteral("items"),
                          QStringLiteral("item"),         QStringLiteral("children"),  QStringLiteral("tabs"),
                          QStringLiteral("context_menu"), QStringLiteral("swipe"),     QStringLiteral("leading"),
                          QStringLiteral("trailing")};
        names += Catalogue::containers();
        return WordIndex(names);
    }();
    return keys;
}

using PlatformSet = std::span<const QString>;

// Every platform of the set.
unsigned all(PlatformSet platforms)
{
    return (1u << platforms.size()) - 1;
}

// The platforms of the set that a "platforms" member lists: all of them when it lists none.
unsigned listedOn(const JSONValue* listed, PlatformSet platforms)
{
    const JSONArray* list = listed ? listed->arrayValue() : nullptr;
    if (!list)
        return all(platforms);
    unsigned on = 0;
    for (const JSONValue& element : *list)
        if (const std::optional<QString> name = element.stringValue())
            for (size_t i = 0; i < platforms.size(); ++i)
                if (*name == platforms[i])
                    on |= 1u << i;
    return on;
}

// Visits each element of an item list that is a non-empty object with a text "on".
void visitItems(const JSONArray* items, const IssuePlace& path, unsigned on,
                const Checker::PlatformsActionVisitor& visit)
{
    if (!items)
        return;
    const QString& key = walkKeys().words()[OnSlot];
    for (size_t i = 0; i < items->size(); ++i) {
        const JSONObject* item = (*items)[i].objectValue();
        const JSONValue* action = item && !item->isEmpty() ? item->find(key) : nullptr;
        if (const std::optional<QString> name = action ? action->stringValue() : std::nullopt)
            visit(*name, IssuePlace(path, qsizetype(i)), on);
    }
}

// Visits the part's action uses present on the platforms of `on` (those its containers are
// present on), and gives the platforms of `on` on which it is blank: where it is hidden, or
// where its first container holding parts (else its tabs' children) holds parts all blank there.
unsigned walkPart(const JSONValue& part, const IssuePlace& path, PlatformSet platforms, unsigned on,
                  const Checker::PlatformsActionVisitor& visit)
{
    const JSONObject* members = part.objectValue();
    if (!members || members->isEmpty())
        return 0;
    const WordIndex& keys = walkKeys();
    const qsizetype count = keys.words().size();
    const JSONValue* found[32];
    Q_ASSERT(count <= qsizetype(std::size(found)));
    CheckWords::findEach(*members, keys, found);
    const unsigned hidden = on & ~listedOn(found[PlatformsSlot], platforms);
    on &= ~hidden;
    if (!on)
        return hidden;
    const auto step = [&](Slot slot, const IssuePlace& up, qsizetype index = -1) {
        return IssuePlace(up, keys.words()[slot], index);
    };
    // Blank where every one of some parts is: none are blank when there are none.
    const auto allBlank = [&](bool some) { return some ? on : 0u; };

    for (Slot own : {OnSlot, OnSelectSlot, OnSubmitSlot, OnChangeSlot})
        if (found[own])
            if (const std::optional<QString> action = found[own]->stringValue())
                visit(*action, path, on);
    visitItems(asArray(found[ItemsSlot]), step(ItemsSlot, path), on, visit);
    std::optional<unsigned> containerBlank;
    for (qsizetype slot = FirstContainerSlot; slot < count; ++slot)
        if (const JSONArray* children = asArray(found[slot])) {
            unsigned blank = allBlank(!children->empty());
            for (size_t i = 0; i < children->size(); ++i)
                blank &= walkPart((*children)[i], step(Slot(slot), path, qsizetype(i)), platforms, on, visit);
            if (!containerBlank)
                containerBlank = blank;
        }
    if (found[ItemSlot])
        walkPart(*found[ItemSlot], step(ItemSlot, path), platforms, on, visit);
    if (const JSONArray* children = asArray(found[ChildrenSlot]))
        for (size_t i = 0; i < children->size(); ++i)
            walkPart((*children)[i], step(ChildrenSlot, path, qsizetype(i)), platforms, on, visit);
    bool tabChildren = false;
    unsigned tabsBlank = on;
    if (const JSONArray* tabs = asArray(found[TabsSlot]))
        for (size_t t = 0; t < tabs->size(); ++t)
            if (const JSONArray* children = arrayMember((*tabs)[t], keys.words()[ChildrenSlot])) {
                const IssuePlace tab = step(TabsSlot, path, qsizetype(t));
                for (size_t c = 0; c < children->size(); ++c) {
                    tabChildren = true;
                    tabsBlank &= walkPart((*children)[c], step(ChildrenSlot, tab, qsizetype(c)), platforms, on, visit);
                }
            }
    visitItems(asArray(found[ContextMenuSlot]), step(ContextMenuSlot, path), on, visit);
    if (const JSONObject* swipe = found[SwipeSlot] ? found[SwipeSlot]->objectValue() : nullptr;
        swipe && !swipe->isEmpty()) {
        const IssuePlace swipePath = step(SwipeSlot, path);
        for (Slot side : {LeadingSlot, TrailingSlot})
            visitItems(asArray(swipe->find(keys.words()[side])), step(side, swipePath), on, visit);
    }
    for (Slot side : {LeadingSlot, TrailingSlot})
        if (found[side])
            walkPart(*found[side], step(side, path), platforms, on, visit);

    if (containerBlank)
        return hidden | *containerBlank;
    if (found[TabsSlot])
        return hidden | (tabsBlank & allBlank(tabChildren));
    return hidden;
}

} // namespace

void Checker::visitActions(const JSONValue& part, const QString& path, const QString& platform,
                           const ActionVisitor& visit)
{
    walkActions(part, path, PlatformSet(&platform, 1),
                [&](const QString& action, const IssuePlace& at, unsigned) { visit(action, at); });
}

unsigned Checker::walkActions(const JSONValue& part, const QString& path, std::span<const QString> platforms,
                              const PlatformsActionVisitor& visit)
{
    return walkPart(part, IssuePlace(path), platforms, all(platforms), visit);
}

bool Checker::isBlank(const JSONValue& part, const QString& platform)
{
    return walkActions(part, QString(), PlatformSet(&platform, 1), [](const QString&, const IssuePlace&, unsigned) {})
           != 0;
}

} // namespace merrowby
