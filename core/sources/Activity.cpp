/*
 * Turns one reading of the machine into an activity source's JSON value, and works out from the
 * source's declaration which items it asks for and which permissions those need. asked() filters
 * the declared names against items(), and its result is the list that permissions() and value()
 * expect. Nothing is kept between calls except the constant name tables. An item that was asked
 * for but is absent from the reading still gets a member, as false, 0, null or an empty list.
 */
#include "core/sources/Activity.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace Activity {

const QStringList& items()
{
    static const QStringList names{"mic",  "camera", "front_app", "running",       "locked",
                                   "idle", "woke",   "slept",     "display_asleep"};
    return names;
}

const QStringList& appItems()
{
    static const QStringList names{"front_app", "running"};
    return names;
}

QStringList asked(const std::optional<JSONValue>& member)
{
    if (!member || !member->isArray())
        return {};
    QSet<QString> wanted;
    for (const JSONValue& element : *member->arrayValue()) {
        if (auto text = element.stringValue())
            wanted.insert(*text);
    }
    QStringList result;
    // Walking the fixed list instead of the array drops unknown names and repeats: ["idle", "x",
    // "mic", "mic"] gives mic, idle.
    for (const QString& item : items()) {
        if (wanted.contains(item))
            result.append(item);
    }
    return result;
}

std::vector<Permission> permissions(const QStringList& asked)
{
    bool plain = false;
    bool apps = false;
    for (const QString& item : asked) {
        // Any name outside appItems() counts as plain, even an unknown one, so the list should
        // have gone through asked() first.
        if (appItems().contains(item))
            apps = true;
        else
            plain = true;
    }
    std::vector<Permission> result;
    if (plain)
        result.emplace_back(Permission::Kind::Activity);
    if (apps)
        result.emplace_back(Permission::Kind::ActivityApps);
    return result;
}

double idleSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // 95 seconds gives floor(3.17) * 30 = 90; anything below 30 gives 0.
    return std::floor(seconds / idleStep) * idleStep;
}

JSONValue time(const std::optional<double>& seconds)
{
    // Null keeps an unknown time apart from a real one; 0 would read as 1970.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return JSONValue();
    return std::floor(*seconds);
}

namespace {

JSONValue appValue(const App& app)
{
    return JSONValue{{"name", app.name}, {"bundle_id", app.bundleID}};
}

JSONValue runningValue(const std::optional<std::vector<App>>& running)
{
    std::vector<App> apps = running.value_or(std::vector<App>{});
    // Names that differ only in case sort together, as the user reads them.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting comes before the cut, so the entries kept are the first maxRunning by name, not the
    // first in the reading. Equal names keep their order from the reading.
    std::stable_sort(apps.begin(), apps.end(),
                     [&collator](const App& a, const App& b) { return collator.compare(a.name, b.name) < 0; });
    if (apps.size() > size_t(maxRunning))
        apps.resize(maxRunning);
    JSONArray list;
    list.reserve(apps.size());
    for (const App& app : apps)
        list.push_back(appValue(app));
    return list;
}

} // namespace

JSONValue value(const Snapshot& snapshot, const QStringList& asked)
{
    JSONObject result;
    for (const QString& item : asked) {
        if (item == QLatin1String("mic"))
            result.insert(item, snapshot.mic.value_or(false));
        else if (item == QLatin1String("camera"))
            result.insert(item, snapshot.camera.value_or(false));
        else if (item == QLatin1String("front_app"))
            result.insert(item, snapshot.frontApp ? appValue(*snapshot.frontApp) : JSONValue());
        else if (item == QLatin1String("running"))
            result.insert(item, runningValue(snapshot.running));
        else if (item == QLatin1String("locked"))
            result.insert(item, snapshot.locked.value_or(false));
        else if (item == QLatin1String("idle"))
            result.insert(item, idleSeconds(snapshot.idle.value_or(0)));
        else if (item == QLatin1String("woke"))
            result.insert(item, time(snapshot.woke));
        else if (item == QLatin1String("slept"))
            result.insert(item, time(snapshot.slept));
        else if (item == QLatin1String("display_asleep"))
            result.insert(item, snapshot.displayAsleep.value_or(false));
    }
    return result;
}

} // namespace Activity
} // namespace merrowby
