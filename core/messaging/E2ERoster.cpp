/*
 * Turns the device list into JSON and back, seals and opens it, and fetches it from the site. A
 * change is a cycle run by the caller: fetch the roster, take the next version, seal the new list
 * and write it. The version is held both in the data bound to the sealing and in the sealed JSON,
 * and opening checks both against the number given.
 */
#include "core/messaging/E2ERoster.h"

namespace merrowby::E2ESync {

namespace {

// Sealing and opening must build these bytes alike. A list sealed as version 7 is bound to the
// text 7, so it doesn't open when offered as version 8.
QByteArray rosterAAD(std::int64_t version)
{
    return E2E::aad(E2E::rawValue(E2E::Purpose::Roster), {QString::number(version)});
}

} // namespace

JSONValue RosterDevice::value() const
{
    return JSONValue{{QStringLiteral("added_at"), addedAt},
                     {QStringLiteral("added_by"), addedBy},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("public_id"), publicID},
                     {QStringLiteral("x25519"), x25519}};
}

std::optional<RosterDevice> RosterDevice::fromValue(const JSONValue& value)
{
    RosterDevice device;
    const std::pair<const char*, QString*> fields[] = {{"public_id", &device.publicID},
                                                       {"name", &device.name},
                                                       {"x25519", &device.x25519},
                                                       {"added_at", &device.addedAt},
                                                       {"added_by", &device.addedBy}};
    // The table pairs each JSON key with the member it fills. An absent or non-text value refuses
    // the entry, while an empty text passes.
    for (const auto& [key, field] : fields) {
        std::optional<QString> text = value[key].stringValue();
        if (!text)
            return std::nullopt;
        *field = std::move(*text);
    }
    return device;
}

JSONValue Roster::value() const
{
    JSONArray entries;
    entries.reserve(size_t(devices.size()));
    for (const RosterDevice& device : devices)
        entries.push_back(device.value());
    return JSONValue{{QStringLiteral("devices"), JSONValue(std::move(entries))},
                     {QStringLiteral("version"), JSONValue(static_cast<long long>(version))}};
}

std::optional<Roster> Roster::fromValue(const JSONValue& value)
{
    const std::optional<std::int64_t> version = value["version"].intValue();
    const JSONValue* devices = value.member(QStringLiteral("devices"));
    if (!version || !devices || !devices->isArray())
        return std::nullopt;
    Roster roster;
    roster.version = *version;
    for (const JSONValue& entry : *devices->arrayValue()) {
        std::optional<RosterDevice> device = RosterDevice::fromValue(entry);
        // One unreadable entry refuses the whole list. If it were skipped, the next write, which
        // is built from the fetched list, would drop that device for everyone.
        if (!device)
            return std::nullopt;
        roster.devices.append(std::move(*device));
    }
    return roster;
}

std::int64_t nextRosterVersion(std::int64_t version)
{
    // From one below the limit the highest version can still be written; at the limit itself this
    // throws.
    if (version >= maxRosterVersion)
        throw Failure(QStringLiteral("Your devices' list has reached its highest version, so it can't change again. "
                                     "Reset encryption in Settings to start it over"),
                      QStringLiteral("version_limit"));
    return version + 1;
}

QString sealRoster(const Roster& roster, const E2E::Keyring& keyring)
{
    const std::optional<E2E::Epoch> current = keyring.current();
    // The current epoch can be present while its key doesn't decode, so the key is looked up
    // separately, and either lack counts as not paired.
    const std::optional<E2E::Key> key = current ? keyring.key(current->epoch) : std::nullopt;
    if (!key)
        throw Failure::notPaired();
    const QByteArray plaintext = roster.value().encoded();
    const QByteArray data = rosterAAD(roster.version);
    return E2E::seal(plaintext, E2E::subkey(*key, E2E::Purpose::Roster), current->epoch, data);
}

Roster openRoster(QStringView sealed, std::int64_t version, const E2E::Keyring& keyring)
{
    const QByteArray plaintext = E2E::open(sealed, keyring, E2E::Purpose::Roster, rosterAAD(version));
    const std::optional<JSONValue> value = JSONValue::parse(plaintext);
    std::optional<Roster> roster = value ? Roster::fromValue(*value) : std::nullopt;
    // The number inside the JSON must agree as well, since callers go on to use the roster's own
    // version.
    if (!roster || roster->version != version)
        throw E2E::Failure::malformed();
    return std::move(*roster);
}

QCoro::Task<Roster> roster(SiteCaller site, Keys keys)
{
    const SiteAnswer answer = co_await site(QString(rosterPath), QStringLiteral("GET"), std::nullopt);
    checkStatus(answer);
    Roster empty;
    empty.version = answer.json["version"].intValue().value_or(0);
    const std::optional<QString> blob = answer.json["blob"].stringValue();
    // Without a blob the list is empty but keeps the version the site named, so the next write
    // counts on from there; with none named that is 0, and the first write carries 1.
    if (!blob || blob->isEmpty())
        co_return empty;
    // Stands for failures that aren't sealing failures; a sealing failure puts its own reason in
    // its place.
    QString reason = QStringLiteral("malformed");
    try {
        co_return openRoster(*blob, empty.version, keys.keyring);
    } catch (const E2E::Failure& failure) {
        reason = failure.reason();
    } catch (const std::exception&) {
    }
    throw Failure(QStringLiteral("Couldn't open your devices' keys (") + reason + u')', std::nullopt);
}

RosterDevice ownRosterDevice(const Me& me, const QString& deviceKey, const QDateTime& now)
{
    // A scratch Keys with just the device key filled in, used to derive the public key from the
    // private one.
    Keys own;
    own.deviceKey = deviceKey;
    const std::optional<QString> publicKey = own.x25519();
    if (!publicKey)
        throw E2E::Failure::malformed();
    return RosterDevice{me.publicID, me.name, *publicKey, timestamp(now), me.publicID};
}

} // namespace merrowby::E2ESync
