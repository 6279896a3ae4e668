// How a list acts on its rows: the action a pick runs, keyboard picking and the rows kept picked.

#include "core/validate/CheckGroupParts_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::joinPath;

// Checks the keys that let a list act on its rows, reporting through the shared context and mostly
// carrying on to the next key. on_pick is settled before keys, because a true keys means nothing
// without an action to run. An accepted action name also adds item and index to the implicit
// arguments the context holds for that action. select comes last, since its checks return early,
// and in show_ui it is refused before its bind is looked at.
void GroupPartChecker::checkList(const JSONObject& part, const CheckWords::MemberPath& path)
{
    const auto at = [&](QStringView key) { return CheckWords::MemberPath(path, key); };
    bool keys = false;
    if (const JSONValue* value = part.find(QStringLiteral("keys"))) {
        m_context.boolean(*value, at(u"keys"));
        keys = value->boolValue() == true;
    }
    const JSONValue* pick = part.find(QStringLiteral("on_pick"));
    if (pick && m_context.showUI) {
        m_context.error(at(u"on_pick"), QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards have no actions"));
    } else if (pick && pick->isString()) {
        const QString action = *pick->stringValue();
        if (m_texts.checkActionName(action, at(u"on_pick"))) {
            std::set<QString>& implicit = m_context.implicitArgs[action];
            implicit.insert(QStringLiteral("item"));
            implicit.insert(QStringLiteral("index"));
            // A pick hands over the row and its position, and nothing else.
            const QMap<QString, QString>& declared = m_context.declared.argsOf(action);
            // The values are null placeholders, as only the names matter before a row is picked.
            // If the action declares item and note, this becomes {item: null}, and note is left
            // for checkActionArgs to judge as not given.
            JSONObject given;
            for (const char* arg : {"item", "index"}) {
                if (declared.contains(QString::fromLatin1(arg)))
                    given.insert(QString::fromLatin1(arg), JSONValue());
            }
            const JSONValue args(given);
            m_values.checkActionArgs(given.isEmpty() ? nullptr : &args, action, at(u"on_pick"), {});
        }
    } else if (pick) {
        m_context.wrongType(at(u"on_pick"), QStringLiteral("text"), *pick);
    }
    // An on_pick of the wrong type still counts as present, so it gets its type error and no
    // second finding about a missing key.
    if (!pick && keys) {
        if (m_context.showUI)
            m_context.error(at(u"keys"), QStringLiteral("not_in_show_ui"),
                            QStringLiteral("show_ui cards have no actions, so their lists can't pick. Remove keys"));
        else
            m_context.error(
                at(u"keys"), QStringLiteral("missing_key"),
                QStringLiteral("\"keys\": true needs \"on_pick\": the action Return, Ctrl+1–Ctrl+9 and a click run "
                               "with $args.item and $args.index"));
    }
    const JSONValue* select = part.find(QStringLiteral("select"));
    if (!select)
        return;
    if (m_context.showUI) {
        m_context.error(at(u"select"), QStringLiteral("not_in_show_ui"),
                        QStringLiteral("In show_ui, use a checklist bound to $ui.<name> to pick several"));
        return;
    }
    m_binds.checkBind(*select, at(u"select"), QStringLiteral("select"));
    const std::optional<QString> text = select->stringValue();
    if (!text)
        return;
    // Drops the leading character, so "$chosen" is looked up as chosen.
    const QString key = text->mid(1);
    const QString* declared = m_context.declared.stateTypes.typeOf(key);
    // A key with no declared type gives a null pointer and is passed over here. The type any is
    // accepted because it can hold a list.
    if (declared && *declared != u"list" && *declared != u"any")
        m_context.error(at(u"select"), QStringLiteral("not_a_list"),
                        QStringLiteral("select stores the picked rows as a list; state '") + key
                            + QStringLiteral("' is ") + *declared
                            + QStringLiteral(". Declare it { \"type\": \"list\", \"default\": [] }"));
}
} // namespace merrowby
