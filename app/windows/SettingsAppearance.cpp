// The Appearance tab: core/shell's AppearanceSettings over the program's theme store, which the
// window redraws on.

#include "app/windows/SettingsPanes.h"
#include "core/shell/AppearanceSettings.h"
#include "core/shell/ThemeStore.h"

namespace merrowby::SettingsWindow {

namespace {

class AppearancePane final : public Pane {
public:
    view::View body() override { return AppearanceSettings{&ThemeStore::shared()}.body(); }
};

} // namespace

std::unique_ptr<Pane> appearancePane(PaneContext&)
{
    return std::make_unique<AppearancePane>();
}

} // namespace merrowby::SettingsWindow
