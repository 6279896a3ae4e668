#include "core/messaging/RelayRecords.h"

#include "core/async/ActionErrors.h"
#include "core/messaging/InboxFeed.h"
#include "core/permissions/Permission.h"
#include "core/store/KeptFiles.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

namespace Relay {

namespace {

QString quotedStart(const QString& text)
{
    static constexpr std::size_t shown = 40;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    const qsizetype end = bounds.size() > shown ? bounds[shown] : text.size();
    return u'"' + text.left(end) + u'"';
}

QString deviceIdOf(const JSONValue& element)
{
    const JSONValue* picked = element.isObject() ? element.member(QStringLiteral("value")) : nullptr;
    return (picked ? *picked : element).plainText();
}

} // namespace

std::optional<Event> event(const JSONValue& record)
{
    const JSONObject* members = record.objectValue();
    if (!members || members->isEmpty())
        return std::nullopt;
    const auto text = [&](const char* key) { return record[key].stringValue(); };
    const std::optional<QString> app = text("app_id");
    const std::optional<QString> inbox = text("inbox");
    const std::optional<std::int64_t> sequence = record["sequence"].intValue();
    const std::optional<QString> payload = text("payload");
    if (!app || !inbox || !sequence || !payload)
        return std::nullopt;
    Event event;
    event.appID = *app;
    event.inbox = *inbox;
    event.sequence = *sequence;
    event.payload = payload->toUtf8();
    event.replay = record["replay"].boolValue().value_or(false);
    event.from = text("from");
    if (const std::optional<QString> id = text("from_id"); id && isDeviceID(*id))
        event.fromID = id;
    event.file = DeviceFiles::file(members->find(QStringLiteral("file")));
    if (!event.replay)
        if (const std::optional<QString> alert = text("alert"))
            event.alert = InboxFeed::alertText(*alert);
    event.msgID = text("msg_id");
    event.queued = record["queued"].boolValue().value_or(event.from.has_value());
    if (const std::optional<QString> fromApp = text("from_app"); fromApp && Permission::isAppID(*fromApp))
        event.fromApp = fromApp;
    event.hops = std::max<std::int64_t>(record["hops"].intValue().value_or(0), 0);
    return event;
}

std::vector<Event> events(const QByteArray& bytes)
{
    std::vector<Event> found;
    const std::optional<JSONValue> list = JSONValue::parse(bytes);
    const JSONValue* member = list ? list->member(QStringLiteral("events")) : nullptr;
    const JSONArray* records = member ? member->arrayValue() : nullptr;
    if (!records)
        return found;
    for (const JSONValue& record : *records)
        if (std::optional<Event> read = event(record))
            found.push_back(std::move(*read));
    std::stable_sort(found.begin(), found.end(),
                     [](const Event& a, const Event& b) { return a.sequence < b.sequence; });
    return found;
}

QByteArray sendBody(const QString& app, const QString& inbox, const JSONValue& value,
                    const std::optional<QString>& fileID, const std::optional<QString>& alert,
                    const std::optional<QString>& to, const std::optional<QString>& fromApp, std::int64_t hops)
{
    JSONObject record;
    record.insert(QStringLiteral("app_id"), app);
    record.insert(QStringLiteral("inbox"), inbox);
    record.insert(QStringLiteral("body"), QString::fromUtf8(KeptSync::withoutKeys(value).encoded()));
    if (fromApp) {
        record.insert(QStringLiteral("from_app"), *fromApp);
        record.insert(QStringLiteral("hops"), JSONValue(double(hops)));
    }
    if (fileID)
        record.insert(QStringLiteral("file_id"), *fileID);
    if (alert)
        record.insert(QStringLiteral("alert"), *alert);
    if (to)
        record.insert(QStringLiteral("to"), *to);
    return JSONValue(std::move(record)).encoded();
}

std::optional<QStringList> targets(const std::optional<JSONValue>& to)
{
    if (!to || to->isNull())
        return std::nullopt;
    if (const JSONArray* list = to->arrayValue()) {
        QStringList ids;
        for (const JSONValue& element : *list) {
            if (element.isNull())
                continue;
            const QString id = deviceIdOf(element);
            if (!isDeviceID(id))
                throw ActionFailure(QStringLiteral("send 'to' has ") + quotedStart(id)
                                    + QStringLiteral(", which isn't a device id like dev_7k2m9q"));
            if (!ids.contains(id))
                ids.append(id);
        }
        if (ids.isEmpty())
            throw ActionFailure(QStringLiteral("Pick at least one device to send to"));
        if (ids.size() > maxTargets)
            throw ActionFailure(
                QStringLiteral("send 'to' lists %1 devices; at most %2").arg(ids.size()).arg(maxTargets));
        return ids;
    }
    const QString text = to->plainText();
    if (text.isEmpty())
        return std::nullopt;
    if (!isDeviceID(text))
        throw ActionFailure(QStringLiteral("send 'to' is ") + quotedStart(text)
                            + QStringLiteral(", which isn't a device id like dev_7k2m9q"));
    return QStringList{text};
}

} // namespace Relay
} // namespace merrowby
