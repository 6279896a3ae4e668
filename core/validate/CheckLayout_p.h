#pragma once

// Rows, columns and grids: the keys that lay their children out, the rules that tie those keys
// together, and the walk into the children one level deeper. Cards nest at most
// Catalogue::maxContainerDepth levels of parts that hold parts; tooDeep is the one finding for
// going past it, for every kind that holds parts.

#include "core/validate/CheckContext_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckTexts_p.h"

namespace merrowby {

class LayoutChecker final {
public:
    explicit LayoutChecker(PartChecker& parts);

    // A row, column or grid at `path`, `depth` containers deep: `children` is the kind's value,
    // `part` the part's members.
    void checkContainer(const JSONValue& children, const QString& kind, const JSONObject& part,
                        const CheckWords::MemberPath& path, int depth, const BindingContext& context);

    // too_deep at the path of the value that holds the children.
    static void tooDeep(CheckContext& context, const QString& path);

private:
    PartChecker& m_parts;
    CheckContext& m_context;
    TextChecker m_texts;
};
} // namespace merrowby
