/*
 * Checks a drop zone in two stages: first its own texts, size and accepted files, then the action
 * that receives the files. That action goes through the same ButtonChecker as a button's click,
 * with 'files' noted beforehand as an argument the app adds itself.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckButtons_p.h"
#include "core/validate/CheckDropZone_p.h"
#include "core/validate/CheckFileSteps_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::joinPath;

DropZoneChecker::DropZoneChecker(CheckContext& context) : m_context(context), m_texts(context) {}

void DropZoneChecker::checkDropZone(const JSONValue& label, const JSONObject& members,
                                    const CheckWords::MemberPath& path, const BindingContext& context)
{
    m_texts.checkTextOrBinding(label, MemberPath(path, u"drop"), context);
    for (const char* key : {"hint", "icon", "disabled"}) {
        const QString name = QString::fromLatin1(key);
        if (const JSONValue* text = members.find(name))
            m_texts.checkTextOrBinding(*text, MemberPath(path, name), context);
    }
    if (const JSONValue* size = members.find(QStringLiteral("size")))
        m_context.oneOf(*size, Catalogue::buttonSizes(), MemberPath(path, u"size"));
    FileStepChecker(m_context).checkAccept(members, path);

    // Tested after the zone's own members, so their findings are reported too. Returning here
    // spares a show_ui card the error about a missing "on".
    if (m_context.showUI) {
        m_context.error(path, QStringLiteral("not_in_show_ui"),
                        QStringLiteral("show_ui cards can't take files. Put the drop zone in the app's card"));
        return;
    }
    const QString on = QStringLiteral("on");
    const JSONValue* action = members.find(on);
    if (!action) {
        m_context.error(MemberPath(path, on), QStringLiteral("missing_key"),
                        QStringLiteral("A drop zone needs \"on\": the action that gets the files as $args.files"),
                        m_context.declared.actionNames);
        return;
    }
    // Indexing implicitArgs can create an entry, so the test for a declared action keeps unknown
    // names out of it. An action that isn't text is left to checkClick.
    if (const std::optional<QString> name = action->stringValue(); name && m_context.declared.declaresAction(*name))
        m_context.implicitArgs[*name].insert(QStringLiteral("files"));
    // Only what a click runs: the drop zone's own texts and size are checked above.
    ButtonChecker::Click click;
    // Both are pointers into `members`, and args is null when the zone has none.
    click.on = action;
    click.args = members.find(QStringLiteral("args"));
    ButtonChecker(m_context).checkClick(click, path, context);
}
} // namespace merrowby
