// The General tab: core/shell's GeneralSettings over the store's agent endpoint, the library's
// installed apps and the relay's sections.

#include "app/library/Library.h"
#include "app/windows/AppExports.h"
#include "app/windows/SettingsPanes.h"
#include "app/windows/WindowContext.h"
#include "core/shell/GeneralSettings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

namespace merrowby::SettingsWindow {

namespace {

class GeneralPane final : public Pane {
public:
    explicit GeneralPane(PaneContext& context)
        : m_context(context),
          m_relay(relaySections(context))
    {
        // The relay's sections redraw the pane themselves as the relay changes.
    }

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
        return pane.body();
    }

private:
    PaneContext m_context;
    std::unique_ptr<RelaySections> m_relay;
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
