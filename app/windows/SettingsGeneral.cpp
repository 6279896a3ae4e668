// The General tab: core/shell's GeneralSettings over the store's agent endpoint, the library's
// installed apps, the relay's sections, and the settings file's language model server and map
// tiles, with the server's models asked for when the pane opens and when its address changes.

#include "app/intelligence/LocalModel.h"
#include "app/library/Library.h"
#include "app/windows/AppExports.h"
#include "app/windows/SettingsPanes.h"
#include "app/windows/WindowContext.h"
#include "core/fetch/MapTiles.h"
#include "core/network/HTTPSession.h"
#include "core/shell/GeneralSettings.h"
#include "core/shell/ThemeStore.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QSettings>

namespace merrowby::SettingsWindow {

namespace {

class GeneralPane final : public Pane {
public:
    explicit GeneralPane(PaneContext& context) : m_context(context), m_relay(relaySections(context))
    {
        // The relay's sections redraw the pane themselves as the relay changes.
        const QSettings settings(userSettingsPath(), QSettings::IniFormat);
        m_serverAddress = settings.value(LocalModel::serverKey).toString();
        m_tilesAddress = settings.contains(MapTiles::settingKey) ? settings.value(MapTiles::settingKey).toString()
                                                                 : MapTiles::defaultServer;
        askModels();
    }
    ~GeneralPane() override { m_asking.cancel(); }

    view::View body() override
    {
        GeneralSettings pane;
        // Read at every redraw, which makes config.json with the default port when it is missing.
        pane.port = m_context.library.store().config().port;
        pane.installed = int(m_context.library.installedApps().size());
        pane.bridge = bridgePath(m_context.services);
        if (m_relay)
            pane.relaySections = m_relay->sections();
        pane.copy = [](const QString& text) {
            // Plain text only, replacing whatever the clipboard held.
            auto* data = new QMimeData;
            data->setText(text);
            QGuiApplication::clipboard()->setMimeData(data);
        };
        pane.showSetup = m_context.services.showWelcome;
        Library* library = &m_context.library;
        const WindowContext* windows = &m_context.windows;
        pane.exportAll = [library, windows] { (void)AppExports::exportAllApps(*library, *windows); };
        fillModelAndMaps(pane);
        return pane.body();
    }

private:
    void fillModelAndMaps(GeneralSettings& pane)
    {
        const QSettings settings(userSettingsPath(), QSettings::IniFormat);
        GeneralSettings::LanguageModel& model = pane.languageModel;
        model.address = m_serverAddress;
        model.defaultAddress = LocalModel::defaultServer;
        model.addressTaken = m_serverAddress.trimmed().isEmpty() || LocalModel::server(m_serverAddress);
        model.server = LocalModel::shown(m_asked);
        model.asking = m_waiting;
        model.models = m_models;
        model.model = LocalModel::chosen(settings).model;
        model.editAddress = [this](const QString& text) { editServer(text); };
        model.chooseModel = [redraw = m_context.redraw](const QString& name) {
            QSettings(userSettingsPath(), QSettings::IniFormat).setValue(LocalModel::modelKey, name);
            redraw();
        };
        pane.mapTiles.address = m_tilesAddress;
        pane.mapTiles.taken = m_tilesAddress.trimmed().isEmpty() || MapTiles::server(m_tilesAddress);
        pane.mapTiles.edit = [this](const QString& text) { editTiles(text); };
    }

    // Only an address on this computer is kept; an empty field stands for the default.
    void editServer(const QString& text)
    {
        m_serverAddress = text;
        QSettings settings(userSettingsPath(), QSettings::IniFormat);
        if (text.trimmed().isEmpty())
            settings.remove(LocalModel::serverKey);
        else if (const std::optional<QUrl> server = LocalModel::server(text))
            settings.setValue(LocalModel::serverKey, server->toString());
        settings.sync();
        if (LocalModel::chosen(settings).server != m_asked)
            askModels();
        m_context.redraw();
    }

    // An empty field turns tiles off; only a tile address is kept otherwise. Cards take it when
    // they are drawn next.
    void editTiles(const QString& text)
    {
        m_tilesAddress = text;
        if (text.trimmed().isEmpty() || MapTiles::server(text))
            QSettings(userSettingsPath(), QSettings::IniFormat).setValue(MapTiles::settingKey, text.trimmed());
        m_context.redraw();
    }

    // The chosen server's models; an earlier question still on its way is dropped.
    void askModels()
    {
        m_asking.cancel();
        m_asking = CancelToken();
        m_asked = LocalModel::chosen(QSettings(userSettingsPath(), QSettings::IniFormat)).server;
        m_waiting = true;
        m_models.reset();
        asking(m_asking);
    }

    QCoro::Task<void> asking(CancelToken cancel)
    {
        QCoro::Task<std::optional<QStringList>> listing = LocalModel::models(m_asked, m_session, cancel);
        std::optional<QStringList> listed;
        try {
            listed = co_await std::move(listing);
        } catch (const TaskCancelled&) {
            co_return;
        }
        // The pane cancels on its way out, so it is still here.
        if (cancel.isCancelled())
            co_return;
        m_waiting = false;
        m_models = std::move(listed);
        m_context.redraw();
    }

    PaneContext m_context;
    std::unique_ptr<RelaySections> m_relay;
    QString m_serverAddress; // the model server's field
    QString m_tilesAddress;  // the map tiles' field
    std::shared_ptr<HTTPSession> m_session = std::make_shared<HTTPSession>();
    CancelToken m_asking;
    QUrl m_asked;
    bool m_waiting = false;
    std::optional<QStringList> m_models;
};

} // namespace

QString bridgePath(const Services& services)
{
    if (!services.bridge.isEmpty())
        return services.bridge;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("merrowby-mcp"));
}

std::unique_ptr<Pane> generalPane(PaneContext& context)
{
    return std::make_unique<GeneralPane>(context);
}

} // namespace merrowby::SettingsWindow
