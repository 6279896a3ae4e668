/*
 * Turns the auto-hide settings of five desktops' panels into pairs of read and write functions,
 * which hiding() picks by the desktop's kind and live() picks for the running session. A read
 * gives one entry per setting: its name, its present text, whether that text hides, and the text
 * to write for hiding. A write takes such a name back with a text, or with none to undo the
 * setting, and checks the name before it goes into a command or script. No panel state is kept
 * between calls, so each one asks the desktop anew and blocks until it has answered or failed.
 */
#include "app/system/DesktopPanel.h"

#include "app/system/DesktopTools_p.h"

#include <QDBusMessage>
#include <QRegularExpression>

namespace merrowby::DesktopPanel {

namespace {

using DesktopTools::gsettings;
using DesktopTools::xfconfQuery;
using Setting = DockSettings::PanelSetting;
using Settings = std::optional<std::vector<Setting>>;

// A tool's output, waited for on the spot.
std::optional<QString> run(const QString& program, const QStringList& arguments)
{
    // waitFor spins a nested event loop until the tool ends, so other events of this thread can be
    // handled during the call; toolTimeout bounds the wait.
    return QCoro::waitFor(DesktopTools::runTool(program, arguments));
}

std::optional<QString> get(const QString& schema, const QString& key)
{
    // The text comes as gsettings prints it: a flag is a bare true or false, while strings keep
    // their quotes and a list its brackets.
    return run(gsettings, {QStringLiteral("get"), schema, key});
}

bool isFlag(const QString& value)
{
    return value == u"true" || value == u"false";
}

// A flag key set to the value, or reset to its default for none; only the two flag texts are written.
bool setFlag(const QString& schema, const QString& key, const std::optional<QString>& value)
{
    // Success is the presence of an output, not its content: a reset or set that prints nothing
    // still gives an empty string, which has a value.
    if (!value)
        return run(gsettings, {QStringLiteral("reset"), schema, key}).has_value();
    return isFlag(*value) && run(gsettings, {QStringLiteral("set"), schema, key, *value}).has_value();
}

// "panel-<digits>": the digits; none for any other name.
std::optional<QString> panelNumber(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^panel-(\\d{1,9})$"));
    const QRegularExpressionMatch match = form.match(name);
    return match.hasMatch() ? std::optional<QString>(match.captured(1)) : std::nullopt;
}

Settings nonEmpty(std::vector<Setting> settings)
{
    // A desktop that answers but lists no usable panel thus reads the same as one that couldn't be
    // asked.
    return settings.empty() ? Settings() : Settings(std::move(settings));
}

// XFCE: the panels' numbers in /panels; 0 never hides, 1 hides intelligently, 2 always.
const QString xfceChannel = QStringLiteral("xfce4-panel");

QString xfceProperty(const QString& name)
{
    return QStringLiteral("/panels/") + name + QStringLiteral("/autohide-behavior");
}

Settings xfceRead()
{
    const std::optional<QString> listed =
        run(xfconfQuery, {QStringLiteral("-c"), xfceChannel, QStringLiteral("-p"), QStringLiteral("/panels")});
    if (!listed)
        return std::nullopt;
    std::vector<Setting> settings;
    for (const QString& line : listed->split(u'\n', Qt::SkipEmptyParts)) {
        // The lines after the heading hold bare numbers: "1" becomes "panel-1" and passes, while
        // the heading's words fail the digit check.
        const QString name = QStringLiteral("panel-") + line.trimmed();
        if (!panelNumber(name))
            continue; // the "Value is an array" heading
        // The query fails for a property that was never set. The panel is still listed, with no
        // value and as not hiding, so that writing the missing value back resets the property.
        const std::optional<QString> value =
            run(xfconfQuery, {QStringLiteral("-c"), xfceChannel, QStringLiteral("-p"), xfceProperty(name)});
        settings.push_back({name, value, value == u"1" || value == u"2", QStringLiteral("2")});
    }
    return nonEmpty(std::move(settings));
}

bool xfceWrite(const QString& name, const std::optional<QString>& value)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    if (!panelNumber(name) || (value && !digits.match(*value).hasMatch()))
        return false;
    QStringList arguments{QStringLiteral("-c"), xfceChannel, QStringLiteral("-p"), xfceProperty(name)};
    // -n creates the property when the panel has none yet, and creating needs the type given with
    // -t; without a value, -r removes the setting so that XFCE's default applies.
    if (value)
        arguments << QStringLiteral("-n") << QStringLiteral("-t") << QStringLiteral("uint") << QStringLiteral("-s")
                  << *value;
    else
        arguments << QStringLiteral("-r");
    return run(xfconfQuery, arguments).has_value();
}

// GNOME's dash-to-dock, which Ubuntu's dock is: a dock that isn't fixed and hides automatically.
const QString dashSchema = QStringLiteral("org.gnome.shell.extensions.dash-to-dock");
const QString dashFixed = QStringLiteral("dock-fixed");
const QString dashAutohide = QStringLiteral("autohide");

Settings dashRead()
{
    const std::optional<QString> fixed = get(dashSchema, dashFixed);
    const std::optional<QString> autohide = get(dashSchema, dashAutohide);
    // One key alone can't tell whether the dock hides, so a failure of either, as when the schema
    // isn't installed, gives none.
    if (!fixed || !autohide)
        return std::nullopt;
    // Each key carries its own verdict, and the dock hides only when both do. With dock-fixed true
    // and autohide true, the first entry reads as not hiding and the second as hiding.
    return std::vector<Setting>{{dashFixed, fixed, fixed == u"false", QStringLiteral("false")},
                                {dashAutohide, autohide, autohide == u"true", QStringLiteral("true")}};
}

bool dashWrite(const QString& name, const std::optional<QString>& value)
{
    return (name == dashFixed || name == dashAutohide) && setFlag(dashSchema, name, value);
}

// Cinnamon keeps every panel's "<id>:<true|false|intel>" in one list.
const QString cinnamonSchema = QStringLiteral("org.cinnamon");
const QString cinnamonKey = QStringLiteral("panels-autohide");

Settings cinnamonRead()
{
    const std::optional<QString> printed = get(cinnamonSchema, cinnamonKey);
    if (!printed)
        return std::nullopt;
    std::vector<Setting> settings;
    for (const QString& item : DesktopTools::strings(*printed)) {
        // An item "1:intel" splits at its first colon into the name "panel-1" and the value
        // "intel".
        const QString name = QStringLiteral("panel-") + item.section(u':', 0, 0);
        const QString value = item.section(u':', 1);
        if (panelNumber(name))
            settings.push_back({name, value, value == u"true" || value == u"intel", QStringLiteral("true")});
    }
    return nonEmpty(std::move(settings));
}

bool cinnamonWrite(const QString& name, const std::optional<QString>& value)
{
    const std::optional<QString> number = panelNumber(name);
    // An entry inside the shared list can't be reset by itself, so a missing value is written as
    // "false", which never hides.
    const QString written = value.value_or(QStringLiteral("false"));
    if (!number || !(isFlag(written) || written == u"intel"))
        return false;
    // The list is read again right before the write, because setting the key replaces the entries
    // of all panels. With ['1:false', '2:intel'], writing "true" to panel-1 gives ['1:true',
    // '2:intel'].
    const std::optional<QString> printed = get(cinnamonSchema, cinnamonKey);
    if (!printed)
        return false;
    QStringList items = DesktopTools::strings(*printed);
    bool found = false;
    for (QString& item : items)
        if (item.section(u':', 0, 0) == *number) {
            item = *number + u':' + written;
            found = true;
        }
    // A panel that has left the list is not added again: nothing is written and the call fails.
    return found
           && run(gsettings, {QStringLiteral("set"), cinnamonSchema, cinnamonKey, DesktopTools::stringList(items)})
                  .has_value();
}

// MATE: each toplevel panel's own settings, at its id's path.
const QString mateSchema = QStringLiteral("org.mate.panel");
const QString mateAutohide = QStringLiteral("auto-hide");

std::optional<QString> toplevelSchema(const QString& id)
{
    // The id becomes part of a settings path, so a slash, a space or an empty id is refused.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!form.match(id).hasMatch())
        return std::nullopt;
    // The schema has no fixed path, so gsettings needs one after the colon, and it must end in a
    // slash. For the id "bottom" it is /org/mate/panel/toplevels/bottom/.
    return QStringLiteral("org.mate.panel.toplevel:/org/mate/panel/toplevels/") + id + u'/';
}

Settings mateRead()
{
    const std::optional<QString> printed = get(mateSchema, QStringLiteral("toplevel-id-list"));
    if (!printed)
        return std::nullopt;
    std::vector<Setting> settings;
    for (const QString& id : DesktopTools::strings(*printed)) {
        const std::optional<QString> schema = toplevelSchema(id);
        const std::optional<QString> value = schema ? get(*schema, mateAutohide) : std::nullopt;
        // A toplevel whose setting can't be read is left out, and the others still count. The name
        // is the id itself, without the "panel-" form used for the numbered panels.
        if (value)
            settings.push_back({id, value, value == u"true", QStringLiteral("true")});
    }
    return nonEmpty(std::move(settings));
}

bool mateWrite(const QString& name, const std::optional<QString>& value)
{
    const std::optional<QString> schema = toplevelSchema(name);
    return schema && setFlag(*schema, mateAutohide, value);
}

// KDE Plasma: each panel's hiding mode, through the shell's script.
Settings plasmaRead(const QDBusConnection& bus)
{
    // Prints a line per panel, such as "3 autohide", which is read below as "panel-3" with the
    // value "autohide". The doubled backslash leaves the line end's escape for the script to
    // interpret.
    const QString script = QStringLiteral(
        "var all = panels(); for (var i = 0; i < all.length; i++) print(all[i].id + ' ' + all[i].hiding + '\\n');");
    const std::optional<QString> printed = QCoro::waitFor(DesktopTools::plasmaScript(bus, script));
    if (!printed)
        return std::nullopt;
    std::vector<Setting> settings;
    for (const QString& line : printed->split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = QStringLiteral("panel-") + line.section(u' ', 0, 0);
        const QString value = line.section(u' ', 1).trimmed();
        if (panelNumber(name))
            settings.push_back({name, value,
                                value == u"autohide" || value == u"dodgewindows" || value == u"windowsgobelow",
                                QStringLiteral("autohide")});
    }
    return nonEmpty(std::move(settings));
}

bool plasmaWrite(const QDBusConnection& bus, const QString& name, const std::optional<QString>& value)
{
    const std::optional<QString> number = panelNumber(name);
    if (!number)
        return false;
    // Only the digits of the name enter the script, and the value goes in as a quoted string, so
    // neither can add statements. Writing "autohide" to panel-3 gives panelById(3).hiding =
    // "autohide"; and a missing value is written as "none".
    const QString script = QStringLiteral("panelById(") + *number + QStringLiteral(").hiding = ")
                           + DesktopTools::scriptString(value.value_or(QStringLiteral("none"))) + u';';
    return QCoro::waitFor(DesktopTools::plasmaScript(bus, script)).has_value();
}

} // namespace

std::optional<DockSettings::PanelHiding> hiding(SystemWallpaper::Kind kind, QDBusConnection bus)
{
    DockSettings::PanelHiding made;
    switch (kind) {
    case SystemWallpaper::Kind::Xfce:
        made = {xfceRead, xfceWrite};
        break;
    case SystemWallpaper::Kind::Gnome:
        made = {dashRead, dashWrite};
        break;
    case SystemWallpaper::Kind::Cinnamon:
        made = {cinnamonRead, cinnamonWrite};
        break;
    case SystemWallpaper::Kind::Mate:
        made = {mateRead, mateWrite};
        break;
    case SystemWallpaper::Kind::Plasma:
        // Both functions hold their own copy of the connection, since they are called after this
        // function has returned.
        made.read = [bus] { return plasmaRead(bus); };
        made.write = [bus](const QString& name, const std::optional<QString>& value) {
            return plasmaWrite(bus, name, value);
        };
        break;
    case SystemWallpaper::Kind::Root:
        return std::nullopt;
    }
    return made;
}

std::optional<DockSettings::PanelHiding> live(QDBusConnection bus)
{
    const QStringList names = QCoro::waitFor(DesktopTools::busNames(bus));
    // The probe for XFCE succeeds only when xfceRead finds at least one numbered panel, as an
    // empty list already reads as none.
    const std::optional<SystemWallpaper::Kind> kind = QCoro::waitFor(SystemWallpaper::sessionKind(
        SystemWallpaper::hintedKind(), names, []() -> QCoro::Task<bool> { co_return xfceRead().has_value(); }));
    return kind ? hiding(*kind, bus) : std::nullopt;
}

} // namespace merrowby::DesktopPanel
