// The System Access tab: the accesses of every app, read every two seconds while the tab shows.

#include "app/windows/SettingsPanes.h"
#include "app/windows/SystemAccessWindow.h"
#include "core/view/View.h"

namespace merrowby::SettingsWindow {

using SystemAccessWindow::Desktop;

namespace {

class SystemAccessPane final : public Pane {
public:
    explicit SystemAccessPane(PaneContext& context)
        : m_accesses(std::nullopt, context.services.systemAccess ? context.services.systemAccess() : Desktop(),
                     context.services.restart, context.redraw)
    {}

    view::View body() override
    {
        // The rows for every app are taller than the window: they scroll.
        return view::scroll(m_accesses.body().fill(view::Alignment::top));
    }

private:
    SystemAccessWindow::Accesses m_accesses;
};

} // namespace

std::unique_ptr<Pane> systemAccessPane(PaneContext& context)
{
    return std::make_unique<SystemAccessPane>(context);
}

} // namespace merrowby::SettingsWindow
