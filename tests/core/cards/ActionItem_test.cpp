/*
 * Feeds raw JSON entries to ActionItem::from together with a base argument object and a card
 * scope, and compares the item that comes back field by field. Bindings such as "$name" are looked
 * up in the scope, and the resulting args are laid over the base. Entries without a usable action
 * name must give no item at all.
 */
#include "core/cards/ActionItem_p.h"
#include "core/cards/CardContext.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(ActionItemTest, ReadsAnEntryAgainstTheCardScope)
{
    const CardContext context = CardTesting::context(
        std::make_shared<CardTesting::Calls>(),
        CardTesting::scopeWith({{QStringLiteral("name"), "Ada"}, {QStringLiteral("row"), JSONValue{{"id", 7}}}}));
    // The base shares the key id with some entries, to show who wins: "$row.id" turns 1 into 7,
    // while keep, which no entry names, stays true. Args that come out as text, as "$name" does,
    // leave the base as it was.
    const JSONObject base{{QStringLiteral("id"), 1}, {QStringLiteral("keep"), true}};

    struct Case {
        const char* entry;
        bool read;
        // Null in the rows that expect no item; the loop must leave such a row before it parses
        // this.
        const char* args;
        // A missing or null label becomes a dash, whereas an icon or hue that is missing,
        // unresolved or not text stays empty.
        QString label;
        std::optional<QString> icon;
        std::optional<QString> hue;
        // The style word is matched with its case, so "Destructive" does not count.
        bool destructive;
    } cases[] = {
        {R"({"on": "open", "args": {"id": "$row.id", "who": "{$name}!"}, "label": "Open", "icon": "$missing",
             "hue": "blue", "style": "destructive"})",
         true, R"({"id": 7, "keep": true, "who": "Ada!"})", QStringLiteral("Open"), std::nullopt,
         QStringLiteral("blue"), true},
        {R"({"on": "open", "args": "$name", "icon": "doc", "hue": 3, "style": "Destructive"})", true,
         R"({"id": 1, "keep": true})", QStringLiteral("—"), QStringLiteral("doc"), std::nullopt, false},
        {R"({"on": "open", "args": "$row", "label": "$name", "icon": 5})", true, R"({"id": 7, "keep": true})",
         QStringLiteral("Ada"), std::nullopt, std::nullopt, false},
        {R"({"on": "open", "label": null})", true, R"({"id": 1, "keep": true})", QStringLiteral("—"), std::nullopt,
         std::nullopt, false},
        {R"({"on": 3, "label": "x"})", false, nullptr, {}, std::nullopt, std::nullopt, false},
        {R"({"label": "x"})", false, nullptr, {}, std::nullopt, std::nullopt, false},
        {R"(["on", "open"])", false, nullptr, {}, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::optional<ActionItem> item = ActionItem::from(5, json(c.entry), base, context);
        EXPECT_EQ(item.has_value(), c.read) << c.entry;
        // A row that expects no item has no args to compare with.
        if (!item || !c.read)
            continue;
        // The id is the number handed to from(), not the id inside the args.
        EXPECT_EQ(item->id, 5);
        EXPECT_EQ(item->action, QStringLiteral("open"));
        EXPECT_EQ(JSONValue(item->args), json(c.args)) << c.entry;
        EXPECT_EQ(item->label, c.label) << c.entry;
        EXPECT_EQ(item->icon, c.icon) << c.entry;
        EXPECT_EQ(item->hue, c.hue) << c.entry;
        EXPECT_EQ(item->destructive, c.destructive) << c.entry;
    }
}

} // namespace
} // namespace merrowby
