/*
 * Loads the stored values into memory once, then lets each operation change memory, tell
 * observers, write the file and finally call the registered panel callbacks, in that order.
 * Observers therefore run before the file holds the new value. The plain setters stop after the
 * second step. The remembered auto-hide values have no member of their own: hiding and restoring
 * look them up in the settings file each time, so a restore left owed by one run is found by the
 * next.
 */
#include "core/shell/DockSettings.h"

#include "core/shell/ThemeStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace merrowby {

namespace {

// The first character alone picks the list, and with it the settings key. An empty text counts as
// an app id.
bool isPath(const QString& entry)
{
    return entry.startsWith(QLatin1Char('/'));
}

// The settings file keeps no types: a flag comes back as its text.
bool readFlag(const QVariant& value)
{
    // Only a real bool or the exact text "true" can switch a flag on; "1", "TRUE" or a missing key
    // reads as false.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString)
        return value.toString() == QLatin1String("true");
    return false;
}

// A list of one comes back as a plain text; a list holding anything but texts reads as empty.
QStringList readList(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() == QMetaType::QString)
        return value.toString().isEmpty() ? QStringList{} : QStringList{value.toString()};
    if (value.typeId() == QMetaType::QVariantList) {
        // One item that isn't a text discards those already gathered, so a damaged list is not
        // loaded in part.
        QStringList list;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return {};
            list << item.toString();
        }
        return list;
    }
    return {};
}

// One value that isn't a text empties the whole map. The mode texts are not checked here: an
// unknown one stays in the map, and mode() reads it as Auto.
QMap<QString, QString> readStatuses(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    QMap<QString, QString> statuses;
    const QVariantMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
        statuses.insert(it.key(), it.value().toString());
    }
    return statuses;
}

} // namespace

// Fills the members directly and not through the setters, so loading notifies nobody and calls no
// panel callback.
DockSettings::DockSettings(QString settingsPath)
    : m_settings(std::make_unique<QSettings>(std::move(settingsPath), QSettings::IniFormat))
{
    m_shown = readFlag(m_settings->value(shownKey));
    m_edge = Dock::edgeFromText(m_settings->value(edgeKey).toString()).value_or(Dock::Edge::Bottom);
    m_apps = readList(m_settings->value(appsKey));
    m_desktopApps = readList(m_settings->value(desktopAppsKey));
    m_statuses = readStatuses(m_settings->value(statusesKey));
    m_hidesMacDock = readFlag(m_settings->value(hidesMacDockKey));
}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
DockSettings::~DockSettings() = default;

DockSettings& DockSettings::shared()
{
    static DockSettings settings(userSettingsPath());
    return settings;
}

// std::exchange stores the new value and returns the old one, so observers called from changed()
// already read the new value. The other plain setters work the same way.
void DockSettings::setShownValue(bool shown)
{
    if (std::exchange(m_shown, shown) != shown)
        changed();
}

void DockSettings::setEdgeValue(Dock::Edge edge)
{
    if (std::exchange(m_edge, edge) != edge)
        changed();
}

void DockSettings::setAppsValue(const QStringList& apps)
{
    if (std::exchange(m_apps, apps) != apps)
        changed();
}

void DockSettings::setDesktopAppsValue(const QStringList& paths)
{
    if (std::exchange(m_desktopApps, paths) != paths)
        changed();
}

void DockSettings::setStatusesValue(const QMap<QString, QString>& statuses)
{
    if (std::exchange(m_statuses, statuses) != statuses)
        changed();
}

void DockSettings::setHidesMacDockValue(bool hides)
{
    if (std::exchange(m_hidesMacDock, hides) != hides)
        changed();
}

Subscription DockSettings::subscribe(std::function<void()> changed)
{
    return m_subscribers.add(std::move(changed));
}

// Only stores the callbacks, replacing earlier ones. A Dock loaded as shown is not put on screen
// by this call.
void DockSettings::setPanel(Panel panel)
{
    m_panel = std::move(panel);
}

void DockSettings::setPanelHiding(PanelHiding hiding)
{
    m_hiding = std::move(hiding);
}

void DockSettings::changed()
{
    m_subscribers.notify();
}

void DockSettings::write(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void DockSettings::setShown(bool show)
{
    // Without a `show` callback the panel counts as unavailable; without an `available` callback
    // it counts as there. The result blocks only showing, so hiding can still be stored when no
    // panel is registered.
    const bool available = m_panel.show && (!m_panel.available || m_panel.available());
    if (show && !available)
        return;
    setShownValue(show);
    write(shownKey, show);
    if (show)
        m_panel.show();
    else if (m_panel.hide)
        m_panel.hide();
    // Comes last because followPanel decides from m_shown, which has to hold the new choice by
    // now.
    followPanel();
}

// When the panel is unavailable setShown returns early, so the entry just kept stays stored while
// the Dock stays hidden.
void DockSettings::showIfHidden()
{
    if (!m_shown)
        setShown(true);
}

void DockSettings::toggle(const QString& entry)
{
    const QStringList& list = isPath(entry) ? m_desktopApps : m_apps;
    // Taken before setList, because `list` refers to the member that setList replaces; asked
    // afterwards, contains would give the opposite answer.
    const bool removing = list.contains(entry);
    setList(removing ? Dock::unpinning(list, entry) : Dock::pinning(list, entry), entry);
    if (removing) {
        if (m_statuses.contains(entry))
            setStatus(entry, std::nullopt);
        return;
    }
    showIfHidden();
}

// Passing Auto stores an entry with the text "auto", while passing no mode removes the entry.
// mode() answers Auto for both, but only the first leaves the app in statuses().
void DockSettings::setStatus(const QString& appID, std::optional<Dock::StatusMode> mode)
{
    if (isPath(appID))
        return;
    QMap<QString, QString> statuses = m_statuses;
    if (mode)
        statuses.insert(appID, Dock::statusModeText(*mode));
    else
        statuses.remove(appID);
    setStatusesValue(statuses);
    // Copied into a QVariantMap because that is the type readStatuses accepts when loading.
    QVariantMap stored;
    for (auto it = m_statuses.begin(); it != m_statuses.end(); ++it)
        stored.insert(it.key(), it.value());
    write(statusesKey, stored);
    // Clearing ends here. toggle relies on this when it removes an app: going on would put the app
    // straight back into the list.
    if (!mode)
        return;
    // The mode is stored before the app is added, so observers told of the new list already find
    // it.
    if (!m_apps.contains(appID))
        setList(Dock::pinning(m_apps, appID), appID);
    showIfHidden();
}

Dock::StatusMode DockSettings::mode(const QString& appID) const
{
    const auto found = m_statuses.constFind(appID);
    if (found == m_statuses.cend())
        return Dock::StatusMode::Auto;
    return Dock::statusModeFromText(*found).value_or(Dock::StatusMode::Auto);
}

// `entry` only selects the list and need not be in it; after a removal it isn't.
void DockSettings::setList(const QStringList& list, const QString& entry)
{
    if (isPath(entry)) {
        setDesktopAppsValue(list);
        write(desktopAppsKey, list);
    } else {
        setAppsValue(list);
        write(appsKey, list);
    }
}

Result<void> DockSettings::setHidesMacDock(bool hides)
{
    // Only switching on needs the desktop's panels, so the choice can still be turned off where
    // they are not available.
    if (hides && !canHideMacDock())
        return failed(macDockUnavailable);
    setHidesMacDockValue(hides);
    write(hidesMacDockKey, hides);
    followPanel();
    return {};
}

bool DockSettings::canHideMacDock() const
{
    return m_hiding.read && m_hiding.write && m_hiding.read().has_value();
}

// Can be called repeatedly: hideMacDock stops when something is already remembered, and
// restoreMacDock stops when nothing is.
void DockSettings::followPanel()
{
    if (m_shown && m_hidesMacDock)
        hideMacDock();
    else
        restoreMacDock();
}

void DockSettings::hideMacDock()
{
    // A second pass would read the hiding values this method wrote itself and remember them in
    // place of the earlier ones.
    if (m_settings->contains(macDockAutoHideBeforeKey))
        return;
    if (qEnvironmentVariableIsSet("MERROWBY_SANDBOX") || !m_hiding.read || !m_hiding.write)
        return;
    const std::optional<std::vector<PanelSetting>> panels = m_hiding.read();
    if (!panels)
        return;
    QJsonObject before;
    for (const PanelSetting& panel : *panels) {
        // A panel that already hides is remembered too: the person may not want it turned off later.
        if (!panel.hides && !m_hiding.write(panel.name, panel.hiding))
            continue;
        // Null keeps an unset panel apart from one with a text. With A at "none" and B unset, the
        // object becomes {"A":"none","B":null}.
        before.insert(panel.name, panel.value ? QJsonValue(*panel.value) : QJsonValue());
    }
    // If no panel accepted the change the key stays absent, so the next followPanel tries again.
    if (!before.isEmpty())
        write(macDockAutoHideBeforeKey, QString::fromUtf8(QJsonDocument(before).toJson(QJsonDocument::Compact)));
}

void DockSettings::restoreMacDock()
{
    if (!m_settings->contains(macDockAutoHideBeforeKey))
        return;
    const QJsonDocument document =
        QJsonDocument::fromJson(m_settings->value(macDockAutoHideBeforeKey).toString().toUtf8());
    const auto forget = [this] {
        m_settings->remove(macDockAutoHideBeforeKey);
        m_settings->sync();
    };
    // Text that isn't a JSON object can't be put back. Left in place, its key would also keep
    // hideMacDock from ever acting again.
    if (!document.isObject()) {
        forget();
        return;
    }
    // Another desktop than the one that was changed: kept until that one runs again.
    if (!m_hiding.read || !m_hiding.write)
        return;
    const std::optional<std::vector<PanelSetting>> read = m_hiding.read();
    QMap<QString, PanelSetting> now;
    for (const PanelSetting& panel : read.value_or(std::vector<PanelSetting>{}))
        now.insert(panel.name, panel);
    // Collects the panels that refused. From {"A":"none","B":null}, if A refuses and B accepts,
    // {"A":"none"} is stored and only A is tried next time. Until then the key is present and
    // hideMacDock does nothing.
    QJsonObject owed;
    const QJsonObject before = document.object();
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!it.value().isString() && !it.value().isNull())
            continue;
        const std::optional<QString> value =
            it.value().isString() ? std::optional<QString>(it.value().toString()) : std::nullopt;
        const auto found = now.constFind(it.key());
        // Gone, or no longer hiding (the person changed it meanwhile), or unchanged: nothing to write.
        if (found == now.cend() || !found->hides || found->value == value)
            continue;
        if (!m_hiding.write(it.key(), value))
            owed.insert(it.key(), it.value());
    }
    if (owed.isEmpty())
        forget();
    else
        write(macDockAutoHideBeforeKey, QString::fromUtf8(QJsonDocument(owed).toJson(QJsonDocument::Compact)));
}

// The edge is set before `place` runs, so a callback that asks edge() gets the new one. `place` is
// called even when the edge is the same as before.
void DockSettings::setEdge(Dock::Edge edge)
{
    setEdgeValue(edge);
    write(edgeKey, Dock::edgeText(edge));
    if (m_panel.place)
        m_panel.place();
}

void DockSettings::addDesktopApp(const QString& path, const std::optional<QString>& before)
{
    if (!isPath(path))
        return;
    QStringList list = Dock::pinning(m_desktopApps, path);
    // Skipped without a target, since moving would then send an already kept path to the end. With
    // ["/a","/b"], adding "/c" before "/a" first gives ["/a","/b","/c"], then ["/c","/a","/b"].
    if (before)
        list = Dock::moving(list, path, before);
    setList(list, path);
    showIfHidden();
}

void DockSettings::move(const QString& entry, const std::optional<QString>& before)
{
    if (before && isPath(entry) != isPath(*before))
        return;
    setList(Dock::moving(isPath(entry) ? m_desktopApps : m_apps, entry, before), entry);
}

void DockSettings::move(const QString& entry, int offset, const QStringList& shownOrder)
{
    const QStringList order = Dock::movingBy(shownOrder, entry, offset);
    // Equal when the entry is already at that end or isn't in the shown order. The second case
    // must stop here: indexOf would give -1, and the entry would be aimed in front of the first
    // one.
    if (order == shownOrder)
        return;
    const qsizetype index = order.indexOf(entry);
    // The shown neighbour that now follows becomes the target in the stored list. With stored
    // [a,b,c,d] and shown [a,c,d], moving c by -1 gives [c,a,d], so c goes before a and the stored
    // list becomes [c,a,b,d].
    move(entry, index + 1 < order.size() ? std::optional<QString>(order.at(index + 1)) : std::nullopt);
}

} // namespace merrowby
