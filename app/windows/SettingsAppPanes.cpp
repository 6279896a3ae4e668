// The Settings window's Apps, Storage and Permissions tabs, each over its own AppPanes, made when
// the tab comes on screen (so the Apps tab reads the archived apps again at every showing).

#include "app/windows/AppPanes.h"
#include "app/windows/SettingsPanes.h"

#include <memory>

namespace merrowby::SettingsWindow {

namespace {

enum class Which { Apps, Storage, Permissions };

class AppPane final : public Pane {
public:
    AppPane(PaneContext& context, Which which) : m_which(which)
    {
        AppPanes::Desktop desktop = AppPanes::desktop(context.library, context.windows);
        desktop.keptLine = context.services.keptLine;
        m_panes = std::make_unique<AppPanes>(context.library, context.windows, std::move(desktop));
        QObject::connect(m_panes.get(), &AppPanes::changed, m_panes.get(), context.redraw);
        if (which == Which::Apps)
            m_panes->showingApps();
        if (which == Which::Storage && context.services.onPlanChanged)
            context.services.onPlanChanged(m_panes.get(), context.redraw);
    }

    view::View body() override
    {
        switch (m_which) {
        case Which::Apps:
            return m_panes->apps();
        case Which::Storage:
            return m_panes->storage();
        case Which::Permissions:
            break;
        }
        return m_panes->permissions();
    }

private:
    Which m_which;
    std::unique_ptr<AppPanes> m_panes;
};

} // namespace

std::unique_ptr<Pane> appsPane(PaneContext& context)
{
    return std::make_unique<AppPane>(context, Which::Apps);
}

std::unique_ptr<Pane> storagePane(PaneContext& context)
{
    return std::make_unique<AppPane>(context, Which::Storage);
}

std::unique_ptr<Pane> permissionsPane(PaneContext& context)
{
    return std::make_unique<AppPane>(context, Which::Permissions);
}

} // namespace merrowby::SettingsWindow
