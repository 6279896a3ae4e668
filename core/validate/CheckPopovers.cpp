// A button that opens a popover of parts instead of running an action.

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckControls_p.h"
#include "core/validate/CheckLayout_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::indexed;
using CheckWords::joinPath;

// The button's own keys are checked first, then each child goes back through the part checker one
// level deeper with the same binding context. Two cases end the check early, a show_ui card and a
// popover that isn't an array. Every other problem is recorded and the check carries on, so one
// pass can report several.
void ControlChecker::checkPopover(PartChecker& parts, const JSONValue& popover, const JSONObject& part,
                                  const CheckWords::MemberPath& path, int depth, const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    if (m_context.showUI) {
        m_context.error(at(u"popover"), QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards have no popovers. Put the fields in the card"));
        return;
    }
    // fromRawData wraps the characters without copying them, which holds here because the keys are
    // literals that live as long as the program.
    for (QStringView key : {u"on", u"args", u"confirm", u"submit"}) {
        if (part.contains(QString::fromRawData(key.data(), key.size())))
            m_context.error(at(key), QStringLiteral("conflict"),
                            QStringLiteral("A button with a popover opens it when clicked, so it has no '")
                                + key.toString() + QStringLiteral("'. Put a button inside the popover for the action"));
    }
    if (const JSONValue* style = part.find(QStringLiteral("style")))
        m_context.oneOf(*style, Catalogue::buttonStyles(), at(u"style"));
    if (const JSONValue* size = part.find(QStringLiteral("size")))
        m_context.oneOf(*size, Catalogue::buttonSizes(), at(u"size"));
    if (const JSONValue* disabled = part.find(QStringLiteral("disabled")))
        m_texts.checkTextOrBinding(*disabled, at(u"disabled"), context);
    checkShowKeys(part, path);

    const JSONArray* children = popover.arrayValue();
    if (!children) {
        m_context.wrongType(at(u"popover"),
                            QStringLiteral("an array of parts, e.g. [{ \"field\": \"Blur\", \"type\": \"slider\", "
                                           "\"bind\": \"$blur\", \"min\": 0, \"max\": 1 }]"),
                            popover);
        return;
    }
    // A count out of range doesn't stop the check: the parts of an overlong list are still checked
    // below. The message spells the range out as text, so a change to maxPopoverParts needs new
    // wording too.
    if (children->empty() || children->size() > size_t(maxPopoverParts))
        m_context.error(at(u"popover"), QStringLiteral("out_of_range"),
                        QStringLiteral("A popover holds 1 to 12 parts"));
    // A popover counts as one container level. A button already at maxContainerDepth gives an
    // inner depth one above it, so its popover is reported as too deep.
    const int inner = depth + 1;
    if (inner > Catalogue::maxContainerDepth)
        LayoutChecker::tooDeep(m_context, at(u"popover"));
    const MemberPath childrenPath = at(u"popover");
    for (size_t i = 0; i < children->size(); ++i)
        parts.checkPart((*children)[i], MemberPath::element(childrenPath, i), inner, context);
}
} // namespace merrowby
