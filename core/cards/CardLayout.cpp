/*
 * Answers sizing questions about a card by walking its layout JSON depth first. Each walk looks at
 * the part itself first, since some kinds settle the answer for everything below them, and
 * otherwise recurses through anyChild(), which stops at the first match. growsWithWindow()
 * combines the walks into the one answer about the window.
 */
#include "core/cards/CardLayout.h"

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/platform/LiveCamera.h"

#include <algorithm>
#include <functional>

namespace merrowby::CardLayout {

namespace {

bool isText(const JSONValue* value, const char* word)
{
    return value && value->stringValue() == QLatin1String(word);
}

// Whether `test` holds for a child in the containers, in key order.
bool anyChild(const JSONObject& part, const std::function<bool(const JSONValue*)>& test)
{
    static const QStringList keys = Catalogue::containers() + QStringList{QStringLiteral("children")};
    for (const QString& key : keys) {
        const JSONValue* found = part.find(key);
        if (const JSONArray* list = found ? found->arrayValue() : nullptr)
            for (const JSONValue& child : *list)
                if (test(&child))
                    return true;
    }
    return false;
}

} // namespace

bool wantsFill(const JSONValue* layout)
{
    const JSONObject* part = layout ? layout->objectValue() : nullptr;
    if (!part)
        return false;
    // A list answers for itself and its contents are not searched, so a filling list nested in a
    // list of fixed height does not count.
    if (part->contains(QStringLiteral("list")))
        return isText(part->find(QStringLiteral("height")), "fill");
    if (part->contains(QStringLiteral("column")) && isText(part->find(QStringLiteral("style")), "inset"))
        return false;
    return anyChild(*part, wantsFill);
}

bool fillsText(const JSONValue* layout)
{
    const JSONObject* part = layout ? layout->objectValue() : nullptr;
    if (!part)
        return false;
    static const QStringList sizeFills = PartKinds::names([](const PartKind& kind) { return kind.sizeFills; });
    // A part of one of these kinds is judged by its own size alone; its children are not visited.
    if (std::ranges::any_of(sizeFills, [&](const QString& kind) { return part->contains(kind); }))
        return isText(part->find(QStringLiteral("size")), "fill");
    if (part->contains(QStringLiteral("list")))
        return false;
    return anyChild(*part, fillsText);
}

bool containsList(const JSONValue* layout)
{
    const JSONObject* part = layout ? layout->objectValue() : nullptr;
    if (!part)
        return false;
    if (part->contains(QStringLiteral("list")))
        return true;
    if (anyChild(*part, containsList))
        return true;
    // Tabs are not among the keys anyChild() reads, so they need their own pass.
    for (const JSONValue& child : Catalogue::tabChildren(*part))
        if (containsList(&child))
            return true;
    return false;
}

bool fillsCanvas(const JSONValue* layout)
{
    const JSONObject* part = layout ? layout->objectValue() : nullptr;
    if (!part)
        return false;
    if (part->contains(QStringLiteral("canvas")))
        return isText(part->find(QStringLiteral("height")), "fill");
    if (part->contains(QStringLiteral("list")))
        return false;
    return anyChild(*part, fillsCanvas);
}

bool growsWithWindow(const JSONValue* layout)
{
    // A filling text beside an ordinary list fails the second test, because the list has to
    // scroll, but a filling list has already passed the first. The null check comes before
    // isBubble() because the layout is dereferenced there.
    return wantsFill(layout) || (fillsText(layout) && !containsList(layout))
           || (layout && LiveCamera::isBubble(*layout)) || fillsCanvas(layout);
}

} // namespace merrowby::CardLayout
