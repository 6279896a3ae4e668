#include "core/grants/Grants.h"

#include "core/grants/PickedFiles.h"
#include "core/json/JSONValue.h"
#include "core/network/Secrets.h"
#include "core/platform/Platforms.h"

#include <QDateTime>

#include <algorithm>

namespace merrowby {

namespace Grants {

namespace {

bool holds(const std::vector<Permission>& list, const Permission& permission)
{
    return std::find(list.begin(), list.end(), permission) != list.end();
}

bool fromAgent(const GrantSubject& app)
{
    return app.via && app.via->kind() == Origin::Kind::Agent;
}

// The phrase for who started a run that wasn't the person.
QString who(const GrantSubject& app, const char* nobody)
{
    return fromAgent(app) ? QStringLiteral("an agent") : QStringLiteral("a run nobody ") + QLatin1String(nobody);
}

// Runs the core check of `permission`, then lets only the person through.
void personOnly(const GrantSubject& app, std::optional<Permission> permission, const QString& word,
                const QString& sentence)
{
    if (permission)
        check(app, *permission);
    if (!isFromThePerson(app))
        throw deny(app, word, sentence);
}

} // namespace

GrantDenied deny(const GrantSubject& app, const QString& permission, const QString& reason)
{
    // A reason may quote an address or a name the app made up; a secret in it never leaves.
    const QStringList known = SeenSecrets::all();
    const QString told = known.isEmpty() ? reason : Connections::redact(reason, known);
    if (app.log)
        app.log->append(QStringLiteral("permission.denied"), app.app, permission, JSONValue{{"reason", told}},
                        Origin::textOf(app.via), QDateTime::currentDateTime());
    return GrantDenied(permission, told);
}

void check(const GrantSubject& app, const PermissionNeed& need)
{
    if (Permissions::covers(app.declared, need) && Permissions::covers(app.granted, need))
        return;
    const QString text = Permissions::suggestion(need);
    if (!Permissions::covers(app.declared, need))
        throw deny(app, text, QStringLiteral("'%1' doesn't declare '%2', so it can't do this").arg(app.app, text));
    QString words = plainWords(text, Platforms::macos);
    if (!words.isEmpty())
        words[0] = words[0].toLower();
    throw deny(app, text, QStringLiteral("You haven't allowed '") + app.app + QStringLiteral("' to ") + words);
}

bool isFromThePerson(const GrantSubject& app)
{
    return app.via && app.via->kind() == Origin::Kind::User;
}

bool ranByItself(const std::optional<Origin>& via)
{
    if (!via)
        return false;
    switch (via->kind()) {
    case Origin::Kind::Source:
    case Origin::Kind::Inbox:
    case Origin::Kind::Listen:
    case Origin::Kind::App:
    case Origin::Kind::Device:
    case Origin::Kind::Relay:
        return true;
    case Origin::Kind::User:
    case Origin::Kind::Setup:
    case Origin::Kind::Resume:
    case Origin::Kind::Image:
    case Origin::Kind::Agent:
    case Origin::Kind::Intent:
        return false;
    }
    return false;
}

void checkPresent(const GrantSubject& app, const QString& step)
{
    personOnly(app, std::nullopt, step,
               QStringLiteral("'") + step
                   + QStringLiteral("' needs someone to answer, so it runs only when you tap or click a button on '")
                   + app.app + QStringLiteral("', not from ") + who(app, "started"));
}

void checkPick(const GrantSubject& app, const QString& step, const QString& what)
{
    const bool phone = Platforms::current() == Platforms::ios;
    personOnly(app, std::nullopt, step,
               what + QStringLiteral(" opens only from your own ")
                   + (phone ? QStringLiteral("tap") : QStringLiteral("click")) + QStringLiteral(" in '") + app.app
                   + QStringLiteral("', not from ") + who(app, phone ? "tapped" : "clicked"));
}

void checkCamera(const GrantSubject& app)
{
    personOnly(app, Permission(Permission::Kind::Camera), QStringLiteral("camera"),
               QStringLiteral("The camera opens only when you tap a button in '") + app.app
                   + QStringLiteral("', not from ") + who(app, "tapped"));
}

void checkLocation(const GrantSubject& app)
{
    personOnly(app, Permission(Permission::Kind::Location), QStringLiteral("location"),
               QStringLiteral("'") + app.app
                   + QStringLiteral("' sees where you are only when you tap one of its buttons, not from ")
                   + who(app, "tapped"));
}

void checkShare(const GrantSubject& app)
{
    personOnly(app, Permission(Permission::Kind::Share), QStringLiteral("share"),
               QStringLiteral("The share menu opens only when you tap a button in '") + app.app
                   + QStringLiteral("', not from ") + who(app, "tapped"));
}

void checkClipboardRead(const GrantSubject& app)
{
    personOnly(app, Permission(Permission::Kind::ClipboardRead), QStringLiteral("clipboard.read"),
               QStringLiteral("'") + app.app
                   + QStringLiteral("' reads the clipboard only when you click or tap one of its buttons (or press "
                                    "its shortcut), not from ")
                   + who(app, "started"));
}

void checkScreenRecord(const GrantSubject& app, const QString& target)
{
    check(app, Permission(Permission::Kind::ScreenRecord));
    if (isFromThePerson(app))
        return;
    const QString starts = QStringLiteral("Screen recording starts only when you click a button in '") + app.app;
    if (app.via && app.via->kind() == Origin::Kind::Device) {
        const Permission remote(Permission::Kind::ScreenRecordRemote);
        if (!holds(app.declared, remote))
            throw deny(app, QStringLiteral("screen.record"),
                       starts
                           + QStringLiteral("'. To let your other devices start one, the app declares "
                                            "'screen.record.remote' too"));
        check(app, remote);
        if (target == QLatin1String("pick") || target == QLatin1String("area"))
            throw deny(app, QStringLiteral("screen.record.remote"),
                       QStringLiteral("From another device, record target \"display\" or an id from the displays or "
                                      "windows source: the picker and the area need someone at the computer"));
        return;
    }
    throw deny(app, QStringLiteral("screen.record"), starts + QStringLiteral("', not from ") + who(app, "clicked"));
}

void checkSystem(const GrantSubject& app, SystemAccess access)
{
    if (app.systemAllows && app.systemAllows(access))
        return;
    throw deny(app, QStringLiteral("system:") + SystemAccesses::rawValue(access), SystemAccesses::deniedText(access));
}

namespace {

// With sync on the send goes; off, a run nobody waits on skips it quietly and any other is refused.
bool syncedSend(const GrantSubject& app)
{
    if (app.sync)
        return false;
    if (ranByItself(app.via))
        return true;
    throw deny(app, QStringLiteral("sync_off"),
               QStringLiteral("Sync to My Devices is off for '") + app.app
                   + QStringLiteral("' on this device. Turn it on in its ⋯ menu to let it send to your other devices"));
}

} // namespace

bool checkSend(const GrantSubject& app, const QString& inbox)
{
    check(app, Permission::send(inbox));
    return syncedSend(app);
}

bool checkSendApp(const GrantSubject& app, const QString& target, const QString& inbox, bool leaves)
{
    check(app, Permission::send(target + u'/' + inbox));
    if (!leaves)
        return false;
    return syncedSend(app);
}

void checkDevices(const GrantSubject& app)
{
    QStringList targets;
    for (const Permission& declared : app.declared) {
        if (declared.kind == Permission::Kind::Send)
            targets.append(declared.value);
    }
    if (targets.isEmpty())
        throw deny(app, QStringLiteral("send:?"),
                   QStringLiteral("'%1' doesn't send to your devices, so it can't list them").arg(app.app));
    for (const QString& target : targets) {
        for (const Permission& granted : app.granted) {
            if (granted.kind != Permission::Kind::Send)
                continue;
            if (granted.value == target)
                return;
            // A grant to every app's inbox ("*/inbox") matches a declared "app/inbox".
            const qsizetype slash = target.indexOf(QLatin1Char('/'));
            if (granted.value.startsWith(QLatin1String("*/")) && slash >= 0
                && target.mid(slash) == granted.value.mid(1))
                return;
        }
    }
    check(app, Permission::send(targets.first()));
}

void checkFolder(const GrantSubject& app, const QString& setting, bool write)
{
    const Permission writing = Permission::filesWrite(setting);
    const Permission reading = Permission::filesRead(setting);
    if (write) {
        check(app, writing);
        return;
    }
    if (holds(app.declared, writing)) {
        if (holds(app.granted, writing))
            return;
        check(app, holds(app.declared, reading) ? reading : writing);
        return;
    }
    check(app, reading);
}

void checkPicked(const GrantSubject& app, const JSONValue& files, const PickedFiles& picked)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A file value is its path, or an object carrying one; anything else is an empty path.
    const auto known = [&](const JSONValue& element) {
        std::optional<QString> path = element.stringValue();
        if (!path)
            path = element[QStringLiteral("path")].stringValue();
        return path && !path->isEmpty() && picked.contains(app.app, *path, now);
    };
    const JSONArray* list = files.arrayValue();
    if (list && std::all_of(list->begin(), list->end(), known))
        return;
    throw deny(app, QStringLiteral("files"),
               QStringLiteral("'files' holds only files you dropped on '") + app.app
                   + QStringLiteral("' or picked for it"));
}

} // namespace Grants
} // namespace merrowby
