#pragma once

// The widget host: one frameless window per configured widget, kept below normal windows, on
// every workspace and out of the task bar and pager, each drawing the entries of its card's
// timeline. It reads the shared group folder again when a widget's timeline asks or the
// program's reload signal comes on the session bus, and never runs app code.
//
// The configuration is a JSON file: {"widgets": [{"family": "small", "card": {"id", "name"},
// "x": 40, "y": 40}, ...]}; a widget without "card" shows the first card of the index. A missing
// or unreadable file gives one small widget without a card. Picking a card (the widget's picker)
// writes the file back, for the owner alone.

#include "widgets/host/CardPicker.h"
#include "widgets/host/CardProvider.h"
#include "widgets/host/WidgetView.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace merrowby {
class Appearance;
}

namespace merrowby::widgets {

class WidgetWindow;

// One widget of the configuration.
struct WidgetConfig {
    WidgetFamily family = WidgetFamily::Small;
    PickCardIntent intent;
    std::optional<QPoint> position;
};

// The widgets of a configuration file; one small widget without a card when it is missing or
// can't be read.
std::vector<WidgetConfig> readConfig(const QString& file);
bool writeConfig(const QString& file, const std::vector<WidgetConfig>& widgets);
// $XDG_CONFIG_HOME/Merrowby/widgets.json.
QString defaultConfigFile();

class WidgetHost : public QObject {
    Q_OBJECT

public:
    // An empty file name takes the default one.
    explicit WidgetHost(QString configFile, QObject* parent = nullptr);
    ~WidgetHost() override;

    // The folders read, the button builder and the desktop's look the widgets draw in (none:
    // the plain light look); set before start.
    CardFiles files = CardFiles::shared();
    WidgetButtonFor widgetButton;
    Appearance* appearance = nullptr;

    // Opens the configured widgets and listens for the reload signal.
    void start();
    // Every widget reads its files again.
    void reloadAll();

    const std::vector<std::unique_ptr<WidgetWindow>>& windows() const { return m_windows; }

public Q_SLOTS:
    // The program's reload signal: only the widgets' own kind counts.
    void reloadTimelines(const QString& kind);

private:
    void pick(size_t widget, const std::optional<WidgetCardEntity>& card);

    QString m_configFile;
    std::vector<WidgetConfig> m_config;
    std::vector<std::unique_ptr<WidgetWindow>> m_windows;
};

} // namespace merrowby::widgets
