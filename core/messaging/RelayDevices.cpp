#include "core/messaging/RelayDevices.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <set>

namespace merrowby {

namespace Relay {

QString Device::label() const
{
    return id ? name + QStringLiteral(" · ") + *id : name;
}

QString Device::symbol() const
{
    const QString lower = name.toLower();
    if (lower.endsWith(QStringLiteral("(cli)")))
        return QStringLiteral("terminal");
    QStringList words;
    QString word;
    for (QChar c : lower) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    if (words.contains(QStringLiteral("iphone")))
        return QStringLiteral("iphone");
    if (words.contains(QStringLiteral("ipad")))
        return QStringLiteral("ipad");
    if (words.contains(QStringLiteral("imac")))
        return QStringLiteral("desktopcomputer");
    const QString spaced = u' ' + words.join(u' ') + u' ';
    for (const char* desktop : {" mac mini ", " mac studio ", " mac pro "})
        if (spaced.contains(QLatin1StringView(desktop)))
            return QStringLiteral("desktopcomputer");
    return QStringLiteral("laptopcomputer");
}

std::optional<Device> device(const std::optional<JSONValue>& value)
{
    if (!value || !value->isObject())
        return std::nullopt;
    const std::optional<QString> name = (*value)["name"].stringValue();
    if (!name)
        return std::nullopt;
    Device found{*name, std::nullopt};
    if (const std::optional<QString> id = (*value)["public_id"].stringValue(); id && isDeviceID(*id))
        found.id = id;
    return found;
}

std::vector<Device> others(const JSONValue& profile)
{
    std::vector<Device> found;
    const JSONValue* list = profile.member(QStringLiteral("others"));
    if (!list || !list->isArray())
        return found;
    for (const JSONValue& element : *list->arrayValue())
        if (std::optional<Device> one = device(element))
            found.push_back(std::move(*one));
    return found;
}

JSONValue options(const std::vector<Device>& devices)
{
    JSONArray picks;
    for (const Device& one : devices)
        if (one.id)
            picks.push_back(JSONValue{{QStringLiteral("label"), one.name}, {QStringLiteral("value"), *one.id}});
    return JSONValue(std::move(picks));
}

QString lastDeviceKey(const QString& host)
{
    return QStringLiteral("relayLastDevice.") + host;
}

QString lastDeviceValue(const QString& id, const std::optional<QString>& machine)
{
    return machine ? *machine + u' ' + id : id;
}

std::optional<QString> lastDevice(const std::optional<QString>& stored, const std::optional<QString>& machine)
{
    if (!stored || stored->isEmpty())
        return std::nullopt;
    // One split at the first space; empty parts dropped.
    QStringList parts;
    const qsizetype space = stored->indexOf(u' ');
    for (const QString& part :
         space < 0 ? QStringList{*stored} : QStringList{stored->left(space), stored->mid(space + 1)})
        if (!part.isEmpty())
            parts.append(part);
    if (machine)
        return parts.size() == 2 && parts[0] == *machine ? std::optional<QString>(parts[1]) : std::nullopt;
    return parts.size() == 1 ? std::optional<QString>(parts[0]) : std::nullopt;
}

QString cursorKey(const QString& key, const QString& host)
{
    return key + u'.' + host;
}

void moveLegacyCursor(const QString& host, QSettings& defaults)
{
    for (const char* bare : {cursorName, deliveredName}) {
        const QString key = QString::fromLatin1(bare);
        if (!defaults.contains(key))
            continue;
        const QString perHost = cursorKey(key, host);
        if (!defaults.contains(perHost))
            defaults.setValue(perHost, defaults.value(key));
        defaults.remove(key);
    }
}

std::int64_t catchUp(const std::vector<Event>& events, std::int64_t cursor, Delivered& delivered,
                     const Deliver& deliver, const Settled& settled)
{
    static constexpr int rateLimited = 429;
    static constexpr int mustWait = 409;
    std::int64_t next = cursor;
    std::set<QString> refused;
    bool anyRefused = false;
    for (const Event& event : events) {
        const QString route = event.appID + u'/' + event.inbox;
        if (refused.contains(route))
            continue;
        const auto bound = delivered.constFind(route);
        if (bound == delivered.cend() || event.sequence > *bound) {
            const std::optional<int> status = deliver(event);
            if (status == rateLimited || status == mustWait) {
                refused.insert(route);
                anyRefused = true;
                continue;
            }
            delivered.insert(route, event.sequence);
            if (!anyRefused)
                next = std::max(next, event.sequence);
            // Kept at once: a pass cut short (a crash, a quit) delivers none of these again.
            if (settled)
                settled(next, delivered);
            continue;
        }
        if (!anyRefused)
            next = std::max(next, event.sequence);
    }
    return next;
}

namespace {

QUrl base(const QUrl& site, const QString& prefix)
{
    QString host = site.host();
    static const QRegularExpression address(QStringLiteral("^[0-9.]*$"));
    if (!host.contains(u':') && !address.match(host).hasMatch()) {
        if (host.startsWith(QStringLiteral("app.")) || host.startsWith(QStringLiteral("api.")))
            host = host.mid(4);
        host = prefix + u'.' + host;
    }
    QUrl rebuilt = site;
    rebuilt.setHost(host);
    rebuilt.setPath(QStringLiteral("/"));
    return rebuilt.isValid() ? rebuilt : site;
}

} // namespace

QUrl appBase(const QUrl& site)
{
    return base(site, QStringLiteral("app"));
}

QUrl apiBase(const QUrl& site)
{
    return base(site, QStringLiteral("api"));
}

QUrl accountPage(const QUrl& site)
{
    QUrl page = appBase(site);
    page.setPath(page.path() + QStringLiteral("settings/profile"));
    return page;
}

} // namespace Relay
} // namespace merrowby
