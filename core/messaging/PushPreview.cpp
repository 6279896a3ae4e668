#include "core/messaging/PushPreview.h"

#include <QMetaType>

namespace merrowby {

namespace PushPreview {

bool remember(const std::optional<QString>& site, const std::optional<Names>& names, QVariantMap* store)
{
    if (!store)
        return false;
    bool changed = false;
    if (site) {
        changed = store->value(siteKey) != QVariant(*site);
        store->insert(siteKey, *site);
    }
    if (names) {
        QVariantMap kept;
        for (auto it = names->constBegin(); it != names->constEnd(); ++it)
            kept.insert(it.key(), it.value());
        const QVariant value(kept);
        if (store->value(namesKey) != value) {
            store->insert(namesKey, value);
            changed = true;
        }
    }
    return changed;
}

Names names(const QVariantMap* store)
{
    if (!store)
        return {};
    const QVariant value = store->value(namesKey);
    if (value.metaType() != QMetaType::fromType<QVariantMap>())
        return {};
    Names read;
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.value().metaType() != QMetaType::fromType<QString>())
            return {};
        read.insert(it.key(), it.value().toString());
    }
    return read;
}

bool isSealed(const JSONValue& payload)
{
    if (!payload.isObject() || payload["kind"].stringValue() != QStringLiteral("inbox"))
        return false;
    const JSONValue mutableContent = payload["aps"]["mutable-content"];
    return mutableContent.isNumber() && mutableContent.intValue() == 1;
}

std::optional<Relay::Event> event(const JSONValue& payload)
{
    const JSONValue* record = payload.isObject() ? payload.member(QStringLiteral("event")) : nullptr;
    if (!record)
        return std::nullopt;
    return Relay::event(*record);
}

std::optional<std::int64_t> sequence(const JSONValue& payload)
{
    if (!payload.isObject())
        return std::nullopt;
    const std::optional<std::int64_t> number = payload["sequence"].intValue();
    if (!number || *number <= 0)
        return std::nullopt;
    return number;
}

std::optional<Relay::Event> event(const QByteArray& events, std::int64_t sequence)
{
    for (Relay::Event& each : Relay::events(events))
        if (each.sequence == sequence)
            return std::move(each);
    return std::nullopt;
}

std::optional<Shown> shown(const Relay::Event& event, const std::optional<E2ESync::Keys>& keys, const Names& names,
                           const QDateTime& now)
{
    // A preview never marks a message seen, so it opens against an empty ledger; a plain event
    // without a sender is shown as the phone's inbox would take it.
    const E2ESync::Opened opened = E2ESync::open(event, keys, {}, now, false, true);
    if (!opened.value)
        return std::nullopt;
    const Relay::Event& open = *opened.value;
    if (!open.alert || open.alert->isEmpty())
        return std::nullopt;
    Shown shown;
    const QString name = names.value(open.appID);
    shown.title = name.isEmpty() ? QStringLiteral("Merrowby") : name;
    if (open.from)
        shown.subtitle = QStringLiteral("From ") + *open.from;
    shown.body = *open.alert;
    shown.thread = open.appID;
    return shown;
}

} // namespace PushPreview
} // namespace merrowby
