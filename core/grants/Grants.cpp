#include "core/grants/Grants.h"

#include "core/grants/PickedFiles.h"
#include "core/json/JSONValue.h"

#include <QDateTime>

#include <algorithm>

namespace merrowby {

namespace Grants {

namespace {

bool holds(const std::vector<Permission>& list, const Permission& permission)
{
    return std::find(list.begin(), list.end(), permission) != list.end();
}

} // namespace

void check(const GrantSubject& app, const Permission& permission)
{
    const PermissionNeed need = PermissionNeed::exact(permission);
    const QString text = Permissions::suggestion(need);
    if (!Permissions::covers(app.declared, need))
        throw GrantDenied(text, QStringLiteral("'%1' doesn't declare '%2', so it can't do this").arg(app.app, text));
    if (Permissions::covers(app.granted, need))
        return;
    throw GrantDenied(text, QStringLiteral("You haven't allowed '%1' to use '%2'").arg(app.app, text));
}

void checkDevices(const GrantSubject& app)
{
    QStringList targets;
    for (const Permission& declared : app.declared) {
        if (declared.kind == Permission::Kind::Send)
            targets.append(declared.value);
    }
    if (targets.isEmpty())
        throw GrantDenied(QStringLiteral("send:?"),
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
    const auto known = [&](const JSONValue& path) {
        const std::optional<QString> text = path.stringValue();
        return text && !text->isEmpty() && picked.contains(app.app, *text, now);
    };
    const JSONArray* list = files.arrayValue();
    if (list && std::all_of(list->begin(), list->end(), known))
        return;
    throw GrantDenied(QStringLiteral("files"), QStringLiteral("'files' holds only files you dropped on '") + app.app
                                                   + QStringLiteral("' or picked for it"));
}

} // namespace Grants
} // namespace merrowby
