#pragma once

// One part walked at the path "p" against a small, fixed set of declarations, for the tests of
// the part kinds' own checks: state keys of each type, and actions with the args the checks of
// clicks, picks and changes compare against.

#include "core/validate/CheckParts_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace merrowby {

namespace PartCases {

using ValidatorTestSupport::Expected;

// State keys: n number, t text, b bool, l list, a any, o object. Actions: go (no args), save
// (a, count), pick (item, index), pick3 (item, extra), change (value, previous), ask (confirmed),
// day (date, note), tick (value, id).
inline void declare(CheckContext& context)
{
    Declarations& d = context.declared;
    d.stateTypes = {{"n", "number"}, {"t", "text"}, {"b", "bool"}, {"l", "list"}, {"a", "any"}, {"o", "object"}};
    d.actionArgs = {
        {"save", {{"count", "int"}, {"a", "text"}}},      {"pick", {{"item", "text"}, {"index", "int"}}},
        {"pick3", {{"item", "text"}, {"extra", "text"}}}, {"change", {{"value", "text"}, {"previous", "text"}}},
        {"day", {{"date", "text"}, {"note", "text"}}},    {"tick", {{"value", "bool"}, {"id", "text"}}}};
    d.actionNames = {"ask", "change", "day", "go", "pick", "pick3", "save", "tick"};
    d.confirmedActions = {"ask"};
    d.sourceNames = {"feed", "inbox"};
}

struct Findings {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The part at "p", `depth` containers deep, in a card (or a show_ui card).
inline Findings walk(const char* part, bool showUI = false, int depth = 0, CheckContext** kept = nullptr)
{
    static thread_local std::unique_ptr<CheckContext> last;
    last = std::make_unique<CheckContext>(JSONValue(), QMap<QString, QByteArray>{}, showUI);
    declare(*last);
    PartChecker(*last).checkPart(ValidatorTestSupport::parsed(part), QStringLiteral("p"), depth, {});
    if (kept)
        *kept = last.get();
    return {ValidatorTestSupport::lines(last->errors), ValidatorTestSupport::lines(last->warnings)};
}

// The findings as lines; where the expected finding has no message (another check owns its
// wording), only its path and code are compared.
inline std::vector<std::string> linesLike(const std::vector<Issue>& issues, const std::vector<Expected>& expected)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < issues.size(); ++i) {
        const Issue& issue = issues[i];
        if (i < expected.size() && expected[i].message.isNull())
            out.push_back(ValidatorTestSupport::line(issue.path, issue.code, QString(), std::nullopt));
        else
            out.push_back(ValidatorTestSupport::line(issue.path, issue.code, issue.message, issue.allowed));
    }
    return out;
}

// A table of parts and what each gives.
struct Case {
    const char* part;
    std::vector<Expected> errors;
    std::vector<Expected> warnings = {};
    bool showUI = false;
    int depth = 0;
};

inline void run(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        CheckContext* context = nullptr;
        walk(c.part, c.showUI, c.depth, &context);
        EXPECT_EQ(linesLike(context->errors, c.errors), ValidatorTestSupport::lines(c.errors));
        EXPECT_EQ(linesLike(context->warnings, c.warnings), ValidatorTestSupport::lines(c.warnings));
    }
}

} // namespace PartCases
} // namespace merrowby
