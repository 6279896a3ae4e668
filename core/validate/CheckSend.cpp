#include "core/messaging/AppMessages.h"
#include "core/messaging/RelayRecords.h"
#include "core/store/SyncedState.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckSend_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::didYouMean;
using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

const QStringList& appAllowed()
{
    static const QStringList value{QStringLiteral("<app id>"), QStringLiteral("$args.from_app")};
    return value;
}

QStringList toHints(bool withApp)
{
    QStringList hints{QStringLiteral("$args.from_id"), QStringLiteral("$picked"), QStringLiteral("dev_…"),
                      QStringLiteral("[\"dev_…\", …]")};
    if (withApp)
        hints.prepend(QString::fromLatin1(AppMessages::everyDevice));
    return hints;
}

} // namespace

SendChecker::SendChecker(CheckContext& context) : m_context(context), m_texts(context) {}

void SendChecker::checkSend(const JSONObject& step, const CheckWords::MemberPath& path, const BindingContext& context)
{
    const MemberPath at(path, u"send");
    const JSONObject* inboxes = m_context.object(
        step.value(QStringLiteral("send")), at,
        QStringLiteral("an object like { \"messages\": { \"text\": \"$draft\" } }: one of this app's inbox names and "
                       "the value"));
    if (!inboxes)
        return;
    QStringList names;
    for (const QString& name : m_context.inboxNames)
        names.append(name);
    names = Unicode::sortedByCodePoints(names);
    if (inboxes->size() != 1)
        m_context.error(at, QStringLiteral("invalid_value"),
                        QStringLiteral("A send step names exactly one inbox. Use one step per inbox"), names);

    const JSONValue* appValue = step.find(QStringLiteral("app"));
    const bool withApp = appValue != nullptr;
    std::optional<QString> app;
    if (withApp)
        app = checkSendAppID(*appValue, MemberPath(path, u"app"), context);

    for (const JSONObject::Member* member : inboxes->byCodePoints()) {
        const QString& inbox = member->key;
        const MemberPath inboxPath(at, inbox);
        if (withApp) {
            if (!CheckWords::isSlug(inbox))
                m_context.error(inboxPath, QStringLiteral("invalid_id"),
                                u'\'' + inbox + QStringLiteral("' isn't an inbox name: kebab-case, like \"commands\""));
            else if (SyncedState::isInbox(inbox))
                m_context.error(inboxPath, QStringLiteral("reserved_name"),
                                u'\'' + inbox
                                    + QStringLiteral("' carries another app's synced state, which only "
                                                     "that app's own copies change. Send to one of its inbox sources "
                                                     "instead"));
            m_texts.checkTextsDeep(member->value, inboxPath, context);
            m_context.need(PermissionNeed::exact(Permission::send(app.value_or(QStringLiteral("*")), inbox)), at);
        } else {
            if (!m_context.inboxNames.count(inbox))
                m_context.error(inboxPath, QStringLiteral("unknown_inbox"),
                                u'\'' + inbox
                                    + QStringLiteral("' isn't one of this app's inbox sources. send delivers to the "
                                                     "same app's inbox on the user's other devices, so add a source "
                                                     "like { \"inbox\": \"")
                                    + inbox + QStringLiteral("\" }.") + didYouMean(inbox, names),
                                names);
            m_texts.checkTextsDeep(member->value, inboxPath, context);
            m_context.need(PermissionNeed::exact(Permission::send(std::nullopt, inbox)), at);
        }
    }

    if (const JSONValue* file = step.find(QStringLiteral("file"))) {
        const MemberPath filePath(path, u"file");
        if (withApp)
            m_context.error(filePath, QStringLiteral("not_for_this_kind"),
                            QStringLiteral("A send to another app ('app') can't carry a file yet. Send the file to "
                                           "the app's own copies, or put a link in the value"));
        else if (file->isString())
            m_texts.checkTextOrBinding(*file, filePath, context);
        else
            m_context.error(filePath, QStringLiteral("wrong_type"),
                            QStringLiteral("send 'file' is a path, usually a binding like \"$img\" from "
                                           "screen.capture's 'as'"),
                            QStringList{QStringLiteral("$<step result>"), QStringLiteral("$args.file")});
    }

    if (const JSONValue* alert = step.find(QStringLiteral("alert"))) {
        const MemberPath alertPath(path, u"alert");
        const QStringList allowed{QStringLiteral("a string")};
        if (const std::optional<QString> line = alert->stringValue(); line && line->isEmpty())
            m_context.error(alertPath, QStringLiteral("invalid_value"),
                            QStringLiteral("send 'alert' can't be empty. Leave it out for a quiet send"), allowed);
        else if (line)
            m_texts.checkTextOrBinding(*alert, alertPath, context);
        else
            m_context.error(alertPath, QStringLiteral("wrong_type"),
                            QStringLiteral("send 'alert' is one short line of text, like \"New screenshot\" or "
                                           "\"{$draft}\""),
                            allowed);
    }

    const JSONValue* to = step.find(QStringLiteral("to"));
    if (to)
        checkTo(*to, MemberPath(path, u"to"), withApp, context);

    // Without "app" a send always leaves this Mac; with it, only when it names devices.
    const bool syncNever = m_context.document[QStringLiteral("sync")].stringValue() == QStringLiteral("never");
    if (!syncNever || (withApp && !to))
        return;
    m_context.error(withApp ? MemberPath(path, u"to") : at, QStringLiteral("sync_never"),
                    QStringLiteral("This app says \"sync\": \"never\", so it can't send to other devices. Remove the "
                                   "send step")
                        + (withApp ? QStringLiteral("'s 'to'") : QString()) + QStringLiteral(" or the sync line"),
                    QStringList{QStringLiteral("allowed")});
}

std::optional<QString> SendChecker::checkSendAppID(const JSONValue& value, const CheckWords::MemberPath& path,
                                                   const BindingContext& context)
{
    const std::optional<QString> text = value.stringValue();
    if (!text || text->isEmpty()) {
        m_context.error(path, QStringLiteral("wrong_type"),
                        QStringLiteral("send 'app' is another app's id, like \"pomodoro\", or a binding like "
                                       "\"$args.from_app\""),
                        appAllowed());
        return std::nullopt;
    }
    if (text->contains(u'$')) {
        m_texts.checkTextOrBinding(value, path, context);
        return std::nullopt;
    }
    if (!Permission::isAppID(*text)) {
        m_context.error(path, QStringLiteral("invalid_id"),
                        QStringLiteral("send 'app' is an app id: kebab-case, 3–40 characters, like \"pomodoro\""),
                        appAllowed());
        return std::nullopt;
    }
    if (m_context.document[QStringLiteral("app")].stringValue() == *text) {
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("send 'app' names this app itself. Leave 'app' out to send to its own copies "
                                       "on your other devices"));
        return std::nullopt;
    }
    return text;
}

void SendChecker::checkTo(const JSONValue& to, const CheckWords::MemberPath& path, bool withApp,
                          const BindingContext& context)
{
    if (const std::optional<QString> text = to.stringValue(); text && !text->isEmpty()) {
        if (withApp && *text == QLatin1StringView(AppMessages::everyDevice))
            return;
        if (text->contains(u'$')) {
            m_texts.checkTextOrBinding(to, path, context);
            return;
        }
        if (!Relay::isDeviceID(*text))
            m_context.error(path, QStringLiteral("invalid_value"),
                            QStringLiteral("send 'to' is a device id like \"dev_7k2m9q\" (see merrowby devices), a "
                                           "binding like \"$args.from_id\" to reply to the device that sent, or a "
                                           "binding to devices picked from a devices source"),
                            toHints(withApp));
        return;
    }
    if (const JSONArray* devices = to.arrayValue()) {
        if (devices->empty() || devices->size() > size_t(Relay::maxTargets))
            m_context.error(path, QStringLiteral("invalid_value"),
                            QStringLiteral("send 'to' as a list names 1 to %1 device ids. Leave 'to' out to send to "
                                           "every device")
                                .arg(Relay::maxTargets),
                            toHints(withApp));
        for (size_t i = 0; i < devices->size(); ++i) {
            const JSONValue& device = (*devices)[i];
            const MemberPath devicePath = MemberPath::element(path, i);
            const std::optional<QString> id = device.stringValue();
            if (id && id->contains(u'$'))
                m_texts.checkTextOrBinding(device, devicePath, context);
            else if (!id || !Relay::isDeviceID(*id))
                m_context.error(devicePath, id ? QStringLiteral("invalid_value") : QStringLiteral("wrong_type"),
                                QStringLiteral("Each entry of a 'to' list is a device id like \"dev_7k2m9q\", or a "
                                               "binding like \"$args.from_id\""),
                                QStringList{QStringLiteral("dev_…"), QStringLiteral("$args.from_id")});
        }
        return;
    }
    m_context.error(path, to.isString() ? QStringLiteral("invalid_value") : QStringLiteral("wrong_type"),
                    QStringLiteral("send 'to' is a device id, a list of them, or a binding like \"$args.from_id\". "
                                   "Leave it out to send to every device"),
                    toHints(withApp));
}
} // namespace merrowby
