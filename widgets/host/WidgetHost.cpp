/*
 * Turns a JSON file into desktop widgets and writes it back when a card is picked. start() reads
 * the configuration and makes one window per entry, so m_config and m_windows share an index; the
 * callbacks keep that index and look up the current values when they run. Timelines come from
 * CardProvider, at start, when a window asks, on the D-Bus signal and after a pick. The appearance
 * and button builder are handed to the windows in start() alone, so they must be set before it,
 * while `files` is read at each load.
 */
#include "widgets/host/WidgetHost.h"

#include "core/json/JSONValue.h"
#include "widgets/host/WidgetWindow.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace merrowby::widgets {

namespace {

// A configuration larger than this is not one a person made.
constexpr qint64 configLimit = 1024 * 1024;
// Widgets of one configuration, at most.
constexpr size_t maxWidgets = 64;

// The folders missing on the way to `folder`, made for the owner alone; folders already there
// keep their modes, as the configuration may be named in any folder.
bool makeOwnFolders(const QString& folder)
{
    QStringList missing;
    QString current = QDir::cleanPath(folder);
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        // The parent of the root is the root itself, which would otherwise loop forever.
        if (parent == current)
            break;
        current = parent;
    }
    // Parents come first, because the walk upwards prepended each folder. EEXIST is accepted, as
    // another process may have made the folder since the walk.
    for (const QString& piece : missing)
        if (::mkdir(QFile::encodeName(piece).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    // EEXIST also comes back for a plain file of that name, so only this check tells that the path
    // really is a folder.
    return QFileInfo(folder).isDir();
}

} // namespace

QString defaultConfigFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Merrowby/widgets.json");
}

std::vector<WidgetConfig> readConfig(const QString& file)
{
    const std::vector<WidgetConfig> fallback{WidgetConfig{}};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > configLimit)
        return fallback;
    const std::optional<JSONValue> value = JSONValue::parse(in.readAll());
    const JSONArray* listed = value ? (*value)[QStringLiteral("widgets")].arrayValue() : nullptr;
    // An empty list counts as no configuration, so the result always holds at least one widget.
    if (!listed || listed->empty())
        return fallback;
    std::vector<WidgetConfig> widgets;
    for (const JSONValue& item : *listed) {
        if (widgets.size() == maxWidgets)
            break;
        WidgetConfig widget;
        // An unknown family name gives Small, the same as a missing one, rather than dropping the
        // widget.
        if (const std::optional<QString> family = item[QStringLiteral("family")].stringValue())
            widget.family = familyOf(*family).value_or(WidgetFamily::Small);
        const JSONValue card = item[QStringLiteral("card")];
        const std::optional<QString> id = card[QStringLiteral("id")].stringValue();
        // The id alone decides whether a card is set; a card without a name keeps an empty one.
        if (id)
            widget.intent.card = WidgetCardEntity{*id, card[QStringLiteral("name")].stringValue().value_or(QString())};
        const std::optional<int64_t> x = item[QStringLiteral("x")].intValue();
        const std::optional<int64_t> y = item[QStringLiteral("y")].intValue();
        // One coordinate without the other is ignored, and start() then places the widget in its
        // grid.
        if (x && y)
            widget.position = QPoint(int(*x), int(*y));
        widgets.push_back(widget);
    }
    return widgets;
}

bool writeConfig(const QString& file, const std::vector<WidgetConfig>& widgets)
{
    JSONArray items;
    for (const WidgetConfig& widget : widgets) {
        JSONObject item{{QStringLiteral("family"), nameOf(widget.family)}};
        if (widget.intent.card)
            item.insert(QStringLiteral("card"), JSONObject{{QStringLiteral("id"), widget.intent.card->id},
                                                           {QStringLiteral("name"), widget.intent.card->name}});
        // Only a position read from the file is written; a grid place chosen by start() never
        // enters m_config, so it stays out of the file.
        if (widget.position) {
            item.insert(QStringLiteral("x"), widget.position->x());
            item.insert(QStringLiteral("y"), widget.position->y());
        }
        items.push_back(item);
    }
    const QString folder = QFileInfo(file).path();
    if (!makeOwnFolders(folder))
        return false;
    // Made for the owner alone (a temporary file's mode) and renamed over the name: a link there
    // is replaced, never written through.
    QTemporaryFile out(folder + QStringLiteral("/.widgets-XXXXXX"));
    if (!out.open())
        return false;
    const QByteArray bytes =
        JSONValue(JSONObject{{QStringLiteral("widgets"), JSONValue(std::move(items))}}).encoded(true);
    // The bytes must have left Qt's buffer before the rename, or the configuration's name could
    // point to a file cut short.
    if (out.write(bytes) != bytes.size() || !out.flush())
        return false;
    // The temporary file lies in the target's own folder because rename() can't cross file
    // systems; within one, readers find either the old file or the whole new one.
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
        return false;
    // On the failed returns above, auto-removal deletes the temporary file. Once it is renamed,
    // nothing of ours is left under the temporary name to remove.
    out.setAutoRemove(false);
    return true;
}

WidgetHost::WidgetHost(QString configFile, QObject* parent)
    : QObject(parent),
      m_configFile(configFile.isEmpty() ? defaultConfigFile() : std::move(configFile))
{}

// Defined here, where WidgetWindow is a complete type, as the header only declares it. The windows
// are also QObject children of the host, but m_windows goes before the QObject base, so each
// leaves its parent first and is deleted once.
WidgetHost::~WidgetHost() = default;

void WidgetHost::start()
{
    m_config = readConfig(m_configFile);
    const auto openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    for (size_t i = 0; i < m_config.size(); ++i) {
        // The widget's menu: the cards it can show, read from the index when it opens.
        auto menu = [this, i] {
            std::vector<view::MenuItem> items;
            const WidgetCardQuery query{files.folder};
            for (const WidgetCardEntity& card : query.suggestedEntities())
                items.push_back({card.displayTitle(), {}, [this, i, card] { pick(i, card); }});
            return items;
        };
        auto window = std::make_unique<WidgetWindow>(m_config[i].family, menu, this);
        window->setAppearance(appearance);
        window->widgetButton = widgetButton;
        window->open = openLink;
        // The intent is looked up at the time of the call, so a reload after a pick loads the
        // newly picked card.
        window->reload = [this, i] { m_windows[i]->show(CardProvider::timeline(m_config[i].intent, files)); };
        // The grid has four columns and goes by index: widget 5 lands at 24 + 1 * 390 = 414, 24 +
        // 1 * 400 = 424. A widget with its own position leaves its grid place empty.
        if (m_config[i].position)
            window->window()->setPosition(*m_config[i].position);
        else
            window->window()->setPosition(24 + int(i % 4) * 390, 24 + int(i / 4) * 400);
        m_windows.push_back(std::move(window));
    }
    // The program says when it wrote new files.
    QDBusConnection::sessionBus().connect(QString(), WidgetSnapshots::signalPath, WidgetSnapshots::signalInterface,
                                          WidgetSnapshots::reloadSignal, this, SLOT(reloadTimelines(QString)));
    // Comes after the signal is connected, so files written during this first load still bring
    // another. It is also what makes the windows visible, since a window shows itself when it
    // first draws an entry.
    reloadAll();
}

void WidgetHost::reloadAll()
{
    for (size_t i = 0; i < m_windows.size(); ++i)
        m_windows[i]->show(CardProvider::timeline(m_config[i].intent, files));
}

void WidgetHost::reloadTimelines(const QString& kind)
{
    if (kind == WidgetSnapshots::kind)
        reloadAll();
}

void WidgetHost::pick(size_t widget, const std::optional<WidgetCardEntity>& card)
{
    if (widget >= m_config.size())
        return;
    m_config[widget].intent.card = card;
    writeConfig(m_configFile, m_config);
    m_windows[widget]->show(CardProvider::timeline(m_config[widget].intent, files));
}

} // namespace merrowby::widgets
