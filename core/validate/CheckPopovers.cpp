// A button that opens a popover of parts instead of running an action.

#include "core/validate/CheckControls_p.h"

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckLayout_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::indexed;
using CheckWords::joinPath;

void ControlChecker::checkPopover(PartChecker& parts, const JSONValue& popover, const JSONObject& part,
                                  const QString& path, int depth, const BindingContext& context)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    if (m_context.showUI) {
        m_context.error(at("popover"), QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards have no popovers. Put the fields in the card"));
        return;
    }
    for (const char* key : {"on", "args", "confirm", "submit"}) {
        if (part.contains(QString::fromLatin1(key)))
            m_context.error(at(key), QStringLiteral("conflict"),
                            QStringLiteral("A button with a popover opens it when clicked, so it has no '")
                                + QString::fromLatin1(key)
                                + QStringLiteral("'. Put a button inside the popover for the action"));
    }
    if (const JSONValue* style = part.find(QStringLiteral("style")))
        m_context.oneOf(*style, Catalogue::buttonStyles(), at("style"));
    if (const JSONValue* size = part.find(QStringLiteral("size")))
        m_context.oneOf(*size, Catalogue::buttonSizes(), at("size"));
    if (const JSONValue* disabled = part.find(QStringLiteral("disabled")))
        m_texts.checkTextOrBinding(*disabled, at("disabled"), context);
    checkShowKeys(part, path);

    const JSONArray* children = popover.arrayValue();
    if (!children) {
        m_context.wrongType(at("popover"),
                            QStringLiteral("an array of parts, e.g. [{ \"field\": \"Blur\", \"type\": \"slider\", "
                                           "\"bind\": \"$blur\", \"min\": 0, \"max\": 1 }]"),
                            popover);
        return;
    }
    if (children->empty() || children->size() > size_t(maxPopoverParts))
        m_context.error(at("popover"), QStringLiteral("out_of_range"), QStringLiteral("A popover holds 1 to 12 parts"));
    const int inner = depth + 1;
    if (inner > Catalogue::maxContainerDepth)
        LayoutChecker::tooDeep(m_context, at("popover"));
    for (size_t i = 0; i < children->size(); ++i)
        parts.checkPart((*children)[i], indexed(at("popover"), i), inner, context);
}
} // namespace merrowby
