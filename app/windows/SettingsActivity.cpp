// The Activity tab: core/shell's ActivitySettings over the store's log, read when the tab comes
// on screen and at "Refresh".

#include "app/library/Library.h"
#include "app/windows/SettingsPanes.h"
#include "core/shell/ActivitySettings.h"

namespace merrowby::SettingsWindow {

namespace {

class ActivityPane final : public Pane {
public:
    explicit ActivityPane(PaneContext& context) : m_redraw(context.redraw)
    {
        m_settings.eventsFolder = context.library.store().eventsFolder();
        m_settings.load();
    }

    view::View body() override { return m_settings.body(m_redraw); }

private:
    std::function<void()> m_redraw;
    ActivitySettings m_settings;
};

} // namespace

std::unique_ptr<Pane> activityPane(PaneContext& context)
{
    return std::make_unique<ActivityPane>(context);
}

} // namespace merrowby::SettingsWindow
