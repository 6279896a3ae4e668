#pragma once

// Parts that hold other parts or templates of parts: sections, lists, menus and tabs. Sections,
// list items and tabs walk their children one level deeper.

#include "core/validate/CheckCanvases_p.h"
#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckTexts_p.h"
#include "core/validate/CheckValues_p.h"

namespace merrowby {

class PartChecker;

class GroupPartChecker final {
public:
    GroupPartChecker(PartChecker& parts);

    // One part of these kinds, `depth` containers deep: `main` its kind's value, `part` its
    // members.
    void checkSection(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path, int depth,
                      const BindingContext& context);
    void checkListPart(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path, int depth,
                       const BindingContext& context);
    void checkMenu(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                   const BindingContext& context);
    void checkTabs(const JSONValue& tabs, const JSONObject& part, const CheckWords::MemberPath& path, int depth,
                   const BindingContext& context);

    // How a list acts on its rows: "keys", "on_pick" and "select".
    void checkList(const JSONObject& part, const CheckWords::MemberPath& path);

    static constexpr double maxListRows = 500;

private:
    PartChecker& m_parts;
    CheckContext& m_context;
    TextChecker m_texts;
    ValueChecker m_values;
    CanvasChecker m_binds;
};
} // namespace merrowby
