// Buttons and menu items: the action a click runs in an app, the answer it gives in a show_ui
// card, and the look keys every clickable thing shares.

#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckButtons_p.h"
#include "core/validate/CheckControls_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;
using CheckWords::MemberPath;

namespace {

const QStringList& menuItemKeys()
{
    static const QStringList keys{QStringLiteral("label"), QStringLiteral("on"), QStringLiteral("args"),
                                  QStringLiteral("style"), QStringLiteral("confirm")};
    return keys;
}

} // namespace

ButtonChecker::ButtonChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

void ButtonChecker::checkButton(const JSONObject& members, const MemberPath& path, const BindingContext& context)
{
    static constexpr QStringView keys[] = {u"style", u"size", u"confirm", u"disabled", u"on", u"args", u"submit"};
    const auto [style, size, confirm, disabled, on, args, submit] = CheckWords::findEach(members, keys);
    checkClick(Click{style, size, confirm, disabled, on, args, submit, &members}, path, context);
}

void ButtonChecker::checkClick(const Click& click, const MemberPath& path, const BindingContext& context)
{
    // Paths joined only for a finding.
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    const auto [style, size, confirm, disabled, on, args, submit, keyHint] = click;
    if (style)
        m_context.oneOf(*style, Catalogue::buttonStyles(), at(u"style"));
    if (size)
        m_context.oneOf(*size, Catalogue::buttonSizes(), at(u"size"));
    if (confirm)
        m_texts.checkTextOrBinding(*confirm, at(u"confirm"), context);
    if (disabled)
        m_texts.checkTextOrBinding(*disabled, at(u"disabled"), context);
    if (keyHint)
        ControlChecker(m_context).checkShowKeys(*keyHint, path);

    if (m_context.showUI) {
        if (on)
            m_context.error(at(u"on"), QStringLiteral("not_in_show_ui"),
                            QStringLiteral("show_ui cards have no actions. Use \"submit\": \"<answer id>\" instead"));
        if (args)
            m_context.error(at(u"args"), QStringLiteral("not_in_show_ui"),
                            QStringLiteral("show_ui buttons don't take args; the answer is in values"));
        if (!submit) {
            m_context.error(at(u"submit"), QStringLiteral("missing_key"),
                            QStringLiteral("A show_ui button needs \"submit\": \"<answer id>\"; the agent receives "
                                           "it as 'button'"));
        } else if (const std::optional<QString> id = submit->stringValue()) {
            m_context.checkName(*id, at(u"submit"), QStringLiteral("Submit id"));
            ++m_context.submitButtons;
        } else {
            m_context.wrongType(at(u"submit"), QStringLiteral("text"), *submit);
        }
        return;
    }

    if (submit) {
        m_context.error(at(u"submit"), QStringLiteral("submit_outside_show_ui"),
                        QStringLiteral("'submit' only works in show_ui cards. In apps, use \"on\": \"<action>\""));
        if (!on)
            return;
    }
    if (!on) {
        m_context.error(at(u"on"), QStringLiteral("missing_key"),
                        QStringLiteral("A button needs \"on\": \"<action name>\""), m_context.declared.actionNames);
        return;
    }
    if (const std::optional<QString> action = on->stringValue()) {
        if (m_texts.checkActionName(*action, at(u"on")))
            m_values.checkActionArgs(args, *action, path, context);
    } else {
        m_context.wrongType(at(u"on"), QStringLiteral("text"), *on);
    }
}

void ButtonChecker::checkButtonLayout(const JSONObject& members, const MemberPath& path)
{
    static constexpr QStringView keys[] = {u"icon", u"icon_only", u"layout"};
    const auto [icon, iconOnly, layout] = CheckWords::findEach(members, keys);
    const bool hasIcon = icon;
    if (layout) {
        const MemberPath layoutPath(path, u"layout");
        m_context.oneOf(*layout, Catalogue::buttonLayouts(), layoutPath);
        if (!hasIcon)
            m_context.error(layoutPath, QStringLiteral("missing_key"),
                            QStringLiteral("'layout': \"stacked\" puts the 'icon' above the label: add \"icon\", "
                                           "e.g. \"icon\": \"display\""));
        if (iconOnly && iconOnly->boolValue() == true)
            m_context.error(layoutPath, QStringLiteral("conflict"),
                            QStringLiteral("'layout': \"stacked\" shows the label under the icon; 'icon_only' hides "
                                           "it. Use one"),
                            QStringList{QStringLiteral("layout"), QStringLiteral("icon_only")});
    }
    if (iconOnly) {
        const MemberPath iconOnlyPath(path, u"icon_only");
        const std::optional<bool> on = iconOnly->boolValue();
        if (!on)
            m_context.wrongType(iconOnlyPath, QStringLiteral("true or false"), *iconOnly);
        else if (*on && !hasIcon)
            m_context.error(iconOnlyPath, QStringLiteral("missing_key"),
                            QStringLiteral("'icon_only' hides the label and shows the 'icon': add \"icon\", e.g. "
                                           "\"icon\": \"trash\""));
    }
}

void ButtonChecker::checkMenuItem(const JSONValue& item, const MemberPath& path, const BindingContext& context)
{
    const JSONObject* members = item.objectValue();
    if (!members) {
        m_context.wrongType(path, QStringLiteral("an object like { \"label\": \"Copy\", \"on\": \"copy\" }"), item);
        return;
    }
    if (!CheckContext::allowsAll(*members, menuItemKeys()))
        m_context.unknownKeys(*members, menuItemKeys(), path, QStringLiteral("a menu item"));
    if (const JSONValue* label = members->find(QStringLiteral("label")))
        m_texts.checkTextOrBinding(*label, MemberPath(path, u"label"), context);
    else
        m_context.error(joinPath(path, QStringLiteral("label")), QStringLiteral("missing_key"),
                        QStringLiteral("A menu item needs 'label'"));
    checkButton(*members, path, context);
}
} // namespace merrowby
