#include "core/store/AwakeSessions.h"

#include "core/json/JSONValue.h"
#include "core/store/StoreFiles.h"
#include "core/text/Unicode.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

const QString& awakeFile()
{
    static const QString name = QStringLiteral("awake.json");
    return name;
}

} // namespace

namespace AwakeSessions {

std::vector<AwakeSession> starting(const std::vector<AwakeSession>& sessions, const QString& app, const QString& name,
                                   bool display, std::optional<double> minutes, const QDateTime& now)
{
    std::vector<AwakeSession> out = forgetting(sessions, app);
    std::optional<double> until;
    if (minutes)
        until = double(now.toMSecsSinceEpoch()) / 1000.0 + *minutes * 60;
    out.push_back({app, name, display, until});
    return out;
}

std::vector<AwakeSession> forgetting(const std::vector<AwakeSession>& sessions, const QString& app)
{
    std::vector<AwakeSession> out;
    std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(out),
                 [&](const AwakeSession& session) { return session.app != app; });
    return out;
}

std::vector<Resume> resuming(const std::vector<AwakeSession>& sessions, const QDateTime& now)
{
    const double at = double(now.toMSecsSinceEpoch()) / 1000.0;
    std::vector<Resume> out;
    for (const AwakeSession& session : sessions) {
        if (!session.until) {
            out.push_back({session, std::nullopt});
            continue;
        }
        const double left = *session.until - at;
        if (left > 0)
            out.push_back({session, std::min(left / 60, maxResumeMinutes)});
    }
    return out;
}

QByteArray encode(std::vector<AwakeSession> sessions)
{
    std::stable_sort(sessions.begin(), sessions.end(), [](const AwakeSession& a, const AwakeSession& b) {
        return Unicode::compareCodePoints(a.app, b.app) < 0;
    });
    JSONArray list;
    for (const AwakeSession& session : sessions) {
        JSONObject object{{QStringLiteral("app"), JSONValue(session.app)},
                          {QStringLiteral("name"), JSONValue(session.name)},
                          {QStringLiteral("display"), JSONValue(session.display)}};
        if (session.until)
            object.insert(QStringLiteral("until"), JSONValue(std::floor(*session.until)));
        list.emplace_back(std::move(object));
    }
    return JSONValue(JSONObject{{QStringLiteral("version"), JSONValue(1)},
                                {QStringLiteral("sessions"), JSONValue(std::move(list))}})
        .encoded(true);
}

std::vector<AwakeSession> decode(const QByteArray& bytes)
{
    const auto value = JSONValue::parse(bytes);
    if (!value)
        return {};
    const JSONObject* top = value->objectValue();
    const JSONValue* sessions = top ? top->find(QStringLiteral("sessions")) : nullptr;
    const JSONArray* items = sessions ? sessions->arrayValue() : nullptr;
    if (!items)
        return {};
    std::vector<AwakeSession> out;
    QSet<QString> seen;
    for (const JSONValue& item : *items) {
        const JSONObject* object = item.objectValue();
        if (!object)
            continue;
        const JSONValue* app = object->find(QStringLiteral("app"));
        if (!app || !app->stringValue() || app->stringValue()->isEmpty())
            continue;
        const JSONValue* name = object->find(QStringLiteral("name"));
        if (!name || !name->stringValue())
            continue;
        // The first record of an app counts, even one skipped below.
        const QString id = *app->stringValue();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        AwakeSession session{id, *name->stringValue(), false, std::nullopt};
        if (const JSONValue* until = object->find(QStringLiteral("until"))) {
            if (!until->isNumber() || !std::isfinite(*until->numberValue()))
                continue;
            session.until = *until->numberValue();
        }
        if (const JSONValue* display = object->find(QStringLiteral("display")); display && display->isBool())
            session.display = *display->boolValue();
        out.push_back(std::move(session));
    }
    return out;
}

} // namespace AwakeSessions

std::vector<AwakeSession> StoreFiles::awakeSessions() const
{
    QFile file(root + u'/' + awakeFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return AwakeSessions::decode(file.readAll());
}

void StoreFiles::saveAwakeSessions(const std::vector<AwakeSession>& sessions) const
{
    const QString path = root + u'/' + awakeFile();
    if (sessions.empty()) {
        QFile::remove(path);
        return;
    }
    write(AwakeSessions::encode(sessions), path);
}

} // namespace merrowby
