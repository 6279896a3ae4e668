#include "core/platform/Expose.h"

#include <gtest/gtest.h>

#include <optional>

namespace merrowby {

namespace {

const QString argsText =
    QStringLiteral("An exposed action can't take args (Shortcuts and Siri have nothing to fill them with). "
                   "Remove 'args' or 'expose'");
const QString confirmText =
    QStringLiteral("An exposed action can't have a confirm (nobody may be looking at the screen). Remove "
                   "'confirm' or 'expose'");
const QString readsArgsText =
    QStringLiteral("An exposed action can't use $args (a run from Shortcuts or Siri has none, not even a "
                   "row's $args.item). Use state, or remove 'expose'");

QString tapText(const QString& kind)
{
    return u'\'' + kind
           + QStringLiteral("' needs the person's own tap or click, so an action with it can't run "
                            "from Shortcuts or Siri. Remove 'expose', or move '")
           + kind + QStringLiteral("' into an action of its own");
}

TEST(ExposeTest, Refusal)
{
    struct Case {
        const char* action;
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        {R"({"steps": [{"notify": "Hi"}], "expose": true})", std::nullopt},
        {R"({"steps": [{"notify": "Hi"}], "args": {}})", std::nullopt},
        {R"({"steps": [{"notify": "Hi"}], "args": "port"})", std::nullopt},
        {R"("run")", std::nullopt},
        {R"({})", std::nullopt},
        // The checks come in a fixed order: args, confirm, $args, tap-only kinds.
        {R"({"steps": [{"ask": "Name?"}], "args": {"n": "int"}, "confirm": "Sure?"})", argsText},
        {R"({"steps": [{"ask": "$args.n"}], "confirm": false})", confirmText},
        {R"({"steps": [{"ask": "$args.n"}]})", readsArgsText},
        // Any text at any depth, also inside a longer word; keys don't count.
        {R"({"steps": [{"if": "$ok", "then": [{"notify": {"body": ["Hi $argsy"]}}]}]})", readsArgsText},
        {R"({"steps": [{"set": {"$args": 1}}]})", std::nullopt},
        {R"({"steps": [{"notify": "Hi"}, {"ask": "Name?"}]})", tapText("ask")},
        // Within one step, the kinds in their fixed order.
        {R"({"steps": [{"share": {}, "ask": "Name?"}]})", tapText("ask")},
        // Depth first: a nested list before the next step, then before else before do.
        {R"({"steps": [{"each": "$list", "do": [{"share": {}}]}, {"ask": "x"}]})", tapText("share")},
        {R"({"steps": [{"if": "$a", "do": [{"share": {}}], "else": [{"scan.code": {}}],
                        "then": [{"notify": "x"}]}]})",
         tapText("scan.code")},
        {R"({"steps": [{"if": "$a", "then": "ask"}, "ask", {"screen.record.start": {}}]})",
         tapText("screen.record.start")},
        {R"({"steps": [{"mic.record.start": {}}, {"shortcuts.run": "Go"}]})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::optional<JSONValue> action = JSONValue::parse(QString::fromUtf8(c.action));
        EXPECT_TRUE(action) << c.action;
        if (!action)
            continue;
        EXPECT_EQ(Expose::refusal(*action), c.refusal) << c.action;
    }
}

} // namespace
} // namespace merrowby
