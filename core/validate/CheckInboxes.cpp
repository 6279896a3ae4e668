// Inbox sources: the inbox's name, how it keeps events, the action each event runs, how an
// event's signature is checked, which other apps may send, and the local port it listens on.

#include "core/catalogue/Catalogue.h"
#include "core/messaging/AppMessages.h"
#include "core/platform/Platforms.h"
#include "core/store/SyncedState.h"
#include "core/validate/CheckSources_p.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

using CheckWords::joinPath;

namespace {

// The args every event hands to the action it runs.
const QStringList& eventArgs()
{
    // Built once and handed out by reference, so each inbox source reads the same list.
    static const QStringList args{QStringLiteral("event"), QStringLiteral("from"),     QStringLiteral("from_id"),
                                  QStringLiteral("file"),  QStringLiteral("from_app"), QStringLiteral("from_app_name")};
    return args;
}

} // namespace

// Checks one inbox source and records what it declares in the CheckContext: its name, its
// receiving action, its ports and the permissions it needs. Those records span the whole app,
// which is how a second source with the same name or port is noticed.
void SourceChecker::checkInboxSource(const JSONObject& source, const SourceKind& kind, const QString& path)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    // Without a usable name there is nothing to key the receiver or the permission on, so the rest
    // of the source is skipped. A badly formed name is reported but still used below.
    const std::optional<QString> inbox = m_context.text(source.value(QStringLiteral("inbox")), at("inbox"));
    if (!inbox)
        return;
    if (!CheckWords::isSlug(*inbox))
        m_context.error(
            at("inbox"), QStringLiteral("invalid_id"),
            QStringLiteral("Inbox name '") + *inbox
                + QStringLiteral("' must be kebab-case (lowercase letters, digits and '-'), e.g. \"agent\""));
    if (SyncedState::isInbox(*inbox))
        m_context.error(at("inbox"), QStringLiteral("reserved_name"),
                        QStringLiteral("Inbox names like '") + *inbox
                            + QStringLiteral("' are kept for synced state. Pick another name, like \"updates\""));
    // insert tells whether the name was new. The first source with a name passes; the finding
    // lands on the second and later ones.
    if (!m_context.inboxNames.insert(*inbox).second)
        m_context.error(at("inbox"), QStringLiteral("duplicate_inbox"),
                        QStringLiteral("Two sources use inbox '") + *inbox
                            + QStringLiteral("'. Inbox names are unique per app"));

    refuseKeys(source, kind.allKeys(), path,
               QStringLiteral("doesn't apply to an inbox source: events are pushed to it"));

    // The mode that holds when none is given. A 'max' without a 'mode' is therefore reported, as
    // "last" isn't "push".
    QString mode = QStringLiteral("last");
    if (const JSONValue* modeValue = source.find(QStringLiteral("mode"))) {
        m_context.oneOf(*modeValue, Catalogue::inboxModes(), at("mode"));
        // Keeps the default when 'mode' isn't text; a text is taken over even if oneOf has no such
        // word.
        mode = modeValue->stringValue().value_or(mode);
    }
    if (const JSONValue* max = source.find(QStringLiteral("max"))) {
        if (mode != u"push")
            m_context.error(at("max"), QStringLiteral("not_for_this_kind"),
                            QStringLiteral("'max' only applies with \"mode\": \"push\""));
        // The range is checked whatever the mode is, so "max": 0 with the mode "last" gets both
        // findings.
        m_context.number(*max, at("max"), 1, Catalogue::maxInboxEvents, true);
    }
    if (const JSONValue* select = source.find(QStringLiteral("select")))
        checkSelect(*select, at("select"), QStringLiteral("payload"), QStringLiteral("hook_event_name"));
    if (const JSONValue* onReceive = source.find(QStringLiteral("on_receive"))) {
        const std::optional<QString> action = m_context.text(*onReceive, at("on_receive"));
        // The action is tied to the inbox only when its name passes, so a bad name leaves no entry
        // in the receivers, args or actions.
        if (action && m_texts.checkActionName(*action, at("on_receive"))) {
            m_context.inboxReceivers.insert(*inbox, *action);
            // Adds to what is already there: an action that a picture click also runs keeps that
            // click's arg beside the event args.
            std::set<QString>& args = m_context.implicitArgs[*action];
            for (const QString& arg : eventArgs())
                args.insert(arg);
            m_context.inboxActions.insert(*action);
        }
    }
    // 'verify' comes in two forms: the name of a preset, or an object with its own secret and
    // header. Any other type is an error.
    if (const JSONValue* verify = source.find(QStringLiteral("verify"))) {
        static const QStringList presets{QStringLiteral("stripe"), QStringLiteral("github")};
        if (const std::optional<QString> preset = verify->stringValue()) {
            if (!presets.contains(*preset))
                m_context.error(at("verify"), QStringLiteral("invalid_value"),
                                QStringLiteral("Unknown verify preset '") + *preset + u'\'', presets);
        } else if (const JSONObject* custom = verify->objectValue()) {
            m_context.unknownKeys(*custom, {QStringLiteral("hmac_sha256"), QStringLiteral("header")}, at("verify"),
                                  QStringLiteral("verify"));
            // The signing secret is never written into the document.
            const std::optional<QString> secret = custom->value(QStringLiteral("hmac_sha256")).stringValue();
            // A secret that isn't text fails along with one lacking the prefix, so a key pasted in
            // as plain text is reported.
            if (!secret || !secret->startsWith(QStringLiteral("connection:")))
                m_context.error(joinPath(at("verify"), QStringLiteral("hmac_sha256")), QStringLiteral("invalid_value"),
                                QStringLiteral("'hmac_sha256' is \"connection:<name>\": the signing secret stays in "
                                               "the keyring")); // the Linux counterpart of the system's key store
        } else {
            m_context.wrongType(at("verify"), QStringLiteral("an object"), *verify);
        }
    }
    if (const JSONValue* fromApps = source.find(QStringLiteral("from_apps")))
        checkFromApps(*fromApps, at("from_apps"));
    if (const JSONValue* port = source.find(QStringLiteral("port")))
        checkInboxPort(*port, source, at("port"));
    // Noted even if findings were reported above, so the permissions check still learns that the
    // source uses this inbox.
    m_context.need(PermissionNeed::exact(Permission::inbox(*inbox)), at("inbox"));
}

// Accepts the text "any" or a list of app ids. Leaving 'from_apps' out is how a source says no
// other app may send, and this method isn't called then.
void SourceChecker::checkFromApps(const JSONValue& value, const QString& path)
{
    const QStringList allowed{QStringLiteral("any"), QStringLiteral("[\"<app id>\", …]")};
    const QString shape = QStringLiteral("'from_apps' is \"any\" (every app the user lets send to it) or a list of "
                                         "app ids like [\"pomodoro\"]");
    if (const JSONArray* apps = value.arrayValue()) {
        // An empty list is refused because leaving the key out already says the same. The cast
        // makes the count signed before it meets the limit.
        if (apps->empty() || qsizetype(apps->size()) > AppMessages::maxFromApps)
            m_context.error(path, QStringLiteral("invalid_value"),
                            QStringLiteral("'from_apps' lists 1 to %1 app ids. Leave it out so no other app can send "
                                           "here")
                                .arg(AppMessages::maxFromApps),
                            allowed);
        // Runs even when the count is wrong, and each finding carries the entry's index from 0: a
        // bad second entry is reported at "from_apps[1]".
        for (size_t i = 0; i < apps->size(); ++i) {
            const std::optional<QString> app = (*apps)[i].stringValue();
            if (!app || !Permission::isAppID(*app))
                m_context.error(path + QStringLiteral("[%1]").arg(i), QStringLiteral("invalid_id"),
                                QStringLiteral("Each entry of 'from_apps' is an app id: kebab-case, 3–40 characters, "
                                               "like \"pomodoro\""),
                                allowed);
        }
    } else if (const std::optional<QString> text = value.stringValue()) {
        // The match is exact, so "Any" or a single app id written as plain text is an error.
        if (*text != u"any")
            m_context.error(path, QStringLiteral("invalid_value"), shape, allowed);
    } else {
        m_context.error(path, QStringLiteral("wrong_type"), shape, allowed);
    }
}

// Checks the number first, then how the port fits with the app's other inboxes, the source's
// platforms and 'verify'. Those findings are independent, so one port can collect several.
void SourceChecker::checkInboxPort(const JSONValue& value, const JSONObject& source, const QString& path)
{
    // Reports a bad value itself. The test that follows only decides whether to go on, since a
    // number may come back that is still unfit for use as a port.
    const std::optional<double> number =
        m_context.number(value, path, Permission::ports.lowest, Permission::ports.highest, true);
    // Judged as a double first: a huge number has no int.
    if (!number || std::round(*number) != *number || *number < Permission::ports.lowest
        || *number > Permission::ports.highest)
        return;
    // Exact at this point: the value is whole and within the port range, so nothing is cut off.
    const int port = int(*number);
    if (port == ownPort)
        m_context.error(path, QStringLiteral("reserved_port"),
                        QStringLiteral("Port %1 is Merrowby's own (its MCP server and token inboxes). Pick another, "
                                       "like 23518, or leave 'port' out: merrowby-hook and POST /inbox/<app>/<inbox> "
                                       "already reach this inbox")
                            .arg(ownPort));
    // A repeated port doesn't grow the set, so it gets only the duplicate finding. The size is
    // read after the insert: with a limit of 3, the fourth distinct port is the first one over.
    if (!m_context.listenPorts.insert(port).second)
        m_context.error(path, QStringLiteral("duplicate_port"),
                        QStringLiteral("Two inboxes listen on port %1. One port feeds one inbox").arg(port));
    else if (qsizetype(m_context.listenPorts.size()) > Catalogue::maxListenPorts)
        m_context.error(path, QStringLiteral("too_many_ports"),
                        QStringLiteral("An app listens on at most %1 ports").arg(Catalogue::maxListenPorts));
    // Kept in a local so that the array pointer taken from it stays valid through the search.
    const JSONValue platformsValue = source.value(QStringLiteral("platforms"));
    if (const JSONArray* platforms = platformsValue.arrayValue()) {
        // A list without macOS, an empty one included, is reported. A source with no 'platforms'
        // list at all isn't, as nothing there rules the computer out.
        const bool desktop = std::any_of(platforms->begin(), platforms->end(), [](const JSONValue& platform) {
            return platform.stringValue() == Platforms::macos;
        });
        if (!desktop)
            m_context.error(path, QStringLiteral("not_on_this_platform"),
                            QStringLiteral("Only the computer listens on a port. Add \"macos\" to this source's "
                                           "platforms, or leave 'port' out"),
                            QStringList{Platforms::macos});
    }
    // The presence of 'verify' is enough, whatever its value.
    if (source.contains(QStringLiteral("verify")))
        m_context.error(path, QStringLiteral("not_with_verify"),
                        QStringLiteral("An inbox with 'verify' checks every event's signature, which a post to its "
                                       "port doesn't carry. Leave 'port' out, or use another inbox for the port"));
    // The permission names the port itself, so changing the port changes what the app has to
    // declare. It is noted even after the findings above.
    m_context.need(PermissionNeed::exact(Permission::listen(port)), path);
}
} // namespace merrowby
