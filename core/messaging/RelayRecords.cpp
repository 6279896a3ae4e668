#include "core/messaging/RelayRecords.h"

#include "core/async/ActionErrors.h"
#include "core/store/KeptFiles.h"
#include "core/text/Unicode.h"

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
