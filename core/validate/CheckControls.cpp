// Button, checklist and link parts.

#include "core/validate/CheckButtons_p.h"
#include "core/validate/CheckControls_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;
using CheckWords::MemberPath;

ControlChecker::ControlChecker(CheckContext& context)
    : m_context(context),
      m_texts(context),
      m_values(context),
      m_binds(context),
      m_shortcuts(context)
{}

void ControlChecker::checkButtonPart(PartChecker& parts, const JSONValue& label, const JSONObject& part,
                                     const MemberPath& path, int depth, const BindingContext& context)
{
    m_texts.checkTextOrBinding(label, MemberPath(path, u"button"), context);
    ButtonChecker buttons(m_context);
    static constexpr QStringView keys[] = {u"popover", u"icon"};
    const auto [popover, icon] = CheckWords::findEach(part, keys);
    if (popover)
        checkPopover(parts, *popover, part, path, depth, context);
    else
        buttons.checkButton(part, path, context);
    if (icon)
        m_texts.checkTextOrBinding(*icon, MemberPath(path, u"icon"), context);
    buttons.checkButtonLayout(part, path);
}

void ControlChecker::checkChecklist(const JSONValue& items, const JSONObject& part, const CheckWords::MemberPath& path,
                                    const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    m_values.checkListValue(items, at(u"checklist"), context);
    BindingContext row = context;
    row.inTemplate = true;
    static constexpr QStringView rowKeys[] = {u"label", u"value", u"note", u"default_checked"};
    const auto found = CheckWords::findEach(part, rowKeys);
    for (std::size_t k = 0; k < found.size(); ++k)
        if (found[k])
            m_texts.checkTextOrBinding(*found[k], at(rowKeys[k]), row);
    const JSONValue* bind = part.find(QStringLiteral("bind"));
    if (!bind) {
        m_context.error(at(u"bind"), QStringLiteral("missing_key"),
                        m_context.showUI ? QStringLiteral("A checklist needs 'bind', e.g. \"bind\": \"$ui.selected\" "
                                                          "(the ticked values)")
                                         : QStringLiteral("A checklist needs 'bind': a list state key for the ticked "
                                                          "values"));
        return;
    }
    m_binds.checkBind(*bind, at(u"bind"), QStringLiteral("bind"));
    if (const std::optional<QString> key = m_context.boundKey(*bind))
        m_context.fieldBinds.insert(*key);
    const std::optional<QString> text = bind->stringValue();
    if (m_context.showUI || !text)
        return;
    const QString key = text->mid(1);
    const QString* declared = m_context.declared.stateTypes.typeOf(key);
    if (declared && *declared != u"list" && *declared != u"any")
        m_context.error(at(u"bind"), QStringLiteral("not_a_list"),
                        QStringLiteral("A checklist stores the ticked values as a list; state '") + key
                            + QStringLiteral("' is ") + *declared
                            + QStringLiteral(". Declare it { \"type\": \"list\", \"default\": [] }"));
}

void ControlChecker::checkLink(const JSONValue& label, const JSONObject& part, const CheckWords::MemberPath& path,
                               const BindingContext& context)
{
    const MemberPath main(path, u"link");
    m_texts.checkTextOrBinding(label, main, context);
    if (m_context.showUI)
        m_context.error(main, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards can't open links. Put the URL in a text part"));
    if (const JSONValue* url = part.find(QStringLiteral("url")))
        m_texts.checkTextOrBinding(*url, MemberPath(path, u"url"), context);
    else
        m_context.error(MemberPath(path, u"url"), QStringLiteral("missing_key"), QStringLiteral("A link needs 'url'"));
    if (!m_context.showUI)
        m_context.need(PermissionNeed::exact(Permission(Permission::Kind::OpenURL)), main);
}
} // namespace merrowby
