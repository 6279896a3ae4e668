/*
 * Runs single layout parts through the control checks, under the rules for apps and under the
 * stricter ones for show_ui cards, and compares the findings. Where a check also collects data for
 * later stages, the test asks walk() for the context and reads its fieldBinds and needs. The link
 * permission is tested on a whole document instead, because it compares a part with the
 * permissions declared elsewhere.
 */
#include "core/validate/CheckControls_p.h"
#include "tests/core/validate/PartCases.h"
#include "tests/core/validate/WholeDocument.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartCases::run;
using PartCases::walk;

// The bind must name a list state key, because the ticked values are stored there. The trailing
// true in a case selects the show_ui rules, where the advice for a missing bind changes from a
// list state key to a "$ui." example.
TEST(CheckControlsTest, Checklists)
{
    const QString notList = QStringLiteral(
        "A checklist stores the ticked values as a list; state 't' is text. Declare it { \"type\": \"list\", "
        "\"default\": [] }");
    run({
        {R"({"checklist": "$l", "bind": "$l", "label": "$item.name", "value": "$item.id", "note": "$index",
             "default_checked": "$item.done"})",
         {}},
        {R"({"checklist": "$l", "bind": "$a"})", {}},
        {R"({"checklist": "$l", "bind": "$t"})", {{"p.bind", "not_a_list", notList}}},
        {R"({"checklist": "$l"})",
         {{"p.bind", "missing_key", "A checklist needs 'bind': a list state key for the ticked values"}}},
        {R"({"checklist": ["a", "b"]})",
         {{"p.bind", "missing_key", "A checklist needs 'bind', e.g. \"bind\": \"$ui.selected\" (the ticked values)"}},
         {},
         true},
        {R"({"checklist": ["a", "b"], "bind": "$ui.done"})", {}, {}, true},
    });

    // The key is noted whether or not it is declared, and whatever its type.
    for (const char* part : {R"({"checklist": "$l", "bind": "$t"})", R"({"checklist": "$l", "bind": "$l"})"}) {
        // Set by walk() through the pointer argument, so it can be read only after that call.
        CheckContext* context = nullptr;
        walk(part, false, 0, &context);
        // "$t" is refused as not_a_list in the cases above, yet the bind must still be noted.
        EXPECT_EQ(context->fieldBinds.size(), 1u) << part;
    }
    CheckContext* context = nullptr;
    walk(R"({"checklist": "$l", "bind": "$done"})", false, 0, &context);
    // The name is stored without its "$".
    EXPECT_EQ(context->fieldBinds, (std::set<QString>{"done"}));
}

TEST(CheckControlsTest, Links)
{
    run({
        {R"({"link": "Docs", "url": "https://example.com/$t"})", {}},
        {R"({"link": "Docs"})", {{"p.url", "missing_key", "A link needs 'url'"}}},
        {R"({"link": "Docs", "url": "https://example.com"})",
         {{"p.link", "not_in_show_ui", "show_ui cards can't open links. Put the URL in a text part"}},
         {},
         true},
    });
    // An accepted link asks for the permission to open URLs, recorded at the link itself. Under
    // show_ui the link is refused, so no need may be left behind.
    CheckContext* context = nullptr;
    walk(R"({"link": "Docs", "url": "https://example.com"})", false, 0, &context);
    ASSERT_EQ(context->needs.size(), 1u);
    EXPECT_EQ(context->needs[0].path, "p.link");
    EXPECT_EQ(context->needs[0].need, PermissionNeed::exact(Permission(Permission::Kind::OpenURL)));
    walk(R"({"link": "Docs", "url": "https://example.com"})", true, 0, &context);
    EXPECT_TRUE(context->needs.empty());
}

// A link in an app that doesn't declare opening links is refused at the link.
TEST(CheckControlsTest, LinksNeedTheirPermission)
{
    // Builds a complete app around one link, with only the permissions list varying, and returns
    // the findings for the cards section.
    const auto found = [](const char* permissions) {
        const QString members = QStringLiteral(R"({"permissions": %1, "cards": [{"id": "main", "layout": {"column": [
                               {"link": "Docs", "url": "https://example.com"}]}}]})")
                                    .arg(QString::fromLatin1(permissions));
        return WholeDocument::findings(members.toUtf8().constData(), {"cards"});
    };
    const std::vector<std::string> missing = found("[]");
    ASSERT_EQ(missing.size(), 1u);
    // Compares just the start of the line, severity, path and code, so rewording the message
    // doesn't break the test.
    EXPECT_EQ(missing[0].rfind("E cards[0].layout.column[0].link | missing_permission", 0), 0u) << missing[0];
    EXPECT_TRUE(found(R"(["open:url"])").empty());
}

} // namespace
} // namespace merrowby
