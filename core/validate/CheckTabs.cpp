// A tabs part: its bar, its tabs, and each tab's parts one level deeper.

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckGroupParts_p.h"
#include "core/validate/CheckLayout_p.h"
#include "core/validate/CheckParts_p.h"
#include "core/validate/CheckWords_p.h"

#include <set>

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::indexed;
using CheckWords::joinPath;

// Checks go from the outside in: the bar's style, the number of tabs, the depth, then the keys and
// parts of each tab. Only a `tabs` value that is no array ends the work early. A wrong count or
// too deep a level is recorded and the tabs are still walked, so one run also gives the findings
// inside them.
void GroupPartChecker::checkTabs(const JSONValue& tabs, const JSONObject& part, const CheckWords::MemberPath& path,
                                 int depth, const BindingContext& context)
{
    if (const JSONValue* style = part.find(QStringLiteral("style")))
        m_context.oneOf(*style, Catalogue::tabStyles(), MemberPath(path, u"style"));
    const MemberPath tabsPath(path, u"tabs");
    const JSONArray* list = tabs.arrayValue();
    if (!list) {
        m_context.wrongType(tabsPath,
                            QStringLiteral("an array of tabs like [{ \"label\": \"Today\", \"children\": [...] }, { "
                                           "\"label\": \"Done\", \"children\": [...] }]"),
                            tabs);
        return;
    }
    const qsizetype count = qsizetype(list->size());
    // Both ends are allowed: 2 and maxTabs pass, while an empty array and a single tab are
    // reported here.
    if (count < 2 || count > Catalogue::maxTabs)
        m_context.error(tabsPath, QStringLiteral("out_of_range"),
                        QStringLiteral("A tabs part has 2 to %1 tabs, not %2. For one, use a section; for more, split "
                                       "the card")
                            .arg(Catalogue::maxTabs)
                            .arg(count));
    // Tabs are siblings, so they share one level: a tabs part at depth 2 hands 3 to the parts of
    // each tab. The depth finding therefore stands once on `tabs`, not once per tab.
    const int inner = depth + 1;
    if (inner > Catalogue::maxContainerDepth)
        LayoutChecker::tooDeep(m_context, tabsPath);

    // Must live outside the loop, as it carries the labels of earlier tabs. If tabs 0 and 2 are
    // both "Today", the second insert fails and the finding lands on tab 2.
    std::set<QString> labels;
    for (size_t i = 0; i < list->size(); ++i) {
        const MemberPath tabPath = MemberPath::element(tabsPath, i);
        const JSONObject* tab = m_context.object(
            (*list)[i], tabPath,
            QStringLiteral("a tab like { \"label\": \"Today\", \"icon\": \"sun.max\", \"children\": [...] }"));
        // Without an object there are no keys to read; the tabs after it are still checked.
        if (!tab)
            continue;
        const auto at = [&](QStringView key) { return CheckWords::MemberPath(tabPath, key); };
        m_context.unknownKeys(*tab, Catalogue::tabKeys(), tabPath, QStringLiteral("a tab"));
        if (const JSONValue* label = tab->find(QStringLiteral("label"))) {
            m_texts.checkTextOrBinding(*label, at(u"label"), context);
            // Labels are compared as written, so "Today" and "today" differ and a binding is
            // compared by its text, not its value. A label that is a number or a boolean has no
            // string value and stays out of the set.
            if (const std::optional<QString> text = label->stringValue(); text && !labels.insert(*text).second)
                m_context.error(at(u"label"), QStringLiteral("duplicate_id"),
                                QStringLiteral("Two tabs are called '") + *text
                                    + QStringLiteral("'. Each tab needs its own label"));
        } else {
            m_context.error(at(u"label"), QStringLiteral("missing_key"), QStringLiteral("A tab needs 'label'"));
        }
        static const QString optionalTexts[] = {QStringLiteral("icon"), QStringLiteral("count"),
                                                QStringLiteral("when")};
        for (const QString& key : optionalTexts) {
            if (const JSONValue* value = tab->find(key))
                m_texts.checkTextOrBinding(*value, at(key), context);
        }
        if (const JSONValue* children = tab->find(QStringLiteral("children"))) {
            const MemberPath childrenPath = at(u"children");
            if (const JSONArray* parts = m_context.array(*children, childrenPath, QStringLiteral("an array of parts")))
                for (size_t j = 0; j < parts->size(); ++j)
                    m_parts.checkPart((*parts)[j], MemberPath::element(childrenPath, j), inner, context);
        } else {
            m_context.error(at(u"children"), QStringLiteral("missing_key"),
                            QStringLiteral("A tab needs 'children': the parts it shows"));
        }
    }
}
} // namespace merrowby
